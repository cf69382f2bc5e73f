/*
 * Exercises the start-up registry with callbacks that append their data text to one shared string,
 * so that string shows which callbacks ran and in what order. The fixture empties the string and
 * builds a new registry before each of its tests, and a plain pointer to that registry lets a
 * callback register into it during a pass. The last test uses the process-wide registry instead
 * and only compares counts.
 */
#include "Runtime/Core/Utilities/StaticInitCleanup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

namespace
{
std::string gOrder;
StaticInitCleanupRegistry* gRegistry = nullptr;

void Record(void* data)
{
    gOrder += static_cast<const char*>(data);
}
void RecordAndRegisterMore(void* data)
{
    Record(data);
    // The pass has already sorted by now, so order -100 doesn't move this entry forward: it is
    // appended and runs after the entries already there.
    gRegistry->Register(&Record, &Record, -100, const_cast<char*>("n"));
}

class StaticInitCleanupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gOrder.clear();
        m_Registry = std::make_unique<StaticInitCleanupRegistry>();
        gRegistry = m_Registry.get();
    }
    void Add(int order, const char* tag, StaticInitCleanupFunction init = &Record)
    {
        m_Registry->Register(init, &Record, order, const_cast<char*>(tag));
    }
    std::unique_ptr<StaticInitCleanupRegistry> m_Registry;
};

TEST_F(StaticInitCleanupTest, InitialisersRunByAscendingOrderAndOnlyOnce)
{
    Add(5, "a");
    Add(-1, "b");
    Add(5, "c");
    Add(0, "d");
    m_Registry->ExecuteInitCallbacks();
    ASSERT_EQ(gOrder.size(), 4u);
    EXPECT_EQ(gOrder.substr(0, 2), "bd");
    // Both order-5 entries may come out either way, because std::sort does not keep equal elements
    // in registration order.
    EXPECT_TRUE(gOrder.substr(2) == "ac" || gOrder.substr(2) == "ca") << gOrder;

    gOrder.clear();
    m_Registry->ExecuteInitCallbacks();
    EXPECT_EQ(gOrder, "");

    // A later pass runs only the new entries, sorted in with the old ones.
    Add(1, "e");
    Add(-5, "f");
    m_Registry->ExecuteInitCallbacks();
    // The table is now sorted as f(-5), b(-1), d(0), e(1), then a and c; the four old entries are
    // marked done and skipped.
    EXPECT_EQ(gOrder, "fe");
}

TEST_F(StaticInitCleanupTest, EntryRegisteredByAnInitialiserRunsInTheSameWalk)
{
    Add(0, "a", &RecordAndRegisterMore);
    m_Registry->ExecuteInitCallbacks();
    EXPECT_EQ(gOrder, "an");
    gOrder.clear();
    m_Registry->ExecuteInitCallbacks();
    EXPECT_EQ(gOrder, "");
}

TEST_F(StaticInitCleanupTest, CleanupsRunFromLastEntryToFirstEveryTime)
{
    Add(3, "c");
    Add(1, "a");
    Add(2, "b");
    // Order 4 sorts this entry last, so the clean-up meets it first and must step over its null
    // function.
    m_Registry->Register(&Record, nullptr, 4, const_cast<char*>("z"));
    m_Registry->ExecuteInitCallbacks();
    gOrder.clear();
    m_Registry->ExecuteCleanupCallbacks();
    EXPECT_EQ(gOrder, "cba");
    // The done flag is not consulted by the clean-up.
    gOrder.clear();
    StaticInitCleanupRegistry fresh;
    fresh.Register(&Record, &Record, 0, const_cast<char*>("q"));
    fresh.ExecuteCleanupCallbacks();
    EXPECT_EQ(gOrder, "q");
}

TEST_F(StaticInitCleanupTest, HoldsExactly350Entries)
{
    for (int i = 0; i < StaticInitCleanupRegistry::kMaxEntries; ++i)
        m_Registry->Register(nullptr, nullptr, i, nullptr);
    // The capacity check happens before the append, so the 350th entry still fits and only the
    // 351st ends the process.
    EXPECT_EQ(m_Registry->GetCount(), 350u);
}

TEST_F(StaticInitCleanupTest, TheEntryPastTheTableEndsTheProcessWithAMessage)
{
    for (int i = 0; i < StaticInitCleanupRegistry::kMaxEntries; ++i)
        m_Registry->Register(nullptr, nullptr, i, nullptr);
    // The exit ends a child process, not the test run. Exit code -1 is seen as 255 because only
    // the low eight bits are kept.
    EXPECT_EXIT(
        {
            dup2(2, 1); // the log stream too
            m_Registry->Register(nullptr, nullptr, 0, nullptr);
        },
        ::testing::ExitedWithCode(255), "static init/cleanup registry is full \\(350 entries\\)");
}

TEST(StaticInitCleanupGlobalTest, RegistrarAppendsToTheProcessRegistry)
{
    // Static objects elsewhere in the program may have registered already, so the count is
    // compared with its earlier value.
    const uint32_t before = GetStaticInitCleanupRegistry().GetCount();
    StaticInitCleanupRegistrar registrar(nullptr, nullptr, 0);
    EXPECT_EQ(GetStaticInitCleanupRegistry().GetCount(), before + 1);
}
} // namespace
