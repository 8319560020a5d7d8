#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

// The configure-time copy of the VST2 interface that the plug-in is built with.
#include "pluginterfaces/vst2.x/aeffectx.h"

#include <array>
#include <cstring>

// A host hands the plug-in its own pin-properties structure to fill. Plug-in
// and host must agree on the structure's size, or the plug-in writes past it
// on every query: bytes just behind it must stay as the host left them.

namespace
{
VstIntPtr minimalHost (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

struct GuardedPinProperties
{
    VstPinProperties properties;
    std::array<unsigned char, 64> guard;
};
} // namespace

TEST (Vst2Interface, PinQueriesStayInsideTheHostsStructure)
{
    // Kept loaded to the end, like the plug-in's other users in this process.
    static juce::DynamicLibrary library;
    ASSERT_TRUE (library.getNativeHandle() != nullptr || library.open (ORVEL_VST2_PLUGIN_PATH));

    using Entry = AEffect* (*)(audioMasterCallback);
    auto entry = reinterpret_cast<Entry> (library.getFunction ("VSTPluginMain"));
    ASSERT_NE (entry, nullptr);

    auto* effect = entry (minimalHost);
    ASSERT_NE (effect, nullptr);
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0.0f);

    for (const auto opcode : { effGetInputProperties, effGetOutputProperties })
    {
        for (int pin = 0; pin < 2; ++pin)
        {
            SCOPED_TRACE (juce::String (opcode) + " pin " + juce::String (pin));
            GuardedPinProperties query;
            std::memset (&query, 0xab, sizeof (query));

            EXPECT_EQ (effect->dispatcher (effect, opcode, pin, 0, &query.properties, 0.0f), 1);

            EXPECT_GT (std::strlen (query.properties.label), 0u);

            for (auto byte : query.guard)
                ASSERT_EQ (byte, 0xab) << "the plug-in wrote past the host's structure";
        }
    }

    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0.0f);
}
