#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Sim
{

/** What a unit holds between messages: its knob array with a manual-override
    flag per position, the meter, the last HTTP peer and a log of the
    requests it received. Every member function may be called from any thread. */
class UnitState
{
public:
    /** 0 Bypass, 1..9 knobs, 10..12 switches, 13 brightness. */
    static constexpr int numPositions = 14;

    UnitState();

    void setKnob (int index, float value);
    float getKnob (int index) const;
    void setOverride (int index, bool isOverridden);
    bool getOverride (int index) const;
    void setMeter (int level);
    int getMeter() const;

    /** Applies the pairs of a "/knob?" query. A position under manual
        override keeps its value: the unit's own control wins. */
    void applyKnobQuery (const juce::String& query);

    /** As a unit whose controls have whole positions only: a value asked
        for (100.6) is kept at the nearest one (101). */
    void setKeepsWholePositions (bool shouldKeepWholePositions);

    juce::String makeDeviceDataDatagram() const;

    void setLastPeer (const juce::String& address);
    juce::String getLastPeer() const;

    void logRequest (const juce::String& target);
    juce::StringArray getRequestLog() const;

    /** When each logged request arrived, in the high-resolution millisecond
        counter's time. */
    std::vector<double> getRequestTimes() const;
    void clearRequestLog();
    bool waitForRequests (int count, int timeoutMs) const;

private:
    static bool isValidIndex (int index) { return juce::isPositiveAndBelow (index, numPositions); }
    static float clampValue (float value) { return juce::jlimit (0.0f, 255.0f, value); }

    mutable std::mutex lock;
    mutable std::condition_variable requestLogged;
    std::array<float, numPositions> values{};
    std::array<bool, numPositions> overrides{};
    int meter = 0;
    bool keepsWholePositions = false;
    juce::String lastPeer;
    juce::StringArray requestLog;
    std::vector<double> requestTimes;

    JUCE_DECLARE_NON_COPYABLE (UnitState)
};

} // namespace Sim
