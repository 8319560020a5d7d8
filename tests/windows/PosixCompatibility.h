#pragma once

// The test suites are written against POSIX. The cross build for Windows
// includes this header in every test source, so they compile with MinGW
// unchanged. Production code never sees it.

#include <csignal>
#include <cstdlib>

// MinGW's C library lacks the POSIX environment calls. _putenv_s changes the
// Win32 environment block as well, so code that reads it through
// GetEnvironmentVariableW sees the change; an empty value removes the variable.
inline int setenv (const char* name, const char* value, int overwrite)
{
    if (overwrite == 0 && std::getenv (name) != nullptr)
        return 0;

    return _putenv_s (name, value);
}

inline int unsetenv (const char* name)
{
    return _putenv_s (name, "");
}

// Windows raises no signal when a peer has hung up (send fails instead), so
// asking to ignore SIGPIPE must change nothing: the C library refuses the
// unknown number and leaves every real signal alone.
#ifndef SIGPIPE
#define SIGPIPE 13
#endif
