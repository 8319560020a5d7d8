/*
 * Places a page's items in a FlexBox column of fixed-size cells, centred across the page and
 * starting from its top.
 */
#include "SettingsPageLayout.h"

namespace SettingsPageLayout
{
namespace
{
constexpr float itemWidth = 220.0f;
constexpr float itemHeight = 80.0f;
constexpr float itemMargin = 10.0f;
} // namespace

void layOutColumn (juce::Component& page, const std::vector<juce::Component*>& items)
{
    juce::FlexBox column;
    column.flexDirection = juce::FlexBox::Direction::column;
    column.alignItems = juce::FlexBox::AlignItems::center;

    // Each item takes 90 pixels down including its top margin, so the third item's top sits at 2 ×
    // 90 + 10 = 190.
    for (auto* item : items)
        column.items.add (juce::FlexItem (*item)
                              .withWidth (itemWidth)
                              .withHeight (itemHeight)
                              .withMargin ({ itemMargin, 0.0f, 0.0f, itemMargin }));

    column.performLayout (page.getLocalBounds());
}
} // namespace SettingsPageLayout
