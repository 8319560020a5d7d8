#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "editor/AboutUs.h"
#include "editor/InfoWindow.h"
#include "support/MessageLoop.h"
#include "support/ForcedKillWatch.h"
#include "support/Display.h"

#include <atomic>
#include <thread>
#include <vector>

// What the processor promises the threads of a host: the host's thread may
// build, save and destroy it while the message thread runs.

using namespace StateIdentifiers;

namespace
{
/** Runs fn on a thread of its own, as a host's worker would, while this
    (the message) thread keeps its loop turning. */
void runOnHostThread (const std::function<void()>& fn)
{
    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            fn();
            done = true;
        });

    TestSupport::runMessageLoopUntil ([&] { return done.load(); }, 120000);
    host.join();
}

std::unique_ptr<juce::XmlElement> savedState (YAV::PluginProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int)block.getSize());
}

double savedParameterValue (const juce::XmlElement& xml, const juce::String& id)
{
    for (const auto* param : xml.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value", -1.0);

    return -1.0;
}
} // namespace

TEST (ProcessorThreads, AnInstanceBuiltOnAHostThreadIsCompleteWhenItsConstructorReturns)
{
    std::unique_ptr<YAV::PluginProcessor> processor;
    auto hadEveryStartValue = false;

    // No loop turn happens before the check: a write that the constructor
    // left posted to the message thread would still be missing.
    std::thread host (
        [&]
        {
            processor = std::make_unique<YAV::PluginProcessor>();
            hadEveryStartValue = processor->apvts.state.hasProperty (SLAVE_CONNECTED_IP);
        });
    host.join();

    EXPECT_TRUE (hadEveryStartValue);
    processor.reset();
}

TEST (ProcessorThreads, StateSavedOnAHostThreadHasTheCurrentValuesWhileTheMessageThreadWrites)
{
    YAV::PluginProcessor processor;
    auto& state = processor.apvts.state;

    state.setProperty (BRIGHTNESS_SCREEN_LED, 0.25, nullptr);
    TestSupport::runMessageLoopFor (50);

    std::unique_ptr<juce::XmlElement> saved;
    runOnHostThread (
        [&]
        {
            auto* lowBoost = processor.apvts.getParameter ("1");
            lowBoost->setValueNotifyingHost (lowBoost->convertTo0to1 (77.0f));
            saved = savedState (processor);
        });

    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getDoubleAttribute (BRIGHTNESS_SCREEN_LED.toString()), 0.25);
    EXPECT_EQ (savedParameterValue (*saved, "1"), 77.0);

    // Saves on a host thread while the message thread keeps writing: every
    // block is whole and holds one of the values written.
    std::atomic<bool> saving{ true };
    std::atomic<int> broken{ 0 };
    std::thread host (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                const auto xml = savedState (processor);
                const auto brightness =
                    xml == nullptr ? -1.0 : xml->getDoubleAttribute ("BRIGHTNESS_SCREEN_LED");

                if (brightness < 0.0 || brightness > 1.0)
                    ++broken;
            }

            saving = false;
        });

    for (int i = 0; saving; ++i)
    {
        state.setProperty (BRIGHTNESS_SCREEN_LED, (i % 100) / 100.0, nullptr);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();
    EXPECT_EQ (broken, 0);
}

// Hosts scan a plug-in by building and dropping instances, often on several
// threads at once and on a busy machine. Each instance used to start pool
// threads that the framework killed when they had not ended within 500 ms.
TEST (ProcessorThreads, TwoHundredInstancesComeAndGoOnSeveralThreadsOfABusyMachine)
{
    const TestSupport::ForcedKillWatch logger;
    std::atomic<bool> loadRunning{ true };
    std::vector<std::thread> load;

    for (unsigned core = 0; core < juce::jmax (1u, std::thread::hardware_concurrency()); ++core)
        load.emplace_back (
            [&]
            {
                while (loadRunning)
                {
                }
            });

    constexpr int scanThreads = 4;
    constexpr int instancesPerThread = 50;
    std::atomic<int> lived{ 0 };

    runOnHostThread (
        [&]
        {
            std::vector<std::thread> scanners;

            for (int t = 0; t < scanThreads; ++t)
                scanners.emplace_back (
                    [&]
                    {
                        for (int i = 0; i < instancesPerThread; ++i)
                        {
                            auto processor = std::make_unique<YAV::PluginProcessor>();
                            processor
                                ->getParameters(); // a scan reads the parameters, then drops the instance
                            processor.reset();
                            ++lived;
                        }
                    });

            for (auto& scanner : scanners)
                scanner.join();
        });

    loadRunning = false;

    for (auto& thread : load)
        thread.join();

    EXPECT_EQ (lived, scanThreads * instancesPerThread);
    EXPECT_FALSE (logger.sawForcedKill());
}

//==============================================================================
namespace
{
/** Asks its question on the real desktop. */
struct AskingProcessor : YAV::PluginProcessor
{
    void ask()
    {
        askToDiscardSettings ("This plugin still holds the settings of device A.", [] (bool) {});
    }
};

InfoWindow* findQuestionWindow()
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<InfoWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            return window;

    return nullptr;
}
} // namespace

TEST (ProcessorThreads, AnInstanceClosesItsOpenQuestionWhenItIsDestroyed)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    for (const auto onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "destroyed on a host thread" : "destroyed on the message thread");

        auto processor = std::make_unique<AskingProcessor>();
        processor->ask();
        ASSERT_NE (findQuestionWindow(), nullptr);

        if (onHostThread)
            runOnHostThread ([&] { processor.reset(); });
        else
            processor.reset();

        EXPECT_EQ (findQuestionWindow(), nullptr) << "the window outlived the code that answers it";
    }
}

TEST (ProcessorThreads, AnInstanceClosesTheWindowsItsEditorOpenedWhenItIsDestroyed)
{
    if (!TestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    const auto openWindows = []
    {
        int count = 0;

        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i))
                count += (dynamic_cast<InfoWindow*> (window) != nullptr ||
                          dynamic_cast<AboutUs*> (window) != nullptr);

        return count;
    };

    for (const auto onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "destroyed on a host thread" : "destroyed on the message thread");

        auto processor = std::make_unique<YAV::PluginProcessor>();
        processor->openWindows.add (
            *new AboutUs ("About Us", juce::Colours::darkgrey, "ORV-0042", "2.1.4", "Serial: "));
        processor->openWindows.add (*new InfoWindow ("IP Address", "10.77.0.2", "OK", {}, nullptr));

        // One the user closed already is gone from the list by itself.
        auto* answered = new InfoWindow ("Identify Device", "Blink?", "OK", "Abort", nullptr);
        processor->openWindows.add (*answered);
        answered->closeButtonPressed();
        ASSERT_EQ (openWindows(), 2);

        if (onHostThread)
            runOnHostThread ([&] { processor.reset(); });
        else
            processor.reset();

        EXPECT_EQ (openWindows(), 0) << "a window outlived the code that drives it";
    }
}
