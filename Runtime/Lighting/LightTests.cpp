/*
 * Exercises the Light component: its stored form and the conversion of older versions, the limits
 * kept by the setters and CheckConsistency, the cookie rules, the shared data with its shader
 * record, and the halo and flare tied to a light. Older data is imitated by structs whose Transfer
 * writes fields under a chosen version number, which a tolerant read then turns into a current
 * Light. The remaining tests mostly change a light through its setters and read the outcome from
 * its getters, its SharedLightData or the halo and flare managers.
 */
#include "Runtime/Lighting/Light.h"

#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/FlareManager.h"
#include "Runtime/Lighting/HaloManager.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Lighting/Flare.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class LightTest : public LightTestBase
{
};

// An older stored layout: versions 2 to 5 lack fields or store the bounce
// intensity under its old name, and the mask is a BitField of version 1.
struct StoredMaskV1
{
    uint32_t bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(bits, "m_Bits");
    }
};

struct StoredOldLight : StoredBehaviourFields
{
    int version = 5;
    int32_t type = 0;
    ColorRGBAf color{1, 1, 1, 1};
    float intensity = 0.5f;
    float range = 10.0f;
    float spotAngle = 40.0f;
    float cookieSize = 3.0f;
    ShadowSettings shadows;
    int32_t cookieFile = 0;
    int64_t cookiePath = 0;
    uint8_t drawHalo = 0;
    StoredMaskV1 mask;
    // Differs from the reset value of 1, so the test can see that the old field name was read.
    float indirect = 0.25f;

    static const char* GetTypeString() { return "Light"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return false; }
    template <class T> void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        TransferBehaviour(transfer);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(color, "m_Color");
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(range, "m_Range");
        transfer.Transfer(spotAngle, "m_SpotAngle");
        // Version 2 stores no cookie size, so the reader has to supply one: the test expects 80
        // with a spot angle of 40.
        if (version > 2)
            transfer.Transfer(cookieSize, "m_CookieSize");
        transfer.Transfer(shadows, "m_Shadows");
        transfer.Transfer(drawHalo, "m_DrawHalo");
        // Pads the single halo byte so that the mask starts at an aligned offset.
        transfer.Align();
        transfer.Transfer(mask, "m_CullingMask");
        transfer.Transfer(indirect, "m_IndirectIntensity");
    }
};
} // namespace

TEST_F(LightTest, StreamedBytesFollowTheFieldTableAndReadBack)
{
    Light* light = Make<Light>();
    // Reset supplies the defaults of the fields not set below, such as range 10 and spot angle 30,
    // so the expected bytes are fully known.
    light->Reset();
    light->SetType(kLightSpot);
    light->SetColor(ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetShadows(2);
    light->SetRenderMode(1);
    light->SetCullingMask(0x00FF00FFu);
    light->SetLightmapping(2);
    light->SetBounceIntensity(3.0f);
    StoredBytes b; // the light's streamed form, from the format table
    b.Behaviour(true);
    b.I32(0);
    b.F32(0.5f), b.F32(0.25f), b.F32(1.0f), b.F32(1.0f);
    b.F32(1.0f);  // intensity
    b.F32(10.0f); // range
    b.F32(30.0f); // spot angle
    b.F32(10.0f); // cookie size
    b.I32(2), b.I32(-1), b.F32(1.0f), b.F32(0.05f), b.F32(0.4f), b.F32(0.2f);
    // An empty reference takes 12 bytes: a 32-bit file index and a 64-bit path.
    b.I32(0), b.I64(0); // cookie
    b.Byte(0), b.Byte(0);
    // Two flags of one byte each come before this, so padding is needed to align the flare
    // reference.
    b.Align();
    b.I32(0), b.I64(0); // flare
    b.I32(1);
    b.U32(0x00FF00FFu);
    b.I32(2);
    b.F32(3.0f);
    EXPECT_EQ(WriteObjectBytes(*light), b.data);

    Light* copy = Make<Light>();
    ReadObjectBytes(b.data, *copy);
    EXPECT_EQ(copy->GetType(), kLightSpot);
    EXPECT_EQ(copy->GetShadows(), 2);
    EXPECT_EQ(copy->GetCullingMask(), 0x00FF00FFu);
    EXPECT_EQ(copy->GetLightmapping(), 2);
    EXPECT_FLOAT_EQ(copy->GetBounceIntensity(), 3.0f);
    EXPECT_EQ(WriteObjectBytes<true>(*copy).size(), b.data.size());
}

TEST_F(LightTest, TypeTreeNamesTypesAndFlags)
{
    Light* light = Make<Light>();
    TypeTree tree;
    BuildObjectTypeTree(*light, tree, 0);
    // The current layout is version 6; OlderVersionsAreConverted stores versions 2 and 5 to get
    // below it.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    struct Expected
    {
        const char* name;
        const char* type;
        uint32_t flags;
    } expected[] = {
        {"m_Type", "int", 0x800},           {"m_Color", "ColorRGBA", 0x800},
        {"m_Intensity", "float", 0},        {"m_Range", "float", 0x800},
        {"m_SpotAngle", "float", 0x800},    {"m_CookieSize", "float", 0},
        {"m_Shadows", "ShadowSettings", 0}, {"m_Cookie", "PPtr<Texture>", 0},
        {"m_DrawHalo", "bool", 0x800},      {"m_ActuallyLightmapped", "bool", 0x800001},
        {"m_Flare", "PPtr<Flare>", 0},      {"m_RenderMode", "int", 0},
        {"m_CullingMask", "BitField", 0},   {"m_Lightmapping", "int", 0},
        {"m_BounceIntensity", "float", 0},
    };
    // Fields ahead of m_Type are passed over, so the table can start with the light's own first
    // field.
    TypeTreeIterator it = tree.Root().FirstChild();
    while (!it.IsNull() && std::string(it.Name()) != "m_Type")
        it = it.Next();
    for (const Expected& e : expected)
    {
        ASSERT_FALSE(it.IsNull()) << e.name;
        EXPECT_EQ(std::string(it.Name()), e.name);
        EXPECT_EQ(std::string(it.Type()), e.type) << e.name;
        // Two flag bits are taken out before the comparison, so the table lists just the remaining
        // ones.
        EXPECT_EQ(it.GetNode().m_MetaFlag & ~0x204000u, e.flags) << e.name;
        // The mask is a nested type with a version of its own, 2, against the 1 that StoredMaskV1
        // writes.
        if (std::string(e.name) == "m_CullingMask")
        {
            EXPECT_EQ(it.GetNode().m_Version, 2);
            EXPECT_EQ(std::string(it.FirstChild().Name()), "m_Bits");
            EXPECT_EQ(it.FirstChild().GetNode().m_MetaFlag, 0x400001u);
        }
        it = it.Next();
    }
    // The walk must end exactly here; a field added after m_BounceIntensity without a new row
    // fails the test.
    EXPECT_TRUE(it.IsNull());
}

TEST_F(LightTest, OlderVersionsAreConverted)
{
    // Below version 6 the stored intensity is doubled: 0.5 becomes 1. In linear space the doubled
    // value also goes through LinearToGammaValue, so 0.2 becomes LinearToGammaValue(0.4), while 1
    // maps to itself. Version 6 keeps 0.2 as stored.
    const struct
    {
        int version;
        int colorSpace;
        float storedIntensity;
        float expectedIntensity;
        float expectedCookieSize;
    } cases[] = {
        {2, kGammaColorSpace, 0.5f, 1.0f, 80.0f}, {5, kGammaColorSpace, 0.5f, 1.0f, 3.0f},
        {5, kLinearColorSpace, 0.5f, 1.0f, 3.0f}, {5, kLinearColorSpace, 0.2f, LinearToGammaValue(0.4f), 3.0f},
        {6, kLinearColorSpace, 0.2f, 0.2f, 3.0f},
    };
    for (const auto& c : cases)
    {
        // The intensity conversion depends on the active colour space, so the space has to be set
        // before the light is read.
        ScopedActiveColorSpace space(c.colorSpace);
        StoredOldLight stored;
        stored.version = c.version;
        stored.intensity = c.storedIntensity;
        stored.mask.bits = 0x21u;
        TypeTree tree;
        std::vector<uint8_t> bytes;
        BuildStoredForm(stored, tree, bytes);
        Light* light = Make<Light>();
        light->Reset();
        const TolerantReadResult r = ReadObjectBytesTolerantly(tree, bytes, *light, &GetAllowNameConversions());
        EXPECT_FALSE(r.corrupted) << c.version;
        EXPECT_FLOAT_EQ(light->GetIntensity(), c.expectedIntensity) << c.version;
        EXPECT_FLOAT_EQ(light->GetCookieSize(), c.expectedCookieSize) << c.version;
        EXPECT_FLOAT_EQ(light->GetSpotAngle(), 40.0f);
        EXPECT_FLOAT_EQ(light->GetBounceIntensity(), 0.25f) << "read from the old name";
        // The low 16 bits keep 0x0021 and the upper 16 are set, so layers the old mask could not
        // name are included. The version 6 row gets this too, as the mask's own version decides.
        EXPECT_EQ(light->GetCullingMask(), 0xFFFF0021u) << "16 layers widened";
    }
}

TEST_F(LightTest, SettersClampAndConsistencyRepairs)
{
    Light* light = MakeLight(kLightSpot);
    // One input feeds both setters: 9 shows that intensity stops at 8 while range keeps the 9, and
    // -1 becomes 0 in both.
    const struct
    {
        float set;
        float intensity;
        float range;
    } stored[] = {{9.0f, 8.0f, 9.0f}, {-1.0f, 0.0f, 0.0f}, {4.0f, 4.0f, 4.0f}};
    for (const auto& s : stored)
    {
        light->SetIntensity(s.set);
        light->SetRange(s.set);
        EXPECT_FLOAT_EQ(light->GetIntensity(), s.intensity) << s.set;
        EXPECT_FLOAT_EQ(light->GetRange(), s.range) << s.set;
    }
    // Angles are held between 1 and 179 degrees. The last row must stay 60, because the check
    // after the loop expects the inverse cosine of its half, 1 / cos 30 = 1.1547.
    const struct
    {
        float set, expected;
    } angles[] = {{0.5f, 1.0f}, {200.0f, 179.0f}, {60.0f, 60.0f}};
    for (const auto& a : angles)
    {
        light->SetSpotAngle(a.set);
        EXPECT_FLOAT_EQ(light->GetSpotAngle(), a.expected) << a.set;
    }
    EXPECT_NEAR(light->GetLightData().m_InvCosHalfSpotAngle, 1.0f / std::cos(3.1415927f / 6.0f), 1e-6f);
    // Of these inputs 1, 2 and 4 survive; 0, 3, 6 and 8 turn into 4.
    const struct
    {
        int set, expected;
    } modes[] = {{0, 4}, {3, 4}, {6, 4}, {8, 4}, {1, 1}, {2, 2}, {4, 4}};
    for (const auto& m : modes)
    {
        light->SetLightmapping(m.set);
        light->CheckConsistency();
        EXPECT_EQ(light->GetLightmapping(), m.expected) << m.set;
    }
    // The setter stores the number as given and CheckConsistency brings it back to 3, so code that
    // reads the type in between can meet an unknown one.
    light->SetType(7);
    EXPECT_EQ(light->GetType(), 7) << "stored unclamped";
    light->CheckConsistency();
    EXPECT_EQ(light->GetType(), 3);
    // The three values lie just outside what is allowed: the bias is cut to 10, the normal bias
    // raised to 0 and the near plane raised to 0.1.
    light->SetShadowBias(20.0f);
    light->SetShadowNormalBias(-1.0f);
    light->SetShadowNearPlane(0.0f);
    light->CheckConsistency();
    EXPECT_FLOAT_EQ(light->GetShadowBias(), 10.0f);
    EXPECT_FLOAT_EQ(light->GetShadowNormalBias(), 0.0f);
    EXPECT_FLOAT_EQ(light->GetShadowNearPlane(), 0.1f);
}

TEST_F(LightTest, CookiesOfTheWrongKindAreDropped)
{
    Texture2D* square = MakeTexture(128, 128, kTexFormatRGBA32);
    Texture2D* wide = MakeTexture(256, 128, kTexFormatRGBA32);
    Cubemap* cube = MakeCubemap(64);
    // Dropping and reporting are separate: a cookie of the wrong texture kind goes without a
    // message, while the square rule has one and applies to spot lights but not to directional
    // ones.
    const struct
    {
        const char* name;
        int type;
        Texture* cookie;
        bool kept;
        bool error;
    } cases[] = {
        {"2D on spot", kLightSpot, square, true, false},
        {"2D on directional", kLightDirectional, square, true, false},
        {"cubemap on point", kLightPoint, cube, true, false},
        {"2D on point", kLightPoint, square, false, false},
        {"cubemap on spot", kLightSpot, cube, false, false},
        {"cubemap on directional", kLightDirectional, cube, false, false},
        {"256 x 128 on spot", kLightSpot, wide, false, true},
        {"256 x 128 on directional", kLightDirectional, wide, true, false},
    };
    for (const auto& c : cases)
    {
        Light* light = MakeLight(c.type);
        LogCapture log;
        light->SetCookie(c.cookie);
        EXPECT_EQ(light->GetCookie(), c.kept ? c.cookie : nullptr) << c.name;
        // The flag must agree with the pointer, since the keyword choice reads the flag and the
        // texture choice reads the pointer.
        EXPECT_EQ(light->GetLightData().m_HasCookie, c.kept) << c.name;
        EXPECT_EQ(log.Contains("Spotlight cookies must be square (width and height must be equal)"), c.error) << c.name;
    }
}

TEST_F(LightTest, AWriteWhileARecordIsHeldCopiesIt)
{
    Light* light = MakeLight(kLightPoint);
    SharedLightData* held = light->GetSharedLightDataPtr();
    // Brings the count to two, which is what makes the next write copy the record.
    held->AddRef();
    light->SetIntensity(2.0f);
    EXPECT_NE(light->GetSharedLightDataPtr(), held);
    // The holder keeps seeing the value from before the write.
    EXPECT_FLOAT_EQ(held->m_Intensity, 1.0f);
    EXPECT_FLOAT_EQ(light->GetIntensity(), 2.0f);
    // The light gave up its reference when it copied, so one reference is left on each record.
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(light->GetSharedLightDataPtr()->GetRefCount(), 1);
    // Alone again: writes go in place.
    SharedLightData* own = light->GetSharedLightDataPtr();
    light->SetRange(3.0f);
    EXPECT_EQ(light->GetSharedLightDataPtr(), own);
    held->Release();
}

TEST_F(LightTest, ShaderRecordPerType)
{
    // NaN in the table means that the field is not written for that type, which no ordinary number
    // could express without looking like a real expectation.
    const float kNaN = std::nanf("");
    const struct
    {
        int type;
        Vector4f position;
        float attenuation, spot, recordType;
        bool error;
    } cases[] = {
        {kLightSpot, {1, 2, 3, 1}, 0.25f, 40.0f, 0, false},  {kLightDirectional, {0, 0, 1, 0}, 0.0f, -1.0f, 1, false},
        {kLightPoint, {1, 2, 3, 1}, 0.25f, -1.0f, 2, false}, {kLightArea, {kNaN, 0, 0, 0}, kNaN, kNaN, 3, false},
        {9, {kNaN, 0, 0, 0}, kNaN, kNaN, 9, true},
    };
    for (const auto& c : cases)
    {
        Light* light = MakeLight(kLightPoint, Vector3f(1, 2, 3));
        light->SetSpotAngle(40.0f);
        // Taken before the type changes, as the area light and the unknown type 9 leave some of
        // these fields alone.
        const LightShaderRecord before = light->GetLightData().m_ShaderRecord;
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        light->SetIntensity(2.0f);
        LogCapture log;
        light->SetType(c.type);
        const LightShaderRecord& r = light->GetLightData().m_ShaderRecord;
        // Type, range and colour are written in each row, even for the unknown type 9.
        EXPECT_FLOAT_EQ(r.type, c.recordType) << c.type;
        EXPECT_FLOAT_EQ(r.range, 10.0f) << c.type;
        // 0.5 at intensity 2 gives 1, and alpha is multiplied as well: 1 × 2 = 2.
        EXPECT_FLOAT_EQ(r.color.r, 1.0f) << c.type;
        EXPECT_FLOAT_EQ(r.color.a, 2.0f) << c.type;
        if (std::isnan(c.position.x))
        {
            // Kept from the point light it was.
            EXPECT_FLOAT_EQ(r.position.x, before.position.x) << c.type;
            EXPECT_FLOAT_EQ(r.attenuation, before.attenuation) << c.type;
            EXPECT_FLOAT_EQ(r.spotAngle, before.spotAngle) << c.type;
        }
        else
        {
            EXPECT_FLOAT_EQ(r.position.x, c.position.x) << c.type;
            EXPECT_FLOAT_EQ(r.position.z, c.position.z) << c.type;
            EXPECT_FLOAT_EQ(r.position.w, c.position.w) << c.type;
            EXPECT_FLOAT_EQ(r.attenuation, c.attenuation) << c.type;
            EXPECT_FLOAT_EQ(r.spotAngle, c.spot) << c.type;
        }
        EXPECT_EQ(log.Contains("Unsupported light type"), c.error) << c.type;
    }
    // Linear space converts the colour, the final colour with it; gamma
    // space keeps both as authored (a linearised final colour would draw
    // vertex and probe lighting darker than the pixel lights).
    for (int space : {int(kLinearColorSpace), int(kGammaColorSpace)})
    {
        // The colour is converted when the record is computed, so the space must be set before the
        // light is made and coloured.
        ScopedActiveColorSpace scoped(space);
        Light* light = MakeLight(kLightPoint);
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        const float expected = space == kLinearColorSpace ? GammaToLinearValue(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(light->GetLightData().m_ShaderRecord.color.r, expected) << space;
        EXPECT_FLOAT_EQ(light->GetLightData().m_FinalColor.g, expected) << space;
    }
}

TEST_F(LightTest, HalosAndFlaresFollowTheLight)
{
    HaloManager& halos = GetHaloManager();
    FlareManager& flares = GetFlareManager();
    const size_t halosBefore = halos.GetCount();
    Light* light = MakeLight(kLightPoint, Vector3f(4, 5, 6));
    light->SetDrawHalo(true);
    ASSERT_NE(light->GetHaloHandle(), 0);
    const HaloRecord* halo = halos.Find(light->GetHaloHandle());
    ASSERT_NE(halo, nullptr);
    EXPECT_FLOAT_EQ(halo->size, 5.0f) << "range 10 at halo strength 0.5";
    EXPECT_FLOAT_EQ(halo->position.y, 5.0f);
    EXPECT_EQ(halo->layerMask, 1u);
    // Only a flare asset counts.
    light->SetFlare(MakeTexture(4, 4, kTexFormatRGBA32));
    EXPECT_EQ(light->GetFlareHandle(), -1);
    Flare* flare = Make<Flare>();
    light->SetFlare(flare);
    ASSERT_NE(light->GetFlareHandle(), -1);
    const FlareRecord* record = flares.Find(light->GetFlareHandle());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flareInstanceID, flare->GetInstanceID());
    EXPECT_EQ(record->ignoreLayers, 6u);
    EXPECT_FALSE(record->directional);
    light->SetType(kLightDirectional);
    EXPECT_TRUE(flares.Find(light->GetFlareHandle())->directional);
    EXPECT_FLOAT_EQ(flares.Find(light->GetFlareHandle())->position.z, 1.0f) << "the forward axis";

    // Saved now, because the light forgets its handle once disabled and the manager still has to
    // be asked about the old one.
    const int flareHandle = light->GetFlareHandle();
    light->SetEnabled(false);
    EXPECT_FALSE(light->IsInLightList());
    // No halo is handle 0, while no flare is handle -1.
    EXPECT_EQ(light->GetHaloHandle(), 0);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    EXPECT_EQ(halos.GetCount(), halosBefore);
    EXPECT_EQ(flares.Find(flareHandle), nullptr);
    // The halo setting outlasts the disabling, so enabling alone brings the halo back.
    light->SetEnabled(true);
    EXPECT_TRUE(light->IsInLightList());
    EXPECT_NE(light->GetHaloHandle(), 0);
    light->SetDrawHalo(false);
    EXPECT_EQ(light->GetHaloHandle(), 0);
}

TEST_F(LightTest, ResetKeepsCookieFlareAndBakedFlag)
{
    Light* light = MakeLight(kLightSpot);
    Texture2D* cookie = MakeTexture(32, 32, kTexFormatRGBA32);
    light->SetCookie(cookie);
    // A texture is no flare asset, yet the reference itself is kept, so its instance ID can be
    // compared after the reset.
    light->SetFlare(cookie);
    light->SetActuallyLightmapped(true);
    light->SetIntensity(3.0f);
    light->SetBounceIntensity(4.0f);
    // Reset returns intensity, bounce intensity and type to their defaults but leaves the
    // references and the baked flag. The 2D cookie stays although the type becomes point, where
    // SetCookie would refuse it.
    light->Reset();
    EXPECT_EQ(light->GetCookie(), cookie);
    EXPECT_EQ(light->GetFlareInstanceID(), cookie->GetInstanceID());
    EXPECT_TRUE(light->GetActuallyLightmapped());
    EXPECT_FLOAT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetType(), kLightPoint);
    EXPECT_FLOAT_EQ(light->GetBounceIntensity(), 1.0f);
}

TEST_F(LightTest, MovingTheTransformMovesTheRecord)
{
    Light* light = MakeLight(kLightPoint, Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(light->GetLightData().m_ShaderRecord.position.x, 1.0f);
    Transform* transform = light->QueryComponent<Transform>();
    transform->SetLocalPosition(Vector3f(7, 0, 0));
    // Called directly, so the test does not depend on the transform notifying the light.
    light->TransformChanged();
    EXPECT_FLOAT_EQ(light->GetLightData().m_LocalToWorld.GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(light->GetLightData().m_ShaderRecord.position.x, 7.0f);
    // Not in the manager: the record stays where it was.
    light->SetEnabled(false);
    transform->SetLocalPosition(Vector3f(9, 0, 0));
    light->TransformChanged();
    // The transform is already at 9, so a 7 here shows that the notification was ignored.
    EXPECT_FLOAT_EQ(light->GetLightData().m_LocalToWorld.GetPosition().x, 7.0f);
}
