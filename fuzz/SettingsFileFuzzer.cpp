// The editor's settings file is still read by the framework (through its
// properties file), but only once our own reader has admitted it. Whatever
// that reader admits, the framework's parser must read to the same tree:
// otherwise the two disagree about what the file holds, and the framework
// could meet a construct the reader never checked. Both read the input as a
// file on disk, through the calls the editor's settings make (byte-order mark,
// size limit, the framework's own file reading). Its depth and running time
// stay within the reader's limits (the run's per-input time limit catches a
// framework parser that loops). What the standalone program's settings gate
// lets through, its holder reads safely.

#include "FuzzSupport.h"

#include "service/BoundedXmlParser.h"
#include "service/SettingsFileGate.h"

namespace
{
const juce::File& settingsFile()
{
    static const auto file = []
    {
        FuzzSupport::initialiseOnce();
        const auto created = juce::File::createTempFile (".settings");
        FuzzSupport::destroyAtExit ([created] { created.deleteFile(); });
        return created;
    }();

    return file;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& file = settingsFile();

    if (!file.replaceWithData (data, size))
        __builtin_trap();

    const auto ours = Service::BoundedXmlParser::parseFile (file);

    if (ours == nullptr)
        return 0;

    const auto framework = juce::parseXML (file);

    if (framework == nullptr || !ours->isEquivalentTo (framework.get(), false))
        __builtin_trap();

    // What the gate lets through, the framework's properties file (which tries
    // its binary format first) and the standalone program's holder read: its
    // XML values with the framework's parser, its state block at the size the
    // text states.
    if (!Service::SettingsFileGate::isSafe (*ours))
        return 0;

    juce::PropertiesFile::Options options;
    options.doNotSave = true;
    juce::PropertiesFile properties (file, options);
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
