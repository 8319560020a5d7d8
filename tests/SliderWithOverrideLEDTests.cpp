/*
 * Checks the knob widget that pairs a slider with an override lamp. It watches a knob's PARAM
 * tree, and while that tree's MANUAL_OVERRIDE child has its flag set, the lamp shows in the
 * bottom-right corner and the slider is disabled. The tests change the flag, add and remove the
 * child, switch the widget to another tree or to none, and write the flag from another thread.
 * They then check visibility, enabled state, lamp bounds and snapshot pixels.
 */
#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "editor/SliderWithOverrideLED.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace
{
/** One knob's "PARAM" child as the state holds it, with the override child
    the processor adds when the unit reports its data. */
struct KnobTree
{
    // The flag lives as a property of the same name on a child of that type, and starts off.
    KnobTree()
    {
        param.setProperty ("id", "1", nullptr);
        param.setProperty ("value", 0.0f, nullptr);
        override.setProperty (StateIdentifiers::MANUAL_OVERRIDE, false, nullptr);
        param.appendChild (override, nullptr);
    }

    // Writes only the child's property, so the widget has to hear changes below the PARAM node.
    void setOverride (bool on) { override.setProperty (StateIdentifiers::MANUAL_OVERRIDE, on, nullptr); }

    juce::ValueTree param{ "PARAM" };
    juce::ValueTree override{ StateIdentifiers::MANUAL_OVERRIDE };
};

juce::Colour pixelAt (juce::Component& component, int x, int y)
{
    // A snapshot at scale 1 with children included, so the lamp's own pixels appear in it.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}
} // namespace

TEST (SliderWithOverrideLED, LampAndSliderFollowTheOverrideFlag)
{
    KnobTree tree;
    YAV::SliderWithOverrideLED knob (tree.param);
    knob.setSize (194, 179);

    EXPECT_FALSE (knob.getOverrideLED().isVisible());
    EXPECT_TRUE (knob.getSlider().isEnabled());
    EXPECT_EQ (knob.getSlider().getBounds(), knob.getLocalBounds());

    tree.setOverride (true);
    EXPECT_TRUE (knob.getOverrideLED().isVisible());
    // The lamp is 10 by 10 and sits 2 px in from the right and bottom: 194 - 12 = 182, 179 - 12 =
    // 167.
    EXPECT_EQ (knob.getOverrideLED().getBounds(), juce::Rectangle<int> (182, 167, 10, 10));
    EXPECT_FALSE (knob.getSlider().isEnabled());
    // 187, 172 is the lamp's centre, 5 px into it each way.
    EXPECT_EQ (pixelAt (knob, 187, 172), juce::Colour (0xffff0000));

    tree.setOverride (false);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());
    EXPECT_TRUE (knob.getSlider().isEnabled());
    EXPECT_NE (pixelAt (knob, 187, 172), juce::Colour (0xffff0000));
}

TEST (SliderWithOverrideLED, LampMovesWithTheWidgetWhileLit)
{
    KnobTree tree;
    YAV::SliderWithOverrideLED knob (tree.param);
    knob.setSize (194, 179);
    tree.setOverride (true);

    knob.setSize (100, 50);
    // The same corner rule on the new size: 100 - 12 = 88 and 50 - 12 = 38.
    EXPECT_EQ (knob.getOverrideLED().getBounds(), juce::Rectangle<int> (88, 38, 10, 10));
}

TEST (SliderWithOverrideLED, FlagAlreadySetBeforeConstructionShowsAtOnce)
{
    KnobTree tree;
    tree.setOverride (true);

    YAV::SliderWithOverrideLED knob (tree.param);
    knob.setSize (194, 179);

    EXPECT_TRUE (knob.getOverrideLED().isVisible());
    EXPECT_FALSE (knob.getSlider().isEnabled());
    EXPECT_EQ (pixelAt (knob, 187, 172), juce::Colour (0xffff0000));
}

TEST (SliderWithOverrideLED, FlagChildAddedOrRemovedIsFollowed)
{
    // The processor adds the flag's child, already set, with the unit's first
    // report: no property changes on the knob's tree after that.
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", "1", nullptr);
    YAV::SliderWithOverrideLED knob (param);
    knob.setSize (194, 179);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());

    juce::ValueTree flag (StateIdentifiers::MANUAL_OVERRIDE);
    flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, true, nullptr);
    param.appendChild (flag, nullptr);
    EXPECT_TRUE (knob.getOverrideLED().isVisible());
    EXPECT_FALSE (knob.getSlider().isEnabled());

    // Another kind of child says nothing about the override.
    param.appendChild (juce::ValueTree ("OTHER"), nullptr);
    EXPECT_TRUE (knob.getOverrideLED().isVisible());

    param.removeChild (flag, nullptr);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());
    EXPECT_TRUE (knob.getSlider().isEnabled());

    // The child that went is heard no more.
    flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, false, nullptr);
    flag.setProperty (StateIdentifiers::MANUAL_OVERRIDE, true, nullptr);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());
}

TEST (SliderWithOverrideLED, AnotherTreeIsReadAtOnceAndTheOldOneIsHeardNoMore)
{
    KnobTree first, second;
    second.setOverride (true);

    YAV::SliderWithOverrideLED knob (first.param);
    knob.setSize (194, 179);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());

    knob.setParameterTree (second.param);
    EXPECT_TRUE (knob.getOverrideLED().isVisible());
    EXPECT_FALSE (knob.getSlider().isEnabled());

    first.setOverride (true);
    first.setOverride (false);
    EXPECT_TRUE (knob.getOverrideLED().isVisible()) << "the old tree no longer counts";

    second.setOverride (false);
    EXPECT_FALSE (knob.getOverrideLED().isVisible());

    // An empty tree counts as no flag: lamp hidden, slider enabled.
    knob.setParameterTree ({});
    EXPECT_FALSE (knob.getOverrideLED().isVisible());
    EXPECT_TRUE (knob.getSlider().isEnabled());
}

TEST (SliderWithOverrideLED, OtherPropertiesOfTheKnobLeaveLampAndSliderAlone)
{
    KnobTree tree;
    YAV::SliderWithOverrideLED knob (tree.param);
    knob.setSize (194, 179);
    tree.setOverride (true);

    // Neither the knob's value nor another property of the flag child touches the lamp or the
    // slider.
    tree.param.setProperty ("value", 200.0f, nullptr);
    tree.override.setProperty ("somethingElse", 1, nullptr);

    EXPECT_TRUE (knob.getOverrideLED().isVisible());
    EXPECT_FALSE (knob.getSlider().isEnabled());
}

TEST (SliderWithOverrideLED, KnobWithoutParameterTreeNeverLights)
{
    // With no tree there is no flag to read, so the widget stays in its unlit state.
    YAV::SliderWithOverrideLED knob ({});
    knob.setSize (194, 179);

    EXPECT_FALSE (knob.getOverrideLED().isVisible());
    EXPECT_TRUE (knob.getSlider().isEnabled());
}

TEST (SliderWithOverrideLED, FlagWrittenOnAnotherThreadReachesTheLamp)
{
    KnobTree tree;
    YAV::SliderWithOverrideLED knob (tree.param);
    knob.setSize (194, 179);

    // The writer takes the message thread's lock three times (lamp, slider,
    // layout): the loop runs until the writer is done, so none of them waits
    // on a message thread that has stopped pumping.
    std::atomic<bool> written{ false };
    std::thread writer (
        [&tree, &written]
        {
            tree.setOverride (true);
            written = true;
        });
    // The condition needs written too, so a lit lamp only counts once the writer has returned; the
    // loop gives up after thirty seconds, and the join comes after it.
    const bool lit = TestSupport::runMessageLoopUntil (
        [&] { return written && knob.getOverrideLED().isVisible() && !knob.getSlider().isEnabled(); }, 30000);
    writer.join();

    EXPECT_TRUE (lit);
    // The layout done for the other thread's write puts the lamp in the same corner as a write on
    // the message thread.
    EXPECT_EQ (knob.getOverrideLED().getBounds(), juce::Rectangle<int> (182, 167, 10, 10));
}

TEST (OverrideLED, DrawsARedLampWithAFaintDarkRim)
{
    YAV::OverrideLED lamp;
    // The lamp is built already 10 by 10 and hidden until a knob shows it.
    EXPECT_EQ (lamp.getBounds(), juce::Rectangle<int> (0, 0, 10, 10));
    EXPECT_FALSE (lamp.isVisible());
    EXPECT_EQ (lamp.findColour (YAV::OverrideLED::ledColourId), juce::Colour (0xffff0000));

    lamp.setVisible (true);
    const auto shot = lamp.createComponentSnapshot (lamp.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (shot.getPixelAt (5, 5), juce::Colour (0xffff0000));

    // The rim darkens the edge without hiding the red.
    const auto edge = shot.getPixelAt (5, 0);
    // The rim is only partly dark: the top-edge pixel keeps between 80 and 255 of red and adds no
    // green.
    EXPECT_LT (edge.getRed(), 255);
    EXPECT_GT (edge.getRed(), 80);
    EXPECT_EQ (edge.getGreen(), 0);

    // The colour is the component's own, so it can be changed.
    lamp.setColour (YAV::OverrideLED::ledColourId, juce::Colour (0xff00ff00));
    EXPECT_EQ (lamp.createComponentSnapshot (lamp.getLocalBounds(), true, 1.0f).getPixelAt (5, 5),
               juce::Colour (0xff00ff00));
}
