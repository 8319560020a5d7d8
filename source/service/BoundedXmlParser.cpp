/*
 * Turns XML text into a juce::XmlElement tree, refusing any document that goes past the limits on
 * text size, node count, nesting depth, attributes per element or attribute length. It refuses
 * rather than truncates, returning null on any failure. parseFile checks the size, loads the file
 * and drops a three-byte prefix before calling parseUtf8. parseUtf8 cuts the data at its first
 * zero byte, requires strict UTF-8 and passes the text to parse. parse checks the byte size and
 * runs a Reader. The Reader walks the characters once, attaching each element to its parent when
 * the matching end tag closes it.
 */
#include "BoundedXmlParser.h"

#include "UntrustedText.h"

#include <cstring>
#include <vector>

namespace Service
{

namespace
{
using Pointer = juce::String::CharPointerType;

// Characters of tag and attribute names; isValidXmlName has the last word.
bool isIdentifierChar (juce::juce_wchar c)
{
    // Below 160, only ASCII letters, digits and the five marks are accepted, so characters 128 to
    // 159 end a name.
    if (c < 160)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == ':' || c == '.';

    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

bool startsWith (Pointer p, const char* ascii)
{
    // Compares only as many characters as the literal has. Shorter input differs at its
    // terminating zero, so the comparison never reads past it.
    return juce::CharacterFunctions::compareUpTo (p, juce::CharPointer_ASCII (ascii),
                                                  (int)std::strlen (ascii)) == 0;
}

bool isXmlSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** Reads a document in one pass with an explicit stack of open elements, so
    that no input can reach deeper than the nesting limit. Each element
    collects its children and takes them all when it closes, which keeps the
    building of long child lists linear. */
class Reader
{
public:
    explicit Reader (const juce::String& text)
        : input (text.getCharPointer())
    {
    }

    std::unique_ptr<juce::XmlElement> readDocument()
    {
        skipSpace();

        // The declaration counts only when "<?xml" is followed by a space, and it is skipped whole
        // up to "?>". A name such as "<?xml-stylesheet" is not a declaration and is refused by
        // skipSpaceAndComments.
        if (startsWith (input, "<?xml") && isXmlSpace (input[5]) && !skipPast ("?>"))
            return {};

        // After leading comments the root element must follow, so a document of text or comments
        // alone fails.
        if (!skipSpaceAndComments() || *input != '<' || !readStartTag())
            return {};

        // The loop ends when the root closes and the stack is empty again.
        while (!open.empty())
            if (!readContent())
                return {};

        // Only spaces and comments may follow the root. A second root element leaves input
        // non-empty and fails.
        if (!skipSpaceAndComments() || !input.isEmpty())
            return {};

        return std::move (root);
    }

private:
    struct Open
    {
        // Children are collected here in document order and handed to the element when it closes.
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void skipSpace()
    {
        while (isXmlSpace (*input))
            ++input;
    }

    // Instruction tags are refused wherever they stand after the declaration.
    bool skipSpaceAndComments()
    {
        for (;;)
        {
            skipSpace();

            // Returns false if an instruction "<?" comes next, and true at any other character.
            if (!startsWith (input, "<!--"))
                return !startsWith (input, "<?");

            input += 4;

            if (!skipPast ("-->"))
                return false;
        }
    }

    bool skipPast (const char* terminator)
    {
        // indexOf counts characters from the current position and gives -1 when the terminator
        // never appears.
        const auto found = input.indexOf (juce::CharPointer_ASCII (terminator));

        if (found < 0)
            return false;

        input += found + (int)std::strlen (terminator);
        return true;
    }

    // Elements, CDATA sections and kept text each count as one node. Parsing fails once the count
    // passes maxNodes.
    bool countNode() { return ++nodes <= BoundedXmlParser::maxNodes; }

    bool readName (juce::String& name)
    {
        const auto start = input;

        while (isIdentifierChar (*input))
            ++input;

        name = juce::String (start, input);
        // An empty name, as in "< a", fails here.
        return juce::XmlElement::isValidXmlName (name);
    }

    void adopt (std::unique_ptr<juce::XmlElement> node)
    {
        // The stack is empty only when the outermost element finishes, so that element becomes
        // root.
        if (open.empty())
            root = std::move (node);
        else
            open.back().children.push_back (std::move (node));
    }

    // At the '<' that opens an element.
    bool readStartTag()
    {
        ++input;
        juce::String name;

        if (!readName (name) || !countNode())
            return false;

        auto element = std::make_unique<juce::XmlElement> (name);

        for (;;)
        {
            skipSpace();

            // A self-closing element goes straight to its parent and never enters the stack.
            if (*input == '/' && input[1] == '>')
            {
                input += 2;
                adopt (std::move (element));
                return true;
            }

            if (*input == '>')
            {
                ++input;
                open.push_back ({ std::move (element), {} });
                // Depth is checked after the push. With a limit of N, the element that would be
                // the (N+1)th open at once fails.
                return (int)open.size() <= BoundedXmlParser::maxNestingDepth;
            }

            if (!readAttribute (*element))
                return false;
        }
    }

    bool readAttribute (juce::XmlElement& element)
    {
        juce::String name;

        // A prefixed name is never one of ours, and the framework's tree
        // conversion reads "base64:" ones as binary of a size the text states.
        if (!readName (name) || name.containsChar (':') || element.hasAttribute (name) ||
            element.getNumAttributes() >= BoundedXmlParser::maxAttributesPerElement)
            return false;

        skipSpace();

        if (*input != '=')
            return false;

        ++input;
        skipSpace();
        const auto quote = *input;

        if (quote != '"' && quote != '\'')
            return false;

        ++input;
        juce::MemoryOutputStream value;

        for (;;)
        {
            const auto c = *input;

            // A zero character is the end of the text, so a value that is never closed fails.
            if (c == 0)
                return false;

            if (c == quote)
                break;

            juce::juce_wchar character = 0;

            if (!readCharacter (character))
                return false;

            value.appendUTF8Char (character);

            // The limit counts UTF-8 bytes after entities are expanded, so "&amp;" adds one byte.
            if (value.getDataSize() > (size_t)BoundedXmlParser::maxAttributeLength)
                return false;
        }

        ++input;
        element.setAttribute (name, value.toUTF8());
        return true;
    }

    // One character of an attribute value or of text; an entity stands for one.
    bool readCharacter (juce::juce_wchar& character)
    {
        if (*input == '&')
            return readEntity (character);

        // Any other character, raw line ends included, is taken exactly as it stands.
        character = input.getAndAdvance();
        return true;
    }

    // The five predefined entities and character references of characters;
    // any other name would have to come from a document type definition.
    bool readEntity (juce::juce_wchar& character)
    {
        ++input;

        // Each name includes its semicolon, so "amp" with no ';' does not match and is read as a
        // character reference, which fails.
        static constexpr std::pair<const char*, char> predefined[] = {
            { "amp;", '&' }, { "quot;", '"' }, { "apos;", '\'' }, { "lt;", '<' }, { "gt;", '>' },
        };

        for (const auto& [name, replacement] : predefined)
        {
            if (startsWith (input, name))
            {
                input += (int)std::strlen (name);
                character = (juce::juce_wchar)replacement;
                return true;
            }
        }

        return readCharacterReference (character);
    }

    bool readCharacterReference (juce::juce_wchar& code)
    {
        if (*input != '#')
            return false;

        ++input;
        const auto hex = *input == 'x' || *input == 'X';

        if (hex)
            ++input;

        juce::uint32 value = 0;
        int digits = 0;

        // A missing ';' fails too, because the zero that ends the text is not a digit.
        for (; *input != ';'; ++input)
        {
            const auto digit = hex ? juce::CharacterFunctions::getHexDigitValue (*input)
                                   : (input.isDigit() ? (int)(*input - '0') : -1);

            // At most 6 hex or 7 decimal digits, so the value stays far below the 32-bit limit and
            // cannot overflow.
            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return false;

            value = value * (hex ? 16u : 10u) + (juce::uint32)digit;
        }

        ++input;
        code = (juce::juce_wchar)value;
        // "&#65;" and "&#x41;" both give 65. An empty reference, zero, anything above 0x10ffff and
        // the surrogate range 0xd800 to 0xdfff are refused.
        return digits > 0 && value != 0 && value <= 0x10ffff && (value < 0xd800 || value > 0xdfff);
    }

    bool readContent()
    {
        // Comments between children are skipped inside readText.
        if (*input != '<' || startsWith (input, "<!--"))
            return readText();

        if (input[1] == '/')
            return readEndTag();

        if (startsWith (input, "<![CDATA["))
            return readCData();

        // Declarations such as "<!DOCTYPE" and any instruction are refused inside the root.
        if (input[1] == '!' || input[1] == '?')
            return false;

        return readStartTag();
    }

    // Only the name of the element that is open closes it.
    bool readEndTag()
    {
        input += 2;
        juce::String name;

        // readContent runs only while an element is open, so open.back() always exists here.
        if (!readName (name) || name != open.back().element->getTagName())
            return false;

        skipSpace();

        if (*input != '>')
            return false;

        ++input;
        auto finished = std::move (open.back());
        open.pop_back();

        // Walking the children back to front and prepending each one leaves them in document
        // order.
        for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
            finished.element->prependChildElement (child->release());

        adopt (std::move (finished.element));
        return true;
    }

    bool readCData()
    {
        input += 9;
        const auto start = input;
        // The content is taken verbatim, with no entities expanded. It is kept even when it is
        // only white space.
        const auto length = input.indexOf (juce::CharPointer_ASCII ("]]>"));

        if (length < 0 || !countNode())
            return false;

        input += length;
        adopt (std::unique_ptr<juce::XmlElement> (
            juce::XmlElement::createTextElement (juce::String (start, input))));
        input += 3;
        return true;
    }

    // Character data up to the next tag, comments left out; kept only when it
    // holds more than white space.
    bool readText()
    {
        juce::MemoryOutputStream text;
        auto significant = false;

        for (;;)
        {
            const auto c = *input;

            if (c == 0)
                return false;

            if (c == '<')
            {
                if (!startsWith (input, "<!--"))
                    break;

                input += 4;

                if (!skipPast ("-->"))
                    return false;

                continue;
            }

            juce::juce_wchar character = 0;

            if (!readCharacter (character))
                return false;

            // Either kind of line end becomes one newline, as the framework reads it.
            if (character == '\r' && c == '\r')
            {
                if (*input == '\n')
                    continue;

                character = '\n';
            }

            text.appendUTF8Char (character);
            significant = significant || !juce::CharacterFunctions::isWhitespace (character);
        }

        // Text that is only white space is dropped without counting as a node.
        if (!significant)
            return true;

        if (!countNode())
            return false;

        adopt (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (text.toUTF8())));
        return true;
    }

    Pointer input;
    std::unique_ptr<juce::XmlElement> root;
    std::vector<Open> open;
    int nodes = 0;
};
} // namespace

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parse (const juce::String& text)
{
    // The byte size is checked before any character is read.
    if (text.getNumBytesAsUTF8() > maxTextBytes)
        return {};

    return Reader (text).readDocument();
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseUtf8 (const char* data, size_t numBytes)
{
    if (data == nullptr)
        return {};

    // The framework's own reading of a state block ends the text there too.
    if (const auto* zero = static_cast<const char*> (std::memchr (data, 0, numBytes)))
        numBytes = (size_t)(zero - data);

    // Data that starts with a zero byte is left empty by the cut and fails here.
    if (numBytes == 0 || numBytes > maxTextBytes || !YAV::UntrustedText::isStrictUtf8 (data, numBytes))
        return {};

    return parse (YAV::UntrustedText::fromValidUtf8 (data, numBytes));
}

std::unique_ptr<juce::XmlElement> BoundedXmlParser::parseFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > (juce::int64)maxTextBytes)
        return {};

    juce::MemoryBlock data;

    // The size is checked again after loading, because the file can change between the two reads.
    if (!file.loadFileAsData (data) || data.getSize() > maxTextBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data.getData());
    auto size = data.getSize();

    // A file shorter than three bytes goes on unchanged.
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    return parseUtf8 (bytes, size);
}

} // namespace Service
