#pragma once

#include <chrono>
#include <thread>

namespace lw::test {

// Polls `condition` until it holds or `limit` passes; returns whether it held.
// Between polls it runs `between` (by default a 1 ms sleep). For waiting on
// real threads without a fixed sleep.
template <class Condition, class Between>
bool eventually(Condition condition, std::chrono::milliseconds limit, Between between)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        between();
    }
    return true;
}

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    return eventually(condition, limit, [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

} // namespace lw::test
