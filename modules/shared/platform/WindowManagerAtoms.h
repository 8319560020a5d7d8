#pragma once

namespace YAV
{

/** Makes sure the X server knows the names of the window manager's atoms
    before the plug-in's window system starts (done as the library loads, for
    the wrappers that start it then; call it again before the first window or
    editor is made; later calls do nothing).

    JUCE 7.0.5 looks these atoms up only if they already exist and otherwise
    sends atom 0 in its property requests: on a display without a window
    manager (CI machines, validators, hosts on a bare X server) every window
    it makes, embedded ones included, raises BadAtom, and Xlib's default
    handler ends the host. An atom is only a name; a window manager would
    have made the same ones. Does nothing off X11 or without a display.
*/
void ensureWindowManagerAtoms();

} // namespace YAV
