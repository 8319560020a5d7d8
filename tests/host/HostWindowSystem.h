#pragma once

namespace HostWindowSystem
{
/** Waits until the window system has carried out every request this
    program's windows have made so far.

    JUCE's VST2 host paints a plug-in's editor on X11 by clearing the
    plug-in's window, and the plug-in destroys that window as the editor
    closes: a clear still in the host's buffer would reach the server after
    it and end a host that keeps Xlib's default error handler. Elsewhere
    there is nothing to wait for. */
void flush();
} // namespace HostWindowSystem
