// The ads, analytics and connect settings: their stored forms, their rules
// and the modules' script calls, which are the name list's rows.
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Web/Cloud/CloudServiceBindings.h"
#include "Runtime/Web/Cloud/ServiceSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/NameListRows.h"

#include <gtest/gtest.h>

namespace ServiceSettingsTests
{
// Sets up the object model before asking for the object, which is made from T's class ID and
// recorded in made. The fixture owns it from then on: the reference is good until TearDown, and a
// test must not destroy the object itself.
template <class T> T& Produce(std::vector<Object*>& made)
{
    EnsureObjectModelForTests();
    T* object = static_cast<T*>(Object::Produce(T::GetClassIDStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    made.push_back(object);
    return *object;
}

class ServiceSettingsTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    std::vector<Object*> m_Made;
};

TEST_F(ServiceSettingsTest, TheModulesRegisterTheirClassesAsGlobalGameManagers)
{
    // Called directly because this test never goes through Produce, which would have done it.
    EnsureObjectModelForTests();
    const struct
    {
        int classID;
        const char* name;
    } rows[] = {{292, "QueltAdsSettings"},
                {303, "QueltAnalyticsManager"},
                {310, "QueltConnectSettings"},
                {301, "CloudWebServicesManager"}};
    for (const auto& row : rows)
    {
        const Object::RTTI* rtti = Object::ClassIDToRTTI(row.classID);
        // ASSERT, not EXPECT, since the next lines read through the pointer and would crash on
        // null.
        ASSERT_NE(rtti, nullptr) << row.name;
        EXPECT_STREQ(rtti->className, row.name);
        ASSERT_NE(rtti->base, nullptr);
        // 6 is the class ID of GlobalGameManager, the direct base that ServiceSettings.h declares
        // for the first three rows.
        EXPECT_EQ(rtti->base->classID, 6);
        EXPECT_FALSE(rtti->isAbstract);
        EXPECT_FALSE(rtti->isSealed);
    }
}

TEST_F(ServiceSettingsTest, AdsSettingsStartAtTheirResetValuesAndRoundTrip)
{
    QueltAdsSettings& ads = Produce<QueltAdsSettings>(m_Made);
    EXPECT_FALSE(ads.IsEnabled());
    EXPECT_TRUE(ads.GetInitializeOnStartup());
    // 31 is the highest bit, 40 wraps to bit 8 and -1 becomes 0xFFFFFFFF, whose low five bits give
    // 31. All read true because the reset mask is full.
    for (int code : {0, 2, 8, 11, 31, 40, -1})
        EXPECT_TRUE(ads.IsPlatformEnabled(code)) << code;
    EXPECT_EQ(ads.GetGameId(8), "");
    EXPECT_EQ(ads.GetGameId(11), "");

    ads.SetEnabled(true);
    ads.SetTestMode(true);
    ads.SetGameId(8, QueltStr("ios-1"));
    ads.SetGameId(11, QueltStr("android-22"));
    ads.SetPlatformEnabled(8, false);
    QueltAdsSettings& copy = Produce<QueltAdsSettings>(m_Made);
    // The copy still holds its reset values here, so each non-default value found below must come
    // from the bytes.
    ReadObjectBytes(WriteObjectBytes(ads), copy);
    EXPECT_TRUE(copy.IsEnabled());
    EXPECT_TRUE(copy.GetTestMode());
    EXPECT_EQ(copy.GetGameId(8), "ios-1");
    EXPECT_EQ(copy.GetGameId(11), "android-22");
    EXPECT_EQ(copy.GetEnabledPlatforms(), 0xFFFFFEFFu);
    QueltAdsSettings& swapped = Produce<QueltAdsSettings>(m_Made);
    ReadObjectBytes<true>(WriteObjectBytes<true>(ads), swapped);
    // The Android identifier is stored last, so it comes out right only if the sizes and padding
    // before it were read right as well.
    EXPECT_EQ(swapped.GetGameId(11), "android-22");

    copy.Reset();
    EXPECT_FALSE(copy.IsEnabled());
    EXPECT_EQ(copy.GetGameId(8), "");
    EXPECT_EQ(copy.GetEnabledPlatforms(), 0xFFFFFFFFu);
}

TEST_F(ServiceSettingsTest, AdsSettingsBytesFollowTheFieldTable)
{
    QueltAdsSettings& ads = Produce<QueltAdsSettings>(m_Made);
    ads.SetGameId(8, QueltStr("ab"));
    ads.SetGameId(11, QueltStr("xyz"));
    // Clears bit 11 (0x800), leaving 0xFFFFF7FF, which is stored low byte first as FF F7 FF FF.
    // The lone 1 near the start is m_InitializeOnStartup, and the whole comes to 4 + 4 + 8 + 8 =
    // 24 bytes.
    ads.SetPlatformEnabled(11, false);
    // Three bools padded to four, the platform bits, then each string with
    // its length and its padding.
    const std::vector<uint8_t> expected = {0,   1,   0, 0, 0xFF, 0xF7, 0xFF, 0xFF, 2,   0,   0,   0,
                                           'a', 'b', 0, 0, 3,    0,    0,    0,    'x', 'y', 'z', 0};
    EXPECT_EQ(WriteObjectBytes(ads), expected);
}

TEST_F(ServiceSettingsTest, OnlyTheLowFiveBitsOfAPlatformCodeCount)
{
    QueltAdsSettings& ads = Produce<QueltAdsSettings>(m_Made);
    ads.SetPlatformEnabled(8, false);
    EXPECT_FALSE(ads.IsPlatformEnabled(8));
    // 40 & 31 = 8, so this reads the bit that was just cleared.
    EXPECT_FALSE(ads.IsPlatformEnabled(40));
    EXPECT_TRUE(ads.IsPlatformEnabled(11));
    // Codes without a game id change nothing, silently.
    LogCapture log;
    for (int code : {0, 2, 40, 43})
        ads.SetPlatformEnabled(code, false);
    // A setter that masked like the getter would take 43 for 11 and leave 0xFFFFF6FF instead.
    EXPECT_EQ(ads.GetEnabledPlatforms(), 0xFFFFFEFFu);
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ServiceSettingsTest, UnsupportedPlatformsHaveNoGameId)
{
    QueltAdsSettings& ads = Produce<QueltAdsSettings>(m_Made);
    LogCapture log;
    EXPECT_EQ(ads.GetGameId(2), "Invalid Game Id");
    EXPECT_TRUE(log.Contains("Error: Trying to get gameId on unsupported platform"));
    ads.SetGameId(40, QueltStr("x"));
    EXPECT_TRUE(log.Contains("Error: Trying to set gameId on unsupported platform"));
    // 40 shares its low five bits with 8; the empty iOS identifier shows that SetGameId does not
    // mask the code.
    EXPECT_EQ(ads.GetGameId(8), "");
}

TEST_F(ServiceSettingsTest, ConnectSettingsRoundTripAndResetOnlyTheAnalyticsFlags)
{
    QueltConnectSettings& connect = Produce<QueltConnectSettings>(m_Made);
    EXPECT_FALSE(connect.Purchasing().m_Enabled);
    EXPECT_TRUE(connect.Analytics().m_InitializeOnStartup);
    connect.Purchasing().m_Enabled = true;
    connect.Purchasing().m_TestMode = true;
    connect.Analytics().m_Enabled = true;
    // False because the default is true; a value equal to the default would prove nothing after
    // the round trip or the reset.
    connect.Analytics().m_InitializeOnStartup = false;
    connect.Analytics().m_TestMode = true;
    connect.Analytics().m_TestEventUrl = "http://127.0.0.1:9/events";
    connect.Analytics().m_TestConfigUrl = "http://127.0.0.1:9/config";

    QueltConnectSettings& copy = Produce<QueltConnectSettings>(m_Made);
    ReadObjectBytes(WriteObjectBytes(connect), copy);
    EXPECT_TRUE(copy.Purchasing().m_TestMode);
    EXPECT_FALSE(copy.Analytics().m_InitializeOnStartup);
    EXPECT_EQ(copy.Analytics().m_TestConfigUrl, "http://127.0.0.1:9/config");

    // Resets the copy rather than the source, so the purchasing flag and event URL checked below
    // have come through the bytes and then survived Reset.
    copy.Reset();
    EXPECT_FALSE(copy.Analytics().m_Enabled);
    EXPECT_TRUE(copy.Analytics().m_InitializeOnStartup);
    EXPECT_FALSE(copy.Analytics().m_TestMode);
    EXPECT_TRUE(copy.Purchasing().m_Enabled);
    EXPECT_TRUE(copy.Purchasing().m_TestMode);
    EXPECT_EQ(copy.Analytics().m_TestEventUrl, "http://127.0.0.1:9/events");
    EXPECT_EQ(copy.Analytics().m_TestConfigUrl, "http://127.0.0.1:9/config");
}

TEST_F(ServiceSettingsTest, TheAnalyticsManagerStoresOnlyItsBase)
{
    QueltAnalyticsManager& manager = Produce<QueltAnalyticsManager>(m_Made);
    // Neither the class nor its base writes a byte.
    EXPECT_TRUE(WriteObjectBytes(manager).empty());
}

std::vector<std::string> Names(const Scripting::InternalCallBinding* table, size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        // EXPECT and not ASSERT, which compiles only in functions returning void.
        EXPECT_NE(table[i].function, nullptr);
        names.push_back(table[i].name);
    }
    return names;
}

TEST(ServiceModules, TheScriptCallsAreTheNameListsRows)
{
    size_t count = 0;
    const Scripting::InternalCallBinding* table = GetQueltAdsInternalCalls(count);
    EXPECT_EQ(Names(table, count), NameListRowsOfModule("QueltAds"));
    // The fixed counts catch what the comparison alone would let through, such as both lists being
    // empty or losing the same row.
    EXPECT_EQ(count, 16u);
    table = GetQueltAnalyticsInternalCalls(count);
    EXPECT_EQ(Names(table, count), NameListRowsOfModule("QueltAnalytics"));
    EXPECT_EQ(count, 3u);
    table = GetQueltConnectInternalCalls(count);
    EXPECT_EQ(Names(table, count), NameListRowsOfModule("QueltConnect"));
    EXPECT_EQ(count, 14u);
    table = GetCloudServiceInternalCalls(count);
    EXPECT_EQ(Names(table, count), NameListRowsOfModule("CloudWebServices"));
    EXPECT_EQ(count, 15u);
}
} // namespace ServiceSettingsTests
