/*
 * Listens to a processor as a host would. For each identifier from 0 to 13, it counts the value
 * changes and gesture begins the processor reports. Each callback maps the parameter's index to
 * the number in its identifier and bumps an atomic slot, so audio-thread callbacks and test-thread
 * reads need no lock. reset zeroes both arrays between phases of a test.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace TestSupport
{
/** Counts what a processor reports to its host by itself, per parameter
    identifier 0..13 (the device index): value changes and gesture begins,
    as a host's listener hears of them, from any thread. */
class HostReportCounter : private juce::AudioProcessorListener
{
public:
    explicit HostReportCounter (juce::AudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }

    ~HostReportCounter() override { processor.removeListener (this); }

    // index must lie in 0..13, because these readers do not range-check it as count does.
    int reports (int index) const { return reportCounts[(size_t)index].load(); }
    int gestures (int index) const { return gestureCounts[(size_t)index].load(); }

    int totalReports() const { return totalOf (reportCounts); }
    int totalGestures() const { return totalOf (gestureCounts); }

    void reset()
    {
        for (auto& count : reportCounts)
            count = 0;

        for (auto& count : gestureCounts)
            count = 0;
    }

private:
    static constexpr size_t numIndices = 14;
    using Counts = std::array<std::atomic<int>, numIndices>;

    static int totalOf (const Counts& counts)
    {
        int total = 0;

        for (const auto& count : counts)
            total += count.load();

        return total;
    }

    int indexOf (int parameterIndex) const
    {
        auto* parameter =
            dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[parameterIndex]);
        // A ranged parameter whose identifier is "7" counts in slot 7 whatever its position in the
        // list; a parameter that is not ranged gives -1.
        return parameter != nullptr ? parameter->getParameterID().getIntValue() : -1;
    }

    static void count (Counts& counts, int index)
    {
        // The unsigned cast turns -1 into a huge value, so this one comparison drops negatives and
        // identifiers of 14 or more alike.
        if ((unsigned)index < numIndices)
            ++counts[(size_t)index];
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override
    {
        count (reportCounts, indexOf (parameterIndex));
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        count (gestureCounts, indexOf (parameterIndex));
    }

    // Processor-wide changes are ignored; only per-parameter reports are counted.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    Counts reportCounts{};
    Counts gestureCounts{};
};
} // namespace TestSupport
