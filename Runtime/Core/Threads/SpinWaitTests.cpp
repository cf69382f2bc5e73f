/*
 * Checks that a bounded spin ends early on success, uses up its budget on failure and asks nothing
 * without a budget. On one processor SpinUntil returns false at once, so the first test is skipped
 * and the second expects no looks.
 */
#include "Runtime/Core/Threads/SpinWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(SpinWait, SeesAnotherThreadsStoreWithinTheBudget)
{
    if (!spinwait::SpinningCanHelp())
        GTEST_SKIP() << "one processor: nothing spins";
    std::atomic<bool> ready{false};
    std::atomic<bool> started{false};
    std::thread setter(
        [&]
        {
            started = true;
            ready.store(true, std::memory_order_release);
        });
    // Keeps the thread's start-up time out of the spin's budget.
    while (!started)
        std::this_thread::yield();
    // Ten seconds is never reached: the store lands long before.
    EXPECT_TRUE(spinwait::SpinUntil([&] { return ready.load(std::memory_order_acquire); }, 10.0));
    setter.join();
}

TEST(SpinWait, GivesUpAfterTheBudgetAndNotLongBefore)
{
    const auto start = std::chrono::steady_clock::now();
    int looks = 0;
    EXPECT_FALSE(spinwait::SpinUntil(
        [&]
        {
            ++looks;
            return false;
        },
        0.005));
    const double spent = SecondsSince(start);
    EXPECT_LT(spent, 1.0);
    // The deadline is computed after start was taken, so a spin that gives up has spent at least
    // the 5 ms.
    if (spinwait::SpinningCanHelp())
        EXPECT_GE(spent, 0.005);
    else
        EXPECT_EQ(0, looks);
}

TEST(SpinWait, DoesNotLookWithoutABudget)
{
    int looks = 0;
    // Would answer true if asked, so a false result shows that the budget is tested first.
    auto ready = [&]
    {
        ++looks;
        return true;
    };
    EXPECT_FALSE(spinwait::SpinUntil(ready, 0.0));
    EXPECT_FALSE(spinwait::SpinUntil(ready, -1.0));
    EXPECT_EQ(0, looks);
}
} // namespace
