/*
 * Checks the preset manager a processor owns: where it keeps its files, what a save writes, and
 * what a load takes into the parameter state. The fixture gives each test fresh user folders and a
 * new processor. Each test writes or saves preset text under the documents folder, calls
 * savePreset or loadPreset, and then inspects the file, the raw parameter values and the
 * processor's value tree. Loads are fed files from another unit, hand-edited values and malformed
 * XML, and each must either change nothing or leave only finite values within range. A derived
 * fixture binds the processor to a simulated unit and records the knob requests that a load sends
 * to it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "service/PresetManager.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedUnits.h"

using namespace StateIdentifiers;

namespace
{
// Property on the root of the state that holds the current preset's name. The tests read it
// directly, and a change of the root's address clears it.
const juce::Identifier presetName ("presetName");

// folders is declared before processor, so the scoped user folders exist before the processor and
// its preset manager are built, and the processor is destroyed first.
class PresetManagerTest : public ::testing::Test
{
protected:
    juce::File presetFolder() const
    {
        // Where the manager is expected to keep its presets, below the scoped documents folder.
        // The first test checks that the manager's own folder equals this path.
        return folders.documents.getChildFile ("Brannow Audio Tonkontor/ORVELRC/Presets");
    }

    juce::ValueTree& state() { return processor->apvts.state; }
    Service::PresetManager& presets() { return *processor->presetManager; }

    // Converts the plain value to the parameter's 0 to 1 form through its own range and notifies
    // the host, as automation would. For example, 100.5 for knob 1 is stored unrounded and read
    // back as 100.5.
    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameterValue (const juce::String& id)
    {
        // The raw value is the plain one, so tests compare it with numbers such as 123.0f rather
        // than normalised ones.
        return processor->apvts.getRawParameterValue (id)->load();
    }

    // Creates the parent folders first, so names such as "a/k.fxb" land in a subfolder. A failing
    // ASSERT here only leaves this helper, not the calling test.
    void writePresetText (const juce::String& relativePath, const juce::String& text)
    {
        auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // A preset as this program writes it, but saved while bound to another unit
    // and edited to carry run-time properties it never holds.
    static juce::String presetFromOtherUnit (float lowBoost, bool routing)
    {
        // The root attributes are the unit binding and flags that a load must not take.
        // BRIGHTNESS_SCREEN_LED is the one panel value that a load does bring into the state.
        juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<ORVELRC presetName=\"Name In File\" SERIAL=\"UNIT-A\" DEVICE_IP=\"127.0.0.66\" "
                           "DEVICE_PORT=\"4444\" CONNECTION=\"0\" PLUGIN_INIT=\"0\" SLAVE_INDEX=\"7\" "
                           "BRIGHTNESS_SCREEN_LED=\"3.0\">\n");

        // Writes thirteen PARAM elements, ids 0 to 12, the same count a save writes. All are zero
        // except Low Boost (1) and Routing (12).
        for (int id = 0; id <= 12; ++id)
        {
            auto value = 0.0f;

            if (id == 1)
                value = lowBoost;
            else if (id == 12)
                value = routing ? 1.0f : 0.0f;

            text << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";
        }

        // A device list and a serial array that a load must drop in favour of the instance's own
        // children.
        text << "  <DEVICE_IP_LIST><DEVICE_IP DEVICE_IP=\"127.0.0.66\" SERIAL=\"UNIT-A\"/></DEVICE_IP_LIST>\n"
                "  <SERIAL_ARRAY><SERIAL_ARRAY_ITEM SERIAL=\"X\"/></SERIAL_ARRAY>\n"
                "</ORVELRC>\n";
        return text;
    }

    TestSupport::ScopedUserFolders folders;
    std::unique_ptr<YAV::PluginProcessor> processor = std::make_unique<YAV::PluginProcessor>();
};

//==============================================================================
TEST_F (PresetManagerTest, ConstructionCreatesThePresetFolderInTheDocuments)
{
    EXPECT_TRUE (presetFolder().isDirectory());
    EXPECT_EQ (presets().presetFolder, presetFolder());
    EXPECT_EQ (presets().presetExtension, "fxb");
    // The extension is appended and slashes in the name become subfolders.
    EXPECT_EQ (presets().getPresetFile ("Vocals/Lead"), presetFolder().getChildFile ("Vocals/Lead.fxb"));
}

TEST_F (PresetManagerTest, SaveWritesOnlyTheSoundIntoASubfolder)
{
    setParameter ("1", 100.5f);
    setParameter ("12", 1.0f);
    state().setProperty (SERIAL, "ORV-0001", nullptr);
    state().setProperty (DEVICE_IP, "127.0.0.2", nullptr);
    // meterImageNumber is not a run-time property, so the save keeps it.
    state().setProperty ("meterImageNumber", 3, nullptr);

    // Several device-finder children and an override lamp, none of which belongs in a preset.
    state().appendChild (juce::ValueTree (SERIAL_ARRAY), nullptr);
    state().appendChild (juce::ValueTree (SERIAL_ARRAY), nullptr);
    state().appendChild (juce::ValueTree (DNAME_ARRAY), nullptr);
    state()
        .getOrCreateChildWithName (DEVICE_IP_LIST, nullptr)
        .appendChild (juce::ValueTree (DEVICE_IP), nullptr);
    // An override lamp under knob 1 that the saved PARAM must not carry.
    state().getChildWithProperty ("id", "1").appendChild (juce::ValueTree (MANUAL_OVERRIDE), nullptr);

    presets().savePreset ("Vocals/Lead");

    const auto file = presetFolder().getChildFile ("Vocals").getChildFile ("Lead.fxb");
    ASSERT_TRUE (file.existsAsFile());
    // The file opens with an XML declaration followed by CRLF line ends.
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ORVELRC");
    // The name attribute holds the whole relative name, subfolder included.
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Vocals/Lead");
    EXPECT_EQ (xml->getStringAttribute ("meterImageNumber"), "3");
    EXPECT_TRUE (xml->hasAttribute (BRIGHTNESS_SCREEN_LED.toString()));

    // None of the unit binding or run-time attributes may reach the file, even though the live
    // state holds several of them.
    for (const auto* runTime :
         { "SERIAL", "DEVICE_IP", "DEVICE_PORT", "CONNECTION", "PLUGIN_INIT", "HTTP_PORT", "APPDATA_PATH",
           "DEVICE_NAME", "MOUSE_DRAG", "DEVICE_FINDER_SEARCHING" })
        EXPECT_FALSE (xml->hasAttribute (runTime)) << runTime;

    int params = 0;

    for (const auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getNumChildElements(), 0) << child->getStringAttribute ("id");
        ++params;
    }

    // Exactly one PARAM per parameter, with no device-finder child and no stray element.
    EXPECT_EQ (params, 13);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "1")->getDoubleAttribute ("value"), 100.5);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "12")->getDoubleAttribute ("value"), 1.0);

    // Only the file is cleaned; the live state keeps its link and children.
    EXPECT_EQ (state()[presetName].toString(), "Vocals/Lead");
    EXPECT_EQ (state()[SERIAL].toString(), "ORV-0001");
    EXPECT_TRUE (state().getChildWithName (SERIAL_ARRAY).isValid());
    EXPECT_TRUE (state().getChildWithName (DEVICE_IP_LIST).isValid());
}

TEST_F (PresetManagerTest, EmptyNameSavesNothing)
{
    state().setProperty (presetName, "Kept", nullptr);

    // An empty name must neither write a file nor replace the current name.
    presets().savePreset ({});

    // Counting directories as well shows that no empty subfolder was created either.
    EXPECT_EQ (presetFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_EQ (state()[presetName].toString(), "Kept");
}

TEST_F (PresetManagerTest, SavingAgainReplacesThePreset)
{
    setParameter ("5", 10.0f);
    presets().savePreset ("Drums");
    setParameter ("5", 20.0f);
    // The second save of the same name overwrites the file: the load brings back 20, and the list
    // holds one entry.
    presets().savePreset ("Drums");

    setParameter ("5", 30.0f);
    presets().loadPreset ("Drums");

    EXPECT_FLOAT_EQ (parameterValue ("5"), 20.0f);
    EXPECT_EQ (presets().getAllPresets(), juce::StringArray ("Drums"));
}

TEST_F (PresetManagerTest, NamesNeverReachOutsideThePresetFolder)
{
    // The target lies several levels above the preset folder, where parent steps in a name would
    // lead.
    const auto outside = folders.root.getChildFile ("escape.fxb");
    const auto absoluteName = folders.root.getChildFile ("absolute").getFullPathName();

    // The names try parent steps, a subfolder followed by parent steps, backslash separators, and
    // an absolute path.
    for (const auto& name :
         { juce::String ("../../../../escape"), juce::String ("Vocals/../../../../../escape"),
           juce::String ("..\\..\\..\\..\\escape"), absoluteName })
    {
        presets().savePreset (name);
        // getPresetFile gives an empty File for each rejected name, which is how savePreset and
        // loadPreset refuse them.
        EXPECT_EQ (presets().getPresetFile (name), juce::File()) << name;
    }

    EXPECT_FALSE (outside.exists());
    EXPECT_FALSE (folders.root.getChildFile ("absolute.fxb").exists());
    // No rejected save set a current preset name.
    EXPECT_TRUE (state()[presetName].isVoid());

    // Nor does loading read a file placed outside it.
    ASSERT_TRUE (outside.replaceWithText (presetFromOtherUnit (200.0f, true)));
    // The file outside the folder holds 200 for knob 1, so any read of it would show.
    presets().loadPreset ("../../../../escape");
    EXPECT_FLOAT_EQ (parameterValue ("1"), 0.0f);
}

TEST_F (PresetManagerTest, LoadKeepsTheBoundUnitAndRunTimeState)
{
    state().setProperty (DEVICE_IP, "127.0.0.3", nullptr);
    state().setProperty (SERIAL, "UNIT-B", nullptr);
    state().setProperty (DEVICE_PORT, 5000, nullptr);
    state().setProperty (CONNECTION, true, nullptr);
    state().setProperty ("meterImageNumber", 2, nullptr);
    auto listEntry = juce::ValueTree (DEVICE_IP);
    listEntry.setProperty (DEVICE_IP, "127.0.0.3", nullptr);
    listEntry.setProperty (SERIAL, "UNIT-B", nullptr);
    state().getOrCreateChildWithName (DEVICE_IP_LIST, nullptr).appendChild (listEntry, nullptr);
    // PLUGIN_INIT is captured rather than set, so the check below holds whatever value the
    // processor starts with.
    const auto pluginInitBefore = state()[PLUGIN_INIT];

    writePresetText ("FromA.fxb", presetFromOtherUnit (123.0f, true));
    presets().loadPreset ("FromA");

    EXPECT_FLOAT_EQ (parameterValue ("1"), 123.0f);
    EXPECT_FLOAT_EQ (parameterValue ("12"), 1.0f);
    EXPECT_EQ (state()[DEVICE_IP].toString(), "127.0.0.3");
    EXPECT_EQ (state()[SERIAL].toString(), "UNIT-B");
    EXPECT_EQ ((int)state()[DEVICE_PORT], 5000);
    EXPECT_TRUE ((bool)state()[CONNECTION]);
    EXPECT_EQ (state()[PLUGIN_INIT], pluginInitBefore);
    // A run-time property found only in the file is not added.
    EXPECT_FALSE (state().hasProperty (SLAVE_INDEX)) << "a run-time property the state lacked stays absent";
    // A load replaces the non-run-time properties as a whole, so one that the file lacks is
    // removed.
    EXPECT_FALSE (state().hasProperty ("meterImageNumber")) << "not run-time and not in the file";
    EXPECT_EQ (state()[BRIGHTNESS_SCREEN_LED].toString(), "3.0");
    // The file says "Name In File", but the name given to loadPreset is stored.
    EXPECT_EQ (state()[presetName].toString(), "FromA") << "the name used for loading wins";

    // The unit list is this instance's, not the file's, and no device-finder child came along.
    const auto list = state().getChildWithName (DEVICE_IP_LIST);
    ASSERT_EQ (list.getNumChildren(), 1);
    EXPECT_EQ (list.getChild (0)[SERIAL].toString(), "UNIT-B");
    EXPECT_FALSE (state().getChildWithName (SERIAL_ARRAY).isValid());
}

TEST_F (PresetManagerTest, LoadKeepsTheUnitsOverrideFlagsAndNotTheFiles)
{
    // The unit holds Low Boost by hand and lets go of Threshold; it reports
    // the flags again only when its data changes.
    const auto setFlag = [this] (const juce::String& id, bool overridden)
    {
        // Each flag is a MANUAL_OVERRIDE child of the parameter's tree, holding a bool under the
        // same identifier.
        juce::ValueTree flag (MANUAL_OVERRIDE);
        flag.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
        state().getChildWithProperty ("id", id).appendChild (flag, nullptr);
    };
    setFlag ("1", true);
    setFlag ("2", false);

    // A file that carries flags of its own, and no PARAM for Low Boost.
    writePresetText ("Flags.fxb",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVELRC>"
                     "<PARAM id=\"2\" value=\"10\"><MANUAL_OVERRIDE MANUAL_OVERRIDE=\"1\"/></PARAM>"
                     "<PARAM id=\"3\" value=\"20\"><MANUAL_OVERRIDE MANUAL_OVERRIDE=\"1\"/></PARAM>"
                     "</ORVELRC>\n");
    // Copying a ValueTree shares the same object, so the inequality below shows that the load put
    // a new tree in place rather than editing the old one.
    const auto before = state();
    presets().loadPreset ("Flags");
    ASSERT_NE (state(), before);

    const auto flagOf = [this] (const juce::String& id)
    {
        const auto param = state().getChildWithProperty ("id", id);
        // Neither the file's flag nor the unit's may be added twice.
        EXPECT_LE (param.getNumChildren(), 1) << id;
        return param.getChildWithName (MANUAL_OVERRIDE)[MANUAL_OVERRIDE];
    };
    EXPECT_TRUE (flagOf ("1").isBool());
    EXPECT_TRUE ((bool)flagOf ("1"));
    EXPECT_TRUE (flagOf ("2").isBool());
    EXPECT_FALSE ((bool)flagOf ("2"));
    // The file's flag on knob 3 is dropped, because the unit gave none for it.
    EXPECT_TRUE (flagOf ("3").isVoid()) << "no flag the unit did not give";
    // The file's value for knob 3 is still taken, even though its flag is not.
    EXPECT_FLOAT_EQ (parameterValue ("3"), 20.0f);
}

TEST_F (PresetManagerTest, OnlyTheRootAddressEndsTheCurrentPreset)
{
    writePresetText ("P.fxb", presetFromOtherUnit (1.0f, false));
    presets().loadPreset ("P");
    ASSERT_EQ (state()[presetName].toString(), "P");

    // A unit list entry carries the same property name.
    auto entry = juce::ValueTree (DEVICE_IP);
    // The entry is appended before its property is set, so the change happens inside the state
    // tree and reaches its listeners.
    state().getOrCreateChildWithName (DEVICE_IP_LIST, nullptr).appendChild (entry, nullptr);
    entry.setProperty (DEVICE_IP, "127.0.0.9", nullptr);
    EXPECT_EQ (state()[presetName].toString(), "P");
    // The change on a child neither cleared the name nor copied it onto the child.
    EXPECT_FALSE (entry.hasProperty (presetName));

    // The listener and the name's binding follow the replaced state.
    state().setProperty (DEVICE_IP, "127.0.0.4", nullptr);
    EXPECT_EQ (state()[presetName].toString(), "");
    // The manager's own value follows the state property it is bound to.
    EXPECT_EQ (presets().currentPresetName.toString(), "");

    presets().currentPresetName = "Q";
    // A change to an empty address also ends the preset, this time after the name was set through
    // the manager.
    state().setProperty (DEVICE_IP, juce::String(), nullptr);
    EXPECT_EQ (state()[presetName].toString(), "");
}

TEST_F (PresetManagerTest, UnusableFilesChangeNothing)
{
    // Well-formed, but deep enough to exhaust the stack of a recursive reader.
    const juce::String deepNesting = juce::String ("<ORVELRC>") +
                                     juce::String::repeatedString ("<a>", 100000) +
                                     juce::String::repeatedString ("</a>", 100000) + "</ORVELRC>";
    const juce::String hugeAttribute = "<ORVELRC presetName=\"" + juce::String::repeatedString ("x", 100000) +
                                       "\"><PARAM id=\"1\" value=\"9\"/></ORVELRC>";

    struct Case
    {
        const char* what;
        juce::String fileName;
        juce::String text;
    };

    // The "missing" case writes no file. The last case makes "Bad.fxb" a folder that holds a valid
    // preset.
    const Case cases[] = {
        { "missing", {}, {} },
        { "not XML", "Bad.fxb", "this is not XML <<<" },
        { "foreign root", "Bad.fxb", "<OTHER><PARAM id=\"1\" value=\"9\"/></OTHER>" },
        { "truncated", "Bad.fxb", presetFromOtherUnit (9.0f, true).dropLastCharacters (40) },
        { "deep nesting", "Bad.fxb", deepNesting },
        { "huge attribute", "Bad.fxb", hugeAttribute },
        { "folder with the preset's name", "Bad.fxb/inner.fxb", presetFromOtherUnit (9.0f, true) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty preset folder, so one case's file cannot serve the next.
        presetFolder().deleteRecursively();

        if (c.fileName.isNotEmpty())
            writePresetText (c.fileName, c.text);

        state().setProperty (presetName, "Current", nullptr);
        // The whole state is compared as text, which catches any property or child that a failed
        // load touched.
        const auto before = state().toXmlString();
        int reports = 0;
        presets().errorReporter = [&reports] (const juce::String&, const juce::String&) { ++reports; };

        presets().loadPreset ("Bad");

        EXPECT_EQ (state().toXmlString(), before);
        EXPECT_FLOAT_EQ (parameterValue ("1"), 0.0f);
        // Only the five cases that write "Bad.fxb" itself as a file expect a report. The missing
        // file and the folder expect silence.
        EXPECT_EQ (reports, c.fileName == "Bad.fxb" ? 1 : 0)
            << "only a file that exists but is unusable is reported";
    }
}

// Each of these makes the framework's XML reader loop for ever, recurse
// without end or read past its text. Each also carries a value for knob 1
// that would be loaded if the file got through.
TEST_F (PresetManagerTest, FilesTheXmlReaderCannotTakeSafelyAreRefused)
{
    // Copies the text's UTF-8 bytes without a terminator, so further raw bytes can be appended.
    auto bytesOf = [] (const juce::String& text)
    { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const juce::String knob1 ("<PARAM id=\"1\" value=\"9\"/>");

    auto invalidUtf8 = bytesOf ("<!DOCTYPE r><ORVELRC><![CDATA[x]]>" + knob1 + "<a b=\"");
    // Appends raw bytes that the case name describes as invalid UTF-8.
    invalidUtf8.append ("\xfd\xc1\x81\"/></ORVELRC>", 11);

    auto overlongOnly = bytesOf ("<ORVELRC presetName=\"");
    overlongOnly.append ("\xc1\x81\">", 3);
    overlongOnly.append (knob1.toRawUTF8(), knob1.getNumBytesAsUTF8());
    overlongOnly.append ("</ORVELRC>", 10);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        { "instruction tag in content", bytesOf ("<ORVELRC>" + knob1 + "<?x?>b</ORVELRC>") },
        { "self-referencing entity",
          bytesOf ("<!DOCTYPE r [<!ENTITY e \"&1e;\">]><ORVELRC a=\"&e;\">" + knob1 + "</ORVELRC>") },
        { "looping entity",
          bytesOf ("<!DOCTYPE r [<!ENTITY e \"xx;&\">]><ORVELRC a=\"&e;\">" + knob1 + "</ORVELRC>") },
        { "stray quote hiding deep nesting",
          bytesOf ("<ORVELRC>" + knob1 + "<a \"" + juce::String::repeatedString ("<b>", 300000) +
                   "\"></a></ORVELRC>") },
        { "document type, CDATA and invalid UTF-8", invalidUtf8 },
        { "overlong UTF-8 alone", overlongOnly },
        { "document type alone", bytesOf ("<!DOCTYPE ORVELRC><ORVELRC>" + knob1 + "</ORVELRC>") },
        { "unknown entity", bytesOf ("<ORVELRC presetName=\"&nbsp;\">" + knob1 + "</ORVELRC>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto file = presetFolder().getChildFile ("Bad.fxb");
        // replaceWithData writes the bytes exactly, with no text conversion in between.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto before = state().toXmlString();

        presets().loadPreset ("Bad");

        EXPECT_EQ (state().toXmlString(), before);
        EXPECT_FLOAT_EQ (parameterValue ("1"), 0.0f);
    }
}

// A preset file is edited by hand as often as a project: its values get the
// same treatment as a host state's. "nan" must never reach the host or the unit.
TEST_F (PresetManagerTest, LoadedValuesAreNumbersWithinRange)
{
    // From the expectations: nan and -nan fall to 0, inf and 1e9 are clamped to 255, -7 to 0,
    // 127.456 becomes 127.46, knob 10 takes 0.6 to 1.0, and an exponent too small to represent
    // gives 0.
    writePresetText ("Odd.fxb",
                     "<ORVELRC><PARAM id=\"1\" value=\"nan\"/><PARAM id=\"2\" value=\"inf\"/>"
                     "<PARAM id=\"3\" value=\"1e9\"/><PARAM id=\"4\" value=\"-7\"/>"
                     "<PARAM id=\"5\" value=\"127.456\"/><PARAM id=\"6\" value=\"-nan\"/>"
                     "<PARAM id=\"10\" value=\"0.6\"/><PARAM id=\"7\" value=\"2e-99999999999\"/></ORVELRC>");
    // Knob 1 starts at 50, so its 0 afterwards comes from the file's nan and not from a default
    // left in place.
    setParameter ("1", 50.0f);

    presets().loadPreset ("Odd");

    const std::map<juce::String, float> expected{ { "1", 0.0f },  { "2", 255.0f },  { "3", 255.0f },
                                                  { "4", 0.0f },  { "5", 127.46f }, { "6", 0.0f },
                                                  { "10", 1.0f }, { "7", 0.0f } };

    for (const auto& [id, value] : expected)
    {
        SCOPED_TRACE (id);
        EXPECT_FLOAT_EQ (parameterValue (id), value);

        // The stored tree value must match the parameter too, because it is what the next save or
        // host state writes.
        const auto stored = (double)state().getChildWithProperty ("id", id)["value"];
        EXPECT_TRUE (std::isfinite (stored));
        EXPECT_NEAR (stored, value, 1.0e-4);
    }
}

// Prefixed attribute names are read by the framework's tree conversion as
// binary of the size the text states (the first asks for SIZE_MAX bytes and
// ends the host, the second copies 2 GiB): such a file is refused whole.
TEST_F (PresetManagerTest, BinaryAttributesAreRefusedBeforeTheTreeConversion)
{
    // The third text also carries a valid PARAM for knob 1, yet the whole file must be refused,
    // not just the prefixed attribute.
    for (const auto* text :
         { "<ORVELRC base64:x=\"4294967295.\"/>",
           "<ORVELRC><PARAM id=\"1\" base64:value=\"2147483647.\"/></ORVELRC>",
           "<ORVELRC base64:presetName=\"12.AAAA\"><PARAM id=\"1\" value=\"9\"/></ORVELRC>" })
    {
        SCOPED_TRACE (text);
        writePresetText ("Binary.fxb", text);
        const auto before = state().toXmlString();

        presets().loadPreset ("Binary");

        EXPECT_EQ (state().toXmlString(), before);
    }
}

// The parameter state takes the first child of any type that carries a
// parameter's id, and the editor reads the panel's numbers with the
// framework's number reader: only what this program writes into a preset
// comes back from one, every value a finite number within its range.
TEST_F (PresetManagerTest, OnlyWhatThisProgramWritesComesBackFromAFile)
{
    struct Case
    {
        const char* what;
        const char* text;
        float knob1;
    };

    // An X element and a lowercase "param" carry knob 1's id but are ignored. Only the exact PARAM
    // tag counts, and of two PARAMs the first wins.
    const Case cases[] = {
        { "another element with a parameter's id", "<ORVELRC><X id=\"1\" value=\"nan\"/></ORVELRC>", 0.0f },
        { "an exponent the framework's reader overflows on",
          "<ORVELRC><X id=\"1\" value=\"3e3333333333\"/></ORVELRC>", 0.0f },
        { "the same inside a PARAM", "<ORVELRC><PARAM id=\"1\" value=\"3e3333333333\"/></ORVELRC>", 0.0f },
        { "a look-alike before the PARAM",
          "<ORVELRC><X id=\"1\" value=\"nan\"/><param id=\"1\" value=\"nan\"/><PARAM id=\"1\" value=\"40\"/>"
          "</ORVELRC>",
          40.0f },
        { "two PARAMs for one id: the first, as the parameter state takes it",
          "<ORVELRC><PARAM id=\"1\" value=\"30\"/><PARAM id=\"1\" value=\"nan\"/></ORVELRC>", 30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Knob 1 is set to 50 before each load. The 0 that the first three cases expect then shows
        // that a load without a usable PARAM resets the knob rather than keeping its value.
        setParameter ("1", 50.0f);
        writePresetText ("Odd.fxb", c.text);

        presets().loadPreset ("Odd");

        EXPECT_FLOAT_EQ (parameterValue ("1"), c.knob1);

        // After a load the root holds only PARAM children and the instance's device list.
        for (const auto& child : state())
        {
            EXPECT_TRUE (child.hasType ("PARAM") || child.hasType (DEVICE_IP_LIST))
                << child.getType().toString();

            if (child.hasProperty ("value"))
            {
                EXPECT_TRUE (std::isfinite ((double)child["value"])) << child["id"].toString();
            }
        }
    }

    // The panel's numbers come back only as finite numbers, and nothing the
    // program never writes comes back at all.
    writePresetText ("Panel.fxb", "<ORVELRC PLUGIN_SIZE=\"nan\" LIMIT_FPS=\"3e3333333333\" PORT=\"0x10\" "
                                  "BRIGHTNESS_SCREEN_LED=\"0.25\" KnobResolution=\"-1.5e2\" FOO=\"bar\" "
                                  "ARBITRATION_REASON=\"Held &quot;A&quot;\"/>");
    presets().loadPreset ("Panel");

    for (const auto* dropped : { "PLUGIN_SIZE", "LIMIT_FPS", "PORT", "FOO" })
        EXPECT_FALSE (state().hasProperty (dropped)) << dropped;

    // Kept values come back as the file's text, not reformatted: "-1.5e2" stays as written.
    EXPECT_EQ (state()[BRIGHTNESS_SCREEN_LED].toString(), "0.25");
    EXPECT_EQ (state()["KnobResolution"].toString(), "-1.5e2");
    // The entity-escaped quotes are stored unescaped.
    EXPECT_EQ (state()["ARBITRATION_REASON"].toString(), "Held \"A\"");
}

// A preset that loads is saved with the project and as a preset again, and
// both load again. Eleven values of 16,000 quotation marks each (a 176 KB
// file) once became a host state of over 1 MiB, the writer escaping each
// mark into six characters, and the next project load lost everything.
TEST_F (PresetManagerTest, WhatALoadedPresetPutsIntoTheStateIsSavedReadably)
{
    const auto quotes = juce::String::repeatedString ("\"", 16000);
    // Single-quoted attributes let the double quotes stand unescaped in the file.
    juce::String text ("<ORVELRC ARBITRATION_REASON='" + quotes + "'");

    // Ten more attributes of the same size give eleven values in all.
    for (int i = 0; i < 10; ++i)
        text << " TEXT" << i << "='" << quotes << "'";

    writePresetText ("Quotes.fxb", text + "><PARAM id=\"1\" value=\"42\"/></ORVELRC>");
    presets().loadPreset ("Quotes");
    ASSERT_FLOAT_EQ (parameterValue ("1"), 42.0f);

    juce::MemoryBlock block;
    // The host state is taken before the second save, so both the project and the preset hold the
    // loaded values.
    processor->getStateInformation (block);
    presets().savePreset ("Again");
    // Knob 1 is set to 0 so that the final load has to restore 42 from the file.
    setParameter ("1", 0.0f);

    YAV::PluginProcessor restored;
    // A second processor reads the host state, as the next project load would.
    restored.setStateInformation (block.getData(), (int)block.getSize());
    EXPECT_FLOAT_EQ (restored.apvts.getRawParameterValue ("1")->load(), 42.0f);

    presets().loadPreset ("Again");
    EXPECT_FLOAT_EQ (parameterValue ("1"), 42.0f);
}

TEST (PresetManagerWithoutDocuments, SavesAndListsNothing)
{
    // The folders are set up before the environment variables are cleared, so they are restored in
    // the reverse order.
    const TestSupport::ScopedUserFolders folders;
    const TestSupport::ScopedEnvironmentVariable noDocuments ("XDG_DOCUMENTS_DIR", {});
    const TestSupport::ScopedEnvironmentVariable noHome ("HOME", {});
    // Without a home or documents folder, a preset folder could end up at the filesystem root or
    // in the working directory. Both must stay absent.
    const auto root = juce::File ("/").getChildFile ("Brannow Audio Tonkontor");
    const auto workingFolder =
        juce::File::getCurrentWorkingDirectory().getChildFile ("Brannow Audio Tonkontor");
    ASSERT_FALSE (root.exists());
    ASSERT_FALSE (workingFolder.exists());

    YAV::PluginProcessor processor;
    auto& presets = *processor.presetManager;
    presets.savePreset ("Lost");

    // With no documents folder the manager has no preset folder, so every name maps to an empty
    // File.
    EXPECT_EQ (presets.presetFolder, juce::File());
    EXPECT_EQ (presets.getPresetFile ("Lost"), juce::File());
    EXPECT_TRUE (presets.getAllPresets().isEmpty());
    EXPECT_FALSE (root.exists());
    EXPECT_FALSE (workingFolder.exists());
    EXPECT_FALSE (processor.apvts.state.hasProperty ("presetName"));
}

// Bound to a simulated unit "B"; the presets come from unit "A".
class PresetLoadOnOtherUnitTest : public PresetManagerTest
{
protected:
    void SetUp() override
    {
        // The quiet configuration with the serial "UNIT-B", so the preset from "UNIT-A" comes from
        // another unit.
        auto config = TestSupport::quietUnitConfig();
        config.serial = "UNIT-B";
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        ASSERT_TRUE (unit->start());

        // The HTTP port, address and serial bind the processor to the simulated unit.
        state().setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);
        state().setProperty (SERIAL, "UNIT-B", nullptr);

        // Values the preset partly repeats, set before the unit listens for them.
        state().setProperty (PLUGIN_INIT, true, nullptr);
        setParameter ("1", 123.0f);
        setParameter ("3", 40.0f);
        // Lets the requests from setup go out, then clears the log so that only a load's requests
        // are counted.
        TestSupport::runMessageLoopFor (50);
        unit->clearRequestLog();
    }

    void TearDown() override
    {
        // The processor goes before the unit, so it stops sending before the unit is gone.
        processor.reset();
        unit.reset();
    }

    // Every index and value that reached the unit in "/knob?" requests.
    std::multimap<int, float> sentValues() const
    {
        // A multimap keeps repeats, so a value sent twice shows as two entries.
        std::multimap<int, float> sent;

        for (const auto& request : TestSupport::knobRequestPairs (unit->getRequestLog()))
            for (const auto& [index, value] : request)
                sent.emplace (index.getIntValue(), value);

        return sent;
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
};

TEST_F (PresetLoadOnOtherUnitTest, SendsOnlyTheChangedValuesToTheBoundUnit)
{
    // Clearing PLUGIN_INIT ends the take-over phase, so a load may send.
    state().setProperty (PLUGIN_INIT, false, nullptr);

    // Low Boost (1) repeats the current value; Routing (12) changes and
    // Low Freq (3) goes back to its default.
    writePresetText ("FromA.fxb", presetFromOtherUnit (123.0f, true));
    presets().loadPreset ("FromA");

    EXPECT_EQ (state()[DEVICE_IP].toString(), unit->getAddress());
    EXPECT_EQ (state()[SERIAL].toString(), "UNIT-B");

    // Knob 1 is absent because 123 equals its current value. Knob 3 goes from 40 to its default of
    // 0, and knob 12 from 0 to 1.
    const std::multimap<int, float> expected{ { 3, 0.0f }, { 12, 1.0f } };
    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([&] { return sentValues().size() >= expected.size(); }, 3000));
    // After enough requests arrive the loop runs a little longer, so that any extra request would
    // show in the comparison.
    TestSupport::runMessageLoopFor (100);
    EXPECT_EQ (sentValues(), expected) << unit->getRequestLog().joinIntoString (" ");
}

TEST_F (PresetLoadOnOtherUnitTest, SendsNothingDuringTheTakeOverPhase)
{
    // PLUGIN_INIT is still true from SetUp, so the load changes the parameters but must send
    // nothing.
    writePresetText ("FromA.fxb", presetFromOtherUnit (200.0f, true));
    presets().loadPreset ("FromA");

    EXPECT_FLOAT_EQ (parameterValue ("1"), 200.0f);
    TestSupport::runMessageLoopFor (200);
    EXPECT_TRUE (sentValues().empty()) << unit->getRequestLog().joinIntoString (" ");
}

TEST_F (PresetManagerTest, ListsPresetsInNaturalOrder)
{
    // An absent folder gives an empty list rather than a failure.
    presetFolder().deleteRecursively();
    EXPECT_TRUE (presets().getAllPresets().isEmpty());

    for (const auto* name : { "B.fxb", "x10.fxb", "x2.fxb", "notes.txt", "a/k.fxb" })
        writePresetText (name, presetFromOtherUnit (1.0f, false));

    // The order ignores case and compares digit runs as numbers, so x2 comes before x10. notes.txt
    // is not listed, and a subfolder's preset keeps its relative name.
    EXPECT_EQ (presets().getAllPresets(), juce::StringArray ({ "a/k", "B", "x2", "x10" }));
}

} // namespace
