#include <gtest/gtest.h>

#include "service/BoundedXmlParser.h"

using Service::BoundedXmlParser;

// What this program writes, and what a careful hand edit adds, still reads
// exactly as the framework reads it.
TEST (BoundedXmlParser, DocumentsOfTheAdmittedKindReadAsTheFrameworkReadsThem)
{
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
        EXPECT_TRUE (ours->isEquivalentTo (framework.get(), false));
    }
}

TEST (BoundedXmlParser, AnythingElseIsRefusedBeforeTheFrameworkSeesIt)
{
    const juce::String deep =
        juce::String::repeatedString ("<a>", 33) + juce::String::repeatedString ("</a>", 33);
    const juce::String deepEnough =
        juce::String::repeatedString ("<a>", 32) + juce::String::repeatedString ("</a>", 32);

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
    };

    for (const auto* text : refused)
    {
        SCOPED_TRACE (text);
        EXPECT_EQ (BoundedXmlParser::parse (text), nullptr);
    }

    EXPECT_EQ (BoundedXmlParser::parse (deep), nullptr);
    EXPECT_NE (BoundedXmlParser::parse (deepEnough), nullptr);
}

TEST (BoundedXmlParser, BytesMustBeStrictUtf8)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool admitted;
    };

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
