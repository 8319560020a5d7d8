/*
 * Checks the knob and switch texts from PanelValueText, the placement rule
 * ControlReadout::placeFor, and the read-out on a live front panel provided by FrontPanelOnScreen.
 * The panel tests drive controls with drags, keys, the wheel, hovering and presses, then look at
 * what the read-out shows, where it sits relative to its control, and that it hides again within
 * 10 s. A second editor on the same processor checks that only the editor where the gesture
 * happened shows a read-out.
 */
#include <gtest/gtest.h>

#include "editor/PanelValueText.h"
#include "support/FrontPanelOnScreen.h"

using TestSupport::mouseEventAt;
using TestSupport::runMessageLoopUntil;
using YAV::Control;

TEST (PanelValueText, KnobsReadOnThePrintedScaleAndInTheUnitsSteps)
{
    // Knob positions run 0 to 255: the first figure is the position on a 0 to 10 scale with one
    // decimal, the second the position rounded to a whole step, both clamped. 127.5 gives 127.5 /
    // 255 × 10 = 5.0 and 128; 159.375 gives 6.25, shown as 6.3, and 159; 161 also shows 6.3 but
    // 161; 25.49 gives 0.9996, shown as 1.0, and 25; -3 and 300 clamp to the ends.
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0.0 (0)" },      { 2.55, "0.1 (3)" },     { 127.5, "5.0 (128)" },  { 159.375, "6.3 (159)" },
        { 161.0, "6.3 (161)" },  { 254.9, "10.0 (255)" }, { 255.0, "10.0 (255)" }, { -3.0, "0.0 (0)" },
        { 300.0, "10.0 (255)" }, { 25.49, "1.0 (25)" },
    };

    for (const auto& [position, text] : cases)
        EXPECT_EQ (PanelValueText::forKnob (position), text) << position;

    EXPECT_EQ (PanelValueText::forSwitch (true), "On");
    EXPECT_EQ (PanelValueText::forSwitch (false), "Off");
}

TEST (ControlReadout, SitsBesideItsControlInsideThePanelNeverOverIt)
{
    using namespace YAV::FrontPanelPlaces;
    const juce::Rectangle<int> panelArea (0, 0, designWidth, designHeight);
    const juce::Point<int> size (150, 36);

    using Side = ControlReadout::NameSide;
    // NameSide is where a control's name is printed; the last two checks show the read-out going
    // to the opposite side when that side is free.
    std::vector<std::pair<juce::Rectangle<int>, Side>> controls;

    // The panel's own: upper knobs named above, lower ones and switches below.
    for (const auto& row : knobs)
        controls.push_back ({ { row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height },
                              row.bounds.y > designHeight / 2 ? Side::below : Side::above });

    for (const auto& row : switches)
        controls.push_back (
            { { row.bounds.x, row.bounds.y, row.bounds.width, row.bounds.height }, Side::below });

    // Controls where one way or more is blocked.
    controls.push_back ({ { 0, 0, 80, 80 }, Side::below });      // top-left corner: below
    controls.push_back ({ { 2400, 380, 65, 70 }, Side::above }); // bottom-right corner: above, pulled in
    controls.push_back ({ { 100, 10, 200, 430 }, Side::above }); // the panel's height: beside, right
    controls.push_back ({ { 2380, 10, 85, 430 }, Side::below }); // the same at the right edge: left

    for (const auto& [control, side] : controls)
    {
        const auto place = ControlReadout::placeFor (control, size, panelArea, side);
        // Every placement keeps the requested size, never overlaps its control, stays inside the
        // panel and stays near: for the 80 × 80 corner control the centres must be under 40 + 40 +
        // 150 = 230 apart.
        EXPECT_EQ (place.getWidth(), size.x);
        EXPECT_EQ (place.getHeight(), size.y);
        EXPECT_FALSE (place.intersects (control)) << control.toString() << " -> " << place.toString();
        EXPECT_TRUE (panelArea.contains (place)) << control.toString() << " -> " << place.toString();
        EXPECT_LT (place.getCentre().getDistanceFrom (control.getCentre()),
                   control.getWidth() / 2 + control.getHeight() / 2 + size.x)
            << "near its control: " << control.toString() << " -> " << place.toString();
    }

    // A control with room on all sides, so the chosen side follows from NameSide alone.
    const juce::Rectangle<int> middle (1000, 150, 100, 100);
    EXPECT_LT (ControlReadout::placeFor (middle, size, panelArea, Side::below).getBottom(), middle.getY())
        << "above, away from a name printed below";
    EXPECT_GT (ControlReadout::placeFor (middle, size, panelArea, Side::above).getY(), middle.getBottom())
        << "below, away from a name printed above";
}

//==============================================================================
using PanelReadout = TestSupport::FrontPanelOnScreen;

namespace
{
bool isBesideWithoutCovering (const ControlReadout& readout, const juce::Component& control)
{
    // Both getBounds results are compared directly, so the check assumes read-out and control are
    // laid out in the same parent.
    return readout.isVisible() && !readout.getBounds().intersects (control.getBounds()) &&
           readout.getParentComponent()->getLocalBounds().contains (readout.getBounds());
}
} // namespace

TEST_F (PanelReadout, ADragShowsTheValueBesideTheKnobUntilAMomentAfter)
{
    auto& lowBoost = knob ("Low Boost");
    auto& slider = lowBoost.getSlider();
    setPlainValue (Control::lowBoost, 0.0f);
    EXPECT_FALSE (readout().isVisible());

    // The drag is left open here, with mouseUp below, and the read-out must already follow the
    // knob's live value instead of the starting 0.0 (0).
    TestSupport::dragSliderUp (slider, 60.0f, false);
    EXPECT_EQ (readout().getShownControl(), &lowBoost);
    EXPECT_TRUE (isBesideWithoutCovering (readout(), lowBoost)) << readout().getBounds().toString();
    EXPECT_EQ (readout().getText(), PanelValueText::forKnob (plainValue (Control::lowBoost)));
    EXPECT_NE (readout().getText(), "0.0 (0)") << "it follows the drag";

    // The release point is where the drag ended, 60 pixels above the slider's centre.
    const auto end = slider.getLocalBounds().getCentre().toFloat().translated (0.0f, -60.0f);
    slider.mouseUp (mouseEventAt (slider, end, false));
    EXPECT_TRUE (readout().isVisible()) << "it stays a moment after the mouse lets go";
    // Hiding is delayed, so the message loop is pumped for up to 10 s until the read-out goes.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000));
}

TEST_F (PanelReadout, WheelAndKeysShowItToo)
{
    auto& attack = knob ("Attack");
    setPlainValue (Control::attack, 0.0f);

    // One key step up from 0 lands on a position that reads 0.1 (3), as 2.55 does in the table
    // above.
    EXPECT_TRUE (attack.getSlider().keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (readout().getText(), "0.1 (3)");
    EXPECT_TRUE (isBesideWithoutCovering (readout(), attack));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000))
        << "gone after the burst";

    auto& output = knob ("Output");
    // Fields in order: deltaX 0, deltaY 0.5, then not reversed, not smooth, not inertial.
    juce::MouseWheelDetails wheel{ 0.0f, 0.5f, false, false, false };
    output.getSlider().mouseWheelMove (mouseEventAt (output.getSlider(), { 97.0f, 90.0f }, false), wheel);
    EXPECT_EQ (readout().getShownControl(), &output);
    EXPECT_EQ (readout().getText(), PanelValueText::forKnob (plainValue (Control::output)));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000));
}

TEST_F (PanelReadout, HoverShowsKnobsSwitchesAndHeldKnobsByName)
{
    auto& release = knob ("Release");
    setPlainValue (Control::release, 127.5f);
    auto& slider = release.getSlider();
    const juce::Point<float> inside (97.0f, 90.0f);

    // The read-out's own mouse handlers are called with events made on the slider, at a point
    // inside it.
    readout().mouseEnter (mouseEventAt (slider, inside, false));
    EXPECT_EQ (readout().getText(), "5.0 (128)");
    EXPECT_TRUE (isBesideWithoutCovering (readout(), release));

    setPlainValue (Control::release, 25.5f);
    // 25.5 is 1.0 on the scale and rounds up to 26, where 25.49 above rounds to 25.
    EXPECT_EQ (readout().getText(), "1.0 (26)") << "a value from the host shows while the mouse rests there";

    // While the unit holds the knob its message replaces the value, and the value comes back when
    // the hold ends.
    setHeldOnUnit (Control::release, true);
    EXPECT_EQ (readout().getText(), "Held on the unit") << "the unit took the knob under the mouse";
    setHeldOnUnit (Control::release, false);
    EXPECT_EQ (readout().getText(), "1.0 (26)") << "and gave it back";

    setHeldOnUnit (Control::release, true);
    readout().mouseExit (mouseEventAt (slider, inside, false));
    readout().mouseEnter (mouseEventAt (slider, inside, false));
    EXPECT_EQ (readout().getText(), "Held on the unit");
    // A press on a held knob keeps the hold message in place.
    readout().mouseDown (mouseEventAt (slider, inside, true));
    EXPECT_EQ (readout().getText(), "Held on the unit") << "a refused drag says why";

    readout().mouseExit (mouseEventAt (slider, inside, false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000));

    auto& sixty = switchNamed ("60 Hz");
    readout().mouseEnter (mouseEventAt (sixty, { 40.0f, 40.0f }, false));
    EXPECT_EQ (readout().getText(), "Off");
    EXPECT_TRUE (isBesideWithoutCovering (readout(), sixty));
    setPlainValue (Control::sixtyHz, 1.0f);
    EXPECT_EQ (readout().getText(), "On");
    readout().mouseExit (mouseEventAt (sixty, { 40.0f, 40.0f }, false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000));
}

TEST_F (PanelReadout, ValuesFromElsewhereShowNothingAndASecondEditorKeepsItsOwn)
{
    // A second editor on the same processor and state, found through its own ControlReadout child.
    OrvelEditor second (*processor, processor->apvts);
    second.setBounds (panel->getLocalBounds());
    auto* secondReadout = TestSupport::findChild<ControlReadout> (second);
    ASSERT_NE (secondReadout, nullptr);

    setPlainValue (Control::hiBoost, 200.0f);
    // A value set from outside the panels, as automation would, shows no read-out.
    EXPECT_FALSE (readout().isVisible()) << "automation is no gesture on the panel";

    TestSupport::dragSliderUp (knob ("Hi Boost").getSlider(), 40.0f, false);
    EXPECT_TRUE (readout().isVisible());
    EXPECT_FALSE (secondReadout->isVisible()) << "the other editor's knob only follows";

    auto& slider = knob ("Hi Boost").getSlider();
    // Releasing the mouse ends the drag so the delayed hide can run.
    slider.mouseUp (mouseEventAt (slider, slider.getLocalBounds().getCentre().toFloat(), false));
    EXPECT_TRUE (runMessageLoopUntil ([&] { return !readout().isVisible(); }, 10000));
}

TEST_F (PanelReadout, ShowsOnScreenBelowAnUpperKnobAtThePanelsScale)
{
    // At scale 2 the snapshot below is taken in doubled pixels, so the white count measures the
    // scaled drawing.
    showAtScale (2.0f);
    auto& lowFreq = knob ("Low Freq");
    setPlainValue (Control::lowFreq, 0.0f);
    // End moves the knob to its top, which reads 10.0 (255).
    ASSERT_TRUE (lowFreq.getSlider().keyPressed (juce::KeyPress (juce::KeyPress::endKey)));

    // The read-out's white text on its dark box, drawn over the plate.
    const auto area = readout().getBounds();
    const auto picture = panel->createComponentSnapshot (area, true, 2.0f);
    int white = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getBrightness() > 0.9f)
                ++white;

    EXPECT_EQ (readout().getText(), "10.0 (255)");
    // Low Freq is an upper knob, named above, so the read-out goes below it.
    EXPECT_GT (area.getY(), lowFreq.getBottom()) << "below the knob, clear of its name printed above";
    // More than 150 pixels brighter than 0.9 show that the text was painted.
    EXPECT_GT (white, 150) << "its text is drawn";
}
