#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "support/ScopedUserFolders.h"

// The framework's VST2 host keeps the child list XQueryTree hands it when it
// looks for a plug-in's window and never frees it: a leak of this host's, not
// of the plug-in it loads. LeakSanitizer reads this in the sanitizer builds.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:XQueryTree\n";
}

// The test host, like a validator on a CI machine: it installs no X error
// handler, so any X error the plug-ins cause ends it through Xlib's default
// one. CTest runs its editor tests on a bare display (scripts/lib/bare-xvfb.sh).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    // Nothing the plug-ins do (log, presets, device settings) may write below
    // the real home folder.
    const TestSupport::ScopedUserFolders userFolders;

    return RUN_ALL_TESTS();
}
