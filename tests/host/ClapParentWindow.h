#pragma once

#include <clap/clap.h>

#include <memory>

/** A bare top-level window of the platform's own window system, made without
    any toolkit, for a plug-in's editor to be embedded in: what a host's
    plug-in window offers. On X11 it keeps Xlib's default error handler, so
    an X error made by the plug-in ends the process, as in most hosts. */
class ClapParentWindow
{
public:
    ClapParentWindow (int width, int height);
    ~ClapParentWindow();

    /** The platform's window API in CLAP's terms (CLAP_WINDOW_API_X11, ...). */
    static const char* getApi();

    bool isOpen() const;

    clap_window getClapWindow() const;

    /** How many windows the plug-in has put inside this one. */
    int countChildWindows() const;

private:
    struct Native;
    std::unique_ptr<Native> native;
};
