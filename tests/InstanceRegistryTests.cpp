/*
 * Tests InstanceRegistry, the shared list of plugin processors that mirrors a parameter change
 * from one instance to the others bound to the same unit address. Registry-only tests use fake
 * owners with their own callbacks and check call order, skipping of the sender and of empty
 * callbacks, re-entrant calls and that unregistering waits for a callback running on another
 * thread. The processor tests bind real processors to an address through the state tree and show
 * that followers apply changes on the message thread, clamp values and ignore foreign indices and
 * addresses. They also show the shared registry lives only while some processor holds it.
 */
#include <gtest/gtest.h>

#include "StateIdentifiers.h"
#include "core/InstanceRegistry.h"
#include "core/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <algorithm>
#include <thread>

using namespace StateIdentifiers;

namespace
{
// Stand-ins for processors in tests of the registry alone: only compared,
// never dereferenced.
YAV::PluginProcessor* fakeOwner (std::uintptr_t n)
{
    // Multiplying by 16 gives distinct, non-null, aligned addresses for n from 1 up.
    return reinterpret_cast<YAV::PluginProcessor*> (n * 16);
}

struct Call
{
    int callee;
    juce::String ip;
    int index;
    float value;
};

float valueOf (YAV::PluginProcessor& processor, const juce::String& id)
{
    auto* parameter = processor.apvts.getParameter (id);
    // getValue is normalised to 0..1; convertFrom0to1 maps it back to the parameter's own range,
    // where 255 is the top for index 1.
    return parameter->convertFrom0to1 (parameter->getValue());
}

void bindTo (YAV::PluginProcessor& processor, const juce::String& ip)
{
    // Setting DEVICE_IP on the state tree ties a processor to a unit address; no undo manager is
    // involved.
    processor.apvts.state.setProperty (DEVICE_IP, ip, nullptr);
}
} // namespace

//==============================================================================
TEST (InstanceRegistry, MirrorsToEveryOtherEntryInOrderAndSkipsEmptyCallbacks)
{
    YAV::InstanceRegistry registry;
    std::vector<Call> calls;
    auto recorder = [&calls] (int callee)
    {
        return [&calls, callee] (const juce::String& ip, int index, float value) {
            calls.push_back ({ callee, ip, index, value });
        };
    };

    registry.registerInstance (fakeOwner (1), recorder (1));
    // Owner 2 has an empty callback: it is counted but never called.
    registry.registerInstance (fakeOwner (2), {});
    registry.registerInstance (fakeOwner (3), recorder (3));
    registry.registerInstance (fakeOwner (4), recorder (4));
    EXPECT_EQ (registry.getNumInstances(), 4);

    // Sent by 3, only 1 and 4 are called, in registration order, skipping the sender and 2's empty
    // callback.
    registry.broadcastParameterChange (fakeOwner (3), "127.0.0.2", 5, 12.5f);
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].callee, 1);
    EXPECT_EQ (calls[1].callee, 4);
    EXPECT_EQ (calls[1].ip, "127.0.0.2");
    EXPECT_EQ (calls[1].index, 5);
    EXPECT_EQ (calls[1].value, 12.5f);

    calls.clear();
    registry.broadcastParameterChange (fakeOwner (1), {}, 5, 1.0f);
    EXPECT_TRUE (calls.empty()) << "no unit, nothing to mirror";

    registry.unregisterInstance (fakeOwner (1));
    // Unregistering an owner that was never registered changes nothing, so removing 1 leaves 3.
    registry.unregisterInstance (fakeOwner (9));
    EXPECT_EQ (registry.getNumInstances(), 3);
    // From 4, with 1 gone and 2 empty, only 3 is left to call.
    registry.broadcastParameterChange (fakeOwner (4), "127.0.0.2", 1, 2.0f);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].callee, 3);
}

TEST (InstanceRegistry, ACallbackMayCallBackIntoTheRegistry)
{
    YAV::InstanceRegistry registry;
    int seen = -1;
    registry.registerInstance (fakeOwner (1),
                               [&] (const juce::String&, int, float)
                               {
                                   // The callback sees both entries and removes its own owner
                                   // mid-broadcast, which must neither deadlock nor break the loop
                                   // over entries.
                                   seen = registry.getNumInstances();
                                   registry.unregisterInstance (fakeOwner (1));
                               });
    registry.registerInstance (fakeOwner (2), {});

    registry.broadcastParameterChange (fakeOwner (2), "127.0.0.2", 1, 1.0f);
    EXPECT_EQ (seen, 2);
    EXPECT_EQ (registry.getNumInstances(), 1);
}

TEST (InstanceRegistry, UnregisterWaitsForTheOwnersCallbackRunningOnAnotherThread)
{
    YAV::InstanceRegistry registry;
    std::atomic<bool> inCallback{ false }, callbackDone{ false };

    registry.registerInstance (fakeOwner (1),
                               [&] (const juce::String&, int, float)
                               {
                                   inCallback = true;
                                   juce::Thread::sleep (200);
                                   callbackDone = true;
                               });

    // Owner 2 is not registered, so this thread runs 1's callback as for any other sender.
    std::thread mirror ([&] { registry.broadcastParameterChange (fakeOwner (2), "127.0.0.2", 1, 1.0f); });

    // Spins until the callback has started, so the unregister below truly overlaps it.
    while (!inCallback)
        juce::Thread::yield();

    registry.unregisterInstance (fakeOwner (1));
    // callbackDone being true right away shows unregisterInstance blocked for the rest of the 200
    // ms sleep.
    EXPECT_TRUE (callbackDone);
    mirror.join();
}

TEST (InstanceRegistry, ProcessorsRegisterForTheirLifeAndANewRegistryFollowsTheLast)
{
    std::weak_ptr<YAV::InstanceRegistry> firstRegistry;

    {
        YAV::PluginProcessor alone;
        // Holding the registry only weakly lets the test see when the last processor releases it.
        firstRegistry = YAV::InstanceRegistry::getInstance();
        EXPECT_EQ (firstRegistry.lock()->getNumInstances(), 1);

        {
            YAV::PluginProcessor second;
            EXPECT_EQ (firstRegistry.lock()->getNumInstances(), 2);
        }

        EXPECT_EQ (firstRegistry.lock()->getNumInstances(), 1);
    }

    // With both processors gone the registry was destroyed, so the next processor gets a fresh one
    // holding just itself.
    EXPECT_TRUE (firstRegistry.expired());

    YAV::PluginProcessor fresh;
    EXPECT_EQ (YAV::InstanceRegistry::getInstance()->getNumInstances(), 1);
}

TEST (InstanceRegistry, AMirroredChangeReachesOnlyInstancesOnTheSameUnit)
{
    YAV::PluginProcessor sender, sameUnit, otherUnit, noUnit;
    bindTo (sender, "127.0.0.2");
    bindTo (sameUnit, "127.0.0.2");
    bindTo (otherUnit, "127.0.0.3");

    auto registry = YAV::InstanceRegistry::getInstance();
    // Index 3 goes to 100 and index 10 to 1, on behalf of sender.
    registry->broadcastParameterChange (&sender, "127.0.0.2", 3, 100.0f);
    registry->broadcastParameterChange (&sender, "127.0.0.2", 10, 1.0f);

    // Followed in messages of their own, never inside the sender's call.
    EXPECT_TRUE (TestSupport::runMessageLoopUntil (
        [&] { return valueOf (sameUnit, "3") == 100.0f && valueOf (sameUnit, "10") == 1.0f; }, 2000))
        << valueOf (sameUnit, "3") << ", " << valueOf (sameUnit, "10");

    // The sender, a processor on another address and an unbound one all stay at 0.
    for (auto* untouched : { &sender, &otherUnit, &noUnit })
    {
        EXPECT_FLOAT_EQ (valueOf (*untouched, "3"), 0.0f);
        EXPECT_FLOAT_EQ (valueOf (*untouched, "10"), 0.0f);
    }
}

TEST (InstanceRegistry, AppliedValuesAreSnappedAndForeignIndicesIgnored)
{
    struct Case
    {
        int index;
        float value;
        const char* id;
        float expected;
    };

    // Cases run in order and later ones read what earlier ones set: 300 is clamped to 255 and -4
    // to 0; indices -1, 13 and 14 are ignored, so parameters 1 and 12 keep 255 and 1.
    const Case cases[] = {
        { 1, 300.0f, "1", 255.0f }, { 2, -4.0f, "2", 0.0f },  { 12, 1.0f, "12", 1.0f },
        { -1, 50.0f, "1", 255.0f }, { 13, 1.0f, "12", 1.0f }, { 14, 1.0f, "1", 255.0f },
    };

    YAV::PluginProcessor follower;
    bindTo (follower, "127.0.0.2");

    for (const auto& c : cases)
    {
        follower.applyFromOtherInstance ("127.0.0.2", c.index, c.value);
        EXPECT_FLOAT_EQ (valueOf (follower, c.id), c.expected) << "index " << c.index;
    }

    // An empty address, and one that merely starts with the bound address, are not the same unit.
    follower.applyFromOtherInstance ("", 3, 9.0f);
    follower.applyFromOtherInstance ("127.0.0.20", 3, 9.0f);
    EXPECT_FLOAT_EQ (valueOf (follower, "3"), 0.0f);
}

TEST (InstanceRegistry, AChangeMirroredFromAnotherThreadIsFollowedOnTheMessageThread)
{
    YAV::PluginProcessor follower;
    bindTo (follower, "127.0.0.2");

    std::thread host (
        []
        { YAV::InstanceRegistry::getInstance()->broadcastParameterChange (nullptr, "127.0.0.2", 4, 42.0f); });
    host.join();

    EXPECT_FLOAT_EQ (valueOf (follower, "4"), 0.0f) << "not on the host's thread";
    EXPECT_TRUE (TestSupport::runMessageLoopUntil ([&] { return valueOf (follower, "4") == 42.0f; }, 2000));
}

TEST (InstanceRegistry, ProcessorsComeAndGoWhileAnotherThreadMirrors)
{
    auto keeper = std::make_unique<YAV::PluginProcessor>();
    bindTo (*keeper, "127.0.0.2");

    std::atomic<bool> stop{ false };
    std::thread host (
        [&]
        {
            auto registry = YAV::InstanceRegistry::getInstance();

            // At about the rate of dense automation, not faster than the message
            // thread can follow.
            for (int i = 0; !stop; ++i)
            {
                // Indices cycle through 1 to 9 and values through 0 to 255; at i = 10 that is
                // index 2, value 10.
                registry->broadcastParameterChange (keeper.get(), "127.0.0.2", 1 + i % 9, (float)(i % 256));
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    // Each transient processor registers, follows for a few milliseconds and unregisters while
    // broadcasts keep arriving.
    for (int round = 0; round < 20; ++round)
    {
        YAV::PluginProcessor transient;
        bindTo (transient, "127.0.0.2");
        TestSupport::runMessageLoopFor (5);
    }

    stop = true;
    host.join();
    // Pending follow-up messages are drained before keeper is destroyed.
    TestSupport::runMessageLoopFor (50);
    keeper.reset();
    SUCCEED() << "no crash and, under ThreadSanitizer, no race";
}

TEST (InstanceRegistry, AValueOnItsWayIsAskedOfTheOtherInstancesOnlyAndNeverOfOneThatWent)
{
    YAV::InstanceRegistry registry;
    std::vector<int> asked;

    // Builds a query that logs who was asked and answers true only for its own address and index.
    const auto holding = [&] (int owner, const juce::String& unitIp, int heldIndex)
    {
        return [&asked, owner, unitIp, heldIndex] (const juce::String& ip, int index)
        {
            asked.push_back (owner);
            return ip == unitIp && index == heldIndex;
        };
    };

    // The third argument is the query; owner 3 has none, so it can never be asked.
    registry.registerInstance (fakeOwner (1), {}, holding (1, "10.0.0.5", 3));
    registry.registerInstance (fakeOwner (2), {}, holding (2, "10.0.0.6", 3));
    registry.registerInstance (fakeOwner (3), {});

    EXPECT_TRUE (registry.isOnItsWayElsewhere (fakeOwner (3), "10.0.0.5", 3));
    EXPECT_FALSE (registry.isOnItsWayElsewhere (fakeOwner (1), "10.0.0.5", 3)) << "not its own";
    EXPECT_FALSE (registry.isOnItsWayElsewhere (fakeOwner (3), "10.0.0.5", 4));
    EXPECT_FALSE (registry.isOnItsWayElsewhere (fakeOwner (3), "", 3)) << "no unit, nothing asked";
    EXPECT_TRUE (std::find (asked.begin(), asked.end(), 3) == asked.end());

    registry.unregisterInstance (fakeOwner (1));
    asked.clear();
    // Once unregistered, owner 1 is neither asked nor able to answer yes.
    EXPECT_FALSE (registry.isOnItsWayElsewhere (fakeOwner (3), "10.0.0.5", 3));
    EXPECT_TRUE (std::find (asked.begin(), asked.end(), 1) == asked.end());
}
