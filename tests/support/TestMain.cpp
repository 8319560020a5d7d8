#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// The test thread is the message thread: tests construct processors and pump
// the message loop themselves (see MessageLoop.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
