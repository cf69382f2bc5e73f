/*
 * Checks the curve and port tables against lists of expected names and CRCs, then has 64 threads
 * query both tables at once. The single-threaded tests cover slot order, lookup by identifier,
 * sorting and the index of chosen ports.
 */
#include "Runtime/Animator/GenericCurveTable.h"

#include "Runtime/Core/Utilities/CRC32.h"

#include "ExpectedGenericNames.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace animator;

// The loops below index the expected lists up to these counts, so a list of another length must
// stop the build.
static_assert(std::size(kExpectedCurveNames) == kGenericCurveCount);
static_assert(std::size(kExpectedPortNames) == kPortCount);

TEST(GenericCurveTable, EverySlotHasItsNameAndFindsItsSlotByCRC)
{
    InitializeGenericCurveTables();
    for (int32_t slot = 0; slot < kGenericCurveCount; ++slot)
    {
        EXPECT_STREQ(GetMuscleCurveName(slot), kExpectedCurveNames[slot].name) << slot;
        EXPECT_EQ(FindMuscleCurveSlot(kExpectedCurveNames[slot].crc), slot) << kExpectedCurveNames[slot].name;
    }
    EXPECT_STREQ(GetMuscleCurveName(42), "Spine Front-Back");
    EXPECT_STREQ(GetMuscleCurveName(93), "Right Hand In-Out");
    EXPECT_EQ(FindMuscleCurveSlot(ComputeStringCRC32("MotionT.x")), 0);
    // RootQ.w closes the second prefix group: seven Motion slots, three RootT slots, then the
    // fourth of RootQ.
    EXPECT_EQ(FindMuscleCurveSlot(ComputeStringCRC32("RootQ.w")), 13);
    // PositionX is a port name but not a curve name, so the curve lookup has to miss.
    EXPECT_EQ(FindMuscleCurveSlot(ComputeStringCRC32("PositionX")), -1);
}

TEST(GenericCurveTable, TheLookupIsSortedByUnsignedIdentifier)
{
    const CurveNameID* ids = GetMuscleCurveIDTable();
    // Strictly less also rules out duplicates: two names with the same CRC would make the lookup
    // by identifier ambiguous.
    for (int32_t i = 1; i < kGenericCurveCount; ++i)
        EXPECT_LT(ids[i - 1].id, ids[i].id) << i;
    // Some identifiers have the top bit set: a signed comparison would misorder them.
    EXPECT_GE(ids[kGenericCurveCount - 1].id, 0x80000000u);
    InitializeGenericCurveTables();
    EXPECT_EQ(GetMuscleCurveIDTable(), ids);
}

TEST(PortNameTable, EveryIdentifierIsTheZlibCRCOfItsName)
{
    const PortName* table = GetPortNameTable();
    for (int32_t i = 0; i < kPortCount; ++i)
    {
        EXPECT_STREQ(table[i].name, kExpectedPortNames[i].name) << i;
        EXPECT_EQ(GetPortID(i), kExpectedPortNames[i].crc) << kExpectedPortNames[i].name;
    }
    EXPECT_EQ(GetPortID(0), ComputeStringCRC32("T"));
    EXPECT_EQ(GetPortID(43), ComputeStringCRC32("GravityWeight"));
    EXPECT_STREQ(table[67].name, "LeftFoot.WeightT");
}

TEST(PortNameTable, SixtyFourThreadsAskingAtOnceAllGetTheRightIdentifiers)
{
    // CTest runs each test in a process of its own, so these threads make
    // the first calls and race to build both tables.
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 64; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Holds the threads until go is set, so that their first calls overlap.
                while (!go.load(std::memory_order_acquire))
                    std::this_thread::yield();
                for (int k = 0; k < kPortCount; ++k)
                {
                    // Thread t starts at port t and wraps round: thread 63 goes from 63 to 102 and
                    // then from 0 to 62. The threads thus ask for different entries at the same
                    // moment.
                    const int32_t i = (k + t) % kPortCount;
                    if (GetPortID(i) != kExpectedPortNames[i].crc)
                        wrong.fetch_add(1);
                    // i stays below 103, which is also a valid curve slot, so one index serves
                    // both tables.
                    if (FindMuscleCurveSlot(kExpectedCurveNames[i].crc) != i)
                        wrong.fetch_add(1);
                }
            });
    go.store(true, std::memory_order_release);
    // The lambdas hold references to go and wrong, so the threads must end before the count is
    // read and the locals disappear.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
