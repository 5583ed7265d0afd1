// The worker pool hands results back in the order the jobs came, stops at the
// first failure, and its threads give back their scratch memory as they end.
#include "base/OrderedPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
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

// Jobs taken by the threads themselves, each leaving its result as a build's
// frames do: the job whose turn has come gives the results of those after it
// already waiting, through follow-ups, and none waits for another.
TEST(OrderedPool, JobsMadeAsRoomComesGiveTheirResultsThroughFollowUpsInOrder) {
    for (unsigned threads : {0u, 1u, 3u, 16u}) {
        SCOPED_TRACE(threads);
        constexpr std::size_t kAhead = 9;
        using Pool = OrderedPool<int>;
        std::vector<int> handedBack;
        Pool pool(threads, kAhead, [&](int& value) { handedBack.push_back(value); });
        std::mutex mutex;
        std::map<std::size_t, Pool::Ticket> waiting;  // index: ticket
        std::size_t next = 0;
        bool turnTaken = false;
        pool.SubmitEach(300, [&](std::size_t index) -> Pool::DeferredJob {
            return [&, index](Pool::Ticket ticket) -> std::optional<int> {
                std::this_thread::sleep_for(std::chrono::microseconds((300 - index) % 7 * 40));
                std::vector<std::pair<std::size_t, Pool::Ticket>> turn;
                {
                    std::lock_guard lock(mutex);
                    waiting.emplace(index, ticket);
                    if (turnTaken || index != next) return std::nullopt;
                    turnTaken = true;
                    for (auto at = waiting.begin(); at != waiting.end() && at->first == next;
                         at = waiting.erase(at), ++next)
                        turn.push_back(*at);
                    turnTaken = false;
                }
                for (const auto& [other, otherTicket] : turn)
                    pool.Post(otherTicket, [other] { return static_cast<int>(other) * 10; });
                return std::nullopt;
            };
        });
        ASSERT_EQ(handedBack.size(), 300u);
        for (int i = 0; i < 300; ++i) EXPECT_EQ(handedBack[static_cast<std::size_t>(i)], i * 10);
    }
}

// A hand-back that widens the window, then narrows it: more jobs run at once,
// then no more than the narrow window lets, and the order holds.
TEST(OrderedPool, AWindowChangedFromAHandBackBoundsTheJobsInFlight) {
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        using Pool = OrderedPool<int>;
        std::atomic<int> handedBack = 0;
        std::vector<int> order;
        Pool pool(
            threads, 3,
            [&](int& value) {
                order.push_back(value);
                ++handedBack;
                if (handedBack == 20) pool.Ahead(40);
                if (handedBack == 150) pool.Ahead(2);
            },
            40);
        std::atomic<int> widest = 0, widestLate = 0;
        const auto widen = [](std::atomic<int>& most, int value) {
            for (int seen = most; value > seen && !most.compare_exchange_weak(seen, value);) {
            }
        };
        pool.SubmitEach(300, [&](std::size_t index) -> Pool::DeferredJob {
            // Made (this one too) and not yet handed back; the hand-backs of
            // the results the caller has just taken may still be running.
            const int inFlight = static_cast<int>(index) + 1 - handedBack;
            widen(widest, inFlight);
            if (index >= 250) widen(widestLate, inFlight);
            return [index](Pool::Ticket) -> std::optional<int> {
                std::this_thread::sleep_for(std::chrono::microseconds(index % 5 * 30));
                return static_cast<int>(index);
            };
        });
        ASSERT_EQ(order.size(), 300u);
        for (int i = 0; i < 300; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
        if (threads > 0) {
            EXPECT_GT(widest, 3);       // the wider window was used
            EXPECT_LE(widest, 2 * 40);  // the widest window, and as many taken to be handed back
            EXPECT_LE(widestLate, 4);   // the narrow one, with a batch being handed back
        }
    }
}

// A follow-up's failure is its job's: what comes before is handed back.
TEST(OrderedPool, AFollowUpThatThrowsStopsThePoolAsItsJobWould) {
    for (unsigned threads : {0u, 4u}) {
        SCOPED_TRACE(threads);
        using Pool = OrderedPool<int>;
        std::vector<int> handedBack;
        Pool pool(threads, 5, [&](int& value) { handedBack.push_back(value); });
        try {
            pool.SubmitEach(100, [&](std::size_t index) -> Pool::DeferredJob {
                return [&pool, index](Pool::Ticket ticket) -> std::optional<int> {
                    pool.Post(ticket, [index] {
                        if (index == 40) throw std::runtime_error("follow-up");
                        return static_cast<int>(index);
                    });
                    return std::nullopt;
                };
            });
            ADD_FAILURE() << "no failure passed on";
        } catch (const std::runtime_error& failure) {
            EXPECT_STREQ(failure.what(), "follow-up");
        }
        ASSERT_EQ(handedBack.size(), 40u);
        for (int i = 0; i < 40; ++i) EXPECT_EQ(handedBack[static_cast<std::size_t>(i)], i);
    }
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
