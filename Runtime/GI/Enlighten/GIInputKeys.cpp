/*
 * Reduces the inputs of the realtime GI solver to comparable hashes, and turns the same inputs
 * into the light commands and the environment cube the solver takes. A key grows field by field
 * from an earlier hash, so the order of the appends is part of its value. ComputeEnvironmentKey
 * and RenderEnvironment choose between skybox, trilight and flat by the same tests and have to
 * stay in step, or a key would stand for another image than the one drawn. Lights pass through
 * DescribeLight into a command filed under the key the caller supplies.
 */
#include "Runtime/GI/Enlighten/GIInputKeys.h"

#include "Runtime/GI/Enlighten/SkyboxAmbientProbe.h"

#include "Compat/Enlighten/EnlightenKit.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/SRGBCurves.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
const int32_t kEnvironmentKeyTag = 0x0C02C18A;

int32_t ColorSpaceValue()
{
    return GetActiveColorSpace() == 1 ? 1 : 0;
}

Hash128 KeyOfBytes(const void* bytes, size_t size)
{
    return AppendToKey(Hash128(0, 0), bytes, size);
}

// Compares the second halves only when the first are equal: (1, 9) sorts before (2, 0), and (1, 3)
// before (1, 9). Equal hashes compare false both ways, as std::sort requires.
bool HashLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

// The class is tested before the cast, so null and an object of another class both give null,
// which the callers here take as having no skybox material.
const Quelt::Material* AsMaterial(Object* object)
{
    return object != nullptr && object->IsDerivedFrom(ClassID(Material)) ? static_cast<Quelt::Material*>(object)
                                                                         : nullptr;
}

Vector3f Forward(const Light& light)
{
    const Transform* transform = light.QueryComponent<Transform>();
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1))
                                : light.GetLightData().m_LocalToWorld.MultiplyVector3(Vector3f(0, 0, 1));
}
} // namespace

// The cast cuts toward zero, so the added 0.5 rounds positive values to the nearest thousandth but
// not negative ones: 0.0006 becomes 1.1 and gives 1, while -0.002 becomes -1.5 and gives -1.
int32_t QuantiseForKey(float value)
{
    const float scaled = value * 1000.0f + 0.5f;
    // Written as a negated comparison because comparisons with NaN are false: NaN enters here and
    // never reaches the cast.
    if (!(scaled > -2147483648.0f))
        return INT32_MIN;
    // 2147483648.0f is exactly 2^31, one past INT32_MAX, and casting it would be undefined; hence
    // >= and not >.
    if (scaled >= 2147483648.0f)
        return INT32_MAX;
    return int32_t(scaled);
}

// Works on a copy, so a caller can extend one key in several ways. The raw bytes are hashed: a
// value with padding or pointers in it would give keys that differ for equal contents.
Hash128 AppendToKey(const Hash128& key, const void* bytes, size_t size)
{
    Hash128 result = key;
    SpookyHash128(bytes, size, result);
    return result;
}

Hash128 ComputeDirectionKey(const Vector3f& direction)
{
    const int32_t q[3] = {QuantiseForKey(direction.x), QuantiseForKey(direction.y), QuantiseForKey(direction.z)};
    return KeyOfBytes(q, sizeof(q));
}

Hash128 ComputeMatrixKey(const Matrix4x4f& matrix)
{
    int32_t q[16];
    for (int i = 0; i < 16; ++i)
        q[i] = QuantiseForKey(matrix.m_Data[i]);
    return KeyOfBytes(q, sizeof(q));
}

// Each saved property becomes a hash of its name's text and its value; the hashes are sorted and
// then hashed together, followed by the GI flags and the shader keywords.
Hash128 ComputeMaterialKey(const Quelt::Material* material)
{
    if (material == nullptr)
        return Hash128(0, 0);
    const QueltPropertySheet& saved = material->GetSavedProperties();
    std::vector<Hash128> entries;
    for (const auto& [name, texEnv] : saved.m_TexEnvs)
    {
        const char* text = name.GetName();
        Hash128 entry = KeyOfBytes(text, std::strlen(text));
        // Scale and offset enter the key, the texture reference does not: assigning another
        // texture leaves the key unchanged.
        entry = AppendValueToKey(entry, texEnv.m_Scale);
        entries.push_back(AppendValueToKey(entry, texEnv.m_Offset));
    }
    for (const auto& [name, value] : saved.m_Floats)
    {
        const char* text = name.GetName();
        entries.push_back(AppendValueToKey(KeyOfBytes(text, std::strlen(text)), value));
    }
    for (const auto& [name, colour] : saved.m_Colors)
    {
        const char* text = name.GetName();
        entries.push_back(AppendValueToKey(KeyOfBytes(text, std::strlen(text)), colour));
    }
    // Without the sort the key would depend on the order in which the property maps are walked.
    std::sort(entries.begin(), entries.end(), HashLess);
    Hash128 key = entries.empty() ? Hash128(0, 0) : KeyOfBytes(entries.data(), entries.size() * sizeof(Hash128));
    key = AppendValueToKey(key, material->GetGlobalIlluminationFlags());
    const QueltStr& keywords = material->GetShaderKeywords();
    return AppendToKey(key, keywords.data(), keywords.size());
}

// Without a sun, or with a sun that has no Transform, the direction stays (0, 0, -1), the same as
// for an unrotated sun. It is quantised, so turns too small to move a component by about a
// thousandth keep the key.
Hash128 ComputeSkyboxKey(const Quelt::Material* skybox, const RenderSettings& settings)
{
    Vector3f direction(0, 0, -1);
    if (Quelt::Component* sun = settings.GetSun())
        if (const Transform* transform = sun->QueryComponent<Transform>())
            direction = transform->TransformDirection(Vector3f(0, 0, -1));
    const Hash128 material = ComputeMaterialKey(skybox);
    Hash128 key = material;
    const int32_t q[3] = {QuantiseForKey(direction.x), QuantiseForKey(direction.y), QuantiseForKey(direction.z)};
    return AppendToKey(key, q, sizeof(q));
}

Hash128 ComputeSkyboxAmbientKey(const RenderSettings& settings)
{
    Hash128 key = ComputeSkyboxKey(AsMaterial(settings.GetSkyboxMaterial()), settings);
    key = AppendValueToKey(key, ColorSpaceValue());
    return AppendValueToKey(key, settings.GetAmbientIntensity());
}

ColorRGBAf GetScaledAmbientSkyColorLinear(const RenderSettings& settings)
{
    return GammaToLinearColor(settings.GetAmbientSkyColor() * settings.GetAmbientIntensity());
}
ColorRGBAf GetScaledAmbientSkyColor(const RenderSettings& settings)
{
    return settings.GetAmbientSkyColor() * settings.GetAmbientIntensity();
}
ColorRGBAf GetScaledAmbientEquatorColor(const RenderSettings& settings)
{
    return settings.GetAmbientEquatorColor() * settings.GetAmbientIntensity();
}
ColorRGBAf GetScaledAmbientGroundColor(const RenderSettings& settings)
{
    return settings.GetAmbientGroundColor() * settings.GetAmbientIntensity();
}

// Tests the colour after scaling, so a black sky and a zero intensity both give the zero key;
// alpha plays no part in that test.
Hash128 ComputeFlatAmbientKey(const RenderSettings& settings)
{
    const ColorRGBAf c = GetScaledAmbientSkyColorLinear(settings);
    if (c.r == 0.0f && c.g == 0.0f && c.b == 0.0f)
        return Hash128(0, 0);
    return AppendValueToKey(KeyOfBytes(&c, sizeof(c)), ColorSpaceValue());
}

Hash128 ComputeTrilightAmbientKey(const RenderSettings& settings)
{
    const float intensity = settings.GetAmbientIntensity();
    const ColorRGBAf c1 = GammaToLinearColor(settings.GetAmbientSkyColor() * intensity);
    const ColorRGBAf c2 = GammaToLinearColor(settings.GetAmbientEquatorColor() * intensity);
    const ColorRGBAf c3 = GammaToLinearColor(settings.GetAmbientGroundColor() * intensity);
    Hash128 key = KeyOfBytes(&c1, sizeof(c1));
    key = AppendValueToKey(key, c2);
    key = AppendValueToKey(key, c3);
    return AppendValueToKey(key, ColorSpaceValue());
}

Hash128 ComputeEnvironmentKey(const RenderSettings& settings)
{
    const float intensity = settings.GetAmbientIntensity();
    // Negated so that a NaN intensity also gives the zero key.
    if (!(intensity > 0.0f))
        return Hash128(0, 0);
    Hash128 key;
    // Skybox mode without a usable material drops to the branch below and is keyed as flat, just
    // as RenderEnvironment draws it.
    if (settings.GetAmbientMode() == 0 && AsMaterial(settings.GetSkyboxMaterial()) != nullptr)
        key = ComputeSkyboxAmbientKey(settings);
    else
    {
        key = settings.GetAmbientMode() == 1 ? ComputeTrilightAmbientKey(settings) : ComputeFlatAmbientKey(settings);
        // The flat key is zero for black; the intensity and the tag added after it keep a black
        // environment distinct from having none.
        key = AppendValueToKey(key, intensity);
    }
    return AppendValueToKey(key, kEnvironmentKeyTag);
}

// The matrix enters quantised, while range, angle, colour and intensities enter as raw bytes, so
// there even the smallest change gives a new key.
Hash128 ComputeLightKey(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    Hash128 key = AppendValueToKey(Hash128(0, 0), data.m_Type);
    Matrix4x4f matrix = data.m_LocalToWorld;
    if (data.m_Type == kLightDirectional)
    {
        // A directional light's place is dropped: moving it from (5, 0, 0) to (9, 0, 0) keeps its
        // key, turning it does not.
        matrix.m_Data[12] = matrix.m_Data[13] = matrix.m_Data[14] = 0.0f;
        matrix.m_Data[15] = 1.0f;
    }
    key = AppendValueToKey(key, ComputeMatrixKey(matrix));
    key = AppendValueToKey(key, data.m_Range);
    key = AppendValueToKey(key, data.m_SpotAngle);
    key = AppendValueToKey(key, data.m_Color);
    key = AppendValueToKey(key, data.m_Intensity);
    key = AppendValueToKey(key, light.GetBounceIntensity());
    key = AppendValueToKey(key, data.m_Shadows.m_Type);
    const int32_t zeros[2] = {0, 0};
    key = AppendValueToKey(key, zeros);
    return AppendValueToKey(key, uint64_t(0));
}

// Appends to the list without clearing it and returns just the number added. The pointers stay
// owned by the lights' own side.
size_t CollectRealtimeGILights(std::vector<Light*>& out, int mask)
{
    const size_t before = out.size();
    for (auto& node : GetLightManager().GetAllLights())
    {
        Light* light = node.GetData();
        if (light == nullptr || light->IsPersistent() || !light->GetEnabled())
            continue;
        const Quelt::GameObject* object = light->GetGameObjectPtr();
        if (object == nullptr || !object->IsActive())
            continue;
        const int value = light->GetType() == kLightArea ? 2 : light->GetLightmapping();
        // All bits of the value must be in the mask: mask 4 accepts 4 but refuses 5, and a value
        // of 0 passes any mask.
        if ((mask & value) == value)
            out.push_back(light);
    }
    return out.size() - before;
}

// Filled on the first call and kept for the life of the program, so descriptions and commands can
// hold pointers into it.
const GILightFalloffTable& GetLightFalloffTable()
{
    static const GILightFalloffTable table = []
    {
        static const float t[13] = {1.0f,       1.0f,  0.6813852f, 0.5345225f, 0.4432026f, 0.3779645f, 0.3273268f,
                                    0.2857143f, 0.25f, 0.2182179f, 0.1889822f, 0.1611646f, 0.1336306f};
        GILightFalloffTable made;
        for (int i = 0; i < 13; ++i)
            made.values[i] = LightAttenuateNormalized(t[i] * t[i]);
        return made;
    }();
    return table;
}

// The factors turn degrees into half the angle in radians: 90 gives about 0.785, whose tangent is
// 1, so the result is 2 atan(0.71875), about 1.2464.
float SpotConeValue(float spotAngleDegrees)
{
    const float halfAngle = spotAngleDegrees * 0.5f / 360.0f * 2.0f * 3.14159265358979f;
    return 2.0f * std::atan(0.71875f * std::tan(halfAngle));
}

// DescribeLight and EnqueueLightCommand do not call this, so it is for their caller to ask first.
// The first value that is not finite ends the search.
bool IsLightFinite(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    const float values[] = {data.m_Color.r,   data.m_Color.g, data.m_Color.b,   data.m_Color.a,
                            data.m_Intensity, data.m_Range,   data.m_SpotAngle, light.GetBounceIntensity()};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    for (float v : data.m_LocalToWorld.m_Data)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The kind is written before the bounce test, so after a false return the description may be
// partly filled and must not be used.
bool DescribeLight(const Light& light, GILightDescription& out)
{
    const int type = light.GetType();
    if (type == kLightSpot)
        out.kind = 0;
    else if (type == kLightDirectional)
        out.kind = 2;
    else if (type == kLightPoint)
        out.kind = 1;
    else
        return false;
    if (light.GetBounceIntensity() == 0.0f)
        return false;
    const SharedLightData& data = light.GetLightData();
    const Vector3f position = data.m_LocalToWorld.GetPosition();
    const Vector3f direction = Forward(light);
    out.position = Vector4f(position.x, position.y, position.z, 1.0f);
    out.direction = Vector4f(direction.x, direction.y, direction.z, 0.0f);
    // Intensity and bounce are applied before the gamma conversion, and the order matters: 0.5 at
    // scale 2 becomes 1 and stays 1, while converting first would give about 0.43.
    const float scale = data.m_Intensity * light.GetBounceIntensity();
    const ColorRGBAf scaled(data.m_Color.r * scale, data.m_Color.g * scale, data.m_Color.b * scale,
                            data.m_Color.a * scale);
    out.colour = GammaToLinearColor(scaled);
    out.range = data.m_Range;
    out.spotAngle = data.m_SpotAngle / 360.0f * 2.0f * 3.14159265358979f;
    out.cone = SpotConeValue(data.m_SpotAngle);
    // A directional light carries no falloff table; EnqueueLightCommand has to pass that null on.
    out.falloff = out.kind == 2 ? nullptr : &GetLightFalloffTable();
    out.flags[0] = out.kind == 2;
    out.flags[1] = true;
    out.values[0] = 0;
    out.values[1] = 1;
    return true;
}

bool EnqueueLightCommand(const Hash128& lightKey, const Light& light, Enlighten::MultithreadCpuUpdateManager* manager)
{
    GILightDescription description;
    if (manager == nullptr || !DescribeLight(light, description))
        return false;
    Enlighten::LightDescription command;
    command.m_Kind = description.kind;
    std::memcpy(command.m_Position, &description.position, sizeof(command.m_Position));
    std::memcpy(command.m_Direction, &description.direction, sizeof(command.m_Direction));
    const float colour[4] = {description.colour.r, description.colour.g, description.colour.b, description.colour.a};
    std::memcpy(command.m_Colour, colour, sizeof(colour));
    command.m_Range = description.range;
    command.m_SpotAngle = description.spotAngle;
    command.m_Cone = description.cone;
    // Points at the 13 values, past the leading integer, in the table that outlives the command.
    command.m_Falloff = description.falloff != nullptr ? description.falloff->values : nullptr;
    command.m_Flags[0] = description.flags[0];
    command.m_Flags[1] = description.flags[1];
    command.m_Values[0] = description.values[0];
    command.m_Values[1] = description.values[1];
    Geo::GeoGuid key;
    key.a = lightKey.u64[0];
    key.b = lightKey.u64[1];
    manager->AddLight(key, command);
    return true;
}

void ConvertByteFaceToEnvironment(int face, const uint8_t* texels, int resolution, float* buffer, float intensity)
{
    const size_t count = size_t(resolution) * size_t(resolution);
    // Offsets count floats: at resolution 8, face 3 starts at 3 * 64 * 4 = 768.
    float* out = buffer + size_t(face) * count * 4;
    for (size_t i = 0; i < count; ++i)
    {
        const uint8_t* texel = texels + i * 4;
        // Byte 0 of the texel is skipped. Byte 128 at intensity 1 is about 0.502 and becomes about
        // 0.216 in linear space.
        for (int c = 0; c < 3; ++c)
            out[i * 4 + size_t(c)] = GammaToLinearValue(float(texel[c + 1]) / 255.0f * intensity);
        out[i * 4 + 3] = 1.0f;
    }
}

// The buffer must hold 6 * resolution * resolution * 4 floats, 1536 at resolution 8. Modes other
// than 0 and 1 are drawn flat.
bool RenderEnvironment(const RenderSettings& settings, int resolution, float* buffer)
{
    if (buffer == nullptr || resolution <= 0)
        return false;
    const size_t count = size_t(resolution) * size_t(resolution);
    if (settings.GetAmbientMode() == 0 && AsMaterial(settings.GetSkyboxMaterial()) != nullptr)
    {
        // Taken again: drawing may have destroyed it.
        const Quelt::Material* skybox = AsMaterial(settings.GetSkyboxMaterial());
        return skybox != nullptr && RenderSkyboxCube(const_cast<Quelt::Material&>(*skybox), resolution, buffer,
                                                     settings.GetAmbientIntensity(), nullptr);
    }
    if (settings.GetAmbientMode() == 1)
    {
        // These are the gamma colours, since ConvertByteFaceToEnvironment makes them linear; the
        // linear getter would convert twice.
        const ColorRGBAf faces[6] = {GetScaledAmbientEquatorColor(settings), GetScaledAmbientEquatorColor(settings),
                                     GetScaledAmbientSkyColor(settings),     GetScaledAmbientGroundColor(settings),
                                     GetScaledAmbientEquatorColor(settings), GetScaledAmbientEquatorColor(settings)};
        std::vector<uint8_t> image(count * 4);
        for (int face = 0; face < 6; ++face)
        {
            // Clamps, then rounds to the nearest byte: 0.5 gives 128, and a scaled colour of 1.4
            // is held at 255. The flat branch has no such limit.
            auto toByte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f); };
            const uint8_t bytes[4] = {toByte(faces[face].a), toByte(faces[face].r), toByte(faces[face].g),
                                      toByte(faces[face].b)};
            for (size_t i = 0; i < count; ++i)
                std::memcpy(image.data() + i * 4, bytes, 4);
            // The getters already applied the ambient intensity, so 1 is passed here to avoid
            // scaling twice.
            ConvertByteFaceToEnvironment(face, image.data(), resolution, buffer, 1.0f);
        }
        return true;
    }
    const ColorRGBAf flat = GetScaledAmbientSkyColorLinear(settings);
    for (size_t i = 0; i < count * 6; ++i)
    {
        buffer[i * 4 + 0] = flat.r;
        buffer[i * 4 + 1] = flat.g;
        buffer[i * 4 + 2] = flat.b;
        buffer[i * 4 + 3] = flat.a;
    }
    return true;
}
