#include "EchoControl.h"

#include "MillisecondStamps.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace YAV
{

EchoControl::EchoControl()
{
    reset();
}

// A value the unit reports already, with nothing else on its way, is not
// awaited: its data would not change, so no report would ever end the wait.
void EchoControl::noteSent (int index, float value, juce::uint32 now) noexcept
{
    if (!isDeviceIndex (index))
        return;

    const auto sends = ++sendCount[(size_t)index];
    auto& word = sent[(size_t)index];

    if (word.load() == 0)
    {
        if (isSameOnUnit (value, reported[(size_t)index].load()))
            return;

        awaitedFrom[(size_t)index] = sends - 1;
    }

    word.store (pack (value, now));
}

bool EchoControl::takeReport (int index, float value, bool overridden, bool held, UnderWay underWay,
                              juce::uint32 now)
{
    if (!isDeviceIndex (index))
        return false;

    auto& last = reports[(size_t)index];
    auto& waiting = pending[(size_t)index];
    const auto word = sent[(size_t)index].load();

    // A change held back before, reported again, counts as that change.
    const auto released = last.valid && last.overridden && !overridden;
    const auto changed = !last.valid || last.overridden != overridden || !isSameOnUnit (last.value, value) ||
                         (waiting.valid && waiting.sendsWhenHeld == sendCount[(size_t)index].load() &&
                          isSameOnUnit (waiting.value, value));

    if (changed)
        reportedAt[(size_t)index] = now;

    // With one value sent since the unit last held what was sent, and no
    // other still on its way, the unit can only report its value from before
    // (unchanged) or that value: a change to any other value is the unit's
    // own. Without an earlier report its value from before is not known.
    const auto ownChange = last.valid && changed && !underWay.otherValue &&
                           sendCount[(size_t)index].load() - awaitedFrom[(size_t)index].load() <= 1;

    last = { value, overridden, true };
    reported[(size_t)index] = value;

    // A value held back (another instance's, during a drag here) that the
    // unit now reports stays to be taken when the hold ends.
    if (!isSameOnUnit (waiting.value, value))
        waiting.valid = false;

    if (overridden || released)
    {
        // The unit's own hand has this control: what was sent meanwhile was
        // refused, and the unit's value is the one that counts.
        forgetSent (index, word);
    }
    else if (word != 0 && isSameOnUnit (value, valueOf (word)))
    {
        // The value sent last, coming back: the parameter has it already.
        // While another value is still on its way this may be an older send
        // of the same value, and that one may yet be reported after it.
        if (!underWay.otherValue)
            forgetSent (index, word);

        return false;
    }
    else if (isAwaiting (word, now))
    {
        // Older than what was sent: the unit has not had the request yet.
        if (!ownChange)
            return false;

        forgetSent (index, word);
    }

    if (!changed)
        return false;

    if (held)
    {
        waiting = { value, sendCount[(size_t)index].load(), true };
        return false;
    }

    return true;
}

EchoControl::Action EchoControl::review (int index, float currentValue, bool held, UnderWay underWay,
                                         juce::uint32 datagramsHandled, juce::uint32 now)
{
    if (!isDeviceIndex (index))
        return {};

    auto& waiting = pending[(size_t)index];
    const auto word = sent[(size_t)index].load();

    if (waiting.valid && !held)
    {
        waiting.valid = false;

        // Taken only when nothing has been sent since: a newer value from
        // the host or the editor supersedes it.
        if (waiting.sendsWhenHeld == sendCount[(size_t)index].load())
            return { Action::Kind::follow, waiting.value };
    }

    // A value still on its way is neither given up nor sent again: the
    // knob sender keeps it until the unit has it.
    if (underWay.anyValue)
    {
        quiet[(size_t)index].valid = false;
        restartWait (index, word, now);
        return {};
    }

    if (word == 0)
        return reassertIfApart (index, currentValue, held, now);

    return reviewAwaited (index, word, held, datagramsHandled, now);
}

EchoControl::Action EchoControl::reviewAwaited (int index, juce::uint64 word, bool held,
                                                juce::uint32 datagramsHandled, juce::uint32 now)
{
    const auto& last = reports[(size_t)index];
    auto& calm = quiet[(size_t)index];
    const auto sends = sendCount[(size_t)index].load();

    if (isAwaiting (word, now))
    {
        if (!calm.valid || calm.sends != sends)
        {
            calm = { datagramsHandled, sends, true };
            return {};
        }

        // Nothing has been on its way since the last review, and the unit's
        // data since then still does not hold the value sent: the unit has
        // a value of its own (a hand on it, or the value refused).
        if (datagramsHandled == calm.datagramsHandled || !last.valid || last.overridden)
            return {};

        forgetSent (index, word);
        return followUnit (index, held);
    }

    if (!last.valid || last.overridden || isSameOnUnit (last.value, valueOf (word)))
    {
        forgetSent (index, word);
        return {};
    }

    if (resent[(size_t)index] != word)
    {
        const auto again = pack (valueOf (word), now);
        auto expected = word;

        if (!sent[(size_t)index].compare_exchange_strong (expected, again))
            return {};

        resent[(size_t)index] = again;
        return { Action::Kind::resend, valueOf (word) };
    }

    // Sent twice and never taken: the unit keeps its own value.
    forgetSent (index, word);
    return followUnit (index, held);
}

EchoControl::Action EchoControl::followUnit (int index, bool held)
{
    const auto& last = reports[(size_t)index];

    if (held)
    {
        pending[(size_t)index] = { last.value, sendCount[(size_t)index].load(), true };
        return {};
    }

    return { Action::Kind::follow, last.value };
}

// The wait counts from the moment the value has left: a request the unit
// answers late, or a retry, does not make it count as refused.
void EchoControl::restartWait (int index, juce::uint64 word, juce::uint32 now)
{
    if (word == 0)
        return;

    const auto again = pack (valueOf (word), now);
    auto expected = word;

    if (sent[(size_t)index].compare_exchange_strong (expected, again) && resent[(size_t)index] == word)
        resent[(size_t)index] = again;
}

void EchoControl::holdBack (int index, float value)
{
    if (isDeviceIndex (index))
        pending[(size_t)index] = { value, sendCount[(size_t)index].load(), true };
}

// The two apart while nothing is on its way and the unit's data has stayed the
// same for a while: a value sent before was lost or taken for the unit's own.
// The plug-in's value goes out again, awaited like any other.
EchoControl::Action EchoControl::reassertIfApart (int index, float currentValue, bool held, juce::uint32 now)
{
    const auto& last = reports[(size_t)index];

    if (held || !last.valid || last.overridden || isSameOnUnit (last.value, currentValue) ||
        MillisecondStamps::elapsed (reportedAt[(size_t)index], now) < awaitMs)
        return {};

    juce::uint64 expected = 0;

    if (!sent[(size_t)index].compare_exchange_strong (expected, pack (currentValue, now)))
        return {};

    return { Action::Kind::resend, currentValue };
}

std::optional<float> EchoControl::awaitedValue (int index) const noexcept
{
    if (!isDeviceIndex (index))
        return {};

    const auto word = sent[(size_t)index].load();
    return word != 0 ? std::optional<float> (valueOf (word)) : std::nullopt;
}

bool EchoControl::isOverridden (int index) const
{
    return isDeviceIndex (index) && reports[(size_t)index].valid && reports[(size_t)index].overridden;
}

bool EchoControl::hasReport (int index) const
{
    return isDeviceIndex (index) && reports[(size_t)index].valid;
}

void EchoControl::reset()
{
    for (int index = 0; index < numIndices; ++index)
    {
        sent[(size_t)index] = 0;
        reported[(size_t)index] = std::numeric_limits<float>::quiet_NaN();
        reports[(size_t)index] = {};
        pending[(size_t)index] = {};
        quiet[(size_t)index] = {};
        resent[(size_t)index] = 0;
        reportedAt[(size_t)index] = 0;
    }
}

bool EchoControl::isSameValue (float a, float b) noexcept
{
    return std::abs (a - b) < halfKnobStep;
}

// The unit rounds a value to its nearest whole position; NaN (nothing
// reported yet) is the same as nothing.
bool EchoControl::isSameOnUnit (float a, float b) noexcept
{
    return std::round (a) == std::round (b);
}

//==============================================================================
// A send made while the review forgets an older one is kept.
void EchoControl::forgetSent (int index, juce::uint64 word)
{
    sent[(size_t)index].compare_exchange_strong (word, 0);
}

bool EchoControl::isAwaiting (juce::uint64 word, juce::uint32 now) const noexcept
{
    return word != 0 && MillisecondStamps::elapsed (stampOf (word), now) < awaitMs;
}

juce::uint64 EchoControl::pack (float value, juce::uint32 stamp) noexcept
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return ((juce::uint64)MillisecondStamps::makeStamp (stamp) << 32) | bits;
}

float EchoControl::valueOf (juce::uint64 word) noexcept
{
    const auto bits = (juce::uint32) (word & 0xffffffffu);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

juce::uint32 EchoControl::stampOf (juce::uint64 word) noexcept
{
    return (juce::uint32) (word >> 32);
}

} // namespace YAV
