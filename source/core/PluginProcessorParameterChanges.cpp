#include "PluginProcessor.h"

#include "InstanceRegistry.h"

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr juce::uint64 echoWindowMs = 50;
constexpr int defaultHttpPort = 80;

juce::uint64 now()
{
    return juce::Time::getMillisecondCounter();
}

int httpPortOf (const StateTextMirror& state)
{
    const auto text = state.get (HTTP_PORT);
    return text.isEmpty() ? defaultHttpPort : text.getIntValue();
}

bool isDeviceIndex (int index)
{
    return (unsigned int)index < (unsigned int)PluginProcessor::numDeviceIndices;
}
} // namespace

void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (sendTargetState.get (PLUGIN_INIT).getIntValue() != 0)
        return;

    const auto index = parameterID.getIntValue();

    if (isDeviceIndex (index))
    {
        const auto until = echoUntil[(size_t)index].load();

        if (until != 0 && now() < until)
            return;
    }

    const auto port = httpPortOf (sendTargetState);
    const auto ip = sendTargetState.get (DEVICE_IP);

    knobSender.setKnob (parameterID, newValue, ip, port);
    instanceRegistry->broadcastParameterChange (this, ip, index, newValue);
}

void PluginProcessor::markEcho (int index)
{
    if (isDeviceIndex (index))
        echoUntil[(size_t)index] = now() + echoWindowMs;
}

void PluginProcessor::pushAllParameters (const juce::String& ip)
{
    const auto port = httpPortOf (sendTargetState);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || !ranged->isAutomatable())
            continue;

        const auto& identifier = ranged->getParameterID();
        knobSender.setKnob (identifier, ranged->convertFrom0to1 (ranged->getValue()), ip, port);

        if (const auto index = identifier.getIntValue(); isDeviceIndex (index))
            sentAt[(size_t)index] = now();
    }
}

void PluginProcessor::sendBypassRaw (float value)
{
    knobSender.setKnob ("0", value, sendTargetState.get (DEVICE_IP), httpPortOf (sendTargetState));
}

} // namespace YAV
