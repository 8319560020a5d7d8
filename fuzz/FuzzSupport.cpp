/*
 * Sets up the process every fuzz program shares and gives the helpers it tests with. getRig calls
 * initialiseOnce, which starts the framework once and points the per-user folders at a temporary
 * tree. Each rig's deletion goes into a cleanup list that runs last first, before the framework is
 * deleted. LoopbackReplyPeer runs its own thread that accepts loopback TCP connections and answers
 * each with whatever bytes setReply last stored, guarded by a mutex.
 */
#include "FuzzSupport.h"

#include "StateIdentifiers.h"
#include "UntrustedText.h"
#include "service/BoundedXmlParser.h"

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace FuzzSupport
{

namespace
{
juce::File makeUserFolders()
{
    // createTempFile only names an unused path in the temp folder; the next line makes it a
    // folder.
    auto root = juce::File::createTempFile ("orvel-fuzz-folders");
    root.createDirectory();
    root.getChildFile ("Documents").createDirectory();

    setenv ("XDG_DOCUMENTS_DIR", root.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", root.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DATA_HOME", root.getChildFile ("data").getFullPathName().toRawUTF8(), 1);
    return root;
}

juce::ScopedJuceInitialiser_GUI* framework = nullptr;
std::vector<std::function<void()>> cleanups;
} // namespace

void destroyRigs()
{
    // Last registered is destroyed first, the reverse of the order the rigs were made in.
    for (auto it = cleanups.rbegin(); it != cleanups.rend(); ++it)
        (*it)();

    cleanups.clear();
    // The framework goes only after every rig, since rigs hold threads and timers that need it.
    delete framework;
    framework = nullptr;
}

void initialiseOnce()
{
    // A function-local static, so the folders are made and the variables set once per process,
    // however often this runs.
    static const auto folders = makeUserFolders();
    juce::ignoreUnused (folders);

    if (framework == nullptr)
        framework = new juce::ScopedJuceInitialiser_GUI();

    // Peers hang up on us and we on them.
    std::signal (SIGPIPE, SIG_IGN);
}

// Registered once the framework's own static objects exist, so that it runs
// before they are destroyed.
void destroyAtExit (std::function<void()> cleanup)
{
    if (cleanups.empty())
        std::atexit (destroyRigs);

    cleanups.push_back (std::move (cleanup));
}

bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    // With the counter at 1000 and a 10000 ms timeout, the condition is given until 11000.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        // Runs the loop in 1 ms slices so the condition is checked about once per millisecond.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return true;
}

void requireValidText (const juce::String& text)
{
    if (!YAV::UntrustedText::isStrictUtf8 (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        __builtin_trap();
}

// The reader's own rules: the header, then text of the stated length.
void requireReadableStateBlock (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());

    // The stated length must equal the size minus 9, so a 20-byte block must state 11; the text is
    // then read from offset 8 without the final byte.
    if (block.getSize() <= 9 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356 ||
        juce::ByteOrder::littleEndianInt (bytes + 4) != block.getSize() - 9)
        __builtin_trap();

    const auto xml = Service::BoundedXmlParser::parseUtf8 (bytes + 8, block.getSize() - 9);

    if (xml == nullptr || xml->getTagName() != "ORVELRC")
        __builtin_trap();
}

juce::ValueTree makeUnitState (int httpPort)
{
    using namespace StateIdentifiers;

    juce::ValueTree state ("ORVELRC");
    state.setProperty (DEVICE_NAME, "ORVELRC", nullptr);
    state.setProperty (HTTP_PORT, httpPort, nullptr);
    state.setProperty (DEVICE_IP, "127.0.0.1", nullptr);
    state.setProperty (SERIAL, juce::String(), nullptr);
    return state;
}

//==============================================================================
LoopbackReplyPeer::LoopbackReplyPeer()
    : juce::Thread ("Fuzz reply peer")
{
    // Port 0 lets the system pick a free port, which getPort reports.
    if (!listener.createListener (0, "127.0.0.1"))
        std::abort();

    startThread();
}

LoopbackReplyPeer::~LoopbackReplyPeer()
{
    // Closing the listener ends the thread's wait for a connection, so stopThread can return.
    signalThreadShouldExit();
    listener.close();
    stopThread (5000);
}

void LoopbackReplyPeer::setReply (const uint8_t* data, size_t size)
{
    const std::lock_guard<std::mutex> lock (replyLock);
    // The peer's thread reads the reply while answering, hence the lock.
    reply.assign (reinterpret_cast<const char*> (data), size);
}

void LoopbackReplyPeer::run()
{
    while (!threadShouldExit())
    {
        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
            answer (*connection);
    }
}

// A reachability test opens a connection and sends nothing; a request is
// read up to its blank line before the reply goes out.
void LoopbackReplyPeer::answer (juce::StreamingSocket& connection)
{
    juce::MemoryOutputStream request;
    char buffer[1024];

    // Each wait lasts up to 200 ms, so a silent client ends the loop after that time.
    while (connection.waitUntilReady (true, 200) == 1)
    {
        const auto got = connection.read (buffer, (int)sizeof (buffer), false);

        if (got <= 0)
            return;

        request.write (buffer, (size_t)got);

        if (request.toString().contains ("\r\n\r\n"))
            break;
    }

    // Nothing was sent, so this was a reachability test and gets no reply.
    if (request.getDataSize() == 0)
        return;

    std::string bytes;

    {
        const std::lock_guard<std::mutex> lock (replyLock);
        // Copied under the lock and written outside it, so a slow write never holds up setReply.
        bytes = reply;
    }

    // With an empty reply, the connection closes without a byte when run drops it.
    if (!bytes.empty())
        connection.write (bytes.data(), (int)bytes.size());
}

} // namespace FuzzSupport
