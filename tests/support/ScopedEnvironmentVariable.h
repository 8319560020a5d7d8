#pragma once

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace TestSupport
{
/** Sets an environment variable for as long as it lives, then puts back the
    earlier value; an empty value stands for an unset variable, which is how
    every reader in this program treats it. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string variableName, const std::string& value)
        : name (std::move (variableName))
    {
        if (const auto* old = std::getenv (name.c_str()))
            saved = old;

        put (name, value);
    }

    ~ScopedEnvironmentVariable() { put (name, saved.value_or (std::string())); }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    // putenv is the one setter both POSIX and the Windows runtime offer. It
    // keeps the pointer it is given, so each text has to outlive its setting.
    static void put (const std::string& variable, const std::string& value)
    {
        static std::deque<std::string> keptAlive;
        keptAlive.push_back (variable + "=" + value);
        ::putenv (keptAlive.back().data());
    }

    const std::string name;
    std::optional<std::string> saved;
};
} // namespace TestSupport
