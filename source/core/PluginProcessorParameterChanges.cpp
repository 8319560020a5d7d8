#include "PluginProcessor.h"

#include "InstanceRegistry.h"
#include "MessageThreadCall.h"
#include "MillisecondStamps.h"
#include "NetworkPorts.h"

#include <cmath>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr juce::uint32 echoWindowMs = 50;

int httpPortOf (const StateTextMirror& state)
{
    const auto text = state.get (HTTP_PORT);
    return text.isEmpty() ? NetworkPorts::defaultHttpPort : text.getIntValue();
}
} // namespace

//==============================================================================
// Runs on whatever thread changed the parameter, the host's audio thread
// included: up to the hand-over it locks nothing, allocates nothing and never
// waits.
void PluginProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    const auto index = parameterID.getIntValue();
    const auto takeOverAtChange = takeOverCount.load();

    if (takingOver || !isDeviceIndex (index) || consumeEcho (index, newValue))
        return;

    // The message thread sends and mirrors at once, as the editor, presets
    // and the unit's switches expect; other threads hand the value over to
    // the knob sender's thread.
    if (MessageThreadCall::isCurrentThread())
    {
        queueForUnit (index, parameterID, newValue);
        return;
    }

    // Awaited from now on, so that the unit's data arriving before the
    // hand-over is taken does not put the older value back.
    expectFromUnit (index, newValue);
    handedOverChanges.post (index, newValue, takeOverAtChange);
    knobSender.valuesHandedOver();
}

// Knob sender's thread, whenever it wakes. A change handed over before the
// take-over phase began belonged to the unit bound before it.
void PluginProcessor::sendHandedOverChanges()
{
    const auto currentTakeOver = handedOverChanges.tagBits (takeOverCount.load());

    handedOverChanges.takeAll (
        [this, currentTakeOver] (int index, float value, juce::uint32 takeOverAtChange)
        {
            if (!takingOver && takeOverAtChange == currentTakeOver)
                queueForUnit (index, juce::String (index), value);
        });
}

void PluginProcessor::queueForUnit (int index, const juce::String& identifier, float value)
{
    const auto ip = sendTargetState.get (DEVICE_IP);

    expectFromUnit (index, value);
    ++changesSent[(size_t)index];
    knobSender.setKnob (identifier, value, ip, httpPortOf (sendTargetState));
    instanceRegistry->broadcastParameterChange (this, ip, index, value);
}

// Any thread, inside the other instance's sending. Followed in a message of
// its own, never inside that call: it may be the other instance's host
// setting a parameter on the message thread, and the VST3 wrapper keeps every
// report made meanwhile on that thread from the host (its flag is per thread,
// shared by all instances), so this instance's host would never hear of the
// change. A change sent from here before the message runs is the newer one.
void PluginProcessor::followOtherInstanceLater (const juce::String& ip, int index, float value)
{
    if (!isDeviceIndex (index))
        return;

    const auto sentBefore = changesSent[(size_t)index].load();

    MessageThreadCall::post (this,
                             [ip, index, value, sentBefore] (PluginProcessor& processor)
                             {
                                 if (processor.changesSent[(size_t)index].load() == sentBefore)
                                     processor.applyFromOtherInstance (ip, index, value);
                             });
}

void PluginProcessor::takeOverPhaseChanged (bool takingOverNow)
{
    if (takingOverNow && !takingOver)
    {
        // The flag first, then the count: a change that saw the flag clear
        // carries the old count and is dropped when it is taken.
        takingOver = true;
        ++takeOverCount;
    }

    takingOver = takingOverNow;

    if (!takingOverNow)
        return;

    // The phase takes the unit's values whole, from its next data.
    echoControl.reset();
    lastUnitValuesIp = {};
}

//==============================================================================
void PluginProcessor::markEcho (int index, float expectedValue)
{
    if (!isDeviceIndex (index))
        return;

    echoValue[(size_t)index] = expectedValue;
    echoUntil[(size_t)index] = MillisecondStamps::makeStamp (MillisecondStamps::now() + echoWindowMs);
}

bool PluginProcessor::consumeEcho (int index, float value)
{
    auto until = echoUntil[(size_t)index].load();

    if (until == 0 || !MillisecondStamps::isBefore (juce::Time::getMillisecondCounter(), until))
        return false;

    const auto expected = echoValue[(size_t)index].load();

    if (!std::isnan (expected) && !EchoControl::isSameValue (expected, value))
        return false;

    // One echo per stamp.
    return echoUntil[(size_t)index].compare_exchange_strong (until, 0);
}

// The value is stamped as the echo, set, and the stamp withdrawn: a value the
// parameter already held causes no change, and its stamp must not swallow the
// next genuine one.
void PluginProcessor::setEchoedValue (juce::RangedAudioParameter& parameter, int index, float value)
{
    const auto& range = parameter.getNormalisableRange();
    const auto snapped = range.snapToLegalValue (value);

    markEcho (index, snapped);
    parameter.setValueNotifyingHost (range.convertTo0to1 (snapped));

    if (isDeviceIndex (index))
        echoUntil[(size_t)index] = 0;
}

//==============================================================================
// The unit's data may carry the older value until it has this one.
void PluginProcessor::expectFromUnit (int index, float value)
{
    echoControl.noteSent (index, value, MillisecondStamps::now());
}

// The awaited value is already noted; only the request goes out again.
void PluginProcessor::resendToUnit (int index, float value)
{
    knobSender.setKnob (juce::String (index), value, sendTargetState.get (DEVICE_IP),
                        httpPortOf (sendTargetState));
}

//==============================================================================
void PluginProcessor::pushAllParameters (const juce::String& ip)
{
    const auto port = httpPortOf (sendTargetState);

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || !ranged->isAutomatable())
            continue;

        const auto& identifier = ranged->getParameterID();
        const auto value = ranged->convertFrom0to1 (ranged->getValue());
        knobSender.setKnob (identifier, value, ip, port);

        if (const auto index = identifier.getIntValue(); isDeviceIndex (index))
        {
            sentAt[(size_t)index] = MillisecondStamps::now();
            expectFromUnit (index, value);
        }
    }
}

// The unit reports each blink back; awaited like any value sent, it never
// moves the Bypass parameter.
void PluginProcessor::sendBypassRaw (float value)
{
    expectFromUnit ((int)Control::bypass, value);
    knobSender.setKnob (parameterIdOf (Control::bypass), value, sendTargetState.get (DEVICE_IP),
                        httpPortOf (sendTargetState));
}

} // namespace YAV
