/*
 * Checks the about window built by AboutUs on a real display: its size, flags and two buttons,
 * where the logo and text land in a snapshot of its content, and that both ways of closing it
 * delete it. Each test gets a fresh window from SetUp, held by a SafePointer that turns null once
 * the window deletes itself, so TearDown's delete only reaches a window still alive.
 */
#include <gtest/gtest.h>

#include "editor/AboutUs.h"
#include "support/Display.h"
#include "support/MessageLoop.h"

namespace
{
class AboutUsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP here skips the test body but TearDown still runs; the pointer is then null
        // and deleting it does nothing.
        if (!TestSupport::hasDisplay())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

        window = new AboutUs ("About Us", juce::Colours::darkgrey, "ORV-0042", "2.1.4", "Device Serial: ");
    }

    void TearDown() override { delete window.getComponent(); }

    // Returns the first direct child of the content with that type, or nullptr; buttons nested
    // deeper are not searched.
    template<typename ButtonType>
    ButtonType* findButton() const
    {
        for (auto* child : window->getContentComponent()->getChildren())
            if (auto* button = dynamic_cast<ButtonType*> (child))
                return button;

        return nullptr;
    }

    /** Rows of the content that hold text: pixels far brighter than the fill. */
    std::vector<int> rowsWithBrightPixels() const
    {
        auto* content = window->getContentComponent();
        const auto snapshot = content->createComponentSnapshot (content->getLocalBounds());
        std::vector<int> rows;

        for (int y = 0; y < snapshot.getHeight(); ++y)
            for (int x = 0; x < snapshot.getWidth(); ++x)
                if (snapshot.getPixelAt (x, y).getBrightness() > 0.8f)
                {
                    // The break records each row once, so the result is ascending with no
                    // duplicates.
                    rows.push_back (y);
                    break;
                }

        return rows;
    }

    juce::Component::SafePointer<AboutUs> window;
};

// Rows are matched in the half-open range [top, bottom), so the band ending at 124 and the gap
// starting at 124 do not overlap.
bool anyRowIn (const std::vector<int>& rows, int top, int bottom)
{
    return std::any_of (rows.begin(), rows.end(), [=] (int y) { return y >= top && y < bottom; });
}
} // namespace

//==============================================================================
TEST_F (AboutUsTest, OpensAsASmallPlainWindow)
{
    auto* content = window->getContentComponent();
    EXPECT_EQ (content->getLocalBounds(), juce::Rectangle<int> (300, 300));
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isAlwaysOnTop());
    EXPECT_FALSE (window->isResizable());
    EXPECT_EQ (window->getName(), "About Us");

    auto* close = findButton<juce::TextButton>();
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "Close");
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (112, 240, 78, 24));

    auto* link = findButton<juce::HyperlinkButton>();
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getButtonText(), "www.example.com");
    EXPECT_EQ (link->getURL().toString (false), "https://www.example.com/");
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (75, 137, 150, 20));
}

TEST_F (AboutUsTest, DrawsTheLogoTheLinesAndTheLinkWhereTheyBelong)
{
    auto* content = window->getContentComponent();
    const auto snapshot = content->createComponentSnapshot (content->getLocalBounds());
    const juce::Colour fill (0xff30514c);
    EXPECT_EQ (snapshot.getPixelAt (3, 290), fill);

    // The logo is squeezed into (50, 30, 200, 36); around it, only the fill.
    int logoPixels = 0;

    for (int y = 30; y < 66; ++y)
        for (int x = 50; x < 250; ++x)
            logoPixels += snapshot.getPixelAt (x, y) != fill ? 1 : 0;

    // Of the 200 × 36 = 7200 pixels in the box, more than 7200 × 3 / 4 = 5400 must differ from the
    // fill.
    EXPECT_GT (logoPixels, 200 * 36 * 3 / 4);

    // Each point lies two or three pixels outside the logo box, on its left, right, top and
    // bottom.
    for (const auto& outside : { juce::Point<int> (48, 48), { 252, 48 }, { 150, 27 }, { 150, 68 } })
        EXPECT_EQ (snapshot.getPixelAt (outside.x, outside.y), fill) << outside.toString();

    const auto rows = rowsWithBrightPixels();
    EXPECT_TRUE (anyRowIn (rows, 100, 124)) << "version line";
    EXPECT_TRUE (anyRowIn (rows, 137, 157)) << "web link";
    EXPECT_TRUE (anyRowIn (rows, 175, 199)) << "serial line";
    // The gaps between the three bands, and the stretch down to the close button at 240, must hold
    // no text.
    EXPECT_FALSE (anyRowIn (rows, 124, 137));
    EXPECT_FALSE (anyRowIn (rows, 157, 175));
    EXPECT_FALSE (anyRowIn (rows, 199, 240));
}

TEST_F (AboutUsTest, TheCloseButtonAndTheTitleBarBothDeleteTheWindow)
{
    findButton<juce::TextButton>()->triggerClick();
    // The close button's deletion happens on the message loop, so it is pumped for up to 5000 ms;
    // closeButtonPressed below deletes at once, as the check right after it shows, and leaves
    // TearDown nothing to delete.
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([this] { return window == nullptr; }, 5000));

    window = new AboutUs ("About Us", juce::Colours::darkgrey, "", "2.1.4", "Device Serial: ");
    window->closeButtonPressed();
    EXPECT_EQ (window, nullptr);
}
