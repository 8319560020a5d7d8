#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace YAV
{
class SliderWithOverrideLED;
}

/** The small read-out of the front panel: while a knob is dragged, wheeled
    or moved by keys, and while the mouse rests on it, it shows the knob's
    value in the panel's terms ("6.3 (161)"); on a switch it shows "On" or
    "Off"; on a knob the unit's own panel holds it says so rather than let a
    drag fail unexplained.

    It is a child of the panel, in front of the controls it watches: it sits
    above the control when there is room, else below or beside it, never
    over it, and goes a moment after the gesture or the hover ends. It takes
    no clicks. */
class ControlReadout : public juce::Component,
                       private juce::Timer,
                       private juce::Slider::Listener,
                       private juce::Button::Listener
{
public:
    ControlReadout();
    ~ControlReadout() override;

    /** How long the read-out stays after a gesture or hover has ended. */
    static constexpr int lingerMs = 600;

    /** Watches a knob or a switch; both must be children of the read-out's
        parent. The read-out stops watching them when it goes. */
    void watchKnob (YAV::SliderWithOverrideLED& knob);
    void watchSwitch (juce::Button& button);

    const juce::String& getText() const noexcept { return text; }

    /** The control the read-out shows, or nothing while it is hidden. */
    juce::Component* getShownControl() const;

    /** Where a read-out of the given size goes for a control, both in the
        coordinates of area: centred above it, else below it, else beside it,
        with a small gap, inside area and never over the control. */
    static juce::Rectangle<int> placeFor (juce::Rectangle<int> control, juce::Point<int> size,
                                          juce::Rectangle<int> area);

    void paint (juce::Graphics& g) override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    struct Watched
    {
        juce::Component::SafePointer<juce::Component> control;
        YAV::SliderWithOverrideLED* knob = nullptr;
        juce::Button* button = nullptr;
        bool inGesture = false;
    };

    Watched* findByComponent (const juce::Component* component);
    Watched* findBySlider (const juce::Slider* slider);
    juce::String textFor (const Watched& entry) const;
    void showFor (Watched& entry);
    void refreshIfShown (Watched& entry);
    void hideSoon();
    void stopWatching();

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void buttonStateChanged (juce::Button* button) override;
    void timerCallback() override;

    std::vector<std::unique_ptr<Watched>> watched;
    Watched* shown = nullptr;
    Watched* hovered = nullptr;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlReadout)
};
