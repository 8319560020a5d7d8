/*
 * Parametrized tests run once for the VST3 build and once for the VST2 build, and each is named
 * after its format. SetUp registers both formats. Each test then calls load, which picks its
 * format by name, scans the file at the build-given path relative to the working directory, stores
 * the first description found for the identity checks and creates an instance at 48 kHz with
 * 512-sample blocks. The checks cover identity, buses, parameter order, bit-exact pass-through, a
 * state round trip and repeated editor opening.
 */
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include "support/MessageLoop.h"

#include <cstring>
#include <memory>

// Loads the built plug-ins through JUCE's hosting classes, as a DAW would,
// and checks what a host sees of them.

namespace
{
// There is one entry per format the suite runs, and its flag turns off the bus-name checks where a
// format cannot have them.
struct PluginUnderTest
{
    const char* formatName;
    const char* path;
    bool reportsBusNames; // VST2 knows only numbered pins, no named buses
};

// gtest prints the parameter with this, so failure messages name the format instead of dumping the
// struct's bytes.
void PrintTo (const PluginUnderTest& plugin, std::ostream* os)
{
    *os << plugin.formatName;
}

// These are the plug-in's 13 parameters in the order a host must list them, and the identity test
// compares host indices 0 to 12 against this table.
const char* ownParameterNames[] = { "Low Boost", "Low Freq", "High Freq", "Hi Boost", "Output",
                                    "Threshold", "Attack",   "Release",   "Ratio",    "Bypass",
                                    "60 Hz",     "120 Hz",   "Routing" };

class RealHost : public ::testing::TestWithParam<PluginUnderTest>
{
protected:
    void SetUp() override
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::VSTPluginFormat());
    }

    // Returns null for an unknown format without adding a failure of its own, so the caller's null
    // check fails instead; a missing plug-in adds a failure and also returns null.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        const auto& plugin = GetParam();
        auto* format = findFormat (plugin.formatName);

        if (format == nullptr)
            return {};

        const auto path =
            juce::File::getCurrentWorkingDirectory().getChildFile (plugin.path).getFullPathName();

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, path);

        if (found.isEmpty())
        {
            ADD_FAILURE() << "no plug-in found in " << path;
            return {};
        }

        // This is overwritten on every load, so after a second load it describes that one.
        description = *found.getFirst();

        juce::String error;
        auto instance = formats.createPluginInstance (description, 48000.0, 512, error);
        // EXPECT is used rather than ASSERT because ASSERT cannot appear in a function that
        // returns a value; the null still reaches the caller's check.
        EXPECT_TRUE (instance != nullptr) << error;
        return instance;
    }

    juce::AudioPluginFormat* findFormat (const juce::String& name)
    {
        for (auto* format : formats.getFormats())
            if (format->getName() == name)
                return format;

        return nullptr;
    }

    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
};

juce::AudioBuffer<float> makeNoise (int samples)
{
    // The buffer is stereo, matching the two channels the plug-in declares.
    juce::AudioBuffer<float> buffer (2, samples);
    // A fixed seed makes every call return the same samples, so each block in the pass-through
    // test is identical and any failure repeats.
    juce::Random random (99);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < samples; ++s)
            buffer.setSample (c, s, random.nextFloat() * 2.0f - 1.0f);

    return buffer;
}

// Returns the first parameter whose name, cut to 100 characters, matches, or null when none does.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}
} // namespace

TEST_P (RealHost, IdentityBusesAndParametersInHostOrder)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (description.name, "OrvelRCv2");
    EXPECT_EQ (description.manufacturerName, "Brannow");
    // Only the prefix is checked, so a version with further components still passes.
    EXPECT_TRUE (description.version.startsWith ("2.1.4")) << description.version;
    EXPECT_FALSE (description.isInstrument);

    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (instance->getBusCount (true), 1);
    ASSERT_EQ (instance->getBusCount (false), 1);

    // VST2 instances are checked for bus counts but not for bus names.
    if (GetParam().reportsBusNames)
    {
        EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    }

    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());

    // A VST3 host may add its own bypass parameter after the plug-in's own.
    const auto& parameters = instance->getParameters();
    // At least 13 are required, since extra host parameters may follow; only the first 13 are
    // compared.
    ASSERT_GE (parameters.size(), 13);

    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (parameters[i]->getName (100), ownParameterNames[i]) << "host index " << i;
}

TEST_P (RealHost, AudioPassesThroughUnchanged)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // The instance is prepared at the rate and block size it was created with, and processBlock
    // then gets exactly that many samples.
    instance->prepareToPlay (48000.0, 512);

    for (int block = 0; block < 4; ++block)
    {
        auto buffer = makeNoise (512);
        // The copy is taken before processing, because processing happens in place.
        const auto original = buffer;
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (
                std::memcmp (buffer.getReadPointer (c), original.getReadPointer (c), sizeof (float) * 512), 0)
                << "block " << block << " channel " << c;
    }

    instance->releaseResources();
}

TEST_P (RealHost, StateRoundTripsIntoAFreshInstance)
{
    auto first = load();
    ASSERT_NE (first, nullptr);

    auto* lowBoost = findParameter (*first, "Low Boost");
    auto* routing = findParameter (*first, "Routing");
    ASSERT_NE (lowBoost, nullptr);
    ASSERT_NE (routing, nullptr);

    // These values are normalized: 0.5 is the middle of Low Boost's range and 1.0 is the top of
    // Routing's.
    lowBoost->setValueNotifyingHost (0.5f);
    routing->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    ASSERT_GT (state.getSize(), 0u);
    // The first instance is gone before the second is made, so only the saved block can carry
    // anything between them.
    first.reset();

    auto second = load();
    ASSERT_NE (second, nullptr);
    second->setStateInformation (state.getData(), (int)state.getSize());

    // Low Boost may be off by up to 1e-4, while Routing must come back as exactly 1.
    EXPECT_NEAR (findParameter (*second, "Low Boost")->getValue(), 0.5f, 1.0e-4f);
    EXPECT_EQ (findParameter (*second, "Routing")->getValue(), 1.0f);
    // Ratio was never set, so it must still read 0 after the restore.
    EXPECT_EQ (findParameter (*second, "Ratio")->getValue(), 0.0f);
}

// An open editor makes the plug-in search for its unit by broadcast on every
// interface: only inside a private network (CTest runs this test again under
// `unshare -n` as OrvelHostEditorTests, and under Wine in the namespace of
// OrvelClapHostUnitTests).
TEST_P (RealHost, EditorOpensAtTheFrontPanelsShapeAndClosesAgain)
{
    // Any address outside 127.x means a real network is reachable, so the test skips.
    for (const auto& address : juce::IPAddress::getAllAddresses())
        if (!address.toString().startsWith ("127."))
            GTEST_SKIP() << "needs a private network namespace";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    // Three rounds reopen the editor on the same instance, running the message loop for 0, 200 and
    // 400 ms while it is open, so both an immediate close and a close after settling are covered.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (instance->getActiveEditor(), editor.get());
        // The ratio is about 5.48: a 2465 x 450 editor gives exactly that, and any size within
        // 0.05 of it passes.
        EXPECT_NEAR ((double)editor->getWidth() / editor->getHeight(), 2465.0 / 450.0, 0.05)
            << editor->getWidth() << " x " << editor->getHeight();

        TestSupport::runMessageLoopFor (200 * round);
        editor.reset();
        // Destroying the editor must clear the instance's active editor, or the next round's
        // createEditorIfNeeded would hand back the old one instead of making a new one.
        EXPECT_EQ (instance->getActiveEditor(), nullptr);
    }

    // A last stretch of message loop runs after the final close, before the instance is destroyed.
    TestSupport::runMessageLoopFor (200);
}

// Each test runs for both formats, the lambda names the instances VST3 and VST, and the paths come
// from build definitions.
INSTANTIATE_TEST_SUITE_P (Formats, RealHost,
                          ::testing::Values (PluginUnderTest{ "VST3", ORVEL_VST3_PLUGIN_PATH, true },
                                             PluginUnderTest{ "VST", ORVEL_VST2_PLUGIN_PATH, false }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.formatName); });
