/*
 * Carries script calls on lights, reflection probes and light probes over to the native engine
 * objects. Most functions take the wrapper of their object, resolve it with Self, which raises for
 * a null or destroyed one, and then forward one value to a getter or setter. Structs cross through
 * pointers, object references cross as wrappers, and lists cross as freshly allocated managed
 * arrays. Nothing is cached between calls: state lives in the components, the probes asset, the
 * light manager and the lightmap settings. Checks made here run before the native setter, so a
 * refused value changes nothing.
 */
#include "Runtime/ScriptBindings/LightBindings.h"

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"

#include <cstring>

using ScriptBindings::Self;
using ScriptBindings::WrapperFor;

namespace LightICalls
{
namespace
{
// Shadow types and render modes are 0 to 2; negative values count as above.
bool IsValidLightEnum(int value)
{
    // The cast moves negative values to the top of the unsigned range, so one comparison covers
    // both ends: -1 becomes 4294967295 and fails, 2 passes, 3 fails.
    return unsigned(value) <= 2u;
}

// Serves the references that components hold as instance IDs rather than as pointers, such as the
// flare and the probe textures.
ScriptingObjectPtr WrapperForInstanceID(int instanceID)
{
    // ID 0 means no object, so it skips the lookup and goes to WrapperFor as a null pointer, the
    // same path a missing object takes.
    return WrapperFor(instanceID != 0 ? PPtrBase::Dereference(instanceID) : nullptr);
}

// A new array of a value type, filled from count elements of size bytes.
ScriptingArrayPtr NewValueArray(ScriptingClassPtr elementClass, const void* data, size_t count, size_t size)
{
    // The class decides what scripts see, while size is the native stride, so the two must
    // describe the same layout for the raw copy below to be valid.
    ScriptingArrayPtr array = Scripting::NewManagedArray(elementClass, int(size), count);
    // A failed allocation leaves nothing to fill, and an empty array has no element 0 whose
    // address could be taken. Otherwise the copy is one block: 2 elements of 12 bytes move 24
    // bytes.
    if (array != nullptr && count != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, size), data, count * size);
    // The result can be null when the allocation gave none; callers pass it on to the script
    // unchanged.
    return array;
}
} // namespace

int Light_get_type(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetType();
}
void Light_set_type(ScriptingObjectPtr self, int type)
{
    // Among the Light setters only shadows and renderMode test their value in this file; the type
    // goes to the component as given.
    Self<Light>(self).SetType(type);
}
// The INTERNAL_ accessors move structs through pointers instead of by value. Here the whole colour
// is written into storage owned by the caller, so out must point to a valid ColorRGBAf.
void Light_INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Self<Light>(self).GetColor();
}
void Light_INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    // The pointer is dereferenced at the call, so value has to be valid for the length of this
    // call.
    Self<Light>(self).SetColor(*value);
}
float Light_get_intensity(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetIntensity();
}
void Light_set_intensity(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetIntensity(value);
}
float Light_get_bounceIntensity(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetBounceIntensity();
}
void Light_set_bounceIntensity(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetBounceIntensity(value);
}
int Light_get_shadows(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetShadows();
}
void Light_set_shadows(ScriptingObjectPtr self, int value)
{
    // Checked before the light is looked at.
    if (!IsValidLightEnum(value))
        Scripting::RaiseArgumentException("Invalid value for shadows");
    // The raise above leaves the function, so a refused value never gets here and the light keeps
    // its last accepted one. It also fixes the order of errors: 3 on a destroyed light gives the
    // argument exception, and 1 gives the null reference.
    Self<Light>(self).SetShadows(value);
}
float Light_get_shadowStrength(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetShadowStrength();
}
void Light_set_shadowStrength(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetShadowStrength(value);
}
float Light_get_shadowBias(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetShadowBias();
}
void Light_set_shadowBias(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetShadowBias(value);
}
float Light_get_shadowNormalBias(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetShadowNormalBias();
}
void Light_set_shadowNormalBias(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetShadowNormalBias(value);
}
float Light_get_shadowNearPlane(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetShadowNearPlane();
}
void Light_set_shadowNearPlane(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetShadowNearPlane(value);
}
float Light_get_shadowSoftness(ScriptingObjectPtr self)
{
    // The returned reference is dropped on purpose: the call is kept for its check, so a null or
    // destroyed light raises here as in the other getters.
    Self<Light>(self);
    // A fixed answer that depends on nothing in the light; there is no matching setter among these
    // calls.
    return 4.0f;
}
float Light_get_shadowSoftnessFade(ScriptingObjectPtr self)
{
    // Same pattern as shadowSoftness: resolve for the check, then answer with a constant.
    Self<Light>(self);
    return 1.0f;
}
float Light_get_range(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetRange();
}
void Light_set_range(ScriptingObjectPtr self, float value)
{
    // Cleaning the value is left to the component: -5 and NaN are expected to end up stored as 0,
    // while 12.5 is kept.
    Self<Light>(self).SetRange(value);
}
float Light_get_spotAngle(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetSpotAngle();
}
void Light_set_spotAngle(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetSpotAngle(value);
}
float Light_get_cookieSize(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetCookieSize();
}
void Light_set_cookieSize(ScriptingObjectPtr self, float value)
{
    Self<Light>(self).SetCookieSize(value);
}
ScriptingObjectPtr Light_get_cookie(ScriptingObjectPtr self)
{
    // The cookie comes back as an object pointer, so it is wrapped directly, without the instance
    // ID lookup that the flare needs.
    return WrapperFor(Self<Light>(self).GetCookie());
}
void Light_set_cookie(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // Resolving the light in its own statement makes a bad self raise before the texture argument
    // is touched. Folded into one expression, that order is guaranteed only from C++17 on.
    Light& light = Self<Light>(self);
    // A null wrapper, or one whose texture has been destroyed, unwraps to null and so clears the
    // cookie instead of raising.
    light.SetCookie(ObjectFromWrapper<Texture>(texture));
}
ScriptingObjectPtr Light_get_flare(ScriptingObjectPtr self)
{
    // The light keeps its flare as an instance ID; 0 reads back as null.
    return WrapperForInstanceID(Self<Light>(self).GetFlareInstanceID());
}
void Light_set_flare(ScriptingObjectPtr self, ScriptingObjectPtr flare)
{
    Light& light = Self<Light>(self);
    // The flare is unwrapped as a plain Object, so no narrower type is asked for here, and a null
    // argument sets the stored ID back to 0.
    light.SetFlare(ObjectFromWrapper<Object>(flare));
}
int Light_get_renderMode(ScriptingObjectPtr self)
{
    return Self<Light>(self).GetRenderMode();
}
void Light_set_renderMode(ScriptingObjectPtr self, int value)
{
    // As with shadows, the value is tested before self is resolved, so a bad value wins over a
    // destroyed light.
    if (!IsValidLightEnum(value))
        Scripting::RaiseArgumentException("Invalid value for renderMode");
    Self<Light>(self).SetRenderMode(value);
}
bool Light_get_alreadyLightmapped(ScriptingObjectPtr self)
{
    // The script name and the native name differ: alreadyLightmapped reads and writes the
    // component's ActuallyLightmapped flag.
    return Self<Light>(self).GetActuallyLightmapped();
}
void Light_set_alreadyLightmapped(ScriptingObjectPtr self, bool value)
{
    Self<Light>(self).SetActuallyLightmapped(value);
}
int Light_get_cullingMask(ScriptingObjectPtr self)
{
    // Scripts hold the mask as a signed int, the component as 32 unsigned bits. The casts keep the
    // bits: a mask of 0xFFFFFFFF reads as -1.
    return int(Self<Light>(self).GetCullingMask());
}
void Light_set_cullingMask(ScriptingObjectPtr self, int value)
{
    // The reverse cast: -1 from a script becomes 0xFFFFFFFF, which has the bit of every layer set.
    Self<Light>(self).SetCullingMask(uint32_t(value));
}
// Has no self: the answer comes from the light manager, filtered by type and layer, in the
// manager's order. Layers wrap at 32, so 35 asks for layer 3.
ScriptingArrayPtr Light_GetLights(int type, int layer)
{
    // Held as a local vector, so its size stays the same between allocating the array and filling
    // it.
    const std::vector<Light*> lights = GetLightManager().GetLightsOfTypeInLayer(type, layer);
    // The elements are object references, hence the pointer-sized stride. No match gives an array
    // of length 0, not null.
    ScriptingArrayPtr array =
        Scripting::NewManagedArray(Scripting::ClassForClassID(ClassID(Light)), sizeof(void*), lights.size());
    // The null test sits in the loop condition, so a failed allocation skips the loop and null is
    // returned. References are stored one by one through the runtime rather than copied as raw
    // bytes the way NewValueArray does.
    for (size_t i = 0; array != nullptr && i < lights.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperFor(lights[i]));
    return array;
}

int ReflectionProbe_get_type(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetType();
}
void ReflectionProbe_set_type(ScriptingObjectPtr self, int value)
{
    // The probe's type, mode, refresh mode and time slicing mode are passed as plain ints with no
    // range test in this file.
    Self<ReflectionProbe>(self).SetType(value);
}
int ReflectionProbe_get_mode(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetMode();
}
void ReflectionProbe_set_mode(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetMode(value);
}
int ReflectionProbe_get_refreshMode(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetRefreshMode();
}
void ReflectionProbe_set_refreshMode(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetRefreshMode(value);
}
int ReflectionProbe_get_timeSlicingMode(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetTimeSlicingMode();
}
void ReflectionProbe_set_timeSlicingMode(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetTimeSlicingMode(value);
}
int ReflectionProbe_get_resolution(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetResolution();
}
void ReflectionProbe_set_resolution(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetResolution(value);
}
int ReflectionProbe_get_importance(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetImportance();
}
void ReflectionProbe_set_importance(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetImportance(value);
}
float ReflectionProbe_get_nearClipPlane(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetNearClip();
}
void ReflectionProbe_set_nearClipPlane(ScriptingObjectPtr self, float value)
{
    Self<ReflectionProbe>(self).SetNearClip(value);
}
float ReflectionProbe_get_farClipPlane(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetFarClip();
}
void ReflectionProbe_set_farClipPlane(ScriptingObjectPtr self, float value)
{
    Self<ReflectionProbe>(self).SetFarClip(value);
}
float ReflectionProbe_get_shadowDistance(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetShadowDistance();
}
void ReflectionProbe_set_shadowDistance(ScriptingObjectPtr self, float value)
{
    Self<ReflectionProbe>(self).SetShadowDistance(value);
}
int ReflectionProbe_get_cullingMask(ScriptingObjectPtr self)
{
    // Same bit-preserving casts between int and uint32_t as for the light's culling mask; the
    // clear flags below follow the same pattern.
    return int(Self<ReflectionProbe>(self).GetCullingMask());
}
void ReflectionProbe_set_cullingMask(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetCullingMask(uint32_t(value));
}
int ReflectionProbe_get_clearFlags(ScriptingObjectPtr self)
{
    return int(Self<ReflectionProbe>(self).GetClearFlags());
}
void ReflectionProbe_set_clearFlags(ScriptingObjectPtr self, int value)
{
    Self<ReflectionProbe>(self).SetClearFlags(uint32_t(value));
}
float ReflectionProbe_get_intensity(ScriptingObjectPtr self)
{
    // The script's intensity is the component's intensity multiplier.
    return Self<ReflectionProbe>(self).GetIntensityMultiplier();
}
void ReflectionProbe_set_intensity(ScriptingObjectPtr self, float value)
{
    Self<ReflectionProbe>(self).SetIntensityMultiplier(value);
}
float ReflectionProbe_get_blendDistance(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetBlendDistance();
}
void ReflectionProbe_set_blendDistance(ScriptingObjectPtr self, float value)
{
    Self<ReflectionProbe>(self).SetBlendDistance(value);
}
bool ReflectionProbe_get_hdr(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetHDR();
}
void ReflectionProbe_set_hdr(ScriptingObjectPtr self, bool value)
{
    Self<ReflectionProbe>(self).SetHDR(value);
}
bool ReflectionProbe_get_boxProjection(ScriptingObjectPtr self)
{
    return Self<ReflectionProbe>(self).GetBoxProjection();
}
void ReflectionProbe_set_boxProjection(ScriptingObjectPtr self, bool value)
{
    Self<ReflectionProbe>(self).SetBoxProjection(value);
}
// The script's size and center are the component's box size and box offset; the offset is relative
// to the probe, whereas bounds is in world space.
void ReflectionProbe_INTERNAL_get_size(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self<ReflectionProbe>(self).GetBoxSize();
}
void ReflectionProbe_INTERNAL_set_size(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<ReflectionProbe>(self).SetBoxSize(*value);
}
void ReflectionProbe_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* out)
{
    *out = Self<ReflectionProbe>(self).GetBoxOffset();
}
void ReflectionProbe_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<ReflectionProbe>(self).SetBoxOffset(*value);
}
void ReflectionProbe_INTERNAL_get_backgroundColor(ScriptingObjectPtr self, ColorRGBAf* out)
{
    *out = Self<ReflectionProbe>(self).GetBackgroundColor();
}
void ReflectionProbe_INTERNAL_set_backgroundColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    Self<ReflectionProbe>(self).SetBackgroundColor(*value);
}
ScriptingObjectPtr ReflectionProbe_get_bakedTexture(ScriptingObjectPtr self)
{
    return WrapperForInstanceID(Self<ReflectionProbe>(self).GetBakedTextureInstanceID());
}
void ReflectionProbe_set_bakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // The probe is resolved first, so a bad self raises before the texture is unwrapped; a null or
    // destroyed texture then clears the reference.
    ReflectionProbe& probe = Self<ReflectionProbe>(self);
    probe.SetBakedTexture(ObjectFromWrapper<Texture>(texture));
}
ScriptingObjectPtr ReflectionProbe_get_customBakedTexture(ScriptingObjectPtr self)
{
    return WrapperForInstanceID(Self<ReflectionProbe>(self).GetCustomBakedTextureInstanceID());
}
void ReflectionProbe_set_customBakedTexture(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    ReflectionProbe& probe = Self<ReflectionProbe>(self);
    probe.SetCustomBakedTexture(ObjectFromWrapper<Texture>(texture));
}
ScriptingObjectPtr ReflectionProbe_get_texture(ScriptingObjectPtr self)
{
    // The value from GetTexture is used as an instance ID, just like the baked and custom
    // textures, so 0 reads as null.
    return WrapperForInstanceID(Self<ReflectionProbe>(self).GetTexture());
}
// Read-only for scripts: the box follows from the probe's transform, offset and size, and changes
// when they do.
void ReflectionProbe_INTERNAL_get_bounds(ScriptingObjectPtr self, AABB* out)
{
    *out = Self<ReflectionProbe>(self).GetGlobalAABB();
}

// The parameter is unnamed because it is not read: every group, whatever it holds, answers with an
// array of length 0.
ScriptingArrayPtr LightProbeGroup_get_probePositions(ScriptingObjectPtr)
{
    return Scripting::NewManagedArray(GetCoreScriptingClasses().Vector3, sizeof(Vector3f), 0);
}

void LightProbes_INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr renderer,
                                                    SphericalHarmonicsL2* out)
{
    (void)renderer;
    // Probes are looked up through the current lightmap settings, not passed in. Without settings
    // or light probes the function returns with *out untouched, so callers must fill it beforehand
    // if they read it afterwards.
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr || settings->GetLightProbes() == nullptr)
        return;
    // The walk starts from the first cell: renderers keep no cell of their own yet.
    int cell = -1;
    // Only the position and the start cell steer the lookup; the cell is a local, so nothing
    // carries over to the next call.
    settings->GetInterpolatedLightProbe(*position, cell, out->m_Coefficients);
}
ScriptingArrayPtr LightProbes_get_positions(ScriptingObjectPtr self)
{
    // The reference avoids copying the asset's list. NewValueArray copies from it before this
    // returns, so a script editing the array does not alter the asset.
    const dynamic_array<Vector3f>& positions = Self<LightProbes>(self).GetData().m_Positions;
    return NewValueArray(GetCoreScriptingClasses().Vector3, positions.data(), positions.size(), sizeof(Vector3f));
}
ScriptingArrayPtr LightProbes_get_bakedProbes(ScriptingObjectPtr self)
{
    // Also a copy for the script: changed coefficients reach the asset only when the array is
    // assigned back through the setter.
    const dynamic_array<SphericalHarmonicsL2>& probes = Self<LightProbes>(self).GetBakedCoefficients();
    return NewValueArray(GetCoreScriptingClasses().SphericalHarmonicsL2, probes.data(), probes.size(),
                         sizeof(SphericalHarmonicsL2));
}
void LightProbes_set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes)
{
    LightProbes& asset = Self<LightProbes>(self);
    // Kept as a signed 64-bit value so that it can be compared with the probe count without mixing
    // signed and unsigned types.
    const int64_t length = Scripting::GetArrayLengthSafe(probes);
    // The lengths must match exactly: for 2 probes, arrays of 0 and of 3 elements are both
    // refused, and the asset keeps its coefficients.
    if (length != int64_t(asset.GetProbeCount()))
        Scripting::RaiseArgumentException(
            "Coefficients array must have the same amount of elements as the probe count.");
    // A zero length gets this far only when the asset has no probes. Such an array has no element
    // 0 to address, so null goes along with a count of 0.
    const SphericalHarmonicsL2* data = length != 0
                                           ? static_cast<const SphericalHarmonicsL2*>(
                                                 Scripting::GetArrayElementPtr(probes, 0, sizeof(SphericalHarmonicsL2)))
                                           : nullptr;
    // length equals the probe count here, so the cast to size_t cannot meet a negative value.
    asset.SetBakedCoefficients(data, size_t(length));
}
int LightProbes_get_count(ScriptingObjectPtr self)
{
    return int(Self<LightProbes>(self).GetProbeCount());
}
int LightProbes_get_cellCount(ScriptingObjectPtr self)
{
    return int(Self<LightProbes>(self).GetCellCount());
}
} // namespace LightICalls
