/*
 * Connects the preset bar's buttons and combo box to the preset service. The menu is rebuilt from
 * service.getAllPresets() whenever it opens and after saving or deleting. A preset's item id is
 * its index in listedPresets plus one, so comboBoxChanged maps a chosen id back to a name. Names
 * containing '/' are placed in nested submenus, and their ids stay the same. Saving goes through
 * an asynchronous file chooser owned by the panel. Its result becomes a name relative to the
 * preset folder.
 */
#include "PresetPanel.h"

#include "editor/LookAndFeelSlider.h"

namespace Gui
{

// The hook runs before the base class builds the popup, so the popup shows the list that the hook
// has just refreshed.
void PresetPanel::RefreshingComboBox::showPopup()
{
    if (onBeforePopup)
        onBeforePopup();

    juce::ComboBox::showPopup();
}

//==============================================================================
PresetPanel::PresetPanel (Service::PresetManager& presetManager)
    : service (presetManager)
{
    // The preset menu opens from the combo box and takes its look.
    setLookAndFeel (&menuLook);

    // The same four buttons have their listeners removed in the destructor.
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
    {
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (button);
        button->addListener (this);
    }

    // Screen readers name "<" and ">" by what they do.
    setTitle ("Presets");
    setFocusContainerType (FocusContainerType::focusContainer);
    previousButton.setTitle ("Previous preset");
    nextButton.setTitle ("Next preset");
    saveButton.setTitle ("Save preset");
    deleteButton.setTitle ("Delete preset");
    // A combo box's title is its text, the preset's name.
    presetList.setDescription ("Preset");

    presetList.setTextWhenNothingSelected ("No Preset Selected");
    presetList.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Presets come and go on disk while the plug-in runs: list them afresh
    // each time the menu opens.
    presetList.onBeforePopup = [this] { loadPresetList(); };
    addAndMakeVisible (presetList);
    presetList.addListener (this);

    loadPresetList();
}

PresetPanel::~PresetPanel()
{
    for (auto* button : { &saveButton, &deleteButton, &previousButton, &nextButton })
        button->removeListener (this);

    presetList.removeListener (this);
    // The panel drops its look before its members are destroyed, menuLook among them.
    setLookAndFeel (nullptr);
}

void PresetPanel::resized()
{
    // With 500 pixels left after the margin, save takes 100, each arrow 50 and the list 200.
    // Delete gets the remaining 100. Every slice loses 4 pixels on each side.
    auto area = getLocalBounds().reduced (4);
    const auto width = (float)area.getWidth();

    // Each slice is a share of the whole width, but never more than is left.
    const auto takeShare = [&] (float share)
    { return area.removeFromLeft ((int)(share * width)).reduced (4); };

    saveButton.setBounds (takeShare (0.2f));
    previousButton.setBounds (takeShare (0.1f));
    presetList.setBounds (takeShare (0.4f));
    nextButton.setBounds (takeShare (0.1f));
    deleteButton.setBounds (area.reduced (4));
}

void PresetPanel::paintOverChildren (juce::Graphics& g)
{
    constexpr float ringGap = 3.0f;
    constexpr float cornerSize = 6.0f;

    // hasKeyboardFocus (true) also counts focus held inside a child, so the ring is drawn around
    // the whole control.
    for (auto* child : getChildren())
        if (child->hasKeyboardFocus (true))
            LookAndFeelSlider::drawFocusRing (g, child->getBounds().toFloat().expanded (ringGap), cornerSize);
}

void PresetPanel::focusOfChildComponentChanged (FocusChangeType)
{
    // Without this repaint, the ring would stay on the control that lost the focus.
    repaint();
}

std::unique_ptr<juce::AccessibilityHandler> PresetPanel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

//==============================================================================
void PresetPanel::buttonClicked (juce::Button* button)
{
    if (button == &saveButton)
        launchSaveDialog();
    else if (button == &previousButton)
        stepPreset (-1);
    else if (button == &nextButton)
        stepPreset (1);
    else if (button == &deleteButton)
        deleteCurrentPreset();
}

void PresetPanel::comboBoxChanged (juce::ComboBox* box)
{
    if (box != &presetList)
        return;

    // Id 0 means nothing is selected. Preset ids run from 1 to listedPresets.size(), and the
    // folder entry has its own id far above them.
    const auto id = presetList.getSelectedId();

    // Putting back the current preset's selection first means the box shows the preset, not the
    // folder entry.
    if (id == openFolderItemId)
    {
        // The folder entry is an action, not a selection.
        selectCurrentPreset();
        service.presetFolder.revealToUser();
    }
    else if (id >= 1 && id <= listedPresets.size())
    {
        service.loadPreset (listedPresets[id - 1]);
    }
}

//==============================================================================
void PresetPanel::loadPresetList()
{
    // The box is cleared without notification, so emptying it loads nothing.
    presetList.clear (juce::dontSendNotification);
    listedPresets = service.getAllPresets();

    auto* menu = presetList.getRootMenu();
    addPresetsToMenu (*menu, {});
    menu->addSeparator();
    menu->addItem (openFolderItemId, "Open Presets Folder...");

    // A current name that is not listed gives indexOf -1 and therefore id 0, so the box shows its
    // "No Preset Selected" text.
    selectCurrentPreset();
}

// Builds the folders first, one submenu per distinct first path part under the prefix, and then
// the items that sit directly at this level. For example, "Bass/Deep/One" becomes submenu Bass,
// then submenu Deep, then the item "One", which keeps its global id.
void PresetPanel::addPresetsToMenu (juce::PopupMenu& menu, const juce::String& prefix)
{
    juce::StringArray foldersAtThisLevel;

    for (const auto& name : listedPresets)
    {
        if (!name.startsWith (prefix))
            continue;

        const auto rest = name.substring (prefix.length());

        if (!rest.containsChar ('/'))
            continue;

        const auto folder = rest.upToFirstOccurrenceOf ("/", false, false);

        // Several presets can share a folder, so each folder gets its submenu only once per level.
        if (foldersAtThisLevel.contains (folder))
            continue;

        foldersAtThisLevel.add (folder);

        juce::PopupMenu subMenu;
        addPresetsToMenu (subMenu, prefix + folder + "/");
        menu.addSubMenu (folder, subMenu);
    }

    for (int i = 0; i < listedPresets.size(); ++i)
    {
        const auto& name = listedPresets[i];

        // Item ids come from the position in the full list, not from the position within this
        // submenu.
        if (name.startsWith (prefix) && !name.substring (prefix.length()).containsChar ('/'))
            menu.addItem (i + 1, name.substring (prefix.length()));
    }
}

void PresetPanel::selectCurrentPreset()
{
    const auto index = listedPresets.indexOf (service.currentPresetName.toString());
    presetList.setSelectedId (index + 1, juce::dontSendNotification);
}

//==============================================================================
void PresetPanel::launchSaveDialog()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Please enter the name of the preset to save",
                                                       service.presetFolder, "*." + service.presetExtension,
                                                       true, false, nullptr);

    // The chooser belongs to this panel and takes its callback with it. The
    // framework's own dialog lists files only when files may be chosen: the
    // user sees which names are taken.
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode |
                                  juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { savePresetFromChooser (chooser); });
}

void PresetPanel::savePresetFromChooser (const juce::FileChooser& chooser)
{
    // A cancelled chooser yields the default File, which the check below treats as no result.
    const auto file = chooser.getResult();

    // Cancelled, or a name of blanks only, which no list could show.
    if (file == juce::File() || file.getFileNameWithoutExtension().trim().isEmpty())
        return;

    service.savePreset (presetNameFromFile (file));
    loadPresetList();
}

juce::String PresetPanel::presetNameFromFile (const juce::File& file) const
{
    const auto name = file.getFileNameWithoutExtension();
    const auto folder = file.getParentDirectory();

    // A file saved outside the preset folder, or directly in it, keeps its bare name. A file in
    // folder/Bass/Deep.ext becomes "Bass/Deep".
    if (!file.isAChildOf (service.presetFolder) || folder == service.presetFolder)
        return name;

    // Backslashes become '/', the separator that addPresetsToMenu splits on.
    return folder.getRelativePathFrom (service.presetFolder).replaceCharacter ('\\', '/') + "/" + name;
}

//==============================================================================
void PresetPanel::stepPreset (int step)
{
    // The names are read afresh here. The id set below is the index in this list plus one.
    const auto names = service.getAllPresets();

    if (names.isEmpty())
    {
        presetList.setSelectedId (0, juce::dontSendNotification);
        return;
    }

    // Wraps at both ends. A current name that is not found gives -1, so a step of +1 lands on the
    // first preset and a step of -1 gives -2, which wraps to the last.
    auto index = names.indexOf (service.currentPresetName.toString()) + step;

    if (index < 0)
        index = names.size() - 1;
    else if (index >= names.size())
        index = 0;

    service.loadPreset (names[index]);
    presetList.setSelectedId (index + 1, juce::dontSendNotification);
}

void PresetPanel::deleteCurrentPreset()
{
    const auto name = service.currentPresetName.toString();

    // With no current preset nothing is deleted, but the list is still rebuilt.
    if (name.isNotEmpty())
    {
        const auto file = service.getPresetFile (name);

        // The current name is cleared only when the file was really removed, so a failed delete
        // keeps the selection.
        if (file.existsAsFile() && file.deleteFile())
            service.currentPresetName = juce::String();
    }

    loadPresetList();
}

} // namespace Gui
