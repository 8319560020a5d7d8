#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <dlfcn.h>
#endif

namespace TestSupport
{
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

/** A plug-in leaves X errors to its host, and Xlib's default handler ends the
    process. A bare Xvfb has no window manager, so the atoms a window manager
    would define are missing and JUCE's window set-up trips over them; stand
    in for the host and ignore such errors. */
inline void tolerateXErrorsLikeAHost()
{
#if JUCE_LINUX
    using ErrorHandler = int (*) (void*, void*);
    using SetErrorHandler = ErrorHandler (*) (ErrorHandler);

    if (auto* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto* setHandler = reinterpret_cast<SetErrorHandler> (dlsym (xlib, "XSetErrorHandler")))
            setHandler ([] (void*, void*) { return 0; });
#endif
}
} // namespace TestSupport
