#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace YAV
{

/** The one object of type T that the instances of this process share.

    get() returns the live object, or makes a new one once the last user has
    let the old one go. Every user keeps the returned pointer for as long as
    it needs the object, so the object dies with its last user and the next
    user starts afresh. */
template<typename T>
class ProcessWideInstance
{
public:
    static std::shared_ptr<T> get()
    {
        static juce::SpinLock slotLock;
        static std::weak_ptr<T> slot;

        const juce::SpinLock::ScopedLockType lock (slotLock);

        if (auto live = slot.lock())
            return live;

        auto created = std::make_shared<T>();
        slot = created;
        return created;
    }

    ProcessWideInstance() = delete;
};

} // namespace YAV
