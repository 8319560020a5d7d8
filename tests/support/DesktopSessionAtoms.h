#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace TestSupport
{
/** Makes the display look like a desktop session's for the test program's
    own windows: the atoms a window manager defines (WM_PROTOCOLS and its
    kin) exist, as they do wherever a window manager or a toolkit host has
    run. JUCE 7 sends their numbers unchecked, and on a display where they
    were never defined Xlib's default error handler ends the program. X errors
    stay fatal; only the vocabulary is provided. Real-host tests and the
    validator run on a bare display instead (scripts/lib/bare-xvfb.sh).

    Must be made before the framework first connects to the display, and
    lives until the program ends: its connection keeps the server from
    resetting, which would drop the atoms. Does nothing without a display
    or off Linux. */
class DesktopSessionAtoms
{
public:
    DesktopSessionAtoms();
    ~DesktopSessionAtoms();

    DesktopSessionAtoms (const DesktopSessionAtoms&) = delete;
    DesktopSessionAtoms& operator= (const DesktopSessionAtoms&) = delete;

private:
    void* xlib = nullptr;
    void* display = nullptr;
};

#if JUCE_LINUX
namespace DesktopSessionAtomsDetail
{
// The names JUCE looks up only if they exist.
inline const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS",       "WM_DELETE_WINDOW", "_NET_WM_PING",        "WM_CHANGE_STATE",
    "WM_STATE",     "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN"
};

using OpenDisplay = void* (*)(const char*);
using CloseDisplay = int (*) (void*);
using InternAtom = unsigned long (*) (void*, const char*, int);
using Sync = int (*) (void*, int);

template<typename Function>
Function symbol (void* library, const char* name)
{
    return reinterpret_cast<Function> (dlsym (library, name));
}
} // namespace DesktopSessionAtomsDetail

inline DesktopSessionAtoms::DesktopSessionAtoms()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    xlib = dlopen ("libX11.so.6", RTLD_LAZY);

    if (xlib == nullptr)
        return;

    auto openDisplay =
        DesktopSessionAtomsDetail::symbol<DesktopSessionAtomsDetail::OpenDisplay> (xlib, "XOpenDisplay");
    auto internAtom =
        DesktopSessionAtomsDetail::symbol<DesktopSessionAtomsDetail::InternAtom> (xlib, "XInternAtom");
    auto sync = DesktopSessionAtomsDetail::symbol<DesktopSessionAtomsDetail::Sync> (xlib, "XSync");

    if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
        return;

    display = openDisplay (nullptr);

    if (display == nullptr)
        return;

    for (auto* name : DesktopSessionAtomsDetail::windowManagerAtoms)
        internAtom (display, name, 0);

    sync (display, 0);
}

inline DesktopSessionAtoms::~DesktopSessionAtoms()
{
    if (display != nullptr)
        if (auto closeDisplay = DesktopSessionAtomsDetail::symbol<DesktopSessionAtomsDetail::CloseDisplay> (
                xlib, "XCloseDisplay"))
            closeDisplay (display);

    if (xlib != nullptr)
        dlclose (xlib);
}
#else
inline DesktopSessionAtoms::DesktopSessionAtoms() = default;
inline DesktopSessionAtoms::~DesktopSessionAtoms() = default;
#endif
} // namespace TestSupport
