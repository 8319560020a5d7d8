/*
 * Checks how the processor saves and restores its host state block. A test-only access struct
 * reads restore flags. Helpers build framework-style blocks around arbitrary XML text, and a
 * fixture sets, reads and restores parameters and lists units. Restore cases check that only PARAM
 * elements and the held unit are taken, that values are clamped, snapped and checked as numbers,
 * that unusable blocks leave the state untouched, and that a restore from another thread leaves
 * the startup flags to the message loop. Save cases check the device settings file written
 * alongside the block, and that every saved state loads again.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedUnits.h"

#include <cstring>
#include <functional>
#include <thread>

using namespace StateIdentifiers;

namespace YAV
{
/** Reads the restore flags that only the connection logic acts on. */
struct HostStateTestAccess
{
    static bool startupComplete (const PluginProcessor& p) { return p.startupComplete; }
    static bool pushOnReconnect (const PluginProcessor& p) { return p.pushOnReconnect; }
    static bool guardDeviceValues (const PluginProcessor& p) { return p.guardDeviceValues; }
    // The index is cast to size_t without a check, so callers pass a real parameter index such as
    // 3.
    static juce::uint64 sentAt (const PluginProcessor& p, int index) { return p.sentAt[(size_t)index]; }

    // Sets both flags and every sentAt entry to one value, so a later restore can be shown to have
    // left them alone, for example a value of true with a stamp of 1234.
    static void setRestoreFlags (PluginProcessor& p, bool value, juce::uint64 stamp)
    {
        p.pushOnReconnect = value;
        p.guardDeviceValues = value;

        for (auto& s : p.sentAt)
            s = stamp;
    }
};
} // namespace YAV

namespace
{
using Access = YAV::HostStateTestAccess;

// IDs are the decimal strings of indexes 0 to 12; the cases below treat 0 and 10 to 12 as switches
// and the rest as ranged values that clamp to 0..255.
const char* const parameterIds[] = { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12" };

// A state block as the framework lays it out, around any text.
juce::MemoryBlock makeBlock (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Magic int that restore checks first; flipping one of its bits makes the block unusable, as
    // the wrong-magic case shows.
    out.writeInt (0x21324356);
    // Length is the UTF-8 byte count, not the character count, so the header matches the bytes
    // written; writeInt stores it little-endian, matching the reads in the first restore case.
    out.writeInt ((int)xmlText.getNumBytesAsUTF8());
    out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
    // Trailing zero byte: N text bytes give a block of 4 + 4 + N + 1 bytes, which is why the
    // length field must equal the size minus 9.
    out.writeByte (0);
    // Makes the block hold exactly the bytes written before it is returned.
    out.flush();
    return block;
}

juce::String stateWithParams (const juce::String& params, const juce::String& rootAttributes = {})
{
    // Puts params inside an ORVELRC root carrying rootAttributes; for example SERIAL="OLD" gives
    // <ORVELRC SERIAL="OLD"> around the PARAM elements.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ORVELRC " + rootAttributes + ">" + params +
           "</ORVELRC>";
}

class HostStateTest : public ::testing::Test
{
protected:
    static float valueOf (YAV::PluginProcessor& p, const juce::String& id)
    {
        // The raw value is the plain, unnormalised value, so checks compare numbers like 77 rather
        // than 0..1 fractions.
        return p.apvts.getRawParameterValue (id)->load();
    }

    static void setValue (YAV::PluginProcessor& p, const juce::String& id, float plainValue)
    {
        auto* parameter = p.apvts.getParameter (id);
        // setValueNotifyingHost takes a normalised value, so the plain value is converted through
        // the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    static void restore (YAV::PluginProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int)block.getSize());
    }

    static std::pair<juce::String, juce::String> heldDevice (const YAV::PluginProcessor& p)
    {
        juce::String serial, ip;
        // getHeldDevice fills both out-arguments; the pair lets one expectation compare serial and
        // address together.
        p.getHeldDevice (serial, ip);
        return { serial, ip };
    }

    static juce::ValueTree addListedUnit (YAV::PluginProcessor& p, const juce::String& ip,
                                          const juce::String& serial)
    {
        juce::ValueTree unit (DEVICE_IP);
        unit.setProperty (DEVICE_IP, ip, nullptr);
        unit.setProperty (SERIAL, serial, nullptr);
        // Creates DEVICE_IP_LIST when it is absent and appends the unit at the end; the save cases
        // use listed units to decide whether the settings file is written.
        p.apvts.state.getOrCreateChildWithName (DEVICE_IP_LIST, nullptr).appendChild (unit, nullptr);
        return unit;
    }

    juce::File deviceSettingsFile() const
    {
        // Where saving is expected to put the settings file under the temporary root, once
        // APPDATA_PATH points at its parent.
        return folders.root.getChildFile ("settings/Brannow/ORVELRC/device_settings.xml");
    }

    // Named outright, so that where a platform keeps its roaming folder can
    // never send a test's file outside the temporary folders.
    void useTemporarySettingsFolder (YAV::PluginProcessor& p) const
    {
        // APPDATA_PATH is set to the parent folder of deviceSettingsFile, so a save writes
        // device_settings.xml inside the temporary root.
        p.apvts.state.setProperty (APPDATA_PATH, deviceSettingsFile().getParentDirectory().getFullPathName(),
                                   nullptr);
    }

    // Temporary user folders that live for one test; root anchors every file path the fixture
    // builds.
    TestSupport::ScopedUserFolders folders;
};

//==============================================================================
TEST_F (HostStateTest, SavedBlockRestoresValuesAndHeldUnitIntoNewInstance)
{
    // Declared outside the inner scope so the block outlives the saving processor and is restored
    // into a separate instance.
    juce::MemoryBlock block;

    {
        YAV::PluginProcessor saved;

        for (int i = 0; i < 13; ++i)
        {
            const auto isSwitch = i == 0 || i >= 10;
            // Switches get 1 for even indexes and 0 for odd ones (0, 10 and 12 get 1; 11 gets 0);
            // ranged parameter i gets 10.25 + 17i, so 9 gets 163.25, inside 0..255.
            setValue (saved, parameterIds[i], isSwitch ? (float)(i % 2 == 0) : 10.25f + 17.0f * (float)i);
        }

        saved.apvts.state.setProperty (SERIAL, "ORV-0042", nullptr);
        saved.apvts.state.setProperty (DEVICE_IP, "127.0.0.2", nullptr);
        saved.getStateInformation (block);
    }

    // The framework's layout: magic, length of the text, the text, a zero byte.
    ASSERT_GT (block.getSize(), 9u);
    // The magic is read back little-endian, as makeBlock writes it.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (block.getData()), 0x21324356u);
    // Length field equals the size minus 9: four bytes of magic, four of length and one trailing
    // zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (block.getData(), 4)),
               block.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    YAV::PluginProcessor restored;
    restore (restored, block);

    for (int i = 0; i < 13; ++i)
    {
        const auto isSwitch = i == 0 || i >= 10;
        EXPECT_FLOAT_EQ (valueOf (restored, parameterIds[i]),
                         isSwitch ? (float)(i % 2 == 0) : 10.25f + 17.0f * (float)i)
            << "parameter " << parameterIds[i];
    }

    // Serial and address come back as the held device, yet the live tree keeps DEVICE_IP empty and
    // has no SERIAL: restore keeps them aside rather than in the state.
    EXPECT_EQ (heldDevice (restored), std::make_pair (juce::String ("ORV-0042"), juce::String ("127.0.0.2")));
    EXPECT_EQ (restored.apvts.state[DEVICE_IP].toString(), "");
    EXPECT_FALSE (restored.apvts.state.hasProperty (SERIAL));
    // A restore on the message thread completes startup at once and sets both restore flags in the
    // same call.
    EXPECT_TRUE (Access::startupComplete (restored));
    EXPECT_TRUE (Access::pushOnReconnect (restored));
    EXPECT_TRUE (Access::guardDeviceValues (restored));
}

TEST_F (HostStateTest, RestoreLeavesEverythingButParametersAndHeldUnitAlone)
{
    YAV::PluginProcessor processor;
    // Parameter 9 has no PARAM element in the block, so its 77 shows that restore leaves
    // unmentioned parameters as they are.
    setValue (processor, "9", 77.0f);
    const auto listedBefore =
        processor.apvts.state.getOrCreateChildWithName (DEVICE_IP_LIST, nullptr).getNumChildren();

    // Besides one PARAM, the block carries things restore must ignore: a nested MANUAL_OVERRIDE, a
    // unit list, arrays, and root attributes for port, connection, brightness and preset name.
    restore (processor,
             makeBlock (stateWithParams (
                 "<PARAM id=\"1\" value=\"5\"><MANUAL_OVERRIDE MANUAL_OVERRIDE=\"1\"/></PARAM>"
                 "<DEVICE_IP_LIST><DEVICE_IP DEVICE_IP=\"127.0.0.8\" SERIAL=\"S\"/></DEVICE_IP_LIST>"
                 "<SERIAL_ARRAY/><DNAME_ARRAY/>",
                 "SERIAL=\"S\" DEVICE_IP=\"127.0.0.8\" DEVICE_PORT=\"9\" CONNECTION=\"1\" "
                 "BRIGHTNESS_SCREEN_LED=\"7.0\" presetName=\"P\"")));

    const auto& state = processor.apvts.state;
    EXPECT_FLOAT_EQ (valueOf (processor, "1"), 5.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "9"), 77.0f) << "a parameter without an element keeps its value";
    EXPECT_EQ (state[DEVICE_IP].toString(), "");
    EXPECT_EQ ((int)state[DEVICE_PORT], 0);
    EXPECT_FALSE ((bool)state[CONNECTION]);
    // 0.5 is the value the fresh processor already held, not the 7.0 from the block.
    EXPECT_DOUBLE_EQ ((double)state[BRIGHTNESS_SCREEN_LED], 0.5);
    EXPECT_FALSE (state.hasProperty ("presetName"));
    EXPECT_EQ (state.getChildWithName (DEVICE_IP_LIST).getNumChildren(), listedBefore);
    EXPECT_FALSE (state.getChildWithName (SERIAL_ARRAY).isValid());
    EXPECT_FALSE (state.getChildWithProperty ("id", "1").getChildWithName (MANUAL_OVERRIDE).isValid());
}

TEST_F (HostStateTest, EmptySerialClearsHeldSerialButNotTheRestoreFlags)
{
    // Runs once with the flags cleared and once with them set, so keeping them cannot pass by
    // accident.
    for (const auto flagsBefore : { false, true })
    {
        SCOPED_TRACE (flagsBefore ? "flags set before" : "flags clear before");
        YAV::PluginProcessor processor;
        // Flags are set before the first restore and again after it, because a restore on the
        // message thread sets them; the second restore then starts from the chosen value.
        Access::setRestoreFlags (processor, flagsBefore, 1234);
        restore (processor, makeBlock (stateWithParams ("<PARAM id=\"3\" value=\"42\"/>", "SERIAL=\"OLD\"")));
        Access::setRestoreFlags (processor, flagsBefore, 1234);

        // Empty SERIAL clears the held serial and address, while parameter 3 moves from 42 to 43
        // and the flags and sentAt[3] must keep their values.
        restore (processor, makeBlock (stateWithParams ("<PARAM id=\"3\" value=\"43\"/>", "SERIAL=\"\"")));

        EXPECT_FLOAT_EQ (valueOf (processor, "3"), 43.0f);
        EXPECT_EQ (heldDevice (processor), std::make_pair (juce::String(), juce::String()));
        EXPECT_EQ (Access::pushOnReconnect (processor), flagsBefore);
        EXPECT_EQ (Access::guardDeviceValues (processor), flagsBefore);
        EXPECT_EQ (Access::sentAt (processor, 3), 1234u);
        EXPECT_TRUE (Access::startupComplete (processor));
    }
}

TEST_F (HostStateTest, StoredValuesAreClampedSnappedAndCheckedAsNumbers)
{
    struct Case
    {
        const char* id;
        const char* valueAttribute; // nullptr: no attribute at all
        float expected;
    };

    // Ranged values clamp to 0..255 (300 gives 255, -4 gives 0, 1e400 and -inf clamp to their
    // ends), 12.344 snaps to 12.34, and non-numbers or a missing attribute give 0; switches round
    // at 0.5 and 7 gives 1.
    const Case cases[] = {
        { "1", "300", 255.0f },
        { "3", "-4", 0.0f },
        { "5", "12.344", 12.34f },
        { "7", "abc", 0.0f },
        { "9", nullptr, 0.0f },
        { "2", "nan", 0.0f },
        { "4", "1e400", 255.0f },
        { "6", "-inf", 0.0f },
        { "10", "0.4", 0.0f },
        { "11", "0.6", 1.0f },
        { "12", "7", 1.0f },
        // The framework's reading overflows on an exponent this long.
        { "8", "1e99999999999", 0.0f },
    };

    YAV::PluginProcessor processor;
    juce::String params;

    for (const auto& c : cases)
    {
        setValue (processor, c.id,
                  c.expected == 0.0f ? 1.0f : 0.0f); // so that every expected value is a change
        // Builds one PARAM per case, leaving out the value attribute where valueAttribute is null.
        params << "<PARAM id=\"" << c.id << "\"";

        if (c.valueAttribute != nullptr)
            params << " value=\"" << c.valueAttribute << "\"";

        params << "/>";
    }

    // Elements that name no parameter are skipped without stopping the others.
    params = "<PARAM value=\"9\"/><PARAM id=\"\" value=\"9\"/><PARAM id=\"13\" value=\"9\"/>" + params;
    // One restore carries every case, so a bad element that stopped the reading would also fail
    // the cases after it.
    restore (processor, makeBlock (stateWithParams (params)));

    for (const auto& c : cases)
        EXPECT_NEAR (valueOf (processor, c.id), c.expected, 1.0e-4f)
            << "id " << c.id << " value " << (c.valueAttribute != nullptr ? c.valueAttribute : "(missing)");
}

TEST_F (HostStateTest, LaterDuplicateElementWins)
{
    YAV::PluginProcessor processor;
    // Both elements name parameter 8; the one read last sets it to 20.
    restore (processor,
             makeBlock (stateWithParams ("<PARAM id=\"8\" value=\"10\"/><PARAM id=\"8\" value=\"20\"/>")));
    EXPECT_FLOAT_EQ (valueOf (processor, "8"), 20.0f);
}

// XML names are case-sensitive: an element that only resembles "PARAM" is
// no parameter element, even where the framework's lookup would take it.
TEST_F (HostStateTest, OnlyElementsNamedExactlyPARAMAreRead)
{
    YAV::PluginProcessor processor;
    restore (processor,
             makeBlock (stateWithParams ("<PARAM id=\"8\" value=\"10\"/><param id=\"8\" value=\"20\"/>"
                                         "<Param id=\"6\" value=\"30\"/>")));

    // The lowercase and mixed-case elements are ignored, so 8 keeps the 10 from PARAM and 6 stays
    // at 0.
    EXPECT_FLOAT_EQ (valueOf (processor, "8"), 10.0f);
    EXPECT_FLOAT_EQ (valueOf (processor, "6"), 0.0f);
}

TEST_F (HostStateTest, UnusableBlocksChangeNothing)
{
    // Valid block that the cases below damage one way each; on its own it would set parameter 1 to
    // 99 and hold serial S.
    const auto good =
        stateWithParams ("<PARAM id=\"1\" value=\"99\"/>", "SERIAL=\"S\" DEVICE_IP=\"127.0.0.2\"");
    const auto goodBlock = makeBlock (good);

    // Copies the good block and overwrites only the second int, the text length; swapIfBigEndian
    // keeps the stored int little-endian on any host.
    auto withLength = [&] (juce::uint32 length)
    {
        auto block = goodBlock;
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };

    auto wrongMagic = goodBlock;
    // Flips the lowest bit of the first byte, the magic's low byte in the little-endian layout.
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;

    // A byte that cannot start a UTF-8 sequence, in place of the serial's "S".
    auto invalidUtf8 = goodBlock;
    // indexOf finds the start of SERIAL="S, and the eight characters of SERIAL=" lead to the S.
    const auto serialAt = good.indexOf ("SERIAL=\"S") + 8;
    // The eight header bytes are added to reach that character in the block; the good text is all
    // ASCII, so its character index equals its byte index.
    static_cast<unsigned char*> (invalidUtf8.getData())[8 + serialAt] = 0xff;

    // Well-formed, but deep enough to exhaust the stack of a recursive reader.
    const juce::String deep = "<ORVELRC>" + juce::String::repeatedString ("<a>", 100000) +
                              juce::String::repeatedString ("</a>", 100000) + "</ORVELRC>";

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
        // -1 means pass the block's own size; any other value is the size given to
        // setStateInformation, letting a case claim fewer bytes than the block holds.
        int sizeOverride = -1;
    };

    // For example, header only passes just the first 8 bytes, negative length stores 0xffffffff
    // (-1 as an int), and length beyond the block pairs a 1 GiB length with half the real size.
    const Case cases[] = {
        { "empty", {}, 0 },
        { "header only", goodBlock, 8 },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (0xffffffffu) },
        { "truncated text", goodBlock, (int)goodBlock.getSize() / 2 },
        { "length beyond the block", withLength (1u << 30), (int)goodBlock.getSize() / 2 },
        { "not XML", makeBlock ("definitely not XML") },
        { "foreign root", makeBlock ("<PARAM id=\"1\" value=\"99\"/>") },
        { "another plug-in's state",
          makeBlock ("<OTHER SERIAL=\"S\"><PARAM id=\"1\" value=\"99\"/></OTHER>") },
        { "state type in other case",
          makeBlock (
              "<orvelrc SERIAL=\"S\" DEVICE_IP=\"127.0.0.2\"><PARAM id=\"1\" value=\"99\"/></orvelrc>") },
        { "deep nesting", makeBlock (deep) },
        { "invalid UTF-8", invalidUtf8 },
        { "huge attribute",
          makeBlock (stateWithParams ("<PARAM id=\"1\" value=\"99\"/>",
                                      "SERIAL=\"" + juce::String::repeatedString ("9", 1 << 20) + "\"")) },
        // The framework's reader loops, recurses without end or nests past the
        // limit on these.
        { "instruction tag in content",
          makeBlock ("<ORVELRC SERIAL=\"S\"><PARAM id=\"1\" value=\"99\"/><?x?>b</ORVELRC>") },
        { "self-referencing entity", makeBlock ("<!DOCTYPE r [<!ENTITY e \"&1e;\">]><ORVELRC "
                                                "SERIAL=\"&e;\"><PARAM id=\"1\" value=\"99\"/></ORVELRC>") },
        { "looping entity", makeBlock ("<!DOCTYPE r [<!ENTITY e \"xx;&\">]><ORVELRC SERIAL=\"&e;\"><PARAM "
                                       "id=\"1\" value=\"99\"/></ORVELRC>") },
        { "stray quote hiding deep nesting",
          makeBlock ("<ORVELRC SERIAL=\"S\"><PARAM id=\"1\" value=\"99\"/><a \"" +
                     juce::String::repeatedString ("<b>", 300000) + "\"></a></ORVELRC>") },
        { "document type",
          makeBlock ("<!DOCTYPE ORVELRC><ORVELRC SERIAL=\"S\"><PARAM id=\"1\" value=\"99\"/></ORVELRC>") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        YAV::PluginProcessor processor;
        // The whole tree is written out as text before the call, so any change restore makes to
        // parameters or properties shows up as a difference.
        const auto before = processor.apvts.state.toXmlString();
        const auto size = c.sizeOverride >= 0 ? c.sizeOverride : (int)c.block.getSize();

        // Called directly rather than through restore() so that the overridden size can be passed.
        processor.setStateInformation (c.block.getData(), size);

        EXPECT_EQ (processor.apvts.state.toXmlString(), before);
        EXPECT_FLOAT_EQ (valueOf (processor, "1"), 0.0f);
        EXPECT_EQ (heldDevice (processor), std::make_pair (juce::String(), juce::String()));
        // Startup stays incomplete, since the block was refused before any restore work began.
        EXPECT_FALSE (Access::startupComplete (processor));
    }
}

TEST_F (HostStateTest, RestoreFromAnotherThreadLeavesTheFlagsToTheMessageThread)
{
    YAV::PluginProcessor processor;
    const auto block = makeBlock (
        stateWithParams ("<PARAM id=\"4\" value=\"64\"/>", "SERIAL=\"T\" DEVICE_IP=\"127.0.0.7\""));

    // Runs the restore on a thread other than the message thread, as a host may do.
    std::thread host ([&] { restore (processor, block); });
    host.join();

    // The host reads parameters and held unit back as soon as the call returns.
    EXPECT_EQ (heldDevice (processor), std::make_pair (juce::String ("T"), juce::String ("127.0.0.7")));
    EXPECT_FLOAT_EQ (valueOf (processor, "4"), 64.0f);
    // Right after the call, startup is still incomplete: that part waits for the message thread.
    EXPECT_FALSE (Access::startupComplete (processor));

    // Pumps the message loop for up to 5000 ms until the posted work completes startup;
    // pushOnReconnect is expected to be set with it.
    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([&] { return Access::startupComplete (processor); }, 5000));
    EXPECT_TRUE (Access::pushOnReconnect (processor));
}

TEST_F (HostStateTest, RestorePostedForAGoneInstanceIsDropped)
{
    auto processor = std::make_unique<YAV::PluginProcessor>();
    const auto block = makeBlock (stateWithParams ("<PARAM id=\"4\" value=\"64\"/>", "SERIAL=\"T\""));

    // This restore posts work to the message thread, and the processor is destroyed before the
    // loop runs that work.
    std::thread host ([&] { restore (*processor, block); });
    host.join();
    processor.reset();

    // Runs the loop for 100 ms so that the posted work gets its turn after destruction; the case
    // passes if nothing fails along the way.
    TestSupport::runMessageLoopFor (100);
    SUCCEED();
}

TEST_F (HostStateTest, RestoreStartsTheTakeOverPhaseOnlyWhenTheRightUnitAnswers)
{
    auto config = TestSupport::quietUnitConfig();
    config.serial = "ORV-0042";
    Sim::SimulatedUnit unit (config);
    // The simulated unit reports serial ORV-0042, so only the case bound to that serial should
    // take over.
    ASSERT_TRUE (unit.start());

    // The client takes the unit's HTTP port once, when the processor is built.
    const TestSupport::ScopedEnvironmentVariable httpPort ("YAV_DEVICE_HTTP_PORT",
                                                           std::to_string (unit.getHttpPort()));

    struct Case
    {
        const char* what;
        juce::String boundSerial;
        bool takesOver;
    };

    const Case cases[] = {
        { "the bound unit answers with its serial", "ORV-0042", true },
        { "another unit answers at the bound address", "ORV-9999", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Built after the environment variable is set, so its client reads the simulated unit's
        // port.
        YAV::PluginProcessor processor;
        auto& state = processor.apvts.state;
        // Binds the live state to the simulated unit by serial and address, and clears PLUGIN_INIT
        // so any setting of it by restore shows.
        state.setProperty (SERIAL, c.boundSerial, nullptr);
        state.setProperty (DEVICE_IP, unit.getAddress(), nullptr);
        state.setProperty (PLUGIN_INIT, false, nullptr);
        // Cleared for each case so the /dinfo check below sees only this case's request.
        unit.clearRequestLog();

        // The block names ORV-0042 at another address; PLUGIN_INIT should turn true only when the
        // unit at the bound address answers with the bound serial.
        restore (processor, makeBlock (stateWithParams ("<PARAM id=\"3\" value=\"200\"/>",
                                                        "SERIAL=\"ORV-0042\" DEVICE_IP=\"127.0.0.2\"")));

        // The check runs on the worker pool; its answer comes back here.
        EXPECT_TRUE (TestSupport::runMessageLoopUntil (
            [&] { return c.takesOver ? (bool)state[PLUGIN_INIT] : unit.getRequestLog().contains ("/dinfo"); },
            10000));
        // Waits a further 300 ms so that a late PLUGIN_INIT in the non-matching case would still
        // be caught.
        TestSupport::runMessageLoopFor (300);
        EXPECT_EQ ((bool)state[PLUGIN_INIT], c.takesOver);
        EXPECT_TRUE (unit.getRequestLog().contains ("/dinfo")) << unit.getRequestLog().joinIntoString (" ");
        EXPECT_FLOAT_EQ (valueOf (processor, "3"), 200.0f);
        // The bound serial in the live state stays as it was, not replaced by the block's
        // ORV-0042.
        EXPECT_EQ (state[SERIAL].toString(), c.boundSerial);
    }
}

TEST_F (HostStateTest, RestoreWithoutABoundUnitLeavesTheTakeOverPhaseAlone)
{
    YAV::PluginProcessor processor;
    processor.apvts.state.setProperty (PLUGIN_INIT, false, nullptr);

    // No unit is bound in the live state, so PLUGIN_INIT stays false even though the block names a
    // serial.
    restore (processor, makeBlock (stateWithParams ("<PARAM id=\"3\" value=\"1\"/>", "SERIAL=\"ORV-0042\"")));

    EXPECT_FALSE ((bool)processor.apvts.state[PLUGIN_INIT]);
}

//==============================================================================
TEST_F (HostStateTest, SaveWritesDeviceSettingsFileWhenUnitsAreListed)
{
    YAV::PluginProcessor processor;
    useTemporarySettingsFolder (processor);
    auto& state = processor.apvts.state;
    state.setProperty (DEVICE_IP, "127.0.0.2", nullptr);
    state.setProperty (SERIAL, "ORV-0001", nullptr);
    addListedUnit (processor, "127.0.0.2", "ORV-0001");
    addListedUnit (processor, "127.0.0.3", "ORV-0002");
    // The settings folder must not exist yet, so the save is shown to create it.
    ASSERT_FALSE (deviceSettingsFile().getParentDirectory().exists());

    juce::MemoryBlock block;
    // Getting the host block also writes the settings file, because units are listed.
    processor.getStateInformation (block);

    const auto file = deviceSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    // The file is written with CR LF line ends.
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "YAVState");
    // Exactly two root attributes, DEVICE_IP then SERIAL in that order, and one child, the unit
    // list; checking the second unit shows that list order is kept.
    ASSERT_EQ (xml->getNumAttributes(), 2);
    EXPECT_EQ (xml->getAttributeName (0), "DEVICE_IP");
    EXPECT_EQ (xml->getAttributeValue (0), "127.0.0.2");
    EXPECT_EQ (xml->getAttributeName (1), "SERIAL");
    EXPECT_EQ (xml->getAttributeValue (1), "ORV-0001");
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* list = xml->getChildByName ("DEVICE_IP_LIST");
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getNumChildElements(), 2);
    EXPECT_EQ (list->getChildElement (1)->getStringAttribute ("DEVICE_IP"), "127.0.0.3");
    EXPECT_EQ (list->getChildElement (1)->getStringAttribute ("SERIAL"), "ORV-0002");
}

TEST_F (HostStateTest, SaveLeavesDeviceSettingsFileAloneWithoutUnits)
{
    YAV::PluginProcessor processor;
    useTemporarySettingsFolder (processor);
    // Empties the unit list, the condition under which saving must not touch the file.
    processor.apvts.state.getOrCreateChildWithName (DEVICE_IP_LIST, nullptr).removeAllChildren (nullptr);

    const auto file = deviceSettingsFile();
    file.getParentDirectory().createDirectory();
    // Known content that a write of any kind would replace.
    ASSERT_TRUE (file.replaceWithText ("earlier content"));

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    EXPECT_EQ (file.loadFileAsString(), "earlier content");
    EXPECT_GT (block.getSize(), 9u) << "the host block is written either way";
}

// Whatever the state holds, what is saved loads again: a project that the
// next load refuses loses every value and the chosen unit. The reader takes
// 16 KiB per value and 1 MiB in all; the writer turns each quotation mark
// into six characters.
TEST_F (HostStateTest, EveryStateSavedLoadsAgain)
{
    // Repeats piece often enough to reach about bytes bytes; the 16-character datagram piece with
    // 17000 gives 1062 copies, 16992 characters.
    const auto longText = [] (const char* piece, int bytes)
    { return juce::String::repeatedString (piece, bytes / (int)std::strlen (piece)); };

    struct Case
    {
        const char* what;
        std::function<void (juce::ValueTree&)> fill;
        // Serial expected to be held after restore; it is empty where the serial itself is the
        // oversized value.
        const char* heldSerial;
    };

    const Case cases[] = {
        { "a datagram text longer than a value may be",
          [&] (juce::ValueTree& state) {
              // About 17000 bytes in one property, beyond the reader's 16 KiB for a value.
              state.setProperty (UDP_JSON_DATA_KNOBS, "{\"knobs\": [" + longText ("[1,2,3,4,false],", 17000),
                                 nullptr);
          },
          "ORV-0042" },
        { "a serial longer than a value may be",
          [&] (juce::ValueTree& state) { state.setProperty (SERIAL, longText ("S", 17000), nullptr); }, "" },
        { "quotation marks that escaping makes six times as long",
          [&] (juce::ValueTree& state)
          {
              // Eleven values of 16000 quotation marks; escaped, each becomes 96000 characters,
              // about 1.06 million in all, past the reader's 1 MiB.
              for (int i = 0; i < 11; ++i)
                  state.setProperty ("TEXT" + juce::String (i), longText ("\"", 16000), nullptr);
          },
          "ORV-0042" },
        { "more listed units than the reader takes elements",
          [&] (juce::ValueTree& state)
          {
              auto list = state.getOrCreateChildWithName (DEVICE_IP_LIST, nullptr);

              // 70000 empty unit entries, more elements than the reader takes.
              for (int i = 0; i < 70000; ++i)
                  list.appendChild (juce::ValueTree (DEVICE_IP), nullptr);
          },
          "ORV-0042" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock block;

        {
            YAV::PluginProcessor saved;
            useTemporarySettingsFolder (saved);
            setValue (saved, "1", 42.0f);
            saved.apvts.state.setProperty (SERIAL, "ORV-0042", nullptr);
            saved.apvts.state.setProperty (DEVICE_IP, "127.0.0.2", nullptr);
            // The case's oversized content goes in after the serial and address, so the serial
            // case replaces the held serial set just above.
            c.fill (saved.apvts.state);
            saved.getStateInformation (block);
        }

        YAV::PluginProcessor restored;
        restore (restored, block);

        // Parameter 1 coming back as 42 with startup complete shows that the restore accepted the
        // block instead of refusing it.
        EXPECT_FLOAT_EQ (valueOf (restored, "1"), 42.0f);
        EXPECT_EQ (heldDevice (restored).first, c.heldSerial);
        EXPECT_TRUE (Access::startupComplete (restored));
    }
}

TEST_F (HostStateTest, UnwritableSettingsFolderStillSavesTheBlock)
{
    YAV::PluginProcessor processor;
    addListedUnit (processor, "127.0.0.2", "ORV-0001");

    // A plain file where the folder would have to go.
    const auto blocker = folders.root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // APPDATA_PATH points inside a plain file, so the settings folder cannot be created there.
    processor.apvts.state.setProperty (APPDATA_PATH, blocker.getChildFile ("ORVELRC").getFullPathName(),
                                       nullptr);

    juce::MemoryBlock block;
    processor.getStateInformation (block);

    EXPECT_FALSE (blocker.getChildFile ("ORVELRC").exists());
    // Creating the folder fails, yet getStateInformation still yields a block the framework parses
    // back into XML.
    EXPECT_NE (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize()), nullptr);
}

} // namespace
