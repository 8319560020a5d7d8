/*
 * Win32 side of ClapParentWindow: a visible overlapped window of the system's predefined STATIC
 * class stands in for a host's plug-in window, and its HWND reaches the plug-in through
 * clap_window.
 */
#include "ClapParentWindow.h"

#include <windows.h>

struct ClapParentWindow::Native
{
    HWND window = nullptr;
};

ClapParentWindow::ClapParentWindow (int width, int height)
    : native (std::make_unique<Native>())
{
    // STATIC needs no class registration; on failure window stays null, which isOpen reports.
    native->window =
        CreateWindowExW (0, L"STATIC", L"OrvelRCv2 test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width,
                         height, nullptr, nullptr, GetModuleHandleW (nullptr), nullptr);
}

ClapParentWindow::~ClapParentWindow()
{
    if (native->window != nullptr)
        DestroyWindow (native->window);
}

bool ClapParentWindow::isOpen() const
{
    return native->window != nullptr;
}

const char* ClapParentWindow::getApi()
{
    return CLAP_WINDOW_API_WIN32;
}

clap_window ClapParentWindow::getClapWindow() const
{
    clap_window window{};
    window.api = getApi();
    window.win32 = native->window;
    return window;
}

int ClapParentWindow::countChildWindows() const
{
    int count = 0;
    // EnumChildWindows also visits descendants of children, so nested windows count too. The
    // callback adds one through the LPARAM pointer and returns TRUE to continue the enumeration.
    EnumChildWindows (
        native->window,
        [] (HWND, LPARAM counter)
        {
            ++*reinterpret_cast<int*> (counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&count));
    return count;
}
