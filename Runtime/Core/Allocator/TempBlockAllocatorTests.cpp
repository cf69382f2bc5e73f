/*
 * Checks that a request too big for the temporary block is passed to the general allocator, and
 * that freeing it through the temporary allocator returns it there.
 */
#include "Runtime/Core/Allocator/TempBlockAllocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(TempBlockAllocator, WhatDoesNotFitComesFromTheGeneralAllocatorAndGoesBackThere)
{
    AllocatorBase* general = GetMemoryManager().GetAllocator(kMemDefault);
    ASSERT_NE(general, nullptr);
    TempBlockAllocator strings("ALLOC_TEMP_STRINGS", 32 * 1024);
    char* small = static_cast<char*>(strings.Allocate(100, 16));
    // 40 KB cannot fit in the 32 KB block, so this one has to overflow, while the 100 bytes above
    // stay inside.
    char* large = static_cast<char*>(strings.Allocate(40 * 1024, 16));
    ASSERT_TRUE(small && large);
    std::memset(large, 'x', 40 * 1024);
    EXPECT_EQ(strings.GetPtrSize(small), 100u);
    EXPECT_TRUE(general->Contains(large));
#if !QUELT_SYSTEM_ALLOCATOR
    // The system allocator claims every pointer; the engine's heaps know their own.
    EXPECT_FALSE(general->Contains(small));
#endif
    EXPECT_EQ(strings.GetOverflowBytesInUse() >= 40 * 1024, true);
    strings.Deallocate(large);
    EXPECT_EQ(strings.GetOverflowBytesInUse(), 0);
    strings.Deallocate(small);
    EXPECT_TRUE(strings.IsEmpty());
}
} // namespace
