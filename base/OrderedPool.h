// Runs jobs on a few threads and hands their results back on the calling
// thread in the order the jobs were submitted, so that what comes of them is
// the same for any number of threads. The first job that throws stops the
// pool: no job submitted after it is started, the results before it are still
// handed back, and then its exception passes on from Submit or Finish. The
// pool's threads give back their scratch memory (ThreadScratch.h) as they end.
//
// A job may leave its result to a follow-up (SubmitDeferred, Post): a step
// that another job's end makes ready runs on the first free thread instead of
// a thread waiting for it.
//
// How: each job has a ticket, its place in the order, and a slot in a ring of
// as many slots as jobs may be in flight. A thread takes the next ticket with
// one atomic step, and a finished job marks its slot done; the caller hands the
// done slots back from the front of the ring. No lock is shared by the jobs:
// only follow-ups pass through a short one. A thread sleeps only when there is
// nothing to take, and is woken only when there is; the caller sleeps only
// while the front job runs, and is woken by its end (IdleThreads.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/BriefLock.h"
#include "base/IdleThreads.h"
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
    // submitted; more than 64 are 64. At most `ahead` jobs are submitted and
    // not yet handed back; Submit waits meanwhile. Ahead may widen that to
    // `mostAhead` later. A thread the system refuses to start is done
    // without: the jobs run on the threads there are, at least the caller's.
    OrderedPool(unsigned threads, std::size_t ahead, HandBack handBack, std::size_t mostAhead = 0)
        : handBack_(std::move(handBack)),
          capacity_(std::bit_ceil(std::max<std::size_t>({1, ahead, mostAhead}))),
          ring_(std::make_unique<Slot[]>(capacity_)),
          idle_(threads) {
        ahead_.store(std::clamp<std::size_t>(ahead, 1, capacity_));
        for (std::size_t i = 0; threads > 1 && i < idle_.Places(); ++i) {
            try {
                threads_.emplace_back([this, i] { Work(i); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    // Jobs not yet started are dropped; those running are waited for.
    ~OrderedPool() {
        stopAt_.store(0);
        closing_.store(true);
        idle_.WakeAll();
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
        if (eachLeft_ > 0) throw std::logic_error("jobs are still being made");
        HandBackDone([&] { return published_ - handedBack_.load() < ahead_.load(); });
        const Ticket ticket = published_;
        ring_[ticket & (capacity_ - 1)].job = std::move(job);
        Publish(ticket + 1);
        if (threads_.empty()) {
            RunWhatThereIs();
            HandBackDone([&] { return handedBack_.load() > ticket; });
        }
    }

    // Jobs 0 to `count` - 1, each made by `make(index)` on the thread that
    // takes it, so that none waits for the caller to hand it the next: `make`
    // may run on several threads at once, each index once. Then as Finish.
    void SubmitEach(std::size_t count, std::function<DeferredJob(std::size_t index)> make) {
        if (eachLeft_ > 0) throw std::logic_error("jobs are still being made");
        make_ = std::move(make);
        eachFirst_ = published_;
        eachLeft_ = count;
        Publish(published_ + count);
        if (threads_.empty()) {
            while (handedBack_.load() < published_) {
                RunWhatThereIs();
                HandBackDone([&] { return handedBack_.load() == takenTickets_.load(); });
            }
        }
        Finish();
    }

    // From a job or a follow-up, on any thread: `followUp` gives the result
    // of the job of `ticket`, which left it. It runs before any job not yet
    // started; its exception is that job's.
    void Post(Ticket ticket, Job followUp) {
        {
            const std::unique_lock lock = LockBriefly(followMutex_);
            followUps_.push_back({ticket, [followUp = std::move(followUp)](Ticket) {
                                      return std::optional<Result>(followUp());
                                  }});
            followUpsWaiting_.store(followUps_.size());
        }
        WakeThreads(1);
    }

    // On the calling thread (a hand-back may call it): from now on at most
    // `ahead` jobs are in flight, never more than the pool was made for.
    void Ahead(std::size_t ahead) {
        const std::size_t now = std::clamp<std::size_t>(ahead, 1, capacity_);
        const std::size_t was = ahead_.exchange(now);
        if (now > was) WakeThreads(now - was);
    }

    // Waits for every job submitted and hands back its result.
    void Finish() {
        HandBackDone([&] { return handedBack_.load() == published_; });
        eachLeft_ = 0;
        make_ = nullptr;
    }

private:
    enum State : std::uint32_t { kOpen, kDone };
    // A ticket's place in the ring: the job the caller submitted, then what
    // came of it. Slots on lines of their own, since neighbours end on
    // different threads.
    struct alignas(64) Slot {
        std::atomic<std::uint32_t> state{kOpen};
        DeferredJob job;
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    struct FollowUp {
        Ticket ticket;
        DeferredJob run;
    };
    struct Taken {
        std::optional<Result> result;
        std::exception_ptr failure;
    };
    static constexpr Ticket kNever = std::numeric_limits<Ticket>::max();
    static constexpr std::chrono::microseconds kLookAgain{20};

    // The caller's: tickets below `end` may be taken.
    void Publish(Ticket end) {
        const Ticket before = std::exchange(published_, end);
        publishedForThreads_.store(end);
        WakeThreads(end - before);
    }

    // The tickets below this may start: those published, within the window.
    Ticket TakeableEnd() const {
        return std::min(publishedForThreads_.load(), handedBack_.load() + ahead_.load());
    }

    // The next ticket that may start, taken; nothing when there is none.
    std::optional<Ticket> TakeTicket() {
        Ticket next = takenTickets_.load();
        for (;;) {
            if (next >= TakeableEnd()) return std::nullopt;
            if (takenTickets_.compare_exchange_weak(next, next + 1)) return next;
        }
    }

    bool HasWork() const {
        return followUpsWaiting_.load() > 0 || takenTickets_.load() < TakeableEnd();
    }

    // One follow-up or one job run, follow-ups first; false when there was neither.
    bool RunOne() {
        if (followUpsWaiting_.load() > 0) {
            std::optional<FollowUp> followUp;
            {
                const std::unique_lock lock = LockBriefly(followMutex_);
                if (!followUps_.empty()) {
                    followUp = std::move(followUps_.front());
                    followUps_.pop_front();
                    followUpsWaiting_.store(followUps_.size());
                }
            }
            if (followUp) {
                Run(followUp->ticket, followUp->run);
                return true;
            }
        }
        const std::optional<Ticket> ticket = TakeTicket();
        if (!ticket) return false;
        // Threads asleep wake one another while there is more to take, so
        // that the one who made room wakes one at most.
        if (HasWork()) WakeThreads(1);
        RunJob(*ticket);
        return true;
    }

    void RunJob(Ticket ticket) {
        Slot& slot = ring_[ticket & (capacity_ - 1)];
        DeferredJob job = std::move(slot.job);
        slot.job = nullptr;
        // A job of SubmitEach is made on the thread that takes it.
        if (!job) job = [this](Ticket taken) { return make_(taken - eachFirst_)(taken); };
        Run(ticket, job);
    }

    // Runs the job or follow-up of `ticket` unless the pool stopped before
    // it, and ends the ticket once it gives its result or fails. What the job
    // holds goes before its result is handed back.
    void Run(Ticket ticket, DeferredJob& job) {
        std::optional<Result> result;
        std::exception_ptr failure;
        const bool started = ticket < stopAt_.load();
        if (started) {
            try {
                result = job(ticket);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        job = nullptr;
        if (!started || result || failure) End(ticket, std::move(result), std::move(failure));
    }

    // The job of `ticket` ended: with its result, its failure, or not started.
    void End(Ticket ticket, std::optional<Result> result, std::exception_ptr failure) {
        Slot& slot = ring_[ticket & (capacity_ - 1)];
        if (failure) {
            Ticket stop = stopAt_.load();
            while (ticket + 1 < stop && !stopAt_.compare_exchange_weak(stop, ticket + 1)) {
            }
        }
        slot.result = std::move(result);
        slot.failure = std::move(failure);
        slot.state.store(kDone);
        if (callerWaitsFor_.load() == ticket) callerIdle_.Wake(1);
    }

    // Wakes up to `count` sleeping threads, once something they may take has come.
    void WakeThreads(std::size_t count) { idle_.Wake(count); }

    void Work(std::size_t index) {
        struct GiveBack {
            ~GiveBack() { ReleaseThreadScratch(); }
        } giveBack;
        while (!closing_.load()) {
            if (RunOne()) continue;
            // The next ticket is often a few microseconds away, and being put
            // to sleep and woken costs more.
            const auto canGoOn = [&] { return HasWork() || closing_.load(); };
            if (!LookAgainBriefly(canGoOn)) idle_.Sleep(index, canGoOn);
        }
    }

    // On the calling thread, when the pool has no threads of its own.
    void RunWhatThereIs() {
        while (RunOne()) {
        }
    }

    // Hands back every result done in order, until `enough` holds; waits
    // meanwhile for the front job to end.
    template <typename Enough>
    void HandBackDone(Enough enough) {
        std::vector<Taken> taken;  // a hand-back may submit, and come here again
        for (;;) {
            Ticket front = handedBack_.load();
            taken.clear();
            for (; front < published_; ++front) {
                Slot& slot = ring_[front & (capacity_ - 1)];
                if (slot.state.load() != kDone) break;
                taken.push_back({std::move(slot.result), std::move(slot.failure)});
                slot.result.reset();
                slot.failure = nullptr;
                slot.state.store(kOpen);
            }
            // The places of the results taken open to the next jobs at once.
            if (!taken.empty()) {
                handedBack_.store(front);
                WakeThreads(taken.size());
            }
            for (Taken& done : taken) {
                if (done.failure) {
                    Stop();
                    std::rethrow_exception(done.failure);
                }
                if (!done.result) throw std::logic_error("a job was dropped");
                try {
                    handBack_(*done.result);
                } catch (...) {
                    Stop();
                    throw;
                }
            }
            if (!taken.empty()) continue;
            if (enough()) return;
            if (threads_.empty()) throw std::logic_error("a job left its result to no one");
            WaitForTheEndOf(front);
        }
    }

    void WaitForTheEndOf(Ticket ticket) {
        std::atomic<std::uint32_t>& state = ring_[ticket & (capacity_ - 1)].state;
        const auto ended = [&] { return state.load() == kDone; };
        if (LookAgainBriefly(ended)) return;
        callerWaitsFor_.store(ticket);
        callerIdle_.Sleep(0, ended);
        callerWaitsFor_.store(kNever);
    }

    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    // Watches for `enough` a few microseconds before a thread goes to sleep.
    template <typename Enough>
    static bool LookAgainBriefly(Enough enough) {
        const auto until = std::chrono::steady_clock::now() + kLookAgain;
        do {
            for (int i = 0; i < 16; ++i) {
                if (enough()) return true;
                Pause();
            }
        } while (std::chrono::steady_clock::now() < until);
        return enough();
    }

    void Stop() {
        stopAt_.store(0);
    }

    HandBack handBack_;
    const std::size_t capacity_;  // slots in the ring: a power of two
    std::unique_ptr<Slot[]> ring_;
    std::vector<std::thread> threads_;
    // The caller's own.
    Ticket published_ = 0;
    std::size_t eachLeft_ = 0;  // SubmitEach is under way
    Ticket eachFirst_ = 0;      // the ticket of its index 0
    std::function<DeferredJob(std::size_t)> make_;
    // Shared, each on a line of its own: read by every thread, written by few.
    alignas(64) std::atomic<Ticket> takenTickets_{0};  // the tickets threads have taken
    alignas(64) std::atomic<Ticket> publishedForThreads_{0};
    alignas(64) std::atomic<Ticket> handedBack_{0};
    alignas(64) std::atomic<std::size_t> ahead_{1};
    alignas(64) std::atomic<Ticket> stopAt_{kNever};  // no job from this one on is started
    IdleThreads idle_;           // the pool's threads, when there is nothing to take
    IdleThreads callerIdle_{1};  // the caller, while the front job runs
    alignas(64) std::atomic<Ticket> callerWaitsFor_{kNever};
    alignas(64) std::atomic<bool> closing_{false};
    alignas(64) std::mutex followMutex_;
    std::deque<FollowUp> followUps_;
    std::atomic<std::size_t> followUpsWaiting_{0};
};

}  // namespace quenfrel
