#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Service
{

/** Parses XML that comes from outside the program (host state blocks, preset
    files, the editor's settings file) without trusting it.

    No other parser sees the text: this one reads exactly the XML this program
    writes and what a careful hand edit adds (an optional XML declaration,
    elements, attributes in double or single quotes, character data, comments,
    CDATA sections, the five predefined entities and character references)
    without recursion, and builds the elements itself. Anything else (a
    DOCTYPE, another entity, a further instruction tag, a malformed tag,
    duplicate attributes, an attribute name with a prefix such as "base64:",
    invalid UTF-8) and anything beyond the limits below
    is refused whole; the caller then treats it like text that is not XML.

    Text reads as the framework's parser reads it: line ends become "\n",
    text that is only white space between elements is dropped, and each CDATA
    section is a text element of its own.
*/
struct BoundedXmlParser
{
    /** Many times the largest state this program produces. */
    static constexpr size_t maxTextBytes = 1024 * 1024;

    /** The state tree is three levels deep; this leaves room for hand edits. */
    static constexpr int maxNestingDepth = 32;

    /** Serials, addresses and preset names are short; this bounds everything
        else. UTF-8 bytes of an attribute value after its entities are read. */
    static constexpr int maxAttributeLength = 16 * 1024;

    static constexpr int maxAttributesPerElement = 256;

    /** Elements and text elements in the whole document. */
    static constexpr int maxNodes = 65536;

    /** Returns the document's root element, or nullptr when the text is not
        well-formed XML of the admitted kind, or exceeds one of the limits above. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Same as parse, for raw bytes that must be strictly valid UTF-8; the text
        ends at the first zero byte. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const char* data, size_t numBytes);

    /** Reads and parses a UTF-8 file (a byte-order mark is skipped), refusing
        files over the size limit without reading them. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);
};

} // namespace Service
