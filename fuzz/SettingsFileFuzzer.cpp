// The editor's settings file is still read by the framework (through its
// properties file), but only once our own reader has admitted it. Whatever
// that reader admits, the framework's parser must read to the same tree:
// otherwise the two disagree about what the file holds, and the framework
// could meet a construct the reader never checked. Its depth and running time
// stay within the reader's limits (the run's per-input time limit catches a
// framework parser that loops). What the standalone program's settings gate
// lets through, its holder reads safely.

#include "FuzzSupport.h"

#include "service/BoundedXmlParser.h"
#include "service/SettingsFileGate.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto bytes = reinterpret_cast<const char*> (data);

    // The framework's file reading skips a byte-order mark as parseFile does.
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }

    const auto ours = Service::BoundedXmlParser::parseUtf8 (bytes, size);

    if (ours == nullptr)
        return 0;

    // Admitted bytes are strict UTF-8 without a zero byte before the text's end.
    const auto text = juce::String::fromUTF8 (bytes, (int)::strnlen (bytes, size));
    const auto framework = juce::XmlDocument::parse (text);

    if (framework == nullptr || !ours->isEquivalentTo (framework.get(), false))
        __builtin_trap();

    // What the gate lets through, the framework's properties file and the
    // standalone program's holder read: its XML values with the framework's
    // parser, its state block at the size the text states.
    if (!Service::SettingsFileGate::isSafe (*ours))
        return 0;

    static const auto file = juce::File::createTempFile (".settings");
    file.replaceWithData (bytes, size);
    juce::PropertiesFile properties (file, {});
    auto& values = properties.getAllProperties();

    for (int i = 0; i < values.size(); ++i)
    {
        const auto value = values.getAllValues()[i];

        if (value.trimStart().startsWithChar ('<'))
            properties.getXmlValue (values.getAllKeys()[i]);

        juce::MemoryBlock block;

        if (values.getAllKeys()[i] == "filterState" && block.fromBase64Encoding (value) &&
            block.getSize() > (size_t)value.length())
            __builtin_trap();
    }

    return 0;
}
