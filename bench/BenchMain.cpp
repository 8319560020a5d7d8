#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "support/PrivateDesktop.h"

// The benchmark thread doubles as the message thread, as in the tests.
int main (int argc, char** argv)
{
    // The editor benchmarks put editors on screen, on a display of their own,
    // wide enough for the editor at scale 2: on a narrower one the editor
    // shrinks to fit, and "scale 2" would measure some other scale.
    const TestSupport::PrivateDesktop desktop ("5200x1440x24");

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
