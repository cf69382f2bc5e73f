// The solver's "EnlightenWorker" thread group: start-up, dispatches and
// stopping.

#include "Runtime/GI/Enlighten/GIThreadGroup.h"

#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace GIThreadGroupTests
{
// Each piece of work adds its thread's index plus one.
struct CountingWorker : Enlighten::IWorker
{
    std::atomic<int> remaining{0};
    std::atomic<int> sum{0};
    bool DoWork(int threadIndex) override
    {
        // The value before the subtraction decides: from 10, the calls that see 10 down to 1 each
        // do a piece. Threads that come too late still subtract, so the counter can end below
        // zero.
        if (remaining.fetch_sub(1) <= 0)
            return false;
        sum.fetch_add(threadIndex + 1);
        return remaining.load() > 0;
    }
};

// The worker is shared by all entries and must outlive the dispatch. The entries differ only in
// the thread index.
std::vector<Enlighten::WorkParameters> ParametersFor(Enlighten::IWorker& worker, int threads)
{
    std::vector<Enlighten::WorkParameters> parameters(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i)
    {
        parameters[size_t(i)].m_Worker = &worker;
        parameters[size_t(i)].m_ThreadIndex = i;
    }
    return parameters;
}

TEST(GIThreadGroup, OneThreadSaysSoAndRunsEveryPieceOfWork)
{
    GIThreadGroup* group = CreateGIThreadGroup(1);
    EXPECT_EQ(group->GetStartedThreadCount(), 0u);
    bool started = false;
    const std::string text = CaptureStdout([&] { started = group->Initialise(); });
    ASSERT_TRUE(started);
    EXPECT_NE(text.find("Setting up 1 worker threads for Enlighten.\n"), std::string::npos);
    EXPECT_EQ(group->GetStartedThreadCount(), 1u);
    CountingWorker worker;
    worker.remaining = 10;
    std::vector<Enlighten::WorkParameters> parameters = ParametersFor(worker, 1);
    EXPECT_TRUE(group->Execute(parameters.data()));
    // The only thread has index 0 and adds 1 a piece, so ten pieces give exactly 10.
    EXPECT_EQ(worker.sum.load(), 10);
    group->Shutdown();
    EXPECT_EQ(group->GetStartedThreadCount(), 0u);
    group->Release();
}

TEST(GIThreadGroup, InitialisingTwiceReplacesTheThreadsAndDispatchesFollowOneAnother)
{
    GIThreadGroup* group = CreateGIThreadGroup(4);
    ASSERT_TRUE(group->Initialise());
    // Runs while the first four threads are alive; the count below must be 4, not 8.
    ASSERT_TRUE(group->Initialise());
    EXPECT_EQ(group->GetStartedThreadCount(), 4u);
    for (int round = 0; round < 20; ++round)
    {
        // A new worker on the stack each round, so a thread still busy after Execute returned
        // would touch a dead object.
        CountingWorker worker;
        worker.remaining = 100;
        std::vector<Enlighten::WorkParameters> parameters = ParametersFor(worker, 4);
        ASSERT_TRUE(group->Execute(parameters.data()));
        // Every piece ran before Execute returned.
        EXPECT_LE(worker.remaining.load(), 0);
        // A piece adds 1 to 4 depending on which thread took it, so 100 pieces give between 100
        // and 400.
        EXPECT_GE(worker.sum.load(), 100);
    }
    // No Shutdown first: the destructor stops the threads.
    group->Release();
}

TEST(GIThreadGroup, NoThreadsDispatchNothing)
{
    GIThreadGroup* group = CreateGIThreadGroup(0);
    ASSERT_TRUE(group->Initialise());
    CountingWorker worker;
    worker.remaining = 3;
    // Null is allowed here because a group without threads returns before it reads the parameters.
    EXPECT_FALSE(group->Execute(nullptr));
    EXPECT_EQ(worker.sum.load(), 0);
    group->Release();

    // Shutting down a group whose threads never started stops nothing.
    GIThreadGroup* idle = CreateGIThreadGroup(2);
    idle->Shutdown();
    EXPECT_EQ(idle->GetStartedThreadCount(), 0u);
    idle->Release();
}
} // namespace GIThreadGroupTests
