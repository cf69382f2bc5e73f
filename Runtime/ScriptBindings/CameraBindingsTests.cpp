/*
 * Checks the camera bindings mainly from the script side: a test builds a native camera, calls a
 * static method of the managed CameraScripts class, and compares the text that comes back with
 * values worked out by hand. Where the script text can't show a result, the tests read the native
 * camera or call the binding directly. Call, OnCamera and ExpectNear carry the path from arguments
 * to parsed numbers. The raycast test swaps a global interface and has to put the old one back
 * before it ends.
 */
#include "Runtime/ScriptBindings/CameraBindings.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/ScriptBehavioursForTests.h"
#include "Runtime/Rendering/CameraForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#if defined(QUELT_ADDRESS_SANITIZER)
// GTEST_SKIP returns from the enclosing function, so everything after the macro is left out under
// AddressSanitizer. That is why tests place it after the checks that raise nothing, and why it
// belongs directly in a test body, not in a helper.
#define QUELT_CAMERA_SKIP_RAISES() GTEST_SKIP() << "Mono's unwinding past native frames confuses AddressSanitizer"
#else
// Expands to an empty statement so that the semicolon at the place of use is valid in both builds.
#define QUELT_CAMERA_SKIP_RAISES() (void)0
#endif

namespace
{
class CameraBindingsTest : public CameraTestBaseOver<ScriptBehaviourTest>
{
protected:
    // Scripts are expected to catch their own exceptions and return them as text such as
    // "type:message". An exception that escapes to this point therefore counts as a failure, even
    // in the tests about raising. A null result becomes "<null>" so that a comparison fails
    // readably.
    static std::string Call(const char* method, const ScriptingArguments& arguments)
    {
        MonoException* exception = nullptr;
        MonoObject* result = CallTestMethod("CameraScripts", method, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return result != nullptr ? TestString(result) : std::string("<null>");
    }
    // The camera goes first and the floats follow in the order given, so values must match the
    // remaining parameters of the script method. A null camera is passed on as a null reference.
    static std::string OnCamera(Camera* camera, const char* method, std::vector<float> values = {})
    {
        ScriptingArguments arguments;
        arguments.AddObject(camera ? Scripting::ScriptingWrapperFor(camera) : nullptr);
        for (float v : values)
            arguments.AddFloat(v);
        return Call(method, arguments);
    }
    // An empty text yields an empty vector. A part that doesn't start with a number, such as
    // "<null>", makes std::stod throw, which ends the test as failed.
    static std::vector<double> Numbers(const std::string& text)
    {
        std::vector<double> out;
        std::stringstream in(text);
        std::string part;
        while (std::getline(in, part, ','))
            out.push_back(std::stod(part));
        return out;
    }
    static void ExpectNear(const std::string& text, const std::vector<double>& expected, double tolerance,
                           const char* what)
    {
        const std::vector<double> got = Numbers(text);
        // Guards the indexing below. A fatal assertion returns only from this helper, so the
        // calling test carries on with its next check.
        ASSERT_EQ(got.size(), expected.size()) << what << ": " << text;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], expected[i], tolerance) << what << " component " << i << " of " << text;
    }
};
} // namespace

// The oblique matrix worked by hand: P is a 90 degree projection with near 1
// and far 3, whose inverse is exact.
TEST_F(CameraBindingsTest, ObliqueMatrixMatchesTheHandComputedOne)
{
    Camera* camera = MakeCameraObject();
    Matrix4x4f p = Matrix4x4f::identity;
    // With these rows, clip z is -2z - 3 and clip w is -z. At z = -1 that gives -1 over 1, the
    // near plane, and at z = -3 it gives 3 over 3, the far plane.
    p.Get(2, 2) = -2.0f;
    p.Get(2, 3) = -3.0f;
    p.Get(3, 2) = -1.0f;
    p.Get(3, 3) = 0.0f;
    camera->SetProjectionMatrix(p);
    // The expected rows follow from q = inverse(P) * (sign x, sign y, 1, 1) and c = plane * 2 /
    // dot(plane, q). Row 2 becomes c minus row 3, and the other rows stay. For the first plane, c
    // = (0.75, 0, -0.75, 1.5), and subtracting (0, 0, -1, 0) gives (0.75, 0, 0.25, 1.5). Points on
    // the plane then get clip z = -w, which is the near plane.
    struct Case
    {
        Vector4f plane;
        std::vector<double> expected; // row by row
    } cases[] = {
        // q = (1, 0, -1, 1/3), dot = 8/3, c = 0.75 * plane.
        {Vector4f(1, 0, -1, 2), {1, 0, 0, 0, 0, 1, 0, 0, 0.75, 0, 0.25, 1.5, 0, 0, -1, 0}},
        // x and y 0: the corner is (0, 0, 1, 1); q = (0, 0, -1, 1/3),
        // dot = 5/3, c = 1.2 * plane.
        {Vector4f(0, 0, -1, 2), {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.2, 2.4, 0, 0, -1, 0}},
        // Negative x and y: corner (-1, -1, 1, 1); q = (-1, -1, -1, 1/3),
        // dot = 1 + 2 + 1 + 1/3 = 13/3, c = (6/13) * plane.
        {Vector4f(-1, -2, -1, 1),
         {1, 0, 0, 0, 0, 1, 0, 0, -6.0 / 13, -12.0 / 13, -6.0 / 13 + 1, 6.0 / 13, 0, 0, -1, 0}},
    };
    for (const Case& c : cases)
        ExpectNear(OnCamera(camera, "Oblique", {c.plane.x, c.plane.y, c.plane.z, c.plane.w}), c.expected, 1e-5,
                   "oblique");

    // A singular projection inverts to zero: q is 0 and the scale infinite.
    const Matrix4x4f singular = CameraICalls::CalculateObliqueMatrix(Matrix4x4f(), Vector4f(1, 1, 1, 1));
    // Dividing 2 by a zero dot product gives infinity, and the check accepts NaN as well. What
    // matters is that the degenerate input shows up as a non-finite row and isn't replaced by a
    // fallback matrix.
    EXPECT_TRUE(std::isinf(singular.Get(2, 0)) || std::isnan(singular.Get(2, 0)));
    EXPECT_EQ(singular.Get(0, 0), 0.0f) << "the other rows are the projection's";
}

// A camera at (2, 1, -5) looking along +z with the default 60 degree field
// of view over the 800 x 600 screen.
TEST_F(CameraBindingsTest, WorldAndScreenPointsMatchTheHandComputedProjection)
{
    Camera* camera = MakeCameraObject();
    camera->GetGameObject().GetComponent<Transform>().SetPosition(Vector3f(2, 1, -5));
    // Half the vertical field of view. At distance d the view reaches d * t up and d * t * aspect
    // to the right, so at 10 in front it is about 5.77 by 7.70 units from the centre.
    const double t = std::tan(30.0 * M_PI / 180.0);
    const double aspect = 800.0 / 600.0;
    // (3, 1.5, 5) is 10 in front, 1 right and 0.5 up.
    const double sx = (1.0 / (10 * t * aspect) + 1) / 2 * 800;
    // The offset is scaled to -1..1, moved to 0..1 and then multiplied by the size. The point
    // lands at about (452, 326), right of and above the centre (400, 300).
    const double sy = (0.5 / (10 * t) + 1) / 2 * 600;
    ExpectNear(OnCamera(camera, "WorldToScreen", {3, 1.5f, 5}), {sx, sy, 10}, 1e-3, "world to screen");
    // Viewport coordinates are the screen ones divided by 800 and 600, while z stays the distance
    // of 10. The smaller numbers allow a tighter tolerance than the pixels do.
    ExpectNear(OnCamera(camera, "WorldToViewport", {3, 1.5f, 5}), {sx / 800, sy / 600, 10}, 1e-5, "viewport");
    // Screen (600, 150) at distance 5: a half to the right, a half down.
    ExpectNear(OnCamera(camera, "ScreenToWorld", {600, 150, 5}), {2 + 0.5 * 5 * t * aspect, 1 - 0.5 * 5 * t, 0}, 1e-4,
               "screen to world");
    // The distance 10 has to be passed along with the pixel, because a screen position alone fixes
    // only a direction.
    ExpectNear(OnCamera(camera, "ScreenToWorld", {float(sx), float(sy), 10}), {3, 1.5, 5}, 1e-3, "round trip");
}

TEST_F(CameraBindingsTest, MainFollowsTheMainCameraTagAndTheEnabledCamera)
{
    Camera* first = MakeCameraObject(0);
    Camera* second = MakeCameraObject(1);
    // Unwraps the managed result to its native pointer, so the checks compare object identity and
    // not just equal settings.
    auto Main = []
    {
        MonoObject* result = CallTestMethod("CameraScripts", "Main", ScriptingArguments());
        return result ? static_cast<Object*>(Scripting::GetCachedPtrFromScriptingWrapper(result)) : nullptr;
    };
    EXPECT_EQ(Main(), nullptr) << "untagged cameras are not the main one";
    // Tag 5 is what makes a camera eligible as the main one here; tag 0 takes that away again
    // below.
    second->GetGameObject().SetTag(5);
    EXPECT_EQ(Main(), second);
    // The tag stays in place, so only the enabled state can explain the null that follows.
    second->SetEnabled(false);
    EXPECT_EQ(Main(), nullptr) << "a disabled camera is not the main one";
    first->GetGameObject().SetTag(5);
    EXPECT_EQ(Main(), first);
    // Both cameras are eligible for a moment, but the first loses its tag before Main is asked
    // again. The test thus doesn't fix which of two eligible cameras would win.
    second->SetEnabled(true);
    first->GetGameObject().SetTag(0);
    EXPECT_EQ(Main(), second);
}

TEST_F(CameraBindingsTest, SettersStoreUnclampedAndTheConstantsHold)
{
    Camera* camera = MakeCameraObject();
    // HDR reads what is really used: no device here supports it.
    EXPECT_EQ(OnCamera(camera, "Settings"), "45|-1|1|0.5,400,600|2|6|True|31,True|False");
    // The native value is read as well as the script's text, so a clamp hidden by either side of
    // the binding would show.
    EXPECT_EQ(camera->GetNear(), -1.0f) << "no clamp";
    EXPECT_TRUE(camera->GetHDR()) << "the wish is stored";
    // The value 6 has bits 1 and 2 set, and must arrive unchanged through the signed int of the
    // binding.
    EXPECT_EQ(camera->GetCullingMask(), 6u);
}

TEST_F(CameraBindingsTest, AllCamerasListsScreenCamerasByDepthAndNullsTheTail)
{
    // The deeper camera is created first, so a list in creation order would fail: the expected
    // text ends in -1,2.
    MakeCameraObject(2);
    MakeCameraObject(-1);
    ScriptingArguments exact;
    // The argument is the length of the array that the script passes to be filled.
    exact.AddInt(2);
    EXPECT_EQ(Call("AllCameras", exact), "2,2,2,-1,2");
    ScriptingArguments longer;
    longer.AddInt(4);
    // Four slots for two cameras leave two over, which must read as null.
    EXPECT_EQ(Call("AllCameras", longer), "2,2,2,-1,2,null,null");
    QUELT_CAMERA_SKIP_RAISES();
    ScriptingArguments shorter;
    // One slot for two cameras raises an exception that the script returns as its type and
    // message.
    shorter.AddInt(1);
    EXPECT_EQ(Call("AllCameras", shorter),
              "System.ArgumentException:Passed in array to fill with cameras is to small to hold the number of "
              "cameras. Use Camera.allCamerasCount to get the needed size.");
}

TEST_F(CameraBindingsTest, LayerCullDistancesNeedExactlyThirtyTwo)
{
    Camera* camera = MakeCameraObject();
    ScriptingArguments good;
    good.AddObject(Scripting::ScriptingWrapperFor(camera));
    // The second argument is the length of the distance array that the script builds.
    good.AddInt(32);
    EXPECT_EQ(Call("LayerCullDistances", good), "42,32");
    // Reading one element natively shows that the values reached the camera, not only that the
    // length was accepted.
    EXPECT_EQ(camera->GetLayerCullDistances()[3], 42.0f);
    QUELT_CAMERA_SKIP_RAISES();
    ScriptingArguments shortArray;
    shortArray.AddObject(Scripting::ScriptingWrapperFor(camera));
    // One short of the required length, the nearest miss.
    shortArray.AddInt(31);
    EXPECT_EQ(Call("LayerCullDistances", shortArray),
              "QueltEngine.QueltException: Array needs to contain exactly 32 floats for layerCullDistances.");
}

// Null and destroyed cameras raise the empty null reference; the calls that
// look at an argument first log or raise for it; nothing crashes.
TEST_F(CameraBindingsTest, MisuseRaisesOrLogsAndNeverCrashes)
{
    QUELT_CAMERA_SKIP_RAISES();
    Camera* doomed = MakeCameraObject();
    // The wrapper must be fetched while the camera still exists. After the destruction below,
    // doomed and go dangle and only stale may be used.
    ScriptingObjectPtr stale = Scripting::ScriptingWrapperFor(doomed);
    Quelt::GameObject* go = &doomed->GetGameObject();
    // Removed from the list first, so that m_GameObjects doesn't keep a pointer to a destroyed
    // object.
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    // One misuse, chosen by name in the script. A result of "none" means that nothing was raised,
    // and a null logged means that the log isn't checked.
    struct Case
    {
        const char* which;
        const char* result;
        const char* logged;
    } cases[] = {
        {"fieldOfView", "System.NullReferenceException", nullptr},
        {"depth", "System.NullReferenceException", nullptr},
        {"backgroundColor", "System.NullReferenceException", nullptr},
        {"WorldToScreenPoint", "System.NullReferenceException", nullptr},
        {"ScreenPointToRay", "System.NullReferenceException", nullptr},
        {"projectionMatrix", "System.NullReferenceException", nullptr},
        {"CalculateObliqueMatrix", "System.NullReferenceException", nullptr},
        {"targetTexture", "System.NullReferenceException", nullptr},
        {"Render", "System.NullReferenceException", nullptr},
        {"RenderToCubemap", "none", "Cubemap must not be null"},
        {"CopyFrom", "none", "Camera to copy from must not be null"},
        {"SetupCurrent", "none", nullptr},
        {"GetAllCamerasNull", "System.NullReferenceException", nullptr},
        {"layerCullDistancesNull", "System.NullReferenceException", nullptr},
        // No physics module: null before the camera is looked at.
        {"RaycastTry", "null", nullptr},
        {"RaycastTryZeroDistance", "null", nullptr},
        {"RaycastTry2D", "null", nullptr},
    };
    // The two receivers fail at different places: stale is a live managed object whose native
    // camera is gone, so the call gets as far as the binding, while null stops earlier.
    for (ScriptingObjectPtr self : {stale, ScriptingObjectPtr(nullptr)})
        for (const Case& c : cases)
        {
            // A fresh capture for each case, so a message logged by an earlier one can't satisfy
            // this check.
            LogCapture log;
            ScriptingArguments arguments;
            arguments.AddObject(self);
            arguments.AddString(c.which);
            // A null reference fails in the managed call itself, before any
            // binding, for every instance method.
            const bool managedNull = self == nullptr && std::string(c.which) != "SetupCurrent";
            EXPECT_EQ(Call("Misuse", arguments), managedNull ? "System.NullReferenceException" : c.result) << c.which;
            if (c.logged != nullptr && !managedNull)
            {
                EXPECT_TRUE(log.Contains(c.logged)) << c.which;
            }
        }
    EXPECT_EQ(GetRenderManager().GetCurrentCamera(), nullptr) << "SetupCurrent with no camera clears the current one";
}

namespace
{
// Stands in for a physics module: it records the last query and returns the preset hit, so a test
// can see exactly what the binding passed on. The last parameter is ignored.
struct RaycastForTests : IRaycast
{
    Quelt::GameObject* hit = nullptr;
    Ray ray{};
    float distance = 0;
    uint32_t mask = 0;
    int calls = 0;
    Quelt::GameObject* RaycastForGameObject(const Ray& r, float d, uint32_t m, int) override
    {
        ray = r;
        distance = d;
        mask = m;
        ++calls;
        return hit;
    }
};
} // namespace

// With a module's interface installed, the camera's own layers decide and
// the direction arrives normalised.
TEST_F(CameraBindingsTest, RaycastTryAsksTheInstalledModuleWithTheCamerasLayers)
{
    Camera* camera = MakeCameraObject();
    // The masks differ so that the expected value shows both were used; either alone would give
    // another result.
    camera->SetCullingMask(0xFF);
    camera->SetEventMask(0x0F);
    RaycastForTests raycast;
    raycast.hit = &camera->GetGameObject();
    IRaycast* previous = GetRaycastInterface();
    // The global now points to a local object, so the old interface must be restored before this
    // function returns. The checks in between are EXPECT ones, which don't leave early.
    SetRaycastInterface(&raycast);
    Ray ray;
    ray.m_Origin = Vector3f(0, 0, 0);
    // A length of 4 makes the normalising visible: z must arrive as 1.
    ray.m_Direction = Vector3f(0, 0, 4);
    ScriptingObjectPtr hit =
        CameraICalls::INTERNAL_CALL_RaycastTry(Scripting::ScriptingWrapperFor(camera), &ray, 5, -1, 0);
    EXPECT_EQ(hit, Scripting::ScriptingWrapperFor(&camera->GetGameObject()));
    // 0xFF AND 0x0F is 0x0F, and clearing bit 2, worth 4, leaves 0x0B. The layer mask of -1 passed
    // in removes nothing.
    EXPECT_EQ(raycast.mask, 0x0Bu) << "culling AND event mask, without layer 2";
    EXPECT_EQ(raycast.ray.m_Direction.z, 1.0f);
    ray.m_Direction = Vector3f(0, 0, 0);
    EXPECT_EQ(CameraICalls::INTERNAL_CALL_RaycastTry(Scripting::ScriptingWrapperFor(camera), &ray, 5, -1, 0), nullptr);
    // The count is still 1 from the first ray, so the null came from the binding itself. The
    // preset hit would otherwise have been returned.
    EXPECT_EQ(raycast.calls, 1) << "a ray without direction asks nothing";
    SetRaycastInterface(previous);
}

// The scripts' render buffers are not in the managed API yet; the native
// call refuses a colour count outside 1 to 8 already.
TEST_F(CameraBindingsTest, TargetBuffersWithNoColourBufferAreRefusedWithTheirMessage)
{
    Camera* camera = MakeCameraObject();
    // Kept to show that a refused call leaves the earlier target in place.
    RenderSurfaceBase* const before = camera->GetTargetColorBuffer().object;
    ScriptingArrayPtr empty =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().floatSingle, sizeof(float), 0);
    // A missing array and one of length zero must be refused in the same way, with a logged
    // message and no exception.
    for (ScriptingArrayPtr colors : {ScriptingArrayPtr(nullptr), empty})
    {
        LogCapture log;
        ScriptingRenderBuffer depth;
        CameraICalls::SetTargetBuffersMRTImpl(Scripting::ScriptingWrapperFor(camera), colors, &depth);
        EXPECT_TRUE(log.Contains("Invalid color buffer count for SetTargetBuffers"));
        EXPECT_EQ(camera->GetTargetColorBuffer().object, before);
        EXPECT_EQ(camera->GetTargetColorBufferCount(), 1);
    }
}
