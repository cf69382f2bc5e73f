/*
 * Drives the label-based allocation functions and the process-wide manager behind them. One
 * fixture plugs a recording allocator into the manager under a fresh custom label, so a test can
 * see what arrives there and make requests fail; the other looks at the built-in allocators and
 * skips where every label goes to the system allocator. All tests share one manager, so they free
 * what they take, and heap usage is compared with a reading taken just before. Checks of console
 * output and log entries run while both are being captured.
 */
#include "Runtime/Core/Allocator/MemoryManager.h"

#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/PerThreadTempAllocator.h"
#include "Runtime/Core/Allocator/ThreadPairAllocator.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <thread>

namespace
{
// Made by a static initialiser, before the allocators exist.
void* gStaticInitBlock = malloc_internal(48, 16, kMemDefault, 0, __FILE__, __LINE__);

// Serves through a heap of its own and remembers what it was asked for.
class RecordingAllocator : public AllocatorBase
{
public:
    RecordingAllocator() : AllocatorBase("RECORDING"), m_Heap(1024 * 1024, 0, true, nullptr, "RECORDING_HEAP") {}
    void* Allocate(size_t size, int alignment) override
    {
        // Noted before the refusal check, so a refused request still leaves its size and alignment
        // behind.
        lastSize = size;
        lastAlignment = alignment;
        return refuse ? nullptr : m_Heap.Allocate(size, alignment);
    }
    void* Reallocate(void* p, size_t size, int alignment) override
    {
        lastSize = size;
        lastAlignment = alignment;
        // A refusal never reaches the heap, so the old block stays valid and the caller still owns
        // it.
        return refuse ? nullptr : m_Heap.Reallocate(p, size, alignment);
    }
    void Deallocate(void* p) override { m_Heap.Deallocate(p); }
    // The owner search asks by address, so this has to answer for the inner heap, where the blocks
    // really lie.
    bool Contains(const void* p) const override { return m_Heap.Contains(p); }
    size_t GetPtrSize(const void* p) const override { return m_Heap.GetPtrSize(p); }

    size_t lastSize = 0;
    int lastAlignment = 0;
    // Makes Allocate and Reallocate fail as if memory had run out. Deallocate ignores it, so
    // blocks taken earlier can still be given back.
    bool refuse = false;

private:
    DynamicHeapAllocator m_Heap;
};

// Registers a recording allocator under a custom label for one test.
class MemoryManagerCustom : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager holds a pointer to a member of this fixture. TearDown must take the label
        // out again before the fixture is destroyed.
        m_Label = GetMemoryManager().AddCustomAllocator(&m_Allocator);
        // A fatal failure in SetUp keeps the test body from running with a label that is not a
        // custom one.
        ASSERT_GE(int(m_Label), int(kMemFirstCustomLabel));
    }
    void TearDown() override { GetMemoryManager().RemoveCustomAllocator(m_Label); }

    RecordingAllocator m_Allocator;
    MemLabelIdentifier m_Label = MemLabelIdentifier(-1);
};

class MemoryManagerInternals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so tests on this fixture can count on the
        // built-in allocators without asking again.
        if (IsSystemAllocatorBuild())
            GTEST_SKIP() << "every label goes to the system allocator in this build";
    }
};

// Joins before it returns, so f may capture locals by reference and the caller sees its effects.
// Each call runs on a new thread that has no state from an earlier one.
template <typename F> void OnOtherThread(F f)
{
    std::thread t(f);
    t.join();
}
} // namespace

TEST_F(MemoryManagerCustom, SizeAndAlignmentAreRounded)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t expectedSize;
        int expectedAlignment;
    };
    // A size of 0 becomes 1 and other sizes pass unchanged. Alignment is raised to a multiple of
    // 16, not to a power of two: 0, 1 and 4 give 16, 24 gives 32, but 48 stays 48.
    const Case cases[] = {
        {0, 1, 1, 16},    {1, 0, 1, 16},    {10, 4, 10, 16},  {10, 16, 10, 16},
        {10, 24, 10, 32}, {10, 48, 10, 48}, {10, 64, 10, 64}, {5000, 256, 5000, 256},
    };
    for (const Case& c : cases)
    {
        void* p = malloc_internal(c.size, c.alignment, m_Label, 0, __FILE__, __LINE__);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(c.expectedSize, m_Allocator.lastSize) << c.size << " / " << c.alignment;
        EXPECT_EQ(c.expectedAlignment, m_Allocator.lastAlignment) << c.size << " / " << c.alignment;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
        free_alloc_internal(p, m_Label);
    }
    EXPECT_EQ(0u, m_Allocator.GetAllocationCount());
}

TEST_F(MemoryManagerCustom, OutOfMemoryReport)
{
    m_Allocator.refuse = true;
    LogCapture log;
    // Capture has to start before the failing call, since the report is written to the console
    // during that call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, malloc_internal(12345, 32, m_Label, 0, "Some/File.cpp", 77));
    const std::string out = testing::internal::GetCapturedStdout();

    // Used as a regular expression, so the dot in the file name is escaped. Size, alignment, line
    // and file must come out just as they were passed in.
    std::string pattern = std::string("Could not allocate memory: System out of memory!\n"
                                      "Trying to allocate: 12345B with 32 alignment. MemoryLabel: Custom\n"
                                      "Allocation happend at: Line:77 in Some/File\\.cpp\n"
                                      "Memory overview\n\n");
    MemoryManager& manager = GetMemoryManager();
    // One line for each allocator the manager lists, in its own order. The byte counts depend on
    // what ran before, so any digits match.
    for (int i = 0; i < manager.GetAllocatorCount(); ++i)
        pattern += std::string("\\[ ") + manager.GetRegisteredAllocator(i)->GetName() +
                   " \\] used: [0-9]+B \\| peak: [0-9]+B \\| reserved: [0-9]+B \n";
    // The console gets the report, then the log gets it as one error.
    std::smatch match;
    // match_continuous ties the match to the first character of the output, so nothing may be
    // printed ahead of the report; text after it is allowed.
    ASSERT_TRUE(std::regex_search(out, match, std::regex(pattern), std::regex_constants::match_continuous)) << out;
    const auto entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kLogTypeError, entries[0].type);
    // Compares with the text the console really got, so the byte counts in the log must be the
    // same ones, not merely fit the pattern.
    EXPECT_EQ(0u, entries[0].text.find(match.str())) << entries[0].text;
}

TEST_F(MemoryManagerCustom, OptionBitZeroReturnsNullSilently)
{
    m_Allocator.refuse = true;
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, malloc_internal(100, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, 1));
    void* keep = nullptr;
    // Refusal is lifted for one call to get a real block, which the reallocation below needs in
    // order to fail on something.
    m_Allocator.refuse = false;
    keep = malloc_internal(100, 16, m_Label, 0, __FILE__, 1);
    m_Allocator.refuse = true;
    // The failed reallocation leaves the old block with the caller, which is why it is still freed
    // at the end.
    EXPECT_EQ(nullptr, realloc_internal(keep, 9000, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, 1));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0u, log.Count());
    // Works although refusal is still on, since freeing does not look at the flag.
    free_alloc_internal(keep, m_Label);
}

TEST_F(MemoryManagerCustom, CustomLabelsAreFoundByTheOwnerSearch)
{
    void* p = malloc_internal(700, 16, m_Label, 0, __FILE__, __LINE__);
    // Looked up in both directions: from the label to its allocator, then from the address to the
    // allocator that holds it.
    EXPECT_EQ(&m_Allocator, GetMemoryManager().GetAllocator(m_Label));
    EXPECT_EQ(&m_Allocator, GetMemoryManager().GetAllocatorContainingPtr(p));
    // Freed with the wrong label: the owner search still finds it.
    free_alloc_internal(p, kMemDefault);
    EXPECT_EQ(0u, m_Allocator.GetAllocationCount());
    // An empty custom slot and a negative label both give null instead of falling back to the
    // default allocator.
    EXPECT_EQ(nullptr, GetMemoryManager().GetAllocator(MemLabelIdentifier(kMemFirstCustomLabel + 511)));
    EXPECT_EQ(nullptr, GetMemoryManager().GetAllocator(MemLabelIdentifier(-3)));
}

TEST(MemoryManager, SizeOverflowIsReportedWithoutOutOfMemoryReport)
{
    LogCapture log;
    testing::internal::CaptureStdout();
    // The size is 2^64 - 10. Adding even the 16 bytes of alignment would wrap round to 6, and a
    // tiny block would pass for a huge one.
    EXPECT_EQ(nullptr, malloc_internal(~uint64_t(0) - 9, 16, kMemDefault, 0, __FILE__, __LINE__));
    void* p = malloc_internal(64, 16, kMemDefault, 0, __FILE__, __LINE__);
    EXPECT_EQ(nullptr, realloc_internal(p, ~uint64_t(0) - 9, 16, kMemDefault, 0, __FILE__, __LINE__));
    // The product is 2^66, which is 0 in 64 bits. Unchecked, it would look like a request for no
    // bytes and succeed.
    EXPECT_EQ(nullptr, calloc_internal(uint64_t(1) << 33, uint64_t(1) << 33, 16, kMemDefault, 0, __FILE__, 1));
    const std::string out = testing::internal::GetCapturedStdout();
    // One error for each of the three failing calls; the 64-byte allocation between them logs
    // nothing.
    EXPECT_EQ(3u, log.Count());
    for (const auto& entry : log.Entries())
    {
        EXPECT_EQ(kLogTypeError, entry.type);
        EXPECT_EQ(0u, entry.text.find("Overflow in memory allocator"));
    }
    EXPECT_EQ(std::string::npos, out.find("Could not allocate memory"));
    // The overflow was refused before the block was touched, so it is still ours to free.
    free_alloc_internal(p, kMemDefault);
}

TEST(MemoryManager, ZeroSizeAndCalloc)
{
    // Two empty requests must give two different blocks, each freed on its own.
    void* a = malloc_internal(0, 1, kMemDefault, 0, __FILE__, __LINE__);
    void* b = malloc_internal(0, 1, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a, b);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    free_alloc_internal(a, kMemDefault);
    free_alloc_internal(b, kMemDefault);

    unsigned char* z = static_cast<unsigned char*>(calloc_internal(300, 7, 16, kMemDefault, 0, __FILE__, 1));
    ASSERT_NE(nullptr, z);
    // 300 elements of 7 bytes make 2100 bytes, and every one must be zero.
    for (int i = 0; i < 2100; ++i)
        ASSERT_EQ(0, z[i]);
    free_alloc_internal(z, kMemDefault);
}

TEST(MemoryManager, ReallocationAcrossLabelsMovesAndKeepsTheSmallerSize)
{
    // One size below and one above the original 1000, so 500 bytes must survive in the first round
    // and 1000 in the second.
    for (size_t newSize : {size_t(500), size_t(3000)})
    {
        char* p = static_cast<char*>(malloc_internal(1000, 16, kMemDefault, 0, __FILE__, __LINE__));
        // The pattern repeats only after 256 bytes, so a copy shifted by less than that would
        // show.
        for (int i = 0; i < 1000; ++i)
            p[i] = char(i * 3);
        // The block lives in the default allocator but the new label belongs to another one, so it
        // cannot be resized in place: it has to be allocated anew, copied and released. From here
        // on only q is valid.
        char* q = static_cast<char*>(realloc_internal(p, newSize, 16, kMemTexture, 0, __FILE__, __LINE__));
        ASSERT_NE(nullptr, q);
        AllocatorBase* texture = GetMemoryManager().GetAllocator(kMemTexture);
        // Which allocator holds the block matters only with the built-in ones; the contents are
        // checked in every build.
        if (!IsSystemAllocatorBuild())
        {
            EXPECT_STREQ("ALLOC_GFX", texture->GetName());
            EXPECT_TRUE(texture->Contains(q));
            EXPECT_FALSE(GetMemoryManager().GetAllocator(kMemDefault)->Contains(q));
        }
        for (size_t i = 0; i < (newSize < 1000 ? newSize : 1000); ++i)
            ASSERT_EQ(char(i * 3), q[i]) << i;
        free_alloc_internal(q, kMemTexture);
    }
}

TEST_F(MemoryManagerInternals, FreeingAPointerNoAllocatorOwnsIsLoggedAndIgnored)
{
    // Aligned to 16 and entered at offset 32, so the pointer looks like a normal block and has
    // memory of this array on both sides.
    alignas(16) static char notFromAnyAllocator[256];
    LogCapture log;
    free_alloc_internal(notFromAnyAllocator + 32, kMemDefault);
    // Without an owner the old size is unknown, so nothing can be copied: the result is null, and
    // this call logs its own error beside the one from the free.
    EXPECT_EQ(nullptr, realloc_internal(notFromAnyAllocator + 32, 1000, 16, kMemTexture, 0, __FILE__, 1));
    ASSERT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains("no allocator owns it"));
    // Still usable memory of ours: the platform's free never saw it.
    std::memset(notFromAnyAllocator, 1, sizeof(notFromAnyAllocator));
}

TEST_F(MemoryManagerInternals, LabelsRouteToTheirAllocators)
{
    struct Case
    {
        MemLabelIdentifier label;
        const char* allocator;
    };
    // Fixes the route of each label listed, including those the name does not give away, such as
    // kMemGfxDevice going to the default allocator and not to ALLOC_GFX.
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemNewDelete, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemString, "ALLOC_DEFAULT"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemThread, "ALLOC_DEFAULT_THREAD"},
        {kMemGfxThread, "ALLOC_GFX_THREAD"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemBatchedGeometry, "ALLOC_GFX"},
        {kMemGfxDevice, "ALLOC_DEFAULT"},
        {kMemTextureCache, "ALLOC_CACHEOBJECTS"},
        {kMemSerialization, "ALLOC_CACHEOBJECTS"},
        {kMemFile, "ALLOC_CACHEOBJECTS"},
        {kMemProfiler, "ALLOC_PROFILER"},
        {kMemMemoryProfilerString, "ALLOC_PROFILER"},
        {kMemTypeTree, "ALLOC_TYPETREE"},
        {MemLabelIdentifier(100), "ALLOC_DEFAULT"},
    };
    MemoryManager& manager = GetMemoryManager();
    for (const Case& c : cases)
        EXPECT_STREQ(c.allocator, manager.GetAllocator(c.label)->GetName()) << GetMemLabelName(c.label);

    // The order counts as well: another test takes index 0 to be the default allocator. The
    // per-thread, temp and fallback allocators are reached in other ways and are not in this list.
    const char* registered[] = {"ALLOC_DEFAULT",      "ALLOC_TEMP_JOB", "ALLOC_GFX",
                                "ALLOC_CACHEOBJECTS", "ALLOC_TYPETREE", "ALLOC_PROFILER"};
    ASSERT_EQ(6, manager.GetAllocatorCount());
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_STREQ(registered[i], manager.GetRegisteredAllocator(i)->GetName());
        // Only index 1, ALLOC_TEMP_JOB, has no separate heap for the main thread.
        EXPECT_EQ(i == 1, manager.GetMainThreadAllocator(i) == nullptr);
    }
    EXPECT_STREQ("ALLOC_FALLBACK", manager.GetFallbackAllocator()->GetName());
    EXPECT_TRUE(manager.IsActive());
}

TEST_F(MemoryManagerInternals, StaticInitialisationBlocksAreFreedThroughTheOwnerSearch)
{
    AllocatorBase* fallback = GetMemoryManager().GetFallbackAllocator();
    ASSERT_TRUE(fallback->Contains(gStaticInitBlock));
    const uint64_t used = fallback->GetUsedBytes();
    // Read before the free, because afterwards the block can no longer be asked for its size. It
    // may be larger than the 48 bytes requested.
    const size_t size = fallback->GetPtrSize(gStaticInitBlock);
    EXPECT_GE(size, 48u);
    // Neither the label it was made with nor this one leads to the fallback allocator, so only the
    // search by address can find the owner.
    free_alloc_internal(gStaticInitBlock, kMemString);
    EXPECT_EQ(used - size, fallback->GetUsedBytes());
    // There is one such block per process, and it is now gone.
    gStaticInitBlock = nullptr;
}

TEST_F(MemoryManagerInternals, TempAllocWithoutAThreadBlockGoesToTheJobAllocator)
{
    MemoryManager& manager = GetMemoryManager();
    OnOtherThread(
        [&]
        {
            // This thread never called ThreadInitialize, so it has no temp stack. The free below
            // uses the temp label too and must still reach the job allocator.
            void* p = malloc_internal(1000, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            EXPECT_TRUE(manager.GetAllocator(kMemTempJobAlloc)->Contains(p));
            free_alloc_internal(p, kMemTempAlloc);
        });
    // Once registered the thread has its own stack.
    OnOtherThread(
        [&]
        {
            manager.ThreadInitialize();
            void* p = malloc_internal(1000, 16, kMemTempAlloc, 0, __FILE__, __LINE__);
            EXPECT_TRUE(manager.GetTempAllocator()->Contains(p));
            // An exact figure is possible because the stack belongs to this new thread alone; it
            // counts the bytes requested, without overhead.
            EXPECT_EQ(1000u, manager.GetTempAllocator()->GetUsedBytes());
            free_alloc_internal(p, kMemTempAlloc);
            EXPECT_EQ(0u, manager.GetTempAllocator()->GetUsedBytes());
            // Comes last, once the block is back, since it ends the thread's use of its temp
            // stack.
            manager.ThreadCleanup();
        });
}

TEST_F(MemoryManagerInternals, MainHeapBlocksFreedOnAnotherThreadWaitForFrameMaintenance)
{
    MemoryManager& manager = GetMemoryManager();
    AllocatorBase* mainHeap = manager.GetMainThreadAllocator(0);
    // The cast holds only where the default label is served by a thread pair, which the fixture's
    // skip ensures.
    auto* pair = static_cast<ThreadPairAllocator*>(manager.GetAllocator(kMemDefault));
    void* block = malloc_internal(5000, 16, kMemDefault, 0, __FILE__, __LINE__);
    ASSERT_TRUE(mainHeap->Contains(block));
    const uint64_t used = mainHeap->GetUsedBytes();
    const size_t size = mainHeap->GetPtrSize(block);
    OnOtherThread([&] { free_alloc_internal(block, kMemDefault); });
    // The other thread only queues the block. The main heap's figures stay as they were until the
    // queue is worked off.
    EXPECT_EQ(used, mainHeap->GetUsedBytes());
    EXPECT_EQ(1u, pair->GetDelayedFreeCount());
    // Called on the main thread, which owns the heap: here the queued block is really freed.
    manager.FrameMaintenance(false);
    EXPECT_EQ(used - size, mainHeap->GetUsedBytes());
    EXPECT_EQ(0u, pair->GetDelayedFreeCount());
}

TEST_F(MemoryManagerInternals, TotalsFollowAllocations)
{
    MemoryManager& manager = GetMemoryManager();
    const size_t before = manager.GetTotalAllocatedMemory();
    void* p = malloc_internal(6 * 1024 * 1024, 16, kMemDefault, 0, __FILE__, __LINE__);
    // The total grows by exactly the requested 6291456 bytes, so neither headers nor rounding are
    // counted in it.
    EXPECT_EQ(before + 6 * 1024 * 1024, manager.GetTotalAllocatedMemory());
    EXPECT_GE(manager.GetTotalReservedMemory(), manager.GetTotalAllocatedMemory());
    // Holds only if nothing allocates between these calls, as each one takes a fresh reading.
    EXPECT_EQ(manager.GetTotalReservedMemory() - manager.GetTotalAllocatedMemory(),
              manager.GetTotalUnusedReservedMemory());
    free_alloc_internal(p, kMemDefault);
    EXPECT_EQ(before, manager.GetTotalAllocatedMemory());
}
