// The deferred loops drawn end to end on the recording device: a camera on
// path 3 (or 2) renders through its loop with team-like shaders whose
// passes carry the light modes the loops look for.
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsCapsForTests.h"
#include "Runtime/GfxDevice/RenderEventsContext.h"
#include "Runtime/GfxDevice/RenderingCommandBuffer.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbeForTests.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Rendering/CameraPassesForTests.h"
#include "Runtime/Rendering/CullResults.h"
#include "Runtime/Rendering/DeferredHelperPasses.h"
#include "Runtime/Rendering/DeferredLights.h"
#include "Runtime/Rendering/DeferredReflections.h"
#include "Runtime/Rendering/DeferredShadingRenderLoop.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodeBatcher.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Rendering/RenderPathMaterials.h"
#include "Runtime/Shaders/ActiveColorSpaceForTests.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/GfxDevice/RecordingGfxDevice.h"

#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Null leaves out the Tags block. The helper shaders use that form, since their passes are picked
// by index and not by light mode.
std::string LoopPassText(const char* lightMode)
{
    std::string text = "Pass { ";
    if (lightMode != nullptr)
        text += std::string("Tags { \"LightMode\" = \"") + lightMode + "\" } ";
    return text + ShaderProgramsForTests() + " } ";
}

// Makes one pass per entry, in order, so the list's length is the material's pass count: {nullptr,
// nullptr} gives untagged passes 0 and 1.
std::string LoopShaderWithPasses(const char* name, const std::vector<const char*>& modes)
{
    std::string text = std::string("Shader \"") + name + "\" { SubShader { ";
    for (const char* mode : modes)
        text += LoopPassText(mode);
    return text + "} }";
}

// The services take plain function pointers, which cannot reach a fixture object, so what they
// hand out lives in these globals. The array is indexed by material type.
Quelt::Material* gLoopPathMaterials[kRenderPathMaterialTypeCount] = {};
Mesh* gLoopVolumeMesh = nullptr;

// There are three outcomes: no material clears the caller's cache, one with enough passes is
// stored in it, and one with too few passes leaves the cache as it stands.
void LoopTestPathMaterial(int type, Quelt::Material*& cached, int requiredPasses)
{
    // The test's material, when it has the passes; none drops the cache.
    Quelt::Material* material = gLoopPathMaterials[type];
    if (material == nullptr)
        cached = nullptr;
    else if (material->GetPassCount() >= requiredPasses)
        cached = material;
}

// Ignores the resource name: a request for a mesh gets the fixture's cube and any other class gets
// null. The reflections stage finds its probe volume this way.
Object* FindLoopVolumeMesh(int classID, const char*)
{
    return classID == ClassID(Mesh) ? gLoopVolumeMesh : nullptr;
}

// Replaces the material and lighting services with the callbacks above for the length of one test.
// Tests fill gLoopPathMaterials to decide which helper shaders exist, add lights to m_Lights and
// then read the device's recording.
class DeferredLoopTest : public CameraPassTest
{
protected:
    void SetUp() override
    {
        CameraPassTest::SetUp();
        // The deferred paths depend on these capabilities, so they are switched on here rather
        // than left to what the recording device reports.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredShading = caps.hasDeferredLighting = true;
        caps.hasNativeDepthTexture = true;
        caps.hasRenderTargetArrayIndependentBitDepths = true;
        caps.maxRenderTextureSize = 4096;
        // The current services are kept before they are replaced, so that TearDown can put them
        // back.
        m_SavedMaterials = GetRenderPathMaterialServices();
        RenderPathMaterialServices services;
        services.setupMaterial = &LoopTestPathMaterial;
        // The lambda has no capture, as a function pointer requires; it can read m_ReflectionsMode
        // because that member is static.
        services.shaderMode = [](int type) { return type == kRenderPathDeferredReflections ? m_ReflectionsMode : 1; };
        SetRenderPathMaterialServices(services);
        gLoopVolumeMesh = Keep(MakeCubeMesh());
        m_SavedLighting = GetLightingServices();
        // Starts from a copy of the installed services and swaps the resource lookup alone, so the
        // other entries keep working.
        LightingServices lighting = m_SavedLighting;
        lighting.findBuiltinResource = &FindLoopVolumeMesh;
        SetLightingServices(lighting);
        // Two passes are needed: a test below shows that a shading shader with one pass counts as
        // unusable.
        m_Shading =
            MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-DeferredShading", {nullptr, nullptr})));
        gLoopPathMaterials[kRenderPathDeferredShading] = m_Shading;
        m_Camera->SetRenderingPath(3);
        m_Camera->SetFar(100.0f);
        // A static member outlives the fixture object, so a value set by an earlier test has to be
        // reset here.
        m_ReflectionsMode = 0;
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The materials belong to the test that ends here; a pointer left behind would be handed
        // out to the next one.
        for (Quelt::Material*& material : gLoopPathMaterials)
            material = nullptr;
        // Cleared before the services go back, and the base fixture is torn down last, in the
        // reverse of the order in SetUp.
        gLoopVolumeMesh = nullptr;
        SetLightingServices(m_SavedLighting);
        SetRenderPathMaterialServices(m_SavedMaterials);
        CameraPassTest::TearDown();
    }
    // A command buffer per event that clears to a red of event / 100.
    void MarkEvents(const std::vector<int>& events)
    {
        for (int event : events)
        {
            RenderingCommandBuffer* buffer = new RenderingCommandBuffer();
            // Event 4 clears to a red of 0.04, and the readers of the recording find the event
            // again by that number in the call's text.
            buffer->AddClearRenderTarget(kGfxClearColor, ColorRGBAf(float(event) / 100.0f, 0, 0, 0), 1.0f, 0);
            m_Camera->GetRenderEvents().AddCommandBuffer(event, buffer);
            buffer->Release();
        }
    }
    // What happened from the first event marker to the last, in order:
    // "e<n>" for an event's marker, "d" for a mesh draw, "q" for an
    // immediate quad.
    std::vector<std::string> Trace(const std::vector<int>& events) const
    {
        std::vector<std::string> out;
        for (const std::string& call : m_Recording->CallTexts())
        {
            // Calling rfind with position 0 tests for a prefix, so a call that merely contains the
            // word further on does not match.
            if (call.rfind("Clear(", 0) == 0)
            {
                // A clear whose colour matches none of the events is one of the loop's own and
                // adds nothing to the trace.
                for (int event : events)
                    if (call.find(RecordingGfxDevice::FormatFloat(double(float(event) / 100.0f)) + " 0 0 0") !=
                        std::string::npos)
                        out.push_back("e" + std::to_string(event));
            }
            else if (!out.empty() && call.rfind("DrawBuffers(", 0) == 0)
                out.push_back("d");
            else if (!out.empty() && call.rfind("ImmediateEnd(", 0) == 0)
                out.push_back("q");
        }
        // Draws recorded after the last marker are cut: e4, d, e5, q becomes e4, d, e5. Draws
        // before the first marker were never added, because the list was still empty then.
        while (!out.empty() && out.back()[0] != 'e')
            out.pop_back();
        return out;
    }
    // Renders through the camera, culling included. The recording is cleared after culling, so it
    // holds the calls of Camera::Render alone.
    void Render()
    {
        CullResults results;
        m_Camera->Cull(results);
        RenderLoop& loop = m_Camera->GetRenderLoop();
        loop.m_ActiveLights = &m_Lights;
        m_Recording->ClearCalls();
        m_Camera->Render(results, kRenderFlagSetupViewportAndTarget);
        // The loop belongs to the camera and m_Lights to the fixture, so the pointer is taken back
        // once the render is over.
        loop.m_ActiveLights = nullptr;
    }
    // Uses the next free record of m_LightData, chosen by the current number of lights. There are
    // four records, so a test can hold at most four lights at once; clearing m_Lights starts again
    // at record 0.
    void AddLight(int type, bool main)
    {
        SharedLightData* data = &m_LightData[m_Lights.lights.size()];
        data->m_Type = type;
        data->m_Range = 5.0f;
        data->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        data->m_Intensity = 1.0f;
        // Derives the shader colours from the fields set above, so it has to come after them; it
        // also reads the active colour space, which one test below changes between lights.
        data->Precalc();
        // The record is a member of the fixture, so the list entry is given a reference of its
        // own.
        data->AddRef();
        ActiveLight light;
        light.lightData = data;
        light.lightType = type;
        light.cullingMask = 0xFFFFFFFFu;
        light.range = 5.0f;
        light.intersectsNear = light.intersectsFar = true;
        light.screenRect[3] = 1.0f;
        m_Lights.lights.push_back(light);
        // Once a main light has been added the flag stays set, even when later lights are not
        // main.
        m_Lights.hasMainLight = m_Lights.hasMainLight || main;
    }

    // Returned by the shaderMode callback for the deferred reflections material; the other types
    // report 1.
    static int m_ReflectionsMode;
    RenderPathMaterialServices m_SavedMaterials;
    LightingServices m_SavedLighting;
    Quelt::Material* m_Shading = nullptr;
    SharedLightData m_LightData[4];
    ActiveLights m_Lights;
};
int DeferredLoopTest::m_ReflectionsMode = 0;
} // namespace

TEST_F(DeferredLoopTest, AnEmptyOpaqueListStillDrawsTheLightsAndFiresEventsFourToNine)
{
    const std::vector<int> events = {4, 5, 6, 7, 8, 9};
    MarkEvents(events);
    // No renderer is made, so the trace has no mesh draws. The single directional light is the
    // quad expected between events 6 and 7, with and without HDR.
    AddLight(kLightDirectional, true);
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        Render();
        // LDR: the final pass's full-screen quad between 8 and 9; HDR: nothing.
        std::vector<std::string> expected = {"e4", "e5", "e6", "q", "e7", "e8"};
        if (!hdr)
            expected.push_back("q");
        expected.push_back("e9");
        EXPECT_EQ(Trace(events), expected);
    }
}

namespace
{
// Calls the loop function itself instead of Camera::Render and keeps what it gives back in
// members: the objects it did not draw, the depth textures and the depth flag. The passes that
// normally follow the loop do not run, so a test can call them one at a time.
class DeferredLoopDirectTest : public DeferredLoopTest
{
protected:
    // Culls, builds the lists and runs the deferred shading loop alone.
    void RunLoop()
    {
        // Held in a member because tests go on using the leftovers and the cull results after this
        // function returns. Each run replaces the results of the previous one.
        m_Results = std::make_unique<CullResults>();
        m_Camera->Cull(*m_Results);
        RenderLoop& loop = m_Camera->GetRenderLoop();
        // The frame is initialised before the object lists are built, and the lists must exist
        // before the loop is called, as it takes loop.m_Opaque.
        InitRenderLoopFrame(loop, false);
        BuildRenderObjectLists(loop, *m_Results);
        loop.m_Contents = m_Results.get();
        loop.m_ShadowCullData = m_Results->shadowCullData;
        // Emptied first so that the counts a test checks belong to this run; several tests run the
        // loop more than once.
        m_Leftovers.clear();
        m_Recording->ClearCalls();
        DeferredShadingRenderLoop(loop, loop.m_Opaque, m_Leftovers, m_Depth, m_DepthNormals, m_Lights, m_DepthFlag);
        // Takes the borrowed pointers back, since the next run destroys the results they refer to.
        // A test that calls a later pass must set m_Contents again.
        loop.m_Contents = nullptr;
        loop.m_ShadowCullData = nullptr;
    }
    // The stencil reference in force at each mesh draw between events 4
    // and 5 (the G-buffer pass).
    std::vector<int> GBufferDrawReferences() const
    {
        std::vector<int> out;
        // Stays -1 until a stencil state is seen, so a draw without one would show up as -1 in the
        // result.
        int reference = -1;
        bool inside = false;
        // Relies on the clears from MarkEvents: unless the test has marked event 4, no draw counts
        // as inside and the result is empty.
        const std::string start = RecordingGfxDevice::FormatFloat(double(0.04f)) + " 0 0 0";
        const std::string end = RecordingGfxDevice::FormatFloat(double(0.05f)) + " 0 0 0";
        const std::vector<RecordedGfxCall>& calls = m_Recording->GetCalls();
        const std::vector<std::string> texts = m_Recording->CallTexts();
        // Calls and texts describe the same recording, so one index serves both.
        for (size_t i = 0; i < calls.size() && i < texts.size(); ++i)
        {
            const RecordedGfxCall& call = calls[i];
            const std::string name = call.name;
            const std::string& text = texts[i];
            if (name == "Clear" && text.find(start) != std::string::npos)
                inside = true;
            else if (name == "Clear" && text.find(end) != std::string::npos)
                inside = false;
            else if (name == "SetStencilState")
                reference = std::stoi(call.args.back());
            else if (inside && name == "DrawBuffers")
                out.push_back(reference);
        }
        return out;
    }

    std::unique_ptr<CullResults> m_Results;
    RenderObjectDataList m_Leftovers{kMemTempAlloc};
    RenderTexture* m_Depth = nullptr;
    RenderTexture* m_DepthNormals = nullptr;
    bool m_DepthFlag = false;
};
} // namespace

TEST_F(DeferredLoopDirectTest, ObjectsWithoutADeferredPassAreLeftOverAndTheOthersCarryTheirStencilReference)
{
    MarkEvents({4, 5});
    // Without batching the two deferred objects stay separate mesh draws, so each one shows its
    // own stencil reference.
    SetDynamicBatchingEnabledByBuildSettings(false);
    Quelt::Material* deferred = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Deferred", {"Deferred"})));
    Quelt::Material* forward = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Forward", {"ForwardBase"})));
    MeshRenderer& near = MakeRenderer(Vector3f(0, 0, 5), deferred);
    MakeRenderer(Vector3f(1, 0, 6), forward);
    MeshRenderer& lightmapped = MakeRenderer(Vector3f(-1, 0, 7), deferred);
    // Giving it a lightmap index is what makes this object count as having baked lighting.
    lightmapped.SetLightmapIndexIntNoDirty(0, kStaticLightmap);
    (void)near;
    // The lightmapped object has baked lighting (128), the other none
    // (+64); both beyond a shadow distance of 0 (+32), within one of 100.
    struct Case
    {
        // At distance 0 the lightmapped object gives 128 + 32 = 160 and the other 128 + 32 + 64 =
        // 224; at 100 the 32 drops out, leaving 128 and 192.
        float shadowDistance;
        std::vector<int> references;
    } const cases[] = {{0.0f, {160, 224}}, {100.0f, {128, 192}}};
    for (const Case& c : cases)
    {
        // The distance callback has no capture, so the value it returns must have static storage;
        // it is assigned anew for each case.
        static float distance;
        distance = c.shadowDistance;
        SetRenderShadowDistanceFunc([] { return distance; });
        RunLoop();
        SetRenderShadowDistanceFunc(nullptr);
        ASSERT_EQ(m_Leftovers.size(), 1u);
        EXPECT_EQ(m_Leftovers[0].material, forward);
        std::vector<int> references = GBufferDrawReferences();
        // Sorted because the test is about which references occur, not about the order of the
        // draws.
        std::sort(references.begin(), references.end());
        EXPECT_EQ(references, c.references) << c.shadowDistance;
    }
    // The batching switch is global, so it is turned back on for the tests that follow.
    SetDynamicBatchingEnabledByBuildSettings(true);
    EXPECT_EQ(m_Depth, m_Camera->GetRenderLoop().m_TempBuffers[kGBufferFirstTempSlot]) << "target 0 gives the depth";
}

TEST_F(DeferredLoopDirectTest, ACameraThatClearsNothingKeepsItsDepthAndStencil)
{
    MarkEvents({4});
    // Pairs the camera's clear flags with the mask expected on the G-buffer clear. A camera that
    // clears nothing still gets its colour targets cleared, but depth and stencil must survive for
    // it.
    struct Case
    {
        unsigned cameraFlags;
        uint32_t gbufferClear;
    } const cases[] = {{Camera::kDontClear, kGfxClearColor}, {Camera::kSolidColor, kGfxClearAll}};
    for (const Case& c : cases)
    {
        m_Camera->SetClearFlags(c.cameraFlags);
        RunLoop();
        // The last clear before event 4 is the G-buffer's.
        const std::vector<std::string> calls = m_Recording->CallTexts();
        std::string last;
        for (const std::string& call : calls)
        {
            if (call.rfind("Clear(", 0) != 0)
                continue;
            // The search ends at the marker of event 4, which leaves the clear just before it in
            // last.
            if (call.find(RecordingGfxDevice::FormatFloat(double(0.04f)) + " 0 0 0") != std::string::npos)
                break;
            last = call;
        }
        // Compares the text up to the first comma, which is the mask alone; colour, depth and
        // stencil values do not matter here.
        EXPECT_EQ(last.substr(0, last.find(',')), "Clear(" + std::to_string(c.gbufferClear)) << last;
    }
}

TEST_F(DeferredLoopDirectTest, WithoutAUsableShadingShaderNothingIsDrawnAndNothingLeftOver)
{
    AddLight(kLightDirectional, true);
    Quelt::Material* forward = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Forward", {"ForwardBase"})));
    MakeRenderer(Vector3f(1, 0, 6), forward);
    // One pass is too few.
    gLoopPathMaterials[kRenderPathDeferredShading] =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Team/OnePass", {nullptr})));
    RunLoop();
    EXPECT_TRUE(m_Leftovers.empty());
    // The depth pointer and the flag still have the values they started with, so the loop wrote
    // neither of them.
    EXPECT_EQ(m_Depth, nullptr);
    EXPECT_FALSE(m_DepthFlag);
    EXPECT_EQ(m_Recording->CountCalls("DrawBuffers"), 0u);
    EXPECT_EQ(m_Recording->CountCalls("ImmediateEnd"), 0u);
}

TEST_F(DeferredLoopDirectTest, ACameraWithoutTheShadingMaterialSaysSoOnceEachTimeItGoesMissing)
{
    AddLight(kLightDirectional, true);
    Quelt::Material* shading = gLoopPathMaterials[kRenderPathDeferredShading];
    MakeRenderer(Vector3f(1, 0, 6), MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Forward", {"ForwardBase"}))));
    const std::string kWhy = "the graphics settings name no usable deferred shading shader";
    LogCapture log;
    RunLoop();
    EXPECT_FALSE(log.Contains(kWhy)) << "the material is there";
    gLoopPathMaterials[kRenderPathDeferredShading] = nullptr;
    // Three frames without the material stand for a camera that keeps rendering in that state; the
    // message may appear in the first of them alone.
    for (int frame = 0; frame < 3; ++frame)
        RunLoop();
    size_t told = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        told += entry.text.find(kWhy) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1u) << "once, not every frame";
    gLoopPathMaterials[kRenderPathDeferredShading] = shading;
    // A run with the material back in place arms the message again, so the next run without it
    // reports a second time.
    RunLoop();
    gLoopPathMaterials[kRenderPathDeferredShading] = nullptr;
    RunLoop();
    told = 0;
    // The count restarts at zero but covers the whole capture, so the expected total of 2 includes
    // the first message.
    for (const LogCapture::Entry& entry : log.Entries())
        told += entry.text.find(kWhy) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 2u) << "again once it went missing again";
}

namespace
{
// Combines the probe fixture with the deferred loop fixture, so the tests have registered probes,
// a camera and a recording device together.
class DeferredReflectionsTest : public ReflectionProbeFixture<DeferredLoopTest>
{
protected:
    // Makes a cube-shaped probe. With a blend distance of 0 the drawn volume is exactly the box,
    // so a draw's scale can be compared with size directly.
    ReflectionProbe* Probe(const Vector3f& position, float size, int importance)
    {
        ReflectionProbe* probe = MakeProbe(position);
        probe->SetBoxSize(Vector3f(size, size, size));
        probe->SetImportance(importance);
        probe->SetBlendDistance(0.0f);
        return probe;
    }
};
} // namespace

TEST_F(DeferredReflectionsTest, ProbesDrawByImportanceThenTheLargerBoxFirstAfterTheDefaultOverTheScreen)
{
    // Ahead of the camera and inside its planes: each box is marked, then
    // drawn, so two cube draws of its size follow one another.
    Probe(Vector3f(0, 0, 20), 2.0f, 1);
    Probe(Vector3f(0, 0, 20), 1.0f, 0);
    Probe(Vector3f(0, 0, 20), 4.0f, 0);
    // The indices follow creation order: 0 is size 2 with importance 1, 1 is size 1 with
    // importance 0, and 2 is size 4 with importance 0. The last two checks swap their arguments,
    // to show that the larger box goes first and not the other way round.
    EXPECT_TRUE(CompareReflectionProbesDeferred(Manager().GetProbes()[1], Manager().GetProbes()[0]));
    EXPECT_TRUE(CompareReflectionProbesDeferred(Manager().GetProbes()[2], Manager().GetProbes()[1]));
    EXPECT_FALSE(CompareReflectionProbesDeferred(Manager().GetProbes()[1], Manager().GetProbes()[2]));

    Quelt::Material* reflections =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-DeferredReflections", {nullptr, nullptr})));
    RenderLoop& loop = m_Camera->GetRenderLoop();
    InitRenderLoopFrame(loop, false);
    m_Recording->ClearCalls();
    // Calls and draw states are recorded separately, and this test reads both, so both are
    // cleared.
    m_Recording->ClearDrawStates();
    RenderTexture* buffer = nullptr;
    // A null camera target makes the stage use the back buffer's depth and stencil.
    RenderDeferredReflections(loop, *reflections, nullptr, false, buffer, CreateSharedPassContext());
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(loop.m_TempBuffers[kDeferredReflectionsTempSlot], buffer);
    EXPECT_EQ(std::string(buffer->GetName()), "Deferred Reflections");
    EXPECT_EQ(m_Recording->CountCalls("ImmediateEnd"), 1u) << "the default reflection's quad";
    std::vector<float> sizes;
    // The first element of the world matrix is the X scale. Importance 0 comes first, as 4 and
    // then 1, followed by importance 1 with 2; each size appears twice, for marking and shading.
    for (const DrawState& state : m_Recording->GetDrawStates())
        sizes.push_back(state.world.Get(0, 0));
    // The cube fixture spans 1 on a side: drawn scaled by the box size.
    EXPECT_EQ(sizes, (std::vector<float>{4, 4, 1, 1, 2, 2}));
    // A blend distance of 0 is written as 0.001, where the programs read it.
    int blend = -1;
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_SpecCube1_ProbePosition", blend));
    // The last draw state belongs to the probe drawn last; its blend distance is in the w
    // component.
    EXPECT_FLOAT_EQ(m_Recording->GetDrawStates().back().vectors[size_t(blend)].w, 0.001f);
}

TEST_F(DeferredReflectionsTest, EachProbeDrawSeesItsOwnCubeAndBoxInTheBuiltinsThenTheyArePutBack)
{
    // The probe values are built-in names, which programs read from the
    // device's built-in block and never from a property sheet.
    Cubemap* first = MakeCubemap(4);
    Cubemap* second = MakeCubemap(4);
    ReflectionProbe* near = Probe(Vector3f(1, 0, 20), 2.0f, 0);
    near->SetBakedTexture(first);
    ReflectionProbe* far = Probe(Vector3f(-2, 1, 30), 4.0f, 0);
    far->SetBakedTexture(second);
    // A probe whose texture resolves to nothing draws with no texture.
    Probe(Vector3f(0, 0, 25), 1.0f, 0);

    int cube = -1, boxMin = -1, boxMax = -1;
    ASSERT_TRUE(IsBuiltinTexParam("quelt_SpecCube0", cube));
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_SpecCube0_BoxMin", boxMin));
    ASSERT_TRUE(IsBuiltinVectorParam("quelt_SpecCube0_BoxMax", boxMax));
    BuiltinShaderParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    // The ID 77 and the nines below are values that no probe here writes, so a missing restore
    // would show up at the end.
    const BuiltinTexEntry before = {77, kTexDimCube, kTexDimAny, -1};
    builtins.textures[cube] = before;
    builtins.vectors[boxMin] = Vector4f(9, 9, 9, 9);

    Quelt::Material* reflections =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-DeferredReflections", {nullptr, nullptr})));
    RenderLoop& loop = m_Camera->GetRenderLoop();
    InitRenderLoopFrame(loop, false);
    m_Recording->ClearDrawStates();
    RenderTexture* buffer = nullptr;
    RenderDeferredReflections(loop, *reflections, nullptr, false, buffer, CreateSharedPassContext());
    ASSERT_NE(buffer, nullptr);

    // The larger box first, each marked then drawn: two draws per probe.
    struct Expected
    {
        TextureID texture;
        Vector3f boxMin, boxMax;
    };
    // Listed in draw order, not creation order. The first box is size 4 around (-2, 1, 30): 2
    // either way gives -4 to 0, -1 to 3 and 28 to 32.
    const Expected expected[3] = {
        {second->GetTextureID(), Vector3f(-4, -1, 28), Vector3f(0, 3, 32)},
        {first->GetTextureID(), Vector3f(0, -1, 19), Vector3f(2, 1, 21)},
        {kNoTextureID, Vector3f(-0.5f, -0.5f, 24.5f), Vector3f(0.5f, 0.5f, 25.5f)},
    };
    const std::vector<DrawState>& draws = m_Recording->GetDrawStates();
    // Three probes with two cube draws each; the default reflection is an immediate quad and is
    // not counted among them.
    ASSERT_EQ(draws.size(), 6u);
    for (size_t i = 0; i < draws.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Halving the index maps draws 0 and 1 to the first probe, 2 and 3 to the second and 4 and
        // 5 to the third. Both draws of a pair see the same values because these are set before
        // the marking draw.
        const Expected& e = expected[i / 2];
        EXPECT_EQ(draws[i].builtinTextures[size_t(cube)].textureID, e.texture);
        // Holds for the probe without a texture as well: its slot has no texture ID but keeps the
        // cube dimension.
        EXPECT_EQ(draws[i].builtinTextures[size_t(cube)].texDim, kTexDimCube);
        const Vector4f& min = draws[i].vectors[size_t(boxMin)];
        const Vector4f& max = draws[i].vectors[size_t(boxMax)];
        EXPECT_EQ(Vector3f(min.x, min.y, min.z), e.boxMin);
        EXPECT_EQ(Vector3f(max.x, max.y, max.z), e.boxMax);
    }
    // The variable is a reference to the device's block, so these lines read what the stage left
    // there.
    EXPECT_EQ(builtins.textures[cube].textureID, before.textureID);
    EXPECT_EQ(builtins.vectors[boxMin], Vector4f(9, 9, 9, 9));
}

TEST_F(DeferredReflectionsTest, ABoxAroundTheCameraReachingPastTheFarPlaneIsAScreenQuad)
{
    // Half the size is 250, which gives a bounding radius of about 433. Seen from the centre, that
    // reaches behind the near plane and past the far plane at 100, so the probe is drawn as a
    // quad.
    Probe(Vector3f(0, 0, 0), 500.0f, 0);
    Quelt::Material* reflections =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-DeferredReflections", {nullptr})));
    RenderLoop& loop = m_Camera->GetRenderLoop();
    InitRenderLoopFrame(loop, false);
    m_Recording->ClearCalls();
    RenderTexture* buffer = nullptr;
    RenderDeferredReflections(loop, *reflections, nullptr, true, buffer, CreateSharedPassContext());
    // One quad is the default reflection and the other the probe; no mesh draw also means that no
    // stencil marking took place.
    EXPECT_EQ(m_Recording->CountCalls("ImmediateEnd"), 2u);
    EXPECT_EQ(m_Recording->CountCalls("DrawBuffers"), 0u);
    // One pass: no composite.
    m_Recording->ClearCalls();
    CompositeDeferredReflections(loop, *reflections, buffer, nullptr, nullptr, true, CreateSharedPassContext());
    EXPECT_EQ(m_Recording->CountCalls("ImmediateEnd"), 0u);
}

TEST(DeferredReflectionsFormat, HalfWithHDRElsePackedElseEightBits)
{
    // The last row has half-float support but no HDR request, so that format is not considered,
    // and without the packed one the result is format 0.
    struct Case
    {
        bool half, packed, hdr;
        int format;
    } const cases[] = {{true, true, true, 2},
                       {true, true, false, 8},
                       {false, true, true, 8},
                       {false, false, true, 0},
                       {true, false, false, 0}};
    for (const Case& c : cases)
    {
        // Created inside the loop, so each row's changes to the support table end with that row.
        ScopedGraphicsCaps caps;
        GetGraphicsCaps().supportsRenderTextureFormat[2] = c.half;
        GetGraphicsCaps().supportsRenderTextureFormat[8] = c.packed;
        EXPECT_EQ(GetDeferredReflectionsFormat(c.hdr), c.format) << c.half << c.packed << c.hdr;
    }
}

// The function takes the device type as a number, so the test needs no device of that type.
TEST(DeferredDepthCopy, OnlyDevicesThatCannotSampleTheBoundDepthCopyIt)
{
    struct Case
    {
        int type;
        bool copies;
    } const cases[] = {{0, true},  {1, false}, {2, true},  {4, false}, {8, false},
                       {11, true}, {14, true}, {17, true}, {18, true}};
    for (const Case& c : cases)
        EXPECT_EQ(DeviceNeedsDeferredDepthCopy(c.type), c.copies) << c.type;
}

TEST_F(DeferredLoopDirectTest, LeftoversIntoDepthAreAllWhenDepthIsWantedElseForwardShadowReceivers)
{
    Quelt::Material* forward = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Forward", {"ForwardBase"})));
    Quelt::Material* vertexLit = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/VertexLit", {"Vertex"})));
    MakeRenderer(Vector3f(1, 0, 6), forward);
    MakeRenderer(Vector3f(2, 0, 6), vertexLit);
    // This object uses the same material as the first and differs only in not receiving shadows,
    // so its absence from the second choice is down to that setting.
    MakeRenderer(Vector3f(3, 0, 6), forward).SetReceiveShadows(false);
    RunLoop();
    ASSERT_EQ(m_Leftovers.size(), 3u);
    RenderObjectDataList chosen(kMemTempAlloc);
    ChooseLeftoversForDepth(m_Leftovers, true, chosen);
    EXPECT_EQ(chosen.size(), 3u);
    // The same list is passed again and ends up with one entry, so the function replaces its
    // contents rather than adding to them.
    ChooseLeftoversForDepth(m_Leftovers, false, chosen);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].material, forward);
    EXPECT_TRUE(chosen[0].visibleNode->renderer->GetReceiveShadows());
}

TEST_F(DeferredLoopDirectTest, TheLegacyLoopMakesAFakeLightBufferWhenNoLightDraws)
{
    gLoopPathMaterials[kRenderPathLegacyDeferred] =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-PrePassLighting", {nullptr, nullptr})));
    RenderLoop& loop = m_Camera->GetRenderLoop();
    InitRenderLoopFrame(loop, false);
    LightLayerStencilMap map;
    // Null masks with a count of 0 build a map for a frame without any light layers.
    BuildLightLayerStencilMapFromMasks(nullptr, 0, map);
    for (bool hdr : {false, true})
    {
        // The entry list stays empty, which is the case of no light drawing.
        LightShadowEntryList entries;
        m_Recording->ClearCalls();
        RenderTexture* buffer =
            RenderPrePassLightBuffer(loop, entries, nullptr, 0, nullptr, Vector4f(0, 0, 0, 0), map, hdr);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(std::string(buffer->GetName()), "Fake Light Buffer");
        // The buffer holds one uniform colour, so it needs no more than 16 by 16 pixels whatever
        // the camera's size.
        EXPECT_EQ(buffer->GetWidth(), 16);
        EXPECT_EQ(buffer->GetHeight(), 16);
        EXPECT_EQ(loop.m_TempBuffers[kLightBufferTempSlot], buffer);
        const std::vector<std::string> clears = m_Recording->CallTexts("Clear");
        ASSERT_FALSE(clears.empty());
        // The fill depends on HDR: zeros with it and ones without it. The last clear is the one
        // checked, as others may come before it.
        EXPECT_NE(clears.back().find(hdr ? "0 0 0 0" : "1 1 1 1"), std::string::npos) << clears.back();
        // Ends the frame's use of the temporary buffers before the second round asks for its own.
        CleanupRenderLoop(loop);
    }
    // Without the legacy material there is no light buffer at all.
    gLoopPathMaterials[kRenderPathLegacyDeferred] = nullptr;
    LightShadowEntryList entries;
    EXPECT_EQ(RenderPrePassLightBuffer(loop, entries, nullptr, 0, nullptr, Vector4f(0, 0, 0, 0), map, false), nullptr);
}

// The light colour of both deferred loops is the forward pass's: linear
// only in a linear colour space.
TEST_F(DeferredLoopDirectTest, BothDeferredPathsLightWithTheForwardColourInEitherColourSpace)
{
    gLoopPathMaterials[kRenderPathLegacyDeferred] =
        MakeMaterial(MakeShader(LoopShaderWithPasses("Hidden/Internal-PrePassLighting", {nullptr, nullptr})));
    RenderLoop& loop = m_Camera->GetRenderLoop();
    InitRenderLoopFrame(loop, false);
    LightLayerStencilMap map;
    BuildLightLayerStencilMapFromMasks(nullptr, 0, map);
    for (int space : {int(kGammaColorSpace), int(kLinearColorSpace)})
    {
        // Must be set before the light is added, because AddLight computes the shader colours at
        // once and does not repeat it when the space changes.
        ScopedActiveColorSpace scoped(space);
        // Empties the list so that AddLight fills record 0 again, this time in the new colour
        // space.
        m_Lights.Clear();
        m_Lights.hasMainLight = false;
        AddLight(kLightDirectional, true);
        const SharedLightData& light = *m_Lights.lights[0].lightData;
        // The light's colour is 0.5 with intensity 1: it stays 0.5 in gamma space and becomes
        // about 0.214 in linear space.
        const float expected = space == kLinearColorSpace ? GammaToLinearValue(0.5f) : 0.5f;
        EXPECT_FLOAT_EQ(light.m_ShaderRecord.color.r, expected);
        EXPECT_FLOAT_EQ(light.m_FinalColor.r, expected) << "vertex and probe lights";
        const ShaderPropertySheet& globals = CreateSharedPassContext().properties;
        // Returns -1 when the property is not set, a value that neither expected colour can equal,
        // so a missing property fails the check.
        auto lightColour = [&]
        {
            const int index = globals.FindPropertyIndex(ShaderLang::FastPropertyName("_LightColor"), kShaderPropVector);
            return index >= 0 ? globals.GetVectorByIndex(index).x : -1.0f;
        };
        // Deferred shading.
        RunLoop();
        EXPECT_FLOAT_EQ(lightColour(), expected) << "deferred shading, space " << space;
        // Overwrites the colour left by deferred shading, so the check below cannot pass on a
        // stale value.
        CreateSharedPassContext().properties.SetVector(ShaderLang::FastPropertyName("_LightColor"), Vector4f());
        // Legacy deferred lighting.
        LightShadowEntryList entries;
        // A main light in the entries makes the legacy loop light the scene instead of falling
        // back to the fake buffer.
        entries.main.light = &m_Lights.lights[0];
        RenderPrePassLightBuffer(loop, entries, nullptr, 0, nullptr, Vector4f(0, 0, 0, 0), map, false);
        EXPECT_FLOAT_EQ(lightColour(), expected) << "legacy deferred, space " << space;
        CleanupRenderLoop(loop);
    }
}

namespace
{
// Notes the fog switch whenever a forward pass draws it.
class FogWitness : public RenderObject
{
public:
    // The witness queues nothing for the node renderer; what matters is the call to
    // RenderRenderObject.
    void AddToRenderNodeQueue(RenderNodeQueue&, int) override {}
    void RenderRenderObject(const CullResults&, ShaderPassContext&) override
    {
        // Missing render settings are noted as fog off.
        seen.push_back(GetRenderSettingsPtr() != nullptr && GetRenderSettingsPtr()->GetUseFog());
    }
    // Holds one entry per draw, so its length tells how often the witness was drawn.
    std::vector<bool> seen;
};
} // namespace

// Deferred shading draws its leftovers forward with fog off (the loops
// fog their own objects) and puts the switch back, on or off.
TEST_F(DeferredLoopDirectTest, LeftoversDrawForwardWithFogOffAndTheSwitchComesBack)
{
    RenderSettings* settings = Make<RenderSettings>();
    settings->Reset();
    // The test installs its own settings in the manager context and puts the earlier ones back at
    // the end.
    Object* previous = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerInContext(ManagerContext::kRenderSettings, settings);
    FogWitness witness;
    GetRenderManager().AddRenderObject(&witness, 2000);
    Quelt::Material* forward = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Forward", {"ForwardBase"})));
    MakeRenderer(Vector3f(1, 0, 6), forward);
    // Path 3 must draw with fog off whatever the setting, while path 2 draws with the setting as
    // it is. Trying both values shows that the switch is put back and not simply turned on.
    for (int path : {3, 2})
        for (bool fog : {true, false})
        {
            settings->SetUseFog(fog);
            witness.seen.clear();
            RunLoop();
            RenderLoop& loop = m_Camera->GetRenderLoop();
            // RunLoop has taken this pointer back, and the forward pass for the leftovers needs
            // the cull results again.
            loop.m_Contents = m_Results.get();
            ASSERT_EQ(m_Leftovers.size(), 1u);
            RenderLeftoverForwardObjects(path, loop, m_Lights, m_DepthFlag, m_Depth, m_DepthNormals, m_Leftovers);
            loop.m_Contents = nullptr;
            // Comparing with a list of one element also checks that the witness was drawn exactly
            // once.
            EXPECT_EQ(witness.seen, std::vector<bool>{path == 3 ? false : fog}) << path << " fog " << fog;
            EXPECT_EQ(settings->GetUseFog(), fog) << path;
        }
    // Nothing left over: nothing drawn.
    witness.seen.clear();
    m_Leftovers.clear();
    RenderLeftoverForwardObjects(3, m_Camera->GetRenderLoop(), m_Lights, false, nullptr, nullptr, m_Leftovers);
    EXPECT_TRUE(witness.seen.empty());
    // The render manager was given the address of a local object, so it must be removed before the
    // test returns.
    GetRenderManager().RemoveRenderObject(&witness);
    SetManagerInContext(ManagerContext::kRenderSettings, previous);
}

// After a deferred loop, later objects go into the depth texture it gave
// back: only with a native depth texture, the camera asking for depth and
// the depth step not skipped.
TEST_F(DeferredLoopDirectTest, LaterObjectsDrawIntoTheLoopsDepthTextureWhenTheCameraAsksForDepth)
{
    // With a shadow caster pass alone, the object has no deferred pass and is left over, yet it
    // can still be drawn into depth.
    Quelt::Material* caster = MakeMaterial(MakeShader(LoopShaderWithPasses("Team/Caster", {"ShadowCaster"})));
    MakeRenderer(Vector3f(1, 0, 6), caster);
    RunLoop();
    ASSERT_EQ(m_Leftovers.size(), 1u);
    // The depth comes from the first G-buffer target, which RunLoop leaves in this temporary slot.
    RenderTexture* depth = m_Camera->GetRenderLoop().m_TempBuffers[kGBufferFirstTempSlot];
    ASSERT_NE(depth, nullptr);
    // The first row meets all the conditions; each later row breaks one of them, so a failure
    // points at that condition.
    struct Case
    {
        const char* what;
        unsigned mode;
        bool skip;
        bool native;
        bool draws;
    } const cases[] = {
        {"depth asked for", 1, false, true, true},
        {"depth not asked for", 0, false, true, false},
        {"depth skipped", 1, true, true, false},
        {"no native depth texture", 1, false, false, false},
    };
    for (const Case& c : cases)
    {
        m_Camera->SetDepthTextureMode(c.mode);
        GetGraphicsCaps().hasNativeDepthTexture = c.native;
        m_Recording->ClearCalls();
        RenderAfterLoopDepthTextures(*m_Camera, depth, nullptr, m_Leftovers, nullptr, -1, false, c.skip, false,
                                     CreateSharedPassContext());
        // Checks whether anything was drawn at all; the number of draws is not part of the rule.
        EXPECT_EQ(m_Recording->CountCalls("DrawBuffers") > 0, c.draws) << c.what;
    }
    m_Recording->ClearCalls();
    RenderAfterLoopDepthTextures(*m_Camera, nullptr, nullptr, m_Leftovers, nullptr, -1, false, false, false,
                                 CreateSharedPassContext());
    EXPECT_EQ(m_Recording->CountCalls("DrawBuffers"), 0u) << "no texture, nothing drawn";
}
