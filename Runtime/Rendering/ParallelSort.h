#pragma once
// The render loops' job-parallel sort: an introsort whose calling thread
// sorts and hands the smaller part of a partition (32 elements or more) to a
// sub-job while one of its slots is free. floor(log2 n) - 5 slots, clamped to
// 0..4; ranges under 32 finish with insertion sort. A final job waits for
// the sub-jobs and frees the shared context; its fence is the caller's, who
// must wait on it before reading the elements. Without a job queue the whole
// sort runs on the caller. The comparison must be a strict weak order that
// may be called from several threads at once.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Jobs/JobSystem.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

const size_t kParallelSortMinRange = 32;
const int kParallelSortMaxSubJobs = 4;

// The sub-job slots a sort of n elements may use.
inline int ParallelSortSubJobCount(size_t n)
{
    int log2 = 0;
    while ((n >> (log2 + 1)) != 0)
        ++log2;
    const int slots = log2 - 5;
    return slots < 0 ? 0 : slots > kParallelSortMaxSubJobs ? kParallelSortMaxSubJobs : slots;
}

namespace ParallelSortDetail
{
template <class T, class Less> struct Context;

template <class T, class Less> struct SubJob
{
    Context<T, Less>* context = nullptr;
    T* first = nullptr;
    T* last = nullptr;
    size_t budget = 0;
};

template <class T, class Less> struct Context
{
    explicit Context(const Less& l) : less(l) {}
    Less less;
    int maxSlots = 0;
    std::atomic<int> claimed{0};
    SubJob<T, Less> jobs[kParallelSortMaxSubJobs];
    JobGroupID fences[kParallelSortMaxSubJobs];
};

template <class T, class Less> void InsertionSort(T* first, T* last, const Less& less)
{
    for (T* i = first + 1; i < last; ++i)
    {
        T value = std::move(*i);
        T* j = i;
        for (; j > first && less(value, *(j - 1)); --j)
            *j = std::move(*(j - 1));
        *j = std::move(value);
    }
}

template <class T, class Less> T* MedianOfThree(T* a, T* b, T* c, const Less& less)
{
    if (less(*a, *b))
        return less(*b, *c) ? b : less(*a, *c) ? c : a;
    return less(*a, *c) ? a : less(*b, *c) ? c : b;
}

template <class T, class Less> void SortRange(Context<T, Less>& context, T* first, T* last, size_t budget);

template <class T, class Less> void RunSubJob(void* userData)
{
    SubJob<T, Less>& job = *static_cast<SubJob<T, Less>*>(userData);
    SortRange(*job.context, job.first, job.last, job.budget);
}

// A slot for the range when one is free; the claim counter saturates.
template <class T, class Less> bool TryHandOff(Context<T, Less>& context, T* first, T* last, size_t budget)
{
    if (context.claimed.load(std::memory_order_relaxed) >= context.maxSlots)
        return false;
    const int slot = context.claimed.fetch_add(1, std::memory_order_acq_rel);
    if (slot >= context.maxSlots)
    {
        context.claimed.store(context.maxSlots, std::memory_order_relaxed);
        return false;
    }
    SubJob<T, Less>& job = context.jobs[slot];
    job.context = &context;
    job.first = first;
    job.last = last;
    job.budget = budget;
    ScheduleJobWithFence(context.fences[slot], &RunSubJob<T, Less>, &job);
    return true;
}

template <class T, class Less> void SortRange(Context<T, Less>& context, T* first, T* last, size_t budget)
{
    const Less& less = context.less;
    while (size_t(last - first) >= kParallelSortMinRange)
    {
        if (budget == 0)
        {
            std::make_heap(first, last, less);
            std::sort_heap(first, last, less);
            return;
        }
        budget = budget / 2 + budget / 4;
        const size_t n = size_t(last - first);
        T* mid = first + n / 2;
        T* pivotAt;
        if (n > 64)
        {
            const size_t step = n / 8;
            T* a = MedianOfThree(first, first + step, first + 2 * step, less);
            T* b = MedianOfThree(mid - step, mid, mid + step, less);
            T* c = MedianOfThree(last - 1 - 2 * step, last - 1 - step, last - 1, less);
            pivotAt = MedianOfThree(a, b, c, less);
        }
        else
            pivotAt = MedianOfThree(first, mid, last - 1, less);
        // Hoare's scheme with the pivot moved to the lower middle: both
        // parts come out non-empty, and each element is compared about once.
        T* middle = first + (n - 1) / 2;
        std::swap(*pivotAt, *middle);
        const T pivot = *middle;
        std::ptrdiff_t i = -1;
        std::ptrdiff_t j = std::ptrdiff_t(n);
        for (;;)
        {
            do
                ++i;
            while (less(first[i], pivot));
            do
                --j;
            while (less(pivot, first[j]));
            if (i >= j)
                break;
            std::swap(first[i], first[j]);
        }
        // [first, split) holds nothing above the pivot, [split, last) nothing below.
        T* split = first + j + 1;
        const bool lowerIsSmaller = split - first < last - split;
        T* smallFirst = lowerIsSmaller ? first : split;
        T* smallLast = lowerIsSmaller ? split : last;
        if (size_t(smallLast - smallFirst) < kParallelSortMinRange ||
            !TryHandOff(context, smallFirst, smallLast, budget))
            SortRange(context, smallFirst, smallLast, budget);
        if (lowerIsSmaller)
            first = split;
        else
            last = split;
    }
    if (last - first > 1)
        InsertionSort(first, last, less);
}

template <class T, class Less> void WaitAndFree(void* userData)
{
    typedef Context<T, Less> SortContext;
    SortContext* context = static_cast<SortContext*>(userData);
    // A sub-job's slot is claimed before the job that claims it ends, so
    // waiting in slot order sees every started one.
    for (int i = 0; i < std::min(context->claimed.load(std::memory_order_acquire), context->maxSlots); ++i)
        WaitForJobGroupAndClear(context->fences[i]);
    QUELT_DELETE(context, kMemTempJobAlloc);
}
} // namespace ParallelSortDetail

// Sorts [first, first + n); wait on the fence before reading them.
template <class T, class Less> void ParallelSort(T* first, size_t n, const Less& less, JobGroupID& fence)
{
    using namespace ParallelSortDetail;
    typedef Context<T, Less> SortContext;
    const int slots = JobQueueExists() ? ParallelSortSubJobCount(n) : 0;
    if (slots == 0)
    {
        // No sub-jobs: nothing outlives the call, so nothing to allocate.
        SortContext local(less);
        SortRange(local, first, first + n, n);
        ClearJobGroupID(fence);
        return;
    }
    SortContext* context = QUELT_NEW(SortContext, kMemTempJobAlloc)(less);
    context->maxSlots = slots;
    SortRange(*context, first, first + n, n);
    ScheduleJobWithFence(fence, &WaitAndFree<T, Less>, context);
}
