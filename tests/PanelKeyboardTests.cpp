/*
 * Checks the front panel's keyboard handling, first as a pure mapping from a key and a current
 * value to a target on a 0–255 scale, then on a panel shown on screen through the
 * FrontPanelOnScreen fixture. On screen, a run of keys on a knob must form one host gesture that
 * ends after a quiet pause, or at once when focus leaves, the unit disconnects or the editor
 * closes. Keys a control does not use return false from keyPressed so the host receives them.
 * Further tests cover space and enter on switches and the menu, tab order both ways, a focus ring
 * drawn at the display scale, and a click that leaves keyboard focus alone.
 */
#include <gtest/gtest.h>

#include "editor/LookAndFeelSlider.h"
#include "editor/PanelKnobSlider.h"
#include "support/FrontPanelOnScreen.h"

#include <optional>

using TestSupport::runMessageLoopUntil;
using YAV::Control;

namespace
{
// None of these presses carries a modifier; the shift and ctrl cases below build their own presses
// to show that a modifier hands an otherwise known key to the host.
const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey),
    left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey), pageUp (juce::KeyPress::pageUpKey),
    pageDown (juce::KeyPress::pageDownKey), home (juce::KeyPress::homeKey), end (juce::KeyPress::endKey),
    space (juce::KeyPress::spaceKey), enter (juce::KeyPress::returnKey);

/** Pixels of the focus ring's colour in a picture. */
int ringPixels (const juce::Image& picture)
{
    // The expected colour comes from the look-and-feel itself, so the count follows any change to
    // that colour.
    const auto ring = juce::Colour (LookAndFeelSlider::focusRingColour);
    int count = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto p = picture.getPixelAt (x, y);

            // A pixel counts when the summed red, green and blue differences stay under 40, with
            // alpha ignored; a pixel off by 10 in each channel (sum 30) counts, one off by 15 in
            // each (sum 45) does not, so only near-solid ring pixels are counted.
            if (std::abs (p.getRed() - ring.getRed()) + std::abs (p.getGreen() - ring.getGreen()) +
                    std::abs (p.getBlue() - ring.getBlue()) <
                40)
                ++count;
        }

    return count;
}
} // namespace

// targetForKey is static, so the scale rules are checked without any component, over a 0 to 255
// range.
TEST (PanelKnobSlider, KeysLandOnThePrintedScale)
{
    struct Case
    {
        const char* what;
        juce::KeyPress key;
        double from;
        // An empty target means the knob leaves the key alone and keyPressed should return false.
        std::optional<double> to;
    };

    // Arrows step by 2.55 (a hundredth of 255) and pages by 25.5 (a tenth), snapping to the next
    // grid point in the key's direction: up from 3.0 lands on 5.1, down from 3.0 on 2.55, page up
    // from 30 on 51. A value rounded through float, such as (double)2.55f, still counts as on its
    // mark, so it moves a full step. Results clamp to 0 and 255.
    const Case cases[] = {
        { "up: a tenth of the scale", up, 0.0, 2.55 },
        { "right as up", right, 0.0, 2.55 },
        { "up from between marks: the next tenth", up, 3.0, 5.1 },
        { "up from a float's tenth: a whole step on", up, (double)2.55f, 5.1 },
        { "down from a float's tenth: a whole step back", down, (double)5.1f, 2.55 },
        { "down from between marks: the tenth below", down, 3.0, 2.55 },
        { "left as down", left, 2.55, 0.0 },
        { "down stops at 0", down, 0.0, 0.0 },
        { "up stops at 255", up, 254.0, 255.0 },
        { "page up: a whole number", pageUp, 0.0, 25.5 },
        { "page up from between marks", pageUp, 30.0, 51.0 },
        { "page down from between marks", pageDown, 30.0, 25.5 },
        { "page up stops at 255", pageUp, 250.0, 255.0 },
        { "home", home, 100.0, 0.0 },
        { "end", end, 100.0, 255.0 },
        { "space is the host's", space, 100.0, std::nullopt },
        { "a letter is the host's", juce::KeyPress ('a'), 100.0, std::nullopt },
        { "shift+up is the host's",
          juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0), 100.0, std::nullopt },
        { "ctrl+home is the host's",
          juce::KeyPress (juce::KeyPress::homeKey, juce::ModifierKeys::ctrlModifier, 0), 100.0,
          std::nullopt },
    };

    for (const auto& c : cases)
    {
        const auto to = PanelKnobSlider::targetForKey (c.key, c.from, 0.0, 255.0);
        // Checking presence first with ASSERT stops the case before *c.to would be read on a
        // mismatch.
        ASSERT_EQ (to.has_value(), c.to.has_value()) << c.what;

        if (to)
        {
            // The 1e-6 tolerance absorbs the rounding in multiples of 2.55 such as 5.1.
            EXPECT_NEAR (*to, *c.to, 1.0e-6) << c.what;
        }
    }
}

//==============================================================================
using PanelKeyboard = TestSupport::FrontPanelOnScreen;

TEST_F (PanelKeyboard, EveryKeyReachesTheHostAndEachBurstIsOneGesture)
{
    // The knob's inner slider receives the keys; the gesture counter watches the host parameter
    // behind it.
    auto& slider = knob ("Low Boost").getSlider();
    TestSupport::GestureCounter gestures (parameter (Control::lowBoost));
    setPlainValue (Control::lowBoost, 100.0f);

    // One burst: every key the knob knows, in a row.
    const std::pair<juce::KeyPress, float> burst[] = {
        { up, 102.0f },     { right, 104.55f },   { down, 102.0f }, { left, 99.45f }, { pageUp, 102.0f },
        { pageUp, 127.5f }, { pageDown, 102.0f }, { end, 255.0f },  { home, 0.0f }
    };

    // Each expected value follows the grid from 100: up goes to 102 (40 × 2.55), right to 104.55,
    // down back to 102, left to 99.45, page up to 102 (4 × 25.5), page up to 127.5, page down to
    // 102, then end and home to 255 and 0.
    for (const auto& [key, expected] : burst)
    {
        EXPECT_TRUE (slider.keyPressed (key)) << key.getTextDescription();
        // The 0.006 tolerance allows for the value read back from the parameter as a float rather
        // than the exact double target.
        EXPECT_NEAR (plainValue (Control::lowBoost), expected, 0.006f) << key.getTextDescription();
    }

    // These checks run before any message loop turn, so the gesture is still open right after the
    // last key.
    EXPECT_EQ (gestures.begins, 1) << "the burst began once, with its first key";
    EXPECT_EQ (gestures.ends, 0) << "a burst lasts while keys keep coming";

    // The end comes only once the message loop runs and finds no more keys; 10 seconds is the
    // longest wait before the test fails.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return gestures.ends == 1; }, 10000)) << "a quiet moment ends it";
    EXPECT_EQ (gestures.begins, 1);

    // The next key is a gesture of its own.
    EXPECT_TRUE (slider.keyPressed (up));
    // Once the previous gesture has ended, a single key opens a new one, which then closes after
    // its own pause.
    EXPECT_EQ (gestures.begins, 2);
    ASSERT_TRUE (runMessageLoopUntil ([&] { return gestures.ends == 2; }, 10000));

    // Keys the knob does not use reach the host untouched.
    EXPECT_FALSE (slider.keyPressed (space));
    EXPECT_FALSE (slider.keyPressed (juce::KeyPress ('z')));
    // Keys the knob does not handle open no gesture.
    EXPECT_EQ (gestures.begins, 2);
}

TEST_F (PanelKeyboard, ABurstCutShortByFocusLossAVanishingUnitOrClosingStillEnds)
{
    auto& slider = knob ("Threshold").getSlider();
    TestSupport::GestureCounter gestures (parameter (Control::threshold));

    // The knob must hold focus itself, because moving focus away is what should end the gesture.
    slider.grabKeyboardFocus();
    ASSERT_TRUE (slider.hasKeyboardFocus (false));
    EXPECT_TRUE (slider.keyPressed (pageUp));
    knob ("Attack").getSlider().grabKeyboardFocus();
    EXPECT_EQ (gestures.begins, 1);
    // This is checked straight after the focus move, with no message loop turn, so the end is
    // immediate rather than left to the pause.
    EXPECT_EQ (gestures.ends, 1) << "the focus left: the gesture ends at once";

    // The unit goes away mid-burst: the panel disables its knobs.
    slider.grabKeyboardFocus();
    EXPECT_TRUE (slider.keyPressed (pageUp));
    EXPECT_EQ (gestures.begins, 2);
    // Clearing UDP_CONNECTED in the shared state is how the panel learns the unit has gone; the
    // knob is disabled and the open gesture ends in the same call.
    state().setProperty (StateIdentifiers::UDP_CONNECTED, false, nullptr);
    EXPECT_FALSE (slider.isEnabled());
    EXPECT_EQ (gestures.ends, 2) << "the unit vanished: the gesture ends at once";
    EXPECT_FALSE (slider.keyPressed (pageUp)) << "a disabled knob leaves its keys to the host";
    // Reconnecting enables the knob again, so the next page up is handled and starts a third
    // gesture.
    state().setProperty (StateIdentifiers::UDP_CONNECTED, true, nullptr);

    EXPECT_TRUE (slider.keyPressed (pageUp));
    EXPECT_EQ (gestures.begins, 3);
    closeWindow();
    panel.reset();
    // Closing the window and destroying the panel while the gesture is open must still close it,
    // so the host never keeps an unmatched begin.
    EXPECT_EQ (gestures.ends, 3) << "the editor closed in a burst: the host still hears its end";
}

TEST_F (PanelKeyboard, AKnobHeldOnTheUnitLeavesItsKeysToTheHost)
{
    setPlainValue (Control::ratio, 40.0f);
    // While the unit holds the knob, a key must change neither the value (still 40) nor start a
    // gesture.
    setHeldOnUnit (Control::ratio, true);
    TestSupport::GestureCounter gestures (parameter (Control::ratio));

    EXPECT_FALSE (knob ("Ratio").getSlider().keyPressed (up));
    EXPECT_FLOAT_EQ (plainValue (Control::ratio), 40.0f);
    EXPECT_EQ (gestures.begins, 0);
}

TEST_F (PanelKeyboard, SpaceAndEnterToggleASwitchAndOpenTheMenu)
{
    auto& bypass = switchNamed ("Bypass");
    ASSERT_FLOAT_EQ (plainValue (Control::bypass), 0.0f);

    EXPECT_TRUE (bypass.keyPressed (space));
    // The switch's value changes on a later message loop turn, so the test waits for it instead of
    // reading it straight after the key.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return plainValue (Control::bypass) == 1.0f; }, 10000));
    EXPECT_TRUE (bypass.keyPressed (enter));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return plainValue (Control::bypass) == 0.0f; }, 10000));
    // A switch handles only space and enter; an arrow returns false.
    EXPECT_FALSE (bypass.keyPressed (up)) << "arrows are the host's on a switch";

    for (const auto& key : { space, enter })
    {
        EXPECT_TRUE (menuButton().keyPressed (key));
        // dismissAllActiveMenus returns true only when a menu was open, so this waits for the menu
        // to appear and closes it in the same step, leaving nothing open for the next key.
        EXPECT_TRUE (runMessageLoopUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 10000))
            << key.getTextDescription() << " opens the menu";
    }
}

TEST_F (PanelKeyboard, TabWalksThePanelInOrderBothWays)
{
    const juce::StringArray panelOrder{
        "Save preset", "Previous preset", "Preset",    "Next preset", "Delete preset", "Menu",  "Bypass",
        "Low Boost",   "Low Freq",        "High Freq", "Hi Boost",    "Output",        "60 Hz", "120 Hz",
        "Threshold",   "Attack",          "Release",   "Ratio",       "Routing"
    };

    // A freshly opened editor must not hold focus, or it would keep keys from the host.
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr)
        << "an editor that opens takes no keys from the host";

    juce::KeyboardFocusTraverser traverser;
    // The traverser's default component is where tab order begins; the walk starts there.
    auto* first = traverser.getDefaultComponent (window.get());
    ASSERT_NE (first, nullptr);
    first->grabKeyboardFocus();

    const auto focusedTitle = []
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        if (focused == nullptr)
            return juce::String ("(nothing)");

        // Controls without a title are named by their description so every stop in the walk has a
        // readable name.
        return focused->getTitle().isNotEmpty() ? focused->getTitle() : focused->getDescription();
    };

    juce::StringArray forwards{ focusedTitle() };

    // size() − 1 moves from the first control visit every control once, ending on the last.
    for (int i = 1; i < panelOrder.size(); ++i)
    {
        juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (true);
        forwards.add (focusedTitle());
    }

    EXPECT_EQ (forwards.joinIntoString (", "), panelOrder.joinIntoString (", "));

    // The backward walk starts where the forward one ended; inserting each name at the front
    // rebuilds the list in panel order when the reverse walk is correct.
    juce::StringArray backwards{ focusedTitle() };

    for (int i = 1; i < panelOrder.size(); ++i)
    {
        juce::Component::getCurrentlyFocusedComponent()->moveKeyboardFocusToSibling (false);
        backwards.insert (0, focusedTitle());
    }

    EXPECT_EQ (backwards.joinIntoString (", "), panelOrder.joinIntoString (", "));
}

TEST_F (PanelKeyboard, TheFocusedControlWearsARingAtThePanelsScale)
{
    auto& lowFreq = knob ("Low Freq");
    auto& routing = switchNamed ("Routing");

    // Both passes use the same controls; the second doubles the scale to show the ring is drawn at
    // display resolution.
    for (const auto scale : { 1.0f, 2.0f })
    {
        showAtScale (scale);
        // The snapshot is taken at the display scale, so counted pixels grow with the square of
        // the scale.
        const auto pixelsOf = [&] (juce::Component& c)
        { return ringPixels (c.createComponentSnapshot (c.getLocalBounds(), true, scale)); };

        // Fewer than 20 matching pixels is treated as no ring.
        EXPECT_LT (pixelsOf (lowFreq), 20) << "no ring without the focus, scale " << scale;
        EXPECT_LT (pixelsOf (routing), 20) << "no ring without the focus, scale " << scale;

        lowFreq.getSlider().grabKeyboardFocus();
        ASSERT_TRUE (lowFreq.getSlider().hasKeyboardFocus (false));
        const auto knobRing = pixelsOf (lowFreq);

        // A 3-unit ring round the knob: about 3 x 2 pi x 88 units at scale 1,
        // four times as many pixels at twice the scale.
        EXPECT_GT (knobRing, (int)(1200 * scale * scale)) << "scale " << scale;
        EXPECT_LT (knobRing, (int)(2400 * scale * scale)) << "scale " << scale;

        routing.grabKeyboardFocus();
        // A switch's ring must pass 400 pixels per scale unit squared, 1600 at scale 2.
        EXPECT_GT (pixelsOf (routing), (int)(400 * scale * scale)) << "scale " << scale;
        // Giving focus to the switch must also take the ring off the knob.
        EXPECT_LT (pixelsOf (lowFreq), 20) << "the ring went with the focus";
        // The preset bar's buttons wear it too, round their own edge.
        auto& save = *TestSupport::findButton (*panel, "Save");
        // The Save button's bounds are converted to panel coordinates and grown by 4 on every
        // side, so a ring drawn round the button's edge falls inside the snapshot.
        const juce::Rectangle<int> saveArea (panel->getLocalArea (&save, save.getLocalBounds()).expanded (4));
        const auto barPixels = [&]
        { return ringPixels (panel->createComponentSnapshot (saveArea, true, scale)); };
        EXPECT_LT (barPixels(), 20);
        save.grabKeyboardFocus();
        // The threshold is the area's perimeter times the scale squared; a 40 by 20 button grows
        // to 48 by 28, giving 152 pixels at scale 1 and 608 at scale 2.
        EXPECT_GT (barPixels(), (int)(2 * (saveArea.getWidth() + saveArea.getHeight()) * scale * scale))
            << "scale " << scale;
        // Focus is released so the next scale begins with no ring anywhere.
        save.giveAwayKeyboardFocus();
    }
}

TEST_F (PanelKeyboard, AClickOnAControlLeavesTheKeysToTheHost)
{
    // Clicks go through the native peer so they take the framework's full route, including any
    // focus change, rather than calling mouseDown directly.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    // A click as the window system delivers it, at a control's centre.
    const auto clickAt = [&] (juce::Component& control)
    {
        // The control's centre is converted into window coordinates, which is what the peer
        // expects.
        const auto centre = window->getLocalPoint (&control, control.getLocalBounds().getCentre()).toFloat();
        const auto send = [&] (juce::ModifierKeys buttons)
        {
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, buttons,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        };
        send (juce::ModifierKeys::leftButtonModifier);
        // Empty modifiers at the same point deliver the release that ends the click.
        send ({});
    };

    const auto focusIsInPanel = [&]
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // Focus counts as taken only when it sits on the panel or one of its children.
        return focused != nullptr && panel->isParentOf (focused);
    };

    // Where the framework would take the focus for a control that asked for
    // it: the press reaches the control.
    struct PressCounter : juce::MouseListener
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        int presses = 0;
    };

    for (auto* control : std::initializer_list<juce::Component*>{ &switchNamed ("Bypass"), &knob ("Output") })
    {
        // A control takes clicks only while its unit is reachable; on a busy
        // machine the quiet unit's heartbeat may lapse and be checked again.
        ASSERT_TRUE (
            runMessageLoopUntil ([&] { return control->isEnabled() && control->isShowing(); }, 10000))
            << control->getTitle() << " never took clicks";
        PressCounter counter;
        // The listener also receives events for the control's children, so a press landing on an
        // inner slider still counts.
        control->addMouseListener (&counter, true);
        clickAt (*control);
        // The listener is removed before the local counter is destroyed at the end of each pass.
        control->removeMouseListener (&counter);

        EXPECT_EQ (counter.presses, 1) << control->getTitle() << ": the click reached it";
        // The press reached the control, yet focus must stay outside the panel so keys keep going
        // to the host.
        EXPECT_FALSE (focusIsInPanel()) << control->getTitle() << " clicked takes no keys";
    }
}
