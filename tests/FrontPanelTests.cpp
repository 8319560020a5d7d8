/*
 * Checks the front panel (OrvelEditor) built on a real PluginProcessor whose state tree names a
 * quiet simulated unit. The fixture starts the unit, points the processor's HTTP checks at it,
 * builds the processor and then the panel at its design size, and tears them down in the reverse
 * order. Tests find the panel's direct children by type or name, then drive the state tree's
 * connection flags, address, compression level and refusal reason, or the parameters, and check
 * layout, enabling, dimming and drawn pixels. Updates that reach the panel asynchronously are
 * awaited by running the message loop until a condition holds or a time limit passes.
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
#include "support/SimulatedUnits.h"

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
juce::Image snapshotOf (juce::Component& panel, juce::Rectangle<int> area)
{
    // Scale 1.0 keeps snapshot pixels one-to-one with design coordinates, so two snapshots of one
    // area have the same size for countDifferentPixels.
    return panel.createComponentSnapshot (area, true, 1.0f);
}

/** How many pixels differ clearly between two pictures of one area. */
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    // Walks only a's width and height, so b must be at least as large; every caller passes two
    // snapshots of the same area.
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

            // A pixel counts when the summed red, green and blue differences exceed 24; alpha is
            // ignored. For example, differences of 10, 10 and 5 make 25 and count, while 8, 8 and
            // 8 make 24 and do not.
            if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) +
                    std::abs (p.getBlue() - q.getBlue()) >
                24)
                ++count;
        }

    return count;
}

class FrontPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The unit starts before anything else, so its address and HTTP port exist when the
        // processor is built and told about them.
        unit = std::make_unique<Sim::SimulatedUnit> (TestSupport::quietUnitConfig());
        ASSERT_TRUE (unit->start());

        // The processor's reachability checks take the port when it is built.
        httpPort = std::make_unique<TestSupport::ScopedEnvironmentVariable> (
            "YAV_DEVICE_HTTP_PORT", std::to_string (unit->getHttpPort()));
        processor = std::make_unique<YAV::PluginProcessor>();
        // The address goes into the state before the panel exists, so the panel is constructed on
        // a tree that already names the unit.
        state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);

        panel = std::make_unique<OrvelEditor> (*processor, processor->apvts);
        // 2465 by 450 is the design size that the layout tables and the expected bounds below are
        // written in.
        panel->setBounds (0, 0, 2465, 450);
    }

    void TearDown() override
    {
        // The panel was given references to the processor and its parameter state, so it goes
        // first; the unit the processor pings goes last.
        panel.reset();
        processor.reset();
        unit.reset();
    }

    // Reads apvts.state on each call, so after a preset load replaces the tree the tests keep
    // addressing the live one.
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

    // The one combination of the four properties that the dimming test counts as available.
    void makeAvailable() { setConnection (unit->getAddress(), false, true, true); }

    std::vector<YAV::SliderWithOverrideLED*> knobs() const
    {
        // Kept in the panel's child order, which the layout test compares index by index with
        // knobLayouts.
        return childrenOfType<YAV::SliderWithOverrideLED>();
    }

    std::vector<juce::ImageButton*> switches() const
    {
        std::vector<juce::ImageButton*> result;

        // Only unnamed image buttons are kept, so the list lines up with buttonLayouts and leaves
        // out named buttons.
        for (auto* button : childrenOfType<juce::ImageButton>())
            if (button->getName().isEmpty())
                result.push_back (button);

        return result;
    }

    template<typename Type>
    std::vector<Type*> childrenOfType() const
    {
        std::vector<Type*> result;

        // Looks only at direct children of the panel; deeper descendants are not searched.
        for (auto* child : panel->getChildren())
            if (auto* typed = dynamic_cast<Type*> (child))
                result.push_back (typed);

        return result;
    }

    juce::Component* childNamed (const juce::String& name) const
    {
        // Returns the first direct child with that name, or nullptr when none has it.
        for (auto* child : panel->getChildren())
            if (child->getName() == name)
                return child;

        return nullptr;
    }

    juce::Label& label (const juce::String& name) const
    {
        // Callers pass only the names of the panel's two labels, "searching" and "deviceIp".
        return *dynamic_cast<juce::Label*> (childNamed (name));
    }

    // The panel holds one preset bar at a time, so front() is that bar; a new bar after an emptied
    // address is found the same way.
    Gui::PresetPanel* presetBar() const { return childrenOfType<Gui::PresetPanel>().front(); }
    YAV::OrvelMeterNeedle& needle() const { return *childrenOfType<YAV::OrvelMeterNeedle>().front(); }

    float parameterValue (const juce::String& id) const
    {
        return processor->apvts.getRawParameterValue (id)->load();
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* parameter = processor->apvts.getParameter (id);
        // setValueNotifyingHost takes a normalised value, so the plain value is converted through
        // the parameter's own range first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    std::unique_ptr<TestSupport::ScopedEnvironmentVariable> httpPort;
    std::unique_ptr<YAV::PluginProcessor> processor;
    std::unique_ptr<OrvelEditor> panel;
};

//==============================================================================
TEST_F (FrontPanelTest, ChildrenSitWhereTheLayoutTablesPutThem)
{
    const auto rows = knobs();
    // One knob per knobLayouts row; a count mismatch stops the test before the indexed loop.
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

    // Bounds of the fixed parts in design coordinates; the preset bar spans from x 80 to the full
    // width, next to the menu button.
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
    // Child order is drawing order: the last child is drawn in front, the first at the back.
    EXPECT_EQ (panel->getChildren().getLast(), childNamed ("MenuButton")) << "the menu button is in front";
    EXPECT_EQ (panel->getChildren().getFirst(), presetBar()) << "the preset bar is at the back";
}

TEST_F (FrontPanelTest, LabelsAreWhiteAndLetClicksThrough)
{
    auto& searching = label ("searching");
    auto& address = label ("deviceIp");

    EXPECT_EQ (searching.getText(), juce::String::fromUTF8 ("Searching for device\xe2\x80\xa6"));
    EXPECT_EQ (searching.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
    // White with alpha 0xd9, 217 of 255, so the address text is slightly see-through.
    EXPECT_EQ (address.findColour (juce::Label::textColourId), juce::Colour (0xd9ffffff));
    EXPECT_FLOAT_EQ (searching.getFont().getHeight(), 64.0f);
    EXPECT_FLOAT_EQ (address.getFont().getHeight(), 36.0f);

    for (auto* l : { &searching, &address })
    {
        // Both start true so that a getter that left them unset would fail the checks below.
        bool self = true, children = true;
        l->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }
}

TEST_F (FrontPanelTest, KnobsAndSwitchesFollowTheirParametersBothWays)
{
    makeAvailable();
    setParameter ("1", 127.5f);
    setParameter ("10", 1.0f);

    // The slider and switch follow their parameters on the message thread, so the loop runs until
    // both show the new values or 5000 ms pass.
    ASSERT_TRUE (TestSupport::runMessageLoopUntil (
        [this] { return knobs()[0]->getSlider().getValue() == 127.5 && switches()[1]->getToggleState(); },
        5000));

    // sendNotificationSync makes the change reach the parameter before the call returns, so the
    // checks below need no message loop.
    knobs()[8]->getSlider().setValue (200.0, juce::sendNotificationSync); // "Ratio", parameter "8"
    switches()[3]->setToggleState (true, juce::sendNotificationSync);     // "Routing", parameter "12"

    EXPECT_FLOAT_EQ (parameterValue ("8"), 200.0f);
    EXPECT_FLOAT_EQ (parameterValue ("12"), 1.0f);
}

TEST_F (FrontPanelTest, ControlsAreDimmedAndDisabledWhileNoUnitIsReachable)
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

    // Each case sets all four properties at once; blank or empty addresses and searching all count
    // as unavailable, and the label shows the address, a dash for a blank one, or nothing while
    // searching.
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

        // Unavailable controls are drawn at alpha 128/255, about 0.502; the 0.003 tolerance is
        // under one 1/255 step.
        const auto alpha = c.available ? 1.0f : 128.0f / 255.0f;

        for (auto* knob : knobs())
        {
            EXPECT_NEAR (knob->getAlpha(), alpha, 0.003f);
            EXPECT_EQ (knob->isEnabled(), c.available);
        }

        // Switches are only disabled when unavailable; their alpha stays 1.0, unlike the knobs and
        // meters.
        for (auto* button : switches())
        {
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
        // The preset bar and menu button stay usable whatever the connection state.
        EXPECT_TRUE (presetBar()->isEnabled());
        EXPECT_FLOAT_EQ (presetBar()->getAlpha(), 1.0f);
        EXPECT_TRUE (childNamed ("MenuButton")->isEnabled());
        EXPECT_EQ (label ("searching").isVisible(), c.searching);
        EXPECT_EQ (label ("deviceIp").getText(), c.label);
    }
}

TEST_F (FrontPanelTest, AnEmptiedAddressBringsANewPresetBar)
{
    makeAvailable();
    auto* first = presetBar();

    state().setProperty (DEVICE_IP, "127.0.0.9", nullptr);
    // A change to another non-empty address keeps the same bar object.
    EXPECT_EQ (presetBar(), first) << "another address keeps the bar";

    state().setProperty (DEVICE_IP, "", nullptr);
    auto* second = presetBar();
    EXPECT_NE (second, first);
    EXPECT_EQ (childrenOfType<Gui::PresetPanel>().size(), 1u);
    EXPECT_EQ (second->getBounds(), juce::Rectangle<int> (80, 0, 2385, 50));
    // The replacement bar is added last and so sits in front, unlike the first bar, which is at
    // the back.
    EXPECT_EQ (panel->getChildren().getLast(), second) << "the new bar comes on top";
}

TEST_F (FrontPanelTest, NeedleFollowsTheCompressionLevel)
{
    // The target level changes at once; the drawn level moves towards it over time, hence the wait
    // of up to 10 s for it to pass 200.
    state().setProperty (COMP, 255, nullptr);

    EXPECT_FLOAT_EQ (needle().getTargetLevel(), 255.0f);
    EXPECT_TRUE (
        TestSupport::runMessageLoopUntil ([this] { return needle().getCurrentLevel() > 200.0f; }, 10000));

    state().setProperty (COMP, 0, nullptr);
    EXPECT_FLOAT_EQ (needle().getTargetLevel(), 0.0f);
}

TEST_F (FrontPanelTest, MeterImageNumberIsAddedOnlyWhenMissing)
{
    // Building the panel added meterImageNumber as an integer 0 because it was missing; a second
    // editor must leave an existing 3 alone.
    EXPECT_TRUE (state()["meterImageNumber"].isInt());
    EXPECT_EQ ((int)state()["meterImageNumber"], 0);

    state().setProperty ("meterImageNumber", 3, nullptr);
    OrvelEditor another (*processor, processor->apvts);

    EXPECT_EQ ((int)state()["meterImageNumber"], 3);
}

TEST_F (FrontPanelTest, DragsOnThePanelAndOnAKnobSetMouseDrag)
{
    makeAvailable();
    // A drag on empty panel area sets MOUSE_DRAG to a bool true, and the mouse-up clears it.
    panel->mouseDrag (TestSupport::mouseEventAt (*panel, { 10.0f, 200.0f }, true));
    EXPECT_TRUE (state()[MOUSE_DRAG].isBool());
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);

    panel->mouseUp (TestSupport::mouseEventAt (*panel, { 10.0f, 200.0f }, false));
    EXPECT_FALSE ((bool)state()[MOUSE_DRAG]);

    auto& slider = knobs()[0]->getSlider();
    // Dragging the first knob's slider upward by 50 pixels must both set MOUSE_DRAG and raise
    // parameter "1".
    TestSupport::dragSliderUp (slider, 50.0f, false);
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);
    EXPECT_GT (parameterValue ("1"), 0.0f) << "dragging up turns the knob";

    slider.mouseUp (TestSupport::mouseEventAt (slider, slider.getLocalBounds().getCentre().toFloat(), false));
    EXPECT_FALSE ((bool)state()[MOUSE_DRAG]);
}

TEST_F (FrontPanelTest, WorkPostedFromAnotherThreadIsDroppedWhenThePanelIsGone)
{
    // Starts from false so that setting true below is a real property change.
    state().setProperty (DEVICE_FINDER_SEARCHING, false, nullptr);
    const auto post = [this] (OrvelEditor& target)
    {
        // Calls the listener directly from a non-message thread, so the panel must post its work
        // to the message thread.
        std::thread other ([&] { target.valueTreePropertyChanged (state(), DEVICE_FINDER_SEARCHING); });
        other.join();
    };

    state().setProperty (DEVICE_FINDER_SEARCHING, true, nullptr);
    // Hidden by hand first, so its becoming visible shows that the posted work ran.
    label ("searching").setVisible (false);
    post (*panel);
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([this] { return label ("searching").isVisible(); }, 5000));

    // Work is posted and the panel destroyed before the loop runs it; the test passes if that work
    // does not touch the gone panel.
    post (*panel);
    panel.reset();
    TestSupport::runMessageLoopFor (100);
}

TEST_F (FrontPanelTest, ClosingWithPresetsStateChangesAndAStreamDoesNotTouchTheGonePanel)
{
    // A preset load replaces the state tree: the panel keeps following the
    // live tree, and its drags reach the tree the processor reads.
    makeAvailable();
    // Saving and loading a preset replaces the processor's state tree, which the panel must then
    // follow.
    processor->presetManager->savePreset ("Kept");
    processor->presetManager->loadPreset ("Kept");

    panel->mouseDrag (TestSupport::mouseEventAt (*panel, { 10.0f, 200.0f }, true));
    EXPECT_TRUE ((bool)state()[MOUSE_DRAG]);

    state().setProperty (DEVICE_IP, "", nullptr);
    EXPECT_EQ (label ("deviceIp").getText(), juce::String::fromUTF8 ("\xe2\x80\x94"));

    // After the panel is gone, state changes and a message-loop run must not reach it.
    panel.reset();
    state().setProperty (COMP, 100, nullptr);
    state().setProperty (DEVICE_IP, unit->getAddress(), nullptr);
    TestSupport::runMessageLoopFor (100);
}

TEST_F (FrontPanelTest, RefusalReasonOpensOneNoticeAtATime)
{
    // The notice opens as its own desktop window, which needs a display.
    if (!TestSupport::hasDisplay())
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    // Collects every desktop component that is an InfoWindow, whatever opened it.
    const auto openNotices = []
    {
        std::vector<InfoWindow*> notices;

        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* notice = dynamic_cast<InfoWindow*> (juce::Desktop::getInstance().getComponent (i)))
                notices.push_back (notice);

        return notices;
    };

    // An empty reason opens no notice.
    state().setProperty (YAV::ARBITRATION_REASON, "", nullptr);
    EXPECT_TRUE (openNotices().empty());

    state().setProperty (YAV::ARBITRATION_REASON, "The unit is bound to another instance.", nullptr);
    ASSERT_EQ (openNotices().size(), 1u);
    EXPECT_EQ (openNotices().front()->getName(), "Device unavailable");

    state().setProperty (YAV::ARBITRATION_REASON, "Another reason.", nullptr);
    // While a notice is open, a new reason opens no second one.
    EXPECT_EQ (openNotices().size(), 1u) << "a second notice waits for nobody: it is dropped";

    // The notice outlives the panel.
    panel.reset();
    // Destroying the panel leaves its notice open; only its close button removes it.
    ASSERT_EQ (openNotices().size(), 1u);
    openNotices().front()->closeButtonPressed();
    EXPECT_TRUE (openNotices().empty());
}

//==============================================================================
/** What the panel draws, by the pixels that show it. */
class FrontPanelPixelsTest : public FrontPanelTest
{
};

TEST_F (FrontPanelPixelsTest, PlateKnobsAndLabelsShowInTheDrawing)
{
    makeAvailable();
    const auto plateArea = juce::Rectangle<int> (0, 50, 2465, 400);
    const auto blackPlate = juce::Image (juce::Image::RGB, plateArea.getWidth(), plateArea.getHeight(), true);
    // The plate must differ from plain black in more than width times 40 pixels, 98,600 at a width
    // of 2465.
    EXPECT_GT (countDifferentPixels (snapshotOf (*panel, plateArea), blackPlate), plateArea.getWidth() * 40)
        << "the front plate is drawn";

    const auto knobArea = knobs()[0]->getBounds();
    setParameter ("1", 0.0f);
    // Running the loop for 50 ms lets the knob repaint with the new value before the snapshot.
    TestSupport::runMessageLoopFor (50);
    const auto atMinimum = snapshotOf (*panel, knobArea);
    setParameter ("1", 255.0f);
    TestSupport::runMessageLoopFor (50);
    const auto atMaximum = snapshotOf (*panel, knobArea);
    EXPECT_GT (countDifferentPixels (atMinimum, atMaximum), 200) << "the knob shows its value";

    // Clearing only CONNECTION makes the unit unreachable, so the same knob area is now drawn
    // dimmed.
    setConnection (unit->getAddress(), false, false, true);
    EXPECT_GT (countDifferentPixels (snapshotOf (*panel, knobArea), atMaximum), 200)
        << "an unreachable unit's knob is dimmed";

    const auto labelArea = label ("searching").getBounds();
    const auto notSearching = snapshotOf (*panel, labelArea);
    // Searching makes the label visible, so its area must change in more than 500 pixels.
    setConnection (unit->getAddress(), true, false, true);
    EXPECT_GT (countDifferentPixels (notSearching, snapshotOf (*panel, labelArea)), 500)
        << "\"Searching for device…\" shows";
}
} // namespace
