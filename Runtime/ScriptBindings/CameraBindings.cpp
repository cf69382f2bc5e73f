/*
 * Implements the native side of the script camera class. Most calls turn the managed wrapper into
 * a Camera through Self and forward to one method, with booleans crossing as int and structs
 * through pointers. The calls that list cameras read the two lists of the RenderManager instead,
 * and the raycast calls go to the physics modules with a layer mask taken from the camera. Where a
 * call checks an argument as well as the camera, the order decides which error a script sees. Some
 * bad arguments raise a managed exception, while others only log an error and leave the camera as
 * it was.
 */
#include "Runtime/ScriptBindings/CameraBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IRaycast.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cmath>

using ScriptBindings::Boolean;
using ScriptBindings::ObjectArgument;
using ScriptBindings::WrapperFor;

namespace CameraICalls
{
namespace
{
// Lets the calls below name the wrapper only. Its result is a reference, so callers do not test
// for null.
Camera& Self(ScriptingObjectPtr self)
{
    return ScriptBindings::Self<Camera>(self);
}

float Sign(float value)
{
    // Zero gives 0, not 1, so a plane with no x or y part adds nothing along that axis in
    // CalculateObliqueMatrix.
    return value > 0.0f ? 1.0f : value < 0.0f ? -1.0f : 0.0f;
}

ScriptingClassPtr CameraClass()
{
    return GetCoreScriptingClasses().Camera;
}

// Screen cameras, then render-texture cameras, each by ascending depth.
size_t ListedCameraCount()
{
    // Has to count the same two lists that FillCameras walks. Otherwise get_allCameras would
    // return an array with nulls at its end or without its last cameras.
    const RenderManager& manager = GetRenderManager();
    return manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size();
}

// Writes the listed cameras from element 0 and nulls every later element.
void FillCameras(ScriptingArrayPtr array, size_t length)
{
    const RenderManager& manager = GetRenderManager();
    size_t at = 0;
    for (const RenderManager::CameraList* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (int32_t id : *list)
        {
            // Keeps the writes inside the array even if the lists hold more cameras than it has
            // elements.
            if (at >= length)
                return;
            // An ID whose object cannot be found still takes up its element, as null, so the
            // number of elements written agrees with ListedCameraCount.
            Object* camera = Object::IDToPointer(id);
            Scripting::SetArrayElementObject(array, at++, camera != nullptr ? WrapperFor(camera) : nullptr);
        }
    // A script may pass in the same array again. With 2 cameras and 5 elements, elements 2 to 4
    // are cleared, so no camera from an earlier call is left in them.
    for (; at < length; ++at)
        Scripting::SetArrayElementObject(array, at, nullptr);
}

// The layer mask a mouse-event query uses: what the camera draws and
// listens to, never the ignore-raycast layer.
uint32_t EventLayers(const Camera& camera)
{
    // The last term clears bit 2, which is layer 2. A camera that draws all layers and has the
    // event mask 7 (layers 0, 1 and 2) gives 3, so only layers 0 and 1 are queried.
    return camera.GetCullingMask() & camera.GetEventMask() & ~4u;
}

// Null when the direction has no length.
bool NormalizedRay(const Ray& ray, Ray& out)
{
    const Vector3f d = ray.m_Direction;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Tested before the division, so a zero direction cannot produce infinite or NaN parts. On
    // false, out is left untouched and must not be used.
    if (length <= Vector3f::epsilon)
        return false;
    out.m_Origin = ray.m_Origin;
    // Only the direction is scaled: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    out.m_Direction = Vector3f(d.x / length, d.y / length, d.z / length);
    return true;
}

// Both raycast calls return null for a distance below this, so zero and negative distances do not
// reach the physics modules.
const float kMinimumRaycastDistance = 1.1920929e-7f;
} // namespace

// Replaces the third row of a projection so that its near plane falls on the given camera-space
// plane. The other three rows stay as they are, so x, y and w of a projected point do not change,
// only its depth. With an identity projection and the plane (0, 0, 1, 0) the new row is (0, 0, 2,
// -1): a point at z = 0 gets depth -1, the near limit, and one at z = 1 gets depth 1, the far
// limit.
Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& plane)
{
    Matrix4x4f inverse;
    if (!Matrix4x4f::Invert_Full(projection, inverse))
        for (int i = 0; i < 16; ++i)
            inverse.m_Data[i] = 0.0f;
    // The corner of the clip volume that lies furthest along the plane's normal, with x and y
    // picked by the signs of the plane. The product with the inverse brings it back into camera
    // space as q.
    const float corner[4] = {Sign(plane.x), Sign(plane.y), 1.0f, 1.0f};
    float q[4];
    for (int row = 0; row < 4; ++row)
    {
        q[row] = 0.0f;
        for (int col = 0; col < 4; ++col)
            q[row] += inverse.Get(row, col) * corner[col];
    }
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    const float dot = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
    // Chosen so that the far plane still passes through q: the new third row times q then equals
    // the fourth row times q, which means depth 1. In the identity example q is (0, 0, 1, 1), the
    // dot product is 1 and the scale is 2.
    const float scale = 2.0f / dot;
    Matrix4x4f result = projection;
    // Near clipping tests row 3 plus row 2 against zero. Subtracting row 3 here leaves just the
    // scaled plane in that sum, so points on the plane land exactly on the near limit.
    for (int col = 0; col < 4; ++col)
        result.Get(2, col) = p[col] * scale - projection.Get(3, col);
    return result;
}

float get_fieldOfView(ScriptingObjectPtr self)
{
    return Self(self).GetFov();
}
void set_fieldOfView(ScriptingObjectPtr self, float value)
{
    Self(self).SetFov(value);
}
float get_nearClipPlane(ScriptingObjectPtr self)
{
    return Self(self).GetNear();
}
void set_nearClipPlane(ScriptingObjectPtr self, float value)
{
    Self(self).SetNear(value);
}
float get_farClipPlane(ScriptingObjectPtr self)
{
    return Self(self).GetFar();
}
void set_farClipPlane(ScriptingObjectPtr self, float value)
{
    Self(self).SetFar(value);
}
int get_renderingPath(ScriptingObjectPtr self)
{
    return Self(self).GetRenderingPath();
}
void set_renderingPath(ScriptingObjectPtr self, int value)
{
    Self(self).SetRenderingPath(value);
}
int get_actualRenderingPath(ScriptingObjectPtr self)
{
    // Computed at the time of the call, so it can differ from the stored path that
    // get_renderingPath returns.
    return Self(self).CalculateRenderingPath();
}
// Whether HDR is really used, not the stored wish.
int get_hdr(ScriptingObjectPtr self)
{
    return Boolean(Self(self).CalculateUsingHDR());
}
void set_hdr(ScriptingObjectPtr self, int value)
{
    // Script booleans arrive as int, and any value other than 0 counts as true. The other boolean
    // setters here do the same.
    Self(self).SetHDR(value != 0);
}
float get_orthographicSize(ScriptingObjectPtr self)
{
    return Self(self).GetOrthographicSize();
}
void set_orthographicSize(ScriptingObjectPtr self, float value)
{
    Self(self).SetOrthographicSize(value);
}
int get_orthographic(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetOrthographic());
}
void set_orthographic(ScriptingObjectPtr self, int value)
{
    Self(self).SetOrthographic(value != 0);
}
int get_opaqueSortMode(ScriptingObjectPtr self)
{
    return Self(self).GetOpaqueSortMode();
}
void set_opaqueSortMode(ScriptingObjectPtr self, int value)
{
    Self(self).SetOpaqueSortMode(value);
}
int get_transparencySortMode(ScriptingObjectPtr self)
{
    return Self(self).GetTransparencySortMode();
}
void set_transparencySortMode(ScriptingObjectPtr self, int value)
{
    Self(self).SetTransparencySortMode(value);
}
float get_depth(ScriptingObjectPtr self)
{
    return Self(self).GetDepth();
}
void set_depth(ScriptingObjectPtr self, float value)
{
    Self(self).SetDepth(value);
}
float get_aspect(ScriptingObjectPtr self)
{
    return Self(self).GetAspect();
}
void set_aspect(ScriptingObjectPtr self, float value)
{
    Self(self).SetAspect(value);
}
int get_cullingMask(ScriptingObjectPtr self)
{
    // The mask keeps its bits but changes its sign type: all 32 layers read as -1 in a script, and
    // -1 written back sets all 32 bits again. The event mask works the same way.
    return int(Self(self).GetCullingMask());
}
void set_cullingMask(ScriptingObjectPtr self, int value)
{
    Self(self).SetCullingMask(uint32_t(value));
}
int get_PreviewCullingLayer()
{
    return 31;
}
int get_eventMask(ScriptingObjectPtr self)
{
    return int(Self(self).GetEventMask());
}
void set_eventMask(ScriptingObjectPtr self, int value)
{
    Self(self).SetEventMask(uint32_t(value));
}

// Structs cross the boundary by pointer: a getter fills the caller's out, and a setter reads
// through a const pointer. The rect, matrix and vector calls follow the same pattern.
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Self(self).GetBackgroundColor();
}
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Self(self).SetBackgroundColor(*value);
}
void INTERNAL_get_rect(ScriptingObjectPtr self, RectT<float>* out)
{
    *out = Self(self).GetNormalizedViewportRect();
}
void INTERNAL_set_rect(ScriptingObjectPtr self, const RectT<float>* value)
{
    Self(self).SetNormalizedViewportRect(*value);
}
// In pixels, whereas INTERNAL_get_rect gives the normalized rect. Keep the two pairs apart, since
// both use the same struct type.
void INTERNAL_get_pixelRect(ScriptingObjectPtr self, RectT<float>* out)
{
    *out = Self(self).GetCameraRect(true);
}
void INTERNAL_set_pixelRect(ScriptingObjectPtr self, const RectT<float>* value)
{
    Self(self).SetScreenViewportRect(*value);
}

ScriptingObjectPtr get_targetTexture(ScriptingObjectPtr self)
{
    return WrapperFor(Self(self).GetTargetTexture());
}

void set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // The camera is resolved in a statement of its own, so it is checked before the texture
    // argument is looked at.
    Camera& camera = Self(self);
    camera.SetTargetTexture(ObjectArgument<RenderTexture>(texture));
}

void SetTargetBuffersImpl(ScriptingObjectPtr self, const ScriptingRenderBuffer* color,
                          const ScriptingRenderBuffer* depth)
{
    // One colour buffer is passed as an array of length 1, so this and the multi-buffer call share
    // the same Camera method.
    Self(self).SetTargetBuffersScript(1, color, depth);
}

void SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const ScriptingRenderBuffer* depth)
{
    Camera& camera = Self(self);
    const int64_t count = Scripting::GetArrayLengthSafe(colors);
    // Checked before the address of element 0 is taken, which an empty array does not have. A bad
    // count logs an error and returns, so the camera keeps its previous targets and the script
    // sees no exception.
    if (count < 1 || count > kMaxCameraColorBuffers)
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // The buffers are handed over as a pointer straight into the managed array, so its elements
    // must have exactly the layout and size of ScriptingRenderBuffer.
    camera.SetTargetBuffersScript(int(count),
                                  static_cast<const ScriptingRenderBuffer*>(
                                      Scripting::GetArrayElementPtr(colors, 0, sizeof(ScriptingRenderBuffer))),
                                  depth);
}

int get_pixelWidth(ScriptingObjectPtr self)
{
    // Read from the integer viewport rect, not from the float rect that INTERNAL_get_pixelRect
    // returns. The height below uses the same source, so the two belong together.
    return Self(self).GetScreenViewportRectInt().width;
}
int get_pixelHeight(ScriptingObjectPtr self)
{
    return Self(self).GetScreenViewportRectInt().height;
}

void INTERNAL_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Self(self).GetCameraToWorldMatrix();
}
void INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Self(self).GetWorldToCameraMatrix();
}
void INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Self(self).SetWorldToCameraMatrix(*value);
}
void INTERNAL_CALL_ResetWorldToCameraMatrix(ScriptingObjectPtr self)
{
    Self(self).ResetWorldToCameraMatrix();
}
void INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out)
{
    *out = Self(self).GetProjectionMatrix();
}
void INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value)
{
    Self(self).SetProjectionMatrix(*value);
}
void INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self)
{
    Self(self).ResetProjectionMatrix();
}
void INTERNAL_CALL_ResetAspect(ScriptingObjectPtr self)
{
    Self(self).ResetAspect();
}
void INTERNAL_CALL_ResetFieldOfView(ScriptingObjectPtr self)
{
    Self(self).ResetFieldOfView();
}
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self(self).GetVelocity();
}
int get_clearFlags(ScriptingObjectPtr self)
{
    return int(Self(self).GetClearFlags());
}
void set_clearFlags(ScriptingObjectPtr self, int value)
{
    Self(self).SetClearFlags(value);
}
int get_stereoEnabled(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetStereoEnabled());
}
float get_stereoSeparation(ScriptingObjectPtr self)
{
    return Self(self).GetStereoSeparation();
}
void set_stereoSeparation(ScriptingObjectPtr self, float value)
{
    Self(self).SetStereoSeparation(value);
}
float get_stereoConvergence(ScriptingObjectPtr self)
{
    return Self(self).GetStereoConvergence();
}
void set_stereoConvergence(ScriptingObjectPtr self, float value)
{
    Self(self).SetStereoConvergence(value);
}
int get_cameraType(ScriptingObjectPtr self)
{
    return Self(self).GetCameraType();
}
void set_cameraType(ScriptingObjectPtr self, int value)
{
    Self(self).SetCameraType(value);
}
int get_stereoMirrorMode(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetStereoMirrorMode());
}
void set_stereoMirrorMode(ScriptingObjectPtr self, int value)
{
    Self(self).SetStereoMirrorMode(value != 0);
}

void INTERNAL_CALL_SetStereoViewMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // Both eyes are set in one call and must both be given, since each pointer is dereferenced
    // without a test. The projection matrices below follow the same rule.
    Self(self).SetStereoViewMatrices(*left, *right);
}
void ResetStereoViewMatrices(ScriptingObjectPtr self)
{
    Self(self).ResetStereoViewMatrices();
}
void INTERNAL_CALL_SetStereoProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    Self(self).SetStereoProjectionMatrices(*left, *right);
}
void ResetStereoProjectionMatrices(ScriptingObjectPtr self)
{
    Self(self).ResetStereoProjectionMatrices();
}
int get_targetDisplay(ScriptingObjectPtr self)
{
    return Self(self).GetTargetDisplay();
}
void set_targetDisplay(ScriptingObjectPtr self, int value)
{
    Self(self).SetTargetDisplay(value);
}

void INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).WorldToScreenPoint(*position);
}
void INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).WorldToViewportPoint(*position);
}
void INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).ViewportToWorldPoint(*position);
}
void INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).ScreenToWorldPoint(*position);
}
void INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).ScreenToViewportPoint(*position);
}
void INTERNAL_CALL_ViewportToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out)
{
    *out = Self(self).ViewportToScreenPoint(*position);
}
void INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out)
{
    *out = Self(self).ViewportPointToRay(Vector2f(position->x, position->y));
}
void INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out)
{
    *out = Self(self).ScreenPointToRay(Vector2f(position->x, position->y));
}

ScriptingObjectPtr get_main()
{
    Quelt::GameObject* go = Quelt::FindMainCamera();
    // The search yields a game object, so its camera component is fetched by exact type. Without a
    // main camera object the script gets null and nothing is logged.
    return go != nullptr ? WrapperFor(go->QueryComponentExactTypeImplementation(ClassID(Camera))) : nullptr;
}

ScriptingObjectPtr get_current()
{
    return WrapperFor(GetRenderManager().GetCurrentCamera());
}

ScriptingArrayPtr get_allCameras()
{
    // Counted once and used both as the array size and as the fill limit, so the array has no
    // unused elements. Two screen cameras and one that renders to a texture give three elements,
    // with the texture camera last.
    const size_t count = ListedCameraCount();
    ScriptingArrayPtr array = Scripting::NewManagedArray(CameraClass(), sizeof(void*), count);
    FillCameras(array, count);
    return array;
}

int get_allCamerasCount()
{
    return int(ListedCameraCount());
}

// Fills an array the script owns, so repeated calls need no new one. With 3 cameras, an array of 5
// gets 3 cameras and 2 nulls and the call returns 3, while an array of 2 raises and is not written
// to.
int GetAllCameras(ScriptingArrayPtr cameras)
{
    // Must come first, because the length is read from the array right after it.
    Scripting::RaiseIfNull(cameras);
    const size_t count = ListedCameraCount();
    const size_t length = size_t(Scripting::GetArrayLength(cameras));
    if (length < count)
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of "
                                          "cameras. Use Camera.allCamerasCount to get the needed size.");
    FillCameras(cameras, length);
    return int(count);
}

void Render(ScriptingObjectPtr self)
{
    // Passes no replacement shader, so the camera draws with the materials' own shaders or with
    // one set earlier on it.
    Self(self).StandaloneRender(kRenderFlagSetupViewportAndTarget, nullptr, QueltStr());
}

void RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    Camera& camera = Self(self);
    // The shader goes along as an argument of this one render. SetReplacementShader instead hands
    // it to the camera, where ResetReplacementShader takes it off again.
    camera.StandaloneRender(kRenderFlagSetupViewportAndTarget, ObjectArgument<Shader>(shader),
                            ScriptBindings::Utf8(tag));
}

void SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag)
{
    Camera& camera = Self(self);
    camera.SetReplacementShader(ObjectArgument<Shader>(shader), ScriptBindings::Utf8(tag));
}

void INTERNAL_CALL_ResetReplacementShader(ScriptingObjectPtr self)
{
    Self(self).ResetReplacementShader();
}
int get_useOcclusionCulling(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetUseOcclusionCulling());
}
void set_useOcclusionCulling(ScriptingObjectPtr self, int value)
{
    Self(self).SetUseOcclusionCulling(value != 0);
}

void RenderDontRestore(ScriptingObjectPtr self)
{
    // Differs from Render only by the second flag, which asks for the render state not to be put
    // back afterwards.
    Self(self).StandaloneRender(kRenderFlagSetupViewportAndTarget | kRenderFlagDontRestoreRenderState, nullptr,
                                QueltStr());
}

void SetupCurrent(ScriptingObjectPtr camera)
{
    // A null argument takes the path below: it clears the current camera, so get_current then has
    // none to return, and unbinds the active render texture.
    if (Camera* live = ObjectArgument<Camera>(camera))
    {
        live->StandaloneSetup();
        return;
    }
    GetRenderManager().SetCurrentCamera(nullptr);
    // Render textures belong to the graphics device, so the unbinding is left out while no device
    // has been created. The current camera is cleared either way.
    if (IsGfxDeviceCreated())
        RenderTexture::SetActive(nullptr, 0, -1, 0);
}

namespace
{
// Shared by the two calls below. The target is taken as the base class Texture, so a render
// texture and a cubemap both fit, and the faces to draw come from faceMask.
int RenderToCubemap(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    Texture* texture = ObjectArgument<Texture>(target);
    // Looked at before the camera, so a missing target is logged and gives 0 even if the camera is
    // missing too.
    if (texture == nullptr)
    {
        ErrorString("Cubemap must not be null");
        return 0;
    }
    return Boolean(Self(self).StandaloneRenderToCubemap(texture, faceMask));
}
} // namespace

int Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    return RenderToCubemap(self, target, faceMask);
}

int Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask)
{
    return RenderToCubemap(self, target, faceMask);
}

ScriptingArrayPtr get_layerCullDistances(ScriptingObjectPtr self)
{
    Camera& camera = Self(self);
    // A new array is made on each call. A script that changes an element changes only its own copy
    // and has to assign the array back through the setter.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(GetScriptingManager().GetCommonClasses().floatSingle, sizeof(float), kLayerCount);
    float* out = static_cast<float*>(Scripting::GetArrayElementPtr(array, 0, sizeof(float)));
    for (int i = 0; i < kLayerCount; ++i)
        out[i] = camera.GetLayerCullDistances()[i];
    return array;
}

// The array is checked before the camera.
void set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    Scripting::RaiseIfNull(distances);
    // The camera receives a bare pointer without a length, so this test is what keeps it from
    // reading past the end of a shorter array. Longer arrays are refused as well.
    if (Scripting::GetArrayLength(distances) != kLayerCount)
        Scripting::RaiseQueltException(" Array needs to contain exactly 32 floats for layerCullDistances.");
    Self(self).SetLayerCullDistances(
        static_cast<const float*>(Scripting::GetArrayElementPtr(distances, 0, sizeof(float))));
}

int get_layerCullSpherical(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetLayerCullSpherical());
}
void set_layerCullSpherical(ScriptingObjectPtr self, int value)
{
    Self(self).SetLayerCullSpherical(value != 0);
}

// The source is checked before the camera.
void CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    Camera* source = ObjectArgument<Camera>(other);
    if (source == nullptr)
    {
        // Logs instead of raising, so the script carries on with its camera unchanged.
        ErrorString("Camera to copy from must not be null");
        return;
    }
    Self(self).CopyFrom(*source);
}

int get_depthTextureMode(ScriptingObjectPtr self)
{
    return int(Self(self).GetDepthTextureMode());
}
void set_depthTextureMode(ScriptingObjectPtr self, int value)
{
    Self(self).SetDepthTextureMode(uint32_t(value));
}
int get_clearStencilAfterLightingPass(ScriptingObjectPtr self)
{
    return Boolean(Self(self).GetClearStencilAfterLightingPass());
}
void set_clearStencilAfterLightingPass(ScriptingObjectPtr self, int value)
{
    Self(self).SetClearStencilAfterLightingPass(value != 0);
}

int IsFiltered(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    // Called only for its check of the wrapper, since the camera itself is not used. The second
    // argument is ignored, and each valid camera gives 1.
    Self(self);
    return 1;
}

ScriptingArrayPtr GetHDRWarnings(ScriptingObjectPtr self)
{
    return ScriptBindings::NewStringArray(Self(self).GetHDRWarnings());
}

void INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* plane, Matrix4x4f* out)
{
    *out = CalculateObliqueMatrix(Self(self).GetProjectionMatrix(), *plane);
}

// The layer mask argument is not used: the camera's layers decide.
ScriptingObjectPtr INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int,
                                            int triggerMode)
{
    IRaycast* raycast = GetRaycastInterface();
    Ray normalized;
    // These tests come before the camera is resolved, so without a physics module, or with a ray
    // that has no length, the result is null whatever self is.
    if (raycast == nullptr || distance < kMinimumRaycastDistance || !NormalizedRay(*ray, normalized))
        return nullptr;
    Camera& camera = Self(self);
    // The direction has length 1 here, so distance is in world units: a ray given with direction
    // (0, 0, 2) and distance 10 reaches 10 units, not 20.
    return WrapperFor(raycast->RaycastForGameObject(normalized, distance, EventLayers(camera), triggerMode));
}

// The 2D twin of RaycastTry, with the same early tests. Its last argument is unnamed and unused
// too, because EventLayers supplies the mask.
ScriptingObjectPtr INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int)
{
    IPhysics2D* physics = GetIPhysics2D();
    Ray normalized;
    if (physics == nullptr || distance < kMinimumRaycastDistance || !NormalizedRay(*ray, normalized))
        return nullptr;
    Camera& camera = Self(self);
    RaycastHit2D hit = {};
    // The hit is read only when the query reports one. A miss returns null before GetHitGameObject
    // is reached.
    if (!physics->IntersectRay(normalized, distance, EventLayers(camera), hit))
        return nullptr;
    return WrapperFor(physics->GetHitGameObject(hit));
}
} // namespace CameraICalls
