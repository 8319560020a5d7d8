#include <benchmark/benchmark.h>

#include "AllocationCounter.h"
#include "core/PluginProcessor.h"
#include "support/BareProcessor.h"

// The plug-in's audio callbacks against the cheapest possible pass-through
// processor: the ratio of the two is the plug-in's own cost per block.

namespace
{
constexpr int blockSize = 512;

using EmptyPassThrough = TestSupport::BareProcessor;

template<typename Processor>
void runBlocks (benchmark::State& state)
{
    Processor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_ProcessBlock_EmptyPassThrough (benchmark::State& state)
{
    runBlocks<EmptyPassThrough> (state);
}
void BM_ProcessBlock_OrvelRC (benchmark::State& state)
{
    runBlocks<YAV::PluginProcessor> (state);
}

// Runs normal and bypassed blocks, edges included, with the allocation
// counter armed on the calling (audio) thread. Any allocation fails the run.
void BM_AudioCallbacks_AllocateNothing (benchmark::State& state)
{
    YAV::PluginProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    long allocations = 0;
    int block = 0;

    for (auto _ : state)
    {
        {
            AllocationCounter counter;

            if ((block++ / 16) % 2 == 0)
                processor.processBlock (buffer, midi);
            else
                processor.processBlockBypassed (buffer, midi);

            allocations += counter.getCount();
        }

        // Let the message thread take the bypass edge, as a host's would.
        if (block % 16 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    state.counters["allocations"] = (double)allocations;

    if (allocations != 0)
        state.SkipWithError ("the audio callbacks allocated memory");
}
} // namespace

BENCHMARK (BM_ProcessBlock_EmptyPassThrough);
BENCHMARK (BM_ProcessBlock_OrvelRC);
BENCHMARK (BM_AudioCallbacks_AllocateNothing)->Iterations (4096);
