#include "Runtime/GfxDevice/D3D12/D3D12Caps.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
TEST(D3D12CapsTest, FeatureLevelsGiveTheirTableIndexAndVersionText)
{
    const struct
    {
        uint32_t level;
        int index;
        const char* text;
    } cases[] = {{0xb000, 5, "Direct3D 12 [level 11.0]"}, {0xb100, 6, "Direct3D 12 [level 11.1]"},
                 {0xc000, 7, "Direct3D 12 [level 12.0]"}, {0xc100, 8, "Direct3D 12 [level 12.1]"},
                 {0xa000, 5, "Direct3D 12 [level 10.0]"}, {0x9300, 5, "Direct3D 12 [level 9.3]"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(D3D12FeatureLevelIndex(c.level), c.index);
        EXPECT_EQ(D3D12VersionText(c.level), c.text);
    }
}

TEST(D3D12CapsTest, VendorsAreNamedByTheFirstMatchOrByTheirNumber)
{
    EXPECT_EQ(D3D12VendorName(0x4144564E), "NVIDIA");
    EXPECT_EQ(D3D12VendorName(0x10DE), "NVIDIA");
    EXPECT_EQ(D3D12VendorName(0x0000), "REFERENCE");
    EXPECT_EQ(D3D12VendorName(0x1414), "Microsoft");
    // Mesa's software device has a Khronos vendor number, not in the table.
    EXPECT_EQ(D3D12VendorName(0x10005), "Unknown (ID=10005)");
}

TEST(D3D12CapsTest, VideoMemoryFollowsTheDedicatedThenSystemRule)
{
    const uint64_t MB = 1024 * 1024;
    EXPECT_EQ(D3D12VideoMemoryMB(256 * MB, 0, 8192 * MB), 4352.0f);
    EXPECT_EQ(D3D12VideoMemoryMB(0, 128 * MB, 8192 * MB), 128.0f);
    EXPECT_EQ(D3D12VideoMemoryMB(0, 0, 8192 * MB), 8192.0f);
    EXPECT_EQ(D3D12VideoMemoryMB(512 * MB, 0, 8192 * MB), 512.0f);
    EXPECT_EQ(D3D12VideoMemoryMB(0, 0, 0), 0.0f);
}

TEST(D3D12CapsTest, BindingTiersReportTheFirstLimitAProgramIsOver)
{
    const char* none = "";
    const struct
    {
        D3D12ProgramResourceCounts counts;
        uint32_t tier;
        bool within;
        const char* message;
    } cases[] = {
        {{128, 14, 16, 0}, 1, true, none},
        {{129, 15, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {{129, 14, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 128 SRVs per shader stage. Shader uses: 129."},
        {{128, 14, 17, 0},
         1,
         false,
         "Resource binding tier 1 only supports 16 samplers per shader stage. Shader uses: 17."},
        {{1000, 15, 1000, 0},
         2,
         false,
         "Resource binding tier 2 only supports 14 CBVs per shader stage. Shader uses: 15."},
        {{1000, 14, 1000, 0}, 2, true, none},
        {{1000, 1000, 1000, 0}, 3, true, none},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        LogCapture log;
        EXPECT_EQ(CheckD3D12ResourceBindingLimits(c.counts, c.tier), c.within);
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), c.within ? 0u : 1u);
        if (!c.within)
        {
            EXPECT_NE(entries[0].text.find(c.message), std::string::npos) << entries[0].text;
        }
    }
}
} // namespace
