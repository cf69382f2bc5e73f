#include "Runtime/Core/Allocator/HeapLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
TEST(HeapLock, IsRecursiveForItsHolderAndExclusiveForOthers)
{
    HeapLock lock;
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    lock.Lock();
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);

    // Still held after two of the three releases.
    lock.Unlock();
    lock.Unlock();
    std::thread([&] { otherGotIt = lock.TryLock(); }).join();
    EXPECT_FALSE(otherGotIt);

    lock.Unlock();
    std::thread(
        [&]
        {
            otherGotIt = lock.TryLock();
            if (otherGotIt)
                lock.Unlock();
        })
        .join();
    EXPECT_TRUE(otherGotIt);
}

// Threads that spin, threads that sleep, and holders that are slow (as when
// preempted): every increment lands, and nobody is left asleep at the end.
struct Case
{
    const char* name;
    int threads;
    int rounds;
    // Every this many rounds a holder sleeps inside the lock (0: never).
    int slowHolderEvery;
};

class HeapLockContention : public ::testing::TestWithParam<Case>
{
};

TEST_P(HeapLockContention, EveryIncrementLandsAndEveryWaiterWakes)
{
    const Case c = GetParam();
    HeapLock lock;
    long counter = 0;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < c.threads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < c.rounds; ++i)
                {
                    HeapLockScope scope(lock);
                    // Nested taking, as a heap's reallocation does.
                    HeapLockScope again(lock);
                    ++counter;
                    if (c.slowHolderEvery && (i + t) % c.slowHolderEvery == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
                finished.fetch_add(1);
            });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(long(c.threads) * c.rounds, counter);
    EXPECT_EQ(c.threads, finished.load());
}

INSTANTIATE_TEST_SUITE_P(Cases, HeapLockContention,
                         ::testing::Values(Case{"TwoThreadsShortHolds", 2, 200000, 0},
                                           Case{"EightThreadsShortHolds", 8, 50000, 0},
                                           Case{"EightThreadsWithSlowHolders", 8, 400, 50},
                                           Case{"SixteenThreadsAlwaysSlow", 16, 20, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A holder that keeps the lock long enough for every waiter to fall asleep;
// then each waiter takes it in turn. A waiter woken and then beaten to the
// lock by a spinner must still leave the sleepers' mark, or one of them
// would sleep for ever.
TEST(HeapLock, SleepersAreAllWokenOneAfterAnother)
{
    HeapLock lock;
    std::atomic<int> done{0};
    lock.Lock();
    std::vector<std::thread> waiters;
    for (int t = 0; t < 6; ++t)
    {
        waiters.emplace_back(
            [&]
            {
                for (int i = 0; i < 50; ++i)
                {
                    HeapLockScope scope(lock);
                    if (i % 10 == 0)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                done.fetch_add(1);
            });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(0, done.load());
    lock.Unlock();
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(6, done.load());
}
} // namespace
