#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Service
{

/** Parses XML that comes from outside the program (host state blocks, preset
    files) without trusting it.

    The framework's parser recurses once per nesting level, loops for ever on
    an instruction tag inside element content, and expands entities from a
    document type declaration without end. A pre-scan that reads tags exactly
    as that parser does admits only what this program writes and what a careful
    hand edit adds: an optional XML declaration, elements, attributes, text,
    comments and CDATA sections, the five predefined entities and character
    references, within the limits below. Anything else (a DOCTYPE, another
    entity, a further instruction tag, invalid UTF-8, a malformed tag) is
    refused before the framework's parser sees it; the caller then treats it
    like text that is not XML.
*/
struct BoundedXmlParser
{
    /** Many times the largest state this program produces. */
    static constexpr size_t maxTextBytes = 1024 * 1024;

    /** The state tree is three levels deep; this leaves room for hand edits. */
    static constexpr int maxNestingDepth = 32;

    /** Serials, addresses and preset names are short; this bounds everything else. */
    static constexpr int maxAttributeLength = 16 * 1024;

    /** Returns the document's root element, or nullptr when the text is not
        well-formed XML of the admitted kind, or exceeds one of the limits above. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Same as parse, for raw bytes that must be strictly valid UTF-8; the text
        ends at the first zero byte. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const char* data, size_t numBytes);

    /** Reads and parses a UTF-8 file (a byte-order mark is skipped), refusing
        files over the size limit without reading them. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

    /** The pre-scan alone: whether parse would hand the text to the framework. */
    static bool isAdmitted (const juce::String& text);

private:
    static bool attributesStayWithinLimit (const juce::XmlElement& element);
};

} // namespace Service
