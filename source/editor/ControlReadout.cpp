/*
 * Shows a floating value read-out beside a watched knob or switch while the mouse is over it or a
 * drag is under way, and hides it after a linger. Mouse, slider, button and enablement callbacks
 * each map their source back to a Watched entry. They then call showFor, which sets the text and
 * places the box inside the parent through placeFor. shown and hovered point into watched, so
 * stopWatching clears them together with the list.
 */
#include "ControlReadout.h"

#include "PanelValueText.h"
#include "SliderWithOverrideLED.h"

#include <array>

namespace
{
constexpr float textHeight = 24.0f;
constexpr int paddingX = 12;
constexpr int height = 36;
constexpr int gap = 6;
} // namespace

ControlReadout::ControlReadout()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);

    // Its text is each control's own value, which screen readers have there.
    setAccessible (false);
}

ControlReadout::~ControlReadout()
{
    stopWatching();
}

void ControlReadout::watchKnob (YAV::SliderWithOverrideLED& knob, NameSide nameSide)
{
    // Each entry lives on the heap, so shown and hovered stay valid when watched grows.
    watched.push_back (std::make_unique<Watched> (Watched{ &knob, &knob, nullptr, nameSide }));

    // The lamp and the slider inside it are the knob too. The slider is
    // disabled while the unit holds the knob.
    knob.addMouseListener (this, true);
    // As a slider listener it follows drags and value changes; as a component listener it hears
    // the slider being disabled or enabled.
    knob.getSlider().addListener (this);
    knob.getSlider().addComponentListener (this);
}

void ControlReadout::watchSwitch (juce::Button& button, NameSide nameSide)
{
    watched.push_back (std::make_unique<Watched> (Watched{ &button, nullptr, &button, nameSide }));
    button.addMouseListener (this, false);
    button.addListener (this);
}

void ControlReadout::stopWatching()
{
    for (auto& entry : watched)
    {
        // An entry whose control has been deleted has nothing left to unregister from.
        if (entry->control == nullptr)
            continue;

        entry->control->removeMouseListener (this);

        if (entry->knob != nullptr)
        {
            entry->knob->getSlider().removeListener (this);
            entry->knob->getSlider().removeComponentListener (this);
        }
        else
            entry->button->removeListener (this);
    }

    watched.clear();
    // Both pointed into the entries just freed.
    shown = hovered = nullptr;
}

juce::Component* ControlReadout::getShownControl() const
{
    return shown != nullptr ? shown->control.getComponent() : nullptr;
}

juce::Rectangle<int> ControlReadout::placeFor (juce::Rectangle<int> control, juce::Point<int> size,
                                               juce::Rectangle<int> area, NameSide nameSide)
{
    const juce::Rectangle<int> box (size.x, size.y);
    const auto fitsVertically = [&] (int y) { return y >= area.getY() && y + size.y <= area.getBottom(); };

    const auto above = control.getY() - gap - size.y;
    const auto below = control.getBottom() + gap;

    // The side away from the name is tried first: with the name above, below and then above;
    // otherwise above and then below.
    for (const auto y : nameSide == NameSide::above ? std::array<int, 2>{ below, above }
                                                    : std::array<int, 2>{ above, below })
        if (fitsVertically (y))
        {
            // jmax keeps the upper bound at or above area.getX(), so a box wider than the area
            // starts at its left edge. Example: area 0..400, box 100 wide, control centre 20 gives
            // jlimit (0, 300, -30) = 0.
            const auto x = juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - size.x),
                                         control.getCentreX() - size.x / 2);
            return box.withPosition (x, y);
        }

    // When neither side fits vertically, the box goes to the right of the control if it fits
    // there, else to its left, centred vertically and clamped into the area.
    const auto y = juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - size.y),
                                 control.getCentreY() - size.y / 2);
    const auto right = control.getRight() + gap;

    if (right + size.x <= area.getRight())
        return box.withPosition (right, y);

    return box.withPosition (control.getX() - gap - size.x, y);
}

void ControlReadout::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xe6141416));
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.35f));
    g.drawRoundedRectangle (bounds, 6.0f, 1.0f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (textHeight));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
ControlReadout::Watched* ControlReadout::findByComponent (const juce::Component* component)
{
    for (auto& entry : watched)
        if (auto* control = entry->control.getComponent())
            if (control == component || control->isParentOf (component))
                return entry.get();

    return nullptr;
}

ControlReadout::Watched* ControlReadout::findBySlider (const juce::Slider* slider)
{
    for (auto& entry : watched)
        if (entry->knob != nullptr && entry->control != nullptr && &entry->knob->getSlider() == slider)
            return entry.get();

    return nullptr;
}

juce::String ControlReadout::textFor (const Watched& entry) const
{
    if (entry.knob != nullptr)
    {
        // A knob held on the unit shows the hold text instead of its value.
        if (entry.knob->isHeldOnUnit())
            return PanelValueText::heldOnUnit();

        auto& slider = entry.knob->getSlider();
        return slider.getTextFromValue (slider.getValue());
    }

    return PanelValueText::forSwitch (entry.button->getToggleState());
}

void ControlReadout::showFor (Watched& entry)
{
    auto* parent = getParentComponent();
    auto* control = entry.control.getComponent();

    if (parent == nullptr || control == nullptr)
        return;

    // Cancels a pending hide, so a linger started earlier cannot hide the read-out that is being
    // shown now.
    stopTimer();
    shown = &entry;
    text = textFor (entry);

    // The width is the text's own width plus 12 pixels on each side; the height is fixed at 36.
    const auto width = juce::roundToInt (juce::Font (textHeight).getStringWidthFloat (text)) + 2 * paddingX;
    // The control's bounds are converted into the parent's coordinates, because the control may
    // sit inside another component.
    const auto controlArea = parent->getLocalArea (control->getParentComponent(), control->getBounds());
    setBounds (placeFor (controlArea, { width, height }, parent->getLocalBounds(), entry.nameSide));
    setVisible (true);
    repaint();
}

void ControlReadout::refreshIfShown (Watched& entry)
{
    // Only updates a read-out already visible for this entry; it never pops one up.
    if (shown == &entry && isVisible())
        showFor (entry);
}

void ControlReadout::hideSoon()
{
    startTimer (lingerMs);
}

void ControlReadout::timerCallback()
{
    stopTimer();

    // A gesture or hover that started again in the meantime keeps it.
    if (shown != nullptr && (shown->inGesture || shown == hovered))
        return;

    shown = nullptr;
    setVisible (false);
}

//==============================================================================
void ControlReadout::mouseEnter (const juce::MouseEvent& event)
{
    if (auto* entry = findByComponent (event.eventComponent))
    {
        hovered = entry;
        showFor (*entry);
    }
}

void ControlReadout::mouseExit (const juce::MouseEvent& event)
{
    auto* entry = findByComponent (event.eventComponent);

    if (entry == nullptr || entry != hovered)
        return;

    hovered = nullptr;

    // During a drag the read-out stays after the mouse leaves, and sliderDragEnded starts the hide
    // later.
    if (!entry->inGesture)
        hideSoon();
}

void ControlReadout::mouseDown (const juce::MouseEvent& event)
{
    // A held knob refuses the drag: the read-out says why.
    if (auto* entry = findByComponent (event.eventComponent))
        showFor (*entry);
}

void ControlReadout::sliderDragStarted (juce::Slider* slider)
{
    if (auto* entry = findBySlider (slider))
    {
        entry->inGesture = true;
        showFor (*entry);
    }
}

void ControlReadout::sliderValueChanged (juce::Slider* slider)
{
    if (auto* entry = findBySlider (slider))
    {
        // During a drag every change re-places the box, whose width follows the text; otherwise
        // only a visible read-out is refreshed.
        if (entry->inGesture)
            showFor (*entry);
        else
            refreshIfShown (*entry);
    }
}

void ControlReadout::sliderDragEnded (juce::Slider* slider)
{
    auto* entry = findBySlider (slider);

    if (entry == nullptr)
        return;

    entry->inGesture = false;

    // While the mouse is still over the knob the hover keeps the read-out, and mouseExit starts
    // the hide later.
    if (shown == entry && hovered != entry)
        hideSoon();
}

void ControlReadout::buttonClicked (juce::Button* button)
{
    if (auto* entry = findByComponent (button))
        refreshIfShown (*entry);
}

void ControlReadout::componentEnablementChanged (juce::Component& component)
{
    // The unit took or gave back the knob under the mouse.
    if (auto* entry = findByComponent (&component))
        refreshIfShown (*entry);
}

void ControlReadout::buttonStateChanged (juce::Button* button)
{
    // Hover and press changes on a switch also refresh its read-out if it is visible.
    if (auto* entry = findByComponent (button))
        refreshIfShown (*entry);
}
