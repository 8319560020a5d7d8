#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "editor/BackgroundImage.h"
#include "editor/EditorSettings.h"
#include "editor/OrvelEditor.h"
#include "editor/SliderWithOverrideLED.h"
#include "editor/WrappedOrvelEditor.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

#include <cmath>
#include <limits>
#include <optional>

#if JUCE_LINUX
#include <sys/fsuid.h>
#include <sys/stat.h>
#endif

// The editor is built directly, not through createEditor, so that the
// processor never starts looking for a unit: these tests stay off the network.

namespace
{
using Editor = std::unique_ptr<WrappedOrvelEditor>;

/** The scale a window width stands for, worked out in single precision. */
double scaleForWidth (int width)
{
    return (double)((float)width * 0.00040567952f);
}

class WrappedOrvelEditorTest : public ::testing::Test
{
protected:
    // Both folders exist on every system (and Windows names only existing ones).
    void SetUp() override
    {
        ASSERT_TRUE (folders.commonAppData.createDirectory());
        ASSERT_TRUE (folders.roamingAppData.createDirectory());
    }

    Editor openEditor() { return std::make_unique<WrappedOrvelEditor> (*processor); }

    juce::File commonFile() const
    {
        return folders.commonAppData.getChildFile ("ORVELRC").getChildFile ("ORVELRC.settings");
    }

    juce::File userFile() const
    {
        return folders.roamingAppData.getChildFile ("ORVELRC").getChildFile ("ORVELRC.settings");
    }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    static juce::String settingsText (const juce::String& scale)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"scaleFactor\" "
               "val=\"" +
               scale + "\"/>\n</PROPERTIES>\n";
    }

    /** The stored scale, when the file is a well-formed settings file that holds one. */
    static std::optional<double> storedScale (const juce::File& file)
    {
        const auto xml = juce::XmlDocument::parse (file);

        if (xml == nullptr || !xml->hasTagName ("PROPERTIES"))
            return std::nullopt;

        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            if (value->getStringAttribute ("name") == "scaleFactor")
                return value->getStringAttribute ("val").getDoubleValue();

        return std::nullopt;
    }

    /** The widest editor that fits the main screen with room for a window
        frame; without a screen, no limit. */
    static int largestWidthOnScreen()
    {
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

        if (display == nullptr)
            return std::numeric_limits<int>::max();

        const auto area = WrappedOrvelEditor::windowFrame.subtractedFrom (display->userArea);
        return std::min (area.getWidth(), (int)(area.getHeight() * 2465.0 / 450.0));
    }

    static OrvelEditor& orvelEditorOf (WrappedOrvelEditor& editor)
    {
        return *dynamic_cast<OrvelEditor*> (editor.getChildComponent (0));
    }

    const TestSupport::ScopedUserFolders folders;
    std::unique_ptr<YAV::PluginProcessor> processor = std::make_unique<YAV::PluginProcessor>();
};

//==============================================================================
TEST_F (WrappedOrvelEditorTest, WithoutASettingsFileOpensAtTheDesignSizeAndStoresOnlyAResize)
{
    auto editor = openEditor();

    EXPECT_EQ (editor->getWidth(), 2465);
    EXPECT_EQ (editor->getHeight(), 450);
    EXPECT_TRUE (editor->isResizable());
    EXPECT_NEAR (editor->getConstrainer()->getFixedAspectRatio(), 2465.0 / 450.0, 1e-12);

    editor.reset();
    EXPECT_EQ (storedScale (commonFile()), std::nullopt) << "opening is no choice of size";

    editor = openEditor();
    editor->setSize (1233, 225);
    editor.reset();
    EXPECT_DOUBLE_EQ (storedScale (commonFile()).value_or (0.0), scaleForWidth (1233));
}

TEST_F (WrappedOrvelEditorTest, PanelIsScaledByTheWidthAlone)
{
    const std::pair<int, int> sizes[] = { { 4930, 900 }, { 1232, 225 }, { 2465, 1000 }, { 2465, 200 } };

    auto editor = openEditor();
    auto& orvelEditor = orvelEditorOf (*editor);

    for (const auto& [width, height] : sizes)
    {
        SCOPED_TRACE (juce::String (width) + " x " + juce::String (height));
        editor->setSize (width, height);

        const auto scale = scaleForWidth (width);
        const auto onScreen = editor->getLocalArea (&orvelEditor, orvelEditor.getLocalBounds().toFloat());

        EXPECT_EQ (orvelEditor.getBounds(), juce::Rectangle<int> (0, 0, 2465, 450));
        EXPECT_FLOAT_EQ (onScreen.getX(), 0.0f);
        EXPECT_FLOAT_EQ (onScreen.getY(), 0.0f);
        EXPECT_NEAR (onScreen.getWidth(), 2465.0 * scale, 0.01);
        EXPECT_NEAR (onScreen.getHeight(), 450.0 * scale, 0.01);
    }
}

TEST_F (WrappedOrvelEditorTest, NextEditorOpensAtTheScaleOfTheLastResize)
{
    struct Case
    {
        int resizedWidth;
        double stored;
        int nextWidth, nextHeight;
    };

    // 1233 stores 0.50020283 (a float), which gives 1232.99..., truncated.
    const Case cases[] = { { 1233, scaleForWidth (1233), 1232, 225 },
                           { 4930, 2.0, 4930, 900 },
                           { 2465, 1.0, 2465, 450 } };

    for (const auto& c : cases)
    {
        auto editor = openEditor();
        editor->setSize (c.resizedWidth, (int)std::lround (c.resizedWidth * 450.0 / 2465.0));
        editor.reset();

        ASSERT_TRUE (storedScale (commonFile()).has_value());
        EXPECT_DOUBLE_EQ (*storedScale (commonFile()), c.stored);

        // A scale too large for this screen is the next case's business.
        if (c.nextWidth > largestWidthOnScreen())
            continue;

        auto next = openEditor();
        EXPECT_EQ (next->getWidth(), c.nextWidth) << c.resizedWidth;
        EXPECT_EQ (next->getHeight(), c.nextHeight) << c.resizedWidth;
    }
}

TEST_F (WrappedOrvelEditorTest, StoredHalfScaleOpensAt1232By225)
{
    writeFile (commonFile(), settingsText ("0.5"));

    auto editor = openEditor();

    EXPECT_EQ (editor->getWidth(), 1232);
    EXPECT_EQ (editor->getHeight(), 225);
}

TEST_F (WrappedOrvelEditorTest, ResizeReachesTheFileWithoutClosingTheEditor)
{
    auto editor = openEditor();
    editor->setSize (4930, 900);

    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [this] { return storedScale (commonFile()) == std::optional (2.0); }, 15000));
}

TEST_F (WrappedOrvelEditorTest, UnusableSettingsOpenAtTheDesignSizeAndAResizeReplacesThem)
{
    const std::pair<const char*, std::optional<juce::String>> cases[] = {
        { "empty file", juce::String() },
        { "not XML", juce::String ("scaleFactor = 0.5") },
        { "cut short",
          juce::String ("<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"scaleFactor\" val=\"0.5") },
        { "another document", juce::String ("<?xml version=\"1.0\"?><ORVELRC scaleFactor=\"0.5\"/>") },
        { "zero", settingsText ("0") },
        { "negative", settingsText ("-0.5") },
        { "not a number", settingsText ("nan") },
        { "text", settingsText ("large") },
        { "infinite", settingsText ("1e999") },
        { "huge", settingsText ("1e30") },
        { "too small to read", settingsText ("0.25") },
        { "larger than any screen", settingsText ("40") },
    };

    for (const auto& [description, text] : cases)
    {
        SCOPED_TRACE (description);
        writeFile (commonFile(), *text);

        auto editor = openEditor();

        EXPECT_EQ (editor->getWidth(), 2465);
        EXPECT_EQ (editor->getHeight(), 450);

        editor->setSize (1233, 225);
        editor.reset();

        EXPECT_DOUBLE_EQ (storedScale (commonFile()).value_or (0.0), scaleForWidth (1233))
            << commonFile().loadFileAsString();
    }
}

TEST_F (WrappedOrvelEditorTest, StoredScalesFromTheSmallestSizeUpAreKept)
{
    const std::pair<juce::String, int> cases[] = {
        { "0.5", 1232 }, { juce::String (scaleForWidth (1232), 9), 1232 }, { "0.75", 1848 }, { "4", 9860 }
    };

    for (const auto& [scale, width] : cases)
    {
        writeFile (commonFile(), settingsText (scale));
        EXPECT_EQ (openEditor()->getWidth(), std::min (width, largestWidthOnScreen())) << scale;
    }
}

TEST_F (WrappedOrvelEditorTest, NeverLargerThanTheScreenItIsOn)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";

    const auto screen = display->userArea;
    const auto largest = largestWidthOnScreen();
    ASSERT_LT (largest, 2 * 2465) << "the test wants a screen narrower than scale 2";

    // A scale stored on a larger screen opens as large as fits, in shape.
    writeFile (commonFile(), settingsText ("2"));
    auto editor = openEditor();
    EXPECT_EQ (editor->getWidth(), largest);
    EXPECT_NEAR (editor->getHeight(), largest * 450.0 / 2465.0, 1.0);
    EXPECT_LE (editor->getHeight(), screen.getHeight());

    // The corner and the host resize through the constrainer: a drag far
    // past the screen's edge stops at it, keeping the shape.
    auto* constrainer = editor->getConstrainer();
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 3 * screen.getWidth(), 3 * screen.getHeight() },
                                        false, false, true, true);
    EXPECT_LE (editor->getWidth(), largest);
    EXPECT_LE (editor->getHeight(), screen.getHeight());
    EXPECT_NEAR (editor->getWidth() * 450.0 / 2465.0, editor->getHeight(), 1.5);

    // Nor below the size at which its texts stay readable.
    constrainer->setBoundsForComponent (editor.get(), { 0, 0, 10, 2 }, false, false, true, true);
    EXPECT_EQ (editor->getWidth(), WrappedOrvelEditor::smallestWidth);
    EXPECT_EQ (editor->getHeight(), WrappedOrvelEditor::smallestHeight);

    // The scale it stores opens the next editor inside the screen as well.
    editor->setSize (largest, (int)(largest * 450.0 / 2465.0));
    editor.reset();
    EXPECT_LE (openEditor()->getWidth(), largest);

    // The standalone puts the editor in a window of its own: that window stays
    // on the screen too.
    writeFile (commonFile(), settingsText ("2"));
    juce::DocumentWindow window ("OrvelRCv2", juce::Colours::black, 0);
    window.setContentOwned (openEditor().release(), true);
    window.setBoundsConstrained (window.getBounds().withCentre (screen.getCentre()));
    EXPECT_TRUE (screen.contains (window.getBounds()))
        << window.getBounds().toString() << " on " << screen.toString();
}

// Every instance on the machine opens at the stored scale: an editor that
// had to open smaller on its screen must not shrink them all.
TEST_F (WrappedOrvelEditorTest, OpeningOnASmallerScreenLeavesTheStoredScaleAlone)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr) << "needs a display (the test program starts its own Xvfb)";
    ASSERT_LT (largestWidthOnScreen(), 2 * 2465) << "the test wants a screen narrower than scale 2";

    writeFile (commonFile(), settingsText ("2"));

    {
        // Put on the screen as a host does: the editor fits itself to it.
        juce::DocumentWindow window ("OrvelRCv2", juce::Colours::black, 0);
        window.setContentOwned (openEditor().release(), true);
        EXPECT_EQ (window.getContentComponent()->getWidth(), largestWidthOnScreen());
        TestSupport::runMessageLoopFor (50);
    }

    EXPECT_EQ (storedScale (commonFile()), 2.0);
    EXPECT_EQ (openEditor()->getWidth(), largestWidthOnScreen());
    EXPECT_EQ (storedScale (commonFile()), 2.0);
}

TEST_F (WrappedOrvelEditorTest, ScaleStepsResizeAndAreStoredWithinTheScreen)
{
    auto editor = openEditor();
    const auto largest = largestWidthOnScreen();

    for (auto step : WrappedOrvelEditor::scaleSteps)
    {
        SCOPED_TRACE (step);
        const auto width = std::min ((int)(step * 2465), largest);
        editor->setScaleStep (step);

        EXPECT_EQ (editor->getWidth(), width);
        EXPECT_NEAR (editor->getHeight(), width * 450.0 / 2465.0, 1.0);

        editor.reset();
        EXPECT_DOUBLE_EQ (storedScale (commonFile()).value_or (0.0),
                          width == (int)(step * 2465) ? step : scaleForWidth (width));
        editor = openEditor();
        EXPECT_EQ (editor->getWidth(), width) << "the next editor opens at the step";
    }
}

/** Every text of the panel, with the height it is drawn at in design units. */
void collectTextHeights (juce::Component& component, std::vector<std::pair<juce::String, float>>& heights)
{
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        heights.emplace_back (label->getName(), label->getFont().getHeight());
    else if (auto* button = dynamic_cast<juce::TextButton*> (&component))
        heights.emplace_back (
            button->getButtonText(),
            component.getLookAndFeel().getTextButtonFont (*button, button->getHeight()).getHeight());
    else if (auto* box = dynamic_cast<juce::ComboBox*> (&component))
        heights.emplace_back ("preset menu", component.getLookAndFeel().getComboBoxFont (*box).getHeight());

    // A combo box draws its text through a label of its own, counted above.
    if (dynamic_cast<juce::ComboBox*> (&component) == nullptr)
        for (auto* child : component.getChildren())
            if (child->isVisible())
                collectTextHeights (*child, heights);
}

/** The rows of an area in which something differs clearly from its first pixel. */
int inkHeight (const juce::Image& image, juce::Rectangle<int> area)
{
    const auto background = image.getPixelAt (area.getX(), area.getY());
    int first = -1, last = -1;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);

            if (std::abs (p.getBrightness() - background.getBrightness()) > 0.3f)
            {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }

    return first < 0 ? 0 : last - first + 1;
}

TEST_F (WrappedOrvelEditorTest, TheSmallestSizeIsHalfTheDesignAndEveryTextStaysReadableThere)
{
    constexpr float smallestReadablePixels = 10.0f;

    auto editor = openEditor();
    editor->getConstrainer()->setBoundsForComponent (editor.get(), { 0, 0, 100, 18 }, false, false, true,
                                                     true);
    ASSERT_EQ (editor->getWidth(), 1232);
    ASSERT_EQ (editor->getHeight(), 225);
    EXPECT_EQ (WrappedOrvelEditor::smallestWidth, (int)(0.5 * 2465));

    auto& panel = orvelEditorOf (*editor);
    const auto scale = (float)scaleForWidth (editor->getWidth());

    std::vector<std::pair<juce::String, float>> heights;
    collectTextHeights (panel, heights);
    ASSERT_GE (heights.size(), 6u) << "the preset bar's four buttons and menu, and the address";

    for (const auto& [text, height] : heights)
        EXPECT_GE (height * scale, smallestReadablePixels) << text;

    // As drawn: the preset menu's text stands clear of the box's edges.
    auto* box = TestSupport::findChild<juce::ComboBox> (panel);
    ASSERT_NE (box, nullptr);
    const auto picture = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto boxArea = editor->getLocalArea (box, box->getLocalBounds()).getSmallestIntegerContainer();
    const auto textArea = boxArea.reduced (4, 3).withWidth (boxArea.getWidth() / 2);
    EXPECT_GE (inkHeight (picture, textArea), 7) << "capitals of an 11 pixel text";
}

using TestSupport::openMenus;

/** Presses (or releases) the right button over a point of the panel, as the
    system's mouse does: through the editor's window, so that every mouse
    listener on the way hears of it. */
void rightButtonAt (juce::Component& editor, juce::Component& panel, juce::Point<int> point, bool down)
{
    editor.getPeer()->handleMouseEvent (
        juce::MouseInputSource::InputSourceType::mouse, editor.getLocalPoint (&panel, point.toFloat()),
        juce::ModifierKeys (down ? juce::ModifierKeys::rightButtonModifier : 0),
        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
        juce::Time::currentTimeMillis());
}

/** A point of the panel where the given child (or one of its own) is on top. */
juce::Point<int> pointOn (juce::Component& panel, juce::Component& child)
{
    for (int y = 5; y < panel.getHeight(); y += 10)
        for (int x = 5; x < panel.getWidth(); x += 10)
            if (auto* hit = panel.getComponentAt (x, y); hit == &child || child.isParentOf (hit))
                return { x, y };

    return { -1, -1 };
}

TEST_F (WrappedOrvelEditorTest, ARightClickOnThePanelsBackgroundOffersTheScaleSteps)
{
    ASSERT_TRUE (TestSupport::hasDisplay()) << "needs a display (the test program starts its own Xvfb)";

    auto editor = openEditor();
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    editor->toFront (true);
    ASSERT_TRUE (
        TestSupport::runMessageLoopUntil ([] { return juce::Process::isForegroundProcess(); }, 5000));

    auto& panel = orvelEditorOf (*editor);
    auto* plate = TestSupport::findChild<YAV::BackgroundImage> (panel);
    auto* knob = TestSupport::findChild<YAV::SliderWithOverrideLED> (panel);
    ASSERT_TRUE (plate != nullptr && knob != nullptr);

    // A control's right-click stays the control's own.
    rightButtonAt (*editor, panel, pointOn (panel, *knob), true);
    rightButtonAt (*editor, panel, pointOn (panel, *knob), false);
    TestSupport::runMessageLoopFor (200);
    EXPECT_TRUE (openMenus().empty());

    // The plate, then the third step: the header is not an item.
    const auto onPlate = pointOn (panel, *plate);
    ASSERT_GE (onPlate.x, 0);
    rightButtonAt (*editor, panel, onPlate, true);
    ASSERT_TRUE (TestSupport::runMessageLoopUntil ([] { return openMenus().size() == 1; }, 5000));
    auto& menu = *openMenus().front();

    for (int i = 0; i < 2; ++i)
        menu.keyPressed (juce::KeyPress (juce::KeyPress::downKey));

    menu.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return editor->getWidth() == 1848; }, 5000))
        << editor->getWidth();
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([] { return openMenus().empty(); }, 5000));
    rightButtonAt (*editor, panel, onPlate, false);

    editor.reset();
    EXPECT_EQ (storedScale (commonFile()), 0.75);
}

TEST_F (WrappedOrvelEditorTest, UserFileStandsInWhereTheSharedFolderCannotBeMade)
{
    // A file where the shared folder should be: nobody can save there.
    writeFile (folders.commonAppData.getChildFile ("ORVELRC"), "in the way");

    auto editor = openEditor();
    editor->setSize (1233, 225);
    editor.reset();

    EXPECT_DOUBLE_EQ (storedScale (userFile()).value_or (0.0), scaleForWidth (1233));
    EXPECT_EQ (openEditor()->getWidth(), 1232);
}

#if JUCE_LINUX
/** Takes away this thread's right to write files the way an ordinary user
    lacks it, also for root: root's file access follows the filesystem user
    id, which setfsuid changes for this thread alone. */
class ScopedOrdinaryUser
{
public:
    ScopedOrdinaryUser()
        : previous (setfsuid (nobody))
    {
    }
    ~ScopedOrdinaryUser() { setfsuid ((uid_t)previous); }

private:
    static constexpr uid_t nobody = 65534;
    const int previous;
};

TEST_F (WrappedOrvelEditorTest, ReadOnlySharedFileIsStillReadThroughTheUserFile)
{
    writeFile (commonFile(), settingsText ("0.5"));

    for (const auto& folder : { folders.root, folders.roamingAppData })
    {
        ASSERT_TRUE (folder.createDirectory());
        chmod (folder.getFullPathName().toRawUTF8(), 0777);
    }

    for (const auto& folder : { folders.commonAppData, commonFile().getParentDirectory() })
        chmod (folder.getFullPathName().toRawUTF8(), 0555);

    chmod (commonFile().getFullPathName().toRawUTF8(), 0444);

    {
        const ScopedOrdinaryUser ordinaryUser;

        if (commonFile().getSiblingFile ("probe").create().wasOk())
            GTEST_SKIP() << "this account can write the read-only folder";

        auto editor = openEditor();

        EXPECT_EQ (editor->getWidth(), 1232) << "the shared value is read through the user's file";
        editor->setSize (1233, 225);
        editor.reset();
    }

    EXPECT_EQ (storedScale (commonFile()), 0.5) << "the shared file stays as it was";
    EXPECT_DOUBLE_EQ (storedScale (userFile()).value_or (0.0), scaleForWidth (1233));

    for (const auto& folder : { folders.commonAppData, commonFile().getParentDirectory() })
        chmod (folder.getFullPathName().toRawUTF8(), 0755);
}
#endif

TEST_F (WrappedOrvelEditorTest, ManyEditorsOpenAndCloseWithoutTrouble)
{
    auto second = std::make_unique<YAV::PluginProcessor>();

    for (int round = 0; round < 5; ++round)
    {
        std::vector<Editor> editors;
        editors.push_back (openEditor());
        editors.push_back (std::make_unique<WrappedOrvelEditor> (*second));
        editors.push_back (openEditor());

        editors[1]->setSize (1233 + round, 225);
        TestSupport::runMessageLoopFor (20);
        editors.clear();
    }

    TestSupport::runMessageLoopFor (200);
    EXPECT_TRUE (storedScale (commonFile()).has_value());
}
} // namespace
