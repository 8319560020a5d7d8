#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "support/HostReportCounter.h"
#include "support/StreamingUnitBinding.h"

#include <algorithm>
#include <thread>
#include <vector>

// What a host hears from the plug-in by itself while it is bound to a unit
// streaming its data at 20 Hz: value reports and gesture begins, per change
// the unit makes and per automation point the host sets.

namespace
{
class BoundInstance : public TestSupport::StreamingUnitBinding
{
public:
    BoundInstance()
    {
        started = startStreamingUnit (50);

        if (!started)
            return;

        BenchSupport::runLoopUntil ([&] { return isBound(); }, 10000);
        BenchSupport::runLoopUntil ([] { return false; }, 300);
    }

    float valueOf (int index)
    {
        auto& p = *processor->apvts.getParameter (juce::String (index));
        return p.convertFrom0to1 (p.getValue());
    }

    bool started = false;
};
} // namespace

// The unit's own hand turns "Release" (aim: one report and one gesture per
// change, nothing for the other twelve parameters).
static void BM_HostReportsPerUnitKnobChange (benchmark::State& state)
{
    BoundInstance bound;

    if (!bound.started)
    {
        state.SkipWithError ("the simulated unit could not start");
        return;
    }

    TestSupport::HostReportCounter host (*bound.processor);
    int changes = 0;

    for (auto _ : state)
    {
        const auto value = (float)(20 + changes % 200);
        bound.unit->setKnob (6, value);
        BenchSupport::runLoopUntil ([&] { return bound.valueOf (6) == value; }, 5000);
        ++changes;
    }

    BenchSupport::runLoopUntil ([] { return false; }, 300);
    state.counters["reports_per_change"] = (double)host.totalReports() / changes;
    state.counters["gestures_per_change"] = (double)host.totalGestures() / changes;
    state.counters["other_parameters_reports"] = host.totalReports() - host.reports (6);
}
BENCHMARK (BM_HostReportsPerUnitKnobChange)->Iterations (30)->Unit (benchmark::kMillisecond);

// The host automates "Attack" every 20 ms while the unit holds it under its
// override and changes it every tenth point (aim: reports beyond the host's
// own points equal to the unit's changes, none per point).
static void BM_HostReportsPerAutomationPointOnOverriddenKnob (benchmark::State& state)
{
    BoundInstance bound;

    if (!bound.started)
    {
        state.SkipWithError ("the simulated unit could not start");
        return;
    }

    bound.unit->setOverride (4, true);
    bound.unit->setKnob (4, 10.0f);
    BenchSupport::runLoopUntil ([&] { return bound.valueOf (4) == 10.0f; }, 5000);

    TestSupport::HostReportCounter host (*bound.processor);
    auto& attack = *bound.processor->apvts.getParameter ("4");
    int points = 0, unitChanges = 0;

    for (auto _ : state)
    {
        if (points % 10 == 9)
        {
            bound.unit->setKnob (4, (float)(11 + unitChanges));
            ++unitChanges;
        }

        attack.setValueNotifyingHost (attack.convertTo0to1 ((float)(100 + points % 100)));
        ++points;
        BenchSupport::runLoopUntil ([] { return false; }, 20);
    }

    BenchSupport::runLoopUntil ([] { return false; }, 300);
    const auto ownReports = host.totalReports() - points;
    state.counters["unit_changes"] = unitChanges;
    state.counters["reports_beyond_points"] = ownReports;
    state.counters["extra_reports_per_point"] = (double)(ownReports - unitChanges) / points;
    state.counters["gestures"] = host.totalGestures();
}
BENCHMARK (BM_HostReportsPerAutomationPointOnOverriddenKnob)
    ->Iterations (100)
    ->Unit (benchmark::kMillisecond);

// The host sets "Release" from a host thread, and 300 ms later a hand turns
// it on the unit (override on, one move, override off), the unit keeping
// whole positions and answering after the given milliseconds: how long after
// the hand's move the plug-in and the unit agree on the hand's value (aim:
// 1 s with a unit that answers at once, 2 s at 400 ms), and what the host
// hears per change beyond its own set (aim: one report and one gesture, the
// hand's value).
static void BM_AgreementAfterAHandTurnsTheHostsValue (benchmark::State& state)
{
    BoundInstance bound;

    if (!bound.started)
    {
        state.SkipWithError ("the simulated unit could not start");
        return;
    }

    bound.unit->setKeepsWholePositions (true);
    bound.unit->setReplyDelay ((int)state.range (0), (int)state.range (0));
    TestSupport::HostReportCounter host (*bound.processor);
    auto& release = *bound.processor->apvts.getParameter ("6");
    std::vector<double> agreedAfterMs;
    int changes = 0;

    for (auto _ : state)
    {
        const auto hostValue = (float)(40 + changes % 100) + 0.5f;
        const auto handValue = (float)(150 + changes % 100);
        std::thread ([&] { release.setValueNotifyingHost (release.convertTo0to1 (hostValue)); }).join();
        BenchSupport::runLoopUntil ([] { return false; }, 300);

        bound.unit->setOverride (6, true);
        bound.unit->setKnob (6, handValue);
        const auto movedAt = juce::Time::getMillisecondCounterHiRes();
        BenchSupport::runLoopUntil ([] { return false; }, 60);
        bound.unit->setOverride (6, false);

        const auto agreed = BenchSupport::runLoopUntil (
            [&] { return bound.valueOf (6) == handValue && bound.unit->getKnob (6) == handValue; }, 10000);
        agreedAfterMs.push_back (agreed ? juce::Time::getMillisecondCounterHiRes() - movedAt : 10000.0);
        BenchSupport::runLoopUntil ([] { return false; }, 200);
        ++changes;
    }

    std::sort (agreedAfterMs.begin(), agreedAfterMs.end());
    state.counters["agreed_p50_ms"] = agreedAfterMs[agreedAfterMs.size() / 2];
    state.counters["agreed_max_ms"] = agreedAfterMs.back();
    state.counters["reports_per_change_beyond_host"] = (double)(host.reports (6) - changes) / changes;
    state.counters["gestures_per_change"] = (double)host.gestures (6) / changes;
}
BENCHMARK (BM_AgreementAfterAHandTurnsTheHostsValue)
    ->Arg (0)
    ->Arg (400)
    ->Iterations (10)
    ->Unit (benchmark::kMillisecond);
