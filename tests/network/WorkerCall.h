#pragma once

#include "support/MessageLoop.h"

#include <atomic>
#include <thread>

namespace NetworkTestSupport
{

/** Runs a blocking network call on a worker thread, as the processor does,
    while this (the message) thread takes the state writes it posts; returns
    the call's result once those writes are in. */
template<typename Call>
auto callOnWorker (Call&& call)
{
    std::atomic<bool> done{ false };
    decltype (call()) result{};
    std::thread worker (
        [&]
        {
            result = call();
            done = true;
        });
    TestSupport::runMessageLoopUntil ([&] { return done.load(); }, 120000);
    worker.join();
    TestSupport::runMessageLoopFor (50);
    return result;
}

} // namespace NetworkTestSupport
