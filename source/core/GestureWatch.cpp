/*
 * Tracks, per device index, whether a gesture begun outside the processor holds that parameter.
 * The constructor listens to every parameter, gesture callbacks set or clear the matching atomic
 * flag unless runOwnGesture is active, and isHeld reads the flag.
 */
#include "GestureWatch.h"

namespace YAV
{

namespace
{
int deviceIndexOf (juce::AudioProcessorParameter* parameter)
{
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

    if (ranged == nullptr)
        return -1;

    const auto& id = ranged->getParameterID();
    // Only a non-empty, all-digit identifier maps to an index; any other gives -1.
    return id.containsOnly ("0123456789") && id.isNotEmpty() ? id.getIntValue() : -1;
}
} // namespace

GestureWatch::GestureWatch (juce::AudioProcessor& p)
    : processor (p)
{
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

GestureWatch::~GestureWatch()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

bool GestureWatch::isHeld (int index) const noexcept
{
    return isDeviceIndex (index) && held[(size_t)index].load();
}

void GestureWatch::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    if (ownGesture)
        return;

    const auto index = deviceIndexOf (processor.getParameters()[parameterIndex]);

    if (isDeviceIndex (index))
        held[(size_t)index] = gestureIsStarting;
}

} // namespace YAV
