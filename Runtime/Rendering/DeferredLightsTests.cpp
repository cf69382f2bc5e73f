/*
 * Checks the deferred light stage in two ways. The functions that only compute a result (passes,
 * states, colour, matrix, fade) are run over tables of inputs with the expected numbers written
 * out. The drawing functions run against a recording device, and the tests read back the calls it
 * logged, the material's floats or the shared context's keywords and properties. The shared
 * fixture keeps its lights in fixed slots, swaps in its own mesh lookup and puts the lighting
 * services back at the end. Because the pass context is shared between calls, values set by one
 * case are still there when the next one starts.
 */
#include "Runtime/Rendering/DeferredLights.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Rendering/ShadowMapCache.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

TEST(DeferredLightPasses, FollowTheLightmapMode)
{
    struct Case
    {
        int mode;
        std::vector<int> bases;
    } const cases[] = {{0, {0}}, {1, {64}}, {2, {64, 0}}};
    for (const Case& c : cases)
    {
        // Only the first count entries are compared, so the length and the order are both checked.
        // A slot that is counted but never written would show up as -1.
        int bases[2] = {-1, -1};
        const int count = GetDeferredLightPasses(c.mode, bases);
        EXPECT_EQ(std::vector<int>(bases, bases + count), c.bases) << c.mode;
    }
}

// Runs the marking decision and the pass states on the same inputs, since the two have to agree: a
// light that is marked must test the mark bit, and one that is not marked must leave it out of its
// read mask.
TEST(DeferredLightPasses, StatesFollowThePlanesTheModeTheLayersAndHDR)
{
    struct Case
    {
        const char* what;
        int type;
        int mode;
        int base;
        bool nearCrossed;
        bool farCrossed;
        // Layer bits, within the low four, whose pixels the light must not touch.
        uint32_t excluded;
        bool hdr;
        // Expected.
        bool marked;
        int readMask;
        int writeMask;
        int ref;
        // One function and one operation per row, expected on both faces and in all three
        // operation slots.
        int compare;
        int passOp;
        int cull;
        int depthFunc;
        float src;
        float dst;
    };
    // The masks are sums of the stencil bits. A marked light reads 0x80 | 0x10 = 0x90 and writes
    // only 0x10, so its pass can change nothing but the mark. Excluding layers 8 | 2 adds 0x0A to
    // the read mask, giving 0x9A, while the reference stays 0x90. Without marking the reference is
    // 128 plus the base, so base 64 gives 192. Only the baked row also reads bit 0x40 (0xC0); the
    // mixed first pass carries 192 but reads 0x80 alone.
    const Case cases[] = {
        {"point inside the frustum: marked, clears its mark", kLightPoint, 0, 0, false, false, 0, true, true, 0x90,
         0x10, 0x90, 3, 1, 2, 4, 1, 1},
        {"spot around the camera: back faces, Greater, no mark", kLightSpot, 0, 0, true, false, 0, true, false, 0x80,
         0xFF, 128, 3, 0, 1, 5, 1, 1},
        {"beyond the far plane only: front faces, LessEqual", kLightPoint, 0, 0, false, true, 0, false, false, 0x80,
         0xFF, 128, 3, 0, 2, 4, 2, 0},
        {"both planes: a quad, LessEqual", kLightPoint, 0, 0, true, true, 0, false, false, 0x80, 0xFF, 128, 3, 0, 2, 4,
         2, 0},
        {"baked: objects without baked lighting only", kLightPoint, 1, 64, false, false, 0, true, false, 0xC0, 0xFF,
         192, 3, 0, 2, 4, 1, 1},
        {"mixed, first pass", kLightSpot, 2, 64, false, false, 0, false, false, 0x80, 0xFF, 192, 3, 0, 2, 4, 2, 0},
        {"mixed, second pass", kLightSpot, 2, 0, false, false, 0, false, false, 0x80, 0xFF, 128, 3, 0, 2, 4, 2, 0},
        {"excluded layers join the read mask", kLightPoint, 0, 0, false, false, 8 | 2, false, true, 0x9A, 0x10, 0x90, 3,
         1, 2, 4, 2, 0},
        {"directional: never marked, never front faces", kLightDirectional, 0, 0, true, false, 0, true, false, 0x80,
         0xFF, 128, 3, 0, 2, 4, 1, 1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(UsesDeferredVolumeMarking(c.type, c.mode, c.nearCrossed, c.farCrossed), c.marked) << c.what;
        const DeferredLightPassStates s =
            GetDeferredLightPassStates(c.type, c.mode, c.base, c.nearCrossed, c.farCrossed, c.excluded, c.hdr);
        EXPECT_EQ(s.stencil.stencilEnable, 1) << c.what;
        EXPECT_EQ(s.stencil.readMask, c.readMask) << c.what;
        EXPECT_EQ(s.stencil.writeMask, c.writeMask) << c.what;
        EXPECT_EQ(s.stencilRef, c.ref) << c.what;
        for (int face = 0; face < 2; ++face)
        {
            // Reads the function and the three operations after it as four consecutive bytes, so
            // this check depends on the field order of GfxStencilState.
            const uint8_t* ops = face == 0 ? &s.stencil.stencilFuncFront : &s.stencil.stencilFuncBack;
            EXPECT_EQ(ops[0], c.compare) << c.what;
            EXPECT_EQ(ops[1], c.passOp) << c.what;
            EXPECT_EQ(ops[2], c.passOp) << c.what;
            EXPECT_EQ(ops[3], c.passOp) << c.what;
        }
        EXPECT_EQ(s.raster.cullMode, c.cull) << c.what;
        EXPECT_EQ(s.depth.depthFunc, c.depthFunc) << c.what;
        EXPECT_EQ(s.depth.depthWrite, 0) << c.what;
        EXPECT_EQ(s.srcBlend, c.src) << c.what;
        EXPECT_EQ(s.dstBlend, c.dst) << c.what;
    }
}

namespace
{
// Adds nothing to the base fixture; it gives the marking test a suite name of its own.
class DeferredVolumeMarkingTest : public CameraPassTest
{
};
} // namespace

TEST_F(DeferredVolumeMarkingTest, InvertsTheMarkBitBehindTheVolumeWithoutColourOrDepthWrites)
{
    // With excluded bits the compare function changes from 8 to 6 and the bits join the reference:
    // 8 | 1 = 9, so 192 becomes 201. Without them the reference passes through unchanged.
    struct Case
    {
        uint32_t excluded;
        uint32_t reference;
        int compare;
        int ref;
    } const cases[] = {{0, 192, 8, 192}, {8 | 1, 192, 6, 192 | 9}, {0, 128, 8, 128}};
    // The index ties each name to its entry in made and to the expected descriptor created further
    // down.
    const char* const creates[] = {"CreateStencilState", "CreateBlendState", "CreateRasterState", "CreateDepthState"};
    for (const Case& c : cases)
    {
        RecordingGfxDevice& device = *m_Recording;
        // Starts each case with an empty log, so the creations found below come from this case's
        // call.
        device.ClearCalls();
        SetupVolumeStencilMarking(device, CreateSharedPassContext(), c.excluded, c.reference);
        std::vector<std::vector<std::string>> made;
        for (const char* name : creates)
        {
            // Takes the last creation of each kind, so the test does not depend on how many states
            // of that kind the call makes.
            const std::vector<std::string> texts = device.CallTexts(name);
            ASSERT_FALSE(texts.empty()) << name;
            made.push_back({texts.back()});
        }
        const std::vector<std::string> set = device.CallTexts("SetStencilState");
        ASSERT_FALSE(set.empty());
        // The reference is the last argument. Matching it with the comma before and the bracket
        // after keeps 192 from being found inside a longer number.
        EXPECT_NE(set.back().find(", " + std::to_string(c.ref) + ")"), std::string::npos) << set.back();

        // The expected descriptors go through the same recording device and are compared as text,
        // so fields not set here are held to their defaults as well.
        GfxStencilState expected;
        expected.stencilEnable = 1;
        expected.readMask = 0xFF;
        expected.writeMask = 0x10;
        expected.stencilFuncFront = expected.stencilFuncBack = uint8_t(c.compare);
        // Both faces invert the bit when they fail the depth test, which is why culling must be
        // off. For a surface inside the volume only the far face is hidden, so the bit flips once
        // and stays set. In front of the volume both faces are hidden and the two flips cancel;
        // behind it neither is.
        expected.stencilZFailOpFront = expected.stencilZFailOpBack = 5;
        GfxBlendState noColour;
        noColour.renderTargetWriteMask = 0;
        GfxRasterState noCull;
        noCull.cullMode = 0;
        GfxDepthState test;
        test.depthWrite = 0;
        test.depthFunc = 4;
        device.ClearCalls();
        device.CreateStencilState(expected);
        device.CreateBlendState(noColour);
        device.CreateRasterState(noCull);
        device.CreateDepthState(test);
        // The log was cleared before the expected states were created, so it holds one text of
        // each kind to set against the one kept in made.
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i], device.CallTexts(creates[i])) << creates[i];
    }
}

// Forward passes take the light's colour from its shader record; the
// deferred lights must agree with it in either colour space (linearising in
// gamma space would draw them darker).
TEST(DeferredLightColor, MatchesTheForwardLightRecordInBothColourSpaces)
{
    for (int space : {int(kGammaColorSpace), int(kLinearColorSpace)})
    {
        ScopedActiveColorSpace scoped(space);
        SharedLightData light;
        light.m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        light.m_Intensity = 1.5f;
        // Comes after the colour, the intensity and the colour space are set, because the forward
        // record read below has to reflect all three.
        light.Precalc();
        const ColorRGBAf deferred = GetDeferredLightColor(light);
        const ColorRGBAf forward = light.m_ShaderRecord.color;
        EXPECT_FLOAT_EQ(deferred.r, forward.r) << space;
        EXPECT_FLOAT_EQ(deferred.g, forward.g) << space;
        EXPECT_FLOAT_EQ(deferred.b, forward.b) << space;
        if (space == kGammaColorSpace)
        {
            // Plain products in gamma space: 0.5 x 1.5 = 0.75 and 0.25 x 1.5 = 0.375.
            EXPECT_FLOAT_EQ(deferred.r, 0.75f);
            EXPECT_FLOAT_EQ(deferred.g, 0.375f);
        }
        else
        {
            // Agreement with the forward record would also hold if neither side linearised. Green
            // must therefore fall below its gamma product of 0.375.
            EXPECT_LT(deferred.g, 0.375f);
        }
    }
}

TEST(DeferredLightPasses, AreaLightsCountAsMixed)
{
    ActiveLight light;
    light.lightmapMode = 1;
    light.lightType = kLightPoint;
    EXPECT_EQ(GetDeferredLightmapMode(light), 1);
    light.lightType = kLightArea;
    // Mode 0 is stored so that the answer 2 can only come from the light's type.
    light.lightmapMode = 0;
    EXPECT_EQ(GetDeferredLightmapMode(light), 2);
}

TEST(DeferredLightPasses, FadeValuesOfTheSecondMixedPassKeepTheWholeFadeVector)
{
    // Four different components, so a swapped or dropped one shows in the result.
    const Vector4f f(0.1f, 0.2f, 0.3f, 0.4f);
    struct Case
    {
        int mode;
        int pass;
        Vector4f fade;
        Vector4f shadow;
    } const cases[] = {
        {0, 0, Vector4f(0.1f, 0.2f, 0, 0), Vector4f(0.25f, 0.2f, 0.3f, 0.4f)},
        {1, 0, Vector4f(0.1f, 0.2f, 0, 0), Vector4f(0.25f, 0.2f, 0.3f, 0.4f)},
        {2, 0, Vector4f(0.1f, 0.2f, 0, 0), Vector4f(0.25f, 0.2f, 0.3f, 0.4f)},
        {2, 1, f, Vector4f(0.25f, 0.2f, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Vector4f fade, shadow;
        GetDeferredLightPassFade(c.mode, c.pass, f, 0.75f, fade, shadow);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(fade[i], c.fade[i]) << c.mode << " pass " << c.pass;
            EXPECT_FLOAT_EQ(shadow[i], c.shadow[i]) << c.mode << " pass " << c.pass;
        }
    }
}

TEST(DeferredLightMatrix, MapsTheLightsShapeOntoCookieCoordinates)
{
    // An unrotated light at (1, 2, 3), so a world point becomes local by subtracting that
    // position. The two matrices passed in must be inverses of each other.
    SharedLightData light;
    light.m_Range = 10.0f;
    light.m_SpotAngle = 90.0f;
    light.m_CookieSize = 4.0f;
    Matrix4x4f localToWorld, worldToLocal;
    localToWorld.SetTranslate(Vector3f(1, 2, 3));
    worldToLocal.SetTranslate(Vector3f(-1, -2, -3));
    light.UpdateMatrices(localToWorld, worldToLocal);
    light.Precalc();
    // A scale no light shape here would produce, so the area case can tell that the matrix was
    // handed through.
    Matrix4x4f current;
    current.SetScale(Vector3f(7, 7, 7));

    // Spot: the centre of the cone's far end at the middle of the cookie,
    // the cone's edge at its border.
    light.m_Type = kLightSpot;
    Matrix4x4f m = GetDeferredLightMatrix(light, current);
    Vector3f uv;
    // The far end of the axis: z is 3 + 10, the light's position plus its range.
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(1, 2, 13), uv));
    EXPECT_NEAR(uv.x, 0.5f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f, 1e-5f);
    // A 90 degree cone has a half angle of 45, so at depth 10 its edge lies 10 units off the axis.
    ASSERT_TRUE(m.PerspectiveMultiplyPoint3(Vector3f(1 + 10, 2, 13), uv)); // 45 degrees off the axis
    // Accepts either border, leaving open which way the cookie's u axis runs.
    EXPECT_NEAR(std::fabs(uv.x - 0.5f), 0.5f, 1e-5f);

    // Directional: tiles of the cookie size around the light.
    light.m_Type = kLightDirectional;
    m = GetDeferredLightMatrix(light, current);
    // Local x and y are 2 and 1. Divided by the cookie size 4 and moved by a half they give 1.0
    // and 0.75. The depth of 50 is flattened to 0.
    const Vector3f tile = m.MultiplyPoint3(Vector3f(1 + 2, 2 + 1, 50));
    EXPECT_NEAR(tile.x, 1.0f, 1e-5f);
    EXPECT_NEAR(tile.y, 0.75f, 1e-5f);
    EXPECT_NEAR(tile.z, 0.0f, 1e-5f);

    // Point: the light's local space; area: unchanged.
    light.m_Type = kLightPoint;
    m = GetDeferredLightMatrix(light, current);
    // The local offset comes back as it is, not divided by the range of 10.
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(2, 2, 3)), Vector3f(1, 0, 0));
    light.m_Type = kLightArea;
    m = GetDeferredLightMatrix(light, current);
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(7, 7, 7));
}

namespace
{
// Kept at file level because the lookup installed in the services is a free function with no
// fixture to reach. SetUp fills it and TearDown clears it.
Mesh* gLightMeshes[3] = {};

// Answers null for another class or an unknown name. The three names share their index with
// gLightMeshes, and all three slots hold a cube, so the draw tests cannot tell which volume mesh
// was chosen.
Object* FindLightMesh(int classID, const char* name)
{
    if (classID != ClassID(Mesh))
        return nullptr;
    const char* const names[3] = {"icosahedron.fbx", "icosphere.fbx", "pyramid.fbx"};
    for (int i = 0; i < 3; ++i)
        if (std::strcmp(name, names[i]) == 0)
            return gLightMeshes[i];
    return nullptr;
}

// Draws real lights through the render loop onto the recording device. Lights come from Add,
// Render runs the stage, and Draws turns the log into a short list to compare.
class DeferredLightsDrawTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        for (Mesh*& mesh : gLightMeshes)
            mesh = Keep(MakeCubeMesh());
        m_SavedServices = GetLightingServices();
        // Starts from the current services and replaces only the mesh lookup; the saved copy is
        // what TearDown restores.
        LightingServices services = m_SavedServices;
        services.findBuiltinResource = &FindLightMesh;
        SetLightingServices(services);
        m_Camera->SetFar(100.0f);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
        m_Material = MakeMaterial(MakeShader(SinglePassShaderText("Deferred")));
        const uint32_t masks[] = {0xFFFFFFFFu};
        BuildLightLayerStencilMapFromMasks(masks, 1, m_Map);
    }
    void TearDown() override
    {
        // The loop, the services and the mesh pointers are dealt with before the base class tears
        // down, so the lookup is out of use by then.
        DeleteRenderLoop(m_Loop);
        SetLightingServices(m_SavedServices);
        for (Mesh*& mesh : gLightMeshes)
            mesh = nullptr;
        CameraPassTest::TearDown();
    }
    // Fills the next pair of slots in m_Data and m_Lights and returns a reference into the array.
    // There is room for four lights; setting m_Count to 0 starts again at the first slot. Fields
    // not assigned here, such as the shadow type, keep what an earlier case left in them.
    ActiveLight& Add(int type, int mode, bool nearCrossed, bool farCrossed)
    {
        SharedLightData& data = m_Data[m_Count];
        data.m_Type = type;
        data.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        data.m_Intensity = 1.0f;
        data.Precalc();
        ActiveLight& light = m_Lights[m_Count++];
        light.lightData = &data;
        light.lightType = type;
        light.lightmapMode = mode;
        light.intersectsNear = nearCrossed;
        light.intersectsFar = farCrossed;
        light.range = data.m_Range;
        light.screenRect[3] = 0.1f;
        return light;
    }
    // (draw kind, stencil reference in force) of every draw, in order:
    // 'm' a mesh, 'q' an immediate quad.
    std::vector<std::pair<char, int>> Draws() const
    {
        std::vector<std::pair<char, int>> out;
        // Stays -1 until the first SetStencilState, so a draw made before any stencil was set
        // would stand out.
        int ref = -1;
        for (const RecordedGfxCall& call : m_Recording->GetCalls())
        {
            const std::string name = call.name;
            if (name == "SetStencilState")
                ref = std::stoi(call.args.back());
            else if (name == "DrawBuffers")
                out.push_back({'m', ref});
            else if (name == "ImmediateEnd")
                out.push_back({'q', ref});
        }
        return out;
    }
    void Render(const std::vector<LightShadowEntry>& entries, const LightShadowEntry* main, bool hdr)
    {
        RenderTexture* gbuffer[4] = {};
        // Drops the calls of earlier renders, so Draws and the call counts cover this one alone.
        m_Recording->ClearCalls();
        RenderDeferredLights(*m_Loop, *m_Material, entries.data(), entries.size(), main, nullptr, gbuffer,
                             Vector4f(0, 0, 0, 0), m_Map, hdr, CreateSharedPassContext());
    }

    LightingServices m_SavedServices;
    RenderLoop* m_Loop = nullptr;
    Quelt::Material* m_Material = nullptr;
    LightLayerStencilMap m_Map;
    // m_Lights points into this array, so both stay in place for the whole test.
    SharedLightData m_Data[4];
    ActiveLight m_Lights[4];
    int m_Count = 0;
};
} // namespace

TEST_F(DeferredLightsDrawTest, EachLightDrawsItsMarkingAndPassesAndTheMainLightComesLast)
{
    struct Case
    {
        const char* what;
        int type;
        int mode;
        bool nearCrossed;
        bool farCrossed;
        std::vector<std::pair<char, int>> draws;
    };
    // A marking draw carries 192 and the lit draw after it 0x90. An unmarked realtime pass carries
    // 128, and a mixed light shows 128 + 64 = 192 and then 128.
    const Case cases[] = {
        {"point inside: marked, then lit", kLightPoint, 0, false, false, {{'m', 192}, {'m', 0x90}}},
        {"spot around the camera: no marking", kLightSpot, 0, true, false, {{'m', 128}}},
        {"both planes: one quad", kLightPoint, 0, true, true, {{'q', 128}}},
        {"mixed: two passes, no marking", kLightPoint, 2, false, false, {{'m', 192}, {'m', 128}}},
        {"baked: one pass", kLightSpot, 1, false, false, {{'m', 192}}},
        {"directional: a quad", kLightDirectional, 0, false, false, {{'q', 128}}},
    };
    for (const Case& c : cases)
    {
        m_Count = 0;
        LightShadowEntry entry;
        entry.light = &Add(c.type, c.mode, c.nearCrossed, c.farCrossed);
        Render({entry}, nullptr, true);
        EXPECT_EQ(Draws(), c.draws) << c.what;
        // Looking at the first draw is enough, because the rows with a quad have no other draw.
        EXPECT_EQ(m_Recording->CountCalls("ImmediateBegin"), c.draws[0].first == 'q' ? 1 : 0) << c.what;
    }

    // A spot and the main directional light: the main light's quad last.
    m_Count = 0;
    LightShadowEntry spot, sun;
    // The sun is added first yet expected last, so the order must come from the main argument and
    // not from the slots.
    sun.light = &Add(kLightDirectional, 0, false, false);
    spot.light = &Add(kLightSpot, 0, true, false);
    Render({spot}, &sun, false);
    EXPECT_EQ(Draws(), (std::vector<std::pair<char, int>>{{'m', 128}, {'q', 128}}));
    // The stage ends on the default stencil with reference 0.
    const std::vector<std::string> stencils = m_Recording->CallTexts("SetStencilState");
    ASSERT_FALSE(stencils.empty());
    // The space in the pattern keeps a reference such as 10 from passing as 0.
    EXPECT_EQ(stencils.back().substr(stencils.back().size() - 3), " 0)");
}

TEST_F(DeferredLightsDrawTest, BlendAddsInHDRAndMultipliesInLDRAndTheColourStaysGammaInGammaSpace)
{
    for (bool hdr : {true, false})
    {
        m_Count = 0;
        LightShadowEntry entry;
        // Crosses the near plane, so the light has no marking and a single pass.
        entry.light = &Add(kLightPoint, 0, true, false);
        Render({entry}, nullptr, hdr);
        // Factors 1 and 1 add the light to the buffer; 2 and 0 multiply it in.
        EXPECT_EQ(m_Material->GetFloat(ShaderLang::FastPropertyName("_SrcBlend")), hdr ? 1.0f : 2.0f);
        EXPECT_EQ(m_Material->GetFloat(ShaderLang::FastPropertyName("_DstBlend")), hdr ? 1.0f : 0.0f);
    }
    const ShaderPropertySheet& globals = CreateSharedPassContext().properties;
    const int index = globals.FindPropertyIndex(ShaderLang::FastPropertyName("_LightColor"), kShaderPropVector);
    ASSERT_GE(index, 0);
    // Colour 0.5 x intensity 1 arrives unchanged; a linearised value would be lower.
    EXPECT_FLOAT_EQ(globals.GetVectorByIndex(index).x, 0.5f);
}

// A light with a cached map draws with its shadow keywords on, while the
// quality level has shadows; without a map, or with shadows off, the
// keywords say none.
TEST_F(DeferredLightsDrawTest, ALightWithAShadowMapSetsItsShadowKeywordsOnlyWhileTheQualityHasShadows)
{
    RenderTexture* map = Make<RenderTexture>();
    map->SetWidth(64);
    map->SetHeight(64);
    map->AwakeFromLoad(kAwakeCreatedFromCode);
    CachedShadowMap cached;
    cached.m_ShadowMap = map;
    const int depth = GetOrCreateShaderKeyword("SHADOWS_DEPTH");
    const int soft = GetOrCreateShaderKeyword("SHADOWS_SOFT");
    const int off = GetOrCreateShaderKeyword("SHADOWS_OFF");
    struct Case
    {
        const char* what;
        int quality;
        int lightShadows;
        bool withMap;
        // Expected keyword states. The lower of the quality and the light's own setting wins:
        // quality 1 with a light of type 2 gives depth without soft.
        bool depth, soft;
    } const cases[] = {
        {"soft shadows", 2, 2, true, true, true},
        {"hard only: limited to hard", 1, 2, true, true, false},
        {"quality without shadows", 0, 2, true, false, false},
        {"no map", 2, 2, false, false, false},
        {"a light without shadows", 2, 0, true, false, false},
    };
    for (const Case& c : cases)
    {
        // Static so that the lambda below can read it without a capture.
        static int quality;
        quality = c.quality;
        SetRenderQualityFunc(
            [](RenderQualityValues& out)
            {
                out.shadows = quality;
                out.shadowDistance = 50.0f;
            });
        m_Count = 0;
        ActiveLight& light = Add(kLightSpot, 0, true, false);
        m_Data[0].m_Shadows.m_Type = c.lightShadows;
        LightShadowEntry entry;
        entry.light = &light;
        entry.cached = c.withMap ? &cached : nullptr;
        // The same context serves all rows, so a row without shadows must also switch off the
        // keywords an earlier row turned on.
        ShaderPassContext& context = CreateSharedPassContext();
        const bool on = SetupDeferredLightShadows(*m_Loop, entry, context);
        // Removed before the expectations run, so the test's quality values do not outlive the
        // call.
        SetRenderQualityFunc(nullptr);
        EXPECT_EQ(on, c.depth) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(depth), c.depth) << c.what;
        EXPECT_EQ(context.keywords.IsEnabled(soft), c.soft) << c.what;
        // Exactly one of the depth and off keywords may be on.
        EXPECT_EQ(context.keywords.IsEnabled(off), !c.depth) << c.what;
    }
}

// The main light gets its own entry; lights not drawn (off screen) get
// none; a cached map is found by the light's owner; without caster data no
// job is started.
TEST_F(DeferredLightsDrawTest, ShadowEntriesKeepTheMainLightApartAndFindCachedMaps)
{
    m_Count = 0;
    ActiveLights lights;
    for (int type : {kLightDirectional, kLightSpot, kLightPoint})
    {
        ActiveLight& light = Add(type, 0, false, false);
        // Add has already advanced m_Count, so the owners are 101, 102 and 103 in the order of the
        // types; 102 is the spot.
        m_Data[m_Count - 1].m_OwnerInstanceID = 100 + m_Count;
        // The fixture's light gives up its pointer before it is copied. The copy in the list then
        // gets the pointer back together with a reference of its own.
        light.lightData = nullptr;
        lights.lights.push_back(light);
        lights.lights.back().lightData = &m_Data[m_Count - 1];
        m_Data[m_Count - 1].AddRef();
    }
    lights.lights[2].onScreen = false;
    lights.hasMainLight = true;
    ShadowMapCache cache;
    CachedShadowMap cached;
    cache.Insert(cached, 102);
    const MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    LightShadowEntryList list;
    PrepareLightShadowEntries(list, lights, nullptr, &cache, bounds);
    // Entries point at the elements of lights.lights, so that list must not grow or go away while
    // they are in use.
    EXPECT_EQ(list.main.light, &lights.lights[0]);
    EXPECT_EQ(list.main.cached, nullptr);
    ASSERT_EQ(list.entries.size(), 1u) << "the off-screen point light is not drawn";
    EXPECT_EQ(list.entries[0].light, &lights.lights[1]);
    // Compared with what the cache itself answers for the owner, not with the address of the local
    // that was inserted.
    EXPECT_EQ(list.entries[0].cached, cache.Find(102));
    EXPECT_EQ(list.entries[0].job, nullptr);
    ReleaseLightShadowEntries(list);
    EXPECT_TRUE(list.entries.empty());
    EXPECT_EQ(list.main.light, nullptr);
    // Without a main light every drawn light is an entry.
    lights.hasMainLight = false;
    PrepareLightShadowEntries(list, lights, nullptr, &cache, bounds);
    EXPECT_EQ(list.main.light, nullptr);
    // The directional light now counts as an ordinary entry beside the spot, and the point light
    // is still off screen.
    EXPECT_EQ(list.entries.size(), 2u);
    ReleaseLightShadowEntries(list);
}
