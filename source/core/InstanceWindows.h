#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

namespace YAV
{
/** The windows an instance has opened that own themselves: notices, about
    windows, confirmations and dialogs. They may outlive the editor that
    opened them, but not the instance: their code goes with the plug-in when
    the host unloads it. Only weak references are kept, so a window that
    deletes itself is simply gone from here. */
class InstanceWindows
{
public:
    InstanceWindows() = default;

    /** Keeps track of a window that owns itself. Message thread only. */
    void add (juce::Component& window);

    /** The first window of the given type still open, or null. Message thread only. */
    template<typename WindowType>
    WindowType* findOpen() const
    {
        for (const auto& window : windows)
            if (auto* typed = dynamic_cast<WindowType*> (window.getComponent()))
                return typed;

        return nullptr;
    }

    /** Deletes every window still open, without an answer. On the message
        thread, or with it locked. */
    void closeAll();

    /** Whether a window was ever added: any thread may ask, so that one
        that never saw a window need not lock the message thread. */
    bool anyEverOpened() const noexcept { return everOpened; }

private:
    std::vector<juce::Component::SafePointer<juce::Component>> windows;
    std::atomic<bool> everOpened{ false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstanceWindows)
};
} // namespace YAV
