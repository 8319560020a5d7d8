#pragma once

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <type_traits>
#include <utility>

namespace YAV
{

/** The one way code here asks whether it runs on the message thread, and
    hands work to that thread on behalf of an owner that may be gone by the
    time the work runs.

    The work gets the owner by reference and runs only while it lives; it
    is told nothing when the owner has gone. Components are held through a
    Component::SafePointer, everything else through a juce::WeakReference. */
class MessageThreadCall
{
public:
    /** True on the message thread, false on any other and while no message
        manager exists; it never creates one. It takes no lock and allocates
        nothing, so the audio thread may ask too: the framework's own test
        locks a mutex to read the thread's id, which JUCE itself reads
        without one when it checks who holds the message manager's lock. */
    static bool isCurrentThread() noexcept
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && manager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
    }

    /** Posts the work to the message thread, even from the message thread. */
    template<typename Owner, typename Work>
    static void post (juce::WeakReference<Owner> owner, Work&& work)
    {
        postThrough (std::move (owner), std::forward<Work> (work));
    }

    template<typename Owner, typename Work>
    static void post (juce::Component::SafePointer<Owner> owner, Work&& work)
    {
        postThrough (std::move (owner), std::forward<Work> (work));
    }

    /** Takes the weak handle that fits the owner. Make the handle on the
        thread that owns the object, or prime its weak reference there first. */
    template<typename Owner, typename Work>
    static void post (Owner* owner, Work&& work)
    {
        post (handleTo (owner), std::forward<Work> (work));
    }

    /** Runs the work at once on the message thread, else posts it there. */
    template<typename Handle, typename Work>
    static void runOrPost (Handle owner, Work&& work)
    {
        auto handle = handleTo (owner);

        if (!isCurrentThread())
        {
            post (std::move (handle), std::forward<Work> (work));
            return;
        }

        if (handle != nullptr)
            work (*handle);
    }

private:
    template<typename Owner>
    static auto handleTo (Owner* owner)
    {
        if constexpr (std::is_base_of_v<juce::Component, Owner>)
            return juce::Component::SafePointer<Owner> (owner);
        else
            return juce::WeakReference<Owner> (owner);
    }

    template<typename Owner>
    static juce::WeakReference<Owner> handleTo (juce::WeakReference<Owner> owner)
    {
        return owner;
    }

    template<typename Owner>
    static juce::Component::SafePointer<Owner> handleTo (juce::Component::SafePointer<Owner> owner)
    {
        return owner;
    }

    template<typename Handle, typename Work>
    static void postThrough (Handle owner, Work&& work)
    {
        juce::MessageManager::callAsync (
            [owner = std::move (owner), work = std::forward<Work> (work)]() mutable
            {
                if (owner != nullptr)
                    work (*owner);
            });
    }
};

} // namespace YAV
