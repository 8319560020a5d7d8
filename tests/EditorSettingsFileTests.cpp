#include <gtest/gtest.h>

#include "editor/EditorSettings.h"
#include "service/BoundedXmlParser.h"
#include "service/SettingsFileGate.h"
#include "support/ScopedUserFolders.h"

namespace
{
const juce::String scaleFactorKey ("scaleFactor");

// Both folders exist on every system, and Windows names only existing ones.
juce::File commonFileIn (const TestSupport::ScopedUserFolders& folders)
{
    folders.commonAppData.createDirectory();
    folders.roamingAppData.createDirectory();
    return EditorSettings::getCommonFile();
}

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}
std::string repeated (const std::string& text, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += text;

    return result;
}
} // namespace

// The framework's properties file reads its file with parsers that trust it
// (one recurses once per level and loops on an instruction tag in content):
// it only ever sees a file that our own reader admits.
TEST (EditorSettingsFile, AFileOurReaderRefusesNeverReachesTheFrameworkAndIsRewritten)
{
    const std::pair<const char*, std::string> cases[] = {
        { "self-referencing entity", "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY e \"&e;&e;\">]>"
                                     "<PROPERTIES><VALUE name=\"scaleFactor\" val=\"&e;\"/></PROPERTIES>" },
        { "instruction in content",
          "<PROPERTIES><?x?>b<VALUE name=\"scaleFactor\" val=\"0.5\"/></PROPERTIES>" },
        { "deep nesting", "<PROPERTIES>" + repeated ("<a>", 100000) },
        { "deeper than the limit",
          "<PROPERTIES>" + repeated ("<a>", 40) + repeated ("</a>", 40) + "</PROPERTIES>" },
        { "invalid UTF-8", "<PROPERTIES><VALUE name=\"scaleFactor\" val=\"\xc1\x81\"/></PROPERTIES>" },
        { "binary properties header", std::string ("CPRP\x1f\x8b\x08\x00", 8) + std::string (64, '\xff') },
        // The framework writes an XML value back out before reading it; an
        // element after text is written with a null line end.
        { "element after text in a value", "<PROPERTIES><VALUE name=\"x\"><a>t<b><c/></b></a></VALUE>"
                                           "<VALUE name=\"scaleFactor\" val=\"0.5\"/></PROPERTIES>" },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const TestSupport::ScopedUserFolders folders;
        const auto file = commonFileIn (folders);
        writeBytes (file, bytes);

        EditorSettings settings;
        auto& properties = settings.getSettings();

        EXPECT_FALSE (properties.containsKey (scaleFactorKey));
        properties.setValue (scaleFactorKey, 0.75);
        settings.closeFiles();

        const auto rewritten = Service::BoundedXmlParser::parseFile (file);
        ASSERT_NE (rewritten, nullptr) << "the refused file was replaced by one the program wrote";
        EXPECT_EQ (rewritten->getChildByAttribute ("name", scaleFactorKey)->getStringAttribute ("val"),
                   "0.75");
    }
}

TEST (EditorSettingsFile, AFileOurReaderAdmitsIsReadAsBefore)
{
    const TestSupport::ScopedUserFolders folders;
    writeBytes (commonFileIn (folders), "\xef\xbb\xbf<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                        "<PROPERTIES>\r\n  <!-- by hand -->\r\n"
                                        "  <VALUE name='scaleFactor' val=\"0.5\"/>\r\n</PROPERTIES>\r\n");

    EditorSettings settings;
    EXPECT_EQ (settings.getSettings().getDoubleValue (scaleFactorKey), 0.5);
}

// The standalone program's own settings file, as the framework's standalone
// holder writes it: the audio set-up as XML, the window's place, the mute
// switch, and the plug-in's state as a base64 block.
class StandaloneSettingsFileTest : public ::testing::Test
{
protected:
    void writeAsTheFrameworkDoes()
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (file, options);

        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceBufferSize", 512);
        properties.setValue ("audioSetup", &setup);
        properties.setValue ("shouldMuteInput", true);
        properties.setValue ("windowX", -20);
        properties.setValue ("windowY", 300);
        properties.setValue ("filterState", stateBlock.toBase64Encoding());
        ASSERT_TRUE (properties.save());
    }

    const TestSupport::ScopedUserFolders folders;
    const juce::File file = folders.root.getChildFile ("OrvelRCv2.settings");
    const juce::MemoryBlock stateBlock{ "VC2!\x04\0\0\0<a/>", 13 };
};

TEST_F (StandaloneSettingsFileTest, AFileTheFrameworkWroteIsKeptAndReadAsBefore)
{
    writeAsTheFrameworkDoes();

    EXPECT_TRUE (Service::SettingsFileGate::removeUnlessSafe (file));
    ASSERT_TRUE (file.existsAsFile());

    juce::PropertiesFile properties (file, {});
    EXPECT_EQ (properties.getXmlValue ("audioSetup")->getIntAttribute ("audioDeviceBufferSize"), 512);
    EXPECT_EQ (properties.getIntValue ("windowX"), -20);
    EXPECT_TRUE (properties.getBoolValue ("shouldMuteInput"));

    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (properties.getValue ("filterState")));
    EXPECT_EQ (state, stateBlock);
}

// Each of these the holder would read with a reader that trusts it: a state
// block that asks for SIZE_MAX or 2 GiB, numbers the integer reader overflows
// on, XML the framework's parser loops on. The file is removed, and the
// program starts with its defaults.
TEST_F (StandaloneSettingsFileTest, AFileTheHolderCannotReadSafelyIsRemoved)
{
    const auto value = [] (const char* name, const juce::String& attributes)
    { return "<PROPERTIES><VALUE name=\"" + juce::String (name) + "\" " + attributes + "/></PROPERTIES>"; };

    const std::pair<const char*, juce::String> cases[] = {
        { "state block asking for SIZE_MAX bytes", value ("filterState", "val=\"4294967295.AAAA\"") },
        { "state block asking for 2 GiB", value ("filterState", "val=\"2147483647.AAAA\"") },
        { "state block shorter than it says", value ("filterState", "val=\"12.AAAA\"") },
        { "window place the integer reader overflows on", value ("windowX", "val=\"99999999999999999999\"") },
        { "mute switch as a negated overflow", value ("shouldMuteInput", "val=\"-2147483648999\"") },
        { "audio set-up the framework's parser loops on",
          value ("audioSetup", "val=\"&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;\"") },
        { "audio set-up with an overflowing number", "<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP "
                                                     "audioDeviceBufferSize=\"-2147483648\"/></VALUE>"
                                                     "</PROPERTIES>" },
        { "binary attribute", value ("windowX", "base64:val=\"4294967295.\"") },
        { "instruction in content", "<PROPERTIES><?x?>b</PROPERTIES>" },
        { "binary properties file", "CPRP" + juce::String::repeatedString ("x", 64) },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        ASSERT_TRUE (file.replaceWithText (text));

        EXPECT_TRUE (Service::SettingsFileGate::removeUnlessSafe (file));
        EXPECT_FALSE (file.exists());
    }
}
