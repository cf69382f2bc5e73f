/*
 * Runs the semaphore, the recursive mutex and the object map lock against real threads. Plain
 * variables written by a thread are read only after its join, which orders the accesses.
 */
#include "Runtime/Core/Threads/Semaphore.h"

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Core/Threads/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(Semaphore, CountsSignalsAndWaitBlocksUntilOneArrives)
{
    Semaphore semaphore;
    // Signals given before the waits are banked.
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    std::atomic<bool> woke{false};
    std::thread waiter(
        [&]
        {
            semaphore.WaitForSignal();
            woke = true;
        });
    // The count is back at 0 here, two signals less two waits. A waiter that starts late still
    // leaves woke false, so a slow machine cannot fail this check.
    Thread::Sleep(0.02);
    EXPECT_FALSE(woke.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woke.load());

    // A try takes a banked count and never waits for one.
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    semaphore.Signal();
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    // Starts true, so the false expected below can only come from the other thread's refused
    // TryLock.
    bool otherGotIt = true;
    std::thread other([&] { otherGotIt = mutex.TryLock(); });
    other.join();
    EXPECT_FALSE(otherGotIt);
    // Lock and TryLock each took one level; after a single Unlock the mutex would still be owned
    // and the next thread refused.
    mutex.Unlock();
    mutex.Unlock();
    std::thread again(
        [&]
        {
            otherGotIt = mutex.TryLock();
            if (otherGotIt)
                mutex.Unlock();
        });
    again.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ObjectMapLock, GuardsAcrossThreadsAndMayBeTakenAgainByItsOwner)
{
    int counter = 0;
    auto work = [&]
    {
        for (int i = 0; i < 10000; ++i)
        {
            LockObjectMap();
            LockObjectMap();
            // A plain int: only the lock keeps increments from being lost, 2 x 10000 = 20000.
            ++counter;
            UnlockObjectMap();
            UnlockObjectMap();
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 20000);
}
