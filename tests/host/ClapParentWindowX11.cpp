/*
 * X11 side of ClapParentWindow: it opens a Display connection of its own, separate from any
 * toolkit's, and maps a top-level window on the default root whose XID reaches the plug-in through
 * clap_window. The connection stays open for the window's lifetime because countChildWindows
 * queries the server through it.
 */
#include "ClapParentWindow.h"

#include <X11/Xlib.h>

struct ClapParentWindow::Native
{
    Display* display = nullptr;
    Window window = 0;
};

ClapParentWindow::ClapParentWindow (int width, int height)
    : native (std::make_unique<Native>())
{
    // A null name uses the DISPLAY environment variable; if that fails, window stays 0 and isOpen
    // returns false.
    native->display = XOpenDisplay (nullptr);

    if (native->display == nullptr)
        return;

    native->window = XCreateSimpleWindow (native->display, DefaultRootWindow (native->display), 0, 0,
                                          (unsigned int)width, (unsigned int)height, 0, 0, 0);
    XMapWindow (native->display, native->window);
    // Waits until the server has created and mapped the window, so its XID is valid before the
    // plug-in is given it.
    XSync (native->display, False);
}

ClapParentWindow::~ClapParentWindow()
{
    if (native->display == nullptr)
        return;

    XDestroyWindow (native->display, native->window);
    XCloseDisplay (native->display);
}

bool ClapParentWindow::isOpen() const
{
    return native->window != 0;
}

const char* ClapParentWindow::getApi()
{
    return CLAP_WINDOW_API_X11;
}

clap_window ClapParentWindow::getClapWindow() const
{
    clap_window window{};
    window.api = getApi();
    window.x11 = native->window;
    return window;
}

int ClapParentWindow::countChildWindows() const
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;

    // Flushes this connection and waits for its pending requests, so the query below reflects the
    // server's current window tree.
    XSync (native->display, False);

    // XQueryTree returns zero on failure, which counts as no children. It lists direct children
    // only, and the list is freed at once since only its length is used.
    if (XQueryTree (native->display, native->window, &root, &parent, &children, &count) == 0)
        return 0;

    if (children != nullptr)
        XFree (children);

    return (int)count;
}
