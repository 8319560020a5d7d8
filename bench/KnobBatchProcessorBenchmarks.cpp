#include <benchmark/benchmark.h>

#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "support/SimulatedUnits.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace StateIdentifiers;

namespace
{
struct BoundProcessor
{
    /** Without a stream the take-over phase is simply ended; with one, the
        unit's first data ends it, as in use. */
    explicit BoundProcessor (int streamIntervalMs = 0)
    {
        Sim::SimulatedUnitConfig config;
        config.httpPort = 0;
        config.streamIntervalMs = streamIntervalMs;

        if (streamIntervalMs > 0)
        {
            config.dataPort = TestSupport::freeUdpPort();
            config.dataTarget = "127.0.0.1";
        }

        unit = std::make_unique<Sim::SimulatedUnit> (config);
        unit->start();

        auto& state = processor.apvts.state;
        state.setProperty (HTTP_PORT, unit->getHttpPort(), nullptr);
        state.setProperty (DEVICE_IP, unit->getAddress(), nullptr);

        if (streamIntervalMs <= 0)
        {
            state.setProperty (PLUGIN_INIT, false, nullptr);
            return;
        }

        state.setProperty (DEVICE_PORT, config.dataPort, nullptr);
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while ((bool)state[PLUGIN_INIT] && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    void set (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Runs the message loop until the unit has count requests. */
    bool pumpUntil (int count, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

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
    return values[(size_t)(fraction * (double)(values.size() - 1))];
}
/** As a host automates from a thread of its own: one change every periodMs,
    each stamped in setAt when it is made; done is set after the last. */
void automateAsAHost (juce::RangedAudioParameter& knob, int changes, double periodMs,
                      const std::function<float (int)>& valueOf, std::vector<double>& setAt,
                      std::atomic<bool>& done)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int change = 0; change < changes; ++change)
    {
        while (juce::Time::getMillisecondCounterHiRes() < start + change * periodMs)
            std::this_thread::sleep_for (std::chrono::microseconds (100));

        setAt[(size_t)change] = juce::Time::getMillisecondCounterHiRes();
        knob.setValueNotifyingHost (knob.convertTo0to1 (valueOf (change)));
    }

    done = true;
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
        BoundProcessor bound;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        constexpr int steps = 1000;

        for (int step = 0; step < steps; ++step)
        {
            for (int id = 0; id <= 12; ++id)
                bound.set (juce::String (id),
                           id == 0 || id >= 10 ? (float)(step % 2) : (float)((step + id) % 256));

            while (juce::Time::getMillisecondCounterHiRes() < start + step + 1)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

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

//==============================================================================
// Host automation of one knob from a host thread, with the unit streaming its
// data at 20 Hz: time from each change to the unit's receipt of a request
// carrying it, and the share of changes that reach the unit. Values changed
// faster than the batch period are coalesced by design (the newest per batch
// goes out), so at 1 kHz the share counts the values that can be delivered;
// last_value_landed says whether the burst's last value reached the unit.
namespace
{
void automateWhileStreaming (benchmark::State& state, int changesPerSecond, int changes)
{
    BoundProcessor bound (50);
    auto* knob = bound.processor.apvts.getParameter ("1");
    const auto periodMs = 1000.0 / changesPerSecond;

    for (auto _ : state)
    {
        bound.unit->clearRequestLog();
        std::vector<double> setAt ((size_t)changes, 0.0);
        std::vector<double> arrivedAt ((size_t)changes, -1.0);
        std::atomic<bool> hostDone{ false };

        // Values 1..changes (mod 250, offset by the round) tell the changes apart.
        auto valueOf = [] (int change) { return (float)(1 + change % 250); };

        std::thread host ([&] { automateAsAHost (*knob, changes, periodMs, valueOf, setAt, hostDone); });

        // Watches the unit's log on the message thread, between its messages.
        int seen = 0, nextUnmatched = 0;
        const auto quietUntil = [&] { return juce::Time::getMillisecondCounterHiRes() + 1000.0; };
        auto deadline = quietUntil();

        while (!hostDone || juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
            const auto log = bound.unit->getRequestLog();

            for (; seen < log.size(); ++seen)
            {
                const auto now = juce::Time::getMillisecondCounterHiRes();
                const auto pairs = TestSupport::knobRequestPairs (juce::StringArray (log[seen]));

                if (pairs.empty() || pairs[0].count ("1") == 0)
                    continue;

                const auto value = pairs[0].at ("1");

                // The newest change with this value that was set before now.
                for (int change = nextUnmatched; change < changes; ++change)
                    if (setAt[(size_t)change] > 0.0 && valueOf (change) == value)
                    {
                        arrivedAt[(size_t)change] = now;
                        nextUnmatched = change + 1;
                        break;
                    }
            }

            if (!hostDone)
                deadline = quietUntil();

            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }

        host.join();

        std::vector<double> latencies;

        for (int change = 0; change < changes; ++change)
            if (arrivedAt[(size_t)change] >= 0.0)
                latencies.push_back (arrivedAt[(size_t)change] - setAt[(size_t)change]);

        state.counters["p50_ms"] = percentile (latencies, 0.50);
        state.counters["p99_ms"] = percentile (latencies, 0.99);
        state.counters["delivered_pct"] = 100.0 * (double)latencies.size() / changes;
        state.counters["last_value_landed"] = bound.unit->getKnob (1) == valueOf (changes - 1) ? 1 : 0;
    }
}
} // namespace

static void BM_AutomationToUnitWhileStreaming_50Hz (benchmark::State& state)
{
    automateWhileStreaming (state, 50, 100);
}
BENCHMARK (BM_AutomationToUnitWhileStreaming_50Hz)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_AutomationToUnitWhileStreaming_1kHz (benchmark::State& state)
{
    automateWhileStreaming (state, 1000, 2000);
}
BENCHMARK (BM_AutomationToUnitWhileStreaming_1kHz)->Iterations (1)->Unit (benchmark::kMillisecond);

//==============================================================================
// Host automation of one knob from a host thread at 50 Hz, the unit answering
// each request after the given number of milliseconds: the time from each
// change to the unit's receipt of a request carrying it (p50/p99, by the
// unit's own arrival stamps), the share of changes the unit received as they
// were (a change given while a request waited for its answer goes out merged
// with the newer ones, as only the newest matters), and whether the last
// change landed.
static void BM_ChangeToRequestAtUnit (benchmark::State& state)
{
    const auto replyDelayMs = (int)state.range (0);
    constexpr int changes = 150;
    constexpr double periodMs = 20.0;
    BoundProcessor bound (50);
    bound.unit->setReplyDelay (replyDelayMs, replyDelayMs);
    auto* knob = bound.processor.apvts.getParameter ("1");
    auto valueOf = [] (int change) { return (float)(1 + change); };

    for (auto _ : state)
    {
        bound.unit->clearRequestLog();
        std::vector<double> setAt ((size_t)changes, 0.0);
        std::atomic<bool> hostDone{ false };

        std::thread host ([&] { automateAsAHost (*knob, changes, periodMs, valueOf, setAt, hostDone); });

        while (!hostDone)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        host.join();
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (bound.unit->getKnob (1) != valueOf (changes - 1) && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto log = bound.unit->getRequestLog();
        const auto times = bound.unit->getRequestTimes();
        std::vector<double> latencies;
        std::vector<bool> received ((size_t)changes, false);

        for (int i = 0; i < log.size() && i < (int)times.size(); ++i)
        {
            const auto pairs = TestSupport::knobRequestPairs (juce::StringArray (log[i]));

            if (pairs.empty() || pairs[0].count ("1") == 0)
                continue;

            const auto change = (int)pairs[0].at ("1") - 1;

            if (change >= 0 && change < changes && setAt[(size_t)change] > 0.0 && !received[(size_t)change])
            {
                received[(size_t)change] = true;
                latencies.push_back (times[(size_t)i] - setAt[(size_t)change]);
            }
        }

        state.counters["p50_ms"] = percentile (latencies, 0.50);
        state.counters["p99_ms"] = percentile (latencies, 0.99);
        state.counters["received_as_given_pct"] = 100.0 * (double)latencies.size() / changes;
        state.counters["last_value_landed"] = bound.unit->getKnob (1) == valueOf (changes - 1) ? 1 : 0;
    }
}
BENCHMARK (BM_ChangeToRequestAtUnit)
    ->Arg (0)
    ->Arg (150)
    ->Arg (400)
    ->Iterations (1)
    ->Unit (benchmark::kMillisecond);
