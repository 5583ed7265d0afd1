// The worker pool hands results back in the order the jobs came, stops at the
// first failure, and its threads give back their scratch memory as they end.
#include "base/OrderedPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quenfrel {
namespace {

// Later jobs finish first: the order handed back is still the order submitted.
TEST(OrderedPool, HandsResultsBackInTheOrderSubmittedForAnyNumberOfThreads) {
    for (unsigned threads : {0u, 1u, 2u, 5u, 16u}) {
        SCOPED_TRACE(threads);
        std::vector<int> handedBack;
        OrderedPool<int> pool(threads, 7, [&](int& value) { handedBack.push_back(value); });
        for (int i = 0; i < 200; ++i) {
            pool.Submit([i] {
                std::this_thread::sleep_for(std::chrono::microseconds((200 - i) % 13 * 50));
                return i;
            });
        }
        pool.Finish();
        ASSERT_EQ(handedBack.size(), 200u);
        for (int i = 0; i < 200; ++i) EXPECT_EQ(handedBack[static_cast<std::size_t>(i)], i);
    }
}

// The results before the failure are handed back, none after it, and no job
// after it starts once it is known.
TEST(OrderedPool, StopsAtTheFirstFailureAndPassesItOn) {
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<int> handedBack;
        std::atomic<int> started = 0;
        bool thrown = false;
        {
            OrderedPool<int> pool(threads, 4, [&](int& value) { handedBack.push_back(value); });
            try {
                for (int i = 0; i < 1000; ++i) {
                    pool.Submit([i, &started] {
                        ++started;
                        if (i == 30 || i == 31) throw std::runtime_error(std::to_string(i));
                        return i;
                    });
                }
                pool.Finish();
            } catch (const std::runtime_error& failure) {
                thrown = true;
                EXPECT_STREQ(failure.what(), "30");
            }
        }
        EXPECT_TRUE(thrown);
        ASSERT_EQ(handedBack.size(), 30u);
        for (int i = 0; i < 30; ++i) EXPECT_EQ(handedBack[static_cast<std::size_t>(i)], i);
        EXPECT_LE(started, 30 + 4 + 1);  // those in flight at most
    }
}

TEST(OrderedPool, AHandBackThatThrowsStopsThePool) {
    std::atomic<int> started = 0;
    int handedBack = 0;
    OrderedPool<int> pool(3, 6, [&](int&) {
        if (++handedBack == 5) throw std::runtime_error("disk full");
    });
    EXPECT_THROW(
        {
            for (int i = 0; i < 1000; ++i) pool.Submit([&] { return ++started; });
            pool.Finish();
        },
        std::runtime_error);
    EXPECT_EQ(handedBack, 5);
    EXPECT_LE(started, 5 + 6);
}

struct Counted {
    static inline std::atomic<int> alive = 0;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};

TEST(OrderedPool, ItsThreadsGiveBackTheirScratchMemory) {
    {
        OrderedPool<int> pool(6, 12, [](int&) {});
        for (int i = 0; i < 100; ++i) {
            pool.Submit([] {
                ThreadScratch<Counted>::Get();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                return 0;
            });
        }
        pool.Finish();
        EXPECT_GT(Counted::alive, 0);
    }
    EXPECT_EQ(Counted::alive, 0);
}

}  // namespace
}  // namespace quenfrel
