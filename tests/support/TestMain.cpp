#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/PrivateDesktop.h"
#include "support/ScopedUserFolders.h"

// The test thread is the message thread: tests construct processors and pump
// the message loop themselves (see MessageLoop.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // The tests open notices, about windows and menus as a user would: on a
    // display of this program's own, set up like a desktop session's.
    const TestSupport::PrivateDesktop desktop;

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Nothing a test constructs (log, presets, device settings) may write
    // below the real home folder.
    const TestSupport::ScopedUserFolders userFolders;

    return RUN_ALL_TESTS();
}
