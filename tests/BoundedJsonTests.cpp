#include <gtest/gtest.h>

#include "core/BoundedJson.h"

using YAV::BoundedJson;

namespace
{
juce::String nested (int levels)
{
    return juce::String::repeatedString ("[", levels) + juce::String::repeatedString ("]", levels);
}
} // namespace

// Texts the framework's parser also reads come out as the same values, so the
// processor sees the shapes it always saw.
TEST (BoundedJson, StrictJsonReadsAsTheFrameworkReadsIt)
{
    const char* const texts[] = {
        "{\"knobs\":[[1,0,255,0,false],[127.5,0,255,0,true],[-3,1e2,2.5E-1,-0.0,null]]}\"",
        "{\"comp\": 17}",
        " \t\r\n[ ]",
        "{}",
        "{\"a\":{\"b\":[{\"c\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\\u20ac\"}]}}",
        "{\"big\":[2147483647,2147483648,-2147483648,-2147483649,999999999999999]}",
        "{\"same\":1,\"same\":2}",
        "{\"latin\":\"\xc3\xbc\xc2\xa0\"}",
    };

    for (const auto* text : texts)
    {
        SCOPED_TRACE (text);
        const auto document = juce::String::fromUTF8 (text);
        const auto ours =
            BoundedJson::parse (document, { "knobs", "comp", "a", "b", "c", "big", "same", "latin" });

        ASSERT_FALSE (ours.isVoid());
        EXPECT_EQ (juce::JSON::toString (ours, true),
                   juce::JSON::toString (juce::JSON::parse (document), true));
    }
}

TEST (BoundedJson, ValuesHaveTheFrameworksKinds)
{
    const auto parsed = BoundedJson::parse ("[1, -2147483648, 2147483648, 1.5, 1e2, \"1\", true, null]", {});
    const auto& values = *parsed.getArray();

    ASSERT_EQ (values.size(), 8);
    EXPECT_TRUE (values[0].isInt());
    EXPECT_TRUE (values[1].isInt());
    EXPECT_TRUE (values[2].isInt64());
    EXPECT_EQ ((juce::int64)values[2], 2147483648LL);
    EXPECT_TRUE (values[3].isDouble());
    EXPECT_TRUE (values[4].isDouble());
    EXPECT_DOUBLE_EQ ((double)values[4], 100.0);
    EXPECT_TRUE (values[5].isString());
    EXPECT_TRUE (values[6].isBool());
    EXPECT_TRUE (values[7].isVoid());
}

TEST (BoundedJson, SurrogatePairsBecomeOneCharacter)
{
    const auto parsed = BoundedJson::parse ("[\"\\ud83c\\udf9b\"]", {});

    ASSERT_TRUE (parsed.isArray());
    EXPECT_EQ (parsed[0].toString(), juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b"));
}

// Only a document's first object or array is read: the knobs text carries two
// characters after it.
TEST (BoundedJson, WhatFollowsTheFirstValueIsIgnored)
{
    EXPECT_EQ ((int)BoundedJson::parse ("{\"comp\":3}\"", { "comp" })["comp"], 3);
    EXPECT_EQ ((int)BoundedJson::parse ("{\"comp\":3} [[[ '\"", { "comp" }).getProperty ("comp", {}), 3);
}

TEST (BoundedJson, EverythingOutsideStrictJsonAndItsLimitsIsRefused)
{
    const auto longString =
        "[\"" + juce::String::repeatedString ("x", BoundedJson::maxStringBytes + 1) + "\"]";
    const auto longEscapedString =
        "[\"" + juce::String::repeatedString ("\\u00e9", BoundedJson::maxStringBytes / 2 + 1) + "\"]";
    const auto manyElements = "[" + juce::String::repeatedString ("0,", BoundedJson::maxElements) + "0]";
    const auto tooLong = "[" + juce::String::repeatedString (" ", (int)BoundedJson::maxTextBytes) + "]";

    const juce::String refused[] = {
        "",
        "   ",
        "17",
        "\"text\"",
        "true",
        // What the framework's parser also takes, and a guard once read otherwise.
        "{\"knobs\":[['\"',0]]}",
        "{'knobs':[[1]]}",
        "{\"knobs\":[[-\"99999999999999999999\"]],\"comp\":1}",
        "{\"knobs\":[['\"',99999999999999999999]],\"comp\":1}",
        "'\"'" + juce::String::repeatedString ("[", 65000),
        "{knobs:[[1]]}",
        "[1,]",
        "[,1]",
        "{\"a\":1,}",
        "{\"a\" 1}",
        "{\"a\":}",
        "{\"\":1}",
        "[1 2]",
        "[1",
        "{\"a\":[1}",
        // Numbers.
        "[+1]",
        "[01]",
        "[-]",
        "[1.]",
        "[.5]",
        "[1e]",
        "[1e+]",
        "[0x10]",
        "[NaN]",
        "[Infinity]",
        "[-Infinity]",
        "[1e999]",
        "[1e-999]",
        "[1e1000]",
        "[1234567890123456]",
        "[1.1234567890123456]",
        "[-99999999999999999999]",
        "[1e9999999999]",
        "[--1]",
        "[- 1]",
        // Strings.
        "[\"open]",
        "[\"tab\there\"]",
        "[\"\\x41\"]",
        "[\"\\u00\"]",
        "[\"\\u0000\"]",
        "[\"\\ud83c\"]",
        "[\"\\udf9b\"]",
        "[\"\\ud83c\\u0041\"]",
        "[\"\\'\"]",
        // Words.
        "[True]",
        "[nul]",
        "[undefined]",
        // Structure.
        "[/* comment */ 1]",
        longString,
        longEscapedString,
        manyElements,
        tooLong,
        nested (BoundedJson::maxNestingDepth + 1),
        nested (65000),
    };

    for (const auto& text : refused)
    {
        SCOPED_TRACE (text.substring (0, 80).toStdString());
        EXPECT_TRUE (BoundedJson::parse (text, {}).isVoid());
    }
}

TEST (BoundedJson, TheLimitsThemselvesAreAccepted)
{
    const juce::String accepted[] = {
        nested (BoundedJson::maxNestingDepth),
        "[\"" + juce::String::repeatedString ("x", BoundedJson::maxStringBytes) + "\"]",
        "[" + juce::String::repeatedString ("0,", BoundedJson::maxElements - 2) + "0]",
        "[123456789012345, -123456789012345.123456789012345e-123, 1E+308]",
    };

    for (const auto& text : accepted)
    {
        SCOPED_TRACE (text.substring (0, 80).toStdString());
        EXPECT_FALSE (BoundedJson::parse (text, {}).isVoid());
    }
}

// Member names come from anyone on the network: only the caller's names are
// kept, at every level; the others are still read and checked, and none of
// them enters the framework's process-wide string pool.
TEST (BoundedJson, KeepsOnlyTheNamedMembersAndStillChecksTheOthers)
{
    const auto parsed = BoundedJson::parse ("{\"x\":[1,{\"comp\":0}],\"comp\":2,\"o\":{\"comp\":3,\"y\":4}}",
                                            { "comp", "o" });
    EXPECT_EQ (juce::JSON::toString (parsed, true), "{\"comp\": 2, \"o\": {\"comp\": 3}}");

    EXPECT_TRUE (BoundedJson::parse ("{\"x\":[01],\"comp\":2}", { "comp" }).isVoid());
    EXPECT_TRUE (
        BoundedJson::parse ("{\"x\":" + nested (BoundedJson::maxNestingDepth) + ",\"comp\":2}", { "comp" })
            .isVoid());

    auto& pool = juce::StringPool::getGlobalPool();

    // Its own collection is now 30 s away and cannot hide a name pooled below.
    pool.garbageCollect();
    const auto name = "n" + juce::Uuid().toString();
    EXPECT_FALSE (BoundedJson::parse ("{\"" + name + "\":1,\"comp\":2}", { "comp" }).isVoid());

    // A name new to the pool is kept as the string given; a pooled one comes
    // back as the pool's own copy.
    const juce::String fresh (name.toRawUTF8());
    EXPECT_EQ (pool.getPooledString (fresh).getCharPointer().getAddress(),
               fresh.getCharPointer().getAddress());
}
