/*
 * Drives OrvelEditor, built directly on a YAV::PluginProcessor whose state names a quiet simulated
 * unit. The tests cover placement from the processor's layout tables, controls bound to parameters
 * both ways, dimming by four connection properties and preset bar rebuilds. They also cover the
 * needle following COMP, MOUSE_DRAG and host gestures across drags and closing, the refusal
 * notice, override lamps across preset loads, ">" above the meter at every scale, menu sizes and
 * drawn pixels. The fixture builds the unit, port variable, processor and editor in that order and
 * tears them down in reverse.
 */
#include <gtest/gtest.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "editor/BackgroundImage.h"
#include "editor/OrvelEditor.h"
#include "editor/OrvelMeterNeedle.h"
#include "editor/SliderWithOverrideLED.h"
#include "editor/VUMeterComponent.h"
#include "gui/PresetPanel.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/ScopedUserFolders.h"
#include "support/SimulatedUnits.h"

#include <array>
#include <functional>
#include <thread>

// The panel is built directly on a processor that never had an editor made
// through createEditor, so it never searches the network. A quiet simulated
// unit answers the processor's pings, so that the connection flags the tests
// set stay as they are.

using namespace StateIdentifiers;
using TestSupport::findChild;

namespace
{
/** Pixels of a component's area as drawn, at the design size. */
juce::Image snapshotOf (juce::Component& component, juce::Rectangle<int> area)
{
    // Includes children and renders at scale 1, so pixel coordinates match design units.
    return component.createComponentSnapshot (area, true, 1.0f);
}

/** How many pixels differ clearly between two pictures of one area. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    // Loops over a's size, so b must be at least as large; alpha is not compared.
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            // A pixel counts when its red, green and blue differences add up to more than 24: a
            // change of 10 in each channel (30) counts, a change of 8 in each (24) does not.
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                    std::abs (p.getBlue() - q.getBlue()) >
                24)
                ++count;
        }

    return count;
}

class OrvelEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The unit starts first because its address and HTTP port feed everything that follows.
        unit = std::make_unique<Sim::SimulatedUnit> (TestSupport::quietUnitConfig());
        ASSERT_TRUE (unit->start());

        // The processor's reachability checks take the port when it is built.
        httpPort = std::make_unique<TestSupport::ScopedEnvironmentVariable> (
            "YAV_DEVICE_HTTP_PORT", std::to_string (unit->getHttpPort()));
        // Built after the environment variable is set, so the processor picks up the unit's port.
        processor = std::make_unique<YAV::PluginProcessor>();
        // The address is in the state before the editor exists, so the editor starts with a unit
        // to show.
        state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);

        orvelEditor = std::make_unique<OrvelEditor> (*processor, processor->apvts);
        // 2465 × 450 is the design size that every coordinate in these tests uses.
        orvelEditor->setBounds (0, 0, 2465, 450);
    }

    void TearDown() override
    {
        // The editor goes first, since it listens to the processor's state; the unit goes last.
        orvelEditor.reset();
        processor.reset();
        unit.reset();
    }

    // Read through the processor each time, so after a preset load this is the new tree.
    juce::ValueTree& state() { return processor->apvts.state; }

    /** Sets the four connection properties; the address last, so that the
        processor's own reactions to the flags still see the unit's address. */
    void setConnection (const juce::String& ip, bool searching, bool connection, bool udpConnected)
    {
        state().setProperty (DEVICE_FINDER_SEARCHING, searching, nullptr);
        state().setProperty (CONNECTION, connection, nullptr);
        state().setProperty (UDP_CONNECTED, udpConnected, nullptr);
        state().setProperty (DEVICE_IP, ip, nullptr);
    }

    // Afterwards, all four conditions for an available unit hold.
    void makeAvailable() { setConnection (unit->getAddress(), false, true, true); }

    std::vector<YAV::SliderWithOverrideLED*> knobs() const
    {
        return childrenOfType<YAV::SliderWithOverrideLED>();
    }

    // Unnamed image buttons only; any named button is left out.
    std::vector<juce::ImageButton*> switches() const
    {
        std::vector<juce::ImageButton*> result;

        for (auto* button : childrenOfType<juce::ImageButton>())
            if (button->getName().isEmpty())
                result.push_back (button);

        return result;
    }

    // Direct children only, in child order, which is back-to-front drawing order.
    template<typename Type>
    std::vector<Type*> childrenOfType() const
    {
        std::vector<Type*> result;

        for (auto* child : orvelEditor->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                result.push_back (typed);

        return result;
    }

    juce::Component* childNamed (const juce::String& name) const
    {
        for (auto* child : orvelEditor->getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    juce::Label& label (const juce::String& name) const
    {
        // The name must belong to a Label child.
        return *dynamic_cast<juce::Label*> (childNamed (name));
    }

    Gui::PresetPanel* presetBar() const { return childrenOfType<Gui::PresetPanel>().front(); }
    YAV::OrvelMeterNeedle& needle() const { return *childrenOfType<YAV::OrvelMeterNeedle>().front(); }

    float parameterValue (const juce::String& id) const
    {
        // The raw value is the plain value in the parameter's own range, not 0..1.
        return processor->apvts.getRawParameterValue (id)->load();
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        // Converts the plain value to 0..1 and goes through the host notification path, as host
        // automation would.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    // Presets and settings go to folders of the test's own, never the user's.
    const TestSupport::ScopedUserFolders userFolders;
    // Declared after userFolders, so the folders are made before these members and removed after
    // them.
    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<TestSupport::ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<YAV::PluginProcessor> processor;
    std::unique_ptr<OrvelEditor> orvelEditor;
};

//==============================================================================
TEST_F (OrvelEditorTest, ChildrenSitWhereTheLayoutTablesPutThem)
{
    const auto rows = knobs();
    // Knobs are matched to knobLayouts by index, so the editor must add them in table order; the
    // switches below are matched the same way.
    ASSERT_EQ (rows.size(), (size_t)processor->knobLayouts.size());

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto* row = processor->knobLayouts[(int)i];
        EXPECT_EQ (rows[i]->getBounds(), juce::Rectangle<int> (row->x, row->y, row->width, row->height)) << i;
        EXPECT_EQ (rows[i]->getSlider().getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (rows[i]->getSlider().getTextBoxPosition(), juce::Slider::NoTextBox);
    }

    const auto buttons = switches();
    ASSERT_EQ (buttons.size(), (size_t)processor->buttonLayouts.size());

    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const auto* row = processor->buttonLayouts[(int)i];
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (row->x, row->y, row->width, row->height))
            << i;
        EXPECT_TRUE (buttons[i]->getClickingTogglesState());
    }

    EXPECT_EQ (presetBar()->getBounds(), juce::Rectangle<int> (80, 0, 2385, 50));
    EXPECT_EQ (childrenOfType<YAV::BackgroundImage>().front()->getBounds(),
               juce::Rectangle<int> (0, 50, 2465, 405));
    EXPECT_EQ (childrenOfType<VUMeterComponent>().front()->getBounds(),
               juce::Rectangle<int> (1746, 28, 288, 298));
    EXPECT_EQ (needle().getBounds(), juce::Rectangle<int> (1797, 89, 188, 96));
    EXPECT_EQ (label ("searching").getBounds(), juce::Rectangle<int> (0, 50, 2465, 80));
    EXPECT_EQ (label ("deviceIp").getBounds(), juce::Rectangle<int> (2044, 55, 401, 40));
    ASSERT_NE (childNamed ("MenuButton"), nullptr);
    EXPECT_EQ (childNamed ("MenuButton")->getBounds(), juce::Rectangle<int> (15, 8, 52, 37));
    // The last child is drawn in front and gets clicks first.
    EXPECT_EQ (orvelEditor->getChildren().getLast(), childNamed ("MenuButton"))
        << "the menu button is in front";
    // A higher index puts the bar over the meter frame where the two overlap.
    EXPECT_GT (orvelEditor->getIndexOfChildComponent (presetBar()),
               orvelEditor->getIndexOfChildComponent (childrenOfType<VUMeterComponent>().front()))
        << "the meter frame reaches into the preset bar, which lies above it";
}

TEST_F (OrvelEditorTest, LabelsAreWhiteAndLetClicksThrough)
{
    auto& searching = label ("searching");
    auto& address = label ("deviceIp");

    EXPECT_EQ (searching.getText(), juce::String::fromUTF8 ("Searching for device\xe2\x80\xa6"));
    EXPECT_EQ (searching.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (address.findColour (juce::Label::textColourId), juce::Colour (0xd9ffffff));
    EXPECT_FLOAT_EQ (searching.getFont().getHeight(), 64.0f);
    EXPECT_FLOAT_EQ (address.getFont().getHeight(), 36.0f);

    for (auto* l : { &searching, &address })
    {
        bool self = true, children = true;
        // Both flags come back false, so clicks pass through to whatever lies beneath.
        l->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}

TEST_F (OrvelEditorTest, KnobsAndSwitchesFollowTheirParametersBothWays)
{
    makeAvailable();
    // Parameter "1" shows on the first knob and "10" on the second switch. The wait is needed
    // because the controls pick up the change through the message loop.
    setParameter ("1", 127.5f);
    setParameter ("10", 1.0f);

    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [this] { return knobs()[0]->getSlider().getValue() == 127.5 && switches()[1]->getToggleState(); },
        5000));

    knobs()[8]->getSlider().setValue (200.0, juce::sendNotificationSync); // "Ratio", parameter "8"
    switches()[3]->setToggleState (true, juce::sendNotificationSync);     // "Routing", parameter "12"

    // Synchronous notifications reach the parameters before setValue returns, so no loop needs to
    // run.
    EXPECT_FLOAT_EQ (parameterValue ("8"), 200.0f);
    EXPECT_FLOAT_EQ (parameterValue ("12"), 1.0f);
}

TEST_F (OrvelEditorTest, ControlsAreDimmedAndDisabledWhileNoUnitIsReachable)
{
    const juce::String address = unit->getAddress();
    const juce::String dash = juce::String::fromUTF8 ("\xe2\x80\x94");

    struct Case
    {
        const char* description;
        juce::String ip;
        bool searching, connection, udpConnected;
        bool available;
        juce::String label;
    };

    // The cases run in turn on one editor, so "back again" shows that it recovers after "blank
    // address". Only cases that are not searching, connected, streaming and have a non-blank
    // address are available. The label shows the address, the dash for a blank one, and nothing
    // while searching.
    const Case cases[] = {
        { "all four conditions", address, false, true, true, true, address },
        { "stream lost", address, false, true, false, false, address },
        { "searching", address, true, true, true, false, "" },
        { "no connection", address, false, false, true, false, address },
        { "blank address", "   ", false, true, true, false, dash },
        { "back again", address, false, true, true, true, address },
        { "empty address while searching", "", true, false, false, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        setConnection (c.ip, c.searching, c.connection, c.udpConnected);

        // The dimmed alpha is 128 / 255, about 0.502.
        const auto alpha = c.available ? 1.0f : 128.0f / 255.0f;

        for (auto* knob : knobs())
        {
            EXPECT_NEAR (knob->getAlpha(), alpha, 0.003f);
            EXPECT_EQ (knob->isEnabled(), c.available);
        }

        for (auto* button : switches())
        {
            // Switches are disabled but keep full alpha.
            EXPECT_EQ (button->isEnabled(), c.available);
            EXPECT_FLOAT_EQ (button->getAlpha(), 1.0f);
        }

        for (juce::Component* c2 :
             { (juce::Component*)&needle(), (juce::Component*)childrenOfType<VUMeterComponent>().front() })
        {
            EXPECT_NEAR (c2->getAlpha(), alpha, 0.003f);
            EXPECT_EQ (c2->isEnabled(), c.available);
        }

        EXPECT_EQ (childrenOfType<YAV::BackgroundImage>().front()->isEnabled(), c.available);
        // The preset bar and the menu button stay usable whatever the connection.
        EXPECT_TRUE (presetBar()->isEnabled());
        EXPECT_FLOAT_EQ (presetBar()->getAlpha(), 1.0f);
        EXPECT_TRUE (childNamed ("MenuButton")->isEnabled());
        EXPECT_EQ (label ("searching").isVisible(), c.searching);
        EXPECT_EQ (label ("deviceIp").getText(), c.label);
    }
}

TEST_F (OrvelEditorTest, AnEmptiedAddressBringsANewPresetBar)
{
    makeAvailable();
    auto* first = presetBar();
    const auto firstPlace = orvelEditor->getIndexOfChildComponent (first);

    // Another non-empty address keeps the bar; only emptying the address rebuilds it.
    state().setProperty (DEVICE_IP, "127.0.0.9", nullptr);
    EXPECT_EQ (presetBar(), first) << "another address keeps the bar";

    state().setProperty (DEVICE_IP, "", nullptr);
    auto* second = presetBar();
    EXPECT_NE (second, first);
    // The old bar is removed rather than left beside the new one.
    EXPECT_EQ (childrenOfType<Gui::PresetPanel>().size(), 1u);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (80, 0, 2385, 50));
    EXPECT_EQ (orvelEditor->getIndexOfChildComponent (second), firstPlace)
        << "the new bar takes the old one's place in the z-order";
}

TEST_F (OrvelEditorTest, NeedleFollowsTheCompressionLevel)
{
    // The target follows at once; the current level follows through the timer.
    state().setProperty (COMP, 255, nullptr);

    EXPECT_FLOAT_EQ (needle().getTargetLevel(), 255.0f);
    // From 0, each tick keeps 85 % of the gap. Passing 200 of 255 takes 10 ticks (0.85^10 × 255 ≈
    // 50 left), about 1.1 s at 110 ms each.
    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([this] { return needle().getCurrentLevel() > 200.0f; }, 10000));

    state().setProperty (COMP, 0, nullptr);
    EXPECT_FLOAT_EQ (needle().getTargetLevel(), 0.0f);
}

TEST_F (OrvelEditorTest, MeterImageNumberIsAddedOnlyWhenMissing)
{
    // The fixture's editor added the property as the int 0.
    EXPECT_TRUE (state()["meterImageNumber"].isInt());
    EXPECT_EQ ((int)state()["meterImageNumber"], 0);

    state().setProperty ("meterImageNumber", 3, nullptr);
    // A second editor finds 3 already there and leaves it.
    OrvelEditor another (*processor, processor->apvts);

    EXPECT_EQ ((int)state()["meterImageNumber"], 3);
}

TEST_F (OrvelEditorTest, DragsOnThePanelAndOnAKnobSetMouseDrag)
{
    makeAvailable();
    // A drag on the plate itself, away from any knob, sets MOUSE_DRAG as a bool.
    orvelEditor->mouseDrag (TestSupport::mouseEventAt (*orvelEditor, { 10.0f, 200.0f }, true));
    EXPECT_TRUE (state()[MOUSE_DRAG].isBool());
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);

    orvelEditor->mouseUp (TestSupport::mouseEventAt (*orvelEditor, { 10.0f, 200.0f }, false));
    EXPECT_FALSE ((bool)state()[MOUSE_DRAG]);

    auto& slider = knobs()[0]->getSlider();
    // The slider's own mouseUp below is what clears the flag again.
    TestSupport::dragSliderUp (slider, 50.0f, false);
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);
    EXPECT_GT (parameterValue ("1"), 0.0f) << "dragging up turns the knob";

    slider.mouseUp (TestSupport::mouseEventAt (slider, slider.getLocalBounds().getCentre().toFloat(), false));
    EXPECT_FALSE ((bool)state()[MOUSE_DRAG]);
}

/** Gesture begins and ends the host hears, per parameter identifier 0..13. */
struct HostGestures : private juce::AudioProcessorListener
{
    explicit HostGestures (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~HostGestures() override { processor.removeListener (this); }

    // Positive while the host still counts a gesture as in progress.
    int open (int index) const { return begun[(size_t)index] - ended[(size_t)index]; }

    // Indexed by parameter ID, not by the processor's parameter index.
    std::array<int, 14> begun{}, ended{};

private:
    size_t indexOf (int parameterIndex) const
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[parameterIndex]);
        // The ID is read as an integer and clamped to 0..13, so every count lands inside the
        // arrays.
        return (size_t)juce::jlimit (0, 13, parameter->getParameterID().getIntValue());
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        ++begun[indexOf (parameterIndex)];
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        ++ended[indexOf (parameterIndex)];
    }

    juce::AudioProcessor& processor;
};

// A host closes the plug-in window whenever it likes, also in the middle of
// a drag: the mouse never comes up for the panel that is gone.
TEST_F (OrvelEditorTest, ClosingInTheMiddleOfADragLeavesTheKnobToTheUnitAndTheHost)
{
    const std::pair<const char*, bool> cases[] = { { "a knob dragged", true },
                                                   { "the panel dragged", false } };

    // Each case closes the editor mid-drag, then checks that the unit and the host can still move
    // knob 1.
    for (const auto& [description, onKnob] : cases)
    {
        SCOPED_TRACE (description);
        makeAvailable();

        // The unit's data ends the take-over; from then on it streams what it holds.
        const auto streamUnitState = [this]
        { processor->applyDeviceJson (TestSupport::datagramOf (*unit), unit->getAddress()); };

        // Feeding the unit's own data leaves PLUGIN_INIT false and sets parameter 1 to the unit's
        // 60.
        unit->setKnob (1, 60.0f);
        streamUnitState();
        ASSERT_FALSE ((bool)state()[PLUGIN_INIT]);
        ASSERT_FLOAT_EQ (parameterValue ("1"), 60.0f);

        // Listening starts only now, so the counts cover just the drag's gestures.
        HostGestures gestures (*processor);

        if (onKnob)
        {
            auto& slider = knobs()[0]->getSlider();
            TestSupport::dragSliderUp (slider, 60.0f, false);
            // The drag has begun one gesture that has not ended yet.
            ASSERT_EQ (gestures.open (1), 1);
            const auto dragged = parameterValue ("1");
            ASSERT_NE (dragged, 60.0f);
            // The dragged value reaches the unit before the editor closes.
            ASSERT_TRUE (
                TestSupport::runMessageLoopUntil ([&] { return unit->getKnob (1) == dragged; }, 5000));
        }
        else
        {
            orvelEditor->mouseDrag (TestSupport::mouseEventAt (*orvelEditor, { 10.0f, 200.0f }, true));
        }

        ASSERT_TRUE ((bool)state()[MOUSE_DRAG]);
        // The editor closes mid-drag, with no mouse-up to come.
        orvelEditor.reset();

        // Destroying the editor ends the open gesture and clears MOUSE_DRAG.
        EXPECT_EQ (gestures.open (1), 0) << "every gesture the host heard begin has ended";
        EXPECT_FALSE ((bool)state()[MOUSE_DRAG]);

        // A hand on the unit moves the knob again...
        unit->setKnob (1, 33.0f);
        // The unit's data is fed again on every poll until parameter 1 shows the unit's new value.
        EXPECT_TRUE (TestSupport::runMessageLoopUntil (
            [&]
            {
                streamUnitState();
                return parameterValue ("1") == 33.0f;
            },
            15000))
            << "the plug-in stayed at " << parameterValue ("1");

        // ...and so does the host, out to the unit.
        setParameter ("1", 120.0f);
        // A host change must reach the unit, as seen in the unit's data fed back.
        EXPECT_TRUE (TestSupport::runMessageLoopUntil (
            [&]
            {
                streamUnitState();
                return unit->getKnob (1) == 120.0f;
            },
            15000));
        EXPECT_FLOAT_EQ (parameterValue ("1"), 120.0f);

        // A fresh editor for the next case, whose knobs() calls need one.
        orvelEditor = std::make_unique<OrvelEditor> (*processor, processor->apvts);
        orvelEditor->setBounds (0, 0, 2465, 450);
    }
}

TEST_F (OrvelEditorTest, WorkPostedFromAnotherThreadIsDroppedWhenThePanelIsGone)
{
    state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    // The call is made on another thread and joined, so the editor can only queue its reaction for
    // the message thread.
    const auto post = [this] (OrvelEditor& target)
    {
        std::thread other ([&] { target.valueTreePropertyChanged (state(), DEVICE_FINDER_SEARCHING); });
        other.join();
    };

    state().setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    // Hidden by hand, so showing it again can only come from the posted work.
    label ("searching").setVisible (false);
    post (*orvelEditor);
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([this] { return label ("searching").isVisible(); }, 5000));

    // This time the editor is deleted while its work is still queued, and the loop that runs
    // afterwards must not reach it.
    post (*orvelEditor);
    orvelEditor.reset();
    TestSupport::runMessageLoopFor (100);
}

TEST_F (OrvelEditorTest, ClosingWithPresetsStateChangesAndAStreamDoesNotTouchTheGonePanel)
{
    // A preset load replaces the state tree: the panel keeps following the
    // live tree, and its drags reach the tree the processor reads.
    makeAvailable();
    // Saving and then loading replaces the state tree the processor holds.
    processor->presetManager->savePreset ("Kept");
    processor->presetManager->loadPreset ("Kept");

    // A drag after the load sets MOUSE_DRAG on the new tree, the one state() returns.
    orvelEditor->mouseDrag (TestSupport::mouseEventAt (*orvelEditor, { 10.0f, 200.0f }, true));
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);

    state().setProperty (DEVICE_IP, "", nullptr);
    // The label follows the new tree: an emptied address shows the dash.
    EXPECT_EQ (label ("deviceIp").getText(), juce::String::fromUTF8 ("\xe2\x80\x94"));

    orvelEditor.reset();
    // These changes hit the tree the deleted editor was following while the loop is pumped, so the
    // editor must no longer be listening.
    state().setProperty (COMP, 100, nullptr);
    state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);
    TestSupport::runMessageLoopFor (100);
}

TEST_F (OrvelEditorTest, RefusalReasonOpensOneNoticeAtATime)
{
    // InfoWindow is a desktop window, which needs a display.
    if (!TestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    // Collects every desktop window that is an InfoWindow.
    const auto openNotices = []
    {
        std::vector<InfoWindow*> notices;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* notice = dynamic_cast<InfoWindow*> (juce::Desktop::getInstance().getComponent (i)))
                notices.push_back (notice);

        return notices;
    };

    // An empty reason opens nothing.
    state().setProperty (YAV::ARBITRATION_REASON, "", nullptr);
    EXPECT_TRUE (openNotices().empty());

    state().setProperty (YAV::ARBITRATION_REASON, "The unit is bound to another instance.", nullptr);
    ASSERT_EQ (openNotices().size(), 1u);
    EXPECT_EQ (openNotices().front()->getName(), "Device unavailable");

    state().setProperty (YAV::ARBITRATION_REASON, "Another reason.", nullptr);
    EXPECT_EQ (openNotices().size(), 1u) << "a second notice waits for nobody: it is dropped";

    // The notice outlives the panel.
    orvelEditor.reset();
    ASSERT_EQ (openNotices().size(), 1u);
    // Closing the notice takes it off the desktop before the next check.
    openNotices().front()->closeButtonPressed();
    EXPECT_TRUE (openNotices().empty());
}

//==============================================================================
/** The override flag as the processor writes it: on a MANUAL_OVERRIDE child
    of the knob's "PARAM" child, which it adds, already set, the first time. */
void setOverrideFlag (juce::ValueTree state, const juce::String& knobId, bool overridden)
{
    // The knob's PARAM child is found by its "id" property.
    auto param = state.getChildWithProperty ("id", knobId);
    auto flag = param.getChildWithName (MANUAL_OVERRIDE);

    // The flag is updated in place when its child exists; otherwise a new child is added with the
    // value already set.
    if (flag.isValid())
    {
        flag.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
        return;
    }

    flag = juce::ValueTree (MANUAL_OVERRIDE);
    flag.setProperty (MANUAL_OVERRIDE, overridden, nullptr);
    param.appendChild (flag, nullptr);
}

bool isClearlyRed (juce::Colour c)
{
    // Thresholds on channels of 0..255: strong red with little green and blue.
    return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
}

class OverrideLampTest : public OrvelEditorTest
{
protected:
    /** Whether the lamp of the first knob (parameter "1") shows, by the
        widget and by the orvelEditor's pixels at the lamp's place. */
    bool lampLit()
    {
        auto* knob = knobs()[0];
        // The lamp sits 7 px in from the knob's bottom-right corner, where a 1 × 1 snapshot is
        // taken.
        const auto centre = knob->getBounds().getBottomRight().translated (-7, -7);
        const bool drawn =
            isClearlyRed (snapshotOf (*orvelEditor, { centre.x, centre.y, 1, 1 }).getPixelAt (0, 0));
        // Checks that the widget's visibility and the drawn pixel agree.
        EXPECT_EQ (drawn, knob->getOverrideLED().isVisible())
            << "the lamp is drawn exactly while it is shown";
        return drawn;
    }

    /** Drags the first knob up as a user would; true when its value moved. */
    bool dragMovesTheKnob()
    {
        // Starting from 100 leaves room for an upward drag; a move of more than 0.5 counts as
        // moved.
        setParameter ("1", 100.0f);
        auto& slider = knobs()[0]->getSlider();
        TestSupport::dragSliderUp (slider, 60.0f);
        return std::abs (parameterValue ("1") - 100.0f) > 0.5f;
    }
};

TEST_F (OverrideLampTest, AKnobTheUnitAlreadyHoldsIsLitAndLockedFromTheStart)
{
    makeAvailable();

    // The panel is open when the unit's first report adds the flag's child.
    setOverrideFlag (state(), "1", true);
    EXPECT_TRUE (lampLit());
    EXPECT_FALSE (dragMovesTheKnob()) << "a knob the unit holds cannot be dragged";

    // A panel opened while the unit holds the knob shows it at once.
    orvelEditor = std::make_unique<OrvelEditor> (*processor, processor->apvts);
    orvelEditor->setBounds (0, 0, 2465, 450);
    EXPECT_TRUE (lampLit());
    EXPECT_FALSE (dragMovesTheKnob());

    setOverrideFlag (state(), "1", false);
    EXPECT_FALSE (lampLit());
    EXPECT_TRUE (dragMovesTheKnob());

    // The flag's child going away (a state without it) puts the lamp out.
    setOverrideFlag (state(), "1", true);
    auto param = state().getChildWithProperty ("id", "1");
    // The flag's child is removed outright rather than cleared.
    param.removeChild (param.getChildWithName (MANUAL_OVERRIDE), nullptr);
    EXPECT_FALSE (lampLit());
}

TEST_F (OverrideLampTest, LampsFollowTheNewStateTreeAfterAPresetLoad)
{
    makeAvailable();
    setOverrideFlag (state(), "1", true);
    processor->presetManager->savePreset ("Held");

    // A ValueTree copy shares the same tree, so replaced keeps referring to the tree in use before
    // the load.
    const auto replaced = state();
    processor->presetManager->loadPreset ("Held");
    // The load must put a different tree in place.
    ASSERT_NE (state(), replaced);
    // The preset was saved with the flag set, so the loaded tree holds it.
    EXPECT_TRUE (lampLit()) << "the unit still holds the knob";
    EXPECT_FALSE (dragMovesTheKnob());

    setOverrideFlag (state(), "1", false);
    EXPECT_FALSE (lampLit()) << "the new tree's flag reaches the lamp";
    EXPECT_TRUE (dragMovesTheKnob());

    // The tree no longer the state's is heard no more.
    setOverrideFlag (replaced, "1", true);
    EXPECT_FALSE (lampLit());

    // Nor after the next load.
    setOverrideFlag (state(), "1", true);
    // second keeps referring to the tree in use before the next load.
    const auto second = state();
    processor->presetManager->loadPreset ("Held");
    // second is no longer the state, so clearing its flag changes nothing, and the newly loaded
    // tree holds the flag as saved.
    setOverrideFlag (second, "1", false);
    EXPECT_TRUE (lampLit());
    setOverrideFlag (state(), "1", false);
    EXPECT_FALSE (lampLit());
}

//==============================================================================
/** The ">" of the preset bar, which the meter frame's top reaches under. */
class PresetBarAboveMeterTest : public OrvelEditorTest
{
protected:
    // Finds the preset bar's button labelled ">".
    juce::Button& nextButton() { return *TestSupport::findButton (*presetBar(), ">"); }

    /** The button's rectangle in the panel's design units. */
    juce::Rectangle<int> nextButtonArea()
    {
        // The area is given in the editor's own coordinates.
        return orvelEditor->getLocalArea (&nextButton(), nextButton().getLocalBounds());
    }

    /** Points inside the button, in design units: its centre, and near its
        four corners and the middle of its lower edge. */
    std::vector<juce::Point<float>> pointsInside()
    {
        // Reduced by 3 px, so every point lies inside the button and clear of its edge.
        const auto r = nextButtonArea().toFloat().reduced (3.0f);
        return { r.getCentre(),     r.getTopLeft(),     r.getTopRight(),
                 r.getBottomLeft(), r.getBottomRight(), { r.getCentreX(), r.getBottom() } };
    }

    /** The panel scaled as WrappedOrvelEditor shows it: clicks at each point
        land on ">". */
    void expectClickable (const char* when)
    {
        // At each scale the editor goes into a fresh shell of the scaled design size and is
        // transformed, then taken out again.
        for (const auto scale : { 0.25f, 0.5f, 1.0f, 2.0f })
        {
            juce::Component shell;
            shell.setSize ((int)(2465 * scale), (int)(450 * scale));
            shell.setVisible (true);
            shell.addAndMakeVisible (*orvelEditor);
            orvelEditor->setTransform (juce::AffineTransform::scale (scale));

            for (const auto& point : pointsInside())
            {
                // A design point times the scale gives shell coordinates: at 0.25, a point at
                // (2000, 20) is tested at (500, 5).
                const auto onScreen = (point * scale).roundToInt();
                // The deepest component hit must be the button, not the meter frame that reaches
                // under it.
                EXPECT_EQ (shell.getComponentAt (onScreen), &nextButton())
                    << when << ", scale " << scale << ", at " << point.toString();
            }

            shell.removeChildComponent (orvelEditor.get());
            // The transform is cleared, so the next scale and the later checks start at design
            // size.
            orvelEditor->setTransform ({});
        }
    }

    /** The panel draws ">" as the button draws itself: nothing covers it.
        The rounded corners, where what lies behind shows, are left out. */
    void expectDrawnWhole (const char* when)
    {
        const auto inner = nextButton().getLocalBounds().reduced (4);
        const auto ownDrawing = nextButton().createComponentSnapshot (inner, true, 1.0f);
        const auto inPanel = snapshotOf (*orvelEditor, orvelEditor->getLocalArea (&nextButton(), inner));
        // Fewer than 10 clearly different pixels are allowed inside the corners.
        EXPECT_LT (countDifferentPixels (ownDrawing, inPanel), 10) << when;
    }
};

TEST_F (PresetBarAboveMeterTest, NextIsWholeAndClickableAtEveryScaleBeforeAndAfterARebuild)
{
    makeAvailable();
    // The overlap that makes these checks matter must exist.
    ASSERT_TRUE (nextButtonArea().intersects (childrenOfType<VUMeterComponent>().front()->getBounds()))
        << "the meter frame reaches into the bar";

    expectClickable ("first bar");
    expectDrawnWhole ("first bar");
    // An area around the bar's right-hand part and the meter.
    const auto barAndMeter = juce::Rectangle<int> (1500, 0, 965, 330);
    const auto before = snapshotOf (*orvelEditor, barAndMeter);

    // An emptied address rebuilds the bar; the unit then comes back.
    setConnection ("", false, true, true);
    // Restores the four conditions after the emptied address rebuilt the bar.
    makeAvailable();

    expectClickable ("rebuilt bar");
    expectDrawnWhole ("rebuilt bar");
    // Fewer than 20 differing pixels are allowed between the two drawings.
    EXPECT_LT (countDifferentPixels (before, snapshotOf (*orvelEditor, barAndMeter)), 20)
        << "the panel looks the same after a rebuild";
}

//==============================================================================
/** The menus open from a panel scaled as WrappedOrvelEditor scales it. */
class ReadableMenuTest : public OrvelEditorTest
{
protected:
    void SetUp() override
    {
        // Skips before the base SetUp, so no unit or processor is built.
        if (!TestSupport::hasDisplay())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

        OrvelEditorTest::SetUp();

        // A preset list of a few rows, whatever the user's folder holds.
        for (const auto* name : { "Bass", "Drums", "Lead", "Vocals" })
            processor->presetManager->savePreset (name);
    }

    // Searches from the last desktop component downward for the one named "menu".
    static juce::Component* openMenuWindow()
    {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* window = juce::Desktop::getInstance().getComponent (i); window->getName() == "menu")
                return window;

        return nullptr;
    }

    /** The height on screen, in pixels, of the menu that opening brings up
        from the orvelEditor shown at the given scale. */
    float menuHeightOnScreen (float scale, const std::function<void()>& open)
    {
        juce::Component shell;
        shell.setBounds (0, 0, (int)(2465 * scale), (int)(450 * scale));
        shell.addAndMakeVisible (*orvelEditor);
        orvelEditor->setTransform (juce::AffineTransform::scale (scale));
        // Put on the desktop, so the menus open from a real window.
        shell.addToDesktop (0);
        shell.setVisible (true);

        open();
        float height = 0.0f;

        if (TestSupport::runMessageLoopUntil ([] { return openMenuWindow() != nullptr; }, 10000))
        {
            auto* menu = openMenuWindow();
            // The menu's height times its desktop scale factor gives its height in screen pixels.
            height = (float)menu->getHeight() * menu->getDesktopScaleFactor();
        }

        // Dismissed and waited for, so the next measurement cannot find this menu.
        juce::PopupMenu::dismissAllActiveMenus();
        EXPECT_TRUE (TestSupport::runMessageLoopUntil ([] { return openMenuWindow() == nullptr; }, 10000));
        shell.removeChildComponent (orvelEditor.get());
        orvelEditor->setTransform ({});
        return height;
    }

    void expectNeverSmallerThanAtScaleOne (const char* menuName, const std::function<void()>& open)
    {
        const auto atOne = menuHeightOnScreen (1.0f, open);
        // A working menu at scale 1 is taller than 40 px.
        ASSERT_GT (atOne, 40.0f) << menuName << " opens";

        for (const auto scale : { 0.25f, 0.5f, 2.0f })
        {
            const auto height = menuHeightOnScreen (scale, open);
            // Its rows, and so its text, are as tall as at scale 1 or taller.
            EXPECT_GE (height, atOne - 1.0f) << menuName << " at scale " << scale;

            // Above scale 1 the menu must grow by more than half, not just keep its design size.
            if (scale > 1.0f)
            {
                EXPECT_GT (height, atOne * 1.5f) << menuName << " grows with a larger panel";
            }
        }
    }
};

TEST_F (ReadableMenuTest, MenusAreNeverSmallerThanAtTheDesignSize)
{
    expectNeverSmallerThanAtScaleOne ("the main menu", [this] { orvelEditor->showMainMenu(); });
    expectNeverSmallerThanAtScaleOne ("the preset menu",
                                      [this] { findChild<juce::ComboBox> (*presetBar())->showPopup(); });
}

//==============================================================================
/** What the panel draws, by the pixels that show it. */
class OrvelEditorPixelsTest : public OrvelEditorTest
{
};

TEST_F (OrvelEditorPixelsTest, PlateKnobsAndLabelsShowInTheDrawing)
{
    makeAvailable();
    // Compared with an all-black RGB image of the plate's size, more than 2465 × 40 = 98600 pixels
    // must differ.
    const auto plateArea = juce::Rectangle<int> (0, 50, 2465, 400);
    const auto blackPlate = juce::Image (juce::Image::RGB, plateArea.getWidth(), plateArea.getHeight(), true);
    EXPECT_GT (countDifferentPixels (snapshotOf (*orvelEditor, plateArea), blackPlate),
               plateArea.getWidth() * 40)
        << "the front plate is drawn";

    const auto knobArea = knobs()[0]->getBounds();
    setParameter ("1", 0.0f);
    // 50 ms of loop lets the knob pick up the change before the snapshot is taken.
    TestSupport::runMessageLoopFor (50);
    const auto atMinimum = snapshotOf (*orvelEditor, knobArea);
    setParameter ("1", 255.0f);
    TestSupport::runMessageLoopFor (50);
    const auto atMaximum = snapshotOf (*orvelEditor, knobArea);
    EXPECT_GT (countDifferentPixels (atMinimum, atMaximum), 200) << "the knob shows its value";

    // Losing the connection dims the knob, compared with its picture at 255.
    setConnection (unit->getAddress(), false, false, true);
    EXPECT_GT (countDifferentPixels (snapshotOf (*orvelEditor, knobArea), atMaximum), 200)
        << "an unreachable unit's knob is dimmed";

    const auto labelArea = label ("searching").getBounds();
    const auto notSearching = snapshotOf (*orvelEditor, labelArea);
    // Searching makes the label show over the plate.
    setConnection (unit->getAddress(), true, false, true);
    EXPECT_GT (countDifferentPixels (notSearching, snapshotOf (*orvelEditor, labelArea)), 500)
        << "\"Searching for device…\" shows";
}
} // namespace
