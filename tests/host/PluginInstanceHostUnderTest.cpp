/*
 * Drives one VST3 or VST2 plug-in through JUCE's hosting classes behind the HostUnderTest
 * interface. The constructor registers both formats, finds the plug-in in the given file and
 * creates an instance; if that fails it stores a message in error instead, so callers must check
 * getError before using the object. Parameter ids are plain indices into the instance's parameter
 * list. State is exchanged as the plug-in's own chunk: raw chunk data for VST2, and for VST3 the
 * IComponent part taken out of, or put back into, JUCE's XML wrapper. The listener callbacks
 * collect value changes and gesture begins as reports under a lock, for reading from the test
 * thread.
 */
#include "HostUnderTest.h"
#include "HostWindowSystem.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** JUCE's VST3 host keeps a plug-in's state as this XML, with what the
    plug-in's component and controller wrote in base64. */
const juce::Identifier vst3StateTag ("VST3PluginState");
const juce::Identifier vst3ComponentTag ("IComponent");

// The editor member is declared after the instance, so it is destroyed first even without
// closeEditor.
class PluginInstanceHostUnderTest : public HostUnderTest, private juce::AudioProcessorListener
{
public:
    PluginInstanceHostUnderTest (const juce::String& format, const juce::File& plugin)
        : formatName (format)
    {
        formats.addFormat (new juce::VST3PluginFormat());
        formats.addFormat (new juce::VSTPluginFormat());
        // load needs the formats registered first, so this order matters.
        load (plugin);
    }

    ~PluginInstanceHostUnderTest() override
    {
        // The editor goes first, while its instance still exists, because a JUCE editor must not
        // outlive its processor.
        closeEditor();

        if (instance != nullptr)
            instance->removeListener (this);
    }

    juce::String getError() const override { return error; }

    std::vector<ParameterId> getParameters() const override
    {
        std::vector<ParameterId> ids;

        // Ids run from 0 to size-1 in host order, so each id is also the index parameterOf uses.
        for (int i = 0; i < instance->getParameters().size(); ++i)
            ids.push_back ((ParameterId)i);

        return ids;
    }

    std::optional<ParameterId> findParameter (const juce::String& name) const override
    {
        // Names are compared after truncation to 100 characters, and the first match wins; its
        // host index becomes the id.
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (100) == name)
                return (ParameterId)parameter->getParameterIndex();

        return std::nullopt;
    }

    double getParameterValue (ParameterId id) const override { return parameterOf (id).getValue(); }

    // Not setValueNotifyingHost: that is how the plug-in reports, and the
    // host's own moves are no reports of the plug-in's.
    void setParameterValue (ParameterId id, double value) override
    {
        parameterOf (id).setValue ((float)value);
    }

    juce::MemoryBlock saveState() override
    {
        juce::MemoryBlock state;

        // Only a format name of exactly "VST" takes the VST2 path; every other name is treated as
        // VST3.
        if (formatName == "VST")
        {
            juce::VSTPluginFormat::getChunkData (instance.get(), state, false);
            return state;
        }

        instance->getStateInformation (state);
        // For VST3, getStateInformation yields JUCE's XML wrapper and only the component's base64
        // chunk is kept, so an unreadable wrapper or a missing IComponent child gives an empty
        // block.
        const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
        juce::MemoryBlock component;

        if (xml != nullptr)
            if (auto* child = xml->getChildByName (vst3ComponentTag))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    bool loadState (const juce::MemoryBlock& state) override
    {
        if (formatName == "VST")
            return juce::VSTPluginFormat::setChunkData (instance.get(), state.getData(), (int)state.getSize(),
                                                        false);

        // Rebuilds the wrapper that saveState unpacks, holding only the component chunk, so a
        // block from saveState goes back in the same form; this path returns true whatever the
        // plug-in does with it.
        juce::XmlElement xml (vst3StateTag);
        xml.createNewChildElement (vst3ComponentTag)->addTextElement (state.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
        instance->setStateInformation (wrapped.getData(), (int)wrapped.getSize());
        return true;
    }

    // On the desktop: a VST2 plug-in makes its editor only once the host's
    // window for it is shown.
    bool openEditor() override
    {
        editor.reset (instance->createEditorIfNeeded());

        if (editor == nullptr)
            return false;

        editor->addToDesktop (0);
        editor->setVisible (true);
        return true;
    }

    void closeEditor() override
    {
        if (editor == nullptr)
            return;

        HostWindowSystem::flush();
        editor.reset();
    }

    bool idleUntil (const std::function<bool()>& condition, int timeoutMs) override
    {
        // This is unsigned arithmetic, so the deadline may wrap past the end of the 32-bit
        // counter.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

        for (;;)
        {
            // The condition is checked before the deadline, so a condition that is already true
            // returns true even with a zero timeout.
            if (condition())
                return true;

            // The signed difference keeps this test right across wraparound: with end at 10 after
            // a wrap and the counter still at 4294967290, the difference cast to int is -16, so
            // the wait goes on.
            if ((int)(juce::Time::getMillisecondCounter() - end) >= 0)
                return false;

            // Lets queued messages, the plug-in's included, run for up to 5 ms between checks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    std::vector<Report> getReports() const override
    {
        const juce::ScopedLock sl (reportLock);
        // Returns a copy, so the caller can read it while the plug-in keeps adding reports.
        return reports;
    }

private:
    void load (const juce::File& plugin)
    {
        juce::AudioPluginFormat* format = nullptr;

        // There is no break, so the last format with that name is used; an unknown name leaves
        // format null and leads to the not-found error.
        for (auto* candidate : formats.getFormats())
            if (candidate->getName() == formatName)
                format = candidate;

        juce::OwnedArray<juce::PluginDescription> found;

        if (format != nullptr)
            format->findAllTypesForFile (found, plugin.getFullPathName());

        if (found.isEmpty())
        {
            error = "no " + formatName + " plug-in found in " + plugin.getFullPathName();
            return;
        }

        // Only the first description found in the file is instantiated, at 48 kHz with 512-sample
        // blocks; createPluginInstance fills error when it fails.
        instance = formats.createPluginInstance (*found.getFirst(), 48000.0, 512, error);

        // Registering as a listener starts the reports; the destructor removes it again.
        if (instance != nullptr)
            instance->addListener (this);
        else if (error.isEmpty())
            error = "the plug-in was not made";
    }

    juce::AudioProcessorParameter& parameterOf (ParameterId id) const
    {
        // The id must be an index from getParameters or findParameter, because it is used
        // unchecked.
        return *instance->getParameters()[(int)id];
    }

    // From any thread the plug-in reports on.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock sl (reportLock);
        reports.push_back ({ Report::Kind::value, (ParameterId)index, value });
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        const juce::ScopedLock sl (reportLock);
        reports.push_back ({ Report::Kind::gestureBegin, (ParameterId)index, 0.0 });
    }

    // Other processor changes produce no report.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    const juce::String formatName;
    juce::AudioPluginFormatManager formats;
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::CriticalSection reportLock;
    std::vector<Report> reports;
};
} // namespace

// Construction never fails outright; a load error shows only through getError.
std::unique_ptr<HostUnderTest> makePluginInstanceHostUnderTest (const juce::String& formatName,
                                                                const juce::File& plugin)
{
    return std::make_unique<PluginInstanceHostUnderTest> (formatName, plugin);
}
