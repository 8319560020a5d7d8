/*
 * Checks that a fresh YAV::PluginProcessor exposes thirteen parameters with fixed ids, names,
 * types and ranges, and that its knob and button layout tables hold the expected rectangles. The
 * tables in the anonymous namespace are the expected values. Each test builds its own processor
 * and compares against them by index, so table order is part of what is tested. The Control enum
 * values must equal the parameter ids, and id "13" must not exist.
 */
#include <gtest/gtest.h>

#include "core/Controls.h"
#include "core/PluginProcessor.h"

#include <utility>

namespace
{
// One expected parameter in host order; isSwitch says whether it must be a bool or a float from 0
// to 255.
struct ParameterRow
{
    const char* id;
    const char* name;
    bool isSwitch;
};

// Host order: the order a host lists and automates them in.
const ParameterRow hostOrder[] = { { "1", "Low Boost", false }, { "3", "Low Freq", false },
                                   { "5", "High Freq", false }, { "7", "Hi Boost", false },
                                   { "9", "Output", false },    { "2", "Threshold", false },
                                   { "4", "Attack", false },    { "6", "Release", false },
                                   { "8", "Ratio", false },     { "0", "Bypass", true },
                                   { "10", "60 Hz", true },     { "11", "120 Hz", true },
                                   { "12", "Routing", true } };

struct PlaceRow
{
    const char* id;
    const char* name;
    int x, y, width, height;
};

// Expected knob layouts in editor order, the same as the first nine rows of hostOrder: the top row
// at y 71, the bottom row at y 251, all 194 by 179.
const PlaceRow knobRows[] = {
    { "1", "Low Boost", 363, 71, 194, 179 }, { "3", "Low Freq", 647, 71, 194, 179 },
    { "5", "High Freq", 925, 71, 194, 179 }, { "7", "Hi Boost", 1205, 71, 194, 179 },
    { "9", "Output", 1485, 71, 194, 179 },   { "2", "Threshold", 503, 251, 194, 179 },
    { "4", "Attack", 787, 251, 194, 179 },   { "6", "Release", 1067, 251, 194, 179 },
    { "8", "Ratio", 1348, 251, 194, 179 }
};

// The four switches, 80 by 80, in the same order as the last four hostOrder rows.
const PlaceRow switchRows[] = { { "0", "Bypass", 215, 126, 80, 80 },
                                { "10", "60 Hz", 215, 300, 80, 80 },
                                { "11", "120 Hz", 316, 300, 80, 80 },
                                { "12", "Routing", 1644, 300, 80, 80 } };
} // namespace

TEST (Parameters, ThirteenInHostOrderWithIdentifiersNamesAndRanges)
{
    YAV::PluginProcessor processor;
    const auto& parameters = processor.getParameters();
    // An ASSERT rather than an EXPECT, so the loop below never indexes past the end of the list.
    ASSERT_EQ (parameters.size(), 13);

    for (int i = 0; i < 13; ++i)
    {
        const auto& row = hostOrder[i];
        // Ids are read through AudioProcessorParameterWithID, so every parameter must derive from
        // it.
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameters[i]);
        ASSERT_NE (withId, nullptr);

        EXPECT_EQ (withId->getParameterID(), row.id) << "host index " << i;
        EXPECT_EQ (withId->getName (100), row.name) << "host index " << i;
        EXPECT_EQ (withId->getVersionHint(), 1);
        EXPECT_TRUE (withId->isAutomatable());
        EXPECT_FALSE (withId->isMetaParameter());
        EXPECT_EQ (withId->getLabel(), "");
        // The default is normalised; with a range start of 0, normalised 0 is also plain 0 for the
        // knobs.
        EXPECT_EQ (withId->getDefaultValue(), 0.0f);

        if (row.isSwitch)
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (withId), nullptr) << row.name;
        }
        else
        {
            auto* knob = dynamic_cast<juce::AudioParameterFloat*> (withId);
            ASSERT_NE (knob, nullptr) << row.name;
            EXPECT_EQ (knob->range.start, 0.0f);
            EXPECT_EQ (knob->range.end, 255.0f);
            // Compared with FLOAT_EQ, since 0.01 has no exact float value.
            EXPECT_FLOAT_EQ (knob->range.interval, 0.01f);
            EXPECT_EQ (knob->get(), 0.0f);
        }
    }
}

// The code picks controls out by these names: each must name the parameter
// the unit has at that position.
TEST (Parameters, TypedNamesFindTheirParameters)
{
    using YAV::Control;
    const std::pair<Control, const char*> names[] = {
        { Control::bypass, "Bypass" },       { Control::lowBoost, "Low Boost" },
        { Control::threshold, "Threshold" }, { Control::lowFreq, "Low Freq" },
        { Control::attack, "Attack" },       { Control::highFreq, "High Freq" },
        { Control::release, "Release" },     { Control::hiBoost, "Hi Boost" },
        { Control::ratio, "Ratio" },         { Control::output, "Output" },
        { Control::sixtyHz, "60 Hz" },       { Control::hundredTwentyHz, "120 Hz" },
        { Control::routing, "Routing" }
    };

    YAV::PluginProcessor processor;

    for (const auto& [control, name] : names)
    {
        // Each enum value must equal its parameter id read as a number; for example,
        // Control::threshold must be 2, matching Threshold's id in hostOrder.
        EXPECT_EQ (juce::String (YAV::parameterIdOf (control)), juce::String ((int)control)) << name;
        auto* parameter = processor.apvts.getParameter (YAV::parameterIdOf (control));
        ASSERT_NE (parameter, nullptr) << name;
        EXPECT_EQ (parameter->getName (100), name);
    }
}

TEST (Parameters, DeviceIndexThirteenIsNoParameter)
{
    YAV::PluginProcessor processor;
    EXPECT_EQ (processor.apvts.getParameter ("13"), nullptr);
}

TEST (Parameters, KnobValuesClampToTheUnitRange)
{
    YAV::PluginProcessor processor;
    auto* knob = dynamic_cast<juce::AudioParameterFloat*> (processor.apvts.getParameter ("5"));
    ASSERT_NE (knob, nullptr);

    *knob = 300.0f;
    // 300 is above the range end and is clamped to 255; below, -12 is clamped to 0.
    EXPECT_EQ (knob->get(), 255.0f);
    *knob = -12.0f;
    EXPECT_EQ (knob->get(), 0.0f);
    *knob = 127.5f;
    // 127.5 is a multiple of the 0.01 interval, so snapping keeps it.
    EXPECT_FLOAT_EQ (knob->get(), 127.5f);

    // The state tree's PARAM child follows the plain value once flushed.
    for (const auto& child : processor.apvts.copyState())
    {
        // Only the child for id "5" is checked; if no child matches, the loop passes without
        // checking anything.
        if (child.getProperty ("id").toString() == "5")
        {
            EXPECT_FLOAT_EQ ((float)child.getProperty ("value"), 127.5f);
        }
    }
}

TEST (LayoutTables, RowsInEditorOrderWithTheirRectangles)
{
    YAV::PluginProcessor processor;

    // 9 plus 4 gives the same thirteen as hostOrder, split into knobs and switches.
    ASSERT_EQ (processor.knobLayouts.size(), 9);
    ASSERT_EQ (processor.buttonLayouts.size(), 4);

    for (int i = 0; i < 9; ++i)
    {
        const auto& row = *processor.knobLayouts[i];
        const auto& expected = knobRows[i];

        EXPECT_EQ (row.parameterId.getParamID(), expected.id) << i;
        EXPECT_EQ (row.parameterId.getVersionHint(), 1);
        EXPECT_EQ (row.name, expected.name) << i;
        EXPECT_EQ (row.minValue, 0.0f);
        EXPECT_EQ (row.maxValue, 255.0f);
        EXPECT_EQ (row.defaultValue, 0.0f);
        EXPECT_EQ (juce::Rectangle<int> (row.x, row.y, row.width, row.height),
                   juce::Rectangle<int> (expected.x, expected.y, expected.width, expected.height))
            << i;
        // Links each layout row to the live parameter with the same id, which must carry the same
        // name.
        EXPECT_EQ (processor.apvts.getParameter (row.parameterId.getParamID())->getName (100), row.name);
    }

    for (int i = 0; i < 4; ++i)
    {
        const auto& row = *processor.buttonLayouts[i];
        const auto& expected = switchRows[i];

        EXPECT_EQ (row.parameterId.getParamID(), expected.id) << i;
        EXPECT_EQ (row.name, expected.name) << i;
        // Switch rows carry no range, only a default, which must be off.
        EXPECT_FALSE (row.defaultValue);
        EXPECT_EQ (juce::Rectangle<int> (row.x, row.y, row.width, row.height),
                   juce::Rectangle<int> (expected.x, expected.y, expected.width, expected.height))
            << i;
    }
}
