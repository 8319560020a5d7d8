// The parser of the unit's data texts alone, fed the bytes of a datagram as
// the receiver turns them into text: far more inputs per second than the
// whole road of the datagram program, and larger ones. Only the member names
// asked for come out of it.

#include "FuzzSupport.h"

#include "UntrustedText.h"
#include "core/BoundedJson.h"

namespace
{
constexpr size_t maxDatagramBytes = 65507;
const juce::Identifier knobs ("knobs");
const juce::Identifier comp ("comp");

// Containers never nest deeper than the parser's limit, so this recursion is
// bounded too; every member on the way is one of the names asked for.
int depthOf (const juce::var& value)
{
    int deepest = 0;

    if (const auto* array = value.getArray())
        for (const auto& element : *array)
            deepest = juce::jmax (deepest, depthOf (element));
    else if (auto* object = value.getDynamicObject())
        for (const auto& property : object->getProperties())
        {
            if (property.name != knobs && property.name != comp)
                __builtin_trap();

            deepest = juce::jmax (deepest, depthOf (property.value));
        }
    else
        return 0;

    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = YAV::UntrustedText::fromLatin1 (reinterpret_cast<const char*> (data),
                                                      juce::jmin (size, maxDatagramBytes));
    const auto parsed = YAV::BoundedJson::parse (text, { knobs, comp });

    if (parsed.isVoid())
        return 0;

    if (!(parsed.isArray() || parsed.isObject()) || depthOf (parsed) > YAV::BoundedJson::maxNestingDepth)
        __builtin_trap();

    FuzzSupport::requireValidText (juce::JSON::toString (parsed, true));
    return 0;
}
