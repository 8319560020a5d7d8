// wine-session.exe WATCHED_PATH
//
// Holds one Wine session open for a whole test run, while WATCHED_PATH
// exists (the test runner's /proc entry, as a Windows path).
//
// The first program of a session starts the Wine server and the services
// (services.exe, winedevice.exe, ...), and the first one that needs the
// desktop starts explorer.exe. Each of them keeps the standard output and
// error of the program that started it until the whole session ends. CTest
// waits for the end of a test's output, not only for its program, so a test
// whose program happened to start them lasted as long as every other Wine
// program of the run. Started once before the tests with its output in a log,
// this program starts them all itself, and the session lasts as long as it
// does, so no test program starts or ends it.
//
// Prints "ready" once the desktop exists. Exit status: 0 when the watched
// path is gone, 1 when there is no desktop, 2 on a usage error.

#include <windows.h>

#include <cstdio>

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: wine-session.exe WATCHED_PATH\n", stderr);
        return 2;
    }

    // The desktop window belongs to explorer.exe: asking for it starts
    // explorer and returns once the desktop is there.
    if (GetDesktopWindow() == nullptr)
    {
        std::fputs ("no desktop window\n", stderr);
        return 1;
    }

    std::puts ("ready");
    std::fflush (stdout);

    // Also ends when the runner was killed before it could end the session.
    while (GetFileAttributesW (argv[1]) != INVALID_FILE_ATTRIBUTES)
        Sleep (1000);

    return 0;
}
