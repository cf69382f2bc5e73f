/*
 * Checks the life of a reference-counted holder with a subclass that counts its release and its
 * destruction. The counters belong to the test, since they must still be readable after the holder
 * is gone.
 */
#include "Runtime/Core/Utilities/RefCountedHolder.h"

#include <gtest/gtest.h>

namespace
{
struct CountingHolder : RefCountedHolder
{
    CountingHolder(MemLabelIdentifier label, int* released, int* destroyed)
        : RefCountedHolder(label), released(released), destroyed(destroyed)
    {
    }
    ~CountingHolder() override { ++*destroyed; }
    void ReleaseHeldObject() override { ++*released; }
    int* released;
    int* destroyed;
};
} // namespace

TEST(RefCountedHolder, StartsAtOneAndTheLastReleaseFreesOnce)
{
    int released = 0;
    int destroyed = 0;
    // The label is given twice, for the allocation and for the holder to remember; they must agree
    // because Release deletes under the remembered one.
    CountingHolder* holder = QUELT_NEW(CountingHolder, kMemAudio)(kMemAudio, &released, &destroyed);
    EXPECT_EQ(holder->GetRefCount(), 1);
    EXPECT_EQ(holder->GetMemLabel(), kMemAudio);
    holder->Retain();
    holder->Release();
    EXPECT_EQ(released, 0);
    EXPECT_EQ(destroyed, 0);
    holder->Release();
    EXPECT_EQ(released, 1);
    EXPECT_EQ(destroyed, 1);
}
