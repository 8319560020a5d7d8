/*
 * Builds a self-owning answer window whose content buttons and title-bar close button all lead to
 * answer, which reports the result once and then deletes the window.
 */
#include "InfoWindow.h"

#include "InfoWindowContent.h"

namespace
{
const juce::Colour background (0xff30514c);
constexpr int contentWidth = 340;
constexpr int contentHeight = 200;
} // namespace

InfoWindow::InfoWindow (juce::String title, juce::String message, juce::String confirmText,
                        juce::String refuseText, std::function<void (bool)> resultCallback)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::closeButton, true)
    , onResult (std::move (resultCallback))
{
    // The window owns and deletes the content; false stops the window resizing to the content,
    // since centreWithSize sets its size below.
    setContentOwned (
        new InfoWindowContent (message, confirmText, refuseText, [this] (bool result) { answer (result); }),
        false);

    // The message is painted: screen readers read it from here.
    setDescription (message);

    setUsingNativeTitleBar (true);
    setResizable (false, false);
    centreWithSize (contentWidth, contentHeight);
    setAlwaysOnTop (true);
    setVisible (true);
    toFront (true);
}

void InfoWindow::closeButtonPressed()
{
    answer (false);
}

void InfoWindow::answer (bool result)
{
    if (!answered)
    {
        answered = true;

        if (onResult)
            onResult (result);
    }

    // Nothing may touch the window's members after this.
    delete this;
}
