#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace YAV
{

/** A found unit: its address in dotted decimal text, then its serial. */
using DeviceListEntry = std::pair<juce::String, juce::String>;

using DeviceList = std::vector<DeviceListEntry>;

} // namespace YAV
