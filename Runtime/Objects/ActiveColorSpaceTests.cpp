#include "Runtime/Objects/ActiveColorSpace.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"

#include <gtest/gtest.h>

namespace
{
// These answers outlive a test, so each test sets them before a query that reads them.
int gSettingsColorSpace = kLinearColorSpace;
bool gDeviceSRGB = false;
const Object* gSeenSettings = nullptr;

int SettingsColorSpace(const Object& settings)
{
    gSeenSettings = &settings;
    return gSettingsColorSpace;
}
bool DeviceSRGB()
{
    return gDeviceSRGB;
}

// The query only needs a non-null slot 0; its object is handed to the reader.
alignas(16) unsigned char gSettingsStandIn[sizeof(void*) * 8];
Object* SettingsStandIn()
{
    return reinterpret_cast<Object*>(gSettingsStandIn);
}

// Read before any test runs.
const int kCachedBeforeAnyQuery = GetCachedActiveColorSpace();

class ActiveColorSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetPlayerSettingsColorSpaceFunction(SettingsColorSpace);
        SetGraphicsCapsSRGBFunction(DeviceSRGB);
        gSeenSettings = nullptr;
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
        SetPlayerSettingsColorSpaceFunction(nullptr);
        SetGraphicsCapsSRGBFunction(nullptr);
    }
};

TEST_F(ActiveColorSpaceTest, SettingsChoiceNeedsSRGBOnTheDevice)
{
    EXPECT_EQ(kCachedBeforeAnyQuery, kUninitializedColorSpace);
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace) << "no player settings yet";

    SetManagerInContext(ManagerContext::kPlayerSettings, SettingsStandIn());
    struct Case
    {
        int settings;
        bool srgb;
        int expected;
    };
    const Case cases[] = {{kLinearColorSpace, false, kGammaColorSpace},
                          {kLinearColorSpace, true, kLinearColorSpace},
                          {kGammaColorSpace, true, kGammaColorSpace}};
    for (const Case& c : cases)
    {
        gSettingsColorSpace = c.settings;
        gDeviceSRGB = c.srgb;
        EXPECT_EQ(GetActiveColorSpace(), c.expected) << c.settings << " " << c.srgb;
        EXPECT_EQ(GetCachedActiveColorSpace(), c.expected);
    }
    // The first case never reaches the settings function, since the device lacks sRGB; the two
    // later ones record the pointer.
    EXPECT_EQ(gSeenSettings, SettingsStandIn());
}

TEST_F(ActiveColorSpaceTest, WithoutSettingsTheLastAnswerStaysReadable)
{
    SetManagerInContext(ManagerContext::kPlayerSettings, SettingsStandIn());
    gSettingsColorSpace = kLinearColorSpace;
    gDeviceSRGB = true;
    ASSERT_EQ(GetActiveColorSpace(), kLinearColorSpace);
    SetManagerInContext(ManagerContext::kPlayerSettings, nullptr);
    EXPECT_EQ(GetActiveColorSpace(), kUninitializedColorSpace);
    // The failed query returned before its store, so the linear answer from the query before it is
    // still cached.
    EXPECT_EQ(GetCachedActiveColorSpace(), kLinearColorSpace);
}
} // namespace
