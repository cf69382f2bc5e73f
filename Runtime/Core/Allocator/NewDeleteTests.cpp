/*
 * Checks the global operator new and delete against the allocator behind kMemNewDelete: which
 * allocator owns a block, how large and how aligned it is, and what a failing request does. The
 * fixture skips its tests in builds that keep the runtime's own operators, where these
 * expectations need not hold.
 */
#include "Runtime/Core/Allocator/AllocatorBase.h"
#include "Runtime/Core/Allocator/MemoryManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

namespace
{
class NewDelete : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (IsSystemAllocatorBuild())
            GTEST_SKIP() << "sanitizer builds keep the runtime's own new and delete";
    }
    AllocatorBase* NewDeleteAllocator() { return GetMemoryManager().GetAllocator(kMemNewDelete); }
};

struct alignas(64) Aligned
{
    char bytes[64];
};
} // namespace

TEST_F(NewDelete, ZeroSizedNewGivesDistinctBlocks)
{
    void* a = ::operator new(0);
    void* b = ::operator new(0);
    void* c = ::operator new[](0);
    ASSERT_NE(nullptr, a);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    for (void* p : {a, b, c})
    {
        EXPECT_TRUE(NewDeleteAllocator()->Contains(p));
        // NewBlock turns a request of 0 into 4 bytes, which is where the lower bound comes from.
        EXPECT_GE(NewDeleteAllocator()->GetPtrSize(p), 4u);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p) % 16);
    }
    ::operator delete(a);
    ::operator delete(b);
    ::operator delete[](c);
}

TEST_F(NewDelete, ObjectsAndContainersLiveInTheDefaultAllocator)
{
    const uint32_t count = NewDeleteAllocator()->GetAllocationCount();
    // 5000 characters do not fit inside the string object, so this makes two allocations: the
    // object and its text.
    std::string* s = new std::string(5000, 'x');
    EXPECT_TRUE(NewDeleteAllocator()->Contains(s));
    EXPECT_TRUE(NewDeleteAllocator()->Contains(s->data()));
    EXPECT_EQ(count + 1, NewDeleteAllocator()->GetAllocationCount()); // the text; the string is a bucket block
    delete s;
    EXPECT_EQ(count, NewDeleteAllocator()->GetAllocationCount());

    Aligned* aligned = new Aligned;
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 64);
    EXPECT_TRUE(NewDeleteAllocator()->Contains(aligned));
    delete aligned;
    delete static_cast<int*>(nullptr);
}

TEST_F(NewDelete, FailedNewThrowsAndNothrowNewReturnsNull)
{
    testing::internal::CaptureStdout();
    // 2^62 bytes are more than a 64-bit process can map, so the request fails however much memory
    // is free.
    EXPECT_THROW((void)::operator new(size_t(1) << 62), std::bad_alloc);
    EXPECT_EQ(nullptr, ::operator new(size_t(1) << 62, std::nothrow));
    const std::string out = testing::internal::GetCapturedStdout();
    // Both wrote the out-of-memory report first.
    size_t first = out.find("Could not allocate memory: System out of memory!");
    ASSERT_NE(std::string::npos, first);
    // Searching from first + 1 demands a second report, the one of the nothrow form.
    EXPECT_NE(std::string::npos, out.find("Could not allocate memory", first + 1));
    EXPECT_NE(std::string::npos, out.find("MemoryLabel: NewDelete"));
    EXPECT_NE(std::string::npos, out.find("in Overloaded New"));
}
