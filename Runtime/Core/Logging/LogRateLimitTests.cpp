#include "Runtime/Core/Logging/LogRateLimit.h"

#include <gtest/gtest.h>

namespace
{
TEST(LogRateLimit, OneLinePerPeerAndCausePerIntervalWithTheRepeatsCounted)
{
    LogRateLimit limit(1.0);
    uint64_t held = 0;
    EXPECT_TRUE(limit.Allow(7, 1, 10.0, held));
    EXPECT_EQ(held, 0u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(limit.Allow(7, 1, 10.5, held));
    // Another cause of the same peer and the same cause of another peer
    // each get their own line.
    EXPECT_TRUE(limit.Allow(7, 2, 10.5, held));
    EXPECT_TRUE(limit.Allow(8, 1, 10.5, held));
    EXPECT_TRUE(limit.Allow(7, 1, 11.0, held));
    EXPECT_EQ(held, 5u);
    EXPECT_FALSE(limit.Allow(7, 1, 11.2, held));
    EXPECT_TRUE(limit.Allow(7, 1, 12.5, held));
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(limit.HeldBackTotal(), 6u);
}

TEST(LogRateLimit, ManyPeersShareOneEntryOnceTheTableIsFull)
{
    LogRateLimit limit(1.0, 4);
    uint64_t held = 0;
    for (uint64_t peer = 0; peer < 4; ++peer)
        EXPECT_TRUE(limit.Allow(peer, 0, 0.0, held));
    // Full of fresh keys: the newcomers share one line per interval.
    int lines = 0;
    for (uint64_t peer = 100; peer < 1100; ++peer)
        lines += limit.Allow(peer, 0, 0.5, held) ? 1 : 0;
    EXPECT_EQ(lines, 1);
    // Once the old keys' intervals have run out they make room again.
    EXPECT_TRUE(limit.Allow(5000, 0, 2.0, held));
    EXPECT_TRUE(limit.Allow(5001, 0, 2.0, held));
}
} // namespace
