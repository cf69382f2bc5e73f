/*
 * Drives a real QualitySettings object through its setters, level selection, loading and stored
 * forms, and checks both the resulting values and the calls that reach the services. Each test
 * starts from the six default levels with index 5 current and with recorders in the service slots.
 * The recorded calls pile up during a test, so a test clears them before the step it wants to
 * measure. The storage tests write bytes in the current or an older layout and read them back, the
 * older ones through a reader guided by a type tree. The last two tests also put the object into
 * its manager slot and empty the slot before the object is destroyed.
 */
#include "Runtime/Player/QualitySettings.h"

#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Player/QualitySettingsForTests.h"
#include "Runtime/Serialization/PreloadManagerServices.h"
#include "Runtime/Serialization/Transfer/MemoryCacheReader.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using QualityTestSupport::OldLevel;
using QualityTestSupport::OldSettings;
using QualityTestSupport::RecordingServices;

// Owns one settings object and the recorders it pushes to. The recorders are a member, so they
// outlive the object, which TearDown destroys.
class QualitySettingsTest : public ::testing::Test
{
protected:
    // The recorders go in before the object is produced, so no push can miss them. Producing and
    // resetting the object records nothing; UnchangedValuesDoNothingAndNaNBiasAlwaysCounts relies
    // on that when it expects an empty list.
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_Services.Install();
        m_Settings = static_cast<QualitySettings*>(
            Object::Produce(ClassID(QualitySettings), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Settings, nullptr);
        m_Settings->Reset();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the pointer can still
        // be null here. The object goes first, while its services are still installed.
        if (m_Settings)
            DestroySingleObject(m_Settings);
        m_Services.Uninstall();
    }

    // Three levels that differ in one value each from the first.
    void UseThreeLevels()
    {
        // Level 1 has a LOD bias of 5 where level 0 has 0.3, and level 2 has 4 anti-aliasing
        // samples where level 0 has 0. Whole levels are copied, so all three are named "Fastest".
        std::vector<QualitySetting> levels = QualitySettings::MakeDefaultLevels();
        levels.resize(3);
        levels[1] = levels[0];
        levels[1].lodBias = 5.0f;
        levels[2] = levels[0];
        levels[2].antiAliasing = 4;
        m_Settings->SetLevels(levels);
        // SetLevels replaces only the list, so the index may still be 5 from Reset; this brings it
        // back inside the three levels. It also stores 0 as the player's preference.
        m_Settings->SelectLevel(0, false);
        m_Services.calls.clear();
    }

    // Reads stored bytes of an old layout with the tolerant reader.
    void ReadWithTolerantReader(const TypeTree& tree, const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(bytes.begin(), bytes.end());
        MemoryCacheReader backEnd(data);
        SafeBinaryRead safe;
        // The tree must describe exactly these bytes, because the reader finds each field through
        // it. Fields that the tree lacks keep the value they had before the read.
        CachedReader& cache = safe.Init(tree.Root(), 0, int64_t(data.size()), 0, m_Settings->GetMemoryLabel());
        cache.StartReading(backEnd, 0, data.size());
        m_Settings->VirtualRedirectTransfer(safe);
        cache.FinishReading();
        EXPECT_FALSE(safe.IsCorrupted());
    }

    // Builds the tree and the bytes from the same object, so the two agree. The settings are not
    // reset first, so a test that needs a known starting state has to set it up itself.
    template <class Stored> void ReadStored(Stored& stored)
    {
        TypeTree tree(kMemTypeTree);
        std::vector<uint8_t> bytes;
        QualityTestSupport::BuildStoredForm(stored, tree, bytes);
        ReadWithTolerantReader(tree, bytes);
    }

    RecordingServices m_Services;
    QualitySettings* m_Settings = nullptr;
};
} // namespace

// Each row changes one field of a new level and runs the level's own check. Sample and cascade
// counts drop to the next allowed value, so 7 samples become 4 and 3 cascades become 2. Some rows
// show the absence of a rule: 99 pixel lights, a two-cascade split of 7 and a raycast budget of -9
// stay as they are.
TEST_F(QualitySettingsTest, ConsistencyClampsEveryRuledField)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* field;
        std::function<void(QualitySetting&)> set;
        // Returns double so that integer and float fields share one table. Every int32_t and float
        // converts to double exactly, so the comparison needs no tolerance.
        std::function<double(const QualitySetting&)> get;
        double expected;
    } kCases[] = {
        {"pixelLightCount -1", [](QualitySetting& q) { q.pixelLightCount = -1; },
         [](const QualitySetting& q) { return q.pixelLightCount; }, 0},
        {"pixelLightCount 99", [](QualitySetting& q) { q.pixelLightCount = 99; },
         [](const QualitySetting& q) { return q.pixelLightCount; }, 99},
        {"shadows -1", [](QualitySetting& q) { q.shadows = -1; }, [](const QualitySetting& q) { return q.shadows; }, 0},
        {"shadows 3", [](QualitySetting& q) { q.shadows = 3; }, [](const QualitySetting& q) { return q.shadows; }, 2},
        {"shadowResolution 4", [](QualitySetting& q) { q.shadowResolution = 4; },
         [](const QualitySetting& q) { return q.shadowResolution; }, 3},
        {"shadowProjection 2", [](QualitySetting& q) { q.shadowProjection = 2; },
         [](const QualitySetting& q) { return q.shadowProjection; }, 1},
        {"shadowCascades 0", [](QualitySetting& q) { q.shadowCascades = 0; },
         [](const QualitySetting& q) { return q.shadowCascades; }, 1},
        {"shadowCascades 3", [](QualitySetting& q) { q.shadowCascades = 3; },
         [](const QualitySetting& q) { return q.shadowCascades; }, 2},
        {"shadowCascades 9", [](QualitySetting& q) { q.shadowCascades = 9; },
         [](const QualitySetting& q) { return q.shadowCascades; }, 4},
        {"shadowDistance -5", [](QualitySetting& q) { q.shadowDistance = -5; },
         [](const QualitySetting& q) { return q.shadowDistance; }, 0},
        {"shadowNearPlaneOffset -1", [](QualitySetting& q) { q.shadowNearPlaneOffset = -1; },
         [](const QualitySetting& q) { return q.shadowNearPlaneOffset; }, 0},
        {"shadowCascade2Split 7", [](QualitySetting& q) { q.shadowCascade2Split = 7; },
         [](const QualitySetting& q) { return q.shadowCascade2Split; }, 7},
        {"blendWeights 3", [](QualitySetting& q) { q.blendWeights = 3; },
         [](const QualitySetting& q) { return q.blendWeights; }, 2},
        {"blendWeights 0", [](QualitySetting& q) { q.blendWeights = 0; },
         [](const QualitySetting& q) { return q.blendWeights; }, 1},
        {"textureQuality 11", [](QualitySetting& q) { q.textureQuality = 11; },
         [](const QualitySetting& q) { return q.textureQuality; }, 10},
        {"textureQuality -1", [](QualitySetting& q) { q.textureQuality = -1; },
         [](const QualitySetting& q) { return q.textureQuality; }, 0},
        {"anisotropicTextures 3", [](QualitySetting& q) { q.anisotropicTextures = 3; },
         [](const QualitySetting& q) { return q.anisotropicTextures; }, 2},
        {"antiAliasing 1", [](QualitySetting& q) { q.antiAliasing = 1; },
         [](const QualitySetting& q) { return q.antiAliasing; }, 0},
        {"antiAliasing 3", [](QualitySetting& q) { q.antiAliasing = 3; },
         [](const QualitySetting& q) { return q.antiAliasing; }, 2},
        {"antiAliasing 7", [](QualitySetting& q) { q.antiAliasing = 7; },
         [](const QualitySetting& q) { return q.antiAliasing; }, 4},
        {"antiAliasing 9", [](QualitySetting& q) { q.antiAliasing = 9; },
         [](const QualitySetting& q) { return q.antiAliasing; }, 8},
        {"vSyncCount 3", [](QualitySetting& q) { q.vSyncCount = 3; },
         [](const QualitySetting& q) { return q.vSyncCount; }, 2},
        {"vSyncCount -1", [](QualitySetting& q) { q.vSyncCount = -1; },
         [](const QualitySetting& q) { return q.vSyncCount; }, 0},
        {"lodBias 0", [](QualitySetting& q) { q.lodBias = 0; }, [](const QualitySetting& q) { return q.lodBias; }, 0},
        {"lodBias -2", [](QualitySetting& q) { q.lodBias = -2; }, [](const QualitySetting& q) { return q.lodBias; }, 0},
        {"lodBias NaN", [nan](QualitySetting& q) { q.lodBias = nan; },
         [](const QualitySetting& q) { return q.lodBias; }, 0},
        {"lodBias 0.5", [](QualitySetting& q) { q.lodBias = 0.5f; }, [](const QualitySetting& q) { return q.lodBias; },
         0.5},
        {"maximumLODLevel 8", [](QualitySetting& q) { q.maximumLODLevel = 8; },
         [](const QualitySetting& q) { return q.maximumLODLevel; }, 7},
        {"maximumLODLevel -1", [](QualitySetting& q) { q.maximumLODLevel = -1; },
         [](const QualitySetting& q) { return q.maximumLODLevel; }, 0},
        {"particleRaycastBudget -9", [](QualitySetting& q) { q.particleRaycastBudget = -9; },
         [](const QualitySetting& q) { return q.particleRaycastBudget; }, -9},
    };
    for (const auto& c : kCases)
    {
        // A new level for each row keeps one row's value from reaching the next.
        QualitySetting level;
        c.set(level);
        level.CheckConsistency();
        EXPECT_EQ(c.get(level), c.expected) << c.field;
    }
}

// Setter rules differ from those of CheckConsistency. A pixel light count of -3 is stored as
// given, although the check would raise it to 0, and the two-cascade split is held to 0 to 1,
// although the check leaves it alone. The rows marked "then consistency" pass a bad value that the
// check corrects after the setter has stored it, such as a texture limit of 12 that becomes 10.
TEST_F(QualitySettingsTest, SettersApplyTheirOwnRules)
{
    const struct
    {
        const char* what;
        std::function<void(QualitySettings&)> set;
        std::function<double(const QualitySetting&)> get;
        double expected;
    } kCases[] = {
        {"pixel lights stored as given", [](QualitySettings& s) { s.SetPixelLightCount(-3); },
         [](const QualitySetting& q) { return q.pixelLightCount; }, -3},
        {"projection", [](QualitySettings& s) { s.SetShadowProjection(4); },
         [](const QualitySetting& q) { return q.shadowProjection; }, 1},
        {"cascades 3", [](QualitySettings& s) { s.SetShadowCascades(3); },
         [](const QualitySetting& q) { return q.shadowCascades; }, 2},
        {"distance", [](QualitySettings& s) { s.SetShadowDistance(-1); },
         [](const QualitySetting& q) { return q.shadowDistance; }, 0},
        {"near plane", [](QualitySettings& s) { s.SetShadowNearPlaneOffset(-1); },
         [](const QualitySetting& q) { return q.shadowNearPlaneOffset; }, 0},
        {"2 split high", [](QualitySettings& s) { s.SetShadowCascade2Split(1.5f); },
         [](const QualitySetting& q) { return q.shadowCascade2Split; }, 1},
        {"2 split low", [](QualitySettings& s) { s.SetShadowCascade2Split(-0.5f); },
         [](const QualitySetting& q) { return q.shadowCascade2Split; }, 0},
        {"time slice low", [](QualitySettings& s) { s.SetAsyncUploadTimeSlice(0); },
         [](const QualitySetting& q) { return q.asyncUploadTimeSlice; }, 1},
        {"time slice high", [](QualitySettings& s) { s.SetAsyncUploadTimeSlice(50); },
         [](const QualitySetting& q) { return q.asyncUploadTimeSlice; }, 33},
        {"buffer low", [](QualitySettings& s) { s.SetAsyncUploadBufferSize(1); },
         [](const QualitySetting& q) { return q.asyncUploadBufferSize; }, 2},
        {"buffer high", [](QualitySettings& s) { s.SetAsyncUploadBufferSize(1000); },
         [](const QualitySetting& q) { return q.asyncUploadBufferSize; }, 512},
        {"anti-aliasing 3 then consistency", [](QualitySettings& s) { s.SetAntiAliasing(3); },
         [](const QualitySetting& q) { return q.antiAliasing; }, 2},
        {"blend weights 3 then consistency", [](QualitySettings& s) { s.SetBlendWeights(3); },
         [](const QualitySetting& q) { return q.blendWeights; }, 2},
        {"texture limit then consistency", [](QualitySettings& s) { s.SetMasterTextureLimit(12); },
         [](const QualitySetting& q) { return q.textureQuality; }, 10},
    };
    for (const auto& c : kCases)
    {
        // Makes index 5 current again with default values, so level 4, compared below with a newly
        // built default, is a neighbour that no setter should touch.
        m_Settings->Reset();
        c.set(*m_Settings);
        EXPECT_EQ(c.get(m_Settings->GetCurrentLevel()), c.expected) << c.what;
        // Only the current level changes.
        EXPECT_EQ(c.get(m_Settings->GetLevels()[4]), c.get(QualitySettings::MakeDefaultLevels()[4])) << c.what;
    }

    // One component lies below the range, one inside it and one above it. The vector is passed by
    // reference and must come back clamped as well, not just the stored copy.
    Vector3f splits(-1.0f, 0.5f, 2.0f);
    m_Settings->SetShadowCascade4Split(splits);
    EXPECT_EQ(splits, Vector3f(0.0f, 0.5f, 1.0f));
    EXPECT_EQ(m_Settings->GetCurrentLevel().shadowCascade4Split, Vector3f(0.0f, 0.5f, 1.0f));
}

// Pins the built-in table, because levels read from the oldest layouts start from these values and
// a changed default would alter what those files load as.
TEST_F(QualitySettingsTest, ResetBuildsTheSixDefaultLevelsAndAnEmptyListGetsGood)
{
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 5);
    const std::vector<QueltStr> names = m_Settings->GetLevelNames();
    ASSERT_EQ(names.size(), 6u);
    const char* const kNames[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
    const int kLights[] = {0, 0, 1, 2, 3, 4};
    const float kLodBias[] = {0.3f, 0.4f, 0.7f, 1.0f, 1.5f, 2.0f};
    const int kBudget[] = {4, 16, 64, 256, 1024, 4096};
    for (int i = 0; i < 6; ++i)
    {
        const QualitySetting& q = m_Settings->GetLevels()[size_t(i)];
        EXPECT_EQ(names[size_t(i)], kNames[i]);
        EXPECT_EQ(q.pixelLightCount, kLights[i]) << i;
        // Both sides are floats made from the same literals, so exact equality holds; a double
        // literal such as 0.3 would not compare equal.
        EXPECT_EQ(q.lodBias, kLodBias[i]) << i;
        EXPECT_EQ(q.particleRaycastBudget, kBudget[i]) << i;
        EXPECT_EQ(q.shadowProjection, 1);
        EXPECT_EQ(q.shadowNearPlaneOffset, 2.0f);
        EXPECT_EQ(q.shadowCascade2Split, 0.33333334f);
        EXPECT_EQ(q.asyncUploadTimeSlice, 2);
        EXPECT_EQ(q.asyncUploadBufferSize, 4);
    }
    EXPECT_EQ(m_Settings->GetLevels()[0].textureQuality, 1);
    EXPECT_EQ(m_Settings->GetLevels()[5].shadowCascades, 4);
    EXPECT_EQ(m_Settings->GetLevels()[5].shadowDistance, 150.0f);
    EXPECT_TRUE(m_Settings->GetLevels()[3].softVegetation);
    EXPECT_FALSE(m_Settings->GetLevels()[3].softParticles);

    // The index is still 5 while the list is empty. CheckConsistency has to add a level and also
    // bring the index down to 0, or GetCurrentLevel would have nothing valid to return.
    m_Settings->SetLevels({});
    m_Settings->CheckConsistency();
    ASSERT_EQ(m_Settings->GetLevelCount(), 1);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
    EXPECT_EQ(m_Settings->GetCurrentLevel().name, "Good");
    EXPECT_EQ(m_Settings->GetCurrentLevel().shadowDistance, 40.0f);
    EXPECT_EQ(m_Settings->GetCurrentLevel().vSyncCount, 1);
}

// The first row asks for 99, which clamps to 5, the level already current. The full push is still
// expected, so selecting the same level again is not skipped.
TEST_F(QualitySettingsTest, SelectLevelClampsStoresThePreferenceAndPushesTheCheapPart)
{
    const struct
    {
        int asked;
        int selected;
    } kCases[] = {{99, 5}, {-3, 0}, {2, 2}};
    for (const auto& c : kCases)
    {
        m_Services.calls.clear();
        m_Settings->SelectLevel(c.asked, false);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.selected) << c.asked;
        // The default of -100 is an index that no row selects, so a preference that was not stored
        // fails the check instead of passing by chance.
        EXPECT_EQ(m_Services.prefs.GetInt(QualitySettings::kPreferenceKey, -100), c.selected) << c.asked;
        const QualitySetting& q = m_Settings->GetLevels()[size_t(c.selected)];
        // The whole list is compared, which fixes the order of the four pushes and rules out a
        // screen request. For level 5 the third line is "lod bias 2.000000".
        const std::vector<std::string> expected = {
            "aniso " + std::to_string(q.anisotropicTextures),
            "texture limit " + std::to_string(q.textureQuality) + " reload",
            "lod bias " + std::to_string(q.lodBias),
            "max lod " + std::to_string(q.maximumLODLevel),
        };
        EXPECT_EQ(m_Services.calls, expected) << c.asked;
    }
}

// The calls are not cleared between the steps, so the counts add up over the test, and the final 1
// means that only the last step asked for the screen mode.
TEST_F(QualitySettingsTest, OnlyAnExpensiveChangeOfAntiAliasingOrVSyncRequestsTheScreenMode)
{
    UseThreeLevels();
    m_Settings->SelectLevel(1, true);
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u) << "lodBias only";
    EXPECT_EQ(m_Services.CountCalls("lod bias 5.000000"), 1u);

    // This step changes anti-aliasing from 0 to 4, but applyExpensive is false, so the screen mode
    // is not asked for again.
    m_Settings->SelectLevel(2, false);
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u) << "not expensive";

    m_Settings->SelectLevel(0, true);
    EXPECT_EQ(m_Services.CountCalls("screen"), 1u) << "anti-aliasing 4 to 0";
}

// Checks how the repeated request is put together: a value that was asked for earlier wins, and
// -1, meaning not asked for, is filled from the mode in effect.
TEST_F(QualitySettingsTest, ReappliedScreenModeMixesPendingAndCurrentValues)
{
    // The qualified call skips the recorder, so a request is pending without a line in the list.
    m_Services.screen.ScreenManager::RequestResolution(1024, -1, 1, -1);
    // Differs from the pending request in every value that was given, so each part of the expected
    // line shows its source: width 1024 and full screen 1 are pending, height 600 and rate 75 are
    // current.
    m_Services.screen.current = {800, 600, 0, 75};
    m_Settings->SetAntiAliasing(8);
    EXPECT_EQ(m_Services.calls, std::vector<std::string>{"screen 1024x600 full 1 @75"});

    // The VR device hears of it only when VR is enabled.
    m_Services.calls.clear();
    m_Services.vrEnabled = true;
    // The earlier request passed through the recorder to the base class and is pending itself now,
    // so the mode stays the same. The VR line must come after the screen line.
    m_Settings->SetVSyncCount(2);
    EXPECT_EQ(m_Services.calls, (std::vector<std::string>{"screen 1024x600 full 1 @75", "vr screen changed"}));

    // No VR module: no notification even when enabled.
    m_Services.calls.clear();
    SetVRScreenChange(nullptr);
    // The count has to differ from the 2 set before, since a setter given the value already stored
    // does nothing.
    m_Settings->SetVSyncCount(0);
    EXPECT_EQ(m_Services.calls, std::vector<std::string>{"screen 1024x600 full 1 @75"});
}

// Passing back the values that are already stored must cause no push at all, neither the cheap
// limits nor the screen mode.
TEST_F(QualitySettingsTest, UnchangedValuesDoNothingAndNaNBiasAlwaysCounts)
{
    // A reference into the level list, so q shows the stored values as they are at each call.
    const QualitySetting& q = m_Settings->GetCurrentLevel();
    m_Settings->SetVSyncCount(q.vSyncCount);
    m_Settings->SetAntiAliasing(q.antiAliasing);
    m_Settings->SetLodBias(q.lodBias);
    m_Settings->SetMasterTextureLimit(q.textureQuality);
    EXPECT_TRUE(m_Services.calls.empty());

    // A changed cheap value pushes the limits without a screen request.
    m_Settings->SetAnisotropicTextures(0);
    EXPECT_EQ(m_Services.CountCalls("aniso 0"), 1u);
    EXPECT_EQ(m_Services.CountCalls("screen"), 0u);

    m_Services.calls.clear();
    // NaN compares unequal to everything, even itself, so it counts as a change. The check then
    // turns it into 0 before the limits are pushed, and the LOD manager gets 0 and not NaN.
    m_Settings->SetLodBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m_Settings->GetCurrentLevel().lodBias, 0.0f);
    EXPECT_EQ(m_Services.CountCalls("lod bias 0.000000"), 1u);
}

// The larger of the level's own maximum and the stripped one is pushed: 1 against 2 gives 2, and 5
// against 2 gives 5.
TEST_F(QualitySettingsTest, StrippedLODLevelRaisesTheMaximumWhilePlaying)
{
    m_Settings->SetStrippedMaximumLODLevel(2);
    m_Settings->SetMaximumLODLevel(1);
    // The maximum LOD level is the last of the four cheap pushes, so the end of the list is the
    // line to look at.
    EXPECT_EQ(m_Services.calls.back(), "max lod 2");
    m_Settings->SetMaximumLODLevel(5);
    EXPECT_EQ(m_Services.calls.back(), "max lod 5");

    // Without a LOD group manager nothing is told and nothing fails.
    SetLODGroupManager(nullptr);
    m_Services.calls.clear();
    m_Settings->SetMaximumLODLevel(0);
    EXPECT_EQ(m_Services.CountCalls("lod"), 0u);
    // The anisotropy line proves that the push still ran and left out just the part that needs the
    // LOD manager.
    EXPECT_EQ(m_Services.CountCalls("aniso"), 1u);
}

// Waking takes the stored preference if there is one and the loaded index otherwise, then clamps
// it to the list. With three levels a preference of 7 gives 2, a preference of -4 gives 0 and a
// loaded index of 9 gives 2.
TEST_F(QualitySettingsTest, AwakeFromLoadPrefersThePlayerPreference)
{
    const struct
    {
        const char* what;
        bool hasPreference;
        int preference;
        int stored;
        int expected;
    } kCases[] = {
        {"no preference keeps the stored level", false, 0, 1, 1},
        {"preference wins", true, 0, 2, 0},
        {"preference above the list", true, 7, 0, 2},
        {"preference below the list", true, -4, 1, 0},
        {"stored index out of range", false, 0, 9, 2},
    };
    for (const auto& c : kCases)
    {
        UseThreeLevels();
        // UseThreeLevels has just stored a preference of 0 by selecting a level, so without this
        // the rows that have no preference would find one.
        m_Services.prefs.values.clear();
        if (c.hasPreference)
            m_Services.prefs.SetInt(QualitySettings::kPreferenceKey, c.preference);
        // The index is 0 here, so its four little-endian bytes are all 0, and changing the first
        // one alone is enough to store any of the small indices in the table.
        std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
        // m_CurrentQuality leads the stored form.
        bytes[0] = uint8_t(c.stored);
        ReadObjectBytes(bytes, *m_Settings);
        // Clearing after the read leaves only the calls made by waking: one cheap push, and no
        // request for the screen mode.
        m_Services.calls.clear();
        m_Settings->AwakeFromLoad(kDidLoadThreaded);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expected) << c.what;
        EXPECT_EQ(m_Services.CountCalls("aniso"), 1u) << c.what;
        EXPECT_EQ(m_Services.CountCalls("screen"), 0u) << c.what;
    }

    // Woken with an empty list, it completes the list instead of reading past it.
    m_Settings->SetLevels({});
    m_Settings->AwakeFromLoad(kAwakeDefault);
    EXPECT_EQ(m_Settings->GetLevelCount(), 1);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

// Fixes the names, order, versions and flags of the stored fields. A change to either Transfer
// function that alters the layout shows up here and may need a new version with an upgrade path.
TEST_F(QualitySettingsTest, StoredTypeTreeHasTheCurrentLayout)
{
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*m_Settings, tree, 0);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "QualitySettings");
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_EQ(root.GetNode().m_Version, 5);

    std::vector<std::string> top;
    // The mask keeps the bits of interest. Fields passed with kSettingFieldFlag give 2048,
    // softVegetation gives 2049 because it is also marked hidden in the editor, and the stripped
    // LOD level, passed without flags, gives 0.
    for (TypeTreeIterator child = root.FirstChild(); child; child = child.Next())
        top.push_back(std::string(child.Name()) + ":" + std::to_string(child.GetNode().m_MetaFlag & 0x801));
    EXPECT_EQ(top, (std::vector<std::string>{"m_CurrentQuality:2048", "m_QualitySettings:2048",
                                             "m_StrippedMaximumLODLevel:0"}));

    // Goes from m_CurrentQuality to its sibling m_QualitySettings, then down two levels and one
    // node across, to the node that describes a single list element.
    TypeTreeIterator element = root.FirstChild().Next().FirstChild().FirstChild().Next();
    EXPECT_STREQ(element.Type(), "QualitySetting");
    EXPECT_EQ(element.GetNode().m_Version, 2);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = element.FirstChild(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + std::to_string(child.GetNode().m_MetaFlag & 0x801));
    const std::vector<std::string> kFields = {"name:2048",
                                              "pixelLightCount:2048",
                                              "shadows:2048",
                                              "shadowResolution:2048",
                                              "shadowProjection:2048",
                                              "shadowCascades:2048",
                                              "shadowDistance:2048",
                                              "shadowNearPlaneOffset:2048",
                                              "shadowCascade2Split:2048",
                                              "shadowCascade4Split:2048",
                                              "blendWeights:2048",
                                              "textureQuality:2048",
                                              "anisotropicTextures:2048",
                                              "antiAliasing:2048",
                                              "softParticles:2048",
                                              "softVegetation:2049",
                                              "realtimeReflectionProbes:2048",
                                              "billboardsFaceCameraPosition:2048",
                                              "vSyncCount:2048",
                                              "lodBias:2048",
                                              "maximumLODLevel:2048",
                                              "particleRaycastBudget:2048",
                                              "asyncUploadTimeSlice:2048",
                                              "asyncUploadBufferSize:2048"};
    EXPECT_EQ(fields, kFields);
}

// The second level gets values unlike the defaults in a string, a vector, a bool and integers, so
// a field read at the wrong place shows up.
TEST_F(QualitySettingsTest, CurrentStoredFormRoundTripsThroughEveryReader)
{
    std::vector<QualitySetting> levels = QualitySettings::MakeDefaultLevels();
    levels.resize(2);
    levels[1].name = "Custom";
    levels[1].shadowCascade4Split = Vector3f(0.1f, 0.2f, 0.3f);
    levels[1].vSyncCount = 2;
    levels[1].softParticles = true;
    levels[1].asyncUploadBufferSize = 64;
    m_Settings->SetLevels(levels);
    m_Settings->SelectLevel(1, false);
    m_Settings->SetStrippedMaximumLODLevel(3);

    // Exact bytes of the head: index, count, then the first name padded.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Settings);
    // Index 1, then 2 levels, then a name of length 7 whose letters are followed by one zero byte,
    // so that the next field starts at a multiple of four.
    const std::vector<uint8_t> head = {1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 'F', 'a', 's', 't', 'e', 's', 't', 0};
    ASSERT_GE(bytes.size(), head.size());
    // The total checked next is 212 bytes: 8 for index and count, 100 for each level and 4 for the
    // stripped LOD level. "Fastest" and "Custom" both take 4 bytes of length and 8 of padded text,
    // which is why the two levels are equally long.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(head.size())), head);
    // Per level after its padded name: 15 four-byte values, 4 bools, 6 four-byte values.
    EXPECT_EQ(bytes.size(), 4u + 4u + (12u + 60u + 4u + 24u) + (12u + 60u + 4u + 24u) + 4u);

    const std::vector<uint8_t> swapped = WriteObjectBytes<true>(*m_Settings);
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(*m_Settings, tree, 0);
    // Pass 0 reads the plain bytes, pass 1 those with swapped byte order, and pass 2 the plain
    // bytes again through the type tree.
    for (int pass = 0; pass < 3; ++pass)
    {
        // Brings back six levels and index 5, so nothing left by the previous pass can satisfy the
        // checks below.
        m_Settings->Reset();
        if (pass == 0)
            ReadObjectBytes(bytes, *m_Settings);
        else if (pass == 1)
            ReadObjectBytes<true>(swapped, *m_Settings);
        else
            ReadWithTolerantReader(tree, bytes);
        ASSERT_EQ(m_Settings->GetLevelCount(), 2) << pass;
        EXPECT_EQ(m_Settings->GetCurrentIndex(), 1) << pass;
        EXPECT_EQ(m_Settings->GetStrippedMaximumLODLevel(), 3) << pass;
        const QualitySetting& q = m_Settings->GetCurrentLevel();
        EXPECT_EQ(q.name, "Custom") << pass;
        EXPECT_EQ(q.shadowCascade4Split, Vector3f(0.1f, 0.2f, 0.3f)) << pass;
        EXPECT_EQ(q.vSyncCount, 2) << pass;
        EXPECT_TRUE(q.softParticles) << pass;
        EXPECT_EQ(q.asyncUploadBufferSize, 64) << pass;
        EXPECT_EQ(m_Settings->GetLevels()[0].lodBias, 0.3f) << pass;
    }
}

// Version 4 already has the level array but no current index, so the standalone default becomes
// the index. Exactly six levels are taken to be the built-in ones and get their names, so "Old0"
// turns into "Fastest", while their other values stay.
TEST_F(QualitySettingsTest, VersionFourReadsTheStandaloneDefaultAndRenamesSixLevels)
{
    OldSettings<4, false, OldLevel<false>> stored;
    stored.levels.resize(6);
    for (size_t i = 0; i < 6; ++i)
    {
        stored.levels[i].name = "Old" + std::to_string(i);
        stored.levels[i].pixelLightCount = int(i) + 10;
    }
    stored.standalone = 1;
    ReadStored(stored);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 1);
    const std::vector<QueltStr> names = m_Settings->GetLevelNames();
    EXPECT_EQ(names, (std::vector<QueltStr>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    EXPECT_EQ(m_Settings->GetLevels()[4].pixelLightCount, 14);

    // Without the standalone default, 3; other counts keep their names.
    OldSettings<4, false, OldLevel<false>> fewer;
    // Four levels are not renamed, and the fallback index of 3 is still inside the list, being its
    // last entry.
    fewer.levels.resize(4);
    fewer.levels[0].name = "Mine";
    fewer.writeStandalone = false;
    // Moves the index back to 5, so the 3 found below can come only from the read.
    m_Settings->Reset();
    ReadStored(fewer);
    EXPECT_EQ(m_Settings->GetLevelCount(), 4);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 3);
    EXPECT_EQ(m_Settings->GetLevels()[0].name, "Mine");
}

TEST_F(QualitySettingsTest, VersionThreeAndTwoReadSixNamedFieldsOverTheDefaults)
{
    const std::vector<QualitySetting> defaults = QualitySettings::MakeDefaultLevels();
    {
        OldSettings<3, true, OldLevel<false>> stored;
        stored.levels.resize(6);
        // This name is read from the bytes but then replaced by "Simple", because a list made from
        // the named fields has six levels and is renamed. The light count of 7 beside it is kept.
        stored.levels[2].name = "Medium";
        stored.levels[2].pixelLightCount = 7;
        stored.levels[4].antiAliasing = 8;
        stored.standalone = 4;
        ReadStored(stored);
        ASSERT_EQ(m_Settings->GetLevelCount(), 6);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), 4);
        EXPECT_EQ(m_Settings->GetLevels()[2].name, "Simple");
        EXPECT_EQ(m_Settings->GetLevels()[2].pixelLightCount, 7);
        EXPECT_EQ(m_Settings->GetLevels()[4].antiAliasing, 8);
        // Fields the old layout did not store keep the level's default.
        EXPECT_EQ(m_Settings->GetLevels()[5].shadowDistance, defaults[5].shadowDistance);
        EXPECT_EQ(m_Settings->GetLevels()[0].textureQuality, defaults[0].textureQuality);
        // Version 3 keeps the default projection of 1; only version 2 and older force it to 0, as
        // the next block checks.
        EXPECT_EQ(m_Settings->GetLevels()[1].shadowProjection, 1);
    }
    {
        OldSettings<2, true, OldLevel<false>> stored;
        stored.levels.resize(6);
        // Starting from an empty list shows that the six levels come from the upgrade itself and
        // not from what SetUp left behind.
        m_Settings->SetLevels({});
        ReadStored(stored);
        ASSERT_EQ(m_Settings->GetLevelCount(), 6);
        for (const QualitySetting& q : m_Settings->GetLevels())
            EXPECT_EQ(q.shadowProjection, 0) << q.name;
        // The old layout has no raycast budget, so 4096 must be the default of the last level.
        EXPECT_EQ(m_Settings->GetLevels()[5].particleRaycastBudget, 4096);
    }
}

// The settings and their levels carry separate versions. Here the settings are at version 5, so
// the index is read directly, while each level is at version 1 and takes its count from the bool.
TEST_F(QualitySettingsTest, LevelVersionOneTurnsSyncToVBLIntoVSyncCount)
{
    OldSettings<5, false, OldLevel<true>> stored;
    stored.levels.resize(3);
    stored.levels[0].syncToVBL = true;
    stored.levels[1].syncToVBL = false;
    stored.levels[2].syncToVBL = true;
    // Set to show that it has no effect: the bool of this level is true, so the result must be 1
    // and not 2.
    stored.levels[2].vSyncCount = 2; // not stored by this layout
    stored.current = 2;
    ReadStored(stored);
    ASSERT_EQ(m_Settings->GetLevelCount(), 3);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 2);
    EXPECT_EQ(m_Settings->GetLevels()[0].vSyncCount, 1);
    EXPECT_EQ(m_Settings->GetLevels()[1].vSyncCount, 0);
    EXPECT_EQ(m_Settings->GetLevels()[2].vSyncCount, 1);
}

TEST_F(QualitySettingsTest, ManagerIsReachedThroughItsSlot)
{
    SetManagerInContext(ManagerContext::kQualitySettings, m_Settings);
    EXPECT_EQ(&GetQualitySettings(), m_Settings);
    m_Settings->SelectLevel(4, false);
    // Index 4 is "Beautiful", whose default shadow distance is 70; the free function has to go
    // through the slot to the selected level.
    EXPECT_EQ(GetCurrentShadowDistance(), 70.0f);
    // Emptied before TearDown destroys the object, so the slot does not keep a pointer to it.
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
    EXPECT_EQ(GetQualitySettingsPtr(), nullptr);
}

TEST_F(QualitySettingsTest, PreloadManagerReadsTheUploadSettingsOfTheCurrentLevel)
{
    // Both start at -1, outside the ranges of 1 to 33 and 2 to 512 that the setters allow, so an
    // output that was not written is noticed.
    int timeSlice = -1;
    int bufferSize = -1;
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
    // With no manager in the slot the source reports false, which tells the caller that there are
    // no settings to use.
    EXPECT_FALSE(GetAsyncUploadSettingsSource().GetAsyncUploadSettings(timeSlice, bufferSize));

    SetManagerInContext(ManagerContext::kQualitySettings, m_Settings);
    // 7 and 12 lie inside the setters' ranges, so they are stored unclamped and must come back
    // unchanged.
    m_Settings->SetAsyncUploadTimeSlice(7);
    m_Settings->SetAsyncUploadBufferSize(12);
    EXPECT_TRUE(GetAsyncUploadSettingsSource().GetAsyncUploadSettings(timeSlice, bufferSize));
    EXPECT_EQ(timeSlice, 7);
    EXPECT_EQ(bufferSize, 12);
    // The checks above do not end the test when they fail, so this line still runs and the slot is
    // empty when the object is destroyed.
    SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
}
