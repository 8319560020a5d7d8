/*
 * Pins down what BoundedXmlParser admits: documents of the admitted kind must come out equivalent
 * to juce::XmlDocument's reading, everything outside that kind or its limits must give nullptr,
 * and children must keep their order. Each limit is probed at its exact value and one past it, and
 * parseUtf8 is checked on raw bytes for strict UTF-8.
 */
#include <gtest/gtest.h>

#include "service/BoundedXmlParser.h"

using Service::BoundedXmlParser;

// What this program writes, and what a careful hand edit adds, still reads
// exactly as the framework reads it.
TEST (BoundedXmlParser, DocumentsOfTheAdmittedKindReadAsTheFrameworkReadsThem)
{
    // Between them these cover a declaration with CRLF line ends, comments outside and inside the
    // root, single-quoted values, spaces around '=', '<' and '>' inside values, text and CDATA,
    // the five named entities, decimal and hex character references, and multi-byte UTF-8 in text,
    // names and values.
    const char* const documents[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ORVELRC presetName=\"Vocals/Lead\">\r\n"
        "  <PARAM id=\"1\" value=\"10.0\"/>\r\n</ORVELRC>\r\n",
        "<ORVELRC/>",
        "  <!-- before --><ORVELRC a = 'single' b=\"x > y < z\"c=\"1\"><!-- inside -->text<PARAM id=\"2\"/>"
        "<![CDATA[<not> &a tag]]></ORVELRC ><!-- after -->\n",
        "<ORVELRC serial=\"a&amp;b&lt;c&gt;d&quot;e&apos;f&#13;&#10;&#x41;&#xe9;\">x &amp; y</ORVELRC>",
        "<ORVELRC>\xc3\xbc\xe2\x82\xac<a-b.c:d_e f-g=\"\xf0\x9f\x8e\x9b\"/></ORVELRC>",
    };

    for (const auto* text : documents)
    {
        SCOPED_TRACE (text);
        const auto document = juce::String::fromUTF8 (text);
        const auto ours = BoundedXmlParser::parse (document);
        const auto framework = juce::XmlDocument::parse (document);

        ASSERT_NE (ours, nullptr);
        ASSERT_NE (framework, nullptr);
        // The false passed to isEquivalentTo makes attribute order count as well.
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false));
    }
}

TEST (BoundedXmlParser, AnythingElseIsRefused)
{
    // 33 levels are refused and 32 admitted, which fixes the nesting limit at 32.
    const juce::String deep =
        juce::String::repeatedString ("<a>", 33) + juce::String::repeatedString ("</a>", 33);
    const juce::String deepEnough =
        juce::String::repeatedString ("<a>", 32) + juce::String::repeatedString ("</a>", 32);

    // Refused here: processing instructions other than a leading declaration, DOCTYPE and entity
    // declarations, entities other than the five named ones (case counts), character references
    // that are empty, zero, a surrogate or past U+10FFFF, attributes without a name or quoted
    // value, comments inside a tag, mismatched, unclosed or repeated roots, text after the root,
    // and repeated attribute names.
    const char* const refused[] = {
        "",
        "   ",
        "text only",
        "<?xml version=\"1.0\"?><?other?><r/>",
        "<r><?x?>b</r>",
        "<!DOCTYPE r><r/>",
        "<r><!ELEMENT r ANY></r>",
        "<r a=\"&e;\"/>",
        "<r a=\"&AMP;\"/>",
        "<r a=\"&#0;\"/>",
        "<r a=\"&#xD800;\"/>",
        "<r a=\"&#x110000;\"/>",
        "<r a=\"&#;\"/>",
        "<r a=\"&amp\"/>",
        "<r>&nbsp;</r>",
        "<r><a \"<b>\"></a></r>",
        "<r a=1/>",
        "<r a/>",
        "<r / >",
        "<r <!-- x --> a=\"1\"/>",
        "<r></s>",
        "<r><a></r></a>",
        "<r>",
        "<r><!-- open </r>",
        "<r><![CDATA[open</r>",
        "<r/><s/>",
        "<r/>trailing",
        "< r/>",
        "<1r/>",
        "<r 1a=\"1\"/>",
        "<r a=\"1\" a=\"2\"/>",
        "<r a=\"1\"></r >x",
        "<r a=\"1\" b='2\"/>",
        "<r>&lt</r>",
        "<r>&#x;</r>",
        "<r>&#12345678;</r>",
        "<r><!DOCTYPE r></r>",
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e \"&e;&e;\">]><r>&e;</r>",
        "<?xml version=\"1.0\"",
        // Prefixed attribute names: the framework's tree conversion reads
        // "base64:" ones as binary of the size the text states.
        "<ORVELRC base64:x=\"4294967295.\"/>",
        "<ORVELRC><PARAM id=\"1\" base64:value=\"2147483647.\"/></ORVELRC>",
        "<r xmlns:a=\"urn:a\"/>",
    };

    for (const auto* text : refused)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (BoundedXmlParser::parse (text), nullptr);
    }

    EXPECT_EQ (BoundedXmlParser::parse (deep), nullptr);
    EXPECT_NE (BoundedXmlParser::parse (deepEnough), nullptr);
}

TEST (BoundedXmlParser, EveryLimitHoldsWithoutRecursion)
{
    const auto attributes = [] (int count)
    {
        juce::String text ("<r");

        for (int i = 0; i < count; ++i)
            text << " a" << i << "=\"" << i << "\"";

        return text + "/>";
    };

    // count element nodes in all, the root plus count - 1 empty children: nodes(3) is
    // <r><a/><a/></r>.
    const auto nodes = [] (int count)
    { return "<r>" + juce::String::repeatedString ("<a/>", count - 1) + "</r>"; };

    // Each &amp; reads as one character, so length counts characters of the value, not source
    // bytes: length 3 is 15 bytes of text and a value of three ampersands.
    const auto attributeOfLength = [] (int length)
    { return "<r a=\"" + juce::String::repeatedString ("&amp;", length) + "\"/>"; };

    struct Case
    {
        const char* what;
        juce::String text;
        bool admitted;
    };

    const Case cases[] = {
        { "as many attributes as allowed", attributes (BoundedXmlParser::maxAttributesPerElement), true },
        { "one attribute more", attributes (BoundedXmlParser::maxAttributesPerElement + 1), false },
        { "as many nodes as allowed", nodes (BoundedXmlParser::maxNodes), true },
        { "one node more", nodes (BoundedXmlParser::maxNodes + 1), false },
        { "longest attribute", attributeOfLength (BoundedXmlParser::maxAttributeLength), true },
        { "one byte longer", attributeOfLength (BoundedXmlParser::maxAttributeLength + 1), false },
        { "over the size limit",
          "<r>" + juce::String::repeatedString (" ", (int)BoundedXmlParser::maxTextBytes) + "</r>", false },
        { "a quarter million levels deep", juce::String::repeatedString ("<a>", 250000), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BoundedXmlParser::parse (c.text) != nullptr, c.admitted);
    }
}

TEST (BoundedXmlParser, ChildrenKeepTheirOrder)
{
    // Elements, text and CDATA mixed in one root; the CDATA section becomes a text child.
    const auto root = BoundedXmlParser::parse ("<r><a/>one<b x='1'/><![CDATA[two]]><c/></r>");

    ASSERT_NE (root, nullptr);
    juce::StringArray names;

    for (const auto* child : root->getChildIterator())
        names.add (child->isTextElement() ? child->getText() : child->getTagName());

    EXPECT_EQ (names.joinIntoString (","), "a,one,b,two,c");
}

TEST (BoundedXmlParser, BytesMustBeStrictUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool admitted;
    };

    // A std::string built with an explicit length keeps the zero byte and what follows; that case
    // is admitted because reading stops at the first zero byte. The refused ones are an overlong
    // two-byte form, an invalid lead byte inside CDATA, an encoded surrogate, a code point above
    // U+10FFFF and a sequence cut off at the end.
    const Case cases[] = {
        { "valid", "<r a=\"\xc3\xbc\"/>", true },
        { "ends at the first zero byte", std::string ("<r/>\0<<<", 8), true },
        { "overlong", "<r a=\"\xc1\x81\"/>", false },
        { "invalid inside CDATA", "<r><![CDATA[\xfd]]></r>", false },
        { "surrogate", "<r a=\"\xed\xa0\x80\"/>", false },
        { "above U+10FFFF", "<r a=\"\xf4\x90\x80\x80\"/>", false },
        { "cut short at the end", "<r/>\xe2\x82", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (BoundedXmlParser::parseUtf8 (c.bytes.data(), c.bytes.size()) != nullptr, c.admitted);
    }
}
