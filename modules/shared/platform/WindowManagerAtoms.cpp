#include "WindowManagerAtoms.h"

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>
#endif

namespace YAV
{

#if JUCE_LINUX || JUCE_BSD

namespace
{
// Xlib is opened the way JUCE opens it, at run time: the plug-in does not
// link against it.
using OpenDisplay = void* (*)(const char*);
using InternAtom = unsigned long (*) (void*, const char*, int);
using CloseDisplay = int (*) (void*);

// The ones JUCE's window system keeps from its start and uses unchecked.
const char* const windowManagerAtoms[] = { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                           "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                           "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };

void internWindowManagerAtoms()
{
    // Kept once loaded: this may run as the library loads, before JUCE loads
    // Xlib, and Xlib's caches behind its globals would read as leaks if it
    // were unloaded again.
    auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL | RTLD_NODELETE);

    if (xlib == nullptr)
        return;

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (xlib, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (xlib, "XInternAtom"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (xlib, "XCloseDisplay"));

    if (openDisplay != nullptr && internAtom != nullptr && closeDisplay != nullptr)
    {
        if (auto* display = openDisplay (nullptr))
        {
            for (const auto* name : windowManagerAtoms)
                internAtom (display, name, 0);

            closeDisplay (display);
        }
    }

    dlclose (xlib);
}
} // namespace

void ensureWindowManagerAtoms()
{
    static const bool done = (internWindowManagerAtoms(), true);
    juce::ignoreUnused (done);
}

namespace
{
// The VST3 and VST2 wrappers start the plug-in's window system on a message
// thread of their own as soon as a host loads the library, long before the
// first editor: the atoms must exist by then.
const bool madeWhenLoaded = (ensureWindowManagerAtoms(), true);
} // namespace

#else

void ensureWindowManagerAtoms() {}

#endif

} // namespace YAV
