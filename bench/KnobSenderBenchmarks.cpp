/*
 * Measures how parameter changes made on the processor reach a simulated unit over HTTP.
 * BoundProcessor starts a unit with no data stream, points the processor's state at the unit's
 * port and address, and clears PLUGIN_INIT. pumpUntil then runs the message loop until the unit's
 * request log holds a given count. One benchmark times each single change to its logged request;
 * the other drives all thirteen parameters every millisecond for a second and checks the unit's
 * final values.
 */
#include <benchmark/benchmark.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace StateIdentifiers;

namespace
{
struct BoundProcessor
{
    BoundProcessor()
    {
        Sim::SimulatedUnitConfig config;
        config.httpPort = 0;
        config.streamIntervalMs = 0;
        unit = std::make_unique<Sim::SimulatedUnit> (config);
        unit->start();

        auto& state = processor.apvts.state;
        state.setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (DEVICE_IP, unit->getAddress(), nullptr);
        // With no stream, no unit data will arrive to end the take-over phase, so it is ended here
        // by hand.
        state.setProperty (PLUGIN_INIT, false, nullptr);
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Runs the message loop (the sender's timer) until the unit has count requests. */
    bool pumpUntil (int count, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        // Compares against the whole log's size, so callers pass running totals: the third change
        // waits for 3 requests.
        while (unit->getRequestLog().size() < count)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    std::unique_ptr<Sim::SimulatedUnit> unit;
    YAV::PluginProcessor processor;
};

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    // The index truncates down: with 300 samples, p99 takes index (int)(0.99 * 299) = 296 and p50
    // takes 149.
    return values[(size_t)(fraction * (double)(values.size() - 1))];
}
} // namespace

// Parameter change on the message thread -> request logged by the simulated unit.
static void BM_ParameterChangeToUnit (benchmark::State& state)
{
    BoundProcessor bound;
    std::vector<double> latenciesMs;
    int expected = 0;
    float value = 0.0f;

    for (auto _ : state)
    {
        // Steps by one and wraps after 250 to 0, so consecutive values always differ and each
        // iteration can wait for exactly one more request.
        value = value >= 250.0f ? 0.0f : value + 1.0f;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        bound.set ("1", value);

        if (!bound.pumpUntil (++expected, 2000))
        {
            state.SkipWithError ("request did not arrive");
            break;
        }

        latenciesMs.push_back (juce::Time::getMillisecondCounterHiRes() - start);
    }

    state.counters["p50_ms"] = percentile (latenciesMs, 0.50);
    state.counters["p99_ms"] = percentile (latenciesMs, 0.99);
}
BENCHMARK (BM_ParameterChangeToUnit)->Iterations (300)->Unit (benchmark::kMillisecond);

// 1 kHz automation of all thirteen parameters for one second: requests per
// second at the unit, and whether the unit ends with the last value of each.
static void BM_AutomationAtOneKilohertz (benchmark::State& state)
{
    for (auto _ : state)
    {
        // A fresh unit each iteration keeps its request log to this run alone.
        BoundProcessor bound;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        constexpr int steps = 1000;

        for (int step = 0; step < steps; ++step)
        {
            // Ids 0 and 10 to 12 toggle between 0 and 1; ids 1 to 9 step through 0..255 offset by
            // id, e.g. id 3 at step 999 gets (999 + 3) % 256 = 234.
            for (int id = 0; id <= 12; ++id)
                bound.set (juce::String (id),
                           id == 0 || id >= 10 ? (float)(step % 2) : (float)((step + id) % 256));

            // Holds each step to its own millisecond slot while the message loop keeps running.
            while (juce::Time::getMillisecondCounterHiRes() < start + step + 1)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        // Elapsed time is taken before the settling wait, so requests_per_s covers only the
        // automation window.
        const auto elapsedS = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        int delivered = 0;

        for (int id = 0; id <= 12; ++id)
        {
            const auto wanted =
                id == 0 || id >= 10 ? (float)((steps - 1) % 2) : (float)((steps - 1 + id) % 256);
            delivered += juce::approximatelyEqual (bound.unit->getKnob (id), wanted) ? 1 : 0;
        }

        state.counters["requests_per_s"] = bound.unit->getRequestLog().size() / elapsedS;
        state.counters["last_values_delivered_of_13"] = delivered;
    }
}
BENCHMARK (BM_AutomationAtOneKilohertz)->Iterations (1)->Unit (benchmark::kMillisecond);
