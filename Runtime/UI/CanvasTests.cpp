/*
 * Tests canvases, renderers, groups and the manager's ordering on a device that records its draws
 * and a screen of fixed size. The fixture brings up the job queue, message handlers and screens,
 * and takes them down again; MakeObject builds each scene. Renderer changes reach an element only
 * in UpdateCanvases, so tests change state, update, and then read the element lists. The drawing
 * test goes on to RenderOverlays and compares the recorded draws.
 */
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceCleanupCallbacks.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderScreen.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/GfxDevice/DrawStateRecordingDevice.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Tests write the size directly, and do so before the canvas is given a screen-space mode. Those
// that leave it alone count on 640 x 480.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 640, height = 480;
};

// What cameras measure their rectangles by: the same screen.
class FixedRenderScreen : public IRenderScreen
{
public:
    explicit FixedRenderScreen(const FixedScreen& screen) : m_Screen(screen) {}
    int GetWidth() const override { return m_Screen.width; }
    int GetHeight() const override { return m_Screen.height; }

private:
    // A reference and not a copy, so resizing m_Screen in a test changes what cameras measure too.
    const FixedScreen& m_Screen;
};

class CanvasTest : public ShaderAssetTestOn<DrawStateRecordingDevice>
{
protected:
    void SetUp() override
    {
        ShaderAssetTestOn<DrawStateRecordingDevice>::SetUp();
        // A queue is created only when none exists, and only that one is destroyed in TearDown, so
        // a queue shared with other tests survives.
        m_OwnQueue = !JobQueueExists();
        if (m_OwnQueue)
            CreateJobQueueWithWorkers(2);
        // The classes register their message handlers between the set-up of the identifiers and
        // InitializeMessageHandlers; keep this order when adding a class.
        Quelt::InitializeMessageIdentifiers();
        RectTransform::InitializeClass();
        CanvasRenderer::InitializeClass();
        CanvasGroup::InitializeClass();
        Canvas::InitializeClass();
        Quelt::InitializeMessageHandlers();
        m_PreviousScreen = GetScreenManagerPtr();
        SetScreenManager(&m_Screen);
        SetRenderScreen(&m_RenderScreen);
    }
    void TearDown() override
    {
        // Goes backwards so that children, made after their parents, are destroyed first. IDs are
        // kept instead of pointers because an object may already be gone, in which case the lookup
        // gives null and it is skipped. This happens before the class clean-up below.
        for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
            if (Object* go = Object::IDToPointer(*it))
                DestroyObjectHighLevel(go);
        Canvas::CleanupClass();
        Quelt::CleanupMessageHandlers();
        SetScreenManager(m_PreviousScreen);
        SetRenderScreen(nullptr);
        ShaderAssetTestOn<DrawStateRecordingDevice>::TearDown();
        if (m_OwnQueue)
            DestroyJobQueue();
    }
    Quelt::GameObject& MakeObject(const char* name, Quelt::GameObject* parent, bool canvas, bool renderer)
    {
        Quelt::GameObject& go = CreateGameObjectWithComponents(name, "RectTransform", nullptr);
        m_GameObjects.push_back(go.GetInstanceID());
        // The parent is set before the components are added, so a renderer looking for its canvas
        // sees its ancestors from the start.
        if (parent != nullptr)
            go.QueryComponentTransform()->SetParent(parent->QueryComponentTransform());
        QueltStr error;
        if (canvas)
        {
            EXPECT_NE(AddComponentByName(go, "Canvas", &error), nullptr) << error.c_str();
        }
        if (renderer)
        {
            EXPECT_NE(AddComponentByName(go, "CanvasRenderer", &error), nullptr) << error.c_str();
        }
        return go;
    }
    // This and the next helper dereference without a check, so the object must have been made with
    // the matching component.
    static Canvas& CanvasOf(Quelt::GameObject& go) { return *go.QueryComponentExactType<Canvas>(); }
    static CanvasRenderer& RendererOf(Quelt::GameObject& go) { return *go.QueryComponentExactType<CanvasRenderer>(); }
    static RectTransform& RectOf(Quelt::GameObject& go)
    {
        return *static_cast<RectTransform*>(go.QueryComponentTransform());
    }
    CanvasManager& Manager() { return *GetCanvasManagerPtr(); }
    // Valid only after an update has attached the renderer. A rebuild may change the list, so
    // tests fetch the element again after each update.
    const CanvasElement& ElementOf(CanvasRenderer& renderer)
    {
        const CanvasElementSlot& slot = renderer.GetMainSlot();
        return slot.list->elements[size_t(slot.elementIndex)];
    }
    // A 100 x 100 quad at the origin of its element space.
    Mesh& MakeQuad(float size = 100)
    {
        // Two triangles share the diagonal from vertex 0 to 2, giving the 4 vertices and 6 indices
        // the totals are checked against. The bounds are computed here because SetMesh copies
        // them.
        Mesh& mesh = *Make<Mesh>();
        const Vector3f v[4] = {Vector3f(0, 0, 0), Vector3f(0, size, 0), Vector3f(size, size, 0), Vector3f(size, 0, 0)};
        mesh.SetVertices(v, 4);
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh.SetIndices(indices, 6, 0, 0);
        mesh.RecalculateBounds();
        return mesh;
    }

    FixedScreen m_Screen;
    FixedRenderScreen m_RenderScreen{m_Screen};
    ScreenManager* m_PreviousScreen = nullptr;
    std::vector<int> m_GameObjects;
    bool m_OwnQueue = false;
};
} // namespace

TEST_F(CanvasTest, ANewCanvasIsInWorldSpaceWithItsDefaults)
{
    Quelt::GameObject& go = MakeObject("Canvas", nullptr, true, false);
    Canvas& canvas = CanvasOf(go);
    EXPECT_EQ(canvas.GetStoredRenderMode(), kCanvasWorldSpace);
    EXPECT_EQ(canvas.GetScaleFactor(), 1.0f);
    EXPECT_EQ(canvas.GetRootReferencePixelsPerUnit(), 100.0f);
    EXPECT_EQ(canvas.GetPlaneDistance(), 100.0f);
    EXPECT_TRUE(canvas.IsRootCanvas());
    EXPECT_EQ(Manager().GetRenderOrder(canvas), 0);
}

// The class joins the device's reset callbacks once, however often it is set
// up, and leaves them at its clean-up.
TEST_F(CanvasTest, TheClassHoldsOneResetCallbackWhileItIsSetUp)
{
    CallbackArray& reset = GetGfxDeviceCleanupCallbacks();
    const uint32_t count = reset.GetNumRegistered();
    EXPECT_TRUE(reset.IsRegistered(&Canvas::ReleaseAllBatchData));
    // Setting up a second time must not add a second callback.
    Canvas::InitializeClass();
    EXPECT_EQ(reset.GetNumRegistered(), count);
    Canvas::CleanupClass();
    EXPECT_FALSE(reset.IsRegistered(&Canvas::ReleaseAllBatchData));
    EXPECT_EQ(reset.GetNumRegistered(), count - 1u);
    // Restores what SetUp left behind, so that the clean-up in TearDown finds the class set up.
    Canvas::InitializeClass();
}

// Renderer 1, a nested canvas with two renderers, renderers 2 and 3: the
// parent's list holds renderer 1, the nested element, renderers 2 and 3,
// and the depths run 0 to 4 across both canvases; a pop element follows
// its renderer's descendants.
TEST_F(CanvasTest, SiblingsAndANestedCanvasAreNumberedInDrawOrder)
{
    Quelt::GameObject& root = MakeObject("Root", nullptr, true, false);
    Quelt::GameObject& r1 = MakeObject("R1", &root, false, true);
    Quelt::GameObject& nested = MakeObject("Nested", &root, true, false);
    Quelt::GameObject& n1 = MakeObject("N1", &nested, false, true);
    Quelt::GameObject& n2 = MakeObject("N2", &nested, false, true);
    Quelt::GameObject& r2 = MakeObject("R2", &root, false, true);
    Quelt::GameObject& r3 = MakeObject("R3", &root, false, true);
    // Slots and depths are handed out during the update; before it the renderers would report -1.
    Manager().UpdateCanvases();

    EXPECT_EQ(CanvasOf(nested).GetParentCanvas(), &CanvasOf(root));
    ASSERT_EQ(CanvasOf(root).GetNestedCanvases().size(), 1u);
    const CanvasElementList& list = CanvasOf(root).GetElementList();
    ASSERT_EQ(list.elements.size(), 4u);
    EXPECT_TRUE(list.elements[1].isNestedCanvas);
    // The nested canvas takes one place in the root's list, so R2 has index 2 there, while its
    // absolute depth is 3 because N1 and N2 come before it.
    EXPECT_EQ(RendererOf(r2).GetRelativeDepth(), 2);
    const int expected[] = {0, 1, 2, 3, 4};
    Quelt::GameObject* order[] = {&r1, &n1, &n2, &r2, &r3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(RendererOf(*order[i]).GetAbsoluteDepth(), expected[i]) << order[i]->GetName();

    // A pop instruction on renderer 1 with a child of its own.
    Quelt::GameObject& child = MakeObject("Child", &r1, false, true);
    // The order becomes R1 0, Child 1, R1's pop 2, N1 3, N2 4, R2 5, R3 6: the child and the pop
    // element move everything behind them by two.
    RendererOf(r1).SetHasPopInstruction(true);
    Manager().UpdateCanvases();
    EXPECT_EQ(RendererOf(r1).GetAbsoluteDepth(), 0);
    EXPECT_EQ(RendererOf(child).GetAbsoluteDepth(), 1);
    EXPECT_EQ(RendererOf(r1).GetPopSlot().absoluteDepth, 2);
    EXPECT_EQ(RendererOf(n1).GetAbsoluteDepth(), 3);
    EXPECT_EQ(RendererOf(r3).GetAbsoluteDepth(), 6);
}

TEST_F(CanvasTest, OverrideSortingMovesANestedCanvasInAndOutOfTheManagersList)
{
    Quelt::GameObject& root = MakeObject("Root", nullptr, true, false);
    Quelt::GameObject& nested = MakeObject("Nested", &root, true, false);
    Canvas& n = CanvasOf(nested);
    const int count = int(Manager().GetCanvases().size());
    // A nested canvas is not in the manager's list, and GetRenderOrder then returns the size of
    // the list, one past the last index.
    EXPECT_EQ(Manager().GetRenderOrder(n), count);
    n.SetSortingOrder(5); // ignored without override sorting
    EXPECT_EQ(n.GetSortingOrder(), 0);
    n.SetOverrideSorting(true);
    // An order below the size shows that the canvas now has a place in the list, and it must have
    // left its parent's nested canvases at the same time.
    EXPECT_LT(Manager().GetRenderOrder(n), int(Manager().GetCanvases().size()));
    EXPECT_TRUE(CanvasOf(root).GetNestedCanvases().empty());
    EXPECT_EQ(n.FindSortingRootCanvas(), &n);
    n.SetOverrideSorting(false);
    EXPECT_EQ(Manager().GetRenderOrder(n), int(Manager().GetCanvases().size()));
    ASSERT_EQ(CanvasOf(root).GetNestedCanvases().size(), 1u);
    // A root canvas ignores it.
    CanvasOf(root).SetOverrideSorting(true);
    EXPECT_FALSE(CanvasOf(root).GetOverrideSorting());
}

// Two groups of 0.5 give 0.25; the lower one ignoring its parents gives
// 0.5; a disabled group counts for nothing.
TEST_F(CanvasTest, GroupAlphaMultipliesUpToTheCanvas)
{
    // The groups sit on objects without renderers, between the canvas and the item, so their alpha
    // has to be collected from the ancestors.
    Quelt::GameObject& root = MakeObject("Root", nullptr, true, false);
    Quelt::GameObject& upper = MakeObject("Upper", &root, false, false);
    Quelt::GameObject& lower = MakeObject("Lower", &upper, false, false);
    Quelt::GameObject& item = MakeObject("Item", &lower, false, true);
    QueltStr error;
    CanvasGroup* a = static_cast<CanvasGroup*>(AddComponentByName(upper, "CanvasGroup", &error));
    CanvasGroup* b = static_cast<CanvasGroup*>(AddComponentByName(lower, "CanvasGroup", &error));
    ASSERT_NE(a, nullptr) << error.c_str();
    ASSERT_NE(b, nullptr);
    a->SetAlpha(0.5f);
    b->SetAlpha(0.5f);
    Manager().UpdateCanvases();
    EXPECT_FLOAT_EQ(ElementOf(RendererOf(item)).groupAlpha, 0.25f);
    // Now only the lower group's 0.5 counts, and the walk goes no further up.
    b->SetIgnoreParentGroups(true);
    Manager().UpdateCanvases();
    EXPECT_FLOAT_EQ(ElementOf(RendererOf(item)).groupAlpha, 0.5f);
    // Ignoring has to be off again for this step: the lower group is disabled and drops out, so
    // the 0.5 now comes from the upper one.
    b->SetIgnoreParentGroups(false);
    b->SetEnabled(false);
    Manager().UpdateCanvases();
    EXPECT_FLOAT_EQ(ElementOf(RendererOf(item)).groupAlpha, 0.5f);
    // Clamping and the compare before it.
    a->SetAlpha(1.5f);
    EXPECT_EQ(a->GetAlpha(), 1.0f);
    a->SetAlpha(-2.0f);
    EXPECT_EQ(a->GetAlpha(), 0.0f);
    // NaN compares false with everything, so a plain range check could let it through; the stored
    // alpha must still be a number from 0 to 1.
    a->SetAlpha(std::nanf(""));
    EXPECT_EQ(a->GetAlpha(), 0.0f);
}

TEST_F(CanvasTest, AnOverlayCanvasFitsTheScreenAtItsScaleFactor)
{
    m_Screen.width = 1920;
    m_Screen.height = 1080;
    Quelt::GameObject& go = MakeObject("Overlay", nullptr, true, false);
    Canvas& canvas = CanvasOf(go);
    // Gives the object a rotation for the mode change to undo; the w of 1 checked below is the
    // identity.
    RectOf(go).SetRotationWithoutNotification(Quaternionf(0, 0.6f, 0, 0.8f));
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    canvas.SetScaleFactor(2.0f);
    RectTransform& rt = RectOf(go);
    EXPECT_EQ(rt.GetAnchorMin(), Vector2f(0, 0));
    EXPECT_EQ(rt.GetAnchorMax(), Vector2f(0, 0));
    EXPECT_EQ(rt.GetPivot(), Vector2f(0.5f, 0.5f));
    // The size is the screen divided by the scale factor, 1920 / 2 by 1080 / 2, and the scale of 2
    // brings it back to full pixels. The position is the centre of the screen, which equals the
    // size here only because the factor is 2.
    EXPECT_EQ(rt.GetSizeDelta(), Vector2f(960, 540));
    EXPECT_EQ(rt.GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(rt.GetAnchoredPosition(), Vector2f(960, 540));
    const Quaternionf q = rt.GetRotation();
    EXPECT_EQ(q.w, 1.0f);
    // A NaN or tiny scale factor.
    canvas.SetScaleFactor(std::nanf(""));
    // NaN is ignored and the earlier 2 stays, whereas 0 is raised to the setter's lower limit of
    // 0.0001.
    EXPECT_EQ(canvas.GetScaleFactor(), 2.0f);
    canvas.SetScaleFactor(0.0f);
    EXPECT_EQ(canvas.GetScaleFactor(), 0.0001f);
}

TEST_F(CanvasTest, ACameraCanvasSitsAtItsPlaneDistanceScaledToTheView)
{
    m_Screen.width = 1920;
    m_Screen.height = 1080;
    Quelt::GameObject& cameraObject = CreateGameObjectWithComponents("Camera", "Transform", "Camera", nullptr);
    // Created without MakeObject, so its ID has to be added by hand for TearDown to destroy it.
    m_GameObjects.push_back(cameraObject.GetInstanceID());
    Camera& camera = *cameraObject.QueryComponentExactType<Camera>();
    camera.SetFov(60.0f);
    cameraObject.QueryComponentTransform()->SetPosition(Vector3f(1, 2, 3));
    Quelt::GameObject& go = MakeObject("CameraCanvas", nullptr, true, false);
    Canvas& canvas = CanvasOf(go);
    canvas.SetWorldCamera(camera.GetInstanceID());
    canvas.SetRenderMode(kCanvasScreenSpaceCamera);
    ASSERT_EQ(canvas.GetEffectiveRenderMode(), kCanvasScreenSpaceCamera);
    // The expected scale below divides by this height, so the test stops here if the camera does
    // not see the resized screen.
    ASSERT_FLOAT_EQ(camera.GetCameraRect(true).height, 1080.0f);
    // At distance 100 a 60 degree view is 2 * 100 * tan(30°), about 115.47 units high; over 1080
    // pixels that makes about 0.1069 units per pixel, the canvas's scale.
    const float expected = 2.0f * 100.0f * std::tan(30.0f * 3.14159265f / 180.0f) / 1080.0f;
    EXPECT_NEAR(RectOf(go).GetLocalScale().x, expected, 1e-7f);
    const Vector3f p = RectOf(go).GetPosition();
    EXPECT_NEAR(p.x, 1.0f, 1e-4f);
    EXPECT_NEAR(p.y, 2.0f, 1e-4f);
    // The camera is at z 3 without rotation, and the default plane distance adds 100.
    EXPECT_NEAR(p.z, 103.0f, 1e-4f);
    // Without its camera it counts as an overlay.
    canvas.SetWorldCamera(0);
    // The stored mode is still the camera mode; only the effective mode falls back.
    EXPECT_EQ(canvas.GetEffectiveRenderMode(), kCanvasScreenSpaceOverlay);
}

TEST_F(CanvasTest, PixelAdjustPointSnapsToTheCanvasPixels)
{
    Quelt::GameObject& go = MakeObject("Overlay", nullptr, true, false);
    Canvas& canvas = CanvasOf(go);
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    Quelt::GameObject& element = MakeObject("Element", &go, false, false);
    // At scale factor 1 one canvas unit is one pixel, so 10.4 goes to 10 and 3.6 to 4.
    const Vector2f snapped = PixelAdjustPoint(Vector2f(10.4f, 3.6f), element.QueryComponentTransform(), &canvas);
    EXPECT_NEAR(snapped.x, 10.0f, 1e-4f);
    EXPECT_NEAR(snapped.y, 4.0f, 1e-4f);
    // World space, no canvas, no transform: unchanged.
    canvas.SetRenderMode(kCanvasWorldSpace);
    // Compared exactly, since the point must come back untouched and not merely close.
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.4f, 3.6f), element.QueryComponentTransform(), &canvas).x, 10.4f);
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.4f, 3.6f), nullptr, &canvas).x, 10.4f);
    EXPECT_EQ(PixelAdjustPoint(Vector2f(10.4f, 3.6f), element.QueryComponentTransform(), nullptr).y, 3.6f);
}

TEST_F(CanvasTest, RectangleContainsScreenPointCountsItsEdges)
{
    Quelt::GameObject& go = MakeObject("Overlay", nullptr, true, false);
    CanvasOf(go).SetRenderMode(kCanvasScreenSpaceOverlay);
    Quelt::GameObject& button = MakeObject("Button", &go, false, false);
    RectTransform& rt = RectOf(button);
    // With the centre below, the rect spans x 270 to 370 and y 215 to 265. The point at 370 lies
    // on the right edge and counts as inside, while 371 and 266 are one pixel past an edge; (271,
    // 264) is just inside a corner.
    rt.SetSizeDelta(Vector2f(100, 50));
    rt.SetAnchoredPosition(Vector2f(0, 0));
    // The button's rect is centred on the canvas's centre (320, 240).
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {{320, 240, true}, {370, 240, true}, {271, 264, true}, {371, 240, false}, {320, 266, false}};
    for (const Case& c : cases)
        EXPECT_EQ(RectangleContainsScreenPoint(&rt, Vector2f(c.x, c.y), nullptr), c.inside) << c.x << ", " << c.y;
    EXPECT_FALSE(RectangleContainsScreenPoint(nullptr, Vector2f(0, 0), nullptr));
}

TEST_F(CanvasTest, RendererSettersQueueAndCheckTheirIndices)
{
    Quelt::GameObject& root = MakeObject("Root", nullptr, true, false);
    Quelt::GameObject& item = MakeObject("Item", &root, false, true);
    CanvasRenderer& renderer = RendererOf(item);
    // Attaches the renderer first, so that the later updates can sync it and clear its dirty
    // flags.
    Manager().UpdateCanvases();
    Quelt::Material* material = Make<Quelt::Material>();
    LogCapture log;
    renderer.SetMaterialCount(1);
    // With a count of 1 the only valid index is 0. Reading index 1 gives null silently, while
    // writing to it logs an error.
    EXPECT_EQ(renderer.GetMaterial(1), nullptr);
    EXPECT_FALSE(log.Contains("Failed setting material"));
    renderer.SetMaterial(material, 1);
    EXPECT_TRUE(log.Contains("Failed setting material. Index is out of bounds."));
    renderer.SetMaterial(material, -1);
    renderer.SetMaterial(material, 0);
    EXPECT_EQ(renderer.GetMaterial(0), material);

    // The same clip rect again does nothing; the colour always queues.
    renderer.EnableRectClipping(Rectf(1, 2, 3, 4));
    // The update brings the flags to 0, so a 0 after the second identical call shows that it
    // returned early.
    Manager().UpdateCanvases();
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    renderer.EnableRectClipping(Rectf(1, 2, 3, 4));
    EXPECT_EQ(renderer.GetDirtyFlags(), 0);
    // The very same colour still marks the renderer, because SetColor does not compare.
    renderer.SetColor(renderer.GetColor());
    EXPECT_NE(renderer.GetDirtyFlags(), 0);
    Manager().UpdateCanvases();
    EXPECT_TRUE(ElementOf(renderer).clipEnabled);
    EXPECT_EQ(ElementOf(renderer).clipRect[3], 4.0f);

    // A pop instruction counts the geometry twice, a culled renderer none.
    Mesh& quad = MakeQuad();
    renderer.SetMesh(&quad);
    Manager().UpdateCanvases();
    // The totals are kept by differences: 4 for the quad, 8 vertices and 2 * 6 = 12 indices with
    // the pop instruction, then back to exactly 0 when culled.
    EXPECT_EQ(CanvasOf(root).GetElementList().vertexTotal, 4);
    renderer.SetHasPopInstruction(true);
    Manager().UpdateCanvases();
    EXPECT_EQ(CanvasOf(root).GetElementList().vertexTotal, 8);
    EXPECT_EQ(CanvasOf(root).GetElementList().indexTotal, 12);
    renderer.SetCull(true);
    Manager().UpdateCanvases();
    EXPECT_EQ(CanvasOf(root).GetElementList().vertexTotal, 0);
}

namespace
{
std::string UIShaderText()
{
    // A single pass is enough for the draw test, which expects one draw for its one element.
    return "Shader \"UI/Default\" { SubShader { Pass { " + ShaderProgramsForTests() + " } } }";
}
} // namespace

// An overlay canvas draws on the whole screen with "_ScreenParams" and
// the depth test "always"; emitting camera and world canvases sets "less
// or equal".
TEST_F(CanvasTest, OverlaysDrawOverTheScreenWithTheirGeometry)
{
    Quelt::GameObject& root = MakeObject("Overlay", nullptr, true, false);
    Canvas& canvas = CanvasOf(root);
    canvas.SetRenderMode(kCanvasScreenSpaceOverlay);
    Quelt::GameObject& item = MakeObject("Item", &root, false, true);
    // The quad runs from 0 to 100 in its own space, so this offset puts it at -50 to 50 in canvas
    // space.
    RectOf(item).SetLocalPosition(Vector3f(-50, -50, 0));
    CanvasRenderer& renderer = RendererOf(item);
    Quelt::Material* material = MakeMaterial(MakeShader(UIShaderText()));
    renderer.SetMesh(&MakeQuad());
    // The count must be set before the material: with an empty list index 0 is out of bounds and
    // SetMaterial would store nothing.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);
    renderer.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    Manager().UpdateCanvases();
    // The device keeps adding to its record, so draws are counted relative to this point.
    const size_t before = m_Device.GetDraws().size();
    Manager().RenderOverlays(0);
    ASSERT_EQ(m_Device.GetDraws().size(), before + 1);
    EXPECT_EQ(m_Device.GetViewport().width, 640);
    EXPECT_EQ(m_Device.GetViewport().height, 480);
    const Vector4f screen = m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecScreenParams);
    EXPECT_EQ(screen.x, 640.0f);
    // The w component is 1 + 1 / height, here with a height of 480.
    EXPECT_FLOAT_EQ(screen.w, 1.0f + 1.0f / 480.0f);
    const ShaderLang::FastPropertyName zTest("quelt_GUIZTestMode");
    // The depth test is a global shader property that keeps its last value, so it is read right
    // after each call: 8 for the overlay, 4 after the world canvases are emitted.
    ShaderPropertySheet& globals = g_SharedPassContext->properties;
    EXPECT_EQ(globals.GetFloatByIndex(globals.FindPropertyIndex(zTest, kShaderPropFloat)), 8.0f);
    // The drawn vertices: canvas space, the quad at (-50, -50) to (50, 50),
    // red with half alpha.
    const RecordedGfxDraw& draw = m_Device.GetDraws().back();
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].indexCount, 6u);
    ASSERT_EQ(draw.vertices[0].size(), 4 * sizeof(CanvasVertex));
    CanvasVertex v[4];
    std::memcpy(v, draw.vertices[0].data(), sizeof(v));
    // A copy, because draw refers into the device's record, which the later draws extend.
    const std::vector<uint8_t> drawnBefore = draw.vertices[0];
    EXPECT_EQ(v[0].position, Vector3f(-50, -50, 0));
    EXPECT_EQ(v[2].position, Vector3f(50, 50, 0));
    EXPECT_EQ(v[1].color[0], 255);
    // Half alpha is 0.5 * 255 = 127.5, stored rounded up as 128.
    EXPECT_EQ(v[1].color[3], 128);
    Manager().EmitWorldSpaceCanvases();
    EXPECT_EQ(globals.GetFloatByIndex(globals.FindPropertyIndex(zTest, kShaderPropFloat)), 4.0f);

    // A device reset drops the buffers (through the device's reset
    // callbacks, which the class set-up joined); the next update builds them
    // again and the same vertices are drawn.
    m_Device.ResetDynamicResources();
    // The buffer must be gone before the update; otherwise the matching vertices below would not
    // show that it was built again.
    EXPECT_EQ(canvas.GetBatchData().vertexBuffer, nullptr);
    Manager().UpdateCanvases();
    const size_t beforeAgain = m_Device.GetDraws().size();
    Manager().RenderOverlays(0);
    ASSERT_EQ(m_Device.GetDraws().size(), beforeAgain + 1);
    ASSERT_EQ(m_Device.GetDraws().back().vertices.size(), 1u);
    EXPECT_EQ(m_Device.GetDraws().back().vertices[0], drawnBefore);

    // A group at alpha 0 schedules nothing: nothing is drawn.
    QueltStr error;
    // The group sits on the canvas's own object, so this also covers a group at the very top of
    // the chain.
    CanvasGroup* group = static_cast<CanvasGroup*>(AddComponentByName(root, "CanvasGroup", &error));
    ASSERT_NE(group, nullptr);
    group->SetAlpha(0.0f);
    // The colour is unchanged, but setting it marks the renderer dirty and asks for a rebatch, so
    // the following update has work to do.
    renderer.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    Manager().UpdateCanvases();
    const size_t drawn = m_Device.GetDraws().size();
    Manager().RenderOverlays(0);
    EXPECT_EQ(m_Device.GetDraws().size(), drawn);
}

// An overlay at order -3 draws before two at 0, which keep the order they
// were added in; canvases of other modes do not disturb it.
TEST_F(CanvasTest, TheManagerOrdersByModeThenKeyThenInsertion)
{
    Quelt::GameObject& a = MakeObject("A", nullptr, true, false);
    // Made between the overlays and left in world space, so that insertion order alone would put
    // it in front of B and C.
    Quelt::GameObject& world = MakeObject("World", nullptr, true, false);
    Quelt::GameObject& b = MakeObject("B", nullptr, true, false);
    Quelt::GameObject& c = MakeObject("C", nullptr, true, false);
    for (Quelt::GameObject* go : {&a, &b, &c})
        CanvasOf(*go).SetRenderMode(kCanvasScreenSpaceOverlay);
    CanvasOf(b).SetSortingOrder(-3);
    // The expected order is B at -3, then A and C tied at 0 in the order they were added, then the
    // world canvas.
    EXPECT_LT(Manager().GetRenderOrder(CanvasOf(b)), Manager().GetRenderOrder(CanvasOf(a)));
    EXPECT_LT(Manager().GetRenderOrder(CanvasOf(a)), Manager().GetRenderOrder(CanvasOf(c)));
    EXPECT_GT(Manager().GetRenderOrder(CanvasOf(world)), Manager().GetRenderOrder(CanvasOf(c)));
    // A strict weak order: irreflexive, and modes decide first.
    EXPECT_FALSE(CanvasManagerLess(&CanvasOf(a), &CanvasOf(a)));
    EXPECT_TRUE(CanvasManagerLess(&CanvasOf(a), &CanvasOf(world)));
    // The reverse of an overlay against a world canvas has to be false, also when the overlay has
    // a key of its own.
    EXPECT_FALSE(CanvasManagerLess(&CanvasOf(world), &CanvasOf(b)));
}
