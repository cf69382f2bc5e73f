/*
 * Checks the cache's insert, lookup, clear and destroy rules without a graphics device. A
 * recording release function takes the place of the texture pool, and texture pointers are made-up
 * addresses that are compared but not dereferenced. Setup empties the shared record and installs
 * the function before each fixture test; teardown removes it again.
 */
#include "Runtime/Rendering/ShadowMapCache.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<RenderTexture*> gReleased;
void RecordRelease(RenderTexture* texture)
{
    gReleased.push_back(texture);
}

RenderTexture* FakeTexture(uintptr_t n)
{
    // Multiples of 16 give distinct addresses: 1 becomes 16 and 3 becomes 48.
    return reinterpret_cast<RenderTexture*>(n * 16);
}

class ShadowMapCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gReleased.clear();
        SetShadowMapReleaseFunc(&RecordRelease);
        m_Cache = CreateShadowMapCache();
    }
    void TearDown() override
    {
        DestroyShadowMapCache(m_Cache);
        SetShadowMapReleaseFunc(nullptr);
    }
    ShadowMapCache* m_Cache = nullptr;
};
} // namespace

TEST_F(ShadowMapCacheTest, TheFirstInsertUnderAKeyWins)
{
    CachedShadowMap first;
    first.m_ShadowMap = FakeTexture(1);
    first.m_CascadeCount = 2;
    CachedShadowMap second;
    second.m_ShadowMap = FakeTexture(2);
    second.m_CascadeCount = 4;
    m_Cache->Insert(first, 42);
    m_Cache->Insert(second, 42);
    ASSERT_NE(m_Cache->Find(42), nullptr);
    EXPECT_EQ(m_Cache->Find(42)->m_ShadowMap, FakeTexture(1));
    EXPECT_EQ(m_Cache->Find(42)->m_CascadeCount, 2);
    EXPECT_EQ(m_Cache->Find(7), nullptr);
    EXPECT_EQ(m_Cache->Size(), 1u);
}

TEST_F(ShadowMapCacheTest, ClearReturnsTexturesInKeyOrderAndSkipsNull)
{
    CachedShadowMap entry;
    entry.m_ShadowMap = FakeTexture(3);
    m_Cache->Insert(entry, 30);
    entry.m_ShadowMap = nullptr;
    m_Cache->Insert(entry, 20);
    entry.m_ShadowMap = FakeTexture(1);
    // The keys go in as 30, 20, -10, so insertion order would release texture 3 first. Key order
    // gives 1, skips the null under 20, then gives 3.
    m_Cache->Insert(entry, -10);
    m_Cache->Clear();
    EXPECT_EQ(gReleased, (std::vector<RenderTexture*>{FakeTexture(1), FakeTexture(3)}));
    EXPECT_EQ(m_Cache->Size(), 0u);
    m_Cache->Clear();
    EXPECT_EQ(gReleased.size(), 2u) << "an empty cache releases nothing";
}

TEST(ShadowMapCacheLifetime, DestroyAcceptsNull)
{
    DestroyShadowMapCache(nullptr);
}
