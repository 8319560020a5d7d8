#pragma once

#include <functional>

namespace TestSupport
{
/** Runs the message loop on this (the message) thread until the condition
    holds or the time is up; returns the condition's last answer. */
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs);

/** Runs the message loop for a fixed time, for checks that something does
    not happen. */
void runMessageLoopFor (int durationMs);
} // namespace TestSupport
