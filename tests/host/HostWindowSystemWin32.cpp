#include "HostWindowSystem.h"

// JUCE's VST2 host clears a plug-in's window itself on X11 only.
void HostWindowSystem::flush() {}
