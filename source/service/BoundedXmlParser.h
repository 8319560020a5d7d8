#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Service
{

/** Parses XML that comes from outside the program (host state blocks, preset
    files) without trusting it.

    The framework's parser and the value-tree conversions recurse once per
    nesting level, so a hostile or damaged document could exhaust the stack of
    the thread that loads it. Documents that are far larger, deeper or carry
    longer attribute values than anything this program writes are refused
    before or right after parsing; the caller then treats them like text that
    is not XML.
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
        well-formed XML, ends before its root element is closed, or exceeds one
        of the limits above. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Same as parse, for raw bytes that should be UTF-8. Invalid UTF-8 is refused. */
    static std::unique_ptr<juce::XmlElement> parseUtf8 (const char* data, size_t numBytes);

    /** Reads and parses a file, refusing files over the size limit without reading them. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);

private:
    // The framework's parser returns what it has read so far from a document
    // that ends early; only a document whose tags all close is taken.
    static bool isCompleteAndShallow (const char* utf8, size_t numBytes);
    static bool attributesStayWithinLimit (const juce::XmlElement& element);
};

} // namespace Service
