#include "PluginProcessor.h"

#include "MessageThreadCall.h"
#include "StateIdentifiers.h"
#include "StoredParameterValue.h"
#include "service/BoundedXmlParser.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

#include <climits>
#include <utility>
#include <vector>

namespace YAV
{

using namespace StateIdentifiers;

namespace
{
constexpr juce::uint32 stateBlockMagic = 0x21324356;
constexpr size_t stateBlockHeaderBytes = 8;

const juce::String deviceSettingsFileName ("device_settings.xml");

// The framework's binary XML block: magic number, text length, UTF-8 text.
std::unique_ptr<juce::XmlElement> readStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= (int)stateBlockHeaderBytes ||
        juce::ByteOrder::littleEndianInt (data) != stateBlockMagic)
        return {};

    const auto declaredLength = (int)juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (declaredLength <= 0)
        return {};

    const auto available = (size_t)sizeInBytes - stateBlockHeaderBytes;
    const auto textBytes = std::min ((size_t)declaredLength, available);

    return Service::BoundedXmlParser::parseUtf8 (static_cast<const char*> (data) + stateBlockHeaderBytes,
                                                 textBytes);
}

// What a restore reads: the parameters, and the held unit when asked for.
juce::ValueTree restoredPartOf (const juce::ValueTree& state, bool withHeldUnit)
{
    juce::ValueTree part (state.getType());

    if (withHeldUnit)
        for (const auto& id : { SERIAL, DEVICE_IP })
            if (state.hasProperty (id))
                part.setProperty (id, state[id], nullptr);

    for (const auto& child : state)
    {
        if (!child.hasType ("PARAM"))
            continue;

        juce::ValueTree param ("PARAM");
        param.setProperty ("id", child["id"], nullptr);
        param.setProperty ("value", child["value"], nullptr);
        part.appendChild (param, nullptr);
    }

    return part;
}

bool writeStateBlock (const juce::ValueTree& state, juce::MemoryBlock& destData)
{
    const auto xml = state.createXml();

    if (xml == nullptr)
        return false;

    destData.reset();
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
    return readStateBlock (destData.getData(), (int)juce::jmin (destData.getSize(), (size_t)INT_MAX)) !=
           nullptr;
}
} // namespace

//==============================================================================
// What is saved must load again, or the next project load loses every value
// and the chosen unit. The whole tree goes out when our reader takes it back;
// when a text the unit or a file put into the state is too long for it, or
// its escaping makes the whole too large, the parts a restore reads go out
// instead, and without the held unit when that alone is too long.
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto stateCopy = copyStateForHost();

    if (!writeStateBlock (stateCopy, destData) &&
        !writeStateBlock (restoredPartOf (stateCopy, true), destData))
        writeStateBlock (restoredPartOf (stateCopy, false), destData);

    saveDeviceSettings (stateCopy);
}

// The framework's copy flushes the parameters into the live tree and reads
// it: only the message thread may do that. A host saving on another thread
// gets the message thread's latest snapshot with every parameter's current
// value put in, as the flush would have.
juce::ValueTree PluginProcessor::copyStateForHost()
{
    if (stateSnapshot == nullptr || MessageThreadCall::isCurrentThread())
        return apvts.copyState();

    auto copy = stateSnapshot->copy();

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto param = copy.getChildWithProperty ("id", ranged->paramID);
        const auto value = apvts.getRawParameterValue (ranged->paramID)->load();

        if (param.isValid() && (float)param["value"] != value)
            param.setProperty ("value", value, nullptr);
    }

    return copy;
}

// Reads from the copy taken under the parameter state's lock rather than from
// the live tree, so that a host saving on another thread never reads the tree
// while the message thread writes it.
void PluginProcessor::saveDeviceSettings (const juce::ValueTree& stateCopy)
{
    const auto deviceList = stateCopy.getChildWithName (DEVICE_IP_LIST);

    if (deviceList.getNumChildren() == 0)
        return;

    juce::ValueTree settings ("YAVState");
    settings.appendChild (deviceList.createCopy(), nullptr);
    settings.setProperty (DEVICE_IP, stateCopy[DEVICE_IP].toString(), nullptr);
    settings.setProperty (SERIAL, stateCopy[SERIAL].toString(), nullptr);

    const auto folderPath = stateCopy[APPDATA_PATH].toString();
    const auto xml = settings.createXml();

    if (xml == nullptr || !juce::File::isAbsolutePath (folderPath))
        return;

    const juce::File folder (folderPath);

    if (folder.createDirectory().wasOk())
        xml->writeTo (folder.getChildFile (deviceSettingsFileName));
}

//==============================================================================
void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readStateBlock (data, sizeInBytes);

    // Compared exactly: the framework's tag test ignores case, XML names do not.
    if (xml == nullptr || xml->getTagName() != apvts.state.getType().toString())
        return;

    const auto serial = xml->getStringAttribute (SERIAL.toString());
    const auto ip = xml->getStringAttribute (DEVICE_IP.toString());

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldSerial = serial;
        heldIp = ip;
    }

    const auto values = readParameterValues (*xml);

    // Hosts read the parameters back as soon as this returns, so they are set
    // here; the restore flags belong to the message thread and are set there.
    // On the message thread the flags come first, so that the restored values
    // are sent as the restore's own and not taken for the unit's old ones.
    if (MessageThreadCall::isCurrentThread())
    {
        markRestored (serial.isNotEmpty());
        applyParameterValues (values);
        checkStoredUnitForTakeOver (serial);
        return;
    }

    applyParameterValues (values);

    MessageThreadCall::post (this,
                             [serial] (PluginProcessor& processor)
                             {
                                 if (processor.shuttingDown)
                                     return;

                                 processor.markRestored (serial.isNotEmpty());
                                 processor.checkStoredUnitForTakeOver (serial);
                             });
}

// The check waits on the network (up to 5 s for the connection alone), so it
// runs on the pool and the restore finishes when its answer is back on the
// message thread.
void PluginProcessor::checkStoredUnitForTakeOver (const juce::String& restoredSerial)
{
    waitOnPool ([this] { return (int)identifyStoredUnit(); }, [this, restoredSerial] (int identity)
                { finishRestore ((StoredUnit)identity, restoredSerial); });
}

// Message thread, once the held unit has answered or not, which may be
// seconds after the restore: the parameters then hold the restored values or
// whatever the user or the host set since, and that is what the unit gets.
//
// Bound to the unit whose settings the restore carries (or to one while the
// restore names none), the values are pushed there at once, since no
// reconnect will come to do it; a unit that answers as the right one also
// starts the take-over phase, whose stored data then moves nothing. A unit
// that could not be asked gets them too, for the sender to deliver once it
// answers. Bound to another unit, or to an address where another unit now
// answers, the restored values stay in the plug-in for the held unit, and
// the bound one is followed again from its next change: the restore guard
// would otherwise keep it out for good.
void PluginProcessor::finishRestore (StoredUnit identity, const juce::String& restoredSerial)
{
    const auto boundIp = apvts.state[DEVICE_IP].toString();
    const auto boundSerial = apvts.state[SERIAL].toString();

    if (boundIp.isEmpty())
        return;

    if ((restoredSerial.isNotEmpty() && restoredSerial != boundSerial) || identity == StoredUnit::anotherUnit)
    {
        guardDeviceValues = false;
        return;
    }

    if (identity == StoredUnit::rightOne)
    {
        const juce::ScopedValueSetter<bool> hold (holdingForRestore, true);
        pluginInitValue = true;
    }

    pushAllParameters (boundIp);
    pushOnReconnect = false;
}

PluginProcessor::RestoredValues PluginProcessor::readParameterValues (const juce::XmlElement& xml) const
{
    RestoredValues values;

    // In document order, so that a later element for the same parameter wins.
    // The tag is compared exactly, unlike the framework's lookup by tag name.
    for (const auto* param : xml.getChildIterator())
    {
        if (param->getTagName() != "PARAM")
            continue;

        const auto id = param->getStringAttribute ("id");
        auto* parameter = id.isEmpty() ? nullptr : apvts.getParameter (id);

        if (parameter != nullptr)
            values.emplace_back (parameter, StoredParameterValue::toNormalised (
                                                *parameter, param->getStringAttribute ("value")));
    }

    return values;
}

// Blocks while the unit at the state's DEVICE_IP is reached and asked for its
// identity; a restore that finds its unit there starts the take-over phase.
PluginProcessor::StoredUnit PluginProcessor::identifyStoredUnit()
{
    if (tcpIp == nullptr || deviceFinder == nullptr || tcpIp->checkConnection ({}) < 1)
        return StoredUnit::notAsked;

    switch (deviceFinder->CheckRightDevice())
    {
        case 1:
            return StoredUnit::rightOne;
        case 2:
            return StoredUnit::anotherUnit;
        default:
            return StoredUnit::notAsked;
    }
}

void PluginProcessor::applyParameterValues (const RestoredValues& values)
{
    // The host hears only of the values that change.
    for (const auto& [parameter, normalisedValue] : values)
        if (parameter->getValue() != normalisedValue)
            parameter->setValueNotifyingHost (normalisedValue);
}

void PluginProcessor::markRestored (bool carriedSerial)
{
    if (carriedSerial)
    {
        for (auto& stamp : sentAt)
            stamp = 0;

        pushOnReconnect = true;
        guardDeviceValues = true;
    }

    startupComplete = true;
}

} // namespace YAV
