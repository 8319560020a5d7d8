#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace TestSupport
{
/** The popup menu windows on the desktop, the newest last. */
inline std::vector<juce::Component*> openMenus()
{
    std::vector<juce::Component*> menus;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isVisible())
            menus.push_back (window);

    return menus;
}

/** True when windows can be put on a screen (scripts/test.sh starts Xvfb). */
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** The first child, at any depth, of the given type that passes the test. */
template<typename ComponentType>
ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches = {})
{
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            if (!matches || matches (*typed))
                return typed;

        if (auto* found = findChild<ComponentType> (*child, matches))
            return found;
    }

    return nullptr;
}

/** The button showing the given text, at any depth below parent. */
inline juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    return findChild<juce::Button> (parent, [&] (juce::Button& b) { return b.getButtonText() == text; });
}
/** A mouse event on target at position (target's coordinates), with the
    left button held or not, as the framework would deliver it. */
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, bool buttonDown)
{
    const auto now = juce::Time::getCurrentTime();
    const auto buttons = juce::ModifierKeys (buttonDown ? juce::ModifierKeys::leftButtonModifier : 0);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, buttons, 1.0f, 0.0f,
                             0.0f, 0.0f, 0.0f, &target, &target, now, position, now, 1, false);
}

/** Drags a slider upwards by the given distance, as the mouse would: down,
    move, and, when release is true, up again. */
inline void dragSliderUp (juce::Slider& slider, float distance, bool release = true)
{
    const auto start = slider.getLocalBounds().getCentre().toFloat();
    const auto end = start.translated (0.0f, -distance);

    slider.mouseDown (mouseEventAt (slider, start, true));
    slider.mouseDrag (mouseEventAt (slider, end, true));

    if (release)
        slider.mouseUp (mouseEventAt (slider, end, false));
}
} // namespace TestSupport
