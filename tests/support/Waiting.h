#pragma once

#include <chrono>
#include <thread>

namespace lw::test {

// Polls `condition` until it holds or `limit` passes; returns whether it held.
// For waiting on real threads without a fixed sleep.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace lw::test
