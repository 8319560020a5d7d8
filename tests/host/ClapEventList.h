/*
 * Each event is kept as its own byte copy of exactly header->size bytes, so an event of any type
 * keeps its whole body after the struct it came from is gone. The input and output members are
 * CLAP's list views of that one store: their ctx is this object, and their callbacks count and
 * fetch events or push new ones. Copying is deleted because a copy would still carry ctx pointing
 * at the list it came from.
 */
#pragma once

#include <clap/clap.h>

#include <vector>

/** Events between a CLAP host and its plug-in, kept as copies: the host's
    input list for one call, or what the plug-in pushed during one. */
class ClapEventList
{
public:
    ClapEventList() = default;
    ClapEventList (const ClapEventList&) = delete;
    ClapEventList& operator= (const ClapEventList&) = delete;

    void addParameterValue (clap_id id, double value, uint32_t sampleOffset = 0)
    {
        /* Zeroed first so that padding and unset fields hold nothing stray; the -1 fields match
           any note, port, channel and key. */
        clap_event_param_value event{};
        event.header = makeHeader (sizeof (event), CLAP_EVENT_PARAM_VALUE, sampleOffset);
        event.param_id = id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = value;
        push (&event.header);
    }

    size_t size() const { return events.size(); }

    const clap_event_header* get (size_t index) const
    {
        /* No bounds check: index must be below size(). */
        return reinterpret_cast<const clap_event_header*> (events[index].data());
    }

    void clear() { events.clear(); }

    const clap_input_events* asInput() const { return &input; }
    const clap_output_events* asOutput() { return &output; }

private:
    static clap_event_header makeHeader (uint32_t size, uint16_t type, uint32_t time)
    {
        return { size, time, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
    }

    bool push (const clap_event_header* header)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (header);
        /* The output list's try_push hands its result back to the plug-in, and it is always true
           here. */
        events.emplace_back (bytes, bytes + header->size);
        return true;
    }

    static const ClapEventList& from (const void* context)
    {
        return *static_cast<const ClapEventList*> (context);
    }

    std::vector<std::vector<unsigned char>> events;

    /* CLAP's callbacks are plain function pointers, so these lambdas capture nothing and find the
       list again through ctx. */
    const clap_input_events input{
        this, [] (const clap_input_events* list) { return (uint32_t)from (list->ctx).size(); },
        [] (const clap_input_events* list, uint32_t index) { return from (list->ctx).get (index); }
    };

    const clap_output_events output{ this,
                                     [] (const clap_output_events* list, const clap_event_header* header)
                                     { return static_cast<ClapEventList*> (list->ctx)->push (header); } };
};
