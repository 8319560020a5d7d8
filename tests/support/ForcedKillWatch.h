#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace TestSupport
{
/** While it lives, records what the framework logs, and tells whether that
    included its notice of a thread it had to kill by force. */
class ForcedKillWatch : private juce::Logger
{
public:
    ForcedKillWatch() { juce::Logger::setCurrentLogger (this); }
    ~ForcedKillWatch() override { juce::Logger::setCurrentLogger (nullptr); }

    bool sawForcedKill() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return lines.joinIntoString ("\n").contains ("killing thread by force");
    }

private:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        lines.add (message);
    }

    mutable std::mutex lock;
    juce::StringArray lines;
};
} // namespace TestSupport
