#pragma once

#include "Controls.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <optional>

namespace YAV
{

/** Decides, per device index, which of the unit's reported values a parameter
    takes, so that the two roads between plug-in and unit never feed each
    other.

    A value sent to the unit is awaited until the unit reports it back: the
    unit's data may carry older values meanwhile (a request still on its way,
    a slow reply), and those are never taken. A reported value is taken once,
    when the unit's value changes (or its override flag does), never again
    for the same report: so a host moving a knob the unit holds under its
    override is not pulled back at every automation point, and unchanged data
    reports nothing to the host. A change that arrives while something holds
    the parameter (a drag in the editor, the restore guard) waits and is taken
    once the hold ends, unless a newer value has been sent meanwhile.

    An awaited value the unit has not reported in time is sent once more (the
    unit's value is not taken then: it may well be older than the one sent);
    when that one too goes unreported, the unit refuses the value, and its
    own is taken. Neither happens while a value of the control is still on
    its way: the wait starts again once nothing is. Once nothing is on its
    way, the unit's data that left it after that moment shows what it holds:
    a value other than the awaited one is then the unit's own, and is taken.

    Sent and reported values are compared at the resolution the unit keeps
    (whole positions): a unit keeps 100.6 as 101, and reports 101 as its
    echo.

    noteSent may be called on any thread, the audio thread included: it locks
    nothing, allocates nothing and never waits. Everything else belongs to the
    message thread. Times are millisecond-counter stamps. */
class EchoControl
{
public:
    static constexpr int numIndices = numDeviceIndices;

    /** How long a sent value is awaited before it counts as not taken. */
    static constexpr juce::uint32 awaitMs = 4000;

    /** What is still on its way to or from the unit for one index: values
        handed over, queued or in a request under way, and the unit's data
        received but not yet handled. */
    struct UnderWay
    {
        bool anyValue = false;   // any of these, of the awaited value too
        bool otherValue = false; // a value other than the awaited one, or unhandled data
    };

    /** What the periodic review asks of the processor for one index. */
    struct Action
    {
        enum class Kind
        {
            none,
            follow, // set the parameter to value, as the unit's own
            resend  // send value to the unit again
        };

        Kind kind = Kind::none;
        float value = 0.0f;
    };

    EchoControl();

    /** Any thread: value (in the parameter's own range) has been sent to the
        unit, by this instance or by another one on the same unit. A value
        that the unit reports already and nothing newer is on its way to it is
        not awaited. */
    void noteSent (int index, float value, juce::uint32 now) noexcept;

    /** True when the unit's report of value would be taken now as the unit's
        own. held says whether something holds the parameter at the moment;
        a change that arrives then is kept for review. underWay.otherValue
        says whether values of index other than the last one sent are still
        on their way: the unit may yet report them, after that one as well. */
    bool takeReport (int index, float value, bool overridden, bool held, UnderWay underWay, juce::uint32 now);

    /** Every few tens of milliseconds, with the parameter's current value: a
        held change whose hold has ended, an awaited value the unit has not
        reported in time, or a parameter left apart from the unit's steady
        data with nothing on its way. datagramsHandled counts the unit's
        data handled so far, changed or not. */
    Action review (int index, float currentValue, bool held, UnderWay underWay, juce::uint32 datagramsHandled,
                   juce::uint32 now);

    /** Message thread: value, sent to the unit by another instance and noted
        with noteSent, arrived while something holds the parameter; it is
        taken once the hold ends, unless something is sent meanwhile. */
    void holdBack (int index, float value);

    /** The value last sent to the unit, while it is awaited. */
    std::optional<float> awaitedValue (int index) const noexcept;

    /** The override flag of the unit's last report of index (false when
        there is none). */
    bool isOverridden (int index) const;

    /** Whether the unit has reported index since the last reset. */
    bool hasReport (int index) const;

    /** Forgets everything: the next report of each index is taken whole. */
    void reset();

    /** Values closer than half a knob step are the same parameter value. */
    static bool isSameValue (float a, float b) noexcept;

    /** Values the unit keeps at the same whole position. */
    static bool isSameOnUnit (float a, float b) noexcept;

private:
    struct Report
    {
        float value = 0.0f;
        bool overridden = false;
        bool valid = false;
    };

    struct Pending
    {
        float value = 0.0f;
        juce::uint32 sendsWhenHeld = 0;
        bool valid = false;
    };

    // A review that found nothing on its way: any datagram handled after it
    // left the unit after every request had been answered.
    struct Quiet
    {
        juce::uint32 datagramsHandled = 0;
        juce::uint32 sends = 0;
        bool valid = false;
    };

    static juce::uint64 pack (float value, juce::uint32 stamp) noexcept;
    static float valueOf (juce::uint64 word) noexcept;
    static juce::uint32 stampOf (juce::uint64 word) noexcept;

    void forgetSent (int index, juce::uint64 word);
    Action reassertIfApart (int index, float currentValue, bool held, juce::uint32 now);
    Action reviewAwaited (int index, juce::uint64 word, bool held, juce::uint32 datagramsHandled,
                          juce::uint32 now);
    Action followUnit (int index, bool held);
    void restartWait (int index, juce::uint64 word, juce::uint32 now);
    bool isAwaiting (juce::uint64 word, juce::uint32 now) const noexcept;

    // Value and stamp of the last send in one word, so that a reader never
    // sees the one without the other; 0 when nothing is awaited.
    std::array<std::atomic<juce::uint64>, numIndices> sent{};

    // Counts every send, so that a held change knows whether anything was
    // sent after it.
    std::array<std::atomic<juce::uint32>, numIndices> sendCount{};

    // The send count when the current wait began.
    std::array<std::atomic<juce::uint32>, numIndices> awaitedFrom{};

    // The unit's last reported value, NaN before its first report; read by
    // noteSent on any thread.
    std::array<std::atomic<float>, numIndices> reported;

    std::array<Report, numIndices> reports{};
    std::array<juce::uint32, numIndices> reportedAt{};
    std::array<Pending, numIndices> pending{};
    std::array<Quiet, numIndices> quiet{};

    // The send that was the one sent again: when it too goes unreported, the
    // unit's own value wins.
    std::array<juce::uint64, numIndices> resent{};

    static_assert (std::atomic<juce::uint64>::is_always_lock_free, "noteSent must not lock");
};

} // namespace YAV
