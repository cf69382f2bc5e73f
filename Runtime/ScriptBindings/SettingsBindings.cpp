/*
 * Connects the managed RenderSettings, QualitySettings, LightmapSettings and GraphicsSettings
 * classes to their native managers, looked up anew on each call. Any of these managers may be
 * absent: getters then give a fallback and setters do nothing, without an exception. Render
 * settings go through ReadRender and WriteRender, quality values are read from the current level
 * and written through the manager's setters, and lightmaps are converted between native entries
 * and managed LightmapData objects. Object references are turned into native pointers on the way
 * in and wrappers on the way out. The queued frame count is held by the graphics device and the
 * colour space by the player settings.
 */
#include "Runtime/ScriptBindings/SettingsBindings.h"

#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingObjectCasts.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Cubemap.h"

#include <algorithm>

using ScriptBindings::WrapperFor;

namespace SettingsICalls
{
namespace
{
// The value a getter gives without its manager.
template <class Result, class Read> Result ReadRender(Read read, Result fallback = Result())
{
    // Result() makes the default fallback false, 0 or a null pointer, according to the getter's
    // type. Result is named by each caller, as it cannot be deduced from the lambda, and it also
    // converts what the lambda returns, such as an enum to int.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? read(*settings) : fallback;
}
// Without a manager the write is dropped and not kept for later. The lambda runs before this
// returns, which is why the setters may capture their arguments by reference.
template <class Write> void WriteRender(Write write)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        write(*settings);
}

// Gives the active level for reading. Without a manager it is a default-built level, so quality
// getters then report the struct's own defaults, where the render getters give zeros. The result
// is const: changes have to go through WriteQuality and the manager's setters.
const QualitySetting& CurrentQuality()
{
    static const QualitySetting kNoLevel;
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr ? settings->GetCurrentLevel() : kNoLevel;
}
// Counterpart of WriteRender for the quality manager; the getters do not use it, since they read
// from CurrentQuality.
template <class Write> void WriteQuality(Write write)
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        write(*settings);
}

ScriptingClassPtr LightmapDataClass()
{
    return Scripting::FindClassOptional("QueltEngine.dll", "QueltEngine", "LightmapData");
}

// The two reference fields of a managed LightmapData, first and second.
struct LightmapDataFields
{
    // Both stay null when the class is missing or has fewer than two fields, and the users below
    // test for that before they touch a field.
    MonoClassField* lightmap = nullptr;
    MonoClassField* indirect = nullptr;
};
// Finds the fields by position and not by name: the first is taken as the lightmap and the second
// as the indirect one. A field put in front of them in the managed class, or a swap of the two,
// would send textures to the wrong slot without an error.
LightmapDataFields FieldsOf(ScriptingClassPtr klass)
{
    LightmapDataFields fields;
    if (klass != nullptr)
    {
        std::vector<MonoClassField*> all;
        Scripting::GetAllFields(klass, all);
        if (all.size() >= 2)
        {
            fields.lightmap = all[0];
            fields.indirect = all[1];
        }
    }
    return fields;
}

// Reads one texture reference out of a managed element as an instance ID, the form in which the
// native entry keeps it. A missing field or a reference without a native texture behind it gives
// 0, which stands for no texture.
int TextureIDOf(ScriptingObjectPtr element, MonoClassField* field)
{
    if (field == nullptr)
        return 0;
    ScriptingObjectPtr texture = nullptr;
    // For a reference field Mono writes the object pointer itself into the given address, hence
    // the address of a local pointer.
    gMono.mono_field_get_value(element, field, &texture);
    const Texture2D* native = ObjectFromWrapper<Texture2D>(texture);
    return native != nullptr ? native->GetInstanceID() : 0;
}
} // namespace

bool RenderSettings_get_fog()
{
    return ReadRender<bool>([](const RenderSettings& s) { return s.GetUseFog(); });
}
void RenderSettings_set_fog(bool value)
{
    // The one setter in this group that goes through a NoDirty variant.
    WriteRender([&](RenderSettings& s) { s.SetUseFogNoDirty(value); });
}
int RenderSettings_get_fogMode()
{
    return ReadRender<int>([](const RenderSettings& s) { return s.GetFogMode(); });
}
void RenderSettings_set_fogMode(int value)
{
    // The managed enum crosses as a plain int, so the numbers of the managed and native fog modes
    // have to agree. The same holds for the ambient and reflection modes below.
    WriteRender([&](RenderSettings& s) { s.SetFogMode(value); });
}
// Structs come back through the pointer. It is written in both cases, with transparent black when
// there is no manager, so the caller does not read an unset colour.
void RenderSettings_INTERNAL_get_fogColor(ColorRGBAf* out)
{
    *out = ReadRender<ColorRGBAf>([](const RenderSettings& s) { return s.GetFogColor(); }, ColorRGBAf(0, 0, 0, 0));
}
void RenderSettings_INTERNAL_set_fogColor(const ColorRGBAf* value)
{
    WriteRender([&](RenderSettings& s) { s.SetFogColor(*value); });
}
float RenderSettings_get_fogDensity()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetFogDensity(); });
}
void RenderSettings_set_fogDensity(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetFogDensity(value); });
}
float RenderSettings_get_fogStartDistance()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetLinearFogStart(); });
}
void RenderSettings_set_fogStartDistance(float value)
{
    // Start and end are stored one at a time and are not compared with each other here, so a
    // script may set them in either order.
    WriteRender([&](RenderSettings& s) { s.SetLinearFogStart(value); });
}
float RenderSettings_get_fogEndDistance()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetLinearFogEnd(); });
}
void RenderSettings_set_fogEndDistance(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetLinearFogEnd(value); });
}
int RenderSettings_get_ambientMode()
{
    return ReadRender<int>([](const RenderSettings& s) { return s.GetAmbientMode(); });
}
void RenderSettings_set_ambientMode(int value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientMode(value); });
}
void RenderSettings_INTERNAL_get_ambientSkyColor(ColorRGBAf* out)
{
    *out =
        ReadRender<ColorRGBAf>([](const RenderSettings& s) { return s.GetAmbientSkyColor(); }, ColorRGBAf(0, 0, 0, 0));
}
void RenderSettings_INTERNAL_set_ambientSkyColor(const ColorRGBAf* value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientSkyColor(*value); });
}
void RenderSettings_INTERNAL_get_ambientEquatorColor(ColorRGBAf* out)
{
    *out = ReadRender<ColorRGBAf>([](const RenderSettings& s) { return s.GetAmbientEquatorColor(); },
                                  ColorRGBAf(0, 0, 0, 0));
}
void RenderSettings_INTERNAL_set_ambientEquatorColor(const ColorRGBAf* value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientEquatorColor(*value); });
}
void RenderSettings_INTERNAL_get_ambientGroundColor(ColorRGBAf* out)
{
    *out = ReadRender<ColorRGBAf>([](const RenderSettings& s) { return s.GetAmbientGroundColor(); },
                                  ColorRGBAf(0, 0, 0, 0));
}
void RenderSettings_INTERNAL_set_ambientGroundColor(const ColorRGBAf* value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientGroundColor(*value); });
}
float RenderSettings_get_ambientIntensity()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetAmbientIntensity(); });
}
void RenderSettings_set_ambientIntensity(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientIntensity(value); });
}
// No fallback is passed, so without a manager the script receives a default-built probe.
void RenderSettings_INTERNAL_get_ambientProbe(SphericalHarmonicsL2* out)
{
    *out = ReadRender<SphericalHarmonicsL2>([](const RenderSettings& s) { return s.GetAmbientProbe(); });
}
void RenderSettings_INTERNAL_set_ambientProbe(const SphericalHarmonicsL2* value)
{
    WriteRender([&](RenderSettings& s) { s.SetAmbientProbe(*value); });
}
float RenderSettings_get_reflectionIntensity()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetReflectionIntensity(); });
}
void RenderSettings_set_reflectionIntensity(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetReflectionIntensity(value); });
}
int RenderSettings_get_reflectionBounces()
{
    return ReadRender<int>([](const RenderSettings& s) { return s.GetReflectionBounces(); });
}
void RenderSettings_set_reflectionBounces(int value)
{
    WriteRender([&](RenderSettings& s) { s.SetReflectionBounces(value); });
}
float RenderSettings_get_haloStrength()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetHaloStrength(); });
}
void RenderSettings_set_haloStrength(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetHaloStrength(value); });
}
float RenderSettings_get_flareStrength()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetFlareStrength(); });
}
void RenderSettings_set_flareStrength(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetFlareStrength(value); });
}
float RenderSettings_get_flareFadeSpeed()
{
    return ReadRender<float>([](const RenderSettings& s) { return s.GetFlareFadeSpeed(); });
}
void RenderSettings_set_flareFadeSpeed(float value)
{
    WriteRender([&](RenderSettings& s) { s.SetFlareFadeSpeed(value); });
}
int RenderSettings_get_defaultReflectionMode()
{
    return ReadRender<int>([](const RenderSettings& s) { return s.GetDefaultReflectionMode(); });
}
void RenderSettings_set_defaultReflectionMode(int value)
{
    WriteRender([&](RenderSettings& s) { s.SetDefaultReflectionMode(value); });
}
int RenderSettings_get_defaultReflectionResolution()
{
    return ReadRender<int>([](const RenderSettings& s) { return s.GetDefaultReflectionResolution(); });
}
void RenderSettings_set_defaultReflectionResolution(int value)
{
    WriteRender([&](RenderSettings& s) { s.SetDefaultReflectionResolution(value); });
}
ScriptingObjectPtr RenderSettings_get_skybox()
{
    // Read as the base type Object*, so the missing manager and the missing skybox both arrive as
    // null, and WrapperFor has to take that null.
    return WrapperFor(ReadRender<Object*>([](const RenderSettings& s) { return s.GetSkyboxMaterial(); }));
}
void RenderSettings_set_skybox(ScriptingObjectPtr material)
{
    // Resolved before the manager is looked up. A wrapper without a native material behind it
    // passes null on, which is how a script takes the skybox away.
    Quelt::Material* native = ObjectFromWrapper<Quelt::Material>(material);
    WriteRender([&](RenderSettings& s) { s.SetSkyboxMaterial(native); });
}
ScriptingObjectPtr RenderSettings_get_customReflection()
{
    return WrapperFor(ReadRender<Cubemap*>([](const RenderSettings& s) { return s.GetCustomReflection(); }));
}
void RenderSettings_set_customReflection(ScriptingObjectPtr cubemap)
{
    Cubemap* native = ObjectFromWrapper<Cubemap>(cubemap);
    WriteRender([&](RenderSettings& s) { s.SetCustomReflection(native); });
}
// Hands out the settings object itself as a managed object, where the other getters hand out its
// values.
ScriptingObjectPtr RenderSettings_GetRenderSettings()
{
    return WrapperFor(GetRenderSettingsPtr());
}
// Restores the defaults and then runs the wake-up step that follows a load, so the new values go
// through the same path as loaded ones. The order matters: waking first would work on the old
// values. LightmapSettings_Reset uses the same pair.
void RenderSettings_Reset()
{
    WriteRender(
        [](RenderSettings& s)
        {
            s.Reset();
            s.AwakeFromLoad(kAwakeDefault);
        });
}

int QualitySettings_GetQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    // The 0 of a missing manager looks the same as the first level to a script.
    return settings != nullptr ? settings->GetCurrentIndex() : 0;
}
void QualitySettings_SetQualityLevel(int index, bool applyExpensiveChanges)
{
    WriteQuality([&](QualitySettings& s) { s.SelectLevel(index, applyExpensiveChanges); });
}
void QualitySettings_set_currentLevel(int index)
{
    // This older form has no flag and asks for the expensive changes as well.
    QualitySettings_SetQualityLevel(index, true);
}
void QualitySettings_IncreaseLevel(bool applyExpensiveChanges)
{
    // Steps by one without looking at the ends. With six levels and 5 current it asks for level 6,
    // and DecreaseLevel at 0 asks for -1, so the range is a matter for SelectLevel.
    WriteQuality([&](QualitySettings& s) { s.SelectLevel(s.GetCurrentIndex() + 1, applyExpensiveChanges); });
}
void QualitySettings_DecreaseLevel(bool applyExpensiveChanges)
{
    WriteQuality([&](QualitySettings& s) { s.SelectLevel(s.GetCurrentIndex() - 1, applyExpensiveChanges); });
}
ScriptingArrayPtr QualitySettings_get_names()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    // An absent manager gives the array built from an empty list, so no null check is needed for
    // the settings afterwards.
    return ScriptBindings::NewStringArray(settings != nullptr ? settings->GetLevelNames() : std::vector<QueltStr>());
}
int QualitySettings_get_pixelLightCount()
{
    return CurrentQuality().pixelLightCount;
}
// Like the setters below, changes a value through the manager, and the matching getter then reads
// it from the current level. Switching the level therefore changes what the getters report.
void QualitySettings_set_pixelLightCount(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetPixelLightCount(value); });
}
int QualitySettings_get_shadowProjection()
{
    return CurrentQuality().shadowProjection;
}
void QualitySettings_set_shadowProjection(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetShadowProjection(value); });
}
int QualitySettings_get_shadowCascades()
{
    return CurrentQuality().shadowCascades;
}
void QualitySettings_set_shadowCascades(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetShadowCascades(value); });
}
float QualitySettings_get_shadowDistance()
{
    return CurrentQuality().shadowDistance;
}
void QualitySettings_set_shadowDistance(float value)
{
    WriteQuality([&](QualitySettings& s) { s.SetShadowDistance(value); });
}
float QualitySettings_get_shadowNearPlaneOffset()
{
    return CurrentQuality().shadowNearPlaneOffset;
}
void QualitySettings_set_shadowNearPlaneOffset(float value)
{
    WriteQuality([&](QualitySettings& s) { s.SetShadowNearPlaneOffset(value); });
}
float QualitySettings_get_shadowCascade2Split()
{
    return CurrentQuality().shadowCascade2Split;
}
void QualitySettings_set_shadowCascade2Split(float value)
{
    WriteQuality([&](QualitySettings& s) { s.SetShadowCascade2Split(value); });
}
void QualitySettings_INTERNAL_get_shadowCascade4Split(Vector3f* out)
{
    *out = CurrentQuality().shadowCascade4Split;
}
void QualitySettings_INTERNAL_set_shadowCascade4Split(const Vector3f* value)
{
    // The caller's value stays as it was; the stored one is clamped.
    Vector3f splits = *value;
    // The lambda takes the copy by reference, so clamping inside the setter changes the local
    // value and not the const argument.
    WriteQuality([&](QualitySettings& s) { s.SetShadowCascade4Split(splits); });
}
int QualitySettings_get_masterTextureLimit()
{
    // The script's name and the native field differ: the texture limit is textureQuality here,
    // just as anisotropicFiltering below is anisotropicTextures.
    return CurrentQuality().textureQuality;
}
void QualitySettings_set_masterTextureLimit(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetMasterTextureLimit(value); });
}
int QualitySettings_get_anisotropicFiltering()
{
    return CurrentQuality().anisotropicTextures;
}
void QualitySettings_set_anisotropicFiltering(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetAnisotropicTextures(value); });
}
float QualitySettings_get_lodBias()
{
    return CurrentQuality().lodBias;
}
void QualitySettings_set_lodBias(float value)
{
    WriteQuality([&](QualitySettings& s) { s.SetLodBias(value); });
}
int QualitySettings_get_maximumLODLevel()
{
    return CurrentQuality().maximumLODLevel;
}
void QualitySettings_set_maximumLODLevel(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetMaximumLODLevel(value); });
}
int QualitySettings_get_particleRaycastBudget()
{
    return CurrentQuality().particleRaycastBudget;
}
void QualitySettings_set_particleRaycastBudget(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetParticleRaycastBudget(value); });
}
int QualitySettings_get_blendWeights()
{
    return CurrentQuality().blendWeights;
}
void QualitySettings_set_blendWeights(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetBlendWeights(value); });
}
bool QualitySettings_get_softVegetation()
{
    return CurrentQuality().softVegetation;
}
void QualitySettings_set_softVegetation(bool value)
{
    WriteQuality([&](QualitySettings& s) { s.SetSoftVegetation(value); });
}
bool QualitySettings_get_realtimeReflectionProbes()
{
    return CurrentQuality().realtimeReflectionProbes;
}
void QualitySettings_set_realtimeReflectionProbes(bool value)
{
    WriteQuality([&](QualitySettings& s) { s.SetRealtimeReflectionProbes(value); });
}
bool QualitySettings_get_billboardsFaceCameraPosition()
{
    return CurrentQuality().billboardsFaceCameraPosition;
}
void QualitySettings_set_billboardsFaceCameraPosition(bool value)
{
    WriteQuality([&](QualitySettings& s) { s.SetBillboardsFaceCameraPosition(value); });
}
int QualitySettings_get_vSyncCount()
{
    return CurrentQuality().vSyncCount;
}
void QualitySettings_set_vSyncCount(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetVSyncCount(value); });
}
int QualitySettings_get_antiAliasing()
{
    return CurrentQuality().antiAliasing;
}
void QualitySettings_set_antiAliasing(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetAntiAliasing(value); });
}
int QualitySettings_get_asyncUploadTimeSlice()
{
    return CurrentQuality().asyncUploadTimeSlice;
}
void QualitySettings_set_asyncUploadTimeSlice(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetAsyncUploadTimeSlice(value); });
}
int QualitySettings_get_asyncUploadBufferSize()
{
    return CurrentQuality().asyncUploadBufferSize;
}
void QualitySettings_set_asyncUploadBufferSize(int value)
{
    WriteQuality([&](QualitySettings& s) { s.SetAsyncUploadBufferSize(value); });
}
// Asks the graphics device and not the quality level, so the value does not change with the level.
// Before the device exists it reads 0.
int QualitySettings_get_maxQueuedFrames()
{
    return IsGfxDeviceCreated() ? GetGfxDevice().GetMaxBufferedFrames() : 0;
}
// Limits the count to -1..10: 25 becomes 10 and -5 becomes -1. A value set before the device
// exists is dropped, not remembered.
void QualitySettings_set_maxQueuedFrames(int value)
{
    if (IsGfxDeviceCreated())
        GetGfxDevice().SetMaxBufferedFrames(std::clamp(value, -1, 10));
}
// The colour space the project asks for. The active one below is the validated value, which can
// differ from it, so a script that needs the space in use has to read the other getter.
int QualitySettings_get_desiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetDesiredColorSpace() : 0;
}
int QualitySettings_get_activeColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->GetValidatedColorSpace() : 0;
}

// Builds new LightmapData objects on every call. Changing an element of the result therefore does
// not touch the scene until the array is assigned back through the setter.
ScriptingArrayPtr LightmapSettings_get_lightmaps()
{
    ScriptingClassPtr klass = LightmapDataClass();
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    // A count of 0 without a manager also guards the loop, which uses settings without a further
    // null check.
    const size_t count = settings != nullptr ? settings->GetLightmaps().size() : 0;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, sizeof(void*), count);
    const LightmapDataFields fields = FieldsOf(klass);
    for (size_t i = 0; array != nullptr && i < count; ++i)
    {
        const LightmapData& data = settings->GetLightmaps()[i];
        // Made without running its constructor.
        ScriptingObjectPtr element = Scripting::NewManagedObject(klass);
        // A failed element leaves its slot null and the others in place, so the indices still
        // match the native lightmaps.
        if (element == nullptr)
            continue;
        ScriptingObjectPtr lightmap = WrapperFor(data.m_Lightmap.Get());
        ScriptingObjectPtr indirect = WrapperFor(data.m_IndirectLightmap.Get());
        // For a reference field mono_field_set_value takes the object pointer itself, not the
        // address of a variable as the reading call does.
        if (fields.lightmap != nullptr)
            gMono.mono_field_set_value(element, fields.lightmap, lightmap);
        if (fields.indirect != nullptr)
            gMono.mono_field_set_value(element, fields.indirect, indirect);
        Scripting::SetArrayElementObject(array, i, element);
    }
    return array;
}
// Replaces the whole lightmap list with the managed array's contents: check all elements, build a
// native list, store it in one call. An empty array clears the lightmaps.
void LightmapSettings_set_lightmaps(ScriptingArrayPtr lightmaps)
{
    const int64_t count = Scripting::GetArrayLengthSafe(lightmaps);
    // Every element is checked before anything is built, so the raise leaves
    // nothing behind.
    for (int64_t i = 0; i < count; ++i)
        if (Scripting::GetArrayElementObject(lightmaps, size_t(i)) == nullptr)
            Scripting::RaiseNullException("Element %d is null", int(i));
    // Looked up after the check, so a null element raises even when there is no manager to store
    // into.
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const LightmapDataFields fields = FieldsOf(LightmapDataClass());
    LightmapSettings::LightmapDataArray list(kMemTempAlloc);
    // Sizes the list once and gives each entry a defined start, so both IDs can be set by index.
    list.resize_initialized(size_t(count));
    for (int64_t i = 0; i < count; ++i)
    {
        ScriptingObjectPtr element = Scripting::GetArrayElementObject(lightmaps, size_t(i));
        // Textures go in as instance IDs, not pointers. With a null field on either side the ID is
        // 0 and the entry stays in the list, keeping the later indices right.
        list[size_t(i)].m_Lightmap.SetInstanceID(TextureIDOf(element, fields.lightmap));
        list[size_t(i)].m_IndirectLightmap.SetInstanceID(TextureIDOf(element, fields.indirect));
    }
    settings->SetLightmaps(list);
}
int LightmapSettings_get_lightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}
void LightmapSettings_set_lightmapsMode(int mode)
{
    // The cast covers both ends in one comparison: -1 becomes 4294967295 and is refused like 3,
    // while 0, 1 and 2 pass. The raise comes before the lookup, so a wrong mode is reported
    // without a manager too.
    if (unsigned(mode) > 2u)
        Scripting::RaiseArgumentException("Invalid value for lightmaps mode");
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightmapsMode(mode);
}
ScriptingObjectPtr LightmapSettings_get_lightProbes()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return WrapperFor(settings != nullptr ? settings->GetLightProbes() : nullptr);
}
void LightmapSettings_set_lightProbes(ScriptingObjectPtr probes)
{
    // Null is passed on to the manager and stands for no probes.
    LightProbes* native = ObjectFromWrapper<LightProbes>(probes);
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
        settings->SetLightProbes(native);
}
void LightmapSettings_Reset()
{
    if (LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        settings->Reset();
        settings->AwakeFromLoad(kAwakeDefault);
    }
}

void GraphicsSettings_SetShaderMode(int type, int mode)
{
    // GetBuiltinShaderSettings gives a reference into the settings, so the assignment changes the
    // stored entry. The type picks the built-in shader, the mode says how it is supplied.
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(type).m_Mode = mode;
}
int GraphicsSettings_GetShaderMode(int type)
{
    // Not const, because the accessor shared with the setters returns a writable entry.
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr ? settings->GetBuiltinShaderSettings(type).m_Mode : 0;
}
void GraphicsSettings_SetCustomShader(int type, ScriptingObjectPtr shader)
{
    // The shader is kept by instance ID, with 0 for none; GetCustomShader resolves that ID again.
    // The mode is a separate value and is left as it was, so a script that wants the custom shader
    // used has to set both.
    const Shader* native = ObjectFromWrapper<Shader>(shader);
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(type).m_Shader.SetInstanceID(native != nullptr ? native->GetInstanceID()
                                                                                          : 0);
}
ScriptingObjectPtr GraphicsSettings_GetCustomShader(int type)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return WrapperFor(settings != nullptr ? settings->GetBuiltinShaderSettings(type).m_Shader.Get() : nullptr);
}
} // namespace SettingsICalls
