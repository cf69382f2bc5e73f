/*
 * Draws a skybox into six cube faces and turns each read-back into spherical harmonics or into an
 * environment buffer. RenderSkyboxFaces does the device work with one pooled target and one image,
 * and calls a visitor after each face; RenderSkyboxToSH and RenderSkyboxCube supply the visitors.
 * Intensity is multiplied in gamma space on all paths, and the colour space only decides whether
 * float texels are first taken there. A static registrar offers the probe to the lighting code as
 * a function pointer.
 */
#include "Runtime/GI/Enlighten/SkyboxAmbientProbe.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/DeviceFrameScope.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/GIInputKeys.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/Objects/ActiveColorSpace.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

#include <cmath>

namespace
{
// u runs along a texel row and v from row to row. The same three axes serve as the rows of the
// face's view rotation, so drawing and projection must both read them from this table.
struct FaceBasis
{
    Vector3f u, v, w;
};
// The centre direction of face f is -w.
const FaceBasis kFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
// Indexed by cube face: face 0 (+X) takes pass 2, face 4 (+Z) takes pass 0.
const int kFacePasses[6] = {2, 3, 4, 5, 0, 1};
const int kRenderTextureFormatARGBFloat = 2;
const int kRenderTextureFormatARGB32 = 0;

// Negative input becomes 0. Above 1 the curve is a plain power, so bright values are kept instead
// of clamped: 2.0 gives about 1.37, which GammaToLinear takes back to 2.0.
float LinearToGamma(float x)
{
    if (x <= 0.0f)
        return 0.0f;
    if (x <= 0.0031308f)
        return 12.92f * x;
    if (x < 1.0f)
        return 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 1.0f / 2.2f);
}

// Inverse of LinearToGamma for non-negative values, with the same switch to a plain power above 1.
// 0.2 gives about 0.033.
float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

template <class Texel>
void AddCubeFace(const Texel* texels, int n, const Vector3f& u, const Vector3f& v, const Vector3f& direction,
                 float texelScale, float intensity, bool linear, SphericalHarmonicsL2& probe)
{
    // A size of 1 would divide by zero in the step below; such a face adds nothing.
    if (texels == nullptr || n < 2)
        return;
    // Samples sit at texel centres on [-1, 1]. For n = 4, b is -0.75 and a is 0.5, giving -0.75,
    // -0.25, 0.25 and 0.75.
    const float b = 1.0f / float(n) - 1.0f;
    const float a = 2.0f * (1.0f - 1.0f / float(n)) / float(n - 1);
    SphericalHarmonicsL2 face;
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float t = float(i) * a + b;
        for (int j = 0; j < n; ++j)
        {
            const float s = float(j) * a + b;
            const float r2 = 1.0f + s * s + t * t;
            // Proportional to the solid angle of the texel seen from the cube's centre: near 4 in
            // the middle of a face, about 0.77 towards a corner. The texel area is left out
            // because the sum is divided by total later.
            const float weight = 4.0f / (r2 * std::sqrt(r2));
            total += weight;
            Vector3f d(direction.x + s * u.x + t * v.x, direction.y + s * u.y + t * v.y,
                       direction.z + s * u.z + t * v.z);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float x = d.x / length, y = d.y / length, z = d.z / length;
            // Real spherical harmonics of bands 0 to 2, valid for a unit vector only, hence the
            // division by length. Order and signs (1 is -y, 2 is z, 3 is -x) have to match the
            // normalization factors applied below.
            const float basis[9] = {0.2820948f,
                                    -0.48860252f * y,
                                    0.48860252f * z,
                                    -0.48860252f * x,
                                    1.0925485f * x * y,
                                    -1.0925485f * y * z,
                                    0.9461747f * (z * z - 0.33333334f),
                                    -1.0925485f * x * z,
                                    0.54627424f * (x * x - y * y)};
            const Texel* texel = texels + (size_t(i) * size_t(n) + size_t(j)) * 4;
            for (int channel = 0; channel < 3; ++channel)
            {
                // Texels are alpha, red, green, blue.
                const float value = float(texel[channel + 1]) * texelScale;
                // In linear space the intensity acts on the gamma value: 0.25 at intensity 2
                // becomes 0.537, then 1.074, then about 1.17, not 0.5.
                const float c =
                    linear ? GammaToLinear(LinearToGamma(value) * intensity) : GammaToLinear(value * intensity);
                for (int k = 0; k < 9; ++k)
                    face.GetCoefficient(channel, k) += c * weight * basis[k];
            }
        }
    }
    const float* factors = GetSphericalHarmonicsNormalization();
    for (int channel = 0; channel < 3; ++channel)
        for (int k = 0; k < 9; ++k)
            face.GetCoefficient(channel, k) *= factors[k];
    // 4 pi over the weight of six such faces. One face contributes a sixth of the sphere, so the
    // probe is complete only after six calls.
    probe.AddWeighted(face, 12.566371f / (total * 6.0f));
}

// The type check has to come before the static_cast. This early return clears the probe itself, as
// ComputeSkyboxAmbientProbe, which otherwise does so, is not reached.
bool InstalledSkyboxProbe(Object& material, SphericalHarmonicsL2& probe, float intensity)
{
    if (!material.IsDerivedFrom(ClassID(Material)))
    {
        probe.SetZero();
        return false;
    }
    return ComputeSkyboxAmbientProbe(static_cast<Quelt::Material*>(&material), probe, intensity);
}

void InstallSkyboxProbe(void*)
{
    SetSkyboxAmbientProbeFunction(&InstalledSkyboxProbe);
}

void RemoveSkyboxProbe(void*)
{
    SetSkyboxAmbientProbeFunction(nullptr);
}

// Passes both callbacks on during static initialisation; the second puts the hook back to null.
StaticInitCleanupRegistrar gSkyboxProbeRegistrar(&InstallSkyboxProbe, &RemoveSkyboxProbe, 0);

// With the axes as rows, the matrix takes world directions into the face's view. For +X, the world
// vector (1, 0, 0) becomes (0, 0, -1), straight ahead. There is no translation, so the skybox is
// seen from the origin.
Matrix4x4f BasisTransposed(const FaceBasis& face)
{
    Matrix4x4f m = Matrix4x4f::identity;
    const Vector3f* rows[3] = {&face.u, &face.v, &face.w};
    for (int row = 0; row < 3; ++row)
    {
        m.Get(row, 0) = rows[row]->x;
        m.Get(row, 1) = rows[row]->y;
        m.Get(row, 2) = rows[row]->z;
    }
    return m;
}
} // namespace

// An index outside 0 to 5 gives -1, which is not a usable pass.
int GetSkyboxPassForCubeFace(int face)
{
    return face >= 0 && face < 6 ? kFacePasses[face] : -1;
}

void AddCubeFaceToSHFloat(const float* texels, int size, const Vector3f& u, const Vector3f& v,
                          const Vector3f& direction, float texelScale, float intensity, bool linear,
                          SphericalHarmonicsL2& probe)
{
    AddCubeFace(texels, size, u, v, direction, texelScale, intensity, linear, probe);
}

// texelScale has to bring 0..255 down to 0..1, since the curves treat 1 as white.
void AddCubeFaceToSHByte(const uint8_t* texels, int size, const Vector3f& u, const Vector3f& v,
                         const Vector3f& direction, float texelScale, float intensity, bool linear,
                         SphericalHarmonicsL2& probe)
{
    AddCubeFace(texels, size, u, v, direction, texelScale, intensity, linear, probe);
}

bool ComputeSkyboxAmbientProbe(Quelt::Material* skybox, SphericalHarmonicsL2& probe, float intensity)
{
    // Cleared before the null test, so a failed call never leaves old coefficients;
    // RenderSkyboxToSH only adds to the probe.
    probe.SetZero();
    if (skybox == nullptr)
        return false;
    return RenderSkyboxToSH(*skybox, 128, probe, intensity, nullptr);
}

namespace
{
// Draws the skybox into the six cube faces, one temporary render target of
// faceSize squared, and hands each face's read-back (rows top first) to the
// visitor with the face index and whether its texels are floats.
template <class Visit> bool RenderSkyboxFaces(Quelt::Material& skybox, int faceSize, bool* isHDR, Visit visit)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The device is fetched only after it is known to exist. Sizes below 2 are refused for both
    // visitors, although only the harmonics need two samples per axis.
    if (!caps.hasRenderToTexture || !IsGfxDeviceCreated() || GetRenderBufferManager() == nullptr || faceSize < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    // Lives until the function returns, so the early exits below also pass through its destructor.
    const DeviceFrameScope frame(device);
    if (!frame.CanDraw())
        return false;
    RenderBufferManager& pool = *GetRenderBufferManager();
    RenderTexture* target = nullptr;
    TextureFormat imageFormat = kTexFormatARGBFloat;
    if (caps.supportsRenderTextureFormat[kRenderTextureFormatARGBFloat])
        target = pool.GetTempBuffer(faceSize, faceSize, 1, kRenderTextureFormatARGBFloat, 0, 0, 1);
    // Reached when float targets are unsupported or the pool gave none. imageFormat changes along
    // with the target because the visitors choose their texel type from it.
    if (target == nullptr)
    {
        imageFormat = kTexFormatARGB32;
        target = pool.GetTempBuffer(faceSize, faceSize, 1, kRenderTextureFormatARGB32, 0, 0, 1);
    }
    if (target == nullptr)
        return false;
    // Written only once a target exists; after a false return the caller's flag is unchanged.
    if (isHDR != nullptr)
        *isHDR = imageFormat == kTexFormatARGBFloat;

    RenderTexture* previousTarget = RenderTexture::GetActive();
    {
        GfxDeviceMatrixState savedMatrices(device);
        Image image(faceSize, faceSize, imageFormat);
        RenderTexture::SetActive(target, 0, -1, 0);
        device.SetUserBackfaceMode(true);
        Matrix4x4f projection;
        // 90 degrees at aspect 1 puts the face edges at exactly s, t = -1 and 1, the range
        // AddCubeFace samples.
        projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
        device.SetProjectionMatrix(projection);

        // The default stands when settings, light, game object or transform is absent. Otherwise
        // the light's local -Z is turned into world space; w = 0 below marks a direction, not a
        // position.
        Vector3f sun(0, 0, -1);
        RenderSettings* settings = GetRenderSettingsPtr();
        if (Quelt::Component* light = settings != nullptr ? settings->GetSun() : nullptr)
            if (light->GetGameObjectPtr() != nullptr)
                if (Transform* transform = light->GetGameObject().QueryComponentTransform())
                    sun = transform->TransformDirection(sun);
        SetBuiltinVectorByName("_WorldSpaceLightPos0", Vector4f(sun.x, sun.y, sun.z, 0.0f));
        // Black, so shader terms scaled by this colour vanish from the capture.
        SetBuiltinVectorByName("_LightColor0", Vector4f(0, 0, 0, 0));

        const bool sixSided = skybox.GetPassCount() == 6;
        for (int f = 0; f < 6; ++f)
        {
            device.SetViewMatrix(BasisTransposed(kFaces[f]));
            device.SetWorldMatrix(Matrix4x4f::identity);
            // All faces share one target; without the clear, the previous face would remain
            // wherever the skybox draws nothing.
            device.Clear(7, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
            if (sixSided)
                DrawSkyboxSixSidedFace(skybox, kFacePasses[f]);
            else
                DrawSkyboxSphere(skybox);
            device.ReadbackImage(image, 0, 0, faceSize, faceSize, 0, 0);
            // AddCubeFace ties row 0 to the lowest t, so the row order must not vary with the
            // device's texcoord convention.
            if (!caps.usesBottomUpTexcoords)
                image.FlipVertically();
            // The image is overwritten by the next face, so the visitor must use the texels before
            // it returns.
            visit(f, image.GetImageData(), imageFormat == kTexFormatARGBFloat);
        }
        device.SetUserBackfaceMode(false);
    }
    // The old target becomes active again before the temporary one goes back to the pool, where it
    // may be reused.
    RenderTexture::SetActive(previousTarget, 0, -1, 0);
    pool.ReleaseTempBuffer(target);
    return true;
}
} // namespace

// Adds to what the probe already holds, so the caller clears it first when it wants the skybox
// alone.
bool RenderSkyboxToSH(Quelt::Material& skybox, int faceSize, SphericalHarmonicsL2& probe, float intensity, bool* isHDR)
{
    const bool linearSpace = GetActiveColorSpace() == kLinearColorSpace;
    return RenderSkyboxFaces(skybox, faceSize, isHDR,
                             [&](int f, const uint8_t* texels, bool isFloat)
                             {
                                 const FaceBasis& face = kFaces[f];
                                 const Vector3f direction(-face.w.x, -face.w.y, -face.w.z);
                                 // Byte texels are taken as gamma values in either colour space,
                                 // hence the fixed false in their branch.
                                 if (isFloat)
                                     AddCubeFaceToSHFloat(reinterpret_cast<const float*>(texels), faceSize, face.u,
                                                          face.v, direction, 1.0f, intensity, linearSpace, probe);
                                 else
                                     AddCubeFaceToSHByte(texels, faceSize, face.u, face.v, direction, 1.0f / 255.0f,
                                                         intensity, false, probe);
                             });
}

// buffer must have room for all six faces. At resolution 2, face 3 starts at float 3 * 4 * 4 = 48.
// Colour moves to the front of the texel, and the source alpha is dropped in favour of 1.
void ConvertFloatFaceToEnvironment(int face, const float* texels, int resolution, float* buffer, float intensity,
                                   bool linearSpace)
{
    const size_t count = size_t(resolution) * size_t(resolution);
    float* out = buffer + size_t(face) * count * 4;
    for (size_t i = 0; i < count; ++i)
    {
        // Texels are alpha, red, green, blue.
        const float* texel = texels + i * 4;
        for (int c = 0; c < 3; ++c)
        {
            const float value = texel[c + 1];
            out[i * 4 + size_t(c)] =
                linearSpace ? GammaToLinear(LinearToGamma(value) * intensity) : GammaToLinear(value * intensity);
        }
        out[i * 4 + 3] = 1.0f;
    }
}

bool RenderSkyboxCube(Quelt::Material& skybox, int resolution, float* buffer, float intensity, bool* floatOutput)
{
    if (buffer == nullptr)
        return false;
    const bool linearSpace = GetActiveColorSpace() == kLinearColorSpace;
    return RenderSkyboxFaces(skybox, resolution, floatOutput,
                             [&](int f, const uint8_t* texels, bool isFloat)
                             {
                                 if (isFloat)
                                     ConvertFloatFaceToEnvironment(f, reinterpret_cast<const float*>(texels),
                                                                   resolution, buffer, intensity, linearSpace);
                                 else
                                     ConvertByteFaceToEnvironment(f, texels, resolution, buffer, intensity);
                             });
}
