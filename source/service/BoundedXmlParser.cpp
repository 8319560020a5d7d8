#include "BoundedXmlParser.h"

#include <string_view>

namespace Service
{

namespace
{
constexpr auto notFound = std::string_view::npos;

// Position just after the first occurrence of terminator at or after from, or
// notFound when the text ends first.
size_t skipPast (std::string_view text, size_t from, std::string_view terminator)
{
    const auto found = text.find (terminator, from);
    return found == notFound ? notFound : found + terminator.size();
}

// Scans a start or end tag from just after its '<' to just after its '>',
// ignoring any '>' inside quoted attribute values; notFound when the text ends
// inside the tag. Reports whether the tag closes itself ("<a/>").
size_t skipTag (std::string_view text, size_t from, bool& selfClosing)
{
    char quote = 0;
    char lastOutsideQuotes = 0;

    for (auto i = from; i < text.size(); ++i)
    {
        const auto c = text[i];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '>')
        {
            selfClosing = lastOutsideQuotes == '/';
            return i + 1;
        }
        else if (!juce::CharacterFunctions::isWhitespace (c))
        {
            lastOutsideQuotes = c;
        }
    }

    return notFound;
}
} // namespace

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parse (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto numBytes = text.getNumBytesAsUTF8();

    if (numBytes > maxTextBytes || !isCompleteAndShallow (utf8, numBytes))
        return {};

    auto element = juce::XmlDocument::parse (text);

    if (element == nullptr || !attributesStayWithinLimit (*element))
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > maxTextBytes)
        return {};

    if (!juce::CharPointer_UTF8::isValidString (data, (int)numBytes))
        return {};

    return parse (juce::String (juce::CharPointer_UTF8 (data), juce::CharPointer_UTF8 (data + numBytes)));
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > (juce::int64)maxTextBytes)
        return {};

    juce::MemoryBlock data;

    if (!file.loadFileAsData (data) || data.getSize() > maxTextBytes)
        return {};

    // Takes care of byte-order marks and of text that is not valid UTF-8.
    return parse (juce::String::createStringFromData (data.getData(), (int)data.getSize()));
}

bool BoundedXmlParser::isCompleteAndShallow (const char* utf8, size_t numBytes)
{
    const std::string_view text (utf8, numBytes);
    int depth = 0;
    int elements = 0;

    for (auto i = text.find ('<'); i != notFound; i = text.find ('<', i))
    {
        const auto rest = text.substr (i + 1);

        if (rest.substr (0, 3) == "!--")
            i = skipPast (text, i + 4, "-->");
        else if (rest.substr (0, 8) == "![CDATA[")
            i = skipPast (text, i + 9, "]]>");
        else if (rest.substr (0, 1) == "?" || rest.substr (0, 1) == "!")
            i = skipPast (text, i + 1, ">");
        else if (rest.substr (0, 1) == "/")
        {
            if (--depth < 0)
                return false;

            i = skipPast (text, i + 1, ">");
        }
        else
        {
            bool selfClosing = false;
            i = skipTag (text, i + 1, selfClosing);
            ++elements;

            if (!selfClosing && ++depth > maxNestingDepth)
                return false;
        }

        if (i == notFound)
            return false;
    }

    return elements > 0 && depth == 0;
}

bool BoundedXmlParser::attributesStayWithinLimit (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeValue (i).length() > maxAttributeLength)
            return false;

    for (const auto* child : element.getChildIterator())
        if (!attributesStayWithinLimit (*child))
            return false;

    return true;
}

} // namespace Service
