/*
 * Runs managed test scripts against real native components and checks both sides of each call. A
 * test makes the components, passes their wrappers to a method of the script class, and compares
 * the text that comes back, where exceptions caught by the script appear as type and message. It
 * then reads the native object directly, so a getter and setter that are wrong in the same way
 * still fail. Errors that are logged and not raised are looked for in a log capture, which has to
 * exist before the script runs. State that lives in global managers is put back by the test that
 * changed it.
 */
#include "Runtime/ScriptBindings/SceneElementBindings.h"

#include "Runtime/Lighting/Billboard/BillboardRenderer.h"
#include "Runtime/Lighting/GUIElements/GUITexture.h"
#include "Runtime/Lighting/IEnlighten.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Lighting/LOD/LODGroup.h"
#include "Runtime/Lighting/LineTrail/LineRenderer.h"
#include "Runtime/Lighting/LineTrail/TrailRenderer.h"
#include "Runtime/Lighting/Wind/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/ScriptBindings/LightingBindingsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

namespace
{
class SceneElementBindingsTest : public LightingBindingsTest
{
protected:
    // Calls one static script method and gives back its text. An exception that the script lets
    // escape fails the test with the method's name, and a missing result turns into "<null>", so
    // the comparison in the caller fails readably and no null object is unpacked.
    static std::string RunScene(const char* method, const ScriptingArguments& arguments = {})
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("SceneComponentScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
};
} // namespace

TEST_F(SceneElementBindingsTest, ALinesPositionsWidthsAndColoursFromAScript)
{
    // Stands first in the tests whose script is meant to catch an exception raised by native code.
    QUELT_SKIP_LIGHTING_RAISES();
    LineRenderer* line = Make<LineRenderer>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(line));
    LogCapture log;
    // Two kinds of misuse in one script: the null array comes back as a caught exception, while
    // the bad index leaves its trace in the log alone. The trailing True is the script's own
    // reading of the world space flag.
    EXPECT_EQ(RunScene("SetLinePositions", arguments), "System.ArgumentException:positions is null True");
    EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index out of bounds!"));
    ASSERT_EQ(line->GetVertexCount(), 3);
    EXPECT_EQ(line->GetPositions()[0], Vector3f(7, 8, 9));
    EXPECT_EQ(line->GetPositions()[2], Vector3f(3, 0, 0));
    EXPECT_EQ(line->GetParameters().endWidth, 2.0f);
    // Scripts hand over float colours, but the line keeps bytes, so the check is against 255 for
    // full blue and 128 for the alpha.
    EXPECT_EQ(line->GetParameters().endColor, ColorRGBA32(0, 0, 255, 128));
    EXPECT_TRUE(line->GetUseWorldSpace());
}

TEST_F(SceneElementBindingsTest, TheCrossFadeDurationMustBePositive)
{
    QUELT_SKIP_LIGHTING_RAISES();
    // The duration is global and outlives this test. It is saved here and restored at the end; the
    // checks between are of the kind that does not return early, so the restore is reached even
    // when one fails.
    const float saved = GetGlobalLODGroupManager().GetCrossFadeAnimationDuration();
    // NaN is in the list because it is false in every ordered comparison: a check written as
    // "value <= 0" would let it through. The values are strings so that a failure prints them as
    // written, and stof turns "NaN" into the float.
    for (const char* value : {"0", "-1", "NaN"})
    {
        ScriptingArguments arguments;
        arguments.AddFloat(std::stof(value));
        // The 0.5 at the end is the duration read after the refusal, which shows that the refused
        // value was not stored.
        EXPECT_EQ(RunScene("SetDuration", arguments), "System.ArgumentException:Duration must be positive. 0.5")
            << value;
    }
    ScriptingArguments arguments;
    arguments.AddFloat(0.25f);
    EXPECT_EQ(RunScene("SetDuration", arguments), "ok 0.25");
    GetGlobalLODGroupManager().SetCrossFadeAnimationDuration(saved);
}

TEST_F(SceneElementBindingsTest, LODGroupsWindZonesAndTrailsFromAScript)
{
    LODGroup* group = Make<LODGroup>();
    ScriptingArguments lod;
    lod.AddObject(Wrapper(group));
    EXPECT_EQ(RunScene("UseLODGroup", lod), "3 2 CrossFade 0");
    // The script sees the fade mode by its enum name; the native constant is compared as well, so
    // the two enums have to agree in value.
    EXPECT_EQ(group->GetFadeMode(), kLODFadeModeCrossFade);

    WindZone* zone = Make<WindZone>();
    TrailRenderer* trail = Make<TrailRenderer>();
    ScriptingArguments both;
    both.AddObject(Wrapper(zone));
    both.AddObject(Wrapper(trail));
    EXPECT_EQ(RunScene("UseWindAndTrail", both), "2.5 Spherical 4 1.5 0.25 True");
    EXPECT_EQ(zone->GetRadius(), 4.0f);
    EXPECT_TRUE(trail->GetAutodestruct());
}

TEST_F(SceneElementBindingsTest, DrawingANullTextureIsAnError)
{
    LogCapture log;
    // The script reaching its end with "drawn" is half of the check: a null texture must not
    // raise.
    EXPECT_EQ(RunScene("DrawNothing"), "drawn");
    EXPECT_TRUE(log.Contains("DrawGUITexture: texture is null"));
}

TEST_F(SceneElementBindingsTest, AGUITexturesFieldsRectangleAndHitTestFromAScript)
{
    QUELT_SKIP_LIGHTING_RAISES();
    GUITexture* gui = Make<GUITexture>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(gui));
    // Without a transform the element is centred on the origin at scale 1,
    // over the whole screen (no camera).
    const std::string result = RunScene("UseGUITexture", arguments);
    // Just the first ten characters are compared, enough for the colour, the inset and the start
    // of the next answer. The text after them is searched for the later answers, leaving out the
    // part between.
    EXPECT_EQ(result.substr(0, 10), "0.5 40 Tru") << result;
    EXPECT_NE(result.find(" True False 14 System.NullReferenceException:GetRef"), std::string::npos)
        << "left edge in, right edge out; the border a copy; a null one refused: " << result;
    EXPECT_EQ(gui->GetColor().b, 0.25f);
    EXPECT_EQ(gui->GetPixelInset().y, 20.0f);
}

TEST_F(SceneElementBindingsTest, ABillboardsSizeAndItsRenderersAssetFromAScript)
{
    BillboardAsset* asset = Make<BillboardAsset>();
    BillboardRenderer* renderer = Make<BillboardRenderer>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(asset));
    arguments.AddObject(Wrapper(renderer));
    EXPECT_EQ(RunScene("UseBillboard", arguments), "True 2 3 True 0 True");
    EXPECT_EQ(asset->GetHeight(), 3.0f);
    // The script ends by taking the asset off the renderer again, so the native binding has to be
    // null.
    EXPECT_EQ(renderer->GetBoundAsset(), nullptr);
}

TEST_F(SceneElementBindingsTest, ABillboardsPreviewMeshIsTwoSidedAndItsRenderMeshCarriesThePlacement)
{
    QUELT_SKIP_LIGHTING_RAISES();
    BillboardAsset* asset = Make<BillboardAsset>();
    // A square (N = 4, M = 6) 2 wide and 3 high, its bottom at -0.5.
    const Vector2f outline[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Two triangles that share the diagonal from corner 0 to corner 2. The outline is in 0..1
    // units; size and bottom are applied when a mesh is made.
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(asset->SetGeometry(outline, 4, triangles, 6));
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(-0.5f);
    Mesh* preview = Make<Mesh>();
    Mesh* render = Make<Mesh>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(asset));
    arguments.AddObject(Wrapper(preview));
    arguments.AddObject(Wrapper(render));
    // Vertex and index counts first: the preview doubles both to 8 and 12, the render mesh keeps 4
    // and 6. The two exceptions after them carry an empty message.
    EXPECT_EQ(RunScene("MakeBillboardMeshes", arguments),
              "8 12 4 6 System.NullReferenceException: System.NullReferenceException:");

    // Has to stop the test on a mismatch, since the arrays below hold 8 entries and are filled
    // through a bare pointer.
    ASSERT_EQ(preview->GetVertexCount(), 8u);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    preview->GetTriangles(indices, 0);
    // The back half is each front triangle read backwards with N = 4 added: (0, 1, 2) becomes (6,
    // 5, 4) and (0, 2, 3) becomes (7, 6, 4). The reversal turns the winding to match the -z
    // normals.
    const std::vector<uint32_t> expected = {0, 1, 2, 0, 2, 3, 6, 5, 4, 7, 6, 4};
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), expected);
    std::vector<Vector3f> positions(8), normals(8);
    preview->ExtractVertexArray(positions.data());
    preview->ExtractNormalArray(normals.data());
    for (size_t i = 0; i < 4; ++i)
    {
        // For corner (1, 0) this gives ((1 - 0.5) * 2, 0 * 3 - 0.5, 0) = (1, -0.5, 0). Front and
        // back share the position and differ in the normal.
        const Vector3f expectedPosition((outline[i].x - 0.5f) * 2.0f, outline[i].y * 3.0f - 0.5f, 0.0f);
        EXPECT_EQ(positions[i], expectedPosition) << i;
        EXPECT_EQ(positions[4 + i], expectedPosition) << i;
        EXPECT_EQ(normals[i], Vector3f(0, 0, 1)) << i;
        EXPECT_EQ(normals[4 + i], Vector3f(0, 0, -1)) << i;
    }
    ASSERT_EQ(render->GetVertexCount(), 4u);
    // The same array is used again; the comparison holds because GetTriangles replaces the twelve
    // earlier indices and does not append to them.
    render->GetTriangles(indices, 0);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), std::vector<uint32_t>(triangles, triangles + 6));
}

TEST_F(SceneElementBindingsTest, DynamicGIScalesAreTheGISettingsAndTheManagerCallsWaitForItsModule)
{
    // The premise of the test: without the Enlighten module the two scales must still be stored,
    // while the remaining calls answer False, False and 0.
    ASSERT_EQ(GetIEnlighten(), nullptr);
    MeshRenderer* renderer = Make<MeshRenderer>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(renderer));
    EXPECT_EQ(RunScene("UseDynamicGI", arguments), "2.5 0.25 False False 0");
    ASSERT_NE(GetLightmapSettingsPtr(), nullptr);
    EXPECT_EQ(GetLightmapSettingsPtr()->GetGISettings().m_IndirectOutputScale, 2.5f);
    EXPECT_EQ(GetLightmapSettingsPtr()->GetGISettings().m_TemporalCoherenceThreshold, 0.25f);
}

TEST_F(SceneElementBindingsTest, LODsGoInClampedAndComeBackWithTheirRenderers)
{
    LODGroup* group = Make<LODGroup>();
    MeshRenderer* near = Make<MeshRenderer>();
    MeshRenderer* far = Make<MeshRenderer>();
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(group));
    arguments.AddObject(Wrapper(near));
    arguments.AddObject(Wrapper(far));
    LogCapture log;
    // The first 0.25 and the last come from different levels of the array read back; the log line
    // below tells that a level had to be clamped on its way in.
    EXPECT_EQ(RunScene("SetAndGetLODs", arguments), "2 1 0.25 True 2 True 2 0.25");
    EXPECT_TRUE(log.Contains("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                             "to a higher detail LOD level."));
    ASSERT_EQ(group->GetLODCount(), 2);
    EXPECT_EQ(group->GetLOD(1).renderers[0].renderer.GetInstanceID(), far->GetInstanceID());
    // The script put an empty entry after the far renderer. It is kept as instance ID 0, so the
    // array length survives the round trip.
    EXPECT_EQ(group->GetLOD(1).renderers[1].renderer.GetInstanceID(), 0);
}

// A rect transform under a plain parent (no parent rectangle): anchors at a
// point, so the rectangle is the size delta placed by the pivot; a change
// within the approximate compare is dropped.
TEST_F(SceneElementBindingsTest, ARectTransformsLayoutFromAScript)
{
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    RectTransform* rect = Produce<RectTransform>();
    go->AddComponentInternal(rect);
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(rect));
    // With both anchors at one point the size is the size delta, 40 by 20. The pivot (0, 1) is the
    // top left corner, so the rectangle starts at (-0 * 40, -1 * 20) = (0, -20).
    EXPECT_EQ(RunScene("LayOutRect", arguments), "0.25,0.25 0.25,0.25 0,1 40,20 3,4 0,-20,40,20 True None");
    EXPECT_EQ(rect->GetAnchorMin(), Vector2f(0.25f, 0.25f));
    EXPECT_EQ(rect->GetSizeDelta(), Vector2f(40, 20));
    EXPECT_EQ(rect->GetPivot(), Vector2f(0, 1));
}

TEST_F(SceneElementBindingsTest, ADestroyedRectTransformRaisesTheNullException)
{
    QUELT_SKIP_LIGHTING_RAISES();
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    RectTransform* rect = Produce<RectTransform>();
    go->AddComponentInternal(rect);
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(rect));
    // A run on the living object first, which gives the default pivot and shows that the later
    // exception comes from the destruction.
    EXPECT_EQ(RunScene("DestroyedRectPivot", arguments), "0.5,0.5");
    // Fetched while the component is still alive. After the destruction rect is a dangling
    // pointer, and the managed wrapper is all that may be used.
    ScriptingObjectPtr wrapper = Wrapper(rect);
    // Taken off the fixture's list before it is destroyed, so that the list holds no pointer to a
    // dead object.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    ScriptingArguments destroyed;
    destroyed.AddObject(wrapper);
    EXPECT_EQ(RunScene("DestroyedRectPivot", destroyed), "System.NullReferenceException:");
}

// The scripts' wind: nothing without zones, one directional zone's main
// strength along its forward axis, and a spherical zone added on top, its
// pulse off so the time since load does not enter; the expected values are
// worked out here from the zones' definitions.
TEST_F(SceneElementBindingsTest, AScriptReadsTheSummedWindOfTheActiveZones)
{
    // Asks the script for the wind at a point and splits its answer into four numbers: the x, y
    // and z force and then the turbulence.
    auto force = [&](float x, float y, float z)
    {
        ScriptingArguments arguments;
        arguments.AddFloat(x);
        arguments.AddFloat(y);
        arguments.AddFloat(z);
        std::istringstream words(RunScene("WindForce", arguments));
        std::vector<float> values;
        for (std::string word; words >> word;)
            values.push_back(std::stof(word));
        return values;
    };
    EXPECT_EQ(force(0, 0, 0), (std::vector<float>{0, 0, 0, 0}));

    // Builds a zone on an object of its own without a rotation, so its forward axis is +z. The
    // zone blows after AddToManager, which the caller does once mode and strengths are set.
    auto zoneAt = [&](const Vector3f& position)
    {
        Quelt::GameObject* go = Produce<Quelt::GameObject>();
        m_GameObjects.push_back(go);
        Transform* transform = Produce<Transform>();
        go->AddComponentInternal(transform);
        transform->SetLocalPosition(position);
        WindZone* zone = Produce<WindZone>();
        go->AddComponentInternal(zone);
        zone->SetWindPulseMagnitude(0.0f);
        return zone;
    };
    WindZone* directional = zoneAt(Vector3f(5, 5, 5));
    directional->SetWindMain(2.0f);
    directional->SetWindTurbulence(0.5f);
    directional->AddToManager();
    // The zone stands at (5, 5, 5) and the wind is read at the origin: a directional zone's
    // position does not count, so the full 2 arrives along z.
    EXPECT_EQ(force(0, 0, 0), (std::vector<float>{0, 0, 2, 0.5f}));

    // The zone sits 9 under the box's bottom face and blows toward the point
    // halfway up the box.
    WindZone* spherical = zoneAt(Vector3f(0, -10, 0));
    spherical->SetMode(kWindZoneModeSpherical);
    spherical->SetRadius(100.0f);
    spherical->SetWindMain(3.0f);
    spherical->AddToManager();
    // Distance 9 squared over radius 100 squared: 1 - 0.0081 = 0.9919.
    const float attenuation = 1.0f - 81.0f / 10000.0f;
    const std::vector<float> both = force(0, 0, 0);
    // Both zones leave the manager before the first check that can end the test, so a failure does
    // not leave wind blowing in later tests.
    spherical->RemoveFromManager();
    directional->RemoveFromManager();
    ASSERT_EQ(both.size(), 4u);
    EXPECT_FLOAT_EQ(both[0], 0.0f);
    // The spherical zone lies straight below, so its push is along +y: 3 * 0.9919 = 2.9757. It
    // adds nothing to x or to the directional zone's z.
    EXPECT_FLOAT_EQ(both[1], 3.0f * attenuation);
    EXPECT_FLOAT_EQ(both[2], 2.0f);
    // The turbulences add up too. The spherical zone's was left at its default of 1 and is
    // attenuated like its main strength, giving 0.5 + 0.9919 = 1.4919.
    EXPECT_FLOAT_EQ(both[3], 0.5f + attenuation);
    EXPECT_EQ(force(0, 0, 0), (std::vector<float>{0, 0, 0, 0}));
}

// The asset's size and the camera's position reach the script's block; a
// null camera raises the empty null reference.
TEST_F(SceneElementBindingsTest, ABillboardsMaterialPropertiesForACameraFromAScript)
{
    QUELT_SKIP_LIGHTING_RAISES();
    BillboardAsset* asset = Make<BillboardAsset>();
    asset->SetWidth(2.0f);
    asset->SetHeight(3.0f);
    asset->SetBottom(0.5f);
    Quelt::GameObject* go = Produce<Quelt::GameObject>();
    m_GameObjects.push_back(go);
    Transform* transform = Produce<Transform>();
    go->AddComponentInternal(transform);
    // Three different coordinates, so swapped axes would show in the script's answer. The object
    // has no parent, which makes the local position the world position.
    transform->SetLocalPosition(Vector3f(1, 2, 3));
    Camera* camera = Produce<Camera>();
    camera->Reset();
    go->AddComponentInternal(camera);
    ScriptingArguments arguments;
    arguments.AddObject(Wrapper(asset));
    arguments.AddObject(Wrapper(camera));
    // Reads as width, height and bottom, then the camera position, then the exception for the null
    // camera.
    EXPECT_EQ(RunScene("BillboardProperties", arguments), "2 3 0.5 1 2 3 System.NullReferenceException:");
}
