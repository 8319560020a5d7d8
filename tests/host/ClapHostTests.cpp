/*
 * Loads the built CLAP plug-in into a fresh ClapHost for each test in SetUp and checks its
 * descriptor, parameter list, audio ports, pass-through audio, saved state and editor. Where both
 * formats expose the same thing, a VST3 instance loaded through JUCE's VST3PluginFormat is the
 * reference, and its parameters are matched to the CLAP ones by name. Audio tests call activate
 * before process and deactivate afterwards. State tests carry one saved block into a second
 * ClapHost and, wrapped by asVst3HostState, into the VST3.
 */
#include <gtest/gtest.h>

#include "ClapHost.h"
#include "ClapParentWindow.h"
#include "support/Display.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>
#include <set>

// Loads the built CLAP plug-in with a host of our own, written against the
// CLAP headers, and checks what a CLAP host sees of it; where the other
// formats tell the same story, the VST3 (through JUCE's hosting classes) is
// the reference.

namespace
{
// Upper bound for the editor waits; idleUntil stops as soon as its condition holds, so a long
// bound costs time only when a test fails.
constexpr int generousWaitMs = 20000;

// Expected names in host index order: entry i must match parameter info i, and the 13 entries
// match the count the parameter test asserts.
const char* const ownParameterNames[] = { "Low Boost", "Low Freq", "High Freq", "Hi Boost", "Output",
                                          "Threshold", "Attack",   "Release",   "Ratio",    "Bypass",
                                          "60 Hz",     "120 Hz",   "Routing" };

// Resolved against the current working directory, so the test binary must run from the directory
// the build's plug-in paths are relative to.
juce::File pluginFile (const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// Returns null when the file yields no plug-in description or the instance cannot be made; the
// error text from creation is not used.
std::unique_ptr<juce::AudioPluginInstance> loadVst3()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, pluginFile (ORVEL_VST3_PLUGIN_PATH).getFullPathName());

    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
}

// Linear search comparing names truncated to 100 characters; the first match wins, and null means
// no parameter has that name.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

// Two channels of values in [-1, 1) drawn from the caller's Random, so a seeded Random gives the
// same noise on every run.
juce::AudioBuffer<float> makeNoise (juce::Random& random, int samples)
{
    juce::AudioBuffer<float> buffer (2, samples);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < samples; ++s)
            buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Compares bit patterns with memcmp rather than float equality, over two channels and a's length;
// b must hold at least that many samples.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c),
                         sizeof (float) * (size_t)a.getNumSamples()) != 0)
            return false;

    return true;
}

/** The CLAP state as the VST3's component state, in the block JUCE's VST3
    host reads back: both formats wrap the same processor state. */
juce::MemoryBlock asVst3HostState (const juce::MemoryBlock& clapState)
{
    // copyXmlToBinary below adds JUCE's binary header, which setStateInformation expects in front
    // of the XML.
    juce::XmlElement state ("VST3PluginState");
    state.createNewChildElement ("IComponent")->addTextElement (clapState.toBase64Encoding());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    return block;
}

class ClapHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal assertion here ends the test before its body runs, printing the host's load
        // error.
        host = std::make_unique<ClapHost> (pluginFile (ORVEL_CLAP_PLUGIN_PATH));
        ASSERT_TRUE (host->getError().isEmpty()) << host->getError();
    }

    // A missing name is recorded as a non-fatal failure and CLAP_INVALID_ID is returned, so the
    // test goes on and later calls with that id fail by themselves.
    clap_id parameter (const char* name) const
    {
        const auto id = host->findParameter (name);
        EXPECT_TRUE (id.has_value()) << name;
        return id.value_or (CLAP_INVALID_ID);
    }

    std::unique_ptr<ClapHost> host;
};
} // namespace

TEST_F (ClapHostTest, DescriptorNamesThePlugInAsTheOtherFormatsDo)
{
    const auto& descriptor = host->getDescriptor();
    EXPECT_TRUE (clap_version_is_compatible (descriptor.clap_version));
    EXPECT_STREQ (descriptor.id, ORVEL_CLAP_ID);
    EXPECT_STREQ (descriptor.name, "OrvelRCv2");
    EXPECT_STREQ (descriptor.vendor, "Brannow");
    EXPECT_STREQ (descriptor.version, "2.1.4");

    std::vector<std::string> features;

    // The feature list is a null-terminated array of C strings; the loop also stops if the array
    // pointer itself is null.
    for (auto* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    // Exactly one feature is expected, so any extra category fails the test.
    EXPECT_EQ (features, std::vector<std::string>{ CLAP_PLUGIN_FEATURE_AUDIO_EFFECT });

    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    const auto reference = vst3->getPluginDescription();
    // juce::String compares with the descriptor's C strings directly.
    EXPECT_EQ (reference.name, descriptor.name);
    EXPECT_EQ (reference.manufacturerName, descriptor.vendor);
    EXPECT_EQ (reference.version, descriptor.version);
}

TEST_F (ClapHostTest, ThirteenParametersInHostOrderWithTheVst3sRangesAndDefaults)
{
    const auto infos = host->getParameterInfos();
    ASSERT_EQ (infos.size(), 13u);

    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);

    std::set<clap_id> ids;

    for (size_t i = 0; i < infos.size(); ++i)
    {
        const auto& info = infos[i];
        SCOPED_TRACE (ownParameterNames[i]);
        EXPECT_STREQ (info.name, ownParameterNames[i]) << "host index " << i;
        // std::set::insert reports false for an id already seen, which catches two parameters
        // sharing one identifier.
        EXPECT_TRUE (ids.insert (info.id).second) << "identifier " << info.id << " twice";

        // Values travel normalised, as in the VST3 and VST2.
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, 1.0);
        EXPECT_NE (info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u);

        auto* reference = findParameter (*vst3, ownParameterNames[i]);
        ASSERT_NE (reference, nullptr);
        // Compared as float because the VST3 side reports floats while CLAP reports doubles.
        EXPECT_FLOAT_EQ ((float)info.default_value, reference->getDefaultValue());
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, reference->isDiscrete());
        // Both freshly made instances must start at the same current value, not only at the same
        // default.
        EXPECT_FLOAT_EQ ((float)host->getParameterValue (info.id), reference->getValue());
    }
}

TEST_F (ClapHostTest, OneStereoPortEachWay)
{
    for (const bool isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        const auto ports = host->getAudioPorts (isInput);
        ASSERT_EQ (ports.size(), 1u);
        EXPECT_EQ (ports[0].channel_count, 2u);
        EXPECT_STREQ (ports[0].port_type, CLAP_PORT_STEREO);
        // The single port must also be flagged as the main one.
        EXPECT_NE (ports[0].flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
    }
}

// Blocks of every size up to the maximum, into output buffers that start out
// holding something else: the plug-in writes its input there unchanged.
TEST_F (ClapHostTest, AudioPassesThroughBitExactOverManyBlocks)
{
    constexpr int maxBlock = 512;
    ASSERT_TRUE (host->activate (48000.0, maxBlock));

    // A fixed seed keeps the block sizes and noise the same on every run.
    juce::Random random (22);

    for (int block = 0; block < 400; ++block)
    {
        // The first two blocks use the full maximum; after that nextInt(512) gives 0 to 511, so
        // blocks run from 1 to 512 samples.
        const auto samples = block < 2 ? maxBlock : 1 + random.nextInt (maxBlock);
        const auto input = makeNoise (random, samples);
        juce::AudioBuffer<float> output (2, samples);
        output.applyGain (0.0f);
        // With output zeroed and one sample set to 7.0, a plug-in that leaves the output buffer
        // untouched fails the comparison instead of passing by chance.
        output.setSample (0, 0, 7.0f);

        ASSERT_TRUE (host->process (input, output));
        ASSERT_TRUE (sameSamples (input, output)) << "block " << block << " of " << samples << " samples";
    }

    host->deactivate();
}

// Bypass switches the unit, not the audio: the plug-in passes audio through
// untouched either way, takes the host's value and keeps it.
TEST_F (ClapHostTest, BypassSetByTheHostWhileProcessingKeepsAudioUntouched)
{
    const auto bypass = parameter ("Bypass");
    ASSERT_TRUE (host->activate (48000.0, 256));
    juce::Random random (7);

    // On, off, then on again, so each direction of change is exercised while the processor is
    // active.
    for (const double value : { 1.0, 0.0, 1.0 })
    {
        host->setParameterValue (bypass, value);

        for (int block = 0; block < 20; ++block)
        {
            const auto input = makeNoise (random, 256);
            juce::AudioBuffer<float> output (2, 256);
            output.clear();
            ASSERT_TRUE (host->process (input, output));
            ASSERT_TRUE (sameSamples (input, output)) << "bypass " << value << ", block " << block;
        }

        // Exact equality: the plug-in must keep the host's value without rounding it.
        EXPECT_EQ (host->getParameterValue (bypass), value);
    }

    host->deactivate();

    // Scanned after deactivate, when processing has stopped; any value event for Bypass is an echo
    // of the host's own change.
    for (const auto& report : host->getReports())
    {
        if (report.type == CLAP_EVENT_PARAM_VALUE && report.id == bypass)
            ADD_FAILURE() << "the plug-in reported the host's own Bypass change back: " << report.value;
    }
}

TEST_F (ClapHostTest, StateRestoresChangedValuesInAFreshInstanceAndInTheVst3)
{
    // Three different values, so the restore is checked for more than one parameter.
    host->setParameterValue (parameter ("Low Boost"), 0.5);
    host->setParameterValue (parameter ("Routing"), 1.0);
    host->setParameterValue (parameter ("Release"), 0.25);
    EXPECT_NEAR (host->getParameterValue (parameter ("Low Boost")), 0.5, 1.0e-6);

    const auto state = host->saveState();
    ASSERT_GT (state.getSize(), 0u);
    // The first instance is destroyed before the second is made, so the restored values can come
    // only from the state block.
    host.reset();

    host = std::make_unique<ClapHost> (pluginFile (ORVEL_CLAP_PLUGIN_PATH));
    ASSERT_TRUE (host->getError().isEmpty()) << host->getError();
    ASSERT_TRUE (host->loadState (state));

    EXPECT_NEAR (host->getParameterValue (parameter ("Low Boost")), 0.5, 1.0e-4);
    EXPECT_NEAR (host->getParameterValue (parameter ("Release")), 0.25, 1.0e-4);
    // Routing is compared exactly and Ratio, never set, must read 0.0; the continuous values get a
    // 1.0e-4 tolerance.
    EXPECT_EQ (host->getParameterValue (parameter ("Routing")), 1.0);
    EXPECT_EQ (host->getParameterValue (parameter ("Ratio")), 0.0);

    auto vst3 = loadVst3();
    ASSERT_NE (vst3, nullptr);
    const auto vst3State = asVst3HostState (state);
    vst3->setStateInformation (vst3State.getData(), (int)vst3State.getSize());

    // Every one of the 13 parameters must read the same in the VST3 after loading the wrapped CLAP
    // state.
    for (const auto* name : ownParameterNames)
    {
        auto* reference = findParameter (*vst3, name);
        ASSERT_NE (reference, nullptr) << name;
        EXPECT_NEAR (reference->getValue(), host->getParameterValue (parameter (name)), 1.0e-4) << name;
    }
}

TEST_F (ClapHostTest, EmptyOrForeignStateIsRefusedOrIgnored)
{
    // An empty block must be refused outright.
    EXPECT_FALSE (host->loadState ({}));

    // 18 is the length of the text without its terminator. The result of loadState is not checked:
    // refusing and ignoring both pass, provided no value moves.
    const juce::MemoryBlock foreign ("not a state at all", 18);
    host->loadState (foreign);

    // The host is fresh from SetUp, so every value must still equal its default exactly.
    for (const auto& info : host->getParameterInfos())
        EXPECT_EQ (host->getParameterValue (info.id), info.default_value) << info.name;
}

// An open editor makes the plug-in search for its unit by broadcast on every
// interface: only inside a private network (CTest runs this test again under
// `unshare -n` as OrvelHostEditorTests). The host's window is a bare one of
// the platform's own, and on X11 any X error the plug-in makes ends the run.
TEST_F (ClapHostTest, EditorOpensThroughTheGuiExtensionAndClosesAgain)
{
    // Any address outside 127.x means a real network, where the editor's broadcast search would go
    // out, so the test skips.
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (!address.toString().startsWith ("127."))
            GTEST_SKIP() << "needs a private network namespace";

    if (!TestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display";

    // A null extension means the plug-in offers no GUI, which fails the test.
    const auto* gui = host->getExtension<clap_plugin_gui> (CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);

    // Embedded in the host's window: the only kind a JUCE plug-in offers.
    const auto* api = ClapParentWindow::getApi();
    // The final false asks for an embedded, not floating, editor.
    ASSERT_TRUE (gui->is_api_supported (&host->getPlugin(), api, false));

    // Three create and destroy cycles catch anything the first editor leaves behind that breaks
    // the next.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_TRUE (gui->create (&host->getPlugin(), api, false));

        uint32_t width = 0, height = 0;
        ASSERT_TRUE (gui->get_size (&host->getPlugin(), &width, &height));
        ASSERT_GT (height, 0u);
        // The ratio must be within 0.05 of about 5.48; for example 1232 x 225 gives 5.476 and
        // passes.
        EXPECT_NEAR ((double)width / height, 2465.0 / 450.0, 0.05) << width << " x " << height;

        ClapParentWindow parent ((int)width, (int)height);
        ASSERT_TRUE (parent.isOpen());
        const auto window = parent.getClapWindow();
        ASSERT_TRUE (gui->set_parent (&host->getPlugin(), &window));
        EXPECT_TRUE (gui->show (&host->getPlugin()));
        // The editor's window appears asynchronously, so the host's main thread is pumped until
        // the parent has a child.
        EXPECT_TRUE (host->idleUntil ([&] { return parent.countChildWindows() > 0; }, generousWaitMs))
            << "the editor did not go into the host's window";

        // A condition that never holds makes this a plain wait of 0, 200 and then 400 ms, so the
        // editor closes at different moments after showing.
        host->idleUntil ([] { return false; }, 200 * round);
        gui->hide (&host->getPlugin());
        gui->destroy (&host->getPlugin());
        // After destroy the plug-in's window must leave the host's window, otherwise the next
        // round's parent could count it.
        EXPECT_TRUE (host->idleUntil ([&] { return parent.countChildWindows() == 0; }, generousWaitMs))
            << "the editor's window stayed in the host's window";
    }

    // Runs the main thread a further 200 ms after the last parent is gone, so work the plug-in
    // still has queued runs before the host is torn down.
    host->idleUntil ([] { return false; }, 200);
}
