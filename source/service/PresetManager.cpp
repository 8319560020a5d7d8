#include "PresetManager.h"

#include "BoundedXmlParser.h"
#include "StateIdentifiers.h"
#include "core/StoredParameterValue.h"
#include "platform/PlatformFolders.h"

#include <algorithm>
#include <iterator>

namespace Service
{

using namespace StateIdentifiers;

namespace
{
const juce::Identifier paramType ("PARAM");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// The root properties a preset carries besides "presetName": the panel's and
// the sound's numbers, and one text.
const juce::Identifier numericPresetProperties[] = {
    PORT,
    BRIGHTNESS_SCREEN_LED,
    LIMIT_FPS,
    PLUGIN_SIZE,
    COMP,
    juce::Identifier ("KnobResolution"),
    juce::Identifier ("meterImageNumber"),
};
const juce::Identifier arbitrationReason ("ARBITRATION_REASON");

// Without a documents folder there is no sensible place for presets; an empty
// File keeps the service from writing anywhere (the file-system root or the
// working directory would otherwise stand in for the missing base path).
juce::File findPresetFolder (const juce::String& companyName, const juce::String& productName)
{
    const auto documents = YAV::PlatformFolders::getDocumentsPath();

    if (!juce::File::isAbsolutePath (documents))
        return {};

    return juce::File (documents)
        .getChildFile (companyName)
        .getChildFile (productName)
        .getChildFile ("Presets");
}
} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& stateToManage,
                              const juce::String& companyName, const juce::String& productName)
    : valueTreeState (stateToManage)
    , presetFolder (findPresetFolder (companyName, productName))
{
    if (presetFolder != juce::File() && !presetFolder.exists())
        presetFolder.createDirectory();

    valueTreeState.state.addListener (this);
    currentPresetName.referTo (valueTreeState.state.getPropertyAsValue (presetNameProperty, nullptr));
}

PresetManager::~PresetManager()
{
    valueTreeState.state.removeListener (this);
}

//==============================================================================
const juce::Array<juce::Identifier>& PresetManager::transientPropertyIds()
{
    static const juce::Array<juce::Identifier> ids{
        SERIAL,
        SERIAL_ALERT_WRONG_SERIAL,
        DEVICE_IP,
        DEVICE_PORT,
        SLAVE_CONNECTED_IP,
        SLAVE_INDEX,
        DEVICE_COUNT,
        DEVICE_CHECKER,
        DEVICE_FINDER,
        DEVICE_FINDER_RESULT,
        DEVICE_FINDER_SEARCHING,
        DEVICE_NAME,
        DEVICE_YAV_TYPE,
        CONNECTION,
        BROADCAST,
        BROADCAST_DOWN,
        SEARCHING_DEVICE_NUMBER,
        UDP_CONNECTED,
        UDP_CONNECTION_REASON,
        UDP_JSON_DATA,
        UDP_JSON_DATA_KNOBS,
        UDP_JSON_DATA_COMP,
        PLUGIN_INIT,
        MOUSE_DRAG,
        APPDATA_PATH,
        HTTP_PORT,
        MANUAL_OVERRIDE,
    };
    return ids;
}

const juce::Array<juce::Identifier>& PresetManager::transientChildTypes()
{
    static const juce::Array<juce::Identifier> types{ DEVICE_IP_LIST, SERIAL_ARRAY, DNAME_ARRAY };
    return types;
}

//==============================================================================
void PresetManager::savePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (name.isEmpty() || file == juce::File())
        return;

    // Set first so that the live state, the copy and the file all carry it.
    currentPresetName = name;

    auto copy = valueTreeState.copyState();
    sanitiseForPreset (copy, valueTreeState);

    if (file.getParentDirectory().createDirectory())
        writePreset (copy, file);
}

void PresetManager::loadPreset (const juce::String& name)
{
    if (name.isEmpty())
        return;

    const auto file = getPresetFile (name);

    if (file == juce::File() || !file.existsAsFile())
        return;

    auto loaded = readPresetFile (file);

    if (!isStateTree (loaded) && presetMigrator)
    {
        auto migrated = presetMigrator (file, valueTreeState.copyState());

        if (migrated.isValid())
        {
            saveMigratedPreset (name, migrated);

            if (const auto xml = migrated.createXml())
                loaded = presetFromXml (*xml);
        }
    }

    if (!isStateTree (loaded))
    {
        reportLoadFailure (name);
        return;
    }

    auto newState = withRunTimeStateOf (loaded, valueTreeState.state);

    // Takes the lock that a host saving from another thread also takes; the
    // redirect notices and the parameter changes they set off run under it.
    valueTreeState.replaceState (newState);

    // Bound to the new root by now, so the name used for loading wins over
    // whatever the file says.
    currentPresetName = name;
}

juce::StringArray PresetManager::getAllPresets() const
{
    juce::StringArray names;

    if (!presetFolder.isDirectory())
        return names;

    const auto files = presetFolder.findChildFiles (juce::File::findFiles, true, "*." + presetExtension,
                                                    juce::File::FollowSymlinks::noCycles);

    for (const auto& file : files)
        names.add (file.getRelativePathFrom (presetFolder)
                       .replaceCharacter ('\\', '/')
                       .dropLastCharacters (presetExtension.length() + 1));

    names.sortNatural();
    return names;
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    if (presetFolder == juce::File() || !nameStaysInsideFolder (name))
        return {};

    const auto file = presetFolder.getChildFile (name + "." + presetExtension);
    return file.isAChildOf (presetFolder) ? file : juce::File();
}

//==============================================================================
void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Only the root's address names the bound unit; the device list's entries
    // carry the same property name and must not end the current preset.
    if (property == DEVICE_IP && tree == valueTreeState.state)
        currentPresetName = juce::String();
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    currentPresetName.referTo (tree.getPropertyAsValue (presetNameProperty, nullptr));
}

//==============================================================================
void PresetManager::sanitiseForPreset (juce::ValueTree copy, juce::AudioProcessorValueTreeState& parameters)
{
    removeTransientChildren (copy);

    for (const auto& id : transientPropertyIds())
        copy.removeProperty (id, nullptr);

    stripManualOverrides (copy);
    stripNonAutomatableParams (copy, parameters);
}

// Every child of these types goes, not only the first: the device finder may
// add several SERIAL_ARRAY children, and none of them belongs in a preset.
void PresetManager::removeTransientChildren (juce::ValueTree tree)
{
    for (const auto& type : transientChildTypes())
        for (auto child = tree.getChildWithName (type); child.isValid(); child = tree.getChildWithName (type))
            tree.removeChild (child, nullptr);
}

void PresetManager::stripManualOverrides (juce::ValueTree tree)
{
    for (auto child : tree)
    {
        const auto overrideChild = child.getChildWithName (MANUAL_OVERRIDE);

        if (overrideChild.isValid())
            child.removeChild (overrideChild, nullptr);
    }
}

// The unit still holds its knobs after a load, and it reports a flag only when
// its data changes: the flags it gave stay with their knobs, not with the file.
void PresetManager::keepManualOverrides (juce::ValueTree newState, const juce::ValueTree& currentState)
{
    for (const auto& current : currentState)
    {
        const auto flag = current.getChildWithName (MANUAL_OVERRIDE);

        if (!current.hasType (paramType) || !flag.isValid())
            continue;

        auto param = newState.getChildWithProperty (idProperty, current.getProperty (idProperty));

        if (!param.isValid())
        {
            param = juce::ValueTree (paramType);
            param.setProperty (idProperty, current.getProperty (idProperty), nullptr);
            newState.appendChild (param, nullptr);
        }

        param.appendChild (flag.createCopy(), nullptr);
    }
}

bool PresetManager::isNonAutomatableParam (const juce::ValueTree& child,
                                           juce::AudioProcessorValueTreeState& parameters)
{
    if (!child.hasType (paramType))
        return false;

    const auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
    return parameter != nullptr && !parameter->isAutomatable();
}

void PresetManager::stripNonAutomatableParams (juce::ValueTree tree,
                                               juce::AudioProcessorValueTreeState& parameters)
{
    juce::Array<juce::ValueTree> marked;

    for (const auto& child : tree)
        if (isNonAutomatableParam (child, parameters))
            marked.add (child);

    for (const auto& child : marked)
        tree.removeChild (child, nullptr);
}

void PresetManager::keepNonAutomatableParams (juce::ValueTree newState, juce::ValueTree currentState,
                                              juce::AudioProcessorValueTreeState& parameters)
{
    for (const auto& current : currentState)
    {
        if (!isNonAutomatableParam (current, parameters))
            continue;

        const auto id = current.getProperty (idProperty);
        const auto fromFile = newState.getChildWithProperty (idProperty, id);

        if (fromFile.isValid())
            newState.removeChild (fromFile, nullptr);

        newState.appendChild (current.createCopy(), nullptr);
    }
}

bool PresetManager::nameStaysInsideFolder (const juce::String& name)
{
    if (juce::File::isAbsolutePath (name) || name.startsWithChar ('/') || name.startsWithChar ('\\'))
        return false;

    const auto parts = juce::StringArray::fromTokens (name, "/\\", {});
    return !parts.contains ("..");
}

//==============================================================================
bool PresetManager::isStateTree (const juce::ValueTree& tree) const
{
    return tree.isValid() && tree.hasType (valueTreeState.state.getType());
}

juce::ValueTree PresetManager::readPresetFile (const juce::File& file) const
{
    const auto xml = BoundedXmlParser::parseFile (file);
    return xml != nullptr ? presetFromXml (*xml) : juce::ValueTree();
}

// Only what this program writes into a preset comes back from one. The
// parameter state takes the first child of any type that carries a
// parameter's id and reads its "value" with the framework's number reader,
// and the editor reads the panel's numbers the same way: every value is
// checked here, and nothing else of the file reaches the state.
juce::ValueTree PresetManager::presetFromXml (const juce::XmlElement& xml) const
{
    const auto type = valueTreeState.state.getType();

    // Compared exactly: the framework's tag test ignores case, XML names do not.
    if (xml.getTagName() != type.toString())
        return {};

    juce::ValueTree preset (type);

    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const juce::Identifier name (xml.getAttributeName (i));
        const auto& text = xml.getAttributeValue (i);

        if (isPresetText (name) ||
            (isPresetNumber (name) && YAV::StoredParameterValue::isFiniteNumber (text)))
            preset.setProperty (name, text, nullptr);
    }

    for (const auto* child : xml.getChildIterator())
    {
        if (child->getTagName() != paramType.toString())
            continue;

        const auto id = child->getStringAttribute (idProperty.toString());
        const auto* parameter = id.isEmpty() ? nullptr : valueTreeState.getParameter (id);

        // The parameter state would take the first of several for one id.
        if (parameter == nullptr || preset.getChildWithProperty (idProperty, id).isValid())
            continue;

        juce::ValueTree param (paramType);
        param.setProperty (idProperty, id, nullptr);

        if (child->hasAttribute (valueProperty.toString()))
            param.setProperty (valueProperty,
                               YAV::StoredParameterValue::toLegal (
                                   *parameter, child->getStringAttribute (valueProperty.toString())),
                               nullptr);

        preset.appendChild (param, nullptr);
    }

    return preset;
}

bool PresetManager::isPresetText (const juce::Identifier& name) const
{
    return name.toString() == presetNameProperty || name == arbitrationReason;
}

bool PresetManager::isPresetNumber (const juce::Identifier& name)
{
    return std::find (std::begin (numericPresetProperties), std::end (numericPresetProperties), name) !=
           std::end (numericPresetProperties);
}

juce::ValueTree PresetManager::withRunTimeStateOf (const juce::ValueTree& loaded,
                                                   const juce::ValueTree& current) const
{
    auto newState = loaded.createCopy();

    // The link to the unit and the connection status stay as they are, whatever
    // the file says.
    for (const auto& id : transientPropertyIds())
    {
        if (current.hasProperty (id))
            newState.setProperty (id, current.getProperty (id), nullptr);
        else
            newState.removeProperty (id, nullptr);
    }

    keepManualOverrides (newState, current);
    keepNonAutomatableParams (newState, current, valueTreeState);

    const auto deviceList = current.getChildWithName (DEVICE_IP_LIST);

    if (deviceList.isValid())
        newState.appendChild (deviceList.createCopy(), nullptr);

    return newState;
}

// A preset our reader refuses is lost: when the panel's texts make it too
// large for it, only the parameters and the name are written, and nothing
// at all when even that is refused.
bool PresetManager::writePreset (const juce::ValueTree& sanitised, const juce::File& file) const
{
    auto xml = sanitised.createXml();

    if (xml == nullptr)
        return false;

    const auto loadsAgain = [] (const juce::XmlElement& element)
    { return BoundedXmlParser::parse (element.toString()) != nullptr; };

    if (!loadsAgain (*xml))
    {
        const auto name = xml->getStringAttribute (presetNameProperty);
        xml->removeAllAttributes();
        xml->setAttribute (presetNameProperty, name);
    }

    return loadsAgain (*xml) && xml->writeTo (file);
}

void PresetManager::saveMigratedPreset (const juce::String& name, juce::ValueTree migrated)
{
    const auto newName = name + " (migrated)";

    auto copy = migrated.createCopy();
    sanitiseForPreset (copy, valueTreeState);
    copy.setProperty (presetNameProperty, newName, nullptr);

    const auto file = getPresetFile (newName);

    if (file != juce::File() && file.getParentDirectory().createDirectory())
        writePreset (copy, file);
}

void PresetManager::reportLoadFailure (const juce::String& name) const
{
    if (errorReporter)
        errorReporter (
            "Preset could not be loaded",
            name.quoted() +
                " could not be loaded. The file may be corrupted or saved by an incompatible version "
                "of the plugin.");
}

} // namespace Service
