/*
 * Runs detection against described processors. Detect stores the description in a global that both
 * fakes read, because the function types have no room for a context argument. The last test looks
 * at the real machine instead.
 */
#include "Runtime/Objects/ProcessorFeatures.h"

#include <gtest/gtest.h>

namespace
{
// A described processor: leaf 0's EAX, leaf 1's ECX, leaf 7's EBX, XCR0.
struct Described
{
    uint32_t highestLeaf, leaf1Ecx, leaf7Ebx;
    uint64_t xcr0;
};
Described gCpu;
// Lets a test prove that leaf 7 was not even asked for.
int gLeaf7Queries = 0;

// Answers leaves 1 and 7 even when highestLeaf is lower, so respecting that limit is left to
// detection.
CpuidRegisters FakeCpuid(uint32_t leaf, uint32_t)
{
    CpuidRegisters r = {0, 0, 0, 0};
    if (leaf == 0)
        r.eax = gCpu.highestLeaf;
    else if (leaf == 1)
        r.ecx = gCpu.leaf1Ecx;
    else if (leaf == 7)
    {
        ++gLeaf7Queries;
        r.ebx = gCpu.leaf7Ebx;
    }
    return r;
}
uint64_t FakeXgetbv(uint32_t)
{
    return gCpu.xcr0;
}

const uint32_t kSSE3 = 1u << 0, kSSSE3 = 1u << 9, kSSE41 = 1u << 19, kSSE42 = 1u << 20, kFMA = 1u << 12,
               kOSXSAVE = 1u << 27, kAVX = 1u << 28, kF16C = 1u << 29;
const uint32_t kAVX2 = 1u << 5, kAVX512F = 1u << 16;
const uint32_t kAll = kSSE3 | kSSSE3 | kSSE41 | kSSE42 | kFMA | kOSXSAVE | kAVX | kF16C;

ProcessorFeatures Detect(Described cpu)
{
    gCpu = cpu;
    gLeaf7Queries = 0;
    return DetectProcessorFeatures(FakeCpuid, FakeXgetbv);
}

TEST(ProcessorFeaturesTest, HighestLeafZeroReportsNothing)
{
    // Every feature bit is set, so the zero highest leaf alone must suppress them.
    const ProcessorFeatures f = Detect({0, kAll, kAVX2 | kAVX512F, 6});
    EXPECT_FALSE(f.hasSSE3 || f.hasSSSE3 || f.hasSSE41 || f.hasSSE42 || f.hasAVX || f.hasAVX2 || f.hasAVX512F ||
                 f.hasF16C || f.hasFMA);
}

TEST(ProcessorFeaturesTest, EveryFlagFromItsBit)
{
    const ProcessorFeatures f = Detect({7, kAll, kAVX2 | kAVX512F, 6});
    EXPECT_TRUE(f.hasSSE3 && f.hasSSSE3 && f.hasSSE41 && f.hasSSE42 && f.hasAVX && f.hasAVX2 && f.hasAVX512F &&
                f.hasF16C && f.hasFMA);
    // The AVX2 bit is set but AVX and OSXSAVE are not, so AVX2 must stay false.
    const ProcessorFeatures g = Detect({7, kSSE41 | kFMA, kAVX2, 6});
    EXPECT_TRUE(g.hasSSE41 && g.hasFMA);
    EXPECT_FALSE(g.hasSSE3 || g.hasSSE42 || g.hasAVX || g.hasAVX2 || g.hasF16C);
}

TEST(ProcessorFeaturesTest, AvxNeedsTheOperatingSystemToSaveItsState)
{
    // XCR0 of 2 has bit 1 without bit 2: 2 & 6 is 2, not 6.
    ProcessorFeatures f = Detect({7, kAll, kAVX2 | kAVX512F, 2});
    EXPECT_FALSE(f.hasAVX || f.hasAVX2 || f.hasAVX512F);
    EXPECT_EQ(gLeaf7Queries, 0);
    EXPECT_TRUE(f.hasF16C) << "the other flags do not depend on it";
    // XCR0 is complete this time; just the OSXSAVE bit is missing.
    f = Detect({7, kAll & ~kOSXSAVE, kAVX2, 6});
    EXPECT_FALSE(f.hasAVX || f.hasAVX2);
    f = Detect({6, kAll, kAVX2 | kAVX512F, 6});
    EXPECT_TRUE(f.hasAVX);
    EXPECT_FALSE(f.hasAVX2 || f.hasAVX512F) << "leaf 7 is beyond the highest leaf";
}

// Checks something only in builds that target SSE3.
TEST(ProcessorFeaturesTest, ThisMachineAgreesWithTheCompiler)
{
#if defined(__SSE3__)
    EXPECT_TRUE(gProcessorFeatures.hasSSE3);
#endif
    SUCCEED();
}
} // namespace
