/*
 * Measures the path a unit's data takes into the plug-in. A socket bound to the unit's loopback
 * address sends datagrams; a port's receiving thread publishes them, and the message thread turns
 * them into parameter values. The three benchmarks time that path with one processor, time one
 * port's thread fanning out to 64 receivers and measure its CPU cost, and time reading a unit's
 * data from datagrams full of never-seen member names. pumpUntil drives the message loop while
 * waiting, and threadCpuNanos reads a thread's CPU time from /proc.
 */
#include <benchmark/benchmark.h>

#include "StateIdentifiers.h"
#include "support/BareProcessor.h"
#include "core/PluginProcessor.h"
#include "core/DeviceDataText.h"
#include "core/UDPReceiver.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <numeric>

using namespace StateIdentifiers;

namespace
{
constexpr const char* unitAddress = "127.0.0.2";

// Runs the message loop in 1 ms slices until the condition holds or 2 s pass; a timeout is not
// reported, so that iteration simply records about 2 s.
void pumpUntil (const std::function<bool()>& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 2000;

    while (!condition() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

// Fourteen knob arrays of five numbers each, where only knob index 1 carries the value; comp wraps
// at 256, so value 300 gives comp 44.
juce::String datagramWithKnob1 (int value)
{
    juce::StringArray inner;

    for (int i = 0; i < 14; ++i)
        inner.add ("[" + juce::String (i == 1 ? value : 0) + ",0,255,0,0]");

    return "{\"knobs\":[" + inner.joinIntoString (",") + "], \"comp\":" + juce::String (value % 256) + "}";
}

class UnitSocket
{
public:
    UnitSocket() { socket.bindToPort (0, unitAddress); }

    void send (int port, const juce::String& text)
    {
        socket.write ("127.0.0.1", port, text.toRawUTF8(), (int)text.getNumBytesAsUTF8());
    }

private:
    juce::DatagramSocket socket;
};

/** Hands each published knobs text to the processor, as its connection
    logic does. */
class KnobsForwarder : private juce::ValueTree::Listener
{
public:
    explicit KnobsForwarder (YAV::PluginProcessor& p)
        : processor (p)
    {
        processor.apvts.state.addListener (this);
    }

    ~KnobsForwarder() override { processor.apvts.state.removeListener (this); }

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
    {
        // Only changes to the knobs text are forwarded, together with the tree's DEVICE_IP as the
        // sender.
        if (property == UDP_JSON_DATA_KNOBS)
            processor.applyDeviceJson (tree[property].toString(), tree[DEVICE_IP].toString());
    }

    YAV::PluginProcessor& processor;
};

/** CPU time the named thread of this process has used, in nanoseconds. */
juce::int64 threadCpuNanos (const juce::String& name)
{
    // Finds the thread whose comm matches the name; comm holds at most 15 characters, which "UDP
    // Hub :23302" fits. The first field of schedstat is that thread's total time on the CPU in
    // nanoseconds. If no thread matches, the result is 0.
    for (const auto& task :
         juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            return task.getChildFile ("schedstat")
                .loadFileAsString()
                .upToFirstOccurrenceOf (" ", false, false)
                .getLargeIntValue();

    return 0;
}

void reportPercentiles (benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;

    // Sorts in place. With 2000 samples the p99 index is 1980; with 1 sample, min keeps it at 0.
    std::sort (micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min (micros.size() - 1, micros.size() * 99 / 100)];
}
} // namespace

//==============================================================================
// A datagram leaves the unit's socket; the parameter has the new value once
// the message thread has applied it.
static void BM_DatagramToParameterChange (benchmark::State& state)
{
    const int port = 23301;
    YAV::PluginProcessor processor;
    KnobsForwarder forwarder (processor);
    auto& tree = processor.apvts.state;
    tree.setProperty (DEVICE_IP, unitAddress, nullptr);
    tree.setProperty (DEVICE_PORT, port, nullptr);

    auto* knob = processor.apvts.getParameter ("1");
    UnitSocket unit;
    std::vector<double> micros;
    int value = 1;

    // The port's thread may still be binding.
    unit.send (port, datagramWithKnob1 (255));
    // Waits for the warm-up value 255 before timing, so binding time does not fall into the first
    // iteration.
    pumpUntil ([&] { return knob->convertFrom0to1 (knob->getValue()) == 255.0f; });

    for (auto _ : state)
    {
        // Cycles 2, 3, …, 250, 1, 2, so each value differs from the last and from the warm-up 255,
        // and every wait sees a real change.
        value = value % 250 + 1;
        const auto start = std::chrono::steady_clock::now();
        unit.send (port, datagramWithKnob1 (value));
        pumpUntil ([&] { return knob->convertFrom0to1 (knob->getValue()) == (float)value; });
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        micros.push_back (elapsed * 1.0e6);
    }

    reportPercentiles (state, micros);
}
BENCHMARK (BM_DatagramToParameterChange)->UseManualTime()->Iterations (2000)->Unit (benchmark::kMicrosecond);

// One port's thread fanning each datagram out to 64 receivers of the same
// unit, and its idle cost of heartbeat ticks.
static void BM_PortWorkerWith64Receivers (benchmark::State& state)
{
    const int port = 23302;
    const auto workerName = "UDP Hub :" + juce::String (port);

    // Receivers need a parameter state; one processor-less owner each.
    using Owner = TestSupport::BareProcessor;

    std::vector<std::unique_ptr<Owner>> owners;
    std::vector<std::unique_ptr<YAV::UDPReceiver>> receivers;

    for (int i = 0; i < 64; ++i)
    {
        owners.push_back (std::make_unique<Owner>());
        receivers.push_back (std::make_unique<YAV::UDPReceiver> (owners.back()->apvts));
        owners.back()->apvts.state.setProperty (DEVICE_IP, unitAddress, nullptr);
        owners.back()->apvts.state.setProperty (DEVICE_PORT, port, nullptr);
    }

    auto& last = owners.back()->apvts.state;
    UnitSocket unit;
    unit.send (port, datagramWithKnob1 (0));
    // Only the last owner's tree is watched; it stands for the fan-out having reached all 64.
    pumpUntil ([&] { return last[UDP_JSON_DATA_KNOBS].toString().isNotEmpty(); });

    const auto idleStart = threadCpuNanos (workerName);
    // The thread sleeps rather than pumping the loop, so the worker's time over this one second
    // counts only its own heartbeat ticks; ns / 1000 gives µs per second.
    juce::Thread::sleep (1000);
    state.counters["idle_cpu_us_per_s"] = (double)(threadCpuNanos (workerName) - idleStart) / 1000.0;

    std::vector<double> micros;
    const auto busyStart = threadCpuNanos (workerName);
    int value = 0;

    for (auto _ : state)
    {
        const auto text = datagramWithKnob1 (++value);
        // The expected knobs text is the datagram cut just after its knobs array's closing "]]",
        // followed by "}\""; comp is not part of it.
        const auto expected = text.upToFirstOccurrenceOf ("]],", true, false).dropLastCharacters (1) + "}\"";
        const auto start = std::chrono::steady_clock::now();
        unit.send (port, text);
        pumpUntil ([&] { return last[UDP_JSON_DATA_KNOBS].toString() == expected; });
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        micros.push_back (elapsed * 1.0e6);
    }

    // Dividing by at least 1 keeps the figure finite when no iteration ran.
    state.counters["worker_cpu_us_per_datagram"] = (double)(threadCpuNanos (workerName) - busyStart) /
                                                   1000.0 / (double)std::max<size_t> (1, micros.size());
    reportPercentiles (state, micros);

    // Receivers go before their owners' parameter states and before the unit socket.
    receivers.clear();
}
BENCHMARK (BM_PortWorkerWith64Receivers)->UseManualTime()->Iterations (1000)->Unit (benchmark::kMicrosecond);

// Member names are the sender's to invent. Each datagram here carries 2,047
// names never seen before; the time to read the unit's data out of it must
// not grow with the names already read (a process-wide pool of them would
// make it grow).
static void BM_DatagramsOfManyDistinctMemberNames (benchmark::State& state)
{
    constexpr int namesPerDatagram = 2047;
    constexpr int sampleSize = 10;
    int serial = 0;
    std::vector<double> micros;

    // serial keeps rising across iterations, so the first datagram holds n1 to n2047 and the
    // second holds n2048 to n4094. No name repeats.
    const auto makeDatagramText = [&]
    {
        juce::String text ("{\"comp\":1");

        for (int i = 0; i < namesPerDatagram; ++i)
            text << ",\"n" << ++serial << "\":0";

        return text + "}";
    };

    for (auto _ : state)
    {
        const auto text = makeDatagramText();
        const auto start = std::chrono::steady_clock::now();
        // DoNotOptimize keeps the call from being dropped as unused.
        benchmark::DoNotOptimize (YAV::DeviceDataText::readComp (text));
        const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime (elapsed);
        micros.push_back (elapsed * 1.0e6);
    }

    // Compares the mean of the first 10 samples with the mean of the last 10; a ratio near 1 means
    // reading does not slow as names accumulate. Twenty samples keep the two windows apart.
    if (micros.size() >= 2 * sampleSize)
    {
        const auto meanOf = [] (auto first, auto last)
        { return std::accumulate (first, last, 0.0) / (double)std::distance (first, last); };

        state.counters["first_us"] = meanOf (micros.begin(), micros.begin() + sampleSize);
        state.counters["last_us"] = meanOf (micros.end() - sampleSize, micros.end());
        state.counters["last_to_first"] = state.counters["last_us"] / state.counters["first_us"];
    }
}
BENCHMARK (BM_DatagramsOfManyDistinctMemberNames)
    ->UseManualTime()
    ->Iterations (300)
    ->Unit (benchmark::kMicrosecond);
