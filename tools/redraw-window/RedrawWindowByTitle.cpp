// redraw-window.exe TITLE
//
// Makes the top-level window with the given title repaint itself whole, now.
// Wine 8.0 does not implement the display's vertical-blank wait, through
// which JUCE on Windows hands its queued repaints to the system, so a JUCE
// window under Wine keeps what it first drew; a redraw asked for from outside
// paints what the program shows now. Used by scripts/windows-screenshot.sh.
//
// Exit status: 0 when the window was found and redrawn, 1 when there is no
// such window, 2 on a usage error.

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: redraw-window.exe TITLE\n", stderr);
        return 2;
    }

    auto* window = FindWindowW (nullptr, argv[1]);

    if (window == nullptr)
    {
        std::fwprintf (stderr, L"no window titled \"%ls\"\n", argv[1]);
        return 1;
    }

    const auto redrawn =
        RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    return redrawn ? 0 : 1;
}
