/*
 * Holds the simulated unit's positions, override flags, meter, last HTTP peer and a timed request
 * log behind one mutex, so the HTTP and UDP sides can use it from their own threads. Query writes
 * go through applyKnobQuery, which honours overrides and optional rounding, while setKnob writes
 * regardless of overrides. makeDeviceDataDatagram formats all positions under the lock, so a
 * datagram never mixes two updates. logRequest wakes any thread blocked in waitForRequests.
 */
#include "UnitState.h"

#include "UnitMessages.h"

#include <chrono>
#include <cmath>

namespace Sim
{

namespace
{
// A unit fresh from the box: knobs at mid travel, switches off, screen at half.
constexpr float startKnobValue = 127.0f;
constexpr float startBrightness = 128.0f;
constexpr int firstKnob = 1;
constexpr int lastKnob = 9;
constexpr int brightnessIndex = 13;
} // namespace

// Array members start at zero, so bypass and the switches start off; only knobs 1..9 and
// brightness get start values.
UnitState::UnitState()
{
    for (int i = firstKnob; i <= lastKnob; ++i)
        values[(size_t)i] = startKnobValue;

    values[brightnessIndex] = startBrightness;
}

void UnitState::setKnob (int index, float value)
{
    // The index check reads only the constant numPositions, so it runs before locking;
    // out-of-range calls are ignored or read as zero.
    if (!isValidIndex (index))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    values[(size_t)index] = clampValue (value);
}

float UnitState::getKnob (int index) const
{
    if (!isValidIndex (index))
        return 0.0f;

    const std::lock_guard<std::mutex> guard (lock);
    return values[(size_t)index];
}

void UnitState::setOverride (int index, bool isOverridden)
{
    if (!isValidIndex (index))
        return;

    const std::lock_guard<std::mutex> guard (lock);
    overrides[(size_t)index] = isOverridden;
}

bool UnitState::getOverride (int index) const
{
    if (!isValidIndex (index))
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    return overrides[(size_t)index];
}

void UnitState::setMeter (int level)
{
    const std::lock_guard<std::mutex> guard (lock);
    meter = juce::jlimit (0, 255, level);
}

int UnitState::getMeter() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return meter;
}

void UnitState::applyKnobQuery (const juce::String& query)
{
    // Parsing reads no member, so it runs before locking. The pairs are then applied under one
    // lock, so a datagram sees all of a query or none of it.
    const auto pairs = UnitMessages::parseKnobQuery (query);
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& [index, value] : pairs)
        if (isValidIndex (index) && !overrides[(size_t)index])
            values[(size_t)index] = clampValue (keepsWholePositions ? std::round (value) : value);
}

void UnitState::setKeepsWholePositions (bool shouldKeepWholePositions)
{
    const std::lock_guard<std::mutex> guard (lock);
    keepsWholePositions = shouldKeepWholePositions;
}

juce::String UnitState::makeDeviceDataDatagram() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return UnitMessages::makeDeviceDataDatagram (values.data(), overrides.data(), numPositions, meter);
}

void UnitState::setLastPeer (const juce::String& address)
{
    const std::lock_guard<std::mutex> guard (lock);
    lastPeer = address;
}

juce::String UnitState::getLastPeer() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return lastPeer;
}

void UnitState::logRequest (const juce::String& target)
{
    {
        // The log and the times grow and clear together, so the same index in each refers to the
        // same request.
        const std::lock_guard<std::mutex> guard (lock);
        requestLog.add (target);
        requestTimes.push_back (juce::Time::getMillisecondCounterHiRes());
    }

    // The notification is sent after the lock is released, so a woken waiter can take the lock at
    // once.
    requestLogged.notify_all();
}

juce::StringArray UnitState::getRequestLog() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requestLog;
}

void UnitState::clearRequestLog()
{
    const std::lock_guard<std::mutex> guard (lock);
    requestLog.clear();
    requestTimes.clear();
}

std::vector<double> UnitState::getRequestTimes() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return requestTimes;
}

bool UnitState::waitForRequests (int count, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate is checked before any wait, so a count already reached, or zero, returns true
    // at once; false means the timeout came first.
    return requestLogged.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                                   [this, count] { return requestLog.size() >= count; });
}

} // namespace Sim
