// The threads of one task that has steps to share, all running at once: one
// leads, running the task; where a step can be shared out, it hands the step's
// parts to the whole team and goes on once every part is done. Between steps
// the others stay awake a moment and then sleep, so that a step costs one
// wake-up for all of them, not one thread waking the next. A member the system
// holds up does not hold up the step: once the others run out of parts, they
// do its part again and the first to finish a part keeps it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quenfrel {

class WorkTeam {
public:
    // A step's parts. `Compute` may run more than once for a part, on several
    // members at once and even after the step is over, so it reads only what
    // the step holds and writes only the member's own scratch. `Keep` takes a
    // part's result from the scratch of the first member to compute it, once
    // a part, before the step ends. Neither throws.
    class Step {
    public:
        virtual ~Step() = default;
        virtual void Compute(std::size_t part, std::size_t member) noexcept = 0;
        virtual void Keep(std::size_t part, std::size_t member) noexcept = 0;
    };

    explicit WorkTeam(std::size_t members) : members_(members) {}
    std::size_t Members() const { return members_; }

    // Called on each member at the same time, `member` from 0 to Members() -
    // 1: member 0 runs `lead`, the others take the parts of its steps until it
    // returns or throws (its exception passes on from its own call).
    void Join(std::size_t member, const std::function<void()>& lead) {
        if (member != 0) return Serve(member);
        struct Ending {
            WorkTeam& team;
            ~Ending() { team.End(); }
        } ending{*this};
        lead();
    }

    // On the leader: every part of `step` from 0 to `parts` - 1 computed and
    // kept; returns once all are.
    void ForEach(std::size_t parts, std::shared_ptr<Step> step) {
        const auto run = std::make_shared<Run>(std::move(step), parts);
        {
            const std::lock_guard lock(mutex_);
            run_ = run;
            generation_.fetch_add(1);
        }
        stepReady_.notify_all();
        Take(*run, 0);
        std::unique_lock lock(mutex_);
        allKept_.wait(lock, [&] { return run->kept.load() == parts; });
        run_ = nullptr;
    }

    // On the leader: `compute(part, member)` for every part from 0 to `parts` -
    // 1, returned in part order; a part's exception passes on. `compute` is
    // held by the step and may run as Compute does (more than once, late), so
    // it holds what it reads, and writes only what is the member's own.
    template <typename Value, typename Computes>
    std::vector<Value> Values(std::size_t parts, Computes compute) {
        auto step =
            std::make_shared<ValueStep<Value, Computes>>(std::move(compute), members_, parts);
        ForEach(parts, step);
        for (std::exception_ptr& failure : step->failures)
            if (failure) std::rethrow_exception(failure);
        return std::move(step->values);
    }

private:
    template <typename Value, typename Computes>
    class ValueStep final : public Step {
    public:
        ValueStep(Computes compute, std::size_t members, std::size_t parts)
            : values(parts), failures(parts), compute_(std::move(compute)), computed_(members) {}
        void Compute(std::size_t part, std::size_t member) noexcept override {
            Computed& computed = computed_[member];
            try {
                computed.value = compute_(part, member);
            } catch (...) {
                computed.failure = std::current_exception();
            }
        }
        void Keep(std::size_t part, std::size_t member) noexcept override {
            Computed& computed = computed_[member];
            values[part] = std::move(computed.value);
            failures[part] = std::exchange(computed.failure, nullptr);
        }

        std::vector<Value> values;                 // per part, once kept
        std::vector<std::exception_ptr> failures;  // the same

    private:
        struct Computed {
            Value value{};
            std::exception_ptr failure;
        };
        const Computes compute_;
        std::vector<Computed> computed_;  // per member
    };

    struct Run {
        Run(std::shared_ptr<Step> s, std::size_t n)
            : step(std::move(s)), parts(n), states(new std::atomic<bool>[n]) {
            for (std::size_t part = 0; part < n; ++part) states[part].store(false);
        }
        const std::shared_ptr<Step> step;
        const std::size_t parts;
        std::unique_ptr<std::atomic<bool>[]> states;  // true once a part is kept
        std::atomic<std::size_t> next{0};             // the next part no one has begun
        std::atomic<std::size_t> kept{0};
    };

    // Yields before a member sleeps or helps with the parts others hold:
    // longer than a part takes, a few hundred microseconds in all.
    static constexpr int kWakefulTries = 512;

    void Take(Run& run, std::size_t member) {
        for (std::size_t part; (part = run.next.fetch_add(1)) < run.parts;)
            Finish(run, part, member);
        for (int tries = 0; tries < kWakefulTries && run.kept.load() < run.parts; ++tries)
            std::this_thread::yield();
        // Parts still open now are held by a member the system put off.
        for (std::size_t part = 0; part < run.parts && run.kept.load() < run.parts; ++part)
            if (!run.states[part].load()) Finish(run, part, member);
    }

    void Finish(Run& run, std::size_t part, std::size_t member) {
        run.step->Compute(part, member);
        if (run.states[part].exchange(true)) return;  // another member kept it first
        run.step->Keep(part, member);
        if (run.kept.fetch_add(1) + 1 == run.parts) {
            const std::lock_guard lock(mutex_);
            allKept_.notify_all();
        }
    }

    void Serve(std::size_t member) {
        std::uint64_t seen = 0;
        for (;;) {
            for (int tries = 0;
                 tries < kWakefulTries && generation_.load() == seen && !ended_.load(); ++tries)
                std::this_thread::yield();
            std::shared_ptr<Run> run;
            {
                std::unique_lock lock(mutex_);
                stepReady_.wait(lock, [&] { return ended_.load() || generation_.load() != seen; });
                if (ended_.load()) return;
                seen = generation_.load();
                run = run_;
            }
            if (run) Take(*run, member);  // none when that step is over
        }
    }

    void End() {
        {
            const std::lock_guard lock(mutex_);
            ended_.store(true);
        }
        stepReady_.notify_all();
    }

    const std::size_t members_;
    std::mutex mutex_;
    std::condition_variable stepReady_;         // the members wait here for a step
    std::condition_variable allKept_;           // the leader, for a step's last part
    std::shared_ptr<Run> run_;                  // the step in hand
    std::atomic<std::uint64_t> generation_{0};  // one more for each step
    std::atomic<bool> ended_{false};
};

}  // namespace quenfrel
