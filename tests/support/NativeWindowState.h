#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace TestSupport
{
/** Whether the window system shows a desktop component's window, which can
    differ from the component's own visible flag. Linux only (it asks
    xwininfo); elsewhere, or when it cannot tell, nothing. */
inline std::optional<bool> isShownOnScreen (juce::Component& component)
{
#if JUCE_LINUX
    auto* peer = component.getPeer();

    if (peer == nullptr)
        return false;

    juce::ChildProcess xwininfo;
    const auto window = (juce::pointer_sized_uint)peer->getNativeHandle();

    if (!xwininfo.start ("xwininfo -id " + juce::String (window)))
        return std::nullopt;

    const auto description = xwininfo.readAllProcessOutput();

    if (description.contains ("IsViewable"))
        return true;

    if (description.contains ("IsUnMapped") || description.contains ("IsUnviewable"))
        return false;
#else
    juce::ignoreUnused (component);
#endif

    return std::nullopt;
}
} // namespace TestSupport
