#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#endif

namespace TestSupport
{
/** A display of the test program's own, set up like a desktop session's.

    When the program is offered a display (DISPLAY is set), it starts an Xvfb
    for itself alone and points DISPLAY there, so that CTest's parallel test
    programs never share one: JUCE 7 asks X about the window that has the
    focus, and a window another program destroys in between is an X error.
    On it the atoms a window manager defines (WM_PROTOCOLS and its kin) exist,
    as they do wherever a window manager or a toolkit host has run; JUCE 7
    sends their numbers unchecked, and where they were never defined Xlib's
    default error handler ends the program. X errors stay fatal: nothing here
    handles them. Real-host tests and the validator run on a bare display
    instead (scripts/lib/bare-xvfb.sh).

    Made before the framework first connects to a display, kept until the
    program ends; its own connection keeps the server from resetting, which
    would drop the atoms. The server ends with the program, also when the
    program crashes. Does nothing without a display, or off Linux.

    The screen is as large as a common desktop's unless the program needs a
    wider one (the editor at scale 2 is 4930 pixels wide, and an editor never
    grows beyond its screen). */
class PrivateDesktop
{
public:
    explicit PrivateDesktop (const char* screenSize = "2560x1440x24");
    ~PrivateDesktop();

    PrivateDesktop (const PrivateDesktop&) = delete;
    PrivateDesktop& operator= (const PrivateDesktop&) = delete;

#if JUCE_LINUX
private:
    bool startServer (const char* screenSize);
    bool startServerOn (int number, const char* screenSize);
    void defineWindowManagerAtoms();

    pid_t server = -1;
    void* xlib = nullptr;
    void* display = nullptr;
#endif
};

#if JUCE_LINUX
inline PrivateDesktop::PrivateDesktop (const char* screenSize)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return;

    if (startServer (screenSize))
        defineWindowManagerAtoms();
}

inline PrivateDesktop::~PrivateDesktop()
{
    if (display != nullptr)
        if (auto closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (xlib, "XCloseDisplay")))
            closeDisplay (display);

    if (xlib != nullptr)
        dlclose (xlib);

    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}

// A display number of its own rather than Xvfb's choice: in a network
// namespace of its own Xvfb always takes :0, and servers on one number
// overwrite each other's keymaps, compiled to files named after the display.
// The lock files of taken numbers are shared by every namespace.
inline bool PrivateDesktop::startServer (const char* screenSize)
{
    const auto first = 600 + (int)(getpid() % 300);

    for (auto number = first; number < first + 50; ++number)
    {
        if (access (("/tmp/.X" + std::to_string (number) + "-lock").c_str(), F_OK) == 0)
            continue;

        if (startServerOn (number, screenSize))
        {
            setenv ("DISPLAY", (":" + std::to_string (number)).c_str(), 1);
            return true;
        }
    }

    // No Xvfb: the tests that need a display skip.
    unsetenv ("DISPLAY");
    return false;
}

// False when the server ends before it answers, as it does when another one
// has the number.
inline bool PrivateDesktop::startServerOn (int number, const char* screenSize)
{
    int ready[2];

    if (pipe (ready) != 0)
        return false;

    server = fork();

    if (server == 0)
    {
        // The server goes with the test program, however that ends.
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        close (ready[0]);

        if (auto* nothing = fopen ("/dev/null", "w"))
        {
            dup2 (fileno (nothing), STDOUT_FILENO);
            dup2 (fileno (nothing), STDERR_FILENO);
        }

        const auto displayName = ":" + std::to_string (number);
        const auto fd = std::to_string (ready[1]);
        // -noreset: a server resets when its last client leaves, forgets the
        // atoms defined here, and a client connecting meanwhile is accepted
        // but never answered.
        execlp ("Xvfb", "Xvfb", displayName.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screenSize,
                "-nolisten", "tcp", "-noreset", static_cast<char*> (nullptr));
        _exit (127);
    }

    close (ready[1]);
    std::string answer;

    // Xvfb writes its number, then a newline, once it accepts clients.
    for (pollfd reply{ ready[0], POLLIN, 0 }; poll (&reply, 1, 20000) > 0;)
    {
        char c = 0;

        if (read (ready[0], &c, 1) != 1 || c == '\n')
            break;

        answer += c;
    }

    close (ready[0]);

    if (server > 0 && !answer.empty())
        return true;

    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }

    server = -1;
    return false;
}

inline void PrivateDesktop::defineWindowManagerAtoms()
{
    // The names JUCE looks up only if they exist.
    const char* const names[] = { "WM_PROTOCOLS",        "WM_TAKE_FOCUS",   "WM_DELETE_WINDOW",
                                  "_NET_WM_PING",        "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",   "_NET_WM_STATE_HIDDEN" };

    // Xlib keeps caches behind its own globals: unloaded before the program
    // ends, they would read as leaks to LeakSanitizer.
    xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NODELETE);

    if (xlib == nullptr)
        return;

    auto openDisplay = reinterpret_cast<void* (*)(const char*)> (dlsym (xlib, "XOpenDisplay"));
    auto internAtom =
        reinterpret_cast<unsigned long (*) (void*, const char*, int)> (dlsym (xlib, "XInternAtom"));
    auto sync = reinterpret_cast<int (*) (void*, int)> (dlsym (xlib, "XSync"));

    if (openDisplay == nullptr || internAtom == nullptr || sync == nullptr)
        return;

    display = openDisplay (nullptr);

    if (display == nullptr)
        return;

    for (auto* name : names)
        internAtom (display, name, 0);

    sync (display, 0);
}
#else
inline PrivateDesktop::PrivateDesktop (const char*) {}
inline PrivateDesktop::~PrivateDesktop() = default;
#endif
} // namespace TestSupport
