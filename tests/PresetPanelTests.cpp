/*
 * Checks the bar of preset controls built on a preset manager: its layout, the menu built from the
 * preset folder, the step, delete and choose actions, and the Save dialog. The fixture builds a
 * bare processor with the plugin's parameter layout and a preset manager over scoped user folders.
 * It writes preset files whose Low Boost value shows which file loaded, and each test builds its
 * own panel. Clicks arrive through the message loop as mouse clicks do. On-screen tests skip
 * without a display, and those that drive the Save dialog run only when the framework's own dialog
 * serves.
 */
#include <gtest/gtest.h>

#include "core/PluginProcessor.h"
#include "gui/PresetPanel.h"
#include "service/PresetManager.h"
#include "support/BareProcessor.h"
#include "support/Display.h"
#include "support/MessageLoop.h"
#include "support/ScopedUserFolders.h"

namespace Gui
{
// Gives the tests a path to the panel's presetNameFromFile, which they call directly with chosen
// files.
struct PresetPanelTestAccess
{
    static juce::String presetNameFromFile (const PresetPanel& panel, const juce::File& file)
    {
        return panel.presetNameFromFile (file);
    }
};
} // namespace Gui

namespace
{
using TestSupport::findButton;
using TestSupport::findChild;

/** The menu as text: items as "text#id", submenus as "name{...}", "---" for a
    separator, so that one comparison checks order, nesting and ids. */
juce::String describeMenu (const juce::PopupMenu& menu)
{
    juce::StringArray parts;

    // Submenus recurse, so a nested folder shows as "A{B{Pad#1}}".
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            parts.add ("---");
        else if (item.subMenu != nullptr)
            parts.add (item.text + "{" + describeMenu (*item.subMenu) + "}");
        else
            parts.add (item.text + "#" + juce::String (item.itemID) + (item.isEnabled ? "" : "(disabled)") +
                       (item.isTicked ? "(ticked)" : ""));
    }

    return parts.joinIntoString (",");
}

class PresetPanelTest : public ::testing::Test
{
protected:
    // Taken from the manager, so writePreset and the panel agree on one folder.
    juce::File presetFolder() const { return presets.presetFolder; }

    /** A preset file whose "Low Boost" (parameter "1") holds lowBoost, so that
        each load shows in the parameter. */
    void writePreset (const juce::String& name, float lowBoost)
    {
        auto file = presetFolder().getChildFile (name + ".fxb");
        file.getParentDirectory().createDirectory();
        // Knob 1 holds lowBoost and every other parameter is absent, so a load shows only in knob
        // 1.
        ASSERT_TRUE (file.replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVELRC><PARAM id=\"1\" value=\"" +
            juce::String (lowBoost) + "\"/></ORVELRC>\n"));
    }

    float lowBoost() const { return processor.apvts.getRawParameterValue ("1")->load(); }
    juce::String currentPreset() const { return presets.currentPresetName.toString(); }

    std::unique_ptr<Gui::PresetPanel> makePanel()
    {
        auto panel = std::make_unique<Gui::PresetPanel> (presets);
        // With a bar 2385 by 50, the layout test can give exact rectangles for every control.
        panel->setBounds (0, 0, 2385, 50);
        return panel;
    }

    static juce::ComboBox& comboOf (Gui::PresetPanel& panel) { return *findChild<juce::ComboBox> (panel); }

    /** Clicks like the mouse does: the click arrives through the message loop. */
    static void click (Gui::PresetPanel& panel, const juce::String& text)
    {
        auto* button = findButton (panel, text);
        ASSERT_NE (button, nullptr) << text;
        bool clicked = false;
        // The flag only shows that the asynchronous click has arrived. onClick is cleared
        // afterwards, so nothing refers to this local once the helper returns.
        button->onClick = [&clicked] { clicked = true; };
        button->triggerClick();
        ASSERT_TRUE (TestSupport::runMessageLoopUntil ([&] { return clicked; }, 5000));
        button->onClick = nullptr;
    }

    static void choose (Gui::PresetPanel& panel, int id)
    {
        // A synchronous notification runs the panel's change handling before setSelectedId
        // returns, so the test can check the result right away.
        comboOf (panel).setSelectedId (id, juce::sendNotificationSync);
    }

    const TestSupport::ScopedUserFolders folders;
    TestSupport::BareProcessor processor{ YAV::PluginProcessor::createParameterLayout() };
    Service::PresetManager presets{ processor.apvts, "Brannow Audio Tonkontor", "ORVELRC" };
};

//==============================================================================
TEST_F (PresetPanelTest, ControlsShareTheBarFromLeftToRight)
{
    auto panel = makePanel();

    // Each control is 34 high with an 8 margin and 8 gaps. Save 8+467=475, then < from 483 to 712,
    // the combo from 720 to 1662, > from 1670 to 1899, and Delete from 1907 to 2377, leaving 8 to
    // the right edge.
    const std::pair<const char*, juce::Rectangle<int>> expected[] = {
        { "Save", { 8, 8, 467, 34 } },
        { "<", { 483, 8, 229, 34 } },
        { ">", { 1670, 8, 229, 34 } },
        { "Delete", { 1907, 8, 470, 34 } },
    };

    for (const auto& [text, bounds] : expected)
    {
        ASSERT_NE (findButton (*panel, text), nullptr) << text;
        EXPECT_EQ (findButton (*panel, text)->getBounds(), bounds) << text;
    }

    EXPECT_EQ (comboOf (*panel).getBounds(), juce::Rectangle<int> (720, 8, 942, 34));
    EXPECT_EQ (comboOf (*panel).getTextWhenNothingSelected(), "No Preset Selected");
}

TEST_F (PresetPanelTest, MenuNestsFoldersBeforeItemsInNaturalOrder)
{
    for (auto name : { "x2", "x10", "Drums/Kick", "Drums/Snare", "A/B/Pad" })
        writePreset (name, 1.0f);

    // A file without the preset extension must not appear in the menu.
    presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset");
    auto panel = makePanel();

    // Folders come before presets at each level, all in natural order. Ids count presets from 1 in
    // that order, and the folder entry has its own fixed id after a separator.
    EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()),
               "A{B{Pad#1}},Drums{Kick#2,Snare#3},x2#4,x10#5,---,Open Presets Folder...#1000000");
    // Building the menu does not select anything when no preset is current.
    EXPECT_EQ (comboOf (*panel).getSelectedId(), 0);
    EXPECT_EQ (comboOf (*panel).getText(), "");
}

TEST_F (PresetPanelTest, EmptyOrMissingFolderGivesOnlyTheFolderEntry)
{
    presetFolder().deleteRecursively();
    auto panel = makePanel();

    // The framework drops a separator at the top of a menu.
    EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()), "Open Presets Folder...#1000000");
}

TEST_F (PresetPanelTest, CurrentPresetIsSelectedWhenTheBarIsBuilt)
{
    writePreset ("Drums/Kick", 11.0f);
    writePreset ("Lead", 22.0f);
    presets.loadPreset ("Drums/Kick");

    auto panel = makePanel();

    // Drums/Kick is first in the sorted list, so it has id 1, and the combo shows only the last
    // part of its name.
    EXPECT_EQ (comboOf (*panel).getSelectedId(), 1);
    EXPECT_EQ (comboOf (*panel).getText(), "Kick");
}

TEST_F (PresetPanelTest, StepButtonsWrapAroundTheSortedList)
{
    struct Case
    {
        const char* current;
        const char* button;
        const char* loaded;
    };

    // The sorted list is a/k, B, x2, x10. With no current preset or an unknown one, < goes to the
    // last preset and > to the first. At either end the step wraps around.
    const Case cases[] = {
        { "", "<", "x10" },    { "", ">", "a/k" }, { "x10", ">", "a/k" },
        { "a/k", "<", "x10" }, { "B", ">", "x2" }, { "gone", ">", "a/k" },
    };

    const std::map<juce::String, float> values{
        { "a/k", 10.0f }, { "B", 20.0f }, { "x2", 30.0f }, { "x10", 40.0f }
    };

    for (const auto& [name, value] : values)
        writePreset (name, value);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.current) + " " + c.button);
        presets.currentPresetName = juce::String (c.current);
        // Knob 1 is reset to 0 before each case, so the loaded preset's value shows.
        processor.apvts.getParameter ("1")->setValueNotifyingHost (0.0f);
        auto panel = makePanel();

        click (*panel, c.button);

        EXPECT_EQ (currentPreset(), c.loaded);
        EXPECT_FLOAT_EQ (lowBoost(), values.at (c.loaded));
        // The selected id is the preset's index in the list plus one.
        const auto expectedId = presets.getAllPresets().indexOf (c.loaded) + 1;
        EXPECT_EQ (comboOf (*panel).getSelectedId(), expectedId);
    }
}

TEST_F (PresetPanelTest, StepButtonsWithoutPresetsLoadNothing)
{
    auto panel = makePanel();
    // 0.5 in the parameter's 0 to 1 form reads back as about 127.5, which no step may change.
    processor.apvts.getParameter ("1")->setValueNotifyingHost (0.5f);

    for (auto button : { "<", ">" })
    {
        click (*panel, button);

        EXPECT_EQ (currentPreset(), "");
        EXPECT_EQ (comboOf (*panel).getSelectedId(), 0);
        EXPECT_EQ (comboOf (*panel).getText(), "");
        EXPECT_NEAR (lowBoost(), 127.5f, 0.01f);
    }
}

TEST_F (PresetPanelTest, ChoosingAnItemLoadsItsPreset)
{
    writePreset ("Drums/Kick", 11.0f);
    writePreset ("Lead", 22.0f);
    auto panel = makePanel();

    // Id 2 is Lead, because Drums/Kick takes id 1.
    choose (*panel, 2);

    EXPECT_EQ (currentPreset(), "Lead");
    EXPECT_FLOAT_EQ (lowBoost(), 22.0f);

    // A file that went away since the menu was built loads nothing.
    presetFolder().getChildFile ("Drums/Kick.fxb").deleteFile();
    // The menu still holds id 1 for the deleted file. Choosing it leaves the current preset and
    // knob 1 as they were.
    choose (*panel, 1);

    EXPECT_EQ (currentPreset(), "Lead");
    EXPECT_FLOAT_EQ (lowBoost(), 22.0f);
}

TEST_F (PresetPanelTest, OpenPresetsFolderEntryKeepsTheSelection)
{
    // Revealing a folder under Wine starts Wine's own file manager, which
    // outlives the test.
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::Windows) != 0)
        GTEST_SKIP() << "would leave a file manager running";

    writePreset ("Lead", 22.0f);
    presets.loadPreset ("Lead");
    auto panel = makePanel();

    // The folder entry is not a preset, so the combo returns to the current preset.
    choose (*panel, Gui::PresetPanel::openFolderItemId);

    EXPECT_EQ (comboOf (*panel).getSelectedId(), 1);
    EXPECT_EQ (comboOf (*panel).getText(), "Lead");
    EXPECT_EQ (currentPreset(), "Lead");
}

TEST_F (PresetPanelTest, DeleteRemovesOnlyTheCurrentPresetFile)
{
    writePreset ("Lead", 22.0f);
    writePreset ("Pad", 33.0f);
    presets.loadPreset ("Lead");
    auto panel = makePanel();

    click (*panel, "Delete");

    EXPECT_FALSE (presetFolder().getChildFile ("Lead.fxb").exists());
    EXPECT_TRUE (presetFolder().getChildFile ("Pad.fxb").existsAsFile());
    EXPECT_EQ (currentPreset(), "");
    EXPECT_FLOAT_EQ (lowBoost(), 22.0f) << "a delete changes no parameter";
    // The menu is rebuilt without the deleted file, and its ids are renumbered.
    EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()), "Pad#1,---,Open Presets Folder...#1000000");
    EXPECT_EQ (comboOf (*panel).getSelectedId(), 0);

    // With no current preset nothing more goes.
    click (*panel, "Delete");

    EXPECT_TRUE (presetFolder().getChildFile ("Pad.fxb").existsAsFile());
}

TEST_F (PresetPanelTest, NameOfAChosenFileFollowsItsPlaceBelowThePresetFolder)
{
    const auto panel = makePanel();
    const auto outside = folders.root.getChildFile ("Elsewhere");

    // Inside the folder, the name is the relative path without the last extension, whatever that
    // extension is. A file outside the folder gives only its own name without extension.
    const std::pair<juce::File, const char*> cases[] = {
        { presetFolder().getChildFile ("Lead.fxb"), "Lead" },
        { presetFolder().getChildFile ("Lead.txt"), "Lead" },
        { presetFolder().getChildFile ("Lead.v2.fxb"), "Lead.v2" },
        { presetFolder().getChildFile ("Vocals/Lead.txt"), "Vocals/Lead" },
        { presetFolder().getChildFile ("A/B/Pad"), "A/B/Pad" },
        { outside.getChildFile ("Other.fxb"), "Other" },
        { outside.getChildFile ("Deep/Other"), "Other" },
    };

    for (const auto& [file, expected] : cases)
        EXPECT_EQ (Gui::PresetPanelTestAccess::presetNameFromFile (*panel, file), expected)
            << file.getFullPathName();
}

//==============================================================================
/** The Save dialog and the menu's popup need a screen. On Linux without
    zenity or kdialog the framework's own dialog serves, which a test can
    fill in; a platform dialog cannot be driven. */
class PresetPanelOnScreenTest : public PresetPanelTest
{
protected:
    void SetUp() override
    {
        if (!TestSupport::hasDisplay())
            GTEST_SKIP() << "needs a display (scripts/test.sh starts Xvfb)";
    }

    static juce::FileChooserDialogBox* openSaveDialog()
    {
        // Searches the desktop's components from the top down and returns the first framework file
        // dialog.
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* dialog =
                    dynamic_cast<juce::FileChooserDialogBox*> (juce::Desktop::getInstance().getComponent (i)))
                return dialog;

        return nullptr;
    }

    static bool waitForSaveDialog (bool open)
    {
        return TestSupport::runMessageLoopUntil ([open] { return (openSaveDialog() != nullptr) == open; },
                                                 5000);
    }

    // Only the framework's dialog is a component that a test can find and fill in.
    bool frameworkDialogServes() const { return !juce::FileChooser::isPlatformDialogAvailable(); }
};

TEST_F (PresetPanelOnScreenTest, SaveThroughTheDialogStoresTheNameAndSelectsIt)
{
    if (!frameworkDialogServes())
        GTEST_SKIP() << "the platform's own dialog cannot be driven";

    auto panel = makePanel();
    // Knob 1 is set so that there are values to save.
    processor.apvts.getParameter ("1")->setValueNotifyingHost (0.25f);

    click (*panel, "Save");
    ASSERT_TRUE (waitForSaveDialog (true));

    auto* dialog = openSaveDialog();
    EXPECT_EQ (dialog->getName(), "Please enter the name of the preset to save");
    auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), presetFolder());

    // A typed extension other than the preset extension is replaced, and the subfolder in the name
    // is kept.
    browser->setFileName ("Vocals/Lead.txt");
    auto* saveButton = findButton (*dialog, "Save");
    ASSERT_NE (saveButton, nullptr);
    saveButton->triggerClick();

    ASSERT_TRUE (
        TestSupport::runMessageLoopUntil ([this] { return currentPreset() == "Vocals/Lead"; }, 5000));
    ASSERT_TRUE (waitForSaveDialog (false));

    EXPECT_TRUE (presetFolder().getChildFile ("Vocals/Lead.fxb").existsAsFile());
    EXPECT_FALSE (presetFolder().getChildFile ("Vocals/Lead.txt").exists());
    EXPECT_EQ (comboOf (*panel).getText(), "Lead");
    EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()),
               "Vocals{Lead#1},---,Open Presets Folder...#1000000");
}

TEST_F (PresetPanelOnScreenTest, SaveDialogListsThePresetsThatExist)
{
    if (!frameworkDialogServes())
        GTEST_SKIP() << "the platform's own dialog cannot be driven";

    writePreset ("Lead", 1.0f);
    writePreset ("Drums/Kick", 2.0f);
    ASSERT_TRUE (presetFolder().getChildFile ("notes.txt").replaceWithText ("not a preset"));
    auto panel = makePanel();

    click (*panel, "Save");
    ASSERT_TRUE (waitForSaveDialog (true));
    auto* list = findChild<juce::FileListComponent> (*openSaveDialog());
    ASSERT_NE (list, nullptr);

    // The folder is read on the browser's own thread.
    const auto shownNames = [list]
    {
        juce::StringArray names;

        // Selects each row in turn, because the selected file is how the list shows what a row
        // holds.
        for (int row = 0; row < static_cast<juce::ListBox*> (list)->getModel()->getNumRows(); ++row)
        {
            list->selectRow (row);
            names.add (list->getSelectedFile().getFileName());
        }

        return names;
    };
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return shownNames().size() >= 2; }, 10000));
    // Only the folder and the preset file are listed, not notes.txt.
    EXPECT_EQ (shownNames().joinIntoString (","), "Drums,Lead.fxb") << "folders and presets, nothing else";

    findButton (*openSaveDialog(), "Cancel")->triggerClick();
    ASSERT_TRUE (waitForSaveDialog (false));
}

TEST_F (PresetPanelOnScreenTest, ANameOfBlanksOnlySavesNothing)
{
    if (!frameworkDialogServes())
        GTEST_SKIP() << "the platform's own dialog cannot be driven";

    auto panel = makePanel();

    // Names that are only blanks, with or without the extension or a subfolder, must close the
    // dialog without saving.
    for (const auto* typed : { "   ", "   .fxb", "Vocals/  .fxb" })
    {
        click (*panel, "Save");
        ASSERT_TRUE (waitForSaveDialog (true));
        findChild<juce::FileBrowserComponent> (*openSaveDialog())->setFileName (typed);
        findButton (*openSaveDialog(), "Save")->triggerClick();
        ASSERT_TRUE (waitForSaveDialog (false)) << typed;
        TestSupport::runMessageLoopFor (100);

        EXPECT_TRUE (presets.getAllPresets().isEmpty()) << typed;
        EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()), "Open Presets Folder...#1000000");
    }
}

TEST_F (PresetPanelOnScreenTest, CancelledOrAbandonedDialogSavesNothing)
{
    if (!frameworkDialogServes())
        GTEST_SKIP() << "the platform's own dialog cannot be driven";

    auto panel = makePanel();

    click (*panel, "Save");
    ASSERT_TRUE (waitForSaveDialog (true));
    auto* cancel = findButton (*openSaveDialog(), "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    ASSERT_TRUE (waitForSaveDialog (false));

    // The bar goes while its dialog is open: the dialog goes with it, and
    // nothing calls back into the deleted bar.
    click (*panel, "Save");
    ASSERT_TRUE (waitForSaveDialog (true));
    findChild<juce::FileBrowserComponent> (*openSaveDialog())->setFileName ("Late");
    // Destroying the panel while its dialog is open must close the dialog, and the later run of
    // the loop must call nothing on the panel.
    panel.reset();
    EXPECT_TRUE (waitForSaveDialog (false));
    TestSupport::runMessageLoopFor (200);

    EXPECT_TRUE (presets.getAllPresets().isEmpty());
    EXPECT_EQ (currentPreset(), "");
}

TEST_F (PresetPanelOnScreenTest, OpeningTheMenuListsPresetsAddedSince)
{
    writePreset ("Lead", 1.0f);
    auto panel = makePanel();
    // The panel sits in a window on the desktop, because a popup can show only from a component on
    // screen.
    juce::Component window;
    window.setBounds (0, 0, 2385, 50);
    window.addAndMakeVisible (*panel);
    window.addToDesktop (0);

    // Bass is written after the panel was built, so it appears only if opening the popup rebuilds
    // the menu.
    writePreset ("Bass", 2.0f);
    comboOf (*panel).showPopup();

    EXPECT_EQ (describeMenu (*comboOf (*panel).getRootMenu()),
               "Bass#1,Lead#2,---,Open Presets Folder...#1000000");

    comboOf (*panel).hidePopup();
    // Lets the hidden popup be torn down before the window and panel go out of scope.
    TestSupport::runMessageLoopFor (50);
}
} // namespace
