#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/Display.h"
#include "support/ScopedUserFolders.h"

// The test thread is the message thread: tests construct processors and pump
// the message loop themselves (see MessageLoop.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Every editor keeps a hidden settings window on the desktop, so any test
    // that builds one opens a window.
    if (TestSupport::hasDisplay())
        TestSupport::tolerateXErrorsLikeAHost();

    // Nothing a test constructs (log, presets, device settings) may write
    // below the real home folder.
    const TestSupport::ScopedUserFolders userFolders;

    return RUN_ALL_TESTS();
}
