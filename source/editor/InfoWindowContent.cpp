/*
 * Paints the answer window's message above one or two buttons and turns a click on them into the
 * answer callback: true for the confirming button, false for the refusing one. The refusing button
 * exists only for non-empty text, so layout and click handling check it for null.
 */
#include "InfoWindowContent.h"

namespace
{
const juce::Colour background (0xff30514c);
const juce::Colour textColour (0xffffffff);

constexpr float fontHeight = 15.0f;
constexpr int maxMessageLines = 6;
constexpr int buttonWidth = 78;
constexpr int buttonHeight = 24;
constexpr int buttonBottomOffset = 44;
constexpr int buttonGapHalf = 4;
} // namespace

InfoWindowContent::InfoWindowContent (const juce::String& messageToShow, const juce::String& confirmText,
                                      const juce::String& refuseText,
                                      std::function<void (bool)> answerCallback)
    : message (messageToShow)
    , answer (std::move (answerCallback))
{
    confirmButton = makeButton ("ok", confirmText);

    if (refuseText.isNotEmpty())
        refuseButton = makeButton ("abort", refuseText);
}

InfoWindowContent::~InfoWindowContent() = default;

std::unique_ptr<juce::TextButton> InfoWindowContent::makeButton (const juce::String& buttonName,
                                                                 const juce::String& text)
{
    auto button = std::make_unique<juce::TextButton> (buttonName);
    button->setButtonText (text);
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button->addListener (this);
    addAndMakeVisible (*button);
    return button;
}

void InfoWindowContent::paint (juce::Graphics& g)
{
    g.fillAll (background);

    g.setColour (textColour);
    g.setFont (juce::Font (fontHeight, juce::Font::plain));
    // The text box is inset 24 px at the sides and 28 at the top and ends 68 px above the bottom,
    // clear of the buttons at 44; at 340 by 200 that is 292 by 104. A longer message is cut at six
    // lines rather than squeezed sideways.
    g.drawFittedText (message, 24, 28, getWidth() - 48, getHeight() - 96, juce::Justification::centredTop,
                      maxMessageLines, 1.0f);
}

void InfoWindowContent::resized()
{
    const auto half = getWidth() / 2;
    const auto top = getHeight() - buttonBottomOffset;

    if (refuseButton != nullptr)
    {
        // At width 340, half is 170: the refusing button spans 88 to 166 and the confirming one
        // 174 to 252, 8 px apart; alone, the confirming button starts at 131.
        refuseButton->setBounds (half - buttonWidth - buttonGapHalf, top, buttonWidth, buttonHeight);
        confirmButton->setBounds (half + buttonGapHalf, top, buttonWidth, buttonHeight);
    }
    else
    {
        confirmButton->setBounds (half - buttonWidth / 2, top, buttonWidth, buttonHeight);
    }
}

void InfoWindowContent::buttonClicked (juce::Button* button)
{
    if (button == confirmButton.get())
        answer (true);
    else if (button != nullptr && button == refuseButton.get())
        answer (false);
}
