/*
 * Tests of the plugin processor, in four parts. Audio passes through unchanged in both the normal
 * and the bypassed callback, and output channels without input are cleared. Host bypass edges are
 * counted once per transition, reach the message thread, and cause no allocation or locking on the
 * audio thread. The HTTP port is read from an environment variable, with 80 as the fallback. The
 * processor's identity and bus layout are fixed, and the root state tree has set start values,
 * value kinds and property order. Helpers build a seeded noise buffer with awkward samples,
 * compare channels byte for byte, and send a block to either callback, so each audio test runs
 * once per callback.
 */
#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/AudioThreadCounts.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"

#include <cstdlib>

using namespace StateIdentifiers;

namespace
{
// Counts each call of handleHostBypassEdge and then forwards to the base, so the tests see how
// many edges arrived without changing what the processor does with them.
struct ProcessorCountingBypassEdges : public YAV::PluginProcessor
{
    void handleHostBypassEdge() override
    {
        ++bypassEdges;
        YAV::PluginProcessor::handleHostBypassEdge();
    }

    // Tests read this only after turning the message loop, which is where the edges are delivered.
    int bypassEdges = 0;
};

// Longer than two housekeeping ticks, which take the edges to the message thread.
constexpr int twoTicksMs = 1100;

// The fixed seed 1234 gives the same samples on every call, and nextFloat in [0,1) is scaled to
// [-1,1).
juce::AudioBuffer<float> makeNoise (int channels, int samples)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    juce::Random random (1234);

    for (int c = 0; c < channels; ++c)
        for (int s = 0; s < samples; ++s)
            buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

    // Values that arithmetic would disturb: a denormal, a NaN pattern, extremes.
    buffer.setSample (0, 0, 1.0e-40f);
    // A NaN never compares equal to itself, so an element-wise float comparison would fail even on
    // untouched audio; bitIdentical compares bytes instead.
    buffer.setSample (0, 1, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (0, 2, std::numeric_limits<float>::max());
    return buffer;
}

// Compares the raw bytes of one channel, using a's sample count, so b must be at least as long. An
// untouched NaN passes, while a 0.0 turned into -0.0 fails.
bool bitIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel)
{
    return std::memcmp (a.getReadPointer (channel), b.getReadPointer (channel),
                        sizeof (float) * (size_t)a.getNumSamples()) == 0;
}

// Uses a fresh, empty MidiBuffer for each block, since the processor neither accepts nor produces
// MIDI.
void processBoth (YAV::PluginProcessor& processor, juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::MidiBuffer midi;

    if (bypassed)
        processor.processBlockBypassed (buffer, midi);
    else
        processor.processBlock (buffer, midi);
}
} // namespace

//==============================================================================
TEST (ProcessorAudio, StereoPassesThroughBitForBitInBothCallbacks)
{
    // Builds a new processor on each pass so bypass state from the first pass cannot leak into the
    // second.
    for (auto bypassed : { false, true })
    {
        YAV::PluginProcessor processor;
        processor.prepareToPlay (48000.0, 512);

        auto buffer = makeNoise (2, 512);
        const auto original = buffer;
        processBoth (processor, buffer, bypassed);

        EXPECT_TRUE (bitIdentical (buffer, original, 0)) << "bypassed " << bypassed;
        EXPECT_TRUE (bitIdentical (buffer, original, 1)) << "bypassed " << bypassed;
    }
}

TEST (ProcessorAudio, OutputChannelsWithoutInputAreCleared)
{
    for (auto bypassed : { false, true })
    {
        YAV::PluginProcessor processor;
        juce::AudioProcessor::BusesLayout monoToStereo;
        monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
        monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
        // With mono in and stereo out, buffer channel 1 has no input behind it. Channel 0 must
        // stay exact, and channel 1 must be zeroed even though it holds noise.
        ASSERT_TRUE (processor.setBusesLayout (monoToStereo));
        ASSERT_EQ (processor.getTotalNumInputChannels(), 1);

        auto buffer = makeNoise (2, 256);
        const auto original = buffer;
        processBoth (processor, buffer, bypassed);

        EXPECT_TRUE (bitIdentical (buffer, original, 0));
        // getMagnitude returns the largest absolute sample over all 256, so zero means every
        // sample was cleared.
        EXPECT_EQ (buffer.getMagnitude (1, 0, 256), 0.0f);
    }
}

// A thousand bypassed blocks in a row must count as one edge, and a thousand normal blocks after
// them as a second. After each wait of up to 10 s, two more ticks show that no extra edge arrives
// late.
TEST (ProcessorAudio, OneBypassChangePerHostBypassEdge)
{
    ProcessorCountingBypassEdges processor;
    auto buffer = makeNoise (2, 64);

    for (int i = 0; i < 1000; ++i)
        processBoth (processor, buffer, true);

    TestSupport::runMessageLoopUntil ([&] { return processor.bypassEdges >= 1; }, 10000);
    TestSupport::runMessageLoopFor (twoTicksMs);
    EXPECT_EQ (processor.bypassEdges, 1);

    for (int i = 0; i < 1000; ++i)
        processBoth (processor, buffer, false);

    TestSupport::runMessageLoopUntil ([&] { return processor.bypassEdges >= 2; }, 10000);
    TestSupport::runMessageLoopFor (twoTicksMs);
    EXPECT_EQ (processor.bypassEdges, 2);
}

// A processor that starts in normal processing has never left bypass, so it has no edge to report.
TEST (ProcessorAudio, NormalBlocksFromTheStartTriggerNothing)
{
    ProcessorCountingBypassEdges processor;
    auto buffer = makeNoise (2, 64);

    for (int i = 0; i < 10; ++i)
        processBoth (processor, buffer, false);

    TestSupport::runMessageLoopFor (twoTicksMs);
    EXPECT_EQ (processor.bypassEdges, 0);
}

// The host's audio thread going in and out of bypass: the callbacks neither
// allocate nor lock, and the last edge still reaches the message thread.
TEST (ProcessorAudio, BypassEdgesNeitherAllocateNorLockOnTheAudioThread)
{
    YAV::PluginProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto& state = processor.apvts.state;
    // Marks the device finder as searching. The wait at the end passes only when handling of the
    // final bypass clears this flag.
    state.setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);

    auto buffer = makeNoise (2, 64);
    juce::MidiBuffer midi;
    const auto counts = TestSupport::countOnAudioThread (
        [&]
        {
            for (int block = 0; block < 4000; ++block)
            {
                // Blocks alternate in runs of seven: 0–6 normal, 7–13 bypassed, and so on. The
                // guard makes the last block, 3999, bypassed whatever the run, so the audio thread
                // ends in bypass.
                if ((block / 7) % 2 == 0 && block < 3999)
                    processor.processBlock (buffer, midi);
                else
                    processor.processBlockBypassed (buffer, midi);
            }
        });

    TestSupport::expectNeitherAllocatesNorLocks (counts);

    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([&] { return !(bool)state[DEVICE_FINDER_SEARCHING]; }, 10000))
        << "the unit is released for the bypass the audio thread ended in";
}

//==============================================================================
struct HttpPortCase
{
    // nullptr stands for an unset variable; the test turns it into an empty string.
    const char* value; // nullptr: variable unset
    int expectedPort;
};

// Gives readable parameter names in gtest failure output, such as "abc" -> 80 or unset -> 80.
void PrintTo (const HttpPortCase& c, std::ostream* os)
{
    *os << (c.value == nullptr ? "unset" : "\"" + std::string (c.value) + "\"") << " -> " << c.expectedPort;
}

class ProcessorHttpPort : public ::testing::TestWithParam<HttpPortCase>
{
};

TEST_P (ProcessorHttpPort, ReadFromEnvironmentOrDefaultsTo80)
{
    const auto& c = GetParam();

    // Unset and empty read the same way, as the variable's only reader treats them.
    const TestSupport::ScopedEnvironmentVariable port ("YAV_DEVICE_HTTP_PORT",
                                                       c.value != nullptr ? c.value : "");

    YAV::PluginProcessor processor;
    const auto stored = processor.apvts.state.getProperty (HTTP_PORT);
    // The port must be stored as an int, not as the string read from the environment.
    EXPECT_TRUE (stored.isInt());
    EXPECT_EQ ((int)stored, c.expectedPort);
}

// The table fixes the parsing rules. Leading digits are taken ("8080abc" gives 8080) and leading
// spaces are skipped. Anything outside 1..65535, including 0, "-80" and the overflowing
// "99999999999", falls back to 80, as do non-numbers and empty input.
INSTANTIATE_TEST_SUITE_P (Table, ProcessorHttpPort,
                          ::testing::Values (HttpPortCase{ nullptr, 80 }, HttpPortCase{ "8080", 8080 },
                                             HttpPortCase{ "65535", 65535 }, HttpPortCase{ "1", 1 },
                                             HttpPortCase{ "0", 80 }, HttpPortCase{ "65536", 80 },
                                             HttpPortCase{ "-80", 80 }, HttpPortCase{ "abc", 80 },
                                             HttpPortCase{ "", 80 }, HttpPortCase{ "8080abc", 8080 },
                                             HttpPortCase{ "  8081", 8081 },
                                             HttpPortCase{ "99999999999", 80 }));

//==============================================================================
TEST (ProcessorIdentity, NameProgramsAndMidi)
{
    YAV::PluginProcessor processor;

    EXPECT_EQ (processor.getName(), "ORVELRC");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program changes are ignored: there is one program, and asking for index 3 still leaves 0.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // Any index, even an out-of-range one, reports the plugin's name, and renaming has no effect.
    for (auto index : { -1, 0, 1, 57 })
        EXPECT_EQ (processor.getProgramName (index), "ORVELRC");

    processor.changeProgramName (0, "Other");
    EXPECT_EQ (processor.getProgramName (0), "ORVELRC");

    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

TEST (ProcessorIdentity, StereoBusesNamedInputAndOutput)
{
    YAV::PluginProcessor processor;

    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (processor.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (processor.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (processor.getBus (false, 0)->isEnabled());
    // There is no bypass parameter, so a host bypasses through processBlockBypassed.
    EXPECT_EQ (processor.getBypassParameter(), nullptr);
}

//==============================================================================
TEST (ProcessorState, StartValuesOnTheRoot)
{
    // An empty port variable makes HTTP_PORT the default 80, whatever the test environment holds.
    const TestSupport::ScopedEnvironmentVariable port ("YAV_DEVICE_HTTP_PORT", "");
    YAV::PluginProcessor processor;
    const auto& state = processor.apvts.state;

    EXPECT_EQ (state.getType().toString(), "ORVELRC");

    struct Expected
    {
        juce::Identifier id;
        juce::var value;
    };

    // The literals fix each value's kind: 21 is an int, 0.5 a double, true a bool, and
    // juce::String() an empty string.
    const Expected expected[] = { { PORT, 21 },
                                  { DEVICE_NAME, "ORVELRC" },
                                  { PLUGIN_INIT, true },
                                  { MOUSE_DRAG, false },
                                  { HTTP_PORT, 80 },
                                  { BRIGHTNESS_SCREEN_LED, 0.5 },
                                  { DEVICE_FINDER_SEARCHING, true },
                                  { DEVICE_IP, juce::String() },
                                  { DEVICE_PORT, 0 },
                                  { CONNECTION, false } };

    for (const auto& e : expected)
    {
        ASSERT_TRUE (state.hasProperty (e.id)) << e.id.toString();
        const auto& stored = state.getProperty (e.id);
        EXPECT_EQ (stored, e.value) << e.id.toString();
        // Readers rely on the kind too: a bool is not an int here.
        EXPECT_EQ (stored.isBool(), e.value.isBool()) << e.id.toString();
        EXPECT_EQ (stored.isString(), e.value.isString()) << e.id.toString();
        EXPECT_EQ (stored.isDouble(), e.value.isDouble()) << e.id.toString();
    }
}

TEST (ProcessorState, RootPropertiesComeInTheOrderOfTheirFirstWrite)
{
    YAV::PluginProcessor processor;
    const auto& state = processor.apvts.state;

    const juce::Identifier processorOrder[] = { PORT,
                                                DEVICE_NAME,
                                                PLUGIN_INIT,
                                                MOUSE_DRAG,
                                                APPDATA_PATH,
                                                HTTP_PORT,
                                                BRIGHTNESS_SCREEN_LED,
                                                DEVICE_FINDER_SEARCHING,
                                                DEVICE_IP,
                                                DEVICE_PORT,
                                                CONNECTION };

    // Other objects add properties of their own in between; the processor's
    // own ones must still keep their relative order.
    int lastIndex = -1;

    // Finds each identifier's position among the root properties and requires positions to rise
    // strictly. For example, PORT at 0 and DEVICE_NAME at 3 pass, while DEVICE_NAME at 0 after
    // PORT at 2 fails.
    for (const auto& id : processorOrder)
    {
        int index = -1;

        // Property names in a ValueTree are unique, so at most one position matches.
        for (int i = 0; i < state.getNumProperties(); ++i)
            if (state.getPropertyName (i) == id)
                index = i;

        ASSERT_GE (index, 0) << id.toString();
        EXPECT_GT (index, lastIndex) << id.toString();
        lastIndex = index;
    }
}

TEST (ProcessorState, ParamChildrenStartAtZero)
{
    YAV::PluginProcessor processor;
    const auto& state = processor.apvts.state;

    juce::StringArray ids;

    // Iterating a ValueTree visits its children; only PARAM children are checked.
    for (const auto& child : state)
    {
        if (!child.hasType ("PARAM"))
            continue;

        ids.add (child.getProperty ("id"));
        EXPECT_EQ ((double)child.getProperty ("value"), 0.0) << child.getProperty ("id").toString();
    }

    // A lexicographic sort places "10".."12" before "2", which gives the expected string for ids 0
    // to 12.
    ids.sort (true);
    EXPECT_EQ (ids.size(), 13);
    EXPECT_EQ (ids.joinIntoString (","), "0,1,10,11,12,2,3,4,5,6,7,8,9");
}

TEST (ProcessorState, DeviceListStartsEmpty)
{
    YAV::PluginProcessor processor;
    const auto list = processor.apvts.state.getChildWithName (DEVICE_IP_LIST);

    ASSERT_TRUE (list.isValid());
    EXPECT_EQ (list.getNumChildren(), 0);
}

TEST (ProcessorState, AppDataPathIsBrannowDeviceFolderInRoamingData)
{
    // TemporaryFile only names a path, so createDirectory is needed before XDG_CONFIG_HOME can
    // point at it.
    juce::TemporaryFile configHome;
    // Like the Windows shell, the lookup names only folders that exist.
    ASSERT_TRUE (configHome.getFile().createDirectory());
    const TestSupport::ScopedEnvironmentVariable config (
        "XDG_CONFIG_HOME", configHome.getFile().getFullPathName().toStdString());

    YAV::PluginProcessor processor;
    const auto expected = configHome.getFile().getChildFile ("Brannow").getChildFile ("ORVELRC");

    EXPECT_EQ (processor.apvts.state.getProperty (APPDATA_PATH).toString(), expected.getFullPathName());
    EXPECT_FALSE (expected.exists()) << "the folder is only named, not created";
    // Removes the temporary config folder; the test has shown that the Brannow subfolder was never
    // created.
    configHome.getFile().deleteRecursively();
}

TEST (ProcessorState, NoRoamingFolderLeavesTheSettingsFolderUnnamed)
{
    // With both variables empty there is no roaming folder to find, so the stored path stays
    // empty.
    const TestSupport::ScopedEnvironmentVariable config ("XDG_CONFIG_HOME", "");
    const TestSupport::ScopedEnvironmentVariable home ("HOME", "");

    YAV::PluginProcessor processor;
    EXPECT_EQ (processor.apvts.state.getProperty (APPDATA_PATH).toString(), "");
}

TEST (StateIdentifiers, RuntimeIdentifierEqualsTheSharedConstant)
{
    juce::ValueTree tree ("ORVELRC");
    // An identifier assembled at runtime from two pieces must match the shared constant, since
    // identifiers compare by their string.
    tree.setProperty (juce::Identifier (juce::String ("DEVICE_") + "IP"), "10.0.0.1", nullptr);

    EXPECT_EQ (tree.getProperty (DEVICE_IP).toString(), "10.0.0.1");
    EXPECT_EQ (ID_22.toString(), "22");
}

TEST (StateIdentifiers, ChangingTheKindOfAValueNotifiesListeners)
{
    struct Counter : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } counter;

    juce::ValueTree tree ("ORVELRC");
    tree.setProperty (CONNECTION, true, nullptr);
    tree.addListener (&counter);

    // The bool true becomes the int 1. They are equal as numbers, yet the change of kind counts as
    // one notified change.
    tree.setProperty (CONNECTION, 1, nullptr);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_TRUE ((bool)tree.getProperty (CONNECTION));

    // Writing the same int of the same kind again notifies no one.
    tree.setProperty (CONNECTION, 1, nullptr);
    EXPECT_EQ (counter.changes, 1);
}
