// Runs jobs on a few threads and hands their results back on the calling
// thread in the order the jobs were submitted, so that what comes of them is
// the same for any number of threads. The first job that throws stops the
// pool: no job submitted after it is started, the results before it are still
// handed back, and then its exception passes on from Submit or Finish. The
// pool's threads give back their scratch memory (ThreadScratch.h) as they end.
//
// A job may leave its result to a follow-up (SubmitDeferred, Post): a step
// that another job's end makes ready runs on the first free thread instead of
// a thread waiting for it. Threads sleep only when there is nothing to run,
// and the caller only until several results can be handed back at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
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

#include "base/BriefLock.h"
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
    // A job's place in the order of submission.
    using Ticket = std::size_t;
    // Returns its result, or nothing when a follow-up posted under its ticket
    // will give it.
    using DeferredJob = std::function<std::optional<Result>(Ticket)>;

    // `threads` below 2: every job runs on the calling thread as it is
    // submitted. At most `ahead` jobs are submitted and not yet handed back;
    // Submit waits meanwhile. A thread the system refuses to start is done
    // without: the jobs run on the threads there are, at least the caller's.
    OrderedPool(unsigned threads, std::size_t ahead, HandBack handBack)
        : handBack_(std::move(handBack)) {
        SetAhead(ahead);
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
            followUps_.clear();
            sourceLeft_ = 0;
            Changed();
        }
        taskReady_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    // The threads running jobs beside the caller; 0 when the caller runs them.
    std::size_t Threads() const { return threads_.size(); }

    // Hands back the results that are done; waits while `ahead` jobs are in
    // flight; then queues the job. Without threads of its own, the pool needs
    // a deferred job's result by the time it and its follow-ups end.
    void Submit(Job job) {
        SubmitDeferred([job = std::move(job)](Ticket) { return std::optional<Result>(job()); });
    }
    void SubmitDeferred(DeferredJob job) {
        if (threads_.empty()) {
            const Ticket ticket = Queue(std::move(job));
            RunQueued();
            HandBackDone([&] { return handedBack_ > ticket; });
            return;
        }
        HandBackDone([&] { return submitted_ - handedBack_ < ahead_; });
        Queue(std::move(job));
        taskReady_.notify_one();
    }

    // Jobs 0 to `count` - 1, each made by `make(index)` under the pool's lock
    // as room comes, and taken by the threads themselves, so that none waits
    // for the caller to hand it the next; then as Finish.
    void SubmitEach(std::size_t count, std::function<DeferredJob(std::size_t index)> make) {
        {
            std::lock_guard lock(mutex_);
            if (sourceLeft_ > 0) throw std::logic_error("jobs are still being made");
            make_ = std::move(make);
            sourceNext_ = 0;
            sourceLeft_ = count;
            Changed();
        }
        if (threads_.empty()) {
            while (sourceLeft_ > 0) {
                RunQueued();
                HandBackDone([&] { return handedBack_ == submitted_; });
            }
        }
        taskReady_.notify_one();
        Finish();
    }

    // From a job or a follow-up, on any thread: `followUp` gives the result
    // of the job of `ticket`, which left it. It runs before any job not yet
    // started; its exception is that job's.
    void Post(Ticket ticket, Job followUp) {
        {
            const std::unique_lock lock = LockBriefly(mutex_);
            followUps_.push_back({ticket, [followUp = std::move(followUp)](Ticket) {
                                      return std::optional<Result>(followUp());
                                  }});
            Changed();
        }
        if (!threads_.empty()) taskReady_.notify_one();
    }

    // On the calling thread (a hand-back may call it): from now on at most
    // `ahead` jobs are in flight, more when results turn out small.
    void Ahead(std::size_t ahead) {
        {
            std::lock_guard lock(mutex_);
            if (std::max<std::size_t>(1, ahead) == ahead_) return;
            SetAhead(ahead);
        }
        if (!threads_.empty()) taskReady_.notify_one();
    }

    // Waits for every job submitted and hands back its result.
    void Finish() {
        HandBackDone([&] { return handedBack_ == submitted_ && sourceLeft_ == 0; });
    }

private:
    struct Task {
        Ticket ticket;
        DeferredJob run;
    };
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr failure;
        bool done = false;
    };
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();
    static constexpr std::chrono::microseconds kLookAgain{20};

    void SetAhead(std::size_t ahead) {
        ahead_ = std::max<std::size_t>(1, ahead);
        batch_ = std::max<std::size_t>(1, ahead_ / 4);
        Changed();
    }

    Ticket Queue(DeferredJob job) {
        std::lock_guard lock(mutex_);
        queue_.push_back({submitted_, std::move(job)});
        slots_.emplace_back();
        Changed();
        return submitted_++;
    }

    bool SourceHasRoom() const { return sourceLeft_ > 0 && submitted_ - handedBack_ < ahead_; }
    bool HasTask() const { return !followUps_.empty() || !queue_.empty() || SourceHasRoom(); }

    // The next task to run, follow-ups first; nothing when there is none.
    std::optional<Task> Take() {
        if (followUps_.empty() && queue_.empty()) {
            if (!SourceHasRoom()) return std::nullopt;
            --sourceLeft_;
            slots_.emplace_back();
            Task task{submitted_++, nullptr};
            try {
                task.run = make_(sourceNext_++);
            } catch (...) {  // the job fails as its own would
                task.run = [failure = std::current_exception()](Ticket) -> std::optional<Result> {
                    std::rethrow_exception(failure);
                };
            }
            return task;
        }
        std::deque<Task>& from = followUps_.empty() ? queue_ : followUps_;
        Task task = std::move(from.front());
        from.pop_front();
        return task;
    }

    // Runs the task with the lock released, and marks its slot when it gave
    // its result, failed, or was not started.
    void Run(Task& task, std::unique_lock<std::mutex>& lock, bool wakeOne = false) {
        Slot done;
        done.done = true;
        if (task.ticket < stopAt_) {
            lock.unlock();
            if (wakeOne) taskReady_.notify_one();
            try {
                done.result = task.run(task.ticket);
                done.done = done.result.has_value();
            } catch (...) {
                done.failure = std::current_exception();
            }
            task.run = nullptr;  // what it holds goes before the lock is taken
            LockBriefly(lock);
            if (done.failure) {
                stopAt_ = std::min(stopAt_, task.ticket + 1);
                sourceLeft_ = 0;  // the jobs not yet made would come after it
            }
        }
        if (!done.done || task.ticket < handedBack_) return;  // later, or the pool is closing
        slots_[task.ticket - handedBack_] = std::move(done);
        while (ready_ < slots_.size() && slots_[ready_].done) ++ready_;
        Changed();
        if (callerWaits_ && ready_ >= wakeAt_) WakeWithoutTheLock(resultReady_, lock);
    }

    // A thread woken while the lock is held would only wait for it again.
    static void WakeWithoutTheLock(std::condition_variable& ready,
                                   std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        ready.notify_one();
        LockBriefly(lock);
    }

    void Work() {
        struct GiveBack {
            ~GiveBack() { ReleaseThreadScratch(); }
        } giveBack;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!HasTask() && !closing_) {
                // A thread that runs out of work while results wait to be
                // handed back wakes the caller for those, not for a batch:
                // the window moves on only as they go.
                if (ready_ > 0 && wakeAt_ > ready_) {
                    wakeAt_ = ready_;
                    Changed();
                    if (callerWaits_) WakeWithoutTheLock(resultReady_, lock);
                }
                const auto hasTask = [&] { return HasTask() || closing_; };
                if (!LookAgainBriefly(lock, hasTask)) {
                    ++idle_;
                    taskReady_.wait(lock, hasTask);
                    --idle_;
                }
            }
            std::optional<Task> task = Take();
            if (!task) return;
            // Idle threads wake one another while there is more to run, so
            // that the thread that made room wakes one at most.
            Run(*task, lock, idle_ > 0 && HasTask());
        }
    }

    // On the calling thread, when the pool has no threads of its own.
    void RunQueued() {
        std::unique_lock lock(mutex_);
        while (std::optional<Task> task = Take()) Run(*task, lock);
    }

    // Hands back every result done in order, all of them taken at once, until
    // `enough` holds; waits meanwhile until a few can be taken together.
    template <typename Enough>
    void HandBackDone(Enough enough) {
        std::vector<Slot> taken;
        std::unique_lock lock = LockBriefly(mutex_);
        for (;;) {
            for (; ready_ > 0; --ready_) {
                taken.push_back(std::move(slots_.front()));
                slots_.pop_front();
                ++handedBack_;
            }
            if (!taken.empty()) {
                Changed();
                const bool wakeOne = idle_ > 0 && SourceHasRoom();
                lock.unlock();
                if (wakeOne) taskReady_.notify_one();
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
                LockBriefly(lock);
                continue;
            }
            if (enough()) return;
            if (threads_.empty()) throw std::logic_error("a job left its result to no one");
            wakeAt_ = std::clamp<std::size_t>(slots_.size(), 1, batch_);
            const auto batchReady = [&] { return ready_ >= wakeAt_; };
            if (LookAgainBriefly(lock, batchReady)) continue;
            callerWaits_ = true;
            resultReady_.wait(lock, batchReady);
            callerWaits_ = false;
        }
    }

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Under the lock: something a waiting thread may wait for has changed.
    void Changed() {
        changes_.fetch_add(1, std::memory_order_release);
    }

    // With the lock released, watches for changes a few microseconds before a
    // thread goes to sleep: the next task or result is often that close, and
    // being put to sleep and woken costs more. True once `enough` holds.
    template <typename Enough>
    bool LookAgainBriefly(std::unique_lock<std::mutex>& lock, Enough enough) {
        const auto until = std::chrono::steady_clock::now() + kLookAgain;
        while (!enough()) {
            const unsigned seen = changes_.load(std::memory_order_acquire);
            lock.unlock();
            bool changed = false;
            while (!changed && std::chrono::steady_clock::now() < until) {
                for (int i = 0; i < 16 && !changed; ++i) {
                    Pause();
                    changed = changes_.load(std::memory_order_acquire) != seen;
                }
            }
            LockBriefly(lock);
            if (!changed) return enough();
        }
        return true;
    }

    void Stop() {
        std::lock_guard lock(mutex_);
        stopAt_ = 0;
        sourceLeft_ = 0;
    }

    std::size_t ahead_ = 1;
    std::size_t batch_ = 1;  // results the caller wakes for, when as many are in flight
    HandBack handBack_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable taskReady_;    // idle threads wait here
    std::condition_variable resultReady_;  // the caller
    std::deque<Task> queue_;               // submitted, not yet started
    std::deque<Task> followUps_;           // posted, run first
    std::deque<Slot> slots_;               // of the jobs submitted and not yet handed back
    std::size_t ready_ = 0;                // the slots done at the front of slots_
    std::size_t submitted_ = 0;
    std::size_t handedBack_ = 0;
    std::size_t stopAt_ = kNever;  // no job from this one on is started
    std::size_t wakeAt_ = 1;
    std::size_t idle_ = 0;  // threads waiting for a task
    // The jobs SubmitEach makes as room comes: how many are left, and the next.
    std::function<DeferredJob(std::size_t)> make_;
    std::size_t sourceLeft_ = 0;
    std::size_t sourceNext_ = 0;
    bool callerWaits_ = false;
    bool closing_ = false;
    std::atomic<unsigned> changes_{0};  // counts the changes made under the lock
};

}  // namespace quenfrel
