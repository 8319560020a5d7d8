#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace Service
{

/** The named presets of one plug-in instance, kept as XML files below the
    user's documents folder.

    A preset holds the parameter values and the root properties that describe
    the sound and the panel, never the link to the unit: loading one keeps the
    bound unit and every other run-time property of the live state, so the
    loaded values reach the unit as ordinary parameter changes.

    Everything here runs on the message thread.
*/
class PresetManager : private juce::ValueTree::Listener
{
public:
    PresetManager (juce::AudioProcessorValueTreeState& stateToManage, const juce::String& companyName,
                   const juce::String& productName);
    ~PresetManager() override;

    /** Saves the current state under name ("Folder/Name" for a subfolder). */
    void savePreset (const juce::String& name);

    /** Replaces the state with the preset's, keeping the run-time properties. */
    void loadPreset (const juce::String& name);

    /** Every preset below the folder, in natural order, as names for loadPreset. */
    juce::StringArray getAllPresets() const;

    /** The file that holds the named preset. Names that would lead outside the
        preset folder give an empty File. */
    juce::File getPresetFile (const juce::String& name) const;

    /** Called when a preset cannot be loaded; nothing installs one by default. */
    std::function<void (const juce::String& title, const juce::String& message)> errorReporter;

    /** Asked to convert a file that cannot be used as it is; nothing installs one by default. */
    std::function<juce::ValueTree (const juce::File& presetFile, const juce::ValueTree& currentStateCopy)>
        presetMigrator;

    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::Value currentPresetName;
    juce::File presetFolder;
    const juce::String presetExtension{ "fxb" };
    const juce::String presetNameProperty{ "presetName" };

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    static const juce::Array<juce::Identifier>& transientPropertyIds();
    static const juce::Array<juce::Identifier>& transientChildTypes();

    static void sanitiseForPreset (juce::ValueTree copy, juce::AudioProcessorValueTreeState& parameters);
    static void removeTransientChildren (juce::ValueTree tree);
    static void stripManualOverrides (juce::ValueTree tree);
    static void keepManualOverrides (juce::ValueTree newState, const juce::ValueTree& currentState);
    static void stripNonAutomatableParams (juce::ValueTree tree,
                                           juce::AudioProcessorValueTreeState& parameters);
    static void keepNonAutomatableParams (juce::ValueTree newState, juce::ValueTree currentState,
                                          juce::AudioProcessorValueTreeState& parameters);
    static bool isNonAutomatableParam (const juce::ValueTree& child,
                                       juce::AudioProcessorValueTreeState& parameters);
    static bool nameStaysInsideFolder (const juce::String& name);

    bool isStateTree (const juce::ValueTree& tree) const;
    juce::ValueTree readPresetFile (const juce::File& file) const;
    juce::ValueTree presetFromXml (const juce::XmlElement& xml) const;
    bool isPresetText (const juce::Identifier& name) const;
    static bool isPresetNumber (const juce::Identifier& name);
    juce::ValueTree withRunTimeStateOf (const juce::ValueTree& loaded, const juce::ValueTree& current) const;
    bool writePreset (const juce::ValueTree& sanitised, const juce::File& file) const;
    void saveMigratedPreset (const juce::String& name, juce::ValueTree migrated);
    void reportLoadFailure (const juce::String& name) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};

} // namespace Service
