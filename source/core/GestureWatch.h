#pragma once

#include "Controls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace YAV
{

/** Knows which parameters a gesture holds that the processor did not begin
    itself: the editor's drags, wheel turns, double-clicks and clicks, and any
    other component bound to the parameters. While such a gesture lasts, the
    processor must not set that parameter on the unit's behalf, and so never
    begins a gesture of its own inside it.

    Gestures are begun and ended on the message thread; isHeld may be asked on
    any thread. */
class GestureWatch : private juce::AudioProcessorParameter::Listener
{
public:
    static constexpr int numIndices = numDeviceIndices;

    /** Watches the parameters whose identifiers are device indices. */
    explicit GestureWatch (juce::AudioProcessor&);
    ~GestureWatch() override;

    bool isHeld (int index) const noexcept;

    /** Runs change (a gesture of the processor's own) without counting it. */
    template<typename Change>
    void runOwnGesture (Change&& change)
    {
        const juce::ScopedValueSetter<bool> own (ownGesture, true);
        change();
    }

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    juce::AudioProcessor& processor;
    std::array<std::atomic<bool>, numIndices> held{};
    bool ownGesture = false;

    JUCE_DECLARE_NON_COPYABLE (GestureWatch)
};

} // namespace YAV
