/*
 * Loads a CLAP library, makes its one plug-in and drives it through the CLAP C interface; the
 * host's own callbacks are lambdas with no captures that find their ClapHost again through
 * host_data. Parameter changes wait in pendingChanges and leave either in the next process call or
 * in a flush, and the value and gesture events the plug-in sends back on either road land in
 * reports. Callback and flush requests are only noted where they arrive and are served later in
 * idle(), together with due timers. State goes to and from a memory block through two small stream
 * adapters.
 */
#include "ClapHost.h"

#include <juce_events/juce_events.h>

#include <cstring>
#include <iostream>

namespace
{
ClapHost& hostOf (const clap_host* host)
{
    // host_data is set to this in the constructor, so every host callback reaches the instance
    // that owns the clap_host.
    return *static_cast<ClapHost*> (host->host_data);
}

juce::String textOf (const char* text)
{
    // A null string from the plug-in becomes empty text, so names and log messages can be compared
    // or printed without a check.
    return juce::String::fromUTF8 (text != nullptr ? text : "");
}

/** The plug-in's state goes to and comes from a block of memory, in as many
    pieces as the plug-in likes. */
struct MemoryOutputStream
{
    juce::MemoryBlock& block;

    clap_ostream stream{ this,
                         [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t
                         {
                             // Every byte offered is appended, so the write always reports the
                             // full size as written.
                             static_cast<MemoryOutputStream*> (s->ctx)->block.append (data, (size_t)size);
                             return (int64_t)size;
                         } };
};

struct MemoryInputStream
{
    const juce::MemoryBlock& block;
    size_t position = 0;

    clap_istream stream{ this,
                         [] (const clap_istream* s, void* data, uint64_t size) -> int64_t
                         {
                             auto& self = *static_cast<MemoryInputStream*> (s->ctx);
                             // A read returns at most what remains: with a 10-byte block at
                             // position 8, asking for 4 gives 2 and position 10, and the next read
                             // gives 0, which marks the end of the stream.
                             const auto count = std::min ((size_t)size, self.block.getSize() - self.position);
                             self.block.copyTo (data, (int)self.position, count);
                             self.position += count;
                             return (int64_t)count;
                         } };
};
} // namespace

// Fields in CLAP order: version, host_data, name, vendor, url, version, then get_extension and the
// restart, process and callback requests. Only the callback request is kept, as a flag that idle()
// serves.
ClapHost::ClapHost (const juce::File& clapFile)
    : host{ CLAP_VERSION,
            this,
            "OrvelRCv2 test host",
            "OrvelRCv2",
            "",
            "1.0.0",
            [] (const clap_host* h, const char* id) { return hostOf (h).getHostExtension (id); },
            [] (const clap_host*) {},
            [] (const clap_host*) {},
            [] (const clap_host* h) { hostOf (h).callbackRequested = true; } }
    , hostParams{ [] (const clap_host*, clap_param_rescan_flags) {},
                  [] (const clap_host*, clap_id, clap_param_clear_flags) {},
                  [] (const clap_host* h) { hostOf (h).flushRequested = true; } }
    , hostTimers{ [] (const clap_host* h, uint32_t periodMs, clap_id* timerId)
                  {
                      // Timer ids count up from 1 and are never reused; the first firing is due
                      // one period after registration.
                      auto& self = hostOf (h);
                      *timerId = self.nextTimerId++;
                      self.timers[*timerId] = { periodMs, juce::Time::getMillisecondCounter() + periodMs };
                      return true;
                  },
                  [] (const clap_host* h, clap_id timerId)
                  { return hostOf (h).timers.erase (timerId) == 1; } }
    , hostGui{ [] (const clap_host*) {}, [] (const clap_host*, uint32_t, uint32_t) { return false; },
               [] (const clap_host*) { return false; }, [] (const clap_host*) { return false; },
               [] (const clap_host*, bool) {} }
    , hostState{ [] (const clap_host*) {} }
    , hostAudioPorts{ [] (const clap_host*, uint32_t) { return false; }, [] (const clap_host*, uint32_t) {} }
    , hostLatency{ [] (const clap_host*) {} }
    , hostLog{ [] (const clap_host*, clap_log_severity severity, const char* message)
               {
                   // Errors and the severities ranked above them go to stderr; anything milder is
                   // dropped.
                   if (severity >= CLAP_LOG_ERROR)
                       std::cerr << "plug-in: " << textOf (message) << std::endl;
               } }
{
    // load runs in the body, after every host struct is built, because the plug-in may ask for
    // host extensions during init. Failures are left in error rather than thrown.
    load (clapFile);
}

ClapHost::~ClapHost()
{
    // Processing stops and the plug-in is deactivated before it is destroyed, and the entry's
    // deinit comes only after that.
    if (plugin != nullptr)
    {
        deactivate();
        plugin->destroy (plugin);
    }

    if (entry != nullptr)
        entry->deinit();
}

void ClapHost::load (const juce::File& clapFile)
{
    if (!library.open (clapFile.getFullPathName()))
    {
        error = "cannot load " + clapFile.getFullPathName();
        return;
    }

    // clap_entry is a data symbol holding the entry struct, so the returned address is read as
    // that struct.
    entry = static_cast<const clap_plugin_entry*> (library.getFunction ("clap_entry"));

    if (entry == nullptr || !clap_version_is_compatible (entry->clap_version))
    {
        error = "no compatible clap_entry in " + clapFile.getFullPathName();
        // entry is cleared whenever init has not succeeded, so the destructor calls deinit only to
        // pair a successful init.
        entry = nullptr;
        return;
    }

    if (!entry->init (clapFile.getFullPathName().toRawUTF8()))
    {
        error = "clap_entry.init failed";
        entry = nullptr;
        return;
    }

    const auto* factory =
        static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // Exactly one plug-in is required, so index 0 is the one that gets made.
    if (factory == nullptr || factory->get_plugin_count (factory) != 1)
    {
        error = "the factory does not offer exactly one plug-in";
        return;
    }

    descriptor = factory->get_plugin_descriptor (factory, 0);
    // The plug-in keeps the address of host, which points into this object; the object must
    // therefore stay where it is for the plug-in's lifetime.
    plugin = factory->create_plugin (factory, &host, descriptor->id);

    if (plugin == nullptr || !plugin->init (plugin))
    {
        error = "the plug-in could not be made";

        // A plug-in that was made but failed init is destroyed here, and the null pointer keeps
        // the destructor from touching it again.
        if (plugin != nullptr)
            plugin->destroy (plugin);

        plugin = nullptr;
    }
}

const void* ClapHost::getHostExtension (const char* id) const
{
    // Lookup compares id strings one by one; an unknown id returns null, which tells the plug-in
    // the extension is unsupported.
    const std::pair<const char*, const void*> extensions[] = {
        { CLAP_EXT_PARAMS, &hostParams },
        { CLAP_EXT_TIMER_SUPPORT, &hostTimers },
        { CLAP_EXT_GUI, &hostGui },
        { CLAP_EXT_STATE, &hostState },
        { CLAP_EXT_AUDIO_PORTS, &hostAudioPorts },
        { CLAP_EXT_LATENCY, &hostLatency },
        { CLAP_EXT_LOG, &hostLog },
    };

    for (const auto& [name, extension] : extensions)
        if (std::strcmp (name, id) == 0)
            return extension;

    return nullptr;
}

//==============================================================================
std::vector<clap_param_info> ClapHost::getParameterInfos() const
{
    std::vector<clap_param_info> infos;

    // This and the methods below call the plug-in directly, so they need a load that succeeded
    // (getError() empty).
    if (const auto* params = getExtension<clap_plugin_params> (CLAP_EXT_PARAMS))
    {
        for (uint32_t i = 0; i < params->count (plugin); ++i)
        {
            clap_param_info info{};

            // Entries whose get_info fails are skipped, so positions in the result need not match
            // the plug-in's indexes.
            if (params->get_info (plugin, i, &info))
                infos.push_back (info);
        }
    }

    return infos;
}

std::optional<clap_id> ClapHost::findParameter (const juce::String& name) const
{
    // The first parameter whose display name matches wins; no match gives an empty optional.
    for (const auto& info : getParameterInfos())
        if (textOf (info.name) == name)
            return info.id;

    return {};
}

double ClapHost::getParameterValue (clap_id id) const
{
    // The value stays -1.0 when there is no params extension; the result of get_value is not
    // checked.
    double value = -1.0;

    if (const auto* params = getExtension<clap_plugin_params> (CLAP_EXT_PARAMS))
        params->get_value (plugin, id, &value);

    return value;
}

void ClapHost::setParameterValue (clap_id id, double value)
{
    pendingChanges.addParameterValue (id, value);

    // While processing, the change waits for the next process(); otherwise it goes out at once
    // through a flush.
    if (!processing)
        flushParameters();
}

void ClapHost::flushParameters()
{
    // The flag is cleared before the flush, so a request raised during the flush survives until
    // the next idle().
    flushRequested = false;
    const auto* params = getExtension<clap_plugin_params> (CLAP_EXT_PARAMS);

    if (params == nullptr)
        return;

    ClapEventList out;
    params->flush (plugin, pendingChanges.asInput(), out.asOutput());
    pendingChanges.clear();
    collectReports (out);
}

void ClapHost::collectReports (const ClapEventList& events)
{
    for (size_t i = 0; i < events.size(); ++i)
    {
        const auto* header = events.get (i);

        // Events from other spaces, and core events other than values and gestures, are ignored.
        if (header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            continue;

        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* event = reinterpret_cast<const clap_event_param_value*> (header);
            reports.push_back ({ header->type, event->param_id, event->value });
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                 header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto* event = reinterpret_cast<const clap_event_param_gesture*> (header);
            // A gesture carries no value, so 0.0 is recorded in its place.
            reports.push_back ({ header->type, event->param_id, 0.0 });
        }
    }
}

//==============================================================================
std::vector<clap_audio_port_info> ClapHost::getAudioPorts (bool isInput) const
{
    std::vector<clap_audio_port_info> ports;

    if (const auto* audioPorts = getExtension<clap_plugin_audio_ports> (CLAP_EXT_AUDIO_PORTS))
    {
        for (uint32_t i = 0; i < audioPorts->count (plugin, isInput); ++i)
        {
            clap_audio_port_info info{};

            if (audioPorts->get (plugin, i, isInput, &info))
                ports.push_back (info);
        }
    }

    return ports;
}

bool ClapHost::activate (double sampleRate, uint32_t maxBlockSize)
{
    // Minimum frame count 1, maximum maxBlockSize. If start_processing fails, active stays true so
    // that deactivate() still deactivates.
    active = plugin->activate (plugin, sampleRate, 1, maxBlockSize);
    processing = active && plugin->start_processing (plugin);
    return processing;
}

void ClapHost::deactivate()
{
    if (processing)
        plugin->stop_processing (plugin);

    if (active)
        plugin->deactivate (plugin);

    processing = active = false;
}

bool ClapHost::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    jassert (input.getNumChannels() == 2 && output.getNumChannels() == 2);
    jassert (input.getNumSamples() == output.getNumSamples());

    // CLAP's buffers are not const; the plug-in only reads its inputs.
    float* inputChannels[] = { const_cast<float*> (input.getReadPointer (0)),
                               const_cast<float*> (input.getReadPointer (1)) };
    float* outputChannels[] = { output.getWritePointer (0), output.getWritePointer (1) };

    // 32-bit channel data only, two channels, zero latency and no constant mask.
    clap_audio_buffer inputBuffer{ inputChannels, nullptr, 2, 0, 0 };
    clap_audio_buffer outputBuffer{ outputChannels, nullptr, 2, 0, 0 };

    ClapEventList out;
    // Zero-initialised, so transport is null and the plug-in gets no transport information.
    clap_process data{};
    data.steady_time = steadyTime;
    data.frames_count = (uint32_t)input.getNumSamples();
    data.audio_inputs = &inputBuffer;
    data.audio_outputs = &outputBuffer;
    data.audio_inputs_count = 1;
    data.audio_outputs_count = 1;
    data.in_events = pendingChanges.asInput();
    data.out_events = out.asOutput();

    const auto status = plugin->process (plugin, &data);
    // steady_time counts frames since the first block: three blocks of 512 carry 0, 512 and 1024.
    steadyTime += input.getNumSamples();
    // Queued changes are dropped whatever the status, so a failed block does not resend them.
    pendingChanges.clear();
    collectReports (out);
    // Every status except CLAP_PROCESS_ERROR counts as success.
    return status != CLAP_PROCESS_ERROR;
}

//==============================================================================
juce::MemoryBlock ClapHost::saveState() const
{
    juce::MemoryBlock block;
    MemoryOutputStream out{ block };

    if (const auto* state = getExtension<clap_plugin_state> (CLAP_EXT_STATE))
        if (!state->save (plugin, &out.stream))
            block.reset();

    return block;
}

bool ClapHost::loadState (const juce::MemoryBlock& block)
{
    MemoryInputStream in{ block };
    const auto* state = getExtension<clap_plugin_state> (CLAP_EXT_STATE);
    // False when the plug-in offers no state extension.
    return state != nullptr && state->load (plugin, &in.stream);
}

//==============================================================================
void ClapHost::idle()
{
    const auto now = juce::Time::getMillisecondCounter();

    if (const auto* timerSupport = getExtension<clap_plugin_timer_support> (CLAP_EXT_TIMER_SUPPORT))
    {
        // A timer callback may register or unregister timers.
        std::vector<clap_id> due;

        for (const auto& [id, timer] : timers)
            if ((int)(now - timer.dueAt) >= 0)
                due.push_back (id);

        // Ids are gathered first because on_timer may change the map; each is looked up again, so
        // a timer removed by an earlier callback is skipped.
        for (const auto id : due)
        {
            if (auto found = timers.find (id); found != timers.end())
            {
                // The next due time counts from now, so a late timer fires once rather than
                // catching up in a burst.
                found->second.dueAt = now + found->second.periodMs;
                timerSupport->on_timer (plugin, id);
            }
        }
    }

    // Reading and clearing in one step keeps a request raised during on_main_thread for the next
    // turn.
    if (callbackRequested.exchange (false))
        plugin->on_main_thread (plugin);

    // A flush asked for while processing stays pending; its changes travel with the next process()
    // instead.
    if (flushRequested && !processing)
        flushParameters();
}

bool ClapHost::idleUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // The deadline uses the same wrap-safe comparison as the timers.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    for (;;)
    {
        idle();

        // The condition is checked after each idle(), so at least one turn runs even when
        // timeoutMs is 0.
        if (condition())
            return true;

        if ((int)(juce::Time::getMillisecondCounter() - end) >= 0)
            return false;

        // The JUCE message loop gets 5 ms between turns, so work posted to the message thread can
        // run.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}
