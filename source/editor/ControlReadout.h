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
    on the side of the control away from its printed name when there is room,
    else on the other side or beside it, never over it, and goes a moment
    after the gesture or the hover ends. It takes no clicks. */
class ControlReadout : public juce::Component,
                       private juce::Timer,
                       private juce::Slider::Listener,
                       private juce::Button::Listener,
                       private juce::ComponentListener
{
public:
    ControlReadout();
    ~ControlReadout() override;

    /** How long the read-out stays after a gesture or hover has ended. */
    static constexpr int lingerMs = 600;

    /** The side of a control where its name is printed. */
    enum class NameSide
    {
        above,
        below
    };

    /** Watches a knob or a switch; both must be children of the read-out's
        parent. The read-out stops watching them when it goes. */
    void watchKnob (YAV::SliderWithOverrideLED& knob, NameSide nameSide);
    void watchSwitch (juce::Button& button, NameSide nameSide);

    const juce::String& getText() const noexcept { return text; }

    /** The control the read-out shows, or nothing while it is hidden. */
    juce::Component* getShownControl() const;

    /** Where a read-out of the given size goes for a control, both in the
        coordinates of area: centred on the side away from the name, else on
        the name's side, else beside the control, with a small gap, inside
        area and never over the control. */
    static juce::Rectangle<int> placeFor (juce::Rectangle<int> control, juce::Point<int> size,
                                          juce::Rectangle<int> area, NameSide nameSide);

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
        NameSide nameSide = NameSide::below;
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
    void componentEnablementChanged (juce::Component& component) override;
    void timerCallback() override;

    std::vector<std::unique_ptr<Watched>> watched;
    Watched* shown = nullptr;
    Watched* hovered = nullptr;
    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlReadout)
};
