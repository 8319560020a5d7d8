#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// How quickly instances find their units, and what bound instances cost
// while nothing happens. The search listens on UDP 50004 and probes on 4028,
// so these run only inside a network namespace of their own:
//     unshare -rn sh -c 'ip link set lo up && ./OrvelBenchmarks --benchmark_filter=Connection'

using namespace StateIdentifiers;
using namespace BenchSupport;

namespace
{
constexpr int httpPort = 18580;

std::unique_ptr<Sim::SimulatedUnit> startUnit (const juce::String& address, const juce::String& serial,
                                               int dataPort)
{
    Sim::SimulatedUnitConfig config;
    config.address = address;
    config.httpPort = httpPort;
    config.serial = serial;
    config.dataPort = dataPort;
    config.sendBeacons = true;

    auto unit = std::make_unique<Sim::SimulatedUnit> (config);
    return unit->start() ? std::move (unit) : nullptr;
}

bool isBound (const YAV::PluginProcessor& processor, const juce::String& ip)
{
    const auto& state = processor.apvts.state;
    return (bool)state[CONNECTION] && (bool)state[UDP_CONNECTED] && state[DEVICE_IP].toString() == ip;
}

/** As a project saved with that unit bound would, through the host state. */
void holdUnit (YAV::PluginProcessor& processor, const Sim::SimulatedUnit& unit)
{
    juce::XmlElement root ("ORVELRC");
    root.setAttribute ("SERIAL", unit.getSerial());
    root.setAttribute ("DEVICE_IP", unit.getAddress());

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

struct Instance
{
    std::unique_ptr<YAV::PluginProcessor> processor = std::make_unique<YAV::PluginProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor{ processor->createEditorIfNeeded() };

    ~Instance() { editor.reset(); }
};

bool prepare (benchmark::State& state)
{
    if (insidePrivateNetwork())
    {
        setenv ("YAV_DEVICE_HTTP_PORT", juce::String (httpPort).toRawUTF8(), 1);
        return true;
    }

    state.SkipWithError ("needs a network namespace of its own (binds UDP 50004 and probes by broadcast)");
    return false;
}

//==============================================================================
/** A new instance with an editor, a unit sending beacons: until CONNECTION
    is true and the unit's data flows. */
void Connection_TimeFromUnitAppearingToBound (benchmark::State& state)
{
    if (!prepare (state))
        return;

    auto unit = startUnit ("127.0.0.31", "ORV-BENCH1", 19231);

    for (auto _ : state)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        Instance instance;

        if (!runLoopUntil ([&] { return isBound (*instance.processor, "127.0.0.31"); }, 30000))
        {
            state.SkipWithError ("the unit was not bound within 30 s");
            return;
        }

        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    }
}

/** A bound unit disappears until the instance has noticed, then comes back:
    from its return until it is bound again. */
void Connection_TimeFromReturnToBoundAgain (benchmark::State& state)
{
    if (!prepare (state))
        return;

    auto unit = startUnit ("127.0.0.32", "ORV-BENCH2", 19232);
    Instance instance;
    auto& processor = *instance.processor;

    if (!runLoopUntil ([&] { return isBound (processor, "127.0.0.32"); }, 30000))
    {
        state.SkipWithError ("the unit was not bound within 30 s");
        return;
    }

    for (auto _ : state)
    {
        unit->stop();
        runLoopUntil ([&] { return !(bool)processor.apvts.state[CONNECTION]; }, 15000);

        const auto returned = juce::Time::getMillisecondCounterHiRes();
        unit->restartAt ("127.0.0.32");

        if (!runLoopUntil ([&] { return isBound (processor, "127.0.0.32"); }, 30000))
        {
            state.SkipWithError ("the unit was not bound again within 30 s");
            return;
        }

        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - returned) / 1000.0);
    }
}

//==============================================================================
struct ProcessLoad
{
    int threads = 0;
    double cpuSeconds = 0.0;
    double residentMiB = 0.0;

    static ProcessLoad measure()
    {
        ProcessLoad load;
        load.threads = juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);

        load.cpuSeconds = processCpuSeconds();

        const auto pages =
            juce::StringArray::fromTokens (juce::File ("/proc/self/statm").loadFileAsString(), false);
        load.residentMiB = pages[1].getDoubleValue() * 4096.0 / (1024.0 * 1024.0);
        return load;
    }
};

/** Runs the message loop for a while and returns the CPU share the process
    used meanwhile, in percent of one core. */
double idleCpuPercent (int durationMs)
{
    const auto before = ProcessLoad::measure();
    runLoopUntil ([] { return false; }, durationMs);
    const auto after = ProcessLoad::measure();
    return 100.0 * (after.cpuSeconds - before.cpuSeconds) / (durationMs / 1000.0);
}

/** Eight instances, two on each of four units, all bound and idle: what they
    add to the process beyond the four simulated units themselves. */
void Connection_EightInstancesOnFourUnitsIdle (benchmark::State& state)
{
    if (!prepare (state))
        return;

    constexpr int idleMs = 10000;
    std::vector<std::unique_ptr<Sim::SimulatedUnit>> units;

    for (int i = 0; i < 4; ++i)
        units.push_back (
            startUnit ("127.0.0." + juce::String (41 + i), "ORV-IDLE0" + juce::String (i), 19241 + i));

    for (auto _ : state)
    {
        const auto unitsAlone = ProcessLoad::measure();
        const auto unitsAloneCpu = idleCpuPercent (idleMs);

        std::vector<std::unique_ptr<Instance>> instances;

        for (int i = 0; i < 8; ++i)
        {
            auto instance = std::make_unique<Instance>();
            holdUnit (*instance->processor, *units[(size_t)i % 4]);
            instances.push_back (std::move (instance));
        }

        const auto allBound = runLoopUntil (
            [&]
            {
                for (size_t i = 0; i < instances.size(); ++i)
                    if (!isBound (*instances[i]->processor, units[i % 4]->getAddress()))
                        return false;

                return true;
            },
            60000);

        if (!allBound)
        {
            state.SkipWithError ("not every instance was bound within 60 s");
            return;
        }

        const auto withInstancesCpu = idleCpuPercent (idleMs);
        const auto withInstances = ProcessLoad::measure();

        state.counters["threads_added"] = withInstances.threads - unitsAlone.threads;
        state.counters["cpu_percent_added"] = withInstancesCpu - unitsAloneCpu;
        state.counters["cpu_percent_units_alone"] = unitsAloneCpu;
        state.counters["resident_MiB_added"] = withInstances.residentMiB - unitsAlone.residentMiB;

        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }
}

/** Sixty-four instances in one process, no unit, editors closed: the CPU
    share they add to the process, in percent of one core. */
void Connection_SixtyFourIdleInstancesWithoutAUnit (benchmark::State& state)
{
    if (!prepare (state))
        return;

    constexpr int idleMs = 10000;

    for (auto _ : state)
    {
        const auto aloneCpu = idleCpuPercent (idleMs);
        std::vector<std::unique_ptr<YAV::PluginProcessor>> instances;

        for (int i = 0; i < 64; ++i)
            instances.push_back (std::make_unique<YAV::PluginProcessor>());

        runLoopUntil ([] { return false; }, 2000);
        const auto withInstancesCpu = idleCpuPercent (idleMs);

        state.counters["cpu_percent_added"] = withInstancesCpu - aloneCpu;
        state.counters["cpu_percent_alone"] = aloneCpu;

        state.PauseTiming();
        instances.clear();
        state.ResumeTiming();
    }
}

//==============================================================================
// A unit that silently drops every packet, so that each connection attempt
// waits for its whole time-out: the benchmark moves its thread (the message
// thread) into a network namespace of its own, where packets for 10.79.0.9
// leave through one end of a veth pair to a link address nobody has, and the
// other end drops them; it moves back when done.
// Needs root (or CAP_SYS_ADMIN); threads started meanwhile stay in that
// namespace, so run it on its own:
//     ./OrvelBenchmarks --benchmark_filter=Destruction
constexpr const char* silentUnitAddress = "10.79.0.9";

class ScopedSilentNetwork
{
public:
    ScopedSilentNetwork()
        : original (open ("/proc/self/ns/net", O_RDONLY | O_CLOEXEC))
    {
        if (original < 0 || unshare (CLONE_NEWNET) != 0)
            return;

        entered = true;
        ready = std::system ("ip link set lo up && ip link add orvel-s0 type veth peer name orvel-s1 && "
                             "ip addr add 10.79.0.1/24 dev orvel-s0 && ip link set orvel-s0 up && "
                             "ip link set orvel-s1 up && "
                             "ip neigh add 10.79.0.9 lladdr 02:00:00:00:00:09 dev orvel-s0") == 0;
    }

    ~ScopedSilentNetwork()
    {
        // The namespace goes with its last thread; this one returns.
        if (entered)
            setns (original, CLONE_NEWNET);

        if (original >= 0)
            close (original);
    }

    bool isReady() const { return ready; }

private:
    const int original;
    bool entered = false;
    bool ready = false;
};

bool silentUnitIsThere (benchmark::State& state)
{
    const auto start = juce::Time::getMillisecondCounter();

    if (!juce::StreamingSocket().connect (silentUnitAddress, httpPort, 300) &&
        juce::Time::getMillisecondCounter() - start >= 250)
    {
        setenv ("YAV_DEVICE_HTTP_PORT", juce::String (httpPort).toRawUTF8(), 1);
        return true;
    }

    state.SkipWithError ("10.79.0.9 does not drop packets (needs root to make a namespace of its own)");
    return false;
}

/** An instance bound to the silent unit, with a ping, a reachability test,
    a restore's identity check and a knob request under way, destroyed the
    argument's milliseconds after the knob's change: how long its destruction
    holds the message thread. The aim is under 100 ms whatever the network. */
void Connection_DestructionWithASilentUnit (benchmark::State& state)
{
    const ScopedSilentNetwork network;

    if (!network.isReady())
    {
        state.SkipWithError (
            "could not make a network namespace with a silent unit (needs root and veth links)");
        return;
    }

    if (!silentUnitIsThere (state))
        return;

    juce::XmlElement root ("ORVELRC");
    root.setAttribute ("SERIAL", "ORV-SILENT");
    root.setAttribute ("DEVICE_IP", silentUnitAddress);
    juce::MemoryBlock restoreBlock;
    juce::AudioProcessor::copyXmlToBinary (root, restoreBlock);

    const auto lifetimeMs = (int)state.range (0);
    double longestMs = 0.0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<YAV::PluginProcessor>();
        auto& tree = processor->apvts.state;
        tree.setProperty (DEVICE_IP, silentUnitAddress, nullptr);
        tree.setProperty (UDP_CONNECTED, true, nullptr);
        tree.setProperty (UDP_CONNECTED, false, nullptr);
        processor->connectToDevice (silentUnitAddress);
        processor->setStateInformation (restoreBlock.getData(), (int)restoreBlock.getSize());

        // As once the unit's data has come: the knob's change goes to the unit.
        tree.setProperty (PLUGIN_INIT, false, nullptr);
        auto* knob = processor->apvts.getParameter ("3");
        knob->setValueNotifyingHost (0.3f);
        runLoopUntil ([] { return false; }, lifetimeMs);

        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor.reset();
        const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

        state.SetIterationTime (elapsedMs / 1000.0);
        longestMs = juce::jmax (longestMs, elapsedMs);
    }

    state.counters["longest_ms"] = longestMs;
}
} // namespace

BENCHMARK (Connection_SixtyFourIdleInstancesWithoutAUnit)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (Connection_DestructionWithASilentUnit)
    ->ArgName ("destroyed_after_ms")
    ->Arg (5)
    ->Arg (60)
    ->Arg (120)
    ->Arg (180)
    ->Arg (600)
    ->UseManualTime()
    ->Iterations (10)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Connection_TimeFromUnitAppearingToBound)
    ->UseManualTime()
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Connection_TimeFromReturnToBoundAgain)
    ->UseManualTime()
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Connection_EightInstancesOnFourUnitsIdle)->Iterations (1)->Unit (benchmark::kMillisecond);
