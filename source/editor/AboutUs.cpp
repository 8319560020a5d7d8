/*
 * Opens the about window at once, owning its content, centred at 300 by 300 pixels and not
 * resizable.
 */
#include "AboutUs.h"

#include "AboutUsContent.h"

namespace
{
constexpr int contentSize = 300;
}

AboutUs::AboutUs (const juce::String& title, juce::Colour backgroundColour, const juce::String& serial,
                  const juce::String& version, const juce::String& serialLabel)
    : juce::DocumentWindow (title, backgroundColour, juce::DocumentWindow::closeButton, true)
{
    setContentOwned (new AboutUsContent (serial, version, serialLabel), false);

    setUsingNativeTitleBar (true);
    setResizable (false, false);
    centreWithSize (contentSize, contentSize);
    setVisible (true);
}

void AboutUs::closeButtonPressed()
{
    // The window owns itself, so closing deletes it; nothing may use it after this call.
    delete this;
}
