#include "PluginProcessor.h"

#include "StateIdentifiers.h"
#include "StoredParameterValue.h"
#include "service/BoundedXmlParser.h"
#include "yav_device_finder/DeviceFinder.h"
#include "yav_tcp_ip/TcpIp.h"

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
} // namespace

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto stateCopy = apvts.copyState();

    if (auto xml = stateCopy.createXml())
        copyXmlToBinary (*xml, destData);

    saveDeviceSettings (stateCopy);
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

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldSerial = serial;
    }

    {
        const std::lock_guard<std::mutex> lock (heldDeviceLock);
        heldIp = xml->getStringAttribute (DEVICE_IP.toString());
    }

    const auto heldUnitAnswers = storedUnitIsTheRightOne();
    const auto values = readParameterValues (*xml);

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (heldUnitAnswers)
            pluginInitValue = true;

        applyParameterValues (values);
        markRestored (serial.isNotEmpty());
        return;
    }

    // Hosts read the parameters back as soon as this returns, so they are set
    // here; the state tree and the restore flags belong to the message thread
    // and are set there.
    applyParameterValues (values);

    juce::MessageManager::callAsync (
        [weakThis = juce::WeakReference<PluginProcessor> (this), heldUnitAnswers,
         carriedSerial = serial.isNotEmpty()]
        {
            auto* processor = weakThis.get();

            if (processor == nullptr || processor->shuttingDown)
                return;

            if (heldUnitAnswers)
                processor->pluginInitValue = true;

            processor->markRestored (carriedSerial);
        });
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
bool PluginProcessor::storedUnitIsTheRightOne()
{
    if (tcpIp == nullptr || deviceFinder == nullptr || tcpIp->checkConnection ({}) == -1)
        return false;

    return deviceFinder->CheckRightDevice() == 1;
}

void PluginProcessor::applyParameterValues (const RestoredValues& values)
{
    for (const auto& [parameter, normalisedValue] : values)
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
