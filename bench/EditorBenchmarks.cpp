#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "SimulatedUnit.h"
#include "StateIdentifiers.h"
#include "core/PluginProcessor.h"
#include "editor/OrvelImageManager.h"
#include "editor/PaintedPicture.h"
#include "support/Display.h"
#include "support/ScopedUserFolders.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <unistd.h>
#include <vector>

// The plug-in window: how long it takes to open and first paint, what an open
// window costs while the unit streams at 20 Hz, and how much memory its
// pictures take, each at scale 1 and 2 (the argument). An editor searches for
// its unit by broadcast, so these run inside a network namespace of their own,
// with DISPLAY set (the program then starts an Xvfb of its own, wide enough
// for scale 2); the first-open figure only means something when it runs first
// in its process:
//     unshare -n sh -c 'ip link set lo up && ./OrvelBenchmarks --benchmark_filter=FirstInProcess/2'
//     unshare -n sh -c 'ip link set lo up && ./OrvelBenchmarks --benchmark_filter=Editor'

using namespace StateIdentifiers;
using namespace BenchSupport;

namespace
{
constexpr int httpPort = 18680;

bool prepare (benchmark::State& state)
{
    if (!insidePrivateNetwork())
    {
        state.SkipWithError ("needs a network namespace of its own (an editor searches by broadcast)");
        return false;
    }

    setenv ("YAV_DEVICE_HTTP_PORT", juce::String (httpPort).toRawUTF8(), 1);

    // The editor stores its scale: keep that out of the machine's own settings.
    static const TestSupport::ScopedUserFolders folders;
    return true;
}

/** Sizes the window for a scale, as a host or the resize corner would. */
void applyScale (juce::AudioProcessorEditor& editor, int scale)
{
    editor.setSize (2465 * scale, 450 * scale);
}

/** Opens an editor at a scale and draws it once, as its first paint; returns
    the time in ms. */
double openAndPaint (YAV::PluginProcessor& processor, std::unique_ptr<juce::AudioProcessorEditor>& editor,
                     int scale)
{
    const auto started = juce::Time::getMillisecondCounterHiRes();
    editor.reset (processor.createEditorIfNeeded());
    applyScale (*editor, scale);
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    return juce::Time::getMillisecondCounterHiRes() - started;
}

/** The process's resident memory, in MB. */
double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream ("/proc/self/statm") >> pages >> resident;
    return (double)resident * (double)sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

//==============================================================================
/** The first editor of the process decodes the pictures and makes the
    typeface; run this first in its process. Above scale 1 the first paint
    shows the plate stretched and paints it for its size right after:
    plate_painted_ms is the time from opening until that copy is made. */
void Editor_OpenToFirstPaint_FirstInProcess (benchmark::State& state)
{
    if (!prepare (state))
        return;

    for (auto _ : state)
    {
        YAV::PluginProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        const auto opened = juce::Time::getMillisecondCounterHiRes();
        state.SetIterationTime (openAndPaint (processor, editor, (int)state.range (0)) / 1000.0);

        if (state.range (0) != 1)
        {
            OrvelImageManager images;
            runLoopUntil ([&] { return PaintedPicture::bytesKept (*images.getBackgroundImage()) > 0; }, 5000);
            state.counters["plate_painted_ms"] = juce::Time::getMillisecondCounterHiRes() - opened;
        }

        editor.reset();
    }
}

/** Every later editor finds the pictures in the image cache. */
void Editor_OpenToFirstPaint_Next (benchmark::State& state)
{
    if (!prepare (state))
        return;

    YAV::PluginProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        state.SetIterationTime (openAndPaint (processor, editor, (int)state.range (0)) / 1000.0);
        editor.reset();
        runLoopUntil ([] { return false; }, 5);
    }
}

/** A bound unit streams at 20 Hz with one knob turning all the time; the
    figure is what the open, visible editor adds to the CPU time of the
    process (unit and processor included), in percent of one core: the
    process with the editor on screen against the same process with none. */
void Editor_CpuWhileTheUnitStreamsAt20Hz (benchmark::State& state)
{
    if (!prepare (state))
        return;

    if (!TestSupport::hasDisplay())
    {
        state.SkipWithError ("needs a display to paint on (Xvfb)");
        return;
    }

    Sim::SimulatedUnitConfig config;
    config.address = "127.0.0.41";
    config.httpPort = httpPort;
    config.serial = "ORV-BENCH9";
    config.dataPort = 19241;
    config.sendBeacons = true;
    config.streamIntervalMs = 50;
    Sim::SimulatedUnit unit (config);

    if (!unit.start())
    {
        state.SkipWithError ("the simulated unit did not start");
        return;
    }

    YAV::PluginProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());

    if (!runLoopUntil (
            [&]
            {
                const auto& s = processor.apvts.state;
                return (bool)s[CONNECTION] && (bool)s[UDP_CONNECTED] && !(bool)s[PLUGIN_INIT];
            },
            30000))
    {
        state.SkipWithError ("the unit was not bound within 30 s");
        return;
    }

    constexpr int periodMs = 5000;
    float turn = 0.0f;
    const auto cpuPercentOver = [&] (int durationMs)
    {
        const auto before = processCpuSeconds();
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)durationMs;

        while (juce::Time::getMillisecondCounter() < deadline)
        {
            turn = std::fmod (turn + 3.0f, 255.0f);
            unit.setKnob (7, turn);
            unit.setMeter ((int)turn);
            runLoopUntil ([] { return false; }, 50);
        }

        return 100.0 * (processCpuSeconds() - before) / (durationMs / 1000.0);
    };

    for (auto _ : state)
    {
        if (editor == nullptr)
            editor.reset (processor.createEditorIfNeeded());

        const auto scale = (int)state.range (0);
        applyScale (*editor, scale);

        editor->setVisible (true);
        editor->addToDesktop (0);

        // A window never grows beyond its screen: on a narrow one it would
        // show, and cost, some other scale.
        if (editor->getWidth() != 2465 * scale)
        {
            state.SkipWithError ("the screen is too narrow for this scale");
            break;
        }

        // The first paint, and the first showing of each knob frame as the
        // knob turns through its range, belong to opening the window: the
        // figure is the open window's steady cost.
        cpuPercentOver (periodMs);
        const auto withEditor = cpuPercentOver (periodMs);

        editor.reset();
        const auto withoutEditor = cpuPercentOver (periodMs);

        const auto average = [&] (const char* name, double value)
        {
            auto& counter = state.counters[name];
            counter.value += value;
            counter.flags = benchmark::Counter::kAvgIterations;
        };

        average ("process_cpu_percent_with_editor", withEditor);
        average ("process_cpu_percent_without_editor", withoutEditor);
        average ("editor_cpu_percent", withEditor - withoutEditor);
    }

    editor.reset();
}

/** What the pictures of open, painted editors add to the process's resident
    memory, with 1 and with 8 editors (one instance each): the decoded
    pictures they share and each window's cached renderings. */
void Editor_PictureMemory (benchmark::State& state)
{
    if (!prepare (state))
        return;

    const auto editorCount = (int)state.range (0);

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<YAV::PluginProcessor>> processors;

        for (int i = 0; i < editorCount; ++i)
            processors.push_back (std::make_unique<YAV::PluginProcessor>());

        // The instances' own memory is not the pictures'.
        runLoopUntil ([] { return false; }, 200);
        const auto before = residentMegabytes();

        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> editors ((size_t)editorCount);

        for (int i = 0; i < editorCount; ++i)
            openAndPaint (*processors[(size_t)i], editors[(size_t)i], 1);

        state.counters["resident_growth_MB"] = residentMegabytes() - before;
        editors.clear();
    }
}
} // namespace

BENCHMARK (Editor_OpenToFirstPaint_FirstInProcess)
    ->Arg (1)
    ->Arg (2)
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Editor_OpenToFirstPaint_Next)
    ->Arg (1)
    ->Arg (2)
    ->Iterations (30)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Editor_CpuWhileTheUnitStreamsAt20Hz)
    ->Arg (1)
    ->Arg (2)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);
BENCHMARK (Editor_PictureMemory)->Arg (1)->Arg (8)->Iterations (1)->Unit (benchmark::kMillisecond);
