#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "support/PrivateDesktop.h"

// The benchmark thread doubles as the message thread, as in the tests.
int main (int argc, char** argv)
{
    // The editor benchmarks put editors on screen, on a display of their own.
    const TestSupport::PrivateDesktop desktop;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
