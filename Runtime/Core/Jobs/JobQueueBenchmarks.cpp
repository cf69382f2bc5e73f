// The job queue beside a plain std::thread pool (one mutex, one condition
// variable, a FIFO of tasks) with the same number of workers, doing the same
// work; "ratio" is engine time / pool time.
#include "Runtime/Core/Jobs/JobBlocks.h"
#include "Runtime/Core/Jobs/JobQueue.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
unsigned WorkerCount()
{
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 1 ? hardware - 1 : 1;
}

class PlainThreadPool
{
public:
    typedef void (*Task)(void* userData, unsigned index);

    explicit PlainThreadPool(unsigned workers)
    {
        for (unsigned i = 0; i < workers; ++i)
            m_Workers.emplace_back([this] { Work(); });
    }
    ~PlainThreadPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Stop = true;
        }
        m_WorkReady.notify_all();
        for (auto& worker : m_Workers)
            worker.join();
    }

    void Submit(Task task, void* userData, unsigned index)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Tasks.push_back(Entry{task, userData, index});
            ++m_Pending;
        }
        m_WorkReady.notify_one();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_AllDone.wait(lock, [this] { return m_Pending == 0; });
    }

private:
    struct Entry
    {
        Task task;
        void* userData;
        unsigned index;
    };

    void Work()
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        for (;;)
        {
            m_WorkReady.wait(lock, [this] { return m_Stop || !m_Tasks.empty(); });
            if (m_Tasks.empty())
                return;
            Entry entry = m_Tasks.front();
            m_Tasks.pop_front();
            lock.unlock();
            entry.task(entry.userData, entry.index);
            lock.lock();
            if (--m_Pending == 0)
                m_AllDone.notify_all();
        }
    }

    std::mutex m_Lock;
    std::condition_variable m_WorkReady;
    std::condition_variable m_AllDone;
    std::deque<Entry> m_Tasks;
    size_t m_Pending = 0;
    bool m_Stop = false;
    std::vector<std::thread> m_Workers;
};

template <typename Engine, typename Pool> void RunBeside(benchmark::State& state, Engine engine, Pool pool)
{
    double engineSeconds = 0, poolSeconds = 0;
    for (auto _ : state)
    {
        auto t0 = std::chrono::steady_clock::now();
        engine();
        auto t1 = std::chrono::steady_clock::now();
        pool();
        auto t2 = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(t1 - t0).count();
        poolSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["ratio"] = poolSeconds > 0 ? engineSeconds / poolSeconds : 0;
    state.counters["workers"] = WorkerCount();
}

void EmptyJob(void*) {}

void EmptyTask(void*, unsigned) {}

void BM_TenThousandEmptyJobs(benchmark::State& state)
{
    const int kJobs = 10000;
    JobQueue queue(WorkerCount(), -1, JobQueue::kJobQueueFlagsDefault, "Benchmark Jobs", "Benchmark Worker");
    PlainThreadPool pool(WorkerCount());
    std::vector<JobGroupID> ids(kJobs);
    RunBeside(
        state,
        [&]
        {
            for (int i = 0; i < kJobs; ++i)
                ids[i] = queue.ScheduleJob(&EmptyJob, nullptr, JobGroupID(), kNormalJobPriority);
            for (int i = 0; i < kJobs; ++i)
                queue.WaitForJobGroup(ids[i], false);
        },
        [&]
        {
            for (int i = 0; i < kJobs; ++i)
                pool.Submit(&EmptyTask, nullptr, unsigned(i));
            pool.WaitIdle();
        });
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_TenThousandEmptyJobs)->Unit(benchmark::kMillisecond);

struct ForEachWork
{
    static const unsigned kItems = 1000000;
    std::vector<float> input;
    std::vector<float> output;
    BlockRange blocks[16];
    unsigned blockCount;
};

void ProcessBlock(void* userData, unsigned block)
{
    ForEachWork* work = static_cast<ForEachWork*>(userData);
    const BlockRange& range = work->blocks[block];
    const float* in = work->input.data();
    float* out = work->output.data();
    for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        out[i] = std::sqrt(in[i]) * 1.5f + in[i] * 0.25f;
}

void BM_ParallelForEachOfAMillionItems(benchmark::State& state)
{
    JobQueue queue(WorkerCount(), -1, JobQueue::kJobQueueFlagsDefault, "Benchmark Jobs", "Benchmark Worker");
    PlainThreadPool pool(WorkerCount());
    auto work = std::make_unique<ForEachWork>();
    work->input.resize(ForEachWork::kItems);
    work->output.resize(ForEachWork::kItems);
    for (unsigned i = 0; i < ForEachWork::kItems; ++i)
        work->input[i] = float(i % 1000) * 0.5f;
    unsigned blocks = CalculateJobBlockCount(ForEachWork::kItems, 1024, WorkerCount());
    work->blockCount = SplitIntoJobBlocksOfCount(work->blocks, ForEachWork::kItems, blocks);
    RunBeside(
        state,
        [&]
        {
            JobGroupID id = queue.ScheduleJobsForEach(&ProcessBlock, work.get(), work->blockCount, nullptr,
                                                      JobGroupID(), kHighJobPriority);
            queue.WaitForJobGroup(id, false);
        },
        [&]
        {
            for (unsigned i = 0; i < work->blockCount; ++i)
                pool.Submit(&ProcessBlock, work.get(), i);
            pool.WaitIdle();
        });
    benchmark::DoNotOptimize(work->output.data());
    state.counters["blocks"] = work->blockCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * ForEachWork::kItems);
}
BENCHMARK(BM_ParallelForEachOfAMillionItems)->Unit(benchmark::kMillisecond);
} // namespace
