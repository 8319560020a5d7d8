/*
 * Tests the plug-in editor against a simulated unit that reports its knobs. Helpers find the
 * OrvelEditor panel inside the host-facing editor, along with its knob sliders and its address
 * label, and compare snapshots pixel by pixel. The fixture starts a unit, lets a subclass change
 * it, opens the editor and waits until the link runs and PLUGIN_INIT has cleared. The tests cover
 * the knobs following the unit, a drag reaching the unit, dimming while the unit is gone, the
 * override lamp across a preset load, the preset bar, and editors opened and closed repeatedly
 * during searches.
 */
#include <gtest/gtest.h>

#include "ConnectionTestSupport.h"

#include "editor/OrvelEditor.h"
#include "editor/SliderWithOverrideLED.h"
#include "editor/WrappedOrvelEditor.h"
#include "gui/PresetPanel.h"
#include "support/Display.h"
#include "support/SimulatedUnits.h"

// The plug-in window against a simulated unit that streams at 20 Hz, opened
// the way a host opens it (createEditor), so the instance searches for its
// unit by broadcast: these run in the namespace test program only.

using namespace StateIdentifiers;
using namespace ConnectionTestSupport;

namespace
{
// Every other helper here reaches the panel through this lookup, so a missing panel shows up as a
// failure in whichever test called it.
OrvelEditor& panelOf (juce::AudioProcessorEditor& editor)
{
    auto* panel = TestSupport::findChild<OrvelEditor> (editor);
    EXPECT_NE (panel, nullptr);
    return *panel;
}

// Only the panel's direct children are collected, in child order, so index 0 is the first knob
// among them; knobSlider indexes into this list.
std::vector<YAV::SliderWithOverrideLED*> knobsOf (juce::AudioProcessorEditor& editor)
{
    std::vector<YAV::SliderWithOverrideLED*> knobs;

    for (auto* child : panelOf (editor).getChildren())
        if (auto* knob = dynamic_cast<YAV::SliderWithOverrideLED*> (child))
            knobs.push_back (knob);

    return knobs;
}

juce::String addressShown (juce::AudioProcessorEditor& editor)
{
    auto* label = TestSupport::findChild<juce::Label> (panelOf (editor), [] (juce::Label& l)
                                                       { return l.getName() == "deviceIp"; });
    // A missing label yields readable text, so the equality check fails with a message instead of
    // an empty string.
    return label != nullptr ? label->getText() : juce::String ("(no label)");
}

// A knob counts as enabled only if it is enabled and fully opaque, since the dimmed state lowers
// alpha to 0.5. With no knobs at all, the result is true.
bool controlsEnabled (juce::AudioProcessorEditor& editor)
{
    for (auto* knob : knobsOf (editor))
        if (!knob->isEnabled() || knob->getAlpha() < 1.0f)
            return false;

    return true;
}

// The loop runs over the size of a, so b must be at least that large; the callers snapshot the
// same bounds twice.
int countDifferentPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;

    return count;
}

/** A processor with its editor open, bound to a unit that streams its knobs. */
class EditorOnUnitTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();

        if (IsSkipped())
            return;

        // Knob 1 starts at 40, which is the value the first test expects slider 0 to show.
        unit = startUnit ("127.0.0.2", "ORV-PANEL1", 19202);
        ASSERT_NE (unit, nullptr);
        unit->setKnob (1, 40.0f);
        // Runs before the editor opens, so whatever a subclass sets is already present in the
        // unit's first report after binding.
        prepareUnit (*unit);

        editor = openEditor (processor);
        ASSERT_NE (dynamic_cast<WrappedOrvelEditor*> (editor.get()), nullptr);
        ASSERT_TRUE (
            waitWhileTimePasses ({ &processor }, [&] { return isLinkRunning (processor, "127.0.0.2"); }));
        // Waits until the link is up and PLUGIN_INIT has cleared before any test touches the
        // knobs.
        ASSERT_TRUE (waitFor ([&] { return !(bool)stateOf (processor, PLUGIN_INIT); }));

        // Changes within 50 ms of the unit's own values count as their echo.
        TestSupport::runMessageLoopFor (300);
    }

    void TearDown() override
    {
        // Teardown runs in reverse order of creation: editor, then unit, then the base fixture.
        editor.reset();
        unit.reset();
        LinkTest::TearDown();
    }

    /** The unit as it is before the instance binds it. */
    virtual void prepareUnit (Sim::SimulatedUnit&) {}

    juce::Slider& knobSlider (int row) { return knobsOf (*editor)[(size_t)row]->getSlider(); }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    ProcessorUnderTest processor;
    Editor editor;
};

//==============================================================================
TEST_F (EditorOnUnitTest, PanelFollowsTheUnitsKnobsAndShowsItsAddress)
{
    auto& panel = panelOf (*editor);
    // The bounds are in panel coordinates, which is what createComponentSnapshot on the panel
    // expects.
    const auto knobArea = knobsOf (*editor)[0]->getBounds();

    ASSERT_TRUE (waitFor ([&] { return knobSlider (0).getValue() == 40.0; }, 5000));
    EXPECT_EQ (addressShown (*editor), "127.0.0.2");
    EXPECT_TRUE (controlsEnabled (*editor));
    const auto before = panel.createComponentSnapshot (knobArea, true, 1.0f);

    unit->setKnob (1, 230.0f);

    EXPECT_TRUE (waitFor ([&] { return knobSlider (0).getValue() == 230.0; }, 5000));
    // Over 200 changed pixels inside the knob's area between the values 40 and 230 shows that the
    // knob was redrawn, not just that its value changed.
    EXPECT_GT (countDifferentPixels (before, panel.createComponentSnapshot (knobArea, true, 1.0f)), 200)
        << "the knob is drawn at the unit's value";
}

TEST_F (EditorOnUnitTest, DraggingAKnobSendsItAndHoldsBackTheUnitsStream)
{
    auto& slider = knobSlider (0);
    unit->clearRequestLog();

    // The mouse is left down here, since mouseUp is sent explicitly at the end of the test, so
    // MOUSE_DRAG is still set for the checks that follow.
    TestSupport::dragSliderUp (slider, 60.0f, false);
    EXPECT_TRUE ((bool)stateOf (processor, MOUSE_DRAG));
    const auto dragged = (float)slider.getValue();
    EXPECT_GT (dragged, 40.0f);

    ASSERT_TRUE (waitFor (
        [&]
        {
            // Passes once any request carries key "1" within 0.01 of the dragged value.
            for (const auto& request : TestSupport::knobRequestPairs (unit->getRequestLog()))
                if (request.count ("1") != 0 && std::abs (request.at ("1") - dragged) < 0.01f)
                    return true;

            return false;
        },
        5000))
        << unit->getRequestLog().joinIntoString (" ") << " dragged to " << dragged;

    // The unit's stream still reports the old value meanwhile; the held knob stays put.
    TestSupport::runMessageLoopFor (300);
    // The unit keeps streaming 40 during this time, but the held slider keeps the dragged value.
    EXPECT_NEAR (slider.getValue(), dragged, 0.01);

    slider.mouseUp (TestSupport::mouseEventAt (slider, slider.getLocalBounds().getCentre().toFloat(), false));
    EXPECT_FALSE ((bool)stateOf (processor, MOUSE_DRAG));
}

TEST_F (EditorOnUnitTest, ControlsDimWhileTheUnitIsGoneAndComeBackWithIt)
{
    unit->stop();

    // The unit stopping must first disable the knobs, and then the processor starts searching
    // again.
    ASSERT_TRUE (waitFor ([&] { return !controlsEnabled (*editor); }, 10000));
    EXPECT_TRUE (waitFor ([&] { return (bool)stateOf (processor, DEVICE_FINDER_SEARCHING); }, 10000));
    EXPECT_NEAR (knobsOf (*editor)[0]->getAlpha(), 0.5f, 0.01f);

    ASSERT_TRUE (unit->restartAt ("127.0.0.2"));

    EXPECT_TRUE (waitWhileTimePasses ({ &processor }, [&] { return controlsEnabled (*editor); }));
    EXPECT_EQ (addressShown (*editor), "127.0.0.2");
}

/** The unit holds "Low Boost" by hand from before the instance binds it. */
class EditorOnHeldKnobTest : public EditorOnUnitTest
{
protected:
    // The override is on before binding, so the lamp must come from the unit's first report rather
    // than from a change.
    void prepareUnit (Sim::SimulatedUnit& u) override { u.setOverride (1, true); }

    bool lampLit()
    {
        auto* knob = knobsOf (*editor)[0];
        // Samples the single pixel 7 px in from the knob's bottom-right corner, where the override
        // LED is drawn.
        const auto centre = knob->getBounds().getBottomRight().translated (-7, -7);
        const auto pixel =
            panelOf (*editor).createComponentSnapshot ({ centre.x, centre.y, 1, 1 }, true, 1.0f);
        const auto colour = pixel.getPixelAt (0, 0);
        // Strongly red counts as lit: red above 200 with green and blue under 60. The pixel must
        // also agree with the LED's visibility.
        const bool red = colour.getRed() > 200 && colour.getGreen() < 60 && colour.getBlue() < 60;
        EXPECT_EQ (red, knob->getOverrideLED().isVisible());
        return red;
    }
};

TEST_F (EditorOnHeldKnobTest, TheLampShowsTheUnitsHandFromTheBindOnAndAfterAPresetLoad)
{
    ASSERT_TRUE (waitFor ([&] { return lampLit(); }, 5000)) << "lit from the unit's first report";

    auto& slider = knobSlider (0);
    const auto held = slider.getValue();
    TestSupport::dragSliderUp (slider, 60.0f);
    // The value must not move at all, because a knob held by the unit ignores the drag.
    EXPECT_EQ (slider.getValue(), held) << "a knob under the unit's hand cannot be dragged";

    // The unit's data stays the same: nothing is reported again after a load.
    processor.presetManager->savePreset ("Held");
    // Saving and reloading the same preset replaces the state tree, while the unit sends nothing
    // new, so the lamp must carry over.
    processor.presetManager->loadPreset ("Held");
    TestSupport::runMessageLoopFor (300);
    EXPECT_TRUE (lampLit()) << "still lit after a preset load";

    unit->setOverride (1, false);
    EXPECT_TRUE (waitFor ([&] { return !lampLit(); }, 5000))
        << "the unit letting go reaches the new tree's lamp";
    unit->setOverride (1, true);
    EXPECT_TRUE (waitFor ([&] { return lampLit(); }, 5000));
}

TEST_F (EditorOnUnitTest, PresetBarStepsThroughPresetsAndTheUnitGetsTheirValues)
{
    setParameter (processor, 3, 77.0f);
    processor.presetManager->savePreset ("Low");
    // After the second save "High" is current, which is why "<" lands on "Low".
    setParameter (processor, 3, 150.0f);
    processor.presetManager->savePreset ("High");
    unit->clearRequestLog();

    auto* bar = TestSupport::findChild<Gui::PresetPanel> (panelOf (*editor));
    ASSERT_NE (bar, nullptr);

    // "High" is current and first of the two: "<" wraps round to "Low".
    auto* previous = TestSupport::findButton (*bar, "<");
    ASSERT_NE (previous, nullptr);
    previous->triggerClick();

    // Exact float equality holds because 77 was set exactly and comes back unchanged from the
    // preset.
    ASSERT_TRUE (waitFor ([&] { return parameterValue (processor, 3) == 77.0f; }, 5000));
    EXPECT_TRUE (waitFor (
        [&]
        {
            for (const auto& request : TestSupport::knobRequestPairs (unit->getRequestLog()))
                if (request.count ("3") != 0 && request.at ("3") == 77.0f)
                    return true;

            return false;
        },
        5000))
        << unit->getRequestLog().joinIntoString (" ");
    EXPECT_EQ (processor.presetManager->currentPresetName.toString(), "Low");
}

//==============================================================================
using EditorLifetimeTest = LinkTest;

TEST_F (EditorLifetimeTest, EditorsOpenAndCloseDuringSearchesManyAtOnce)
{
    auto unit = startUnit ("127.0.0.2", "ORV-PANEL2", 19203);
    ASSERT_NE (unit, nullptr);

    std::vector<std::unique_ptr<ProcessorUnderTest>> processors;

    for (int i = 0; i < 3; ++i)
        processors.push_back (std::make_unique<ProcessorUnderTest>());

    // In round 0 the wait is 0 ms, so the editors close at once, mid-search. Later rounds keep
    // them open up to 420 ms.
    for (int round = 0; round < 8; ++round)
    {
        std::vector<Editor> editors;

        for (auto& processor : processors)
        {
            editors.push_back (openEditor (*processor));
            // Advancing each processor's clock by 5000 pushes it into a search while its editor is
            // open.
            processor->advanceClock (5000);
        }

        // Close some at once, mid-search, others after a while.
        TestSupport::runMessageLoopFor (round * 60);
        editors.clear();
    }

    // Posted work of the closed editors finds nothing to call.
    for (auto& processor : processors)
    {
        // A further clock step lets work posted by closed editors run; a fresh editor must still
        // open.
        processor->advanceClock (5000);
        auto editor = openEditor (*processor);
        EXPECT_NE (editor, nullptr);
    }

    TestSupport::runMessageLoopFor (500);
    // The processors are destroyed before the unit, because the unit is declared first in the
    // test.
    processors.clear();
}
} // namespace
