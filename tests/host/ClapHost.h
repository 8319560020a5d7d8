#pragma once

#include "ClapEventList.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <clap/clap.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

/** A small CLAP host, written against the CLAP headers alone: it loads a
    .clap file, makes one instance of its plug-in and drives it from the
    calling thread, which stands for both the host's main thread and, while
    processing, its audio thread. Timers, flush requests and main-thread
    callbacks the plug-in asks for run in idle(). */
class ClapHost
{
public:
    explicit ClapHost (const juce::File& clapFile);
    ~ClapHost();

    /** Empty when the file loaded and its plug-in was made and initialised. */
    const juce::String& getError() const { return error; }

    const clap_plugin_descriptor& getDescriptor() const { return *descriptor; }
    const clap_plugin& getPlugin() const { return *plugin; }

    template<typename Extension>
    const Extension* getExtension (const char* id) const
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    std::vector<clap_param_info> getParameterInfos() const;
    std::optional<clap_id> findParameter (const juce::String& name) const;
    double getParameterValue (clap_id id) const;

    /** Sets a value as a host's automation does: in the next process call while
        processing, through a flush otherwise. */
    void setParameterValue (clap_id id, double value);

    std::vector<clap_audio_port_info> getAudioPorts (bool isInput) const;

    bool activate (double sampleRate, uint32_t maxBlockSize);
    void deactivate();

    /** One block of stereo audio, with the parameter changes queued since the
        last block; what the plug-in reports back is collected. */
    bool process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output);

    juce::MemoryBlock saveState() const;
    bool loadState (const juce::MemoryBlock& state);

    /** One turn of the host's main thread. */
    void idle();

    /** Runs idle() until the condition holds or the time is up. */
    bool idleUntil (const std::function<bool()>& condition, int timeoutMs);

    struct Report
    {
        uint16_t type; // CLAP_EVENT_PARAM_VALUE, _GESTURE_BEGIN or _GESTURE_END
        clap_id id;
        double value;
    };

    /** Every value change and gesture the plug-in reported by itself, in order. */
    const std::vector<Report>& getReports() const { return reports; }
    void clearReports() { reports.clear(); }

private:
    struct Timer
    {
        uint32_t periodMs;
        juce::uint32 dueAt;
    };

    void load (const juce::File& clapFile);
    const void* getHostExtension (const char* id) const;
    void flushParameters();
    void collectReports (const ClapEventList& events);

    juce::DynamicLibrary library;
    const clap_plugin_entry* entry = nullptr;
    const clap_plugin_descriptor* descriptor = nullptr;
    const clap_plugin* plugin = nullptr;
    juce::String error;

    bool active = false, processing = false;
    // The plug-in may ask for these from any thread.
    std::atomic<bool> flushRequested{ false }, callbackRequested{ false };
    std::map<clap_id, Timer> timers;
    clap_id nextTimerId = 1;
    ClapEventList pendingChanges;
    std::vector<Report> reports;
    int64_t steadyTime = 0;

    const clap_host host;
    const clap_host_params hostParams;
    const clap_host_timer_support hostTimers;
    const clap_host_gui hostGui;
    const clap_host_state hostState;
    const clap_host_audio_ports hostAudioPorts;
    const clap_host_latency hostLatency;
    const clap_host_log hostLog;

    JUCE_DECLARE_NON_COPYABLE (ClapHost)
};
