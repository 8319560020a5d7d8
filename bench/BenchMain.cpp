#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "support/DesktopSessionAtoms.h"

// The benchmark thread doubles as the message thread, as in the tests.
int main (int argc, char** argv)
{
    // The editor benchmarks put editors on screen, as a user's session does.
    const TestSupport::DesktopSessionAtoms desktopSession;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
