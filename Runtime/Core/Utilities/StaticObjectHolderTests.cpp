/*
 * Drives two static holders through the entries they registered at static initialisation, calling
 * the stored callbacks directly instead of running the whole registry pass. Constructor and
 * destructor counters show when an object is really created or destroyed. Both holders live for
 * the whole process, so the first test compares counters with earlier readings.
 */
#include "Runtime/Core/Utilities/StaticObjectHolder.h"

#include <gtest/gtest.h>

namespace
{
struct CountedThing
{
    CountedThing() { ++constructed; }
    ~CountedThing() { ++destroyed; }
    int value = 42;
    static inline int constructed = 0;
    static inline int destroyed = 0;
};

struct NeverAsked
{
    NeverAsked() { ++constructed; }
    static inline int constructed = 0;
};

// The object name is deliberately too long for the holder's buffer; the last test checks where it
// is cut.
StaticObjectHolder<CountedThing> gCountedHolder(kMemUtility, "Utility", "A name longer than thirty-one characters");
StaticObjectHolder<NeverAsked> gNeverAskedHolder(kMemUtility);

// The registry entry this holder made at static initialisation.
const StaticInitCleanupRegistry::Entry* FindEntry(void* holder)
{
    StaticInitCleanupRegistry& registry = GetStaticInitCleanupRegistry();
    // The holder passes its own address as the entry's data, which identifies it here. The pointer
    // returned refers into the registry's table, so a later initialiser pass that sorts the table
    // may leave another entry there.
    for (uint32_t i = 0; i < registry.GetCount(); ++i)
    {
        if (registry.GetEntry(i).data == holder)
            return &registry.GetEntry(i);
    }
    return nullptr;
}
} // namespace

TEST(StaticObjectHolderTest, AccessorBeforeTheRegistryPassCreatesOnlyOnce)
{
    const StaticInitCleanupRegistry::Entry* entry = FindEntry(&gCountedHolder);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->order, 0);

    const int before = CountedThing::constructed;
    // Puts the holder back to the uncreated state, whatever ran before, so the next access must
    // construct exactly one object.
    gCountedHolder.Cleanup();
    EXPECT_EQ(gCountedHolder.Get().value, 42);
    EXPECT_EQ(CountedThing::constructed, before + 1);
    // The callback goes through the same accessor, finds the object present and constructs
    // nothing.
    entry->initialize(entry->data);
    EXPECT_EQ(CountedThing::constructed, before + 1);

    const int destroyed = CountedThing::destroyed;
    entry->cleanup(entry->data);
    EXPECT_FALSE(gCountedHolder.IsCreated());
    EXPECT_EQ(CountedThing::destroyed, destroyed + 1);
    // The registry pass creates it when nobody asked before.
    entry->initialize(entry->data);
    EXPECT_TRUE(gCountedHolder.IsCreated());
}

TEST(StaticObjectHolderTest, CleanupOfANeverCreatedObjectFreesNothing)
{
    const StaticInitCleanupRegistry::Entry* entry = FindEntry(&gNeverAskedHolder);
    ASSERT_NE(entry, nullptr);
    // If a registry pass has already created the object, there is no uncreated state left to
    // check.
    if (!gNeverAskedHolder.IsCreated())
    {
        entry->cleanup(entry->data);
        EXPECT_FALSE(gNeverAskedHolder.IsCreated());
        EXPECT_EQ(NeverAsked::constructed, 0);
    }
}

TEST(StaticObjectHolderTest, NamesAreCutToThirtyOneCharacters)
{
    EXPECT_STREQ(gCountedHolder.GetAreaName(), "Utility");
    EXPECT_EQ(std::strlen(gCountedHolder.GetObjectName()), 31u);
    // The 32-byte buffer keeps 31 characters and the terminating zero.
    EXPECT_STREQ(gCountedHolder.GetObjectName(), "A name longer than thirty-one c");
    EXPECT_EQ(gCountedHolder.GetLabel(), kMemUtility);
}
