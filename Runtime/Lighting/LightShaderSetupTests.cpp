/*
 * Drives the light setup functions and reads the results back from the built-in vectors and
 * matrices, the keyword bits, the property sheet and the scissor state of the test device. The
 * first fixture covers the vertex light parameters and the type keywords. The second adds a list
 * of active light records and covers the forward base and add passes and the scissor rectangles.
 * Because built-in values persist between calls, several tests first plant a marker value or
 * enable a keyword, so that an unwanted write or a missing clear shows up.
 */
#include "Runtime/Lighting/LightShaderSetup.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Lighting/ForwardLightBlock.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightForTests.h"
#include "Runtime/Lighting/ObjectLightLists.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace
{
class LightShaderSetupTest : public LightTestBase
{
};

Vector4f Vector(const char* prefix, int i)
{
    return GetBuiltinVectorByName((std::string(prefix) + std::to_string(i)).c_str());
}
} // namespace

TEST_F(LightShaderSetupTest, NoLightsWritesEightBlackLightsAndClearsTheKeywords)
{
    ShaderPassContext context(kMemTempAlloc);
    // All five start enabled, so the check at the end proves that they were cleared and not merely
    // never set.
    for (int k = 0; k <= 4; ++k)
        context.keywords.Enable(k);
    // A null array is fine for a count of zero, as no record is read.
    SetupVertexLightParams(0, nullptr, context);
    for (int i = 0; i < 8; ++i)
    {
        const Vector4f c = Vector("quelt_LightColor", i);
        const Vector4f p = Vector("quelt_LightPosition", i);
        EXPECT_EQ(c.x + c.y + c.z + c.w, 0.0f) << i;
        EXPECT_EQ(p.z, 1.0f) << i;
        EXPECT_EQ(p.w, 0.0f) << i;
    }
    const Vector4f params = GetBuiltinVectorByName("quelt_VertexLightParams");
    EXPECT_EQ(params.x, 0.0f);
    EXPECT_EQ(params.z, 1.0f);
    for (int k = 0; k <= 4; ++k)
        EXPECT_FALSE(context.keywords.IsEnabled(k)) << k;
}

TEST_F(LightShaderSetupTest, SpotPointAndDirectionalVertexLights)
{
    Light* spot = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    spot->SetSpotAngle(60.0f);
    Light* point = MakeLight(kLightPoint, Vector3f(4, 0, 0));
    Light* sun = MakeLight(kLightDirectional);
    // The null sits in the middle so that the later lights must move up: the point lands in slot
    // 0, the sun in slot 1 and the spot in slot 2.
    const Light* lights[] = {point, nullptr, sun, spot};
    // With an identity view the view-space results equal the world-space inputs.
    Device().SetViewMatrix(Matrix4x4f::identity);
    ShaderPassContext context(kMemTempAlloc);
    SetupVertexLightsFromLights(lights, 4, context);
    EXPECT_EQ(GetBuiltinVectorByName("quelt_VertexLightParams").x, 3.0f) << "the null one is skipped";
    EXPECT_EQ(Vector("quelt_LightPosition", 0).x, 4.0f);
    EXPECT_EQ(Vector("quelt_LightPosition", 0).w, 1.0f);
    EXPECT_EQ(Vector("quelt_LightPosition", 1).z, -1.0f) << "the sun's negated forward axis";
    EXPECT_EQ(Vector("quelt_LightPosition", 1).w, 0.0f);
    // A range of 10 gives 25 / 100 = 0.25 in z and 10 × 10 = 100 in w.
    const Vector4f pointAtten = Vector("quelt_LightAtten", 0);
    EXPECT_EQ(pointAtten.x, -1.0f);
    EXPECT_FLOAT_EQ(pointAtten.z, 0.25f);
    EXPECT_FLOAT_EQ(pointAtten.w, 100.0f);
    const Vector4f spotAtten = Vector("quelt_LightAtten", 2);
    // For 60 degrees the cosines below are those of 30 and 15 degrees, 0.866 and 0.966, so y is
    // about 10.
    const float a = 60.0f * 3.1415927f / 180.0f;
    EXPECT_FLOAT_EQ(spotAtten.x, std::cos(a / 2));
    EXPECT_FLOAT_EQ(spotAtten.y, 1.0f / (std::cos(a / 4) - std::cos(a / 2)));
    EXPECT_EQ(Vector("quelt_SpotDirection", 2).z, -1.0f);
    // The set holds both a spot and a point, and the spot's keyword wins for all of them.
    EXPECT_TRUE(context.keywords.IsEnabled(0)) << "SPOT";
    EXPECT_FALSE(context.keywords.IsEnabled(3));

    // The same context is used again, so the spot keyword of the first call has to go.
    const Light* pointOnly[] = {point};
    SetupVertexLightsFromLights(pointOnly, 1, context);
    EXPECT_FALSE(context.keywords.IsEnabled(0));
    EXPECT_TRUE(context.keywords.IsEnabled(3)) << "POINT";
}

TEST_F(LightShaderSetupTest, LightTypeKeywords)
{
    const struct
    {
        int type;
        bool cookie;
        int keyword; // -1 none
    } cases[] = {{kLightSpot, false, 0},       {kLightSpot, true, 0},   {kLightDirectional, false, 1},
                 {kLightDirectional, true, 2}, {kLightPoint, false, 3}, {kLightPoint, true, 4},
                 {kLightArea, false, -1}};
    for (const auto& c : cases)
    {
        SharedLightData d;
        // The fields are set directly, without a Light component, so no setter can alter the
        // combination under test.
        d.m_Type = c.type;
        d.m_HasCookie = c.cookie;
        ShaderPassContext context(kMemTempAlloc);
        // A leftover from an earlier light; the area case passes only if it is cleared although
        // nothing replaces it.
        context.keywords.Enable(1);
        SetLightTypeKeywords(d, context);
        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ(context.keywords.IsEnabled(k), k == c.keyword) << c.type << " " << c.cookie << " " << k;
    }
}

namespace
{
// Adds hand-built active light records to the base fixture, so that a forward block can refer to
// lights without a culling run.
class ForwardLightSetupTest : public LightTestBase
{
protected:
    void TearDown() override
    {
        // The textures go before the base fixture's own teardown, also in tests that never created
        // them.
        CleanupBuiltinTexturesForTests();
        LightTestBase::TearDown();
    }
    // An active record over the light's data, holding one reference.
    ActiveLight& Activate(const Light* light)
    {
        ActiveLight& r = m_Lights.lights.emplace_back();
        r.lightData = &light->GetLightData();
        r.lightData->AddRef();
        r.lightType = light->GetLightData().m_Type;
        r.cullingMask = 0xFFFFFFFFu;
        return r;
    }
    TextureID LightTexture(const ShaderPassContext& context) const
    {
        // A negative offset means the property was never set. Reporting that as no texture lets a
        // test check that the setup skipped the write.
        const int offset =
            context.properties.FindPropertyOffset(ShaderLang::FastPropertyName("_LightTexture0"), kShaderPropTexture);
        if (offset < 0)
            return kNoTextureID;
        return context.properties.GetValueAt<ShaderPropertyTexture>(offset).binding.textureID;
    }

    // The blocks under test point into this list, so it must stay unchanged while a block is in
    // use.
    ActiveLights m_Lights;
};

void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_FLOAT_EQ(actual[c], expected[c]) << what << " component " << c;
}

void ExpectMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual.m_Data[i], expected.m_Data[i]) << what << " entry " << i;
}

// Alpha is scaled with the other channels, as the forward light colours are.
Vector4f Scaled(const ColorRGBAf& c, float s)
{
    return Vector4f(c.r * s, c.g * s, c.b * s, c.a * s);
}
} // namespace

TEST_F(ForwardLightSetupTest, BaseVertexLightsCarryTheBlockFades)
{
    // Point lights of render mode 0 at (i + 1, 10 i, -i) with range i + 2,
    // two pixel lights: the second pixel light comes back faded as the first
    // vertex light, and with six lights the last vertex light fades too.
    const struct
    {
        std::vector<float> importances;
        // Light 0 is in neither row, as it stays a pure pixel light, while light 1 counts both as
        // the last pixel light and as the first vertex light.
        int slotLights[4]; // -1 empty
        float lastVertexFade;
    } cases[] = {
        {{10.0f, 9.5f, 9.0f, 7.0f}, {1, 2, 3, -1}, 1.0f},
        {{10.0f, 9.5f, 9.0f, 8.0f, 7.0f, 5.0f}, {1, 2, 3, 4}, 2.0f / 3.001f},
    };
    for (const auto& c : cases)
    {
        m_Lights.Clear();
        std::vector<LightListPair> list;
        std::vector<ColorRGBAf> colors;
        for (size_t i = 0; i < c.importances.size(); ++i)
        {
            const float f = float(i);
            Light* light = MakeLight(kLightPoint, Vector3f(f + 1, 10 * f, -f));
            light->SetRange(f + 2);
            // Red grows with the index, so a colour in the wrong slot is noticed.
            light->SetColor(ColorRGBAf(0.1f * (f + 1), 0.5f, 1.0f, 1.0f));
            colors.push_back(light->GetLightData().m_ShaderRecord.color);
            Activate(light);
            list.push_back({int32_t(i), c.importances[i]});
        }
        m_Lights.onScreenPointCount = int64_t(list.size());
        ForwardLitObject object;
        object.worldAABB = object.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        ForwardLightingInput input;
        input.pixelLightCount = 2;
        input.ambient.SetZero();
        dynamic_array<uint8_t> buffer;
        const ForwardLightBlock& block = GetForwardLightBlock(
            buffer, BuildForwardLightBlock(buffer, list.data(), list.size(), m_Lights, object, input));
        // (9.5 - 9) / (10 - 9 + 0.001)
        ASSERT_FLOAT_EQ(block.lastPixelLightFade, 0.5f / 1.001f);
        // With six lights, light 5 gets no slot, so light 4 fades: (7 - 5) / (8 - 5 + 0.001) = 2 /
        // 3.001. With four lights none is left out and the fade is 1.
        ASSERT_FLOAT_EQ(block.lastVertexLightFade, c.lastVertexFade);

        ShaderPassContext context(kMemTempAlloc);
        SetupForwardBaseLights(block, context);
        EXPECT_TRUE(context.keywords.IsEnabled(24)) << "VERTEXLIGHT_ON";
        const Vector4f x = GetBuiltinVectorByName("quelt_4LightPosX0");
        const Vector4f y = GetBuiltinVectorByName("quelt_4LightPosY0");
        const Vector4f z = GetBuiltinVectorByName("quelt_4LightPosZ0");
        const Vector4f atten = GetBuiltinVectorByName("quelt_4LightAtten0");
        int used = 0;
        for (int slot = 0; slot < 4; ++slot)
            used += c.slotLights[slot] >= 0 ? 1 : 0;
        for (int slot = 0; slot < 4; ++slot)
        {
            const int l = c.slotLights[slot];
            const float f = float(l);
            const bool empty = l < 0;
            EXPECT_FLOAT_EQ(x[slot], empty ? 0.0f : f + 1) << "slot " << slot;
            EXPECT_FLOAT_EQ(y[slot], empty ? 0.0f : 10 * f) << "slot " << slot;
            EXPECT_FLOAT_EQ(z[slot], empty ? 0.0f : -f) << "slot " << slot;
            EXPECT_FLOAT_EQ(atten[slot], empty ? 1.0f : 25.0f / ((f + 2) * (f + 2))) << "slot " << slot;
            float weight = 1.0f;
            // Slot 0 is light 1, whose pixel share is 0.5 / 1.001, about 0.4995. Its vertex share
            // is then about 0.5005, and the two add up to 1.
            if (slot == 0)
                weight = 1.0f - block.lastPixelLightFade;
            else if (slot == used - 1)
                weight = c.lastVertexFade;
            // The colour is looked up only for a filled slot, as an index of -1 would fall outside
            // the vector.
            ExpectVector(Vector("quelt_LightColor", slot),
                         empty ? Vector4f(0, 0, 0, 0) : Scaled(colors[size_t(l)], weight), "colour");
        }
        // These are all point lights, so the block has no main light and the colour must be black.
        ExpectVector(GetBuiltinVectorByName("_LightColor0"), Vector4f(0, 0, 0, 0), "no main light");
    }
}

TEST_F(ForwardLightSetupTest, BaseWithoutVertexLightsWritesNoneAndSetsUpTheMainLight)
{
    Light* sun = MakeLight(kLightDirectional);
    sun->GetComponent<Transform>().SetLocalRotation(Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f));
    sun->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    ActiveLight& main = Activate(sun);
    m_Lights.hasMainLight = true;
    m_Lights.directionalCount = 1;

    // A recognisable value that survives only if the setup leaves these vectors alone.
    const Vector4f marker(7, 7, 7, 7);
    SetBuiltinVectorByName("quelt_4LightPosX0", marker);
    SetBuiltinVectorByName("quelt_LightColor0", marker);
    // Stands for an earlier light's matrix, recognisable by its translation.
    Matrix4x4f before;
    before.SetTranslate(Vector3f(3, 4, 5));
    SetBuiltinMatrixByName("_LightMatrix0", before);

    // The block is built by hand in aligned raw storage, with no light list behind it. That works
    // because the setup reads the list only when vertexLightCount is above zero.
    alignas(ForwardLightBlock) uint8_t storage[sizeof(ForwardLightBlock)];
    ForwardLightBlock& block = *new (storage) ForwardLightBlock{};
    block.sh.SetZero();
    block.mainLight = &main;
    block.lastPixelLightFade = block.lastVertexLightFade = 1.0f;
    ShaderPassContext context(kMemTempAlloc);
    // Enabled beforehand, since an empty set of vertex lights has to switch it off.
    context.keywords.Enable(24);
    SetupForwardBaseLights(block, context);

    EXPECT_FALSE(context.keywords.IsEnabled(24));
    ExpectVector(GetBuiltinVectorByName("quelt_4LightPosX0"), marker, "packed vectors untouched");
    ExpectVector(Vector("quelt_LightColor", 0), marker, "colours untouched");
    const Vector3f forward = sun->GetLightData().m_LocalToWorld.GetAxisZ();
    ExpectVector(GetBuiltinVectorByName("_WorldSpaceLightPos0"), Vector4f(-forward, 0.0f), "direction");
    ExpectMatrix(GetBuiltinMatrixByName("_LightMatrix0"), before, "no cookie: the matrix stays");
    EXPECT_TRUE(context.keywords.IsEnabled(1)) << "DIRECTIONAL";
    ExpectVector(GetBuiltinVectorByName("_LightColor0"), Scaled(sun->GetLightData().m_ShaderRecord.color, 1.0f),
                 "main colour");
    EXPECT_EQ(LightTexture(context), kNoTextureID) << "a directional light without a cookie has no texture";
}

TEST_F(ForwardLightSetupTest, AddLightByTypeAndCookie)
{
    // The point light without a cookie needs the attenuation texture to exist.
    InitializeBuiltinTextures();
    ASSERT_NE(GetAttenuationTexture(), nullptr);
    Texture2D* spotCookie = MakeTexture(64, 64, kTexFormatRGBA32);
    Texture2D* sunCookie = MakeTexture(64, 64, kTexFormatRGBA32);
    Cubemap* pointCookie = MakeCubemap(16);
    const struct
    {
        int type;
        Texture* cookie;
        int keyword;
        TextureID texture;
    } cases[] = {
        {kLightSpot, spotCookie, 0, spotCookie->GetTextureID()},
        {kLightSpot, nullptr, 0, kNoTextureID}, // no render settings: no default cookie
        {kLightDirectional, sunCookie, 2, sunCookie->GetTextureID()},
        {kLightPoint, nullptr, 3, GetAttenuationTexture()->GetTextureID()},
        {kLightPoint, pointCookie, 4, pointCookie->GetTextureID()},
    };
    for (const auto& c : cases)
    {
        Light* light = MakeLight(c.type, Vector3f(1, 2, 3));
        light->SetCookie(c.cookie);
        light->SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
        const SharedLightData& d = light->GetLightData();
        // SetCookie can drop a cookie of the wrong kind; stopping here keeps such a case from
        // failing further down for a less obvious reason.
        ASSERT_EQ(d.m_HasCookie, c.cookie != nullptr) << c.type;
        // Reset for each case, so a matrix from the previous light cannot pass for this one's.
        SetBuiltinMatrixByName("_LightMatrix0", Matrix4x4f::identity);
        ShaderPassContext context(kMemTempAlloc);
        SetupForwardAddLight(d, 0.25f, context);

        const Vector4f expectedPosition =
            c.type == kLightDirectional ? Vector4f(-d.m_LocalToWorld.GetAxisZ(), 0.0f) : Vector4f(1, 2, 3, 1);
        ExpectVector(GetBuiltinVectorByName("_WorldSpaceLightPos0"), expectedPosition, "position");
        // Starts from the same identity as the built-in matrix, because GetLightMatrix can leave
        // its argument untouched.
        Matrix4x4f expectedMatrix = Matrix4x4f::identity;
        GetLightMatrix(d, expectedMatrix);
        ExpectMatrix(GetBuiltinMatrixByName("_LightMatrix0"), expectedMatrix, "light matrix");
        for (int k = 0; k <= 4; ++k)
            EXPECT_EQ(context.keywords.IsEnabled(k), k == c.keyword) << c.type << " keyword " << k;
        ExpectVector(GetBuiltinVectorByName("_LightColor0"), Scaled(d.m_ShaderRecord.color, 0.25f), "colour × fade");
        EXPECT_EQ(LightTexture(context), c.texture) << c.type << " cookie " << (c.cookie != nullptr);
    }
}

TEST_F(ForwardLightSetupTest, ScissorRectanglesInViewportPixels)
{
    // Rows two and three differ in ignoreOrigin alone: with the origin x is 0.25 × 400 + 100 = 200
    // and y is 0.5 × 200 + 50 = 150, without it both are 100.
    const struct
    {
        Rectf light;
        Rectf viewport;
        bool ignoreOrigin;
        RectInt expected;
    } cases[] = {
        {Rectf(0, 0, 1, 1), Rectf(0, 0, 640, 480), false, RectInt(0, 0, 640, 480)},
        {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(100, 50, 400, 200), false, RectInt(200, 150, 200, 50)},
        {Rectf(0.25f, 0.5f, 0.5f, 0.25f), Rectf(100, 50, 400, 200), true, RectInt(100, 100, 200, 50)},
        // 0.3 × 333 = 99.9 and 0.4 × 333 = 133.2: the far edge 233.1 rounds to 233.
        {Rectf(0.3f, 0, 0.4f, 1), Rectf(0, 0, 333, 10), false, RectInt(100, 0, 133, 10)},
    };
    for (const auto& c : cases)
    {
        // Switched off first, so the check below shows that setting the rectangle also turns the
        // scissor on.
        Device().DisableScissor();
        SetupLightScissorRect(c.light, c.viewport, c.ignoreOrigin, Device());
        EXPECT_TRUE(Device().IsScissorEnabled());
        EXPECT_EQ(Device().GetScissorRect(), c.expected)
            << c.light.x << "," << c.light.y << " in " << c.viewport.x << "," << c.viewport.y;
    }
    SetLightScissorEnabled(true, RectInt(1, 2, 3, 4), Device());
    EXPECT_TRUE(Device().IsScissorEnabled());
    EXPECT_EQ(Device().GetScissorRect(), RectInt(1, 2, 3, 4));
    // The count shows that disabling makes exactly one device call, so the rectangle passed along
    // is not set.
    const size_t calls = Device().GetCalls().size();
    SetLightScissorEnabled(false, RectInt(5, 6, 7, 8), Device());
    ASSERT_EQ(Device().GetCalls().size(), calls + 1);
    EXPECT_EQ(Device().GetCalls().back().name, std::string("DisableScissor"));
    EXPECT_FALSE(Device().IsScissorEnabled());
}
