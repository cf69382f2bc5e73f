/*
 * Draws small scenes through the depth and depth-normals passes and reads back, from the recorded
 * draws, what was drawn, where and in what order. The fixture builds its shaders from text, culls
 * with the test camera, clears the recorded states, runs one pass and returns the drawn positions,
 * so a position serves as the identity of an object. Further tests check the bits of the sort key,
 * the choice of a replacement sub-shader, and the conditions under which a camera renders a depth
 * texture and gives it back.
 */
#include "Runtime/Rendering/DepthTexturePasses.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderQuality.h"
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"
#include "Runtime/Textures/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
// A shader of sub-shaders, each "tags" text (may be empty) with passes of
// the given light modes ("" for a plain pass).
std::string ShaderOf(const char* name, const std::vector<std::pair<std::string, std::vector<std::string>>>& subShaders)
{
    // For example, one entry {"", {"", "ShadowCaster"}} gives a single SubShader without a Tags
    // block, holding a plain Pass and one whose LightMode is ShadowCaster.
    std::string text = std::string("Shader \"") + name + "\" { ";
    for (const auto& [tags, passes] : subShaders)
    {
        text += "SubShader { ";
        // An empty text leaves the block out altogether; that is how the untagged shaders below
        // come to have no RenderType.
        if (!tags.empty())
            text += "Tags { " + tags + " } ";
        for (const std::string& mode : passes)
        {
            text += "Pass { ";
            if (!mode.empty())
                text += "Tags { \"LightMode\" = \"" + mode + "\" } ";
            text += ShaderProgramsForTests() + " } ";
        }
        text += "} ";
    }
    return text + "}";
}

class DepthTexturePassesTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        // One pass for Opaque and two for Cutout, so the number of draws tells which sub-shader
        // replaced the object's own.
        m_DepthNormals =
            MakeShader(ShaderOf("Hidden/Camera-DepthNormalTexture",
                                {{"\"RenderType\" = \"Opaque\"", {""}}, {"\"RenderType\" = \"Cutout\"", {"", ""}}}));
        // The depth pass takes its view depths from the render manager's current camera, so this
        // has to be set before a test draws.
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    // Where each draw of the last pass was, in order.
    std::vector<Vector3f> DrawnAt() const
    {
        // One entry for each draw, not for each object: an object drawn with two passes appears
        // twice.
        std::vector<Vector3f> out;
        for (const DrawState& s : m_Recording->GetDrawStates())
            out.push_back(s.world.GetPosition());
        return out;
    }
    static size_t Count(const std::vector<Vector3f>& v, const Vector3f& p)
    {
        // The count belongs to one object only as long as no two renderers of the scene share a
        // position.
        return size_t(std::count(v.begin(), v.end(), p));
    }
    void Cull(CullResults& results) { m_Camera->StandaloneCull(nullptr, QueltStr(), results); }
    std::vector<Vector3f> DepthPass(bool noDynamicBatching = false)
    {
        CullResults results;
        Cull(results);
        // Cleared after the cull and right before the pass, so that DrawnAt sees the draws of this
        // pass alone.
        m_Recording->ClearDrawStates();
        DrawDepthTexture(results, nullptr, -1, noDynamicBatching, CreateSharedPassContext());
        // The results live in this function's frame, so the culling jobs must be finished before
        // it returns.
        results.WaitForCullingJobs();
        return DrawnAt();
    }
    std::vector<Vector3f> DepthNormalsPass(const char* tag)
    {
        // The same steps as in DepthPass, but the drawn passes come from m_DepthNormals and the
        // tag decides which of its sub-shaders serves an object.
        CullResults results;
        Cull(results);
        m_Recording->ClearDrawStates();
        DrawDepthNormalsTexture(results, *m_DepthNormals, QueltStr(tag), CreateSharedPassContext());
        results.WaitForCullingJobs();
        return DrawnAt();
    }

    Shader* m_DepthNormals = nullptr;
};
} // namespace

TEST_F(DepthTexturePassesTest, WhatEachPassDrawsFollowsQueueCasterPassTagAndShadowMode)
{
    Shader* caster = MakeShader(ShaderOf("Caster", {{"\"RenderType\" = \"Opaque\"", {"", "ShadowCaster"}}}));
    Shader* noCaster = MakeShader(ShaderOf("NoCaster", {{"\"RenderType\" = \"Opaque\"", {""}}}));
    // The active sub-shader has no caster pass: the shader's other one serves.
    Shader* fallback = MakeShader(ShaderOf(
        "Fallback", {{"\"RenderType\" = \"Opaque\"", {""}}, {"\"RenderType\" = \"Opaque\"", {"ShadowCaster"}}}));
    Shader* untagged = MakeShader(ShaderOf("Untagged", {{"", {"", "ShadowCaster"}}}));
    Shader* cutout = MakeShader(ShaderOf("Cutout", {{"\"RenderType\" = \"Cutout\"", {"ShadowCaster"}}}));
    struct Case
    {
        const char* name;
        Shader* shader;
        int customQueue;
        int shadowMode;
        size_t depthDraws;
        size_t depthNormalsDraws;
    };
    // The last two numbers are the draws expected of the depth pass and of the depth-normals pass.
    // A transparent queue, the shadows-only mode or a missing caster pass takes an object out of
    // the first alone, a missing RenderType out of the second alone. Cutout gives 1 and 2: its own
    // caster pass once, then both passes of the matching replacement sub-shader.
    const Case cases[] = {
        {"opaque caster", caster, -1, 1, 1, 1},
        {"custom queue 2500 stays opaque", caster, 2500, 1, 1, 1},
        {"custom queue 2501 is transparent", caster, 2501, 1, 0, 1},
        {"shadows only", caster, -1, 3, 0, 1},
        {"no caster pass", noCaster, -1, 1, 0, 1},
        {"the shader's fallback caster pass", fallback, -1, 1, 1, 1},
        {"no RenderType tag", untagged, -1, 1, 1, 0},
        {"a tag value with two passes", cutout, -1, 1, 1, 2},
    };
    std::vector<Vector3f> positions;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        Quelt::Material* material = MakeMaterial(cases[i].shader);
        material->SetCustomRenderQueue(cases[i].customQueue);
        // Case 0 stands at x = -4 and case 7 at x = 3, so each case can be counted by its own
        // position.
        const Vector3f position(float(i) - 4.0f, 0.0f, 10.0f);
        MakeRenderer(position, material).SetShadowCastingMode(cases[i].shadowMode);
        positions.push_back(position);
    }
    const std::vector<Vector3f> depth = DepthPass();
    const std::vector<Vector3f> depthNormals = DepthNormalsPass("RenderType");
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(Count(depth, positions[i]), cases[i].depthDraws);
        EXPECT_EQ(Count(depthNormals, positions[i]), cases[i].depthNormalsDraws);
    }
    // Without a tag every object takes the first sub-shader (one pass).
    const std::vector<Vector3f> anyTag = DepthNormalsPass("");
    // This includes the Cutout object, drawn twice above, and the untagged one, not drawn at all
    // above.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Count(anyTag, positions[i]), 1u) << cases[i].name;
}

TEST_F(DepthTexturePassesTest, TwoSlotsOfOneRendererDrawBothSubMeshesFromOneNode)
{
    Shader* caster = MakeShader(ShaderOf("Caster", {{"\"RenderType\" = \"Opaque\"", {"ShadowCaster"}}}));
    Quelt::Material* a = MakeMaterial(caster);
    Quelt::Material* b = MakeMaterial(caster);
    MeshRenderer& renderer = MakeRenderer(Vector3f(0, 0, 8), a);
    Mesh* mixed = Keep(MakeMixedTopologyMesh());
    renderer.GetGameObject().QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mixed->GetInstanceID()));
    renderer.SetMaterialCount(2);
    // Slot 0 keeps a and slot 1 takes b. Both materials use the one shader, so both slots have a
    // caster pass and two draws are expected.
    renderer.SetMaterial(PPtr<Quelt::Material>(b->GetInstanceID()), 1);
    const std::vector<Vector3f> depth = DepthPass();
    ASSERT_EQ(depth.size(), 2u);
    const std::vector<RecordedGfxDraw>& draws = m_Recording->GetDraws();
    ASSERT_GE(draws.size(), 2u);
    // Two different sub-meshes, under the one world matrix.
    const RecordedGfxDraw& first = draws[draws.size() - 2];
    // Counting back from the end makes the check independent of whatever the list held before this
    // pass.
    const RecordedGfxDraw& second = draws[draws.size() - 1];
    ASSERT_EQ(first.ranges.size(), 1u);
    ASSERT_EQ(second.ranges.size(), 1u);
    // Equal offsets would mean that one sub-mesh was drawn twice and the other left out.
    EXPECT_NE(first.ranges[0].firstIndexByte, second.ranges[0].firstIndexByte);
    EXPECT_EQ(depth[0], depth[1]);
}

TEST_F(DepthTexturePassesTest, TheDepthPassDrawsFromTheCurrentCamerasViewNearestKeyFirst)
{
    Shader* caster = MakeShader(ShaderOf("Caster", {{"", {"", "ShadowCaster"}}}));
    Quelt::Material* material = MakeMaterial(caster);
    // The key orders by view depth's float pattern: the farther (more
    // negative) depth has the larger pattern, so nearer objects come first.
    MakeRenderer(Vector3f(0, 0, 30), material);
    // The renderers are made in the order 30, 5, 15, so neither the order of creation nor its
    // reverse gives the expected one. As view depths, -5, -15 and -30 have the exponents 2, 3 and
    // 4, which the key's few depth bits still tell apart.
    MakeRenderer(Vector3f(0, 0, 5), material);
    MakeRenderer(Vector3f(0, 0, 15), material);
    // One material: one state, so only the no-batching flag draws each alone.
    const std::vector<Vector3f> depth = DepthPass(true);
    ASSERT_EQ(depth.size(), 3u);
    EXPECT_EQ(depth, std::vector<Vector3f>({Vector3f(0, 0, 5), Vector3f(0, 0, 15), Vector3f(0, 0, 30)}));
    for (const DrawState& s : m_Recording->GetDrawStates())
        EXPECT_EQ(s.view.GetPosition(), m_Camera->GetWorldToCameraMatrix().GetPosition());
}

// The entries sort on jobs, which alone would not keep equal keys in order:
// they must still draw in the visible nodes' order, on any worker count.
TEST_F(DepthTexturePassesTest, EqualKeysDrawInVisibleOrderOnAnyWorkerCount)
{
    Shader* caster = MakeShader(ShaderOf("Caster", {{"\"RenderType\" = \"Opaque\"", {"", "ShadowCaster"}}}));
    Quelt::Material* material = MakeMaterial(caster);
    // Three depth bands of equal keys; enough entries for sub-jobs.
    for (int i = 0; i < 160; ++i)
        MakeRenderer(Vector3f(float(i % 16) * 0.5f - 4.0f, float(i / 16) * 0.3f - 1.5f, 10.0f + 10.0f * float(i % 3)),
                     material);
    CullResults results;
    Cull(results);
    // The loop below reads the visible nodes on this thread, so the jobs that fill them must be
    // done first.
    results.WaitForCullingJobs();
    std::vector<std::pair<uint32_t, Vector3f>> keyed;
    for (const VisibleNode& node : results.visibleNodes)
    {
        const Vector3f at = node.transformInfo.worldMatrix.GetPosition();
        const float depth =
            m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(node.transformInfo.worldAABB.GetCenter()).z;
        // Sub-shader and static batch are 0 for all of them, so only the depth separates the keys.
        // View depths of -10 and -20 differ in the exponent, -20 and -30 only in the top mantissa
        // bit: 1.25 * 16 against 1.875 * 16.
        keyed.emplace_back(MakeDepthPassSortKey(0, 0, depth, material->GetInstanceID()), at);
    }
    ASSERT_EQ(keyed.size(), 160u);
    // The stable sort leaves equal keys in the order of the visible nodes, which is the order both
    // passes have to reproduce.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Vector3f> expected;
    for (const auto& k : keyed)
        expected.push_back(k.second);
    // With a single key the comparison would only show that order is kept, not that the key sorts.
    ASSERT_NE(keyed.front().first, keyed.back().first) << "more than one band";

    for (unsigned workers : {0u, 2u, 8u})
    {
        SCOPED_TRACE(workers);
        CreateJobQueueWithWorkers(workers);
        // Without the flag one material's entries would go out as one batch.
        EXPECT_EQ(DepthPass(true), expected);
        // The Opaque tag leads every object to sub-shader 0 of the replacement, the index the
        // expected keys were built with, so the same order holds here.
        EXPECT_EQ(DepthNormalsPass("RenderType"), expected);
        // Both helpers wait for their culling jobs before they return, so none of those is left
        // when the queue goes.
        DestroyJobQueue();
    }
}

TEST(DepthPassSortKey, EachFieldLandsInItsBits)
{
    // Copies the bit pattern; a cast would convert the value instead.
    auto bitsOf = [](float f)
    {
        uint32_t b;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    struct Case
    {
        int subShader, staticBatch;
        float depth;
        int32_t material;
        uint32_t key;
    };
    // 33 is 100001 in binary and only its low five bits fit above bit 27, which leaves 1. 0x1FF
    // loses its ninth bit. -1.0f is 0xBF800000, whose top ten bits are 0x2FE. 0x3E has exactly
    // bits 1 to 5 set, while 0x41 has only bits 0 and 6, both outside the field, so its key is 0.
    const Case cases[] = {
        {0, 0, 0.0f, 0, 0u},
        {31, 0, 0.0f, 0, 31u << 27},
        {33, 0, 0.0f, 0, 1u << 27},
        {0, 0x1FF, 0.0f, 0, 0xFFu << 19},
        {0, 0, -1.0f, 0, (bitsOf(-1.0f) >> 22) << 9},
        {0, 0, 0.0f, 0x3E, 0x1Fu << 4},
        {0, 0, 0.0f, 0x41, 0u},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MakeDepthPassSortKey(k.subShader, k.staticBatch, k.depth, k.material), k.key)
            << k.subShader << " " << k.staticBatch << " " << k.depth << " " << k.material;
}

TEST_F(DepthTexturePassesTest, ReplacementSubShadersFollowTheTagOrTheOverride)
{
    const int renderType = ShaderLang::GetShaderTagID(QueltStr("RenderType"));
    const int opaque = ShaderLang::GetShaderTagID(QueltStr("Opaque"));
    const int cutoutValue = ShaderLang::GetShaderTagID(QueltStr("Cutout"));
    Shader* opaqueShader = MakeShader(ShaderOf("O", {{"\"RenderType\" = \"Opaque\"", {""}}}));
    Shader* cutoutShader = MakeShader(ShaderOf("C", {{"\"RenderType\" = \"Cutout\"", {""}}}));
    Shader* untagged = MakeShader(ShaderOf("U", {{"", {""}}}));
    Shader* other = MakeShader(ShaderOf("X", {{"\"RenderType\" = \"Other\"", {""}}}));
    struct Case
    {
        const char* name;
        Shader* material;
        const Shader* replacement;
        int tag, overrideValue, expected;
    };
    // Sub-shader 0 of m_DepthNormals is Opaque and 1 is Cutout. A tag of -1 means no tag, an
    // override of -1 means none, and a result of -1 means the object is not drawn. The override
    // beats the shader's own value both ways: Opaque overridden by Cutout gives 1, Cutout
    // overridden by Opaque gives 0.
    const Case cases[] = {
        {"no replacement: the active sub-shader", cutoutShader, nullptr, renderType, -1, 0},
        {"no tag: the first", untagged, m_DepthNormals, -1, -1, 0},
        {"the shader's value", opaqueShader, m_DepthNormals, renderType, -1, 0},
        {"the second sub-shader's value", cutoutShader, m_DepthNormals, renderType, -1, 1},
        {"the override wins", opaqueShader, m_DepthNormals, renderType, cutoutValue, 1},
        {"an override naming the first", cutoutShader, m_DepthNormals, renderType, opaque, 0},
        {"untagged: not drawn", untagged, m_DepthNormals, renderType, -1, -1},
        {"no matching value: not drawn", other, m_DepthNormals, renderType, -1, -1},
    };
    for (const Case& k : cases)
        EXPECT_EQ(GetReplacementSubShaderIndex(k.material, k.replacement, k.tag, k.overrideValue), k.expected)
            << k.name;
}

TEST_F(DepthTexturePassesTest, ACameraAskingForDepthRendersItBeforeItsLoopAndGivesItBackAfter)
{
    Shader* caster = MakeShader(ShaderOf("Caster", {{"", {"", "ShadowCaster"}}}));
    MakeRenderer(Vector3f(0, 0, 10), MakeMaterial(caster));
    // The render step below captures nothing, so it hands its findings out through static
    // variables. They outlive the test body and are therefore reset before use.
    static RenderTexture* seen = nullptr;
    static bool published = false;
    seen = nullptr;
    published = false;
    SetCameraRenderStep(
        [](Camera& camera, CullResults&)
        {
            // Read in the middle of the render, the one time the texture can be seen from here:
            // once StandaloneRender is back, the camera no longer has it.
            seen = camera.GetDepthTexture();
            const ShaderPropertySheet& globals = CreateSharedPassContext().properties;
            published = globals.FindPropertyOffset(ShaderLang::FastPropertyName("_CameraDepthTexture"),
                                                   kShaderPropTexture) >= 0 &&
                        globals.FindPropertyOffset(ShaderLang::FastPropertyName("_LastCameraDepthTexture"),
                                                   kShaderPropTexture) >= 0;
        });
    struct Case
    {
        const char* name;
        unsigned mode;
        int path;
        bool depthFormat;
        bool expected;
    };
    const Case cases[] = {
        {"mode 0", 0, 1, true, false},
        {"forward, mode 1", 1, 1, true, true},
        {"no depth render textures", 1, 1, false, false},
        {"depth normals without its shader", 2, 1, true, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        // Cleared for each case, so that the texture of an earlier case cannot pass for this
        // one's.
        seen = nullptr;
        m_Camera->SetDepthTextureMode(k.mode);
        m_Camera->SetRenderingPath(k.path);
        // Entry 1 is the format the texture reports as its color format below. Without it no depth
        // texture is made, even though the mode asks for one.
        GetGraphicsCaps().supportsRenderTextureFormat[1] = k.depthFormat;
        m_Camera->StandaloneRender(0, nullptr, QueltStr());
        // A mismatch has to end the test here, because the checks below dereference the pointer.
        ASSERT_EQ(seen != nullptr, k.expected);
        if (k.expected)
        {
            EXPECT_TRUE(published);
            EXPECT_EQ(seen->GetDepthFormat(), 2);
            EXPECT_EQ(seen->GetColorFormat(), 1);
        }
        EXPECT_EQ(m_Camera->GetDepthTexture(), nullptr) << "back in the pool after the render";
        EXPECT_EQ(GetRenderBufferManager()->GetTakenCount(), 0u);
    }
}

namespace
{
// The quality function is a plain function pointer, so the values it hands out are kept where a
// test can change them between cases.
RenderQualityValues gDepthQuality;
void DepthQualityForTests(RenderQualityValues& out)
{
    out = gDepthQuality;
}
} // namespace

// Screen-space shadows place pixels by the camera's depth: a forward camera
// that asks for no depth texture gets one when a shadowed light is in view,
// and only then.
TEST_F(DepthTexturePassesTest, ScreenSpaceShadowsOfAShadowedLightInViewMakeAForwardCameraRenderDepth)
{
    GetGraphicsCaps().shaderCaps = 30;
    SetRenderQualityFunc(&DepthQualityForTests);
    struct Case
    {
        const char* name;
        bool screenSpace;
        bool shadowedLight;
        int shadows;
        int path;
        bool expected;
    };
    const Case cases[] = {
        {"screen space, a shadowed light", true, true, 2, 1, true},
        {"no screen-space shadows", false, true, 2, 1, false},
        {"no shadowed light in view", true, false, 2, 1, false},
        {"shadows off in the quality level", true, true, 0, 1, false},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        gDepthQuality = RenderQualityValues();
        gDepthQuality.useScreenSpaceShadows = k.screenSpace;
        gDepthQuality.shadows = k.shadows;
        gDepthQuality.shadowDistance = 50.0f;
        // Mode 0 asks for no depth texture, so one that appears here can only be due to the
        // shadows.
        m_Camera->SetDepthTextureMode(0);
        m_Camera->SetRenderingPath(k.path);
        CullResults results;
        Cull(results);
        if (k.shadowedLight)
            results.shadowCasterCullInfos.emplace_back();
        // Called directly instead of through a whole render, so that the entry added above is in
        // the results when the camera decides.
        m_Camera->UpdateDepthTextures(results);
        EXPECT_EQ(m_Camera->GetDepthTexture() != nullptr, k.expected);
        results.shadowCasterCullInfos.clear();
        results.WaitForCullingJobs();
        // Each case ends with no texture held, so the next null check speaks for its own case.
        m_Camera->CleanupDepthTextures();
    }
    // The function is global state and would otherwise go on serving the tests that run after this
    // one.
    SetRenderQualityFunc(nullptr);
}
