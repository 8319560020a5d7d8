#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <memory>
#include <string>

// State chunks that a project hands back to the built VST3, crafted at the
// end that JUCE's VST3 wrapper reads before the plug-in does: its private
// trailer, a tree in the framework's binary form followed by its 64-bit size
// and "JUCEPrivateData". A JUCE host passes the component's chunk as the
// base64 text of an "IComponent" element of its own state.

namespace
{
const char trailerMagic[] = "JUCEPrivateData";
constexpr size_t trailerMagicBytes = sizeof (trailerMagic) - 1;

// The plug-in's own block: Low Boost (parameter "1") at 42.
juce::MemoryBlock pluginBlock()
{
    const auto xml = juce::parseXML ("<ORVELRC><PARAM id=\"1\" value=\"42\"/></ORVELRC>");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*xml, block);
    return block;
}

juce::MemoryBlock withTrailer (juce::MemoryBlock chunk, const juce::MemoryBlock& trailer,
                               juce::uint64 statedSize)
{
    juce::MemoryOutputStream out (chunk, true);
    out.writeInt64 (0);
    out.write (trailer.getData(), trailer.getSize());
    out.writeInt64 ((juce::int64)statedSize);
    out.write (trailerMagic, trailerMagicBytes);
    out.flush();
    return chunk;
}

// A tree nested a million levels deep, in the binary form.
juce::MemoryBlock deeplyNestedTree()
{
    juce::MemoryOutputStream out;

    for (int level = 0; level < 1000000; ++level)
    {
        out.write ("a", 2);
        out.writeCompressedInt (0);
        out.writeCompressedInt (1);
    }

    out.write ("a", 2);
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

class Vst3StateChunk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.addFormat (new juce::VST3PluginFormat());
        juce::OwnedArray<juce::PluginDescription> found;
        formats.getFormat (0)->findAllTypesForFile (
            found,
            juce::File::getCurrentWorkingDirectory().getChildFile (ORVEL_VST3_PLUGIN_PATH).getFullPathName());
        ASSERT_FALSE (found.isEmpty());

        juce::String error;
        instance = formats.createPluginInstance (*found.getFirst(), 48000.0, 512, error);
        ASSERT_NE (instance, nullptr) << error;
    }

    void setComponentState (const juce::MemoryBlock& chunk)
    {
        juce::XmlElement state ("VST3PluginState");
        state.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());

        juce::MemoryBlock hostState;
        juce::AudioProcessor::copyXmlToBinary (state, hostState);
        instance->setStateInformation (hostState.getData(), (int)hostState.getSize());
    }

    float lowBoost() const { return instance->getParameters()[0]->getValue() * 255.0f; }

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
} // namespace

// The wrapper's binary tree reader recursed once per level and ran out of stack.
TEST_F (Vst3StateChunk, ADeeplyNestedTrailerIsNotReadAndThePluginsStateIs)
{
    const auto trailer = deeplyNestedTree();
    setComponentState (withTrailer (pluginBlock(), trailer, trailer.getSize()));

    EXPECT_NEAR (lowBoost(), 42.0f, 0.01f);
}

// A stated size the chunk cannot hold wrapped the wrapper's size arithmetic:
// it read memory before the chunk and handed the plug-in a size that lost the
// state. Such a trailer is no trailer; the plug-in reads its own block.
TEST_F (Vst3StateChunk, ATrailerSizeLargerThanTheChunkLeavesThePluginItsBlock)
{
    const juce::MemoryBlock noTrailer;
    const auto chunkBytes = pluginBlock().getSize() + 2 * sizeof (juce::uint64) + trailerMagicBytes;

    for (const auto statedSize : { (juce::uint64)chunkBytes + 1000, ~(juce::uint64)0, (juce::uint64)1 << 63,
                                   (juce::uint64)chunkBytes - trailerMagicBytes - sizeof (juce::uint64) })
    {
        SCOPED_TRACE (std::to_string (statedSize));
        instance.reset();
        SetUp();
        ASSERT_FLOAT_EQ (lowBoost(), 0.0f);
        setComponentState (withTrailer (pluginBlock(), noTrailer, statedSize));

        EXPECT_NEAR (lowBoost(), 42.0f, 0.01f);
    }
}

// What the wrapper writes itself still comes back, its own trailer included.
TEST_F (Vst3StateChunk, TheWrappersOwnChunkRestoresIntoAFreshInstance)
{
    instance->getParameters()[0]->setValueNotifyingHost (100.0f / 255.0f);
    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()));
    ASSERT_GE (chunk.getSize(), trailerMagicBytes);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (chunk.getData()) + chunk.getSize() - trailerMagicBytes,
                            trailerMagic, trailerMagicBytes),
               0);

    instance.reset();
    SetUp();
    ASSERT_FLOAT_EQ (lowBoost(), 0.0f);
    setComponentState (chunk);
    EXPECT_NEAR (lowBoost(), 100.0f, 0.01f);
}
