// Work made on several threads and taken in order: every result once, in order, never more made
// ahead than allowed, and a failure on any thread raised once the threads have stopped.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/ordered_work.h"

namespace {

TEST(RunInOrder, TakesEveryResultInOrderWithinTheBound)
{
    struct Case {
        std::size_t n;
        unsigned nThreads;
        std::size_t nAhead;
    };
    const Case cases[] = {{0, 4, 8}, {1, 4, 8}, {100, 1, 1}, {100, 2, 1}, {100, 4, 3}, {500, 8, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " results, " + std::to_string(c.nThreads) + " threads, " +
                     std::to_string(c.nAhead) + " ahead");
        std::atomic<std::size_t> nTaken{0};
        std::atomic<bool> bPastTheBound{false};
        std::vector<std::size_t> taken;
        RunInOrder(
            c.n, c.nThreads, c.nAhead,
            [&](std::size_t i) {
                // Result nTaken may be in take already, where it counts as taken.
                if (i > nTaken.load() + c.nAhead)
                    bPastTheBound = true;
                return i * 3 + 1;
            },
            [&](std::size_t i, std::size_t result) {
                EXPECT_EQ(result, i * 3 + 1);
                taken.push_back(i);
                nTaken = i + 1;
            });
        ASSERT_EQ(taken.size(), c.n);
        for (std::size_t i = 0; i < c.n; ++i)
            EXPECT_EQ(taken[i], i);
        EXPECT_FALSE(bPastTheBound);
    }
}

TEST(RunInOrder, RaisesTheFirstFailureOfMakeOrTake)
{
    for (const unsigned nThreads : {1u, 4u}) {
        for (const bool bInTake : {false, true}) {
            SCOPED_TRACE(std::to_string(nThreads) + " threads, failing in " + (bInTake ? "take" : "make"));
            std::vector<std::size_t> taken;
            try {
                RunInOrder(
                    200, nThreads, 8,
                    [&](std::size_t i) {
                        if (!bInTake && i == 50)
                            throw std::runtime_error("make 50");
                        return i;
                    },
                    [&](std::size_t i, std::size_t) {
                        if (bInTake && i == 50)
                            throw std::runtime_error("take 50");
                        taken.push_back(i);
                    });
                ADD_FAILURE() << "no failure raised";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), bInTake ? "take 50" : "make 50");
            }
            // Nothing past the failure was taken.
            ASSERT_LE(taken.size(), 50u);
            for (std::size_t i = 0; i < taken.size(); ++i)
                EXPECT_EQ(taken[i], i);
        }
    }
}

}  // namespace
