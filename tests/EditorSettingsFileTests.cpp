#include <gtest/gtest.h>

#include "editor/EditorSettings.h"
#include "service/BoundedXmlParser.h"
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
