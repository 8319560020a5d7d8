#include "OrvelEditor.h"

// The editor's menu and its one-at-a-time notice.

void OrvelEditor::showMainMenu() {}

void OrvelEditor::showInfo (const juce::String& title, const juce::String& message)
{
    if (openNotice != nullptr)
        return;

    // The window owns itself and stays open when the editor goes.
    openNotice = new InfoWindow (title, message, "OK", {}, nullptr);
}
