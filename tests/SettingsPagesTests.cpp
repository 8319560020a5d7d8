/*
 * Checks the two settings pages, the settings window and how the editor holds them. Each page is
 * built on the processor's parameter state and holds LabeledSlider children tied by property id to
 * properties of that tree. The tests write the tree directly, move the sliders, and run the
 * message loop, because a page's own writes land on a later loop turn. The brightness slider
 * clamps outside writes to its range. The last test checks that the editor builds both pages in
 * hidden windows and leaves the state alone once it is destroyed.
 */
#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "editor/DeviceSettingsComponent.h"
#include "editor/LabeledSlider.h"
#include "editor/PlugInSettingsComponent.h"
#include "editor/SettingsWindow.h"
#include "editor/WrappedOrvelEditor.h"
#include "support/BareProcessor.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/NativeWindowState.h"

using namespace StateIdentifiers;

namespace
{
// The knob resolution property has no shared identifier here, so it is named locally; its text is
// also the label its slider shows.
const juce::Identifier knobResolution ("KnobResolution");

/** Counts the writes that reach the state's listeners, property by property. */
struct WriteCounter : juce::ValueTree::Listener
{
    // The tree is held by reference, so the watched tree must outlive the counter; the destructor
    // removes the listener again.
    explicit WriteCounter (juce::ValueTree& treeToWatch)
        : tree (treeToWatch)
    {
        tree.addListener (this);
    }
    ~WriteCounter() override { tree.removeListener (this); }

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override
    {
        // Keyed by property name, so a test can tell which property was written and how often; an
        // empty map means no write reached the listeners at all.
        ++writes[property.toString()];
    }

    juce::ValueTree& tree;
    std::map<juce::String, int> writes;
};

// Looks only at the page's direct children and returns the first LabeledSlider bound to the
// property, or nullptr when none is, so tests assert on the result before using it.
template<typename Page>
LabeledSlider* findSlider (Page& page, const juce::Identifier& property)
{
    for (auto* child : page.getChildren())
        if (auto* slider = dynamic_cast<LabeledSlider*> (child))
            if (slider->getPropertyId() == property)
                return slider;

    return nullptr;
}

class SettingsPagesTest : public ::testing::Test
{
protected:
    // The state member is read on each call, so after replaceState this returns the new tree.
    juce::ValueTree& state() { return processor.apvts.state; }

    /** The sliders notify, and so write back, on a later message loop turn. */
    static bool waitFor (const std::function<bool()>& condition)
    {
        // Gives false after five seconds without the condition; some callers ignore the result and
        // check afterwards.
        return TestSupport::runMessageLoopUntil (condition, 5000);
    }

    /** Runs what is already queued, for checks that nothing more happens. */
    static void settle() { TestSupport::runMessageLoopFor (100); }

    // A fresh processor for each test, so properties set in one test do not carry over.
    TestSupport::BareProcessor processor;
};
} // namespace

//==============================================================================
TEST_F (SettingsPagesTest, TheDevicePageTurnsTheBrightnessUpThenFollowsOtherWriters)
{
    state().setProperty (BRIGHTNESS_SCREEN_LED, 0.5, nullptr);

    DeviceSettingsComponent page (processor.apvts);
    auto* slider = findSlider (page, BRIGHTNESS_SCREEN_LED);
    ASSERT_NE (slider, nullptr);
    EXPECT_EQ (slider->getText(), "Brightness Screen & LED");
    EXPECT_EQ ((double)state()[BRIGHTNESS_SCREEN_LED], 0.5) << "the page writes on the next loop turn";

    // The page then replaces 0.5 with 10 on its own.
    EXPECT_TRUE (waitFor ([&] { return state()[BRIGHTNESS_SCREEN_LED] == juce::var (10.0); }));

    // Another writer: inside the range it stays and the slider follows;
    // outside, it comes back clamped only when clamping moved the slider.
    struct Step
    {
        double written, expectedState, expectedSlider;
    };

    // Starting from 10: 4 is in range and the slider moves to 4; 50 moves it from 4 up to 10, so
    // 10 is written back; 60 clamps to 10 again but the slider does not move, so nothing is
    // written and the state keeps 60; -3 moves it down to 0, which is written back.
    const Step steps[] = {
        { 4.0, 4.0, 4.0 }, { 50.0, 10.0, 10.0 }, { 60.0, 60.0, 10.0 }, { -3.0, 0.0, 0.0 }
    };

    for (const auto& step : steps)
    {
        state().setProperty (BRIGHTNESS_SCREEN_LED, step.written, nullptr);
        // The wait's result is not checked: for 60 the state already matches and this returns at
        // once, so settle then gives any write-back its turn before the checks.
        waitFor ([&] { return (double)state()[BRIGHTNESS_SCREEN_LED] == step.expectedState; });
        settle();
        EXPECT_EQ ((double)state()[BRIGHTNESS_SCREEN_LED], step.expectedState) << "wrote " << step.written;
        EXPECT_EQ (slider->getSlider().getValue(), step.expectedSlider) << "wrote " << step.written;
    }
}

TEST_F (SettingsPagesTest, EachPlugInSliderMirrorsItsPropertyBothWays)
{
    PlugInSettingsComponent page (processor.apvts);

    for (const auto& property : { knobResolution, LIMIT_FPS, PLUGIN_SIZE })
    {
        auto* slider = findSlider (page, property);
        ASSERT_NE (slider, nullptr) << property.toString();
        EXPECT_EQ (slider->getText(), property.toString());

        // sendNotificationSync makes the slider's write land before setValue returns, and a state
        // write reaches the slider within setProperty, so both directions are checked without
        // running the loop.
        slider->getSlider().setValue (3.0, juce::sendNotificationSync);
        EXPECT_EQ (state()[property], juce::var (3.0)) << "the slider writes a double";

        state().setProperty (property, 7.0, nullptr);
        EXPECT_EQ (slider->getSlider().getValue(), 7.0) << property.toString();
        EXPECT_EQ (state()[property], juce::var (7.0)) << property.toString();
    }

    EXPECT_FALSE (state().hasProperty (BRIGHTNESS_SCREEN_LED))
        << "only the device page writes the brightness";
}

TEST_F (SettingsPagesTest, ThePlugInPageStartsFromWhatTheStateHoldsAndWritesNothingNew)
{
    state().setProperty (LIMIT_FPS, 5.0, nullptr);
    // The counter starts after LIMIT_FPS is set, so only writes caused by building the page are
    // counted.
    WriteCounter counter (state());

    PlugInSettingsComponent page (processor.apvts);
    settle();

    EXPECT_EQ (findSlider (page, LIMIT_FPS)->getSlider().getValue(), 5.0);
    // Absent properties leave their sliders at 0 without 0 being written into the state.
    EXPECT_EQ (findSlider (page, knobResolution)->getSlider().getValue(), 0.0);
    EXPECT_EQ (findSlider (page, PLUGIN_SIZE)->getSlider().getValue(), 0.0);

    EXPECT_EQ (state()[LIMIT_FPS], juce::var (5.0));
    EXPECT_FALSE (state().hasProperty (knobResolution));
    EXPECT_FALSE (state().hasProperty (PLUGIN_SIZE));
    EXPECT_TRUE (counter.writes.empty());
}

TEST_F (SettingsPagesTest, APageGoneBeforeItsFirstWriteLeavesTheStateAlone)
{
    state().setProperty (BRIGHTNESS_SCREEN_LED, 0.5, nullptr);

    {
        // Both pages are destroyed before the message loop runs, so their queued first writes
        // never happen.
        DeviceSettingsComponent page (processor.apvts);
        PlugInSettingsComponent otherPage (processor.apvts);
    }

    settle();
    state().setProperty (LIMIT_FPS, 50.0, nullptr);
    // 60 is outside the brightness range; with no page alive nothing clamps it.
    state().setProperty (BRIGHTNESS_SCREEN_LED, 60.0, nullptr);
    settle();

    EXPECT_EQ (state()[BRIGHTNESS_SCREEN_LED], juce::var (60.0));
    EXPECT_EQ (state()[LIMIT_FPS], juce::var (50.0));
}

TEST_F (SettingsPagesTest, SlidersFollowAReplacedState)
{
    DeviceSettingsComponent page (processor.apvts);
    // Waits for the page's first write, so it is done before the tree is replaced and the checks
    // below see only the new tree.
    ASSERT_TRUE (waitFor ([&] { return state().hasProperty (BRIGHTNESS_SCREEN_LED); }));

    // A preset load hands the parameter state a new tree.
    processor.apvts.replaceState (juce::ValueTree ("ORVELRC"));
    state().setProperty (BRIGHTNESS_SCREEN_LED, 2.0, nullptr);

    // Read straight after setProperty: the slider already listens to the new tree and follows at
    // once.
    EXPECT_EQ (findSlider (page, BRIGHTNESS_SCREEN_LED)->getSlider().getValue(), 2.0);

    findSlider (page, BRIGHTNESS_SCREEN_LED)->getSlider().setValue (6.0, juce::sendNotificationSync);
    EXPECT_EQ (state()[BRIGHTNESS_SCREEN_LED], juce::var (6.0)) << "writes go to the new tree";
}

TEST_F (SettingsPagesTest, PagesStackTheirItemsInOneCentredColumn)
{
    DeviceSettingsComponent devicePage (processor.apvts);
    PlugInSettingsComponent plugInPage (processor.apvts);
    devicePage.setSize (400, 300);
    plugInPage.setSize (400, 400);

    // 220 wide plus the 10 margin on the left, centred in 400: x = 85 + 10.
    EXPECT_EQ (findSlider (devicePage, BRIGHTNESS_SCREEN_LED)->getBounds(),
               juce::Rectangle<int> (95, 10, 220, 80));

    // Items are 80 high and stacked 90 apart: y = 10, 100, 190, and the toggle comes next at 280.
    const std::pair<juce::Identifier, int> column[] = { { knobResolution, 10 },
                                                        { LIMIT_FPS, 100 },
                                                        { PLUGIN_SIZE, 190 } };

    for (const auto& [property, y] : column)
    {
        auto* slider = findSlider (plugInPage, property);
        EXPECT_EQ (slider->getBounds(), juce::Rectangle<int> (95, y, 220, 80)) << property.toString();
        // Inside each item the slider is inset by 10 on every side: 220 - 20 = 200 wide, 80 - 20 =
        // 60 high.
        EXPECT_EQ (slider->getSlider().getBounds(), juce::Rectangle<int> (10, 10, 200, 60));
    }

    juce::ToggleButton* toggle = nullptr;

    // The last ToggleButton among the direct children is kept; the page holds one.
    for (auto* child : plugInPage.getChildren())
        if (auto* button = dynamic_cast<juce::ToggleButton*> (child))
            toggle = button;

    ASSERT_NE (toggle, nullptr);
    EXPECT_EQ (toggle->getButtonText(), "Ignore Empty Presets (ProTools Only)");
    EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> (95, 280, 220, 80));
}

TEST_F (SettingsPagesTest, TheSettingsWindowStaysHiddenAndClosingOnlyHidesIt)
{
    // Built on its own with no pages added, so its tabbed content has no tabs.
    SettingsWindow window;
    EXPECT_FALSE (window.isOnDesktop()) << "no native window: a host without a window manager would end";
    EXPECT_FALSE (window.isVisible());
    EXPECT_NE (TestSupport::isShownOnScreen (window), std::optional<bool> (true));
    EXPECT_EQ (window.getName(), "Settings");
    EXPECT_TRUE (window.isResizable());

    auto* tabs = dynamic_cast<juce::TabbedComponent*> (window.getContentComponent());
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getNumTabs(), 0);
    EXPECT_EQ (window.getContentComponent()->getBounds(), window.getLocalBounds());
    EXPECT_EQ (window.getBounds().getWidth(), 400);

    // Even after being made visible, pressing close only hides it and still puts nothing on the
    // desktop.
    window.setVisible (true);
    window.closeButtonPressed();
    EXPECT_FALSE (window.isVisible());
    EXPECT_FALSE (window.isOnDesktop());
}

//==============================================================================
TEST (SettingsPagesInTheEditor, EveryEditorBuildsThemHiddenAndTheyFollowTheStateOnlyWhileItLives)
{
    if (!TestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    // Built directly, not through createEditor, so the processor stays off
    // the network.
    YAV::PluginProcessor processor;
    auto& state = processor.apvts.state;
    ASSERT_EQ ((double)state[BRIGHTNESS_SCREEN_LED], 0.5) << "the processor's start value";

    // Building an editor puts no window on the desktop: JUCE's VST3 wrapper
    // builds one when a host only asks whether there is one.
    const auto peersBefore = juce::ComponentPeer::getNumPeers();
    auto editor = std::make_unique<WrappedOrvelEditor> (processor);
    EXPECT_EQ (juce::ComponentPeer::getNumPeers(), peersBefore);

    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return state[BRIGHTNESS_SCREEN_LED] == juce::var (10.0); }, 5000));

    // One settings window for the shell, one for the panel; neither shows.
    int settingsWindows = 0;

    // Every top-level window is scanned and only SettingsWindow ones are counted, so other windows
    // leave the count alone.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        if (auto* window = dynamic_cast<SettingsWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
        {
            ++settingsWindows;
            EXPECT_FALSE (window->isVisible());
            EXPECT_NE (TestSupport::isShownOnScreen (*window), std::optional<bool> (true));
        }
    }

    EXPECT_EQ (settingsWindows, 2);
    EXPECT_EQ (TestSupport::findChild<LabeledSlider> (*editor), nullptr) << "the pages are never added";

    // The hidden slider still clamps what another writer puts there.
    state.setProperty (BRIGHTNESS_SCREEN_LED, 4.0, nullptr);
    // The 4 first matters: from 10, a write of 50 clamps back to 10 without moving the slider and
    // so writes nothing; by way of 4 the slider moves to 10 and 10 is written back.
    state.setProperty (BRIGHTNESS_SCREEN_LED, 50.0, nullptr);
    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return state[BRIGHTNESS_SCREEN_LED] == juce::var (10.0); }, 5000));

    editor.reset();
    state.setProperty (BRIGHTNESS_SCREEN_LED, 50.0, nullptr);
    TestSupport::runMessageLoopFor (100);
    EXPECT_EQ (state[BRIGHTNESS_SCREEN_LED], juce::var (50.0)) << "nothing listens once the editor is gone";
}
