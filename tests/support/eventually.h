// eventually.h - waiting for a condition another thread or process makes true.
//
//   ASSERT_TRUE(test::eventually([] { return vna_state == VNA_STATE_CONNECTED; }));
//   ASSERT_TRUE(test::eventually(idle, 5000));   // a deadline of its own, ms
//
// Polls every millisecond; false when the deadline (20 s unless given) passed first. The
// deadline only guards a hang: tests never depend on how long the wait took.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test {

using Clock = std::chrono::steady_clock;

inline bool eventually(const std::function<bool()>& cond, int ms = 20000)
{
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace test
