/*
 * Tests the cache through a fake back-end that logs each creation attempt and each destruction, so
 * the tests can compare the order of calls as well as the pointers. One helper builds the layouts,
 * differing in a single channel, and a switch on the fake makes creation fail.
 */
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
class CountedDeclaration : public VertexDeclaration
{
public:
    explicit CountedDeclaration(std::vector<std::string>& log) : m_Log(log) {}
    ~CountedDeclaration() override { m_Log.push_back("destroyed"); }

private:
    // Refers to the cache's own log, so a declaration must be destroyed before that vector is.
    std::vector<std::string>& m_Log;
};

class CountingCache : public VertexDeclarationCache
{
public:
    // Here the log and the override below still exist; in the base destructor neither would.
    ~CountingCache() override { Clear(); }
    std::vector<std::string> log;
    bool refuse = false;

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelLayout&) override
    {
        // Logged before the refusal is decided, so a failed attempt counts too.
        log.push_back("created");
        return refuse ? nullptr : new CountedDeclaration(log);
    }
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override { delete declaration; }
};

ChannelLayout PositionAnd(int channel, uint8_t dimension)
{
    ChannelLayout layout;
    // Gives the channels not set below dimension 0 and equal bytes in every layout.
    std::memset(&layout, 0, sizeof(layout));
    layout.channels[kShaderChannelVertex] = ChannelInfo{0, 0, kChannelFormatFloat, 3};
    // Offset 12 follows the three position floats.
    layout.channels[channel] = ChannelInfo{0, 12, kChannelFormatFloat, dimension};
    return layout;
}

TEST(VertexDeclarationCache, OneDeclarationPerLayoutUntilCleared)
{
    CountingCache cache;
    const ChannelLayout withUV = PositionAnd(kShaderChannelTexCoord0, 2);
    const ChannelLayout withWideUV = PositionAnd(kShaderChannelTexCoord0, 3);
    VertexDeclaration* first = cache.GetVertexDeclaration(withUV);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(cache.GetVertexDeclaration(withUV), first);
    VertexDeclaration* second = cache.GetVertexDeclaration(withWideUV);
    EXPECT_NE(second, first) << "one byte apart is another layout";
    EXPECT_EQ(cache.log, (std::vector<std::string>{"created", "created"}));
    EXPECT_EQ(cache.GetCount(), 2u);

    cache.Clear();
    EXPECT_EQ(cache.GetCount(), 0u);
    EXPECT_EQ(cache.log, (std::vector<std::string>{"created", "created", "destroyed", "destroyed"}));
    cache.GetVertexDeclaration(withUV);
    EXPECT_EQ(cache.log.back(), "created") << "made anew after clearing";
}

TEST(VertexDeclarationCache, ARefusedLayoutIsAskedForAgain)
{
    CountingCache cache;
    cache.refuse = true;
    const ChannelLayout layout = PositionAnd(kShaderChannelColor, 4);
    EXPECT_EQ(cache.GetVertexDeclaration(layout), nullptr);
    EXPECT_EQ(cache.GetCount(), 0u);
    cache.refuse = false;
    EXPECT_NE(cache.GetVertexDeclaration(layout), nullptr);
    // One declaration but two entries: the refused attempt logged the first.
    EXPECT_EQ(cache.log, (std::vector<std::string>{"created", "created"}));
}
} // namespace
