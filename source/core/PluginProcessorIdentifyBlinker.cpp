#include "PluginProcessorIdentifyBlinker.h"

namespace YAV
{

namespace
{
constexpr int blinkPeriodMs = 300;
}

PluginProcessor::IdentifyBlinker::IdentifyBlinker (juce::WeakReference<PluginProcessor> processor,
                                                   float valueToRestore)
    : processorRef (std::move (processor))
    , savedValue (valueToRestore)
{
    startTimer (blinkPeriodMs);
}

PluginProcessor::IdentifyBlinker::~IdentifyBlinker()
{
    stopTimer();
}

void PluginProcessor::IdentifyBlinker::timerCallback()
{
    auto* processor = processorRef.get();

    if (processor == nullptr || processor->shuttingDown)
    {
        stopTimer();
        return;
    }

    if (ticksLeft > 0)
    {
        blinkOn = !blinkOn;
        processor->sendBypassRaw (blinkOn ? 1.0f : 0.0f);
        --ticksLeft;
        return;
    }

    processor->sendBypassRaw (savedValue);
    stopTimer();
}

} // namespace YAV
