/*
 * Draws the about window's fixed 300-pixel-wide layout. The logo, version line and serial line are
 * painted, while the Close button and the web link are child components at fixed positions. Close
 * asks the enclosing window to close, and that is how an AboutUs window gets deleted.
 */
#include "AboutUsContent.h"

#include "MakerWebSite.h"

#include <BinaryData.h>

namespace
{
const juce::Colour background (0xff30514c);
const juce::Colour textColour (0xffffffff);
constexpr float fontHeight = 13.0f;

/** The link shows the address the way people type it: without the scheme
    and the closing slash. */
juce::String readableWebAddress()
{
    // getDomain keeps only the host, dropping the scheme and any path or trailing slash.
    return juce::URL (MakerWebSite::address).getDomain();
}
} // namespace

AboutUsContent::AboutUsContent (const juce::String& serial, const juce::String& version,
                                const juce::String& serialLabel)
    : versionLine ("Version: " + version)
    , serialLine (serialLabel + serial)
{
    closeButton = std::make_unique<juce::TextButton> ("new button");
    closeButton->setButtonText ("Close");
    closeButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    webLink =
        std::make_unique<juce::HyperlinkButton> (readableWebAddress(), juce::URL (MakerWebSite::address));
    webLink->setTooltip (readableWebAddress());
    webLink->setColour (juce::HyperlinkButton::textColourId, textColour);
    addAndMakeVisible (*webLink);

    logo = juce::ImageCache::getFromMemory (BinaryData::logo_png, BinaryData::logo_pngSize);
}

AboutUsContent::~AboutUsContent() = default;

void AboutUsContent::paint (juce::Graphics& g)
{
    g.fillAll (background);
    g.setColour (textColour);

    // The logo is stretched into a 200 by 36 box, which leaves 50 pixels on each side of the
    // 300-pixel width.
    g.drawImage (logo, { 50.0f, 30.0f, 200.0f, 36.0f }, juce::RectanglePlacement::stretchToFit);

    g.setFont (juce::Font (fontHeight, juce::Font::plain));
    g.drawText (versionLine, 0, 100, 300, 24, juce::Justification::centred, true);
    g.drawText (serialLine, 0, 175, 300, 24, juce::Justification::centred, true);
}

void AboutUsContent::resized()
{
    closeButton->setBounds (112, 240, 78, 24);
    webLink->setBounds (75, 137, 150, 20);
}

void AboutUsContent::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    // This goes through closeButtonPressed rather than hiding, so an AboutUs window deletes itself
    // and this component with it; nothing may follow the call.
    if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
        window->closeButtonPressed();
}
