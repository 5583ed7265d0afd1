// Runs jobs on a few threads and hands their results back on the calling
// thread in the order the jobs were submitted, so that what comes of them is
// the same for any number of threads. The first job that throws stops the
// pool: no job submitted after it is started, the results before it are still
// handed back, and then its exception passes on from Submit or Finish. The
// pool's threads give back their scratch memory (ThreadScratch.h) as they end.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/ThreadScratch.h"

namespace quenfrel {

// The number of threads a command uses unless told: the cores, at most 8.
inline unsigned DefaultThreadCount() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

template <typename Result>
class OrderedPool {
public:
    using Job = std::function<Result()>;
    using HandBack = std::function<void(Result&)>;

    // `threads` below 2: every job runs on the calling thread as it is
    // submitted. At most `ahead` jobs are submitted and not yet handed back;
    // Submit waits meanwhile. A thread the system refuses to start is done
    // without: the jobs run on the threads there are, at least the caller's.
    OrderedPool(unsigned threads, std::size_t ahead, HandBack handBack)
        : ahead_(std::max<std::size_t>(1, ahead)), handBack_(std::move(handBack)) {
        for (unsigned i = 0; threads > 1 && i < threads; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Jobs not yet started are dropped; those running are waited for.
    ~OrderedPool() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            stopAt_ = 0;
            queue_.clear();
        }
        jobReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The threads running jobs beside the caller; 0 when the caller runs them.
    std::size_t Threads() const { return threads_.size(); }

    // Hands back the results that are done; waits while `ahead` jobs are in
    // flight; then queues the job.
    void Submit(Job job) {
        if (threads_.empty()) {
            Result result = job();
            handBack_(result);
            return;
        }
        HandBackDone([&] { return submitted_ - handedBack_ < ahead_; });
        {
            std::lock_guard lock(mutex_);
            queue_.emplace_back(submitted_++, std::move(job));
            slots_.emplace_back();
        }
        jobReady_.notify_one();
    }

    // Waits for every job submitted and hands back its result.
    void Finish() {
        if (!threads_.empty()) HandBackDone([&] { return handedBack_ == submitted_; });
    }

private:
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool done = false;
    };
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    void Work() {
        struct GiveBack {
            ~GiveBack() { ReleaseThreadScratch(); }
        } giveBack;
        std::unique_lock lock(mutex_);
        for (;;) {
            jobReady_.wait(lock, [&] { return !queue_.empty() || closing_; });
            if (queue_.empty()) return;
            auto [sequence, job] = std::move(queue_.front());
            queue_.pop_front();
            Slot done;
            done.done = true;
            if (sequence < stopAt_) {
                lock.unlock();
                try {
                    done.result.emplace(job());
                } catch (...) {
                    done.failure = std::current_exception();
                }
                job = nullptr;  // what it holds goes before the lock is taken
                lock.lock();
                if (done.failure) stopAt_ = std::min(stopAt_, sequence + 1);
            }
            if (sequence < handedBack_) continue;  // the pool is closing
            slots_[sequence - handedBack_] = std::move(done);
            // The caller waits only for the oldest result.
            if (sequence == handedBack_ && callerWaits_) resultReady_.notify_one();
        }
    }

    // Hands back every result done in order, all of them taken at once, until
    // `enough` holds; waits for the oldest meanwhile.
    template <typename Enough>
    void HandBackDone(Enough enough) {
        std::vector<Slot> taken;
        std::unique_lock lock(mutex_);
        for (;;) {
            while (!slots_.empty() && slots_.front().done) {
                taken.push_back(std::move(slots_.front()));
                slots_.pop_front();
                ++handedBack_;
            }
            if (!taken.empty()) {
                lock.unlock();
                for (Slot& slot : taken) {
                    if (slot.failure) std::rethrow_exception(slot.failure);
                    if (!slot.result) throw std::logic_error("a job was dropped");
                    try {
                        handBack_(*slot.result);
                    } catch (...) {
                        Stop();
                        throw;
                    }
                }
                taken.clear();
                lock.lock();
                continue;
            }
            if (enough()) return;
            callerWaits_ = true;
            resultReady_.wait(lock);
            callerWaits_ = false;
        }
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        stopAt_ = 0;
    }

    const std::size_t ahead_;
    HandBack handBack_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable jobReady_;     // idle threads wait here
    std::condition_variable resultReady_;  // the caller
    std::deque<std::pair<std::size_t, Job>> queue_;
    std::deque<Slot> slots_;  // of the jobs submitted and not yet handed back
    std::size_t submitted_ = 0;
    std::size_t handedBack_ = 0;
    std::size_t stopAt_ = kNever;  // no job from this one on is started
    bool callerWaits_ = false;
    bool closing_ = false;
};

}  // namespace quenfrel
