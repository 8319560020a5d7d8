#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

/** Each fuzz program's entry: one input, as the program's outside source
    would deliver it. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace FuzzSupport
{

/** Starts the framework on this (the message) thread once per process and
    points the per-user folders at a temporary folder, so that nothing a fuzz
    target constructs writes below the real home folder. */
void initialiseOnce();

/** Runs cleanup at exit, before the framework shuts down and before its own
    static objects go: objects that hold threads and timers must go first. */
void destroyAtExit (std::function<void()> cleanup);

/** Runs the cleanups registered with destroyAtExit now, last first, and
    ends the framework. A program that can, calls it before main returns:
    under Wine, a rig whose threads were still running when the process began
    to exit could hold the exit up for ever, and at exit a static object that
    the framework made after the first cleanup was registered is already gone,
    which a worker thread still starting in a rig being destroyed would touch. */
void destroyRigs();

/** The one object of type T that a fuzz target keeps for all its inputs,
    created with the framework running and destroyed in order at exit. */
template<typename T>
T& getRig()
{
    static T* rig = []
    {
        initialiseOnce();
        auto* created = new T();
        destroyAtExit ([created] { delete created; });
        return created;
    }();

    return *rig;
}

/** Runs the message loop until the condition holds or the time is up. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

/** Stops the run at once when a text that reached the program is not valid
    UTF-8: such text would end up in saved projects and files. */
void requireValidText (const juce::String& text);

/** Stops the run at once when a state block the plug-in wrote would not be
    read back by its own reader: the next project load would lose it. */
void requireReadableStateBlock (const juce::MemoryBlock& block);

/** A state tree for the network modules, bound to a unit at 127.0.0.1 whose
    HTTP server listens on httpPort. Complete before a client is made of it:
    the client reads its port only then. */
juce::ValueTree makeUnitState (int httpPort);

/** A TCP peer on loopback that answers every connection with the same bytes
    and closes it, as a unit's HTTP server (or anything posing as one) would. */
class LoopbackReplyPeer : private juce::Thread
{
public:
    LoopbackReplyPeer();
    ~LoopbackReplyPeer() override;

    int getPort() const { return listener.getBoundPort(); }
    void setReply (const uint8_t* data, size_t size);

private:
    void run() override;
    void answer (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    std::mutex replyLock;
    std::string reply;
};

} // namespace FuzzSupport
