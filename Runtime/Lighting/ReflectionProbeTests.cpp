/*
 * Checks the reflection probe as a stored object: its defaults, its byte layout and type tree, the
 * conversion of older data, and the repair of bad settings. Expected bytes are assembled by hand
 * in file order, so a field that moves or changes size shows up against both the byte test and the
 * type tree test. The remaining tests cover the texture chosen for each mode, the world box, the
 * scheduling done by setters, and the loss of HDR on devices without the format. Tests that change
 * graphics caps or builtin textures put them back themselves.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class ReflectionProbeTest : public ReflectionProbeTestBase
{
};

// The streamed form of a probe, assembled from the format table.
struct ProbeBytes : StoredBytes
{
    void Vec3(float x, float y, float z) { F32(x), F32(y), F32(z); }
};

// The bytes of a reset probe with a few fields changed, in file order.
ProbeBytes ResetProbeBytes(int resolution, float intensity, float boxX)
{
    ProbeBytes b;
    b.Behaviour(true);
    // Mode 1, refresh 2 and slicing 1 are the values the streaming test sets on its probe, so the
    // two have to be changed together.
    b.I32(0), b.I32(1), b.I32(2), b.I32(1); // type, mode, refresh, slicing
    b.I32(resolution), b.I32(0), b.I32(1);  // resolution, frequency, importance
    b.Vec3(boxX, 10, 10);
    b.Vec3(0, 0, 0);
    b.F32(0.3f), b.F32(1000.0f), b.F32(100.0f);
    b.U32(1);
    // Colour channels are stored as floats, yet the defaults are 8-bit values: 121 / 255 gives the
    // 0.4745098 that the defaults test expects for blue.
    b.F32(49.0f / 255.0f), b.F32(77.0f / 255.0f), b.F32(121.0f / 255.0f), b.F32(0.0f);
    b.U32(0xFFFFFFFFu);
    b.F32(intensity), b.F32(1.0f);
    // In order: HDR, box projection, dynamic objects and occlusion culling. The alignment comes
    // once after the group, not after each bool.
    b.Byte(1), b.Byte(0), b.Byte(0), b.Byte(1);
    b.Align();
    // An empty reference still takes twelve bytes, a 32-bit and a 64-bit zero.
    b.I32(0), b.I64(0); // custom baked texture
    b.I32(0), b.I64(0); // baked texture
    return b;
}

// Version 1 of the stored form: the same fields, the intensity linear.
struct StoredProbeV1 : StoredBehaviourFields
{
    // Can be set to 2 as well, which lets one struct write both a record that needs converting and
    // one that must be left as it is.
    int version = 1;
    float intensity = 0.5f;

    static const char* GetTypeString() { return "ReflectionProbe"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        // The version goes first, because the reader decides from it whether the intensity needs
        // converting.
        transfer.SetVersion(version);
        TransferBehaviour(transfer);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};
} // namespace

TEST_F(ReflectionProbeTest, AResetProbeHoldsTheDefaults)
{
    // Two fields are moved off their defaults first, so the checks on them pass only if Reset
    // really writes them.
    ReflectionProbe* p = Make<ReflectionProbe>();
    p->SetResolution(7);
    p->SetHDR(false);
    p->Reset();
    EXPECT_EQ(p->GetType(), ReflectionProbe::kTypeCube);
    EXPECT_EQ(p->GetMode(), ReflectionProbe::kModeBaked);
    EXPECT_EQ(p->GetResolution(), 128);
    EXPECT_EQ(p->GetImportance(), 1);
    EXPECT_EQ(p->GetBoxSize(), Vector3f(10, 10, 10));
    EXPECT_FLOAT_EQ(p->GetNearClip(), 0.3f);
    EXPECT_FLOAT_EQ(p->GetFarClip(), 1000.0f);
    EXPECT_FLOAT_EQ(p->GetShadowDistance(), 100.0f);
    EXPECT_FLOAT_EQ(p->GetIntensityMultiplier(), 1.0f);
    EXPECT_TRUE(p->GetHDR());
    EXPECT_TRUE(p->GetUseOcclusionCulling());
    EXPECT_EQ(p->GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(p->GetBackgroundColor().b, 0.4745098f);
    EXPECT_EQ(p->GetTableIndex(), kReflectionProbeNoEntry);
    EXPECT_EQ(p->GetLastFinishedFrame(), -9999);
    EXPECT_EQ(p->GetLastRequestedFrame(), -1);
}

// Compares the written bytes with the hand-made record in full, then reads that record into a
// fresh probe, so an error shared by writer and reader can't cancel out.
TEST_F(ReflectionProbeTest, StreamedBytesFollowTheFieldTableAndReadBack)
{
    ReflectionProbe* p = Make<ReflectionProbe>();
    p->Reset();
    p->SetRefreshMode(2);
    p->SetTimeSlicingMode(1);
    p->SetResolution(64);
    p->SetIntensityMultiplier(2.5f);
    p->SetBoxSize(Vector3f(4, 10, 10));
    p->SetMode(1);
    const ProbeBytes b = ResetProbeBytes(64, 2.5f, 4.0f);
    EXPECT_EQ(WriteObjectBytes(*p), b.data);

    ReflectionProbe* copy = Make<ReflectionProbe>();
    ReadObjectBytes(b.data, *copy);
    EXPECT_EQ(copy->GetMode(), 1);
    EXPECT_EQ(copy->GetRefreshMode(), 2);
    EXPECT_EQ(copy->GetTimeSlicingMode(), 1);
    EXPECT_EQ(copy->GetResolution(), 64);
    EXPECT_FLOAT_EQ(copy->GetIntensityMultiplier(), 2.5f);
    EXPECT_EQ(copy->GetBoxSize(), Vector3f(4, 10, 10));
    // This variant is compared by length alone; its contents are not checked here.
    EXPECT_EQ(WriteObjectBytes<true>(*copy).size(), b.data.size());
}

// A record cut short must end the read in an orderly way and leave a probe that can still be
// repaired and used.
TEST_F(ReflectionProbeTest, TruncatedRecordsEndTheReadWithoutRunningPastTheBytes)
{
    const std::vector<uint8_t> whole = ResetProbeBytes(64, 2.5f, 4.0f).data;
    // 0 is an empty record, 3 ends inside the first four-byte value, and the last case lacks a
    // single byte.
    for (const size_t keep : {size_t(0), size_t(3), size_t(20), size_t(60), whole.size() - 1})
    {
        ReflectionProbe* p = Make<ReflectionProbe>();
        p->Reset();
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(keep));
        EXPECT_TRUE(ReadObjectBytesMayEnd(cut, *p)) << keep;
        p->CheckConsistency();
        // The resolution is either the default 128, the stored 64 or a repaired value, and each of
        // these is at least 2.
        EXPECT_GE(p->GetResolution(), 2) << keep;
    }
}

// Fixes names, types and order, on which matching older records to fields depends.
TEST_F(ReflectionProbeTest, TypeTreeNamesTypesAndOrder)
{
    ReflectionProbe* p = Make<ReflectionProbe>();
    TypeTree tree;
    BuildObjectTypeTree(*p, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    const std::pair<const char*, const char*> expected[] = {
        {"m_Type", "int"},
        {"m_Mode", "int"},
        {"m_RefreshMode", "int"},
        {"m_TimeSlicingMode", "int"},
        {"m_Resolution", "int"},
        {"m_UpdateFrequency", "int"},
        {"m_Importance", "int"},
        {"m_BoxSize", "Vector3f"},
        {"m_BoxOffset", "Vector3f"},
        {"m_NearClip", "float"},
        {"m_FarClip", "float"},
        {"m_ShadowDistance", "float"},
        {"m_ClearFlags", "unsigned int"},
        {"m_BackGroundColor", "ColorRGBA"},
        {"m_CullingMask", "BitField"},
        {"m_IntensityMultiplier", "float"},
        {"m_BlendDistance", "float"},
        {"m_HDR", "bool"},
        {"m_BoxProjection", "bool"},
        {"m_RenderDynamicObjects", "bool"},
        {"m_UseOcclusionCulling", "bool"},
        {"m_CustomBakedTexture", "PPtr<Texture>"},
        {"m_BakedTexture", "PPtr<Texture>"},
    };
    TypeTreeIterator it = tree.Root().FirstChild();
    // Steps over the fields of the base classes. If m_Type were missing, the iterator would run to
    // null and the first assertion below would stop the test.
    while (!it.IsNull() && std::string(it.Name()) != "m_Type")
        it = it.Next();
    for (const auto& [name, type] : expected)
    {
        ASSERT_FALSE(it.IsNull()) << name;
        EXPECT_EQ(std::string(it.Name()), name);
        EXPECT_EQ(std::string(it.Type()), type) << name;
        if (std::string(name) == "m_CullingMask")
        {
            // The mask is a struct of its own with its own version, so it is checked one level
            // down. Next moves between siblings and never enters the child.
            EXPECT_EQ(it.GetNode().m_Version, 2);
            EXPECT_EQ(std::string(it.FirstChild().Name()), "m_Bits");
            EXPECT_EQ(it.FirstChild().GetNode().m_MetaFlag, 0x400001u);
        }
        it = it.Next();
    }
    // Nothing may follow the baked texture; a field added at the end has to be added to the list
    // too.
    EXPECT_TRUE(it.IsNull());
}

TEST_F(ReflectionProbeTest, OldIntensitiesAreConvertedToGammaSpace)
{
    // Version 1 goes through the sRGB curve: 0.5 gives 1.055 * 0.5^(1/2.4) - 0.055 = 0.73536, and
    // 0.002 lies on the linear part, 0.002 * 12.92 = 0.02584. Above 1 a plain power of 1/2.2
    // applies, and negative values become 0. Version 2 is already converted and stays the same.
    const struct
    {
        int version;
        float stored;
        float expected;
    } cases[] = {
        {1, 0.5f, 0.7353569f}, {1, 0.0f, 0.0f}, {1, -1.0f, 0.0f},
        {1, 0.002f, 0.02584f}, {1, 1.0f, 1.0f}, {1, 4.0f, std::pow(4.0f, 1.0f / 2.2f)},
        {2, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        StoredProbeV1 stored;
        stored.version = c.version;
        stored.intensity = c.stored;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        ReflectionProbe* p = Make<ReflectionProbe>();
        // The record holds just the intensity besides the behaviour fields, so the defaults set
        // here must survive the read.
        p->Reset();
        const TolerantReadResult r = ReadObjectBytesTolerantly(tree, bytes, *p);
        EXPECT_FALSE(r.corrupted);
        EXPECT_NEAR(p->GetIntensityMultiplier(), c.expected, 1e-4f) << c.version << " " << c.stored;
        EXPECT_EQ(p->GetResolution(), 128) << "fields the old form lacks keep their defaults";
    }
}

// Each row pairs raw settings with the values expected after the repair. The far plane is checked
// against the repaired near plane, so the near plane has to be corrected first.
TEST_F(ReflectionProbeTest, ConsistencyRepairsOutOfRangeSettings)
{
    const struct
    {
        int resolution;
        float nearClip, farClip, shadowDistance, intensity, blend;
        int expectedResolution;
        float expectedNear, expectedFar, expectedShadow, expectedIntensity, expectedBlend;
    } cases[] = {
        {1, 0.3f, 0.0f, 100, 1, 1, 2, 0.3f, 0.30001f, 100, 1, 1},
        {-40, -5.0f, 1000.0f, -1, -2, -3, 2, 0.01f, 1000.0f, 0, 0, 0},
        {128, NAN, NAN, NAN, 0.5f, 2, 128, 0.01f, 0.01001f, 0, 0.5f, 2},
        {64, 2.0f, 1.0f, 5, 3, 4, 64, 2.0f, 2.00001f, 5, 3, 4},
    };
    for (const auto& c : cases)
    {
        ReflectionProbe* p = Make<ReflectionProbe>();
        p->Reset();
        p->SetResolution(c.resolution);
        p->SetNearClip(c.nearClip);
        p->SetFarClip(c.farClip);
        p->SetShadowDistance(c.shadowDistance);
        p->SetIntensityMultiplier(c.intensity);
        p->SetBlendDistance(c.blend);
        p->CheckConsistency();
        EXPECT_EQ(p->GetResolution(), c.expectedResolution);
        EXPECT_FLOAT_EQ(p->GetNearClip(), c.expectedNear);
        EXPECT_FLOAT_EQ(p->GetFarClip(), c.expectedFar);
        EXPECT_FLOAT_EQ(p->GetShadowDistance(), c.expectedShadow);
        EXPECT_FLOAT_EQ(p->GetIntensityMultiplier(), c.expectedIntensity);
        EXPECT_FLOAT_EQ(p->GetBlendDistance(), c.expectedBlend);
    }
}

TEST_F(ReflectionProbeTest, TheTextureFollowsTheMode)
{
    // The black cube that stands in for a probe not yet rendered is a builtin texture, so it has
    // to exist before the mode changes to realtime.
    InitializeBuiltinTextures();
    Cubemap* baked = MakeCubemap(4);
    Cubemap* custom = MakeCubemap(4);
    ReflectionProbe* p = MakeProbe();
    p->SetBakedTexture(baked);
    p->SetCustomBakedTexture(custom);
    EXPECT_EQ(p->GetTexture(), baked->GetInstanceID());
    p->SetMode(ReflectionProbe::kModeCustom);
    EXPECT_EQ(p->GetTexture(), custom->GetInstanceID());
    p->SetMode(ReflectionProbe::kModeRealtime);
    ASSERT_NE(GetBlackCubeTexture(), nullptr);
    EXPECT_EQ(p->GetTexture(), GetBlackCubeTexture()->GetInstanceID()) << "nothing rendered yet";
    p->SetMode(7);
    // Starts after SetMode, so the message must come from GetTexture itself, which then returns 0.
    LogCapture log;
    EXPECT_EQ(p->GetTexture(), 0);
    EXPECT_TRUE(log.Contains("Unknown probe mode: 7"));
    EXPECT_EQ(p->GetHDRDecodeValues(), Vector4f(1.0f, 0.01f, 0.0f, 0.0f));
    CleanupBuiltinTexturesForTests();
}

// The centre is position plus offset, (1, 2, 3) + (1, 0, 0) = (2, 2, 3), and the extent is half
// the absolute size. A quarter turn about Y would swap the 2 and the 3 of the extent, and the
// scale would triple it.
TEST_F(ReflectionProbeTest, TheBoxIgnoresRotationAndScaleAndNegativeSizes)
{
    ReflectionProbe* p = MakeProbe(Vector3f(1, 2, 3));
    Transform* t = p->QueryComponent<Transform>();
    t->SetLocalRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    t->SetLocalScale(Vector3f(3, 3, 3));
    p->SetBoxSize(Vector3f(-4, 2, 6));
    p->SetBoxOffset(Vector3f(1, 0, 0));
    const AABB box = p->GetGlobalAABB();
    EXPECT_EQ(box.GetCenter(), Vector3f(2, 2, 3));
    EXPECT_EQ(box.GetExtent(), Vector3f(2, 1, 3));
}

TEST_F(ReflectionProbeTest, ModeAndTextureSettersScheduleOnlyOnChange)
{
    ReflectionProbe* p = MakeProbe(Vector3f(0, 0, 0), ReflectionProbe::kModeRealtime);
    ASSERT_TRUE(Manager().IsRegistered(*p));
    // Empties what making the probe scheduled, so that any entry seen later comes from a setter.
    Manager().ProcessRenders();
    ASSERT_TRUE(Manager().GetPendingImmediateRenders().empty());
    p->SetMode(ReflectionProbe::kModeRealtime);
    p->SetRefreshMode(p->GetRefreshMode());
    p->SetBakedTexture(nullptr);
    EXPECT_TRUE(Manager().GetPendingImmediateRenders().empty()) << "same values schedule nothing";
    p->SetRefreshMode(ReflectionProbe::kRefreshViaScripting);
    ASSERT_EQ(Manager().GetPendingImmediateRenders().size(), 1u);
    EXPECT_TRUE(p->IsRenderPending());
    // A real change again, but the probe is already pending, so the list must not grow.
    p->SetCustomBakedTexture(MakeCubemap(4));
    EXPECT_EQ(Manager().GetPendingImmediateRenders().size(), 1u) << "one immediate render per probe";
}

TEST_F(ReflectionProbeTest, HDRIsDroppedWhereTheDeviceCannotRenderIt)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int format = GetGfxDevice().GetDefaultHDRRTFormat();
    // The format is used as an index into the caps array, so a negative value has to stop the test
    // here.
    ASSERT_GE(format, 0);
    const bool saved = caps.supportsRenderTextureFormat[format];
    for (const bool supported : {true, false})
    {
        caps.supportsRenderTextureFormat[format] = supported;
        ReflectionProbe* p = Make<ReflectionProbe>();
        // Reset turns HDR on, so a probe without it afterwards lost it in AwakeFromLoad.
        p->Reset();
        p->SetMode(ReflectionProbe::kModeRealtime);
        LogCapture log;
        p->AwakeFromLoad(kAwakeDefault);
        EXPECT_EQ(p->GetHDR(), supported);
        EXPECT_EQ(log.Contains("HDR Render Texture not supported, disabling HDR on reflection probe."), !supported);
    }
    // The caps are shared by the whole process and would otherwise stay at the last value of the
    // loop, false.
    caps.supportsRenderTextureFormat[format] = saved;
}
