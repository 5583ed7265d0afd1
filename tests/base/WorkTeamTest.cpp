// The team's steps: every part kept once whichever member computed it, and a
// member held up in a part does not hold up the step.
#include "base/WorkTeam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quenfrel {
namespace {

// Squares each part's number into the member's scratch; keeps it in `kept`.
class Squares final : public WorkTeam::Step {
public:
    Squares(std::size_t members, std::vector<long>& kept, std::vector<int>& keeps)
        : scratch_(members), kept_(kept), keeps_(keeps) {}

    void Compute(std::size_t part, std::size_t member) noexcept override {
        scratch_[member] = static_cast<long>(part * part);
    }
    void Keep(std::size_t part, std::size_t member) noexcept override {
        kept_[part] = scratch_[member];
        ++keeps_[part];
    }

private:
    std::vector<long> scratch_;
    std::vector<long>& kept_;
    std::vector<int>& keeps_;
};

// Runs `work(member)` on a thread of its own for each member.
void RunTogether(std::size_t members, const std::function<void(std::size_t)>& work) {
    std::vector<std::thread> threads;
    for (std::size_t member = 0; member < members; ++member)
        threads.emplace_back([&work, member] { work(member); });
    for (std::thread& thread : threads) thread.join();
}

TEST(WorkTeam, KeepsEveryPartOnceInEveryStep) {
    for (std::size_t members : {1u, 2u, 5u}) {
        SCOPED_TRACE(members);
        WorkTeam team(members);
        std::vector<std::vector<long>> kept(40);
        std::vector<std::vector<int>> keeps(40);
        RunTogether(members, [&](std::size_t member) {
            team.Join(member, [&] {
                for (std::size_t step = 0; step < kept.size(); ++step) {
                    kept[step].assign(step * 7 + 1, -1);
                    keeps[step].assign(step * 7 + 1, 0);
                    team.ForEach(kept[step].size(),
                                 std::make_shared<Squares>(members, kept[step], keeps[step]));
                    // Everything kept is seen by the leader once the step returns.
                    for (std::size_t part = 0; part < kept[step].size(); ++part) {
                        ASSERT_EQ(kept[step][part], static_cast<long>(part * part));
                        ASSERT_EQ(keeps[step][part], 1);
                    }
                }
            });
        });
    }
}

// Member 1's first part does not end until the step is over: the others
// compute that part too, and the step ends without it.
class HeldUp final : public WorkTeam::Step {
public:
    HeldUp(std::vector<int>& kept, std::atomic<bool>& over) : kept_(kept), over_(over) {}

    void Compute(std::size_t, std::size_t member) noexcept override {
        if (member == 1 && !heldOnce_.exchange(true)) {
            while (!over_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void Keep(std::size_t part, std::size_t member) noexcept override { kept_[part] = int(member); }
    bool Held() const { return heldOnce_.load(); }

private:
    std::atomic<bool> heldOnce_{false};
    std::vector<int>& kept_;
    std::atomic<bool>& over_;
};

TEST(WorkTeam, AStepEndsWhileAMemberIsHeldUp) {
    WorkTeam team(3);
    std::vector<int> kept(64, -1);
    std::atomic<bool> over{false};
    RunTogether(3, [&](std::size_t member) {
        team.Join(member, [&] {
            // Member 1 may come late and find the parts done: until it takes
            // one, there is nothing to show. On a busy machine the system
            // may keep it off its core for many steps, so the steps go on
            // for a while rather than a number of times.
            bool shown = false;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!shown && std::chrono::steady_clock::now() < giveUp) {
                std::fill(kept.begin(), kept.end(), -1);
                auto step = std::make_shared<HeldUp>(kept, over);
                team.ForEach(kept.size(), step);
                for (int owner : kept) EXPECT_NE(owner, -1);
                shown = step->Held();  // member 1 is in its part still
            }
            over = true;
            EXPECT_TRUE(shown);
        });
    });
}

// Each part's value in part order, whichever member made it; a part that
// throws passes its exception on to the leader, and the team goes on.
TEST(WorkTeam, GivesEachPartsValueInOrder) {
    for (std::size_t members : {1u, 4u}) {
        SCOPED_TRACE(members);
        WorkTeam team(members);
        RunTogether(members, [&](std::size_t member) {
            team.Join(member, [&] {
                for (std::size_t parts : {0u, 1u, 3u, 50u}) {
                    const std::vector<std::vector<int>> values =
                        team.Values<std::vector<int>>(parts, [](std::size_t part, std::size_t) {
                            return std::vector<int>(part, int(part));
                        });
                    ASSERT_EQ(values.size(), parts);
                    for (std::size_t part = 0; part < parts; ++part)
                        EXPECT_EQ(values[part], std::vector<int>(part, int(part)));
                }
                const auto failing = [](std::size_t part, std::size_t) {
                    if (part == 5) throw std::runtime_error("part 5 failed");
                    return int(part);
                };
                EXPECT_THROW(team.Values<int>(9, failing), std::runtime_error);
                EXPECT_EQ(team.Values<int>(2, failing), (std::vector<int>{0, 1}));
            });
        });
    }
}

TEST(WorkTeam, PassesOnTheLeadersException) {
    WorkTeam team(3);
    std::vector<bool> threw(3);
    RunTogether(3, [&](std::size_t member) {
        try {
            team.Join(member, [] { throw std::runtime_error("lead failed"); });
        } catch (const std::runtime_error&) {
            threw[member] = true;
        }
    });
    EXPECT_EQ(threw, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace quenfrel
