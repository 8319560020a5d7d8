#include <benchmark/benchmark.h>

#include "support/AllocationCounter.h"
#include "core/PluginProcessor.h"
#include "support/BareProcessor.h"
#include "StateIdentifiers.h"

#include <atomic>
#include <thread>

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

// Runs normal and bypassed blocks, edges included, with host automation of
// knobs and switches arriving between them as a host's audio thread delivers
// it, all on an audio thread of its own with the allocation counter armed
// there, while this (the message) thread takes the bypass edges and the
// knob sender takes the changes. Any allocation fails the run.
void BM_AudioCallbacks_AllocateNothing (benchmark::State& state)
{
    YAV::PluginProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    // Bound and past the take-over phase, so that automation goes all the way
    // to the hand-over to the knob sender.
    processor.apvts.state.setProperty (StateIdentifiers::DEVICE_IP, "127.0.0.2", nullptr);
    processor.apvts.state.setProperty (StateIdentifiers::HTTP_PORT, 9, nullptr);
    processor.apvts.state.setProperty (StateIdentifiers::PLUGIN_INIT, false, nullptr);

    juce::RangedAudioParameter* automated[] = { processor.apvts.getParameter ("1"),
                                                processor.apvts.getParameter ("7"),
                                                processor.apvts.getParameter ("0"),
                                                processor.apvts.getParameter ("12") };

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    juce::MidiBuffer midi;
    long allocations = 0;
    int block = 0;
    constexpr int blocksPerIteration = 64;

    for (auto _ : state)
    {
        std::atomic<bool> done{ false };

        std::thread audio (
            [&]
            {
                AllocationCounter counter;

                for (int i = 0; i < blocksPerIteration; ++i, ++block)
                {
                    for (auto* parameter : automated)
                        parameter->setValueNotifyingHost ((float)((block * 7) % 100) / 99.0f);

                    if ((block / 16) % 2 == 0)
                        processor.processBlock (buffer, midi);
                    else
                        processor.processBlockBypassed (buffer, midi);
                }

                allocations += counter.getCount();
                done = true;
            });

        // Let the message thread take the bypass edges, as a host's would.
        while (!done)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        audio.join();
    }

    state.counters["allocations"] = (double)allocations;

    if (allocations != 0)
        state.SkipWithError ("the audio callbacks or host automation on the audio thread allocated memory");
}
} // namespace

BENCHMARK (BM_ProcessBlock_EmptyPassThrough);
BENCHMARK (BM_ProcessBlock_OrvelRC);
BENCHMARK (BM_AudioCallbacks_AllocateNothing)->Iterations (64);
