#include "PluginProcessor.h"

#include "DeviceDataText.h"
#include "FrontPanelPlaces.h"
#include "InstanceRegistry.h"
#include "MessageThreadCall.h"
#include "MillisecondStamps.h"
#include "PluginProcessorIdentifyBlinker.h"
#include "StateIdentifiers.h"
#include "UDPReceiver.h"

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier paramId ("id");

constexpr juce::uint32 restoreGuardMs = 2000;
constexpr int overrideElement = 4;
constexpr int elementsPerControl = overrideElement + 1;

juce::ValueTree findParamChild (const juce::ValueTree& state, int index)
{
    const juce::String id (index);

    for (const auto& child : state)
        if (child.hasType (paramType) && child[paramId].toString() == id)
            return child;

    return {};
}

void recordManualOverride (juce::ValueTree param, bool isOverridden)
{
    auto flag = param.getChildWithName (MANUAL_OVERRIDE);

    if (flag.isValid())
    {
        flag.setProperty (MANUAL_OVERRIDE, isOverridden, nullptr);
        return;
    }

    flag = juce::ValueTree (MANUAL_OVERRIDE);
    flag.setProperty (MANUAL_OVERRIDE, isOverridden, nullptr);
    param.appendChild (flag, nullptr);
}

bool isNumber (const juce::var& value)
{
    return value.isInt() || value.isInt64() || value.isDouble();
}

// What the parameter would hold after taking the unit's value.
float asParameterValue (int index, float value)
{
    if (!FrontPanelPlaces::isKnob ((Control)index))
        return juce::jlimit (0.0f, 1.0f, value) >= 0.5f ? 1.0f : 0.0f;

    return juce::jlimit (knobMinimum, knobMaximum, value);
}
bool holdsValue (const juce::RangedAudioParameter& parameter, float value)
{
    const auto current = parameter.convertFrom0to1 (parameter.getValue());
    return EchoControl::isSameValue (current, parameter.getNormalisableRange().snapToLegalValue (value));
}
} // namespace

//==============================================================================
void PluginProcessor::applyDeviceJson (const juce::String& text, const juce::String& fromIp,
                                       const juce::Identifier& half)
{
    if (text.isEmpty() || apvts.state[DEVICE_IP].toString() != fromIp)
        return;

    // The text comes from the network: it is read whole, and refused whole,
    // before anything of it is applied; each half counts only for its own
    // member.
    if (half == UDP_JSON_DATA_COMP)
    {
        if (const auto comp = DeviceDataText::readComp (text))
            apvts.state.setProperty (COMP, *comp, nullptr);

        return;
    }

    // A refused text leaves every knob, flag and the take-over phase as they were.
    if (const auto knobs = DeviceDataText::readKnobs (text))
        applyDeviceKnobs (*knobs);
}

bool PluginProcessor::applyDeviceKnobs (const juce::Array<juce::var>& knobs)
{
    if (knobs.isEmpty())
        return true;

    const auto dragging = (bool)apvts.state[MOUSE_DRAG];
    const auto now = MillisecondStamps::now();

    for (int i = 0; i < knobs.size(); ++i)
    {
        const auto* control = knobs.getReference (i).getArray();

        if (control == nullptr)
            return false;

        // A control without its value or its override flag says nothing
        // reliable about that position; the others still count.
        if (control->size() < elementsPerControl || !isNumber (control->getReference (0)))
            continue;

        auto param = findParamChild (apvts.state, i);

        if (!param.isValid())
            continue;

        // Every control's range lies well inside this; the bound only keeps the
        // conversion to float defined.
        const auto value = (float)juce::jlimit (-1.0e6, 1.0e6, (double)control->getReference (0));
        const auto isOverridden = (bool)control->getReference (overrideElement);

        noteHandTransition (i, isOverridden);

        if (echoControl.takeReport (i, asParameterValue (i, value), isOverridden,
                                    isHeldFromUnit (i, isOverridden, dragging), valuesOnTheirWay (i), now))
            setParameterFromDevice (i, value);

        recordManualOverride (param, isOverridden);
    }

    lastUnitValuesIp = apvts.state[DEVICE_IP].toString();
    pluginInitValue = false;
    return true;
}

// Values of index handed over by a host thread and not yet taken, waiting in
// the knob sender or in its request under way, held so by another instance on
// the same unit, and the unit's data received but not yet handled: the one
// notion of "on its way" that the echo decisions and the mirror share.
EchoControl::UnderWay PluginProcessor::valuesOnTheirWay (int index) const
{
    EchoControl::UnderWay underWay;
    const auto awaited = echoControl.awaitedValue (index);

    const auto note = [&] (float value)
    {
        underWay.anyValue = true;
        underWay.otherValue =
            underWay.otherValue || !awaited.has_value() || !EchoControl::isSameOnUnit (value, *awaited);
    };

    if (const auto posted = handedOverChanges.postedValue (index); posted.has_value())
        note (*posted);

    for (auto value : knobSender.valuesUnderWay (juce::String (index)))
        note (value);

    // Data still to be handled may carry any value sent before, or a change
    // of the unit's own that a later datagram confirms. A value mirrored from
    // another instance is on its way while that instance still holds one.
    if ((udpReceiver != nullptr && udpReceiver->hasDataToHandle()) ||
        (awaited.has_value() &&
         instanceRegistry->isOnItsWayElsewhere (this, apvts.state[DEVICE_IP].toString(), index)))
        underWay = { true, true };

    return underWay;
}

// Any thread: asked by the other instances on the same unit.
bool PluginProcessor::hasValueOnItsWayTo (const juce::String& ip, int index) const
{
    if (ip != sendTargetState.get (DEVICE_IP))
        return false;

    return handedOverChanges.postedValue (index).has_value() ||
           !knobSender.valuesUnderWay (juce::String (index)).isEmpty();
}

// A hand taking a knob on the unit, or letting go of it, is newer than every
// value of that knob still waiting to be sent: those would overwrite it.
void PluginProcessor::noteHandTransition (int index, bool isOverridden)
{
    if (!echoControl.hasReport (index) || echoControl.isOverridden (index) == isOverridden)
        return;

    handedOverChanges.withdraw (index);
    knobSender.withdraw (juce::String (index));
}

// A knob under the unit's own hand follows it even during a drag elsewhere on
// the front panel or under the restore guard; no parameter follows while the
// editor holds a gesture on it.
bool PluginProcessor::isHeldFromUnit (int index, bool isOverridden, bool dragging) const
{
    if (gestureWatch.isHeld (index))
        return true;

    return !isOverridden && (dragging || holdingForRestore || isGuardedAgainstDevice (index));
}

// The unit's data is applied when its text changes. A change held back then
// (by a drag, a gesture or the restore guard) is taken here once the hold has
// ended; a value sent to the unit that it never reports, or a parameter left
// apart from the unit's steady data, is sent again here.
void PluginProcessor::followHeldUnitValues()
{
    // Only while the unit's data keeps coming: a silent unit's last data is
    // no longer its state.
    if (!constructionFinished || shuttingDown || takingOver || !(bool)apvts.state[UDP_CONNECTED] ||
        lastUnitValuesIp.isEmpty() || lastUnitValuesIp != apvts.state[DEVICE_IP].toString())
        return;

    const auto dragging = (bool)apvts.state[MOUSE_DRAG];
    const auto now = MillisecondStamps::now();
    const auto datagramsHandled = udpReceiver != nullptr ? udpReceiver->getDatagramsHandled() : 0u;

    for (int i = 0; i < numDeviceIndices; ++i)
    {
        auto* parameter = apvts.getParameter (juce::String (i));

        if (parameter == nullptr)
            continue;

        const auto action = echoControl.review (i, parameter->convertFrom0to1 (parameter->getValue()),
                                                isHeldFromUnit (i, echoControl.isOverridden (i), dragging),
                                                valuesOnTheirWay (i), datagramsHandled, now);

        if (action.kind == EchoControl::Action::Kind::follow)
            setParameterFromDevice (i, action.value);
        else if (action.kind == EchoControl::Action::Kind::resend)
            resendToUnit (i, action.value);
    }
}

bool PluginProcessor::isGuardedAgainstDevice (int index) const
{
    if (!guardDeviceValues)
        return false;

    if (!isDeviceIndex (index))
        return true;

    const auto pushedAt = sentAt[(size_t)index].load();
    return pushedAt == 0 ||
           MillisecondStamps::elapsed (pushedAt, juce::Time::getMillisecondCounter()) < restoreGuardMs;
}

// Only a value that differs is set, with its gesture: the host hears of what
// the unit changed and of nothing else.
void PluginProcessor::setParameterFromDevice (int index, float value)
{
    if (!isControlIndex (index))
        return;

    if (!FrontPanelPlaces::isSwitch ((Control)index))
    {
        setKnobFromDevice (index, value);
        return;
    }

    if (auto* parameter = apvts.getParameter (juce::String (index)))
    {
        const auto normalised = asParameterValue (index, value);

        if (parameter->getValue() == normalised)
            return;

        // Not stamped as an echo: a switch set from the unit is sent back
        // once and mirrored, which aligns every instance on it.
        gestureWatch.runOwnGesture (
            [&]
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (normalised);
                parameter->endChangeGesture();
            });
    }
}

void PluginProcessor::setKnobFromDevice (int index, float value)
{
    auto* parameter = apvts.getParameter (juce::String (index));

    if (parameter == nullptr)
        return;

    if (holdsValue (*parameter, value))
        return;

    gestureWatch.runOwnGesture (
        [&]
        {
            parameter->beginChangeGesture();
            setEchoedValue (*parameter, index, value);
            parameter->endChangeGesture();
        });
}

//==============================================================================
void PluginProcessor::applyFromOtherInstance (const juce::String& ip, int index, float value)
{
    if (ip.isEmpty())
        return;

    // The state tree and the parameter's listeners belong to the message
    // thread; a change mirrored from a host thread is followed there.
    if (!MessageThreadCall::isCurrentThread())
    {
        MessageThreadCall::post (this, [ip, index, value] (PluginProcessor& processor)
                                 { processor.applyFromOtherInstance (ip, index, value); });
        return;
    }

    if (ip != apvts.state[DEVICE_IP].toString())
        return;

    if (!isDeviceIndex (index))
        return;

    auto* parameter = apvts.getParameter (juce::String (index));

    if (parameter == nullptr)
        return;

    // The other instance has sent it to the unit, whose data may still carry
    // the older value for a while.
    expectFromUnit (index, value);

    // Inside a gesture of this editor's the value waits, as the unit's own
    // would: the drag's next value supersedes it, letting go takes it.
    if (gestureWatch.isHeld (index))
    {
        echoControl.holdBack (index, value);
        return;
    }

    if (!holdsValue (*parameter, value))
        setEchoedValue (*parameter, index, value);
}

//==============================================================================
void PluginProcessor::startIdentify()
{
    if (shuttingDown || apvts.state[DEVICE_IP].toString().isEmpty())
        return;

    identifyBlinker = std::make_unique<IdentifyBlinker> (*this);
}

} // namespace YAV
