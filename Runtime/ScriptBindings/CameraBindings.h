/*
 * Declares the native half of a script camera's properties and methods as free functions over
 * managed handles. Instance calls receive the camera's managed wrapper as self and must reach the
 * native camera through it, so a wrapper can arrive after its camera is gone. Numbers, flags and
 * enum values cross by value as float or int, while vectors, matrices, rectangles and rays cross
 * by pointer, with results written through out. CalculateObliqueMatrix stands apart: it works on
 * plain matrices, needs no script object and can be called directly from native code.
 */
#pragma once
// The internal calls of the script class "QueltEngine.Camera", registered
// from the generated tables. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// Forward declarations are enough here because the math types appear only as pointers, references
// or a return type. A source file that calls CalculateObliqueMatrix needs the full Matrix4x4f,
// since it is returned by value.
struct ColorRGBAf;
struct Vector3f;
struct Vector4f;
struct Ray;
class Matrix4x4f;
template <class T> class RectT;
class Camera;
struct ScriptingRenderBuffer;

namespace CameraICalls
{
// The projection with its near plane replaced by the camera-space plane.
Matrix4x4f CalculateObliqueMatrix(const Matrix4x4f& projection, const Vector4f& plane);

// When the wrapper outlives its camera, using this property from a script raises
// System.NullReferenceException.
float get_fieldOfView(ScriptingObjectPtr self);
void set_fieldOfView(ScriptingObjectPtr self, float value);
float get_nearClipPlane(ScriptingObjectPtr self);
// The value is stored without a clamp: a script that sets -1 leaves -1 in the camera, so readers
// of the near plane can't count on a positive distance.
void set_nearClipPlane(ScriptingObjectPtr self, float value);
float get_farClipPlane(ScriptingObjectPtr self);
void set_farClipPlane(ScriptingObjectPtr self, float value);
int get_renderingPath(ScriptingObjectPtr self);
void set_renderingPath(ScriptingObjectPtr self, int value);
int get_actualRenderingPath(ScriptingObjectPtr self);
// Reports whether HDR is really in use, not the stored wish. After set_hdr with 1 this can still
// return 0 when the device has no support for it.
int get_hdr(ScriptingObjectPtr self);
void set_hdr(ScriptingObjectPtr self, int value);
float get_orthographicSize(ScriptingObjectPtr self);
void set_orthographicSize(ScriptingObjectPtr self, float value);
int get_orthographic(ScriptingObjectPtr self);
void set_orthographic(ScriptingObjectPtr self, int value);
int get_opaqueSortMode(ScriptingObjectPtr self);
void set_opaqueSortMode(ScriptingObjectPtr self, int value);
int get_transparencySortMode(ScriptingObjectPtr self);
void set_transparencySortMode(ScriptingObjectPtr self, int value);
float get_depth(ScriptingObjectPtr self);
void set_depth(ScriptingObjectPtr self, float value);
float get_aspect(ScriptingObjectPtr self);
void set_aspect(ScriptingObjectPtr self, float value);
// The mask has one bit per layer and is signed only at this boundary; the native side holds it as
// unsigned. The value 6 selects layers 1 and 2, and -1 selects all 32.
int get_cullingMask(ScriptingObjectPtr self);
void set_cullingMask(ScriptingObjectPtr self, int value);
int get_PreviewCullingLayer();
int get_eventMask(ScriptingObjectPtr self);
void set_eventMask(ScriptingObjectPtr self, int value);
void INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out);
void INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value);
void INTERNAL_get_rect(ScriptingObjectPtr self, RectT<float>* out);
void INTERNAL_set_rect(ScriptingObjectPtr self, const RectT<float>* value);
void INTERNAL_get_pixelRect(ScriptingObjectPtr self, RectT<float>* out);
void INTERNAL_set_pixelRect(ScriptingObjectPtr self, const RectT<float>* value);
ScriptingObjectPtr get_targetTexture(ScriptingObjectPtr self);
void set_targetTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture);
void SetTargetBuffersImpl(ScriptingObjectPtr self, const ScriptingRenderBuffer* color,
                          const ScriptingRenderBuffer* depth);
// The length of colors gives the buffer count, which must be 1 to 8. A null array is treated like
// an empty one: an error is logged, nothing is raised, and the camera keeps its earlier targets.
void SetTargetBuffersMRTImpl(ScriptingObjectPtr self, ScriptingArrayPtr colors, const ScriptingRenderBuffer* depth);
int get_pixelWidth(ScriptingObjectPtr self);
int get_pixelHeight(ScriptingObjectPtr self);
void INTERNAL_get_cameraToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_get_worldToCameraMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_set_worldToCameraMatrix(ScriptingObjectPtr self, const Matrix4x4f* value);
void INTERNAL_CALL_ResetWorldToCameraMatrix(ScriptingObjectPtr self);
void INTERNAL_get_projectionMatrix(ScriptingObjectPtr self, Matrix4x4f* out);
void INTERNAL_set_projectionMatrix(ScriptingObjectPtr self, const Matrix4x4f* value);
void INTERNAL_CALL_ResetProjectionMatrix(ScriptingObjectPtr self);
void INTERNAL_CALL_ResetAspect(ScriptingObjectPtr self);
void INTERNAL_CALL_ResetFieldOfView(ScriptingObjectPtr self);
void INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* out);
int get_clearFlags(ScriptingObjectPtr self);
void set_clearFlags(ScriptingObjectPtr self, int value);
int get_stereoEnabled(ScriptingObjectPtr self);
float get_stereoSeparation(ScriptingObjectPtr self);
void set_stereoSeparation(ScriptingObjectPtr self, float value);
float get_stereoConvergence(ScriptingObjectPtr self);
void set_stereoConvergence(ScriptingObjectPtr self, float value);
int get_cameraType(ScriptingObjectPtr self);
void set_cameraType(ScriptingObjectPtr self, int value);
int get_stereoMirrorMode(ScriptingObjectPtr self);
void set_stereoMirrorMode(ScriptingObjectPtr self, int value);
void INTERNAL_CALL_SetStereoViewMatrices(ScriptingObjectPtr self, const Matrix4x4f* left, const Matrix4x4f* right);
void ResetStereoViewMatrices(ScriptingObjectPtr self);
void INTERNAL_CALL_SetStereoProjectionMatrices(ScriptingObjectPtr self, const Matrix4x4f* left,
                                               const Matrix4x4f* right);
void ResetStereoProjectionMatrices(ScriptingObjectPtr self);
int get_targetDisplay(ScriptingObjectPtr self);
void set_targetDisplay(ScriptingObjectPtr self, int value);
// The z of the result is the distance in front of the camera, in world units, not a depth-buffer
// value. A camera at z = -5 looking along +z gives z = 10 for a point at world z = 5.
void INTERNAL_CALL_WorldToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
void INTERNAL_CALL_WorldToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
void INTERNAL_CALL_ViewportToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
// Takes the same distance in position's z, so feeding back the result of WorldToScreenPoint
// returns the original world point. Screen y grows upwards: on a 600 pixel high screen, y = 150
// lies below the centre.
void INTERNAL_CALL_ScreenToWorldPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
void INTERNAL_CALL_ScreenToViewportPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
void INTERNAL_CALL_ViewportToScreenPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* out);
void INTERNAL_CALL_ViewportPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out);
void INTERNAL_CALL_ScreenPointToRay(ScriptingObjectPtr self, const Vector3f* position, Ray* out);
// Null when no camera is both enabled and tagged as the main one. The answer follows later changes
// of tag or enabled state.
ScriptingObjectPtr get_main();
ScriptingObjectPtr get_current();
ScriptingArrayPtr get_allCameras();
int get_allCamerasCount();
// Fills an array the caller owns, in order of rising depth. An array that is too short raises
// System.ArgumentException, a null one System.NullReferenceException, and slots beyond the last
// camera are set to null.
int GetAllCameras(ScriptingArrayPtr cameras);
void Render(ScriptingObjectPtr self);
void RenderWithShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag);
void SetReplacementShader(ScriptingObjectPtr self, ScriptingObjectPtr shader, ScriptingStringPtr tag);
void INTERNAL_CALL_ResetReplacementShader(ScriptingObjectPtr self);
int get_useOcclusionCulling(ScriptingObjectPtr self);
void set_useOcclusionCulling(ScriptingObjectPtr self, int value);
void RenderDontRestore(ScriptingObjectPtr self);
// Null is a valid argument here: it clears the render manager's current camera instead of raising.
void SetupCurrent(ScriptingObjectPtr camera);
int Internal_RenderToCubemapRT(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask);
int Internal_RenderToCubemapTexture(ScriptingObjectPtr self, ScriptingObjectPtr target, int faceMask);
ScriptingArrayPtr get_layerCullDistances(ScriptingObjectPtr self);
// The array must hold exactly 32 floats, indexed by layer number; a length of 31 raises a
// QueltException and null raises a NullReferenceException.
void set_layerCullDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances);
int get_layerCullSpherical(ScriptingObjectPtr self);
void set_layerCullSpherical(ScriptingObjectPtr self, int value);
// A null other is reported in the log and nothing is raised to the script.
void CopyFrom(ScriptingObjectPtr self, ScriptingObjectPtr other);
int get_depthTextureMode(ScriptingObjectPtr self);
void set_depthTextureMode(ScriptingObjectPtr self, int value);
int get_clearStencilAfterLightingPass(ScriptingObjectPtr self);
void set_clearStencilAfterLightingPass(ScriptingObjectPtr self, int value);
int IsFiltered(ScriptingObjectPtr self, ScriptingObjectPtr gameObject);
ScriptingArrayPtr GetHDRWarnings(ScriptingObjectPtr self);
// Applies the function at the top of this namespace to the camera's own projection matrix and
// writes the result to out.
void INTERNAL_CALL_CalculateObliqueMatrix(ScriptingObjectPtr self, const Vector4f* plane, Matrix4x4f* out);
// Returns the wrapper of the game object hit, or null. With no raycast interface installed it
// returns null before looking at self, so even a destroyed camera raises nothing.
ScriptingObjectPtr INTERNAL_CALL_RaycastTry(ScriptingObjectPtr self, const Ray* ray, float distance, int layerMask,
                                            int triggerMode);
ScriptingObjectPtr INTERNAL_CALL_RaycastTry2D(ScriptingObjectPtr self, const Ray* ray, float distance, int layerMask);
} // namespace CameraICalls
