#include "PluginProcessorIdentifyBlinker.h"

#include "NetworkPorts.h"

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr int blinkPeriodMs = 300;

int httpPortIn (const juce::ValueTree& state)
{
    return state.getProperty (HTTP_PORT, NetworkPorts::defaultHttpPort);
}
} // namespace

PluginProcessor::IdentifyBlinker::IdentifyBlinker (PluginProcessor& p)
    : processor (p)
    , unitIp (p.apvts.state[DEVICE_IP].toString())
    , unitPort (httpPortIn (p.apvts.state))
{
    // The state member, not a copy: it follows a preset load's new tree.
    processor.apvts.state.addListener (this);
    startTimer (blinkPeriodMs);
}

PluginProcessor::IdentifyBlinker::~IdentifyBlinker()
{
    processor.apvts.state.removeListener (this);
    stopTimer();
}

void PluginProcessor::IdentifyBlinker::timerCallback()
{
    if (processor.shuttingDown)
    {
        stopTimer();
        return;
    }

    if (ticksLeft == 0 || !isStillOnItsUnit())
    {
        finish();
        return;
    }

    blinkOn = !blinkOn;
    send (blinkOn ? 1.0f : 0.0f);
    --ticksLeft;
}

void PluginProcessor::IdentifyBlinker::valueTreePropertyChanged (juce::ValueTree& tree,
                                                                 const juce::Identifier& property)
{
    // Any other thread's change is seen on the next tick.
    if (tree != processor.apvts.state || (property != DEVICE_IP && property != HTTP_PORT) ||
        !juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (isTimerRunning() && !isStillOnItsUnit())
        finish();
}

bool PluginProcessor::IdentifyBlinker::isStillOnItsUnit() const
{
    const auto& state = processor.apvts.state;
    return state[DEVICE_IP].toString() == unitIp && httpPortIn (state) == unitPort;
}

// The Bypass parameter's value, not the one it had at the start: the host may
// have set it meanwhile, and the unit must end where the plug-in is.
void PluginProcessor::IdentifyBlinker::finish()
{
    stopTimer();

    if (auto* bypass = processor.apvts.getParameter (parameterIdOf (Control::bypass)))
        send (bypass->convertFrom0to1 (bypass->getValue()));
}

void PluginProcessor::IdentifyBlinker::send (float value)
{
    // The unit reports each blink back; awaited like any value sent, it never
    // moves the Bypass parameter. A unit let go of reports nothing here.
    if (isStillOnItsUnit())
        processor.expectFromUnit ((int)Control::bypass, value);

    processor.knobSender.setKnob (parameterIdOf (Control::bypass), value, unitIp, unitPort);
}

} // namespace YAV
