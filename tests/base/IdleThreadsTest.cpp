// Threads that sleep while there is nothing to take miss no wake-up: every
// item handed out one by one, each with a single wake, is taken.
#include "base/IdleThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quenfrel {
namespace {

TEST(IdleThreads, NoItemHandedOutWithAWakeIsLeftWhileTheThreadsSleep) {
    for (std::size_t threads : {1u, 4u, 64u}) {
        SCOPED_TRACE(threads);
        constexpr int kItems = 5000;
        IdleThreads idle(threads);
        std::atomic<int> given = 0, taken = 0;
        std::atomic<bool> closing = false;
        const auto canGoOn = [&] { return taken.load() < given.load() || closing.load(); };
        std::vector<std::thread> takers;
        for (std::size_t i = 0; i < threads; ++i) {
            takers.emplace_back([&, i] {
                while (!closing) {
                    int seen = taken;
                    if (seen < given && taken.compare_exchange_strong(seen, seen + 1)) continue;
                    idle.Sleep(i, canGoOn);
                }
            });
        }
        // One item at a time, each taken before the next: every round is a
        // chance for a taker to fall asleep just as its item comes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int item = 0; item < kItems && std::chrono::steady_clock::now() < deadline; ++item) {
            ++given;
            idle.Wake(1);
            while (taken < given && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        }
        EXPECT_EQ(taken, kItems) << "items left while every thread slept";
        closing = true;
        idle.WakeAll();
        for (std::thread& taker : takers) taker.join();
    }
}

}  // namespace
}  // namespace quenfrel
