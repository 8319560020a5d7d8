/*
 * Drives InfoWindow, a non-modal, always-on-top message window with one or two buttons, through a
 * real desktop and message loop. OpenedWindow creates it on the heap as its callers do, watches it
 * through a SafePointer and records each answer the callback gets. Tests click or close the window
 * and then wait for it to delete itself. The fixture skips every test when no display is present,
 * and the layout and pixel checks use fixed coordinates in the 340 by 200 content.
 */
#include <gtest/gtest.h>

#include "editor/InfoWindow.h"
#include "support/Display.h"
#include "support/MessageLoop.h"

#include <optional>

namespace
{
/** Opens a window the way its users do (on the heap, owned by nobody) and
    records each answer. */
struct OpenedWindow
{
    OpenedWindow (const juce::String& confirm, const juce::String& refuse)
    {
        // The callback stores each answer and whether the SafePointer still sees the window at
        // that moment, so tests can show it fires before deletion.
        window = new InfoWindow ("Title", "A message", confirm, refuse,
                                 [this] (bool answer)
                                 {
                                     answers.push_back (answer);
                                     windowAliveDuringCallback = window != nullptr;
                                 });
    }

    // Deleting through the SafePointer does nothing once the window has deleted itself, and cleans
    // up a window a test left open.
    ~OpenedWindow() { delete window.getComponent(); }

    juce::Button* button (const juce::String& name) const
    {
        // Buttons are found by component name among the content's direct children; an unknown name
        // or a child that is not a button gives null.
        auto* content = window->getContentComponent();

        for (auto* child : content->getChildren())
            if (child->getName() == name)
                return dynamic_cast<juce::Button*> (child);

        return nullptr;
    }

    bool waitUntilGone() const
    {
        // Pumps messages until the window has deleted itself, returning false if the 2000 timeout
        // runs out first.
        return TestSupport::runMessageLoopUntil ([this] { return window == nullptr; }, 2000);
    }

    juce::Component::SafePointer<InfoWindow> window;
    std::vector<bool> answers;
    // Stays false if the callback never runs.
    bool windowAliveDuringCallback = false;
};

} // namespace

//==============================================================================
class InfoWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestSupport::hasDisplay())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";
    }
};

TEST_F (InfoWindowTest, ButtonsSitWhereTheLayoutPutsThem)
{
    struct Case
    {
        const char* refuse;
        juce::Rectangle<int> ok;
        std::optional<juce::Rectangle<int>> abort;
    };

    // One button is centred: (340 - 78) / 2 = 131. Two buttons of 78 with an 8-pixel gap span 88
    // to 252, also centred, with abort on the left.
    const Case cases[] = {
        { "", { 131, 156, 78, 24 }, std::nullopt },
        { "Cancel", { 174, 156, 78, 24 }, juce::Rectangle<int>{ 88, 156, 78, 24 } },
    };

    for (const auto& c : cases)
    {
        OpenedWindow opened ("Connect anyway", c.refuse);
        ASSERT_NE (opened.window, nullptr);

        auto* content = opened.window->getContentComponent();
        EXPECT_EQ (content->getLocalBounds(), juce::Rectangle<int> (340, 200));
        EXPECT_TRUE (opened.window->isOnDesktop());
        EXPECT_TRUE (opened.window->isVisible());
        EXPECT_TRUE (opened.window->isAlwaysOnTop());
        EXPECT_FALSE (opened.window->isResizable());
        EXPECT_FALSE (opened.window->isCurrentlyModal());

        ASSERT_NE (opened.button ("ok"), nullptr);
        EXPECT_EQ (opened.button ("ok")->getButtonText(), "Connect anyway");
        EXPECT_EQ (opened.button ("ok")->getBounds(), c.ok);

        if (c.abort.has_value())
        {
            ASSERT_NE (opened.button ("abort"), nullptr);
            EXPECT_EQ (opened.button ("abort")->getButtonText(), "Cancel");
            EXPECT_EQ (opened.button ("abort")->getBounds(), *c.abort);
        }
        else
        {
            // Without a refuse text only the ok button exists.
            EXPECT_EQ (content->getNumChildComponents(), 1);
        }
    }
}

TEST_F (InfoWindowTest, EachWayOfAnsweringCallsBackOnceThenTheWindowIsGone)
{
    struct Case
    {
        const char* how;
        bool expected;
    };

    const Case cases[] = { { "ok", true }, { "abort", false }, { "close", false } };

    for (const auto& c : cases)
    {
        OpenedWindow opened ("OK", "Abort");

        if (juce::String (c.how) == "close")
        {
            // The close path is called directly and must answer false, like abort.
            opened.window->closeButtonPressed();
        }
        else
        {
            // A real click: the button's own click path, which the window's
            // deletion must survive.
            opened.button (c.how)->triggerClick();
            // triggerClick delivers the click through the message loop, so the loop is pumped
            // briefly before waiting.
            TestSupport::runMessageLoopFor (20);
        }

        EXPECT_TRUE (opened.waitUntilGone()) << c.how;
        EXPECT_EQ (opened.answers, std::vector<bool>{ c.expected }) << c.how;
        // The answer must arrive while the window still exists, before it deletes itself.
        EXPECT_TRUE (opened.windowAliveDuringCallback) << c.how;
    }

    // Every case's window deleted itself, so none is left on the desktop.
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

TEST_F (InfoWindowTest, AnEmptyCallbackIsAllowed)
{
    juce::Component::SafePointer<InfoWindow> window (new InfoWindow ("Notice", "Text", "OK", "", {}));
    window->closeButtonPressed();
    // With an empty callback, closing still deletes the window at once, without calling anything.
    EXPECT_EQ (window, nullptr);
}

TEST_F (InfoWindowTest, ALongMessageIsCutToSixLinesAndNeverSqueezed)
{
    juce::String longMessage;

    for (int i = 0; i < 40; ++i)
        longMessage << "word" << i << " ";

    juce::Component::SafePointer<InfoWindow> window (new InfoWindow ("Notice", longMessage, "OK", "", {}));
    auto* content = window->getContentComponent();

    // Where the text may go; the buttons below and the margins stay clear.
    const auto snapshot = content->createComponentSnapshot (content->getLocalBounds());
    // (2, 2) lies in the margin, so it must show the content's plain background.
    const juce::Colour background (0xff30514c);
    int rowsWithText = 0, pixelsOutsideTextArea = 0;

    for (int y = 0; y < snapshot.getHeight(); ++y)
    {
        bool rowHasText = false;

        for (int x = 0; x < snapshot.getWidth(); ++x)
        {
            const auto pixel = snapshot.getPixelAt (x, y);

            // Pixels below brightness 0.9 count as background, so only light text pixels are
            // checked.
            if (pixel.getBrightness() < 0.9f)
                continue;

            // The text may use x 24 to 315 and y 28 to 131; light pixels from row 156 down belong
            // to the buttons and are ignored.
            const bool inTextArea = juce::Rectangle<int> (24, 28, 292, 104).contains (x, y);
            const bool inButtons = y >= 156;

            if (inTextArea)
                rowHasText = true;
            else if (!inButtons)
                ++pixelsOutsideTextArea;
        }

        rowsWithText += rowHasText ? 1 : 0;
    }

    EXPECT_EQ (pixelsOutsideTextArea, 0);
    EXPECT_GT (rowsWithText, 50) << "six lines of 15 pixels fill most of the area";
    EXPECT_EQ (snapshot.getPixelAt (2, 2), background);

    // Closing deletes the heap window so it does not outlive the test.
    window->closeButtonPressed();
}
