#include "BoundedXmlParser.h"

#include "UntrustedText.h"

#include <cstring>
#include <vector>

namespace Service
{

namespace
{
using Pointer = juce::String::CharPointerType;

// The framework's reader takes these characters into tag and attribute names.
bool isIdentifierChar (juce::juce_wchar c)
{
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (Pointer p, const char* ascii)
{
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (ascii),
                                                  (int)std::strlen (ascii)) == 0;
}

/** Walks a document the way juce::XmlDocument reads it, and admits it only
    when every construct met is one that reader handles safely and reads as
    this walk does. Iterative, so that a deep document cannot exhaust the
    stack here either. */
class PreScan
{
public:
    explicit PreScan (const juce::String& text)
        : input (text.getCharPointer())
    {
    }

    bool admits()
    {
        input.incrementToEndOfWhitespace();

        if (startsWith (input, "<?xml") && juce::CharacterFunctions::isWhitespace (input[5]) &&
            !skipPast ("?>"))
            return false;

        if (!skipSpaceAndComments() || *input != '<' || !readStartTag())
            return false;

        while (!openTags.empty())
            if (!readContent())
                return false;

        return skipSpaceAndComments() && input.isEmpty();
    }

private:
    // The reader skips comments wherever it skips white space; the instruction
    // tags it also skips there are what make it loop, so they are refused.
    bool skipSpaceAndComments()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (startsWith (input, "<!--"))
            {
                input += 4;

                if (!skipPast ("-->"))
                    return false;

                continue;
            }

            return !startsWith (input, "<?");
        }
    }

    bool skipPast (const char* terminator)
    {
        const auto found = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (found < 0)
            return false;

        input += found + (int)std::strlen (terminator);
        return true;
    }

    juce::String readName()
    {
        const auto start = input;

        while (isIdentifierChar (*input))
            ++input;

        return juce::String (start, input);
    }

    // At a '<' that opens an element.
    bool readStartTag()
    {
        ++input;
        const auto name = readName();

        if (name.isEmpty())
            return false;

        for (;;)
        {
            input.incrementToEndOfWhitespace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return true;
            }

            if (c == '>')
            {
                ++input;
                openTags.push_back (name);
                return (int)openTags.size() <= BoundedXmlParser::maxNestingDepth;
            }

            // Anything else in a tag, a stray quote among them, would make the
            // reader end the tag early and read on from a different place.
            if (!isIdentifierChar (c) || !readAttribute())
                return false;
        }
    }

    bool readAttribute()
    {
        readName();
        input.incrementToEndOfWhitespace();

        if (*input != '=')
            return false;

        ++input;
        input.incrementToEndOfWhitespace();
        const auto quote = *input;

        if (quote != '"' && quote != '\'')
            return false;

        ++input;

        for (;;)
        {
            const auto c = *input;

            if (c == 0)
                return false;

            if (c == quote)
            {
                ++input;
                return true;
            }

            if (c == '&')
            {
                if (!readEntity())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    // The five predefined entities and character references of characters;
    // the reader would look any other name up in the document type definition.
    bool readEntity()
    {
        ++input;

        for (auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWith (input, name))
            {
                input += (int)std::strlen (name);
                return true;
            }
        }

        if (*input != '#')
            return false;

        ++input;
        const auto hex = *input == 'x' || *input == 'X';

        if (hex)
            ++input;

        juce::uint32 code = 0;
        int digits = 0;

        for (; *input != ';'; ++input)
        {
            const auto value = hex ? juce::CharacterFunctions::getHexDigitValue (*input)
                                   : (input.isDigit() ? (int)(*input - '0') : -1);

            if (value < 0 || ++digits > (hex ? 6 : 7))
                return false;

            code = code * (hex ? 16u : 10u) + (juce::uint32)value;
        }

        ++input;
        return digits > 0 && code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
    }

    bool readContent()
    {
        if (!skipSpaceAndComments() || input.isEmpty())
            return false;

        if (*input != '<')
            return readText();

        if (input[1] == '/')
            return readEndTag();

        if (startsWith (input, "<![CDATA["))
        {
            input += 9;
            return skipPast ("]]>");
        }

        if (input[1] == '!')
            return false;

        return readStartTag();
    }

    // The reader ends an element at the next '>' whatever the name says; only
    // the matching name is taken here.
    bool readEndTag()
    {
        input += 2;

        if (readName() != openTags.back())
            return false;

        input.incrementToEndOfWhitespace();

        if (*input != '>')
            return false;

        ++input;
        openTags.pop_back();
        return true;
    }

    bool readText()
    {
        for (;;)
        {
            const auto c = *input;

            if (c == 0)
                return false;

            if (c == '<')
            {
                if (!startsWith (input, "<!--"))
                    return true;

                input += 4;

                if (!skipPast ("-->"))
                    return false;
            }
            else if (c == '&')
            {
                if (!readEntity())
                    return false;
            }
            else
            {
                ++input;
            }
        }
    }

    Pointer input;
    std::vector<juce::String> openTags;
};
} // namespace

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parse (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > maxTextBytes || !isAdmitted (text))
        return {};

    auto element = juce::XmlDocument::parse (text);

    if (element == nullptr || !attributesStayWithinLimit (*element))
        return {};

    return element;
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    // The framework's own reading of a state block ends the text there too.
    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, numBytes)))
        numBytes = (size_t)(zero - data);

    if (numBytes == 0 || numBytes > maxTextBytes || !YAV::UntrustedText::isStrictUtf8 (data, numBytes))
        return {};

    return parse (YAV::UntrustedText::fromValidUtf8 (data, numBytes));
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > (juce::int64)maxTextBytes)
        return {};

    juce::MemoryBlock data;

    if (!file.loadFileAsData (data) || data.getSize() > maxTextBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    return parseUtf8 (bytes, size);
}

bool BoundedXmlParser::isAdmitted (const juce::String& text)
{
    return PreScan (text).admits();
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
