/*
 * Checks the job-parallel sort at two levels: the slot formula alone, then whole sorts compared
 * with std::sort on the same input. The helpers build their data from fixed formulas or seeds, so
 * a failure repeats from run to run. The comparison is position by position, and as neither sort
 * is stable, it can hold only if the forward orders leave no two different records tied. The last
 * test runs with no job queue and so covers the path that sorts on the caller.
 */
#include "Runtime/Rendering/ParallelSort.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/ForwardShaderRenderLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// Few distinct keys, so that partitions meet long runs of equal keys.
std::vector<RenderObjectData> MakeObjects(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<RenderObjectData> objects(n);
    for (RenderObjectData& o : objects)
    {
        o.queueIndex = int16_t(2000 + int(rng() % 3) * 50);
        o.distance = -float(rng() % 97);
        o.staticBatchIndex = int32_t(rng() % 4);
        o.distanceSortPriority = uint16_t(rng() % 2);
    }
    return objects;
}

std::vector<ForwardPassRecord> MakeRecords(size_t n)
{
    std::vector<ForwardPassRecord> records(n);
    // Object indices run backwards: for n = 4 they are 3, 2, 1, 0, so the input never starts out
    // in index order.
    for (size_t i = 0; i < n; ++i)
        records[i] =
            ForwardPassRecord{nullptr, int32_t(n - 1 - i),
                              uint32_t(i % 3) | (i % 2 == 0 ? uint32_t(ForwardPassRecord::kFirstPassBit) : 0u)};
    return records;
}

bool SameRecords(const std::vector<ForwardPassRecord>& a, const std::vector<ForwardPassRecord>& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].objectIndex != b[i].objectIndex || a[i].data != b[i].data)
            return false;
    return a.size() == b.size();
}
} // namespace

TEST(ParallelSort, SubJobSlotsGrowWithTheLogarithmOfTheCount)
{
    const struct
    {
        // 63 has a log2 of 5 and 5 - 5 leaves no slot; 64 gives 6 - 5 = 1; 1024 gives 5, which the
        // clamp cuts to 4.
        size_t n;
        int slots;
    } cases[] = {{0, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {1024, 4}, {100000, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(ParallelSortSubJobCount(c.n), c.slots) << c.n;
}

TEST(ParallelSort, EqualsStdSortUnderBothForwardOrdersOnAnyWorkerCount)
{
    for (unsigned workers : {0u, 2u, 8u})
    {
        CreateJobQueueWithWorkers(workers);
        // By the slot formula these give 0, 1, 4 and 4 slots. At 64 the slot is taken only if the
        // first split is an even 32/32, since a smaller part goes to no job.
        for (size_t n : {size_t(31), size_t(64), size_t(4096), size_t(100000)})
        {
            const std::vector<RenderObjectData> objects = MakeObjects(n, unsigned(n));
            for (bool opaque : {true, false})
            {
                // The transparent order at the largest size adds time, not
                // cases: its sub-jobs already run at 4096.
                if (!opaque && n > 4096)
                    continue;
                SCOPED_TRACE(testing::Message()
                             << workers << " workers, " << n << (opaque ? " opaque" : " transparent"));
                std::vector<ForwardPassRecord> ours = MakeRecords(n), theirs = ours;
                JobGroupID fence;
                SortForwardPassRecords(ours.data(), ours.size(), objects.data(), opaque, true, fence);
                // The jobs may still be writing the records until this returns, so it must come
                // before the comparison and before the vectors go out of scope.
                WaitForJobGroupAndClear(fence);
                if (opaque)
                    std::sort(theirs.begin(), theirs.end(), ForwardOpaqueLess{objects.data(), true});
                else
                    std::sort(theirs.begin(), theirs.end(), ForwardTransparentLess{objects.data()});
                EXPECT_TRUE(SameRecords(ours, theirs));
            }
        }
        DestroyJobQueue();
    }
}

TEST(ParallelSort, RunsOnTheCallerWithoutAJobQueue)
{
    std::vector<int> values(5000);
    // 7919 shares no factor with 1000, so each key from 0 to 999 occurs exactly five times among
    // the 5000 values.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int((i * 7919) % 1000);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    JobGroupID fence;
    ParallelSort(
        values.data(), values.size(), [](int a, int b) { return a < b; }, fence);
    EXPECT_EQ(fence.group, nullptr);
    EXPECT_EQ(values, expected);
}
