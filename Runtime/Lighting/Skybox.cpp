/*
 * Chooses the skybox material for a camera and draws it with the camera's skybox matrices, either
 * as six cube faces or as a sphere. RenderSkybox sets the matrices first, then the built-in light
 * values, and then picks the shape from the shader's passes. Both shapes fetch a lazily built
 * vertex buffer from file-level state and share one draw helper that fills in missing vertex
 * channels. The camera code reaches all this through two installed callbacks. The shared buffers
 * and counts have no lock.
 */
#include "Runtime/Lighting/Skybox.h"
#include "Runtime/GfxDevice/DrawListRecorder.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/MeshBuffers.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/GfxDevice/VertexData.h"
#include "Runtime/Lighting/GlobalShaderState.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/ReflectionProbeManager.h"
#include "Runtime/Lighting/LightingServices.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraSkybox.h"
#include "Runtime/Rendering/ProjectionServices.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cmath>
#include <vector>

QUELT_REGISTER_CORE_CLASS(Skybox, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(Skybox)

namespace
{
// Position, colour, first texture coordinate.
const uint32_t kSkyboxChannels = 0xD;
const uint32_t kWhite = 0xFFFFFFFFu;

// The layout has to match the vertex format made from kSkyboxChannels, since the array is uploaded
// as raw bytes: 12 for position, 4 for colour and 8 for the texture coordinate.
struct CubeVertex
{
    float position[3];
    uint32_t color;
    float texcoord[2];
};
static_assert(sizeof(CubeVertex) == 24, "cube vertices are 24 bytes");

struct Corner
{
    float x, y, z, u, v;
};
// Per face (in pass order +Z, -Z, +X, -X, +Y, -Y) the corners a, b, c, d.
const Corner kCubeFaces[6][4] = {
    {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}},
    {{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}},
    {{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}},
    {{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}},
    {{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}},
};

// Buffers are owned here and rebuilt after a release or a device loss. The two formats come from
// the format manager, are cached on first use and are not touched by ReleaseSkyboxBuffers.
GfxBuffer* gCubeBuffer = nullptr;
GfxBuffer* gSphereBuffer = nullptr;
size_t gSphereVertexCount = 0;
MeshVertexFormat* gCubeFormat = nullptr;
MeshVertexFormat* gSphereFormat = nullptr;

MeshVertexFormat& CubeFormat()
{
    if (gCubeFormat == nullptr)
        gCubeFormat = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kSkyboxChannels);
    return *gCubeFormat;
}

MeshVertexFormat& SphereFormat()
{
    if (gSphereFormat == nullptr)
    {
        VertexChannelsLayout formats = kDefaultVertexChannelsLayout;
        // The sphere's texture coordinate is a direction with three components, so the size is set
        // before the layout assigns offsets: 12 + 4 + 12 gives the 28 bytes of SkyboxSphereVertex.
        formats.channels[kShaderChannelTexCoord0].dimension = 3;
        ChannelInfo channels[kShaderChannelCount] = {};
        LayoutChannelsInOneStream(kSkyboxChannels, formats, channels);
        gSphereFormat = GetMeshVertexFormatManager().GetMeshVertexFormat(channels);
    }
    return *gSphereFormat;
}

// The buffer when it is usable; a lost one is deleted and forgotten.
GfxBuffer* UsableBuffer(GfxBuffer*& buffer)
{
    // The pointer is taken by reference so that the global itself is cleared, which makes the
    // getters below build a new buffer.
    if (buffer != nullptr && buffer->IsLost())
    {
        GetGfxDevice().DeleteBuffer(buffer);
        buffer = nullptr;
    }
    return buffer;
}

GfxBuffer* GetCubeBuffer()
{
    if (UsableBuffer(gCubeBuffer) != nullptr)
        return gCubeBuffer;
    CubeVertex vertices[36];
    int n = 0;
    // Each face becomes the triangles a, b, c and a, c, d, so face f fills vertices 6f to 6f + 5.
    // DrawSkyboxSixSidedFace relies on this order to find its range.
    for (const auto& face : kCubeFaces)
        for (int corner : {0, 1, 2, 0, 2, 3})
        {
            const Corner& c = face[corner];
            vertices[n++] = CubeVertex{{c.x, c.y, c.z}, kWhite, {c.u, c.v}};
        }
    GfxDevice& device = GetGfxDevice();
    gCubeBuffer = device.CreateVertexBuffer();
    // If creation fails the global stays null: the caller draws nothing and the next call tries
    // again.
    if (gCubeBuffer != nullptr)
        device.UpdateBuffer(gCubeBuffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
    return gCubeBuffer;
}

GfxBuffer* GetSphereBuffer()
{
    if (UsableBuffer(gSphereBuffer) != nullptr)
        return gSphereBuffer;
    std::vector<SkyboxSphereVertex> vertices(kSkyboxSphereVertexCount);
    // The count is stored along with the buffer because DrawSkyboxSphere takes its draw range from
    // it; it is valid only after this function has built the sphere.
    gSphereVertexCount = GenerateSkyboxSphere(vertices.data(), vertices.size());
    GfxDevice& device = GetGfxDevice();
    gSphereBuffer = device.CreateVertexBuffer();
    if (gSphereBuffer != nullptr)
        device.UpdateBuffer(gSphereBuffer, kGfxBufferUsageStatic, 1, gSphereVertexCount * sizeof(SkyboxSphereVertex),
                            vertices.data(), 0);
    return gSphereBuffer;
}

void Draw(GfxBuffer& buffer, uint32_t stride, uint32_t first, uint32_t count, MeshVertexFormat& format,
          const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    MeshBuffers buffers;
    buffers.vertexStreams[0].buffer = &buffer;
    buffers.vertexStreams[0].stride = stride;
    buffers.vertexStreamCount = 1;
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = first;
    range.vertexCount = count;
    // Channels the pass reads and the buffer lacks come from the device's
    // default streams.
    const uint32_t wanted = channels.GetSourceMap();
    // Has to come before the draw, as it may append streams to buffers. A pass that reads normals,
    // for instance, draws the cube with a second stream beside the cube's own.
    AddDefaultVertexStreamsForRange(device, buffers, range, wanted, format.GetChannelMask());
    if (IsDrawListRecording())
        NoteDrawListDraw(nullptr);
    device.DrawBuffers(nullptr, buffers.vertexStreams, buffers.vertexStreamCount, &range, 1,
                       format.GetVertexDeclaration(wanted), channels);
}

// Sets shader even when it returns null, so callers can go on to use it. A null result covers a
// material with no shader, a shader with no runtime form and one with no subshaders.
ShaderLang::SubShader* ActiveSubShader(Quelt::Material& material, Shader*& shader)
{
    shader = material.GetShader();
    ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    return &runtime->GetActiveSubShader();
}

// Normalised midpoint.
Vector3f Middle(const Vector3f& a, const Vector3f& b)
{
    // The two points must not be opposite each other, or the length is zero. Dividing by it moves
    // the midpoint of a chord out to the unit sphere.
    Vector3f m((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    const float length = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
    return Vector3f(m.x / length, m.y / length, m.z / length);
}

struct Triangle
{
    Vector3f q[3];
};

float DistanceSquared(const Vector3f& a, const Vector3f& b)
{
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Cuts one triangle into three by halving only its two steeper edges, which adds rows near the
// horizon without adding points along them. The input's winding is kept in all three results.
void SplitSkyboxHorizonTriangle(const Triangle& t, std::vector<Triangle>& out)
{
    const float y0 = t.q[0].y, y1 = t.q[1].y, y2 = t.q[2].y;
    // Height differences of the edges facing corners 0, 1 and 2. The corner whose two edges both
    // exceed the third becomes the apex, leaving the most level edge as p to q. Heights 0, 0 and
    // 0.2 give a = b = 0.2 and c = 0, so corner 2 is the apex. Ties fall to corner 1.
    const float a = std::fabs(y1 - y2), b = std::fabs(y2 - y0), c = std::fabs(y1 - y0);
    Vector3f apex, p, q;
    if (a > c && b > c)
    {
        apex = t.q[2];
        p = t.q[0];
        q = t.q[1];
    }
    else if (c > a && b > a)
    {
        apex = t.q[0];
        p = t.q[1];
        q = t.q[2];
    }
    else
    {
        apex = t.q[1];
        p = t.q[2];
        q = t.q[0];
    }
    const Vector3f mp = Middle(p, apex), mq = Middle(q, apex);
    out.push_back(Triangle{{apex, mp, mq}});
    // What remains below the apex is a four-sided piece, cut along its shorter diagonal to avoid
    // thin triangles.
    if (DistanceSquared(mq, p) > DistanceSquared(mp, q))
    {
        out.push_back(Triangle{{mp, p, q}});
        out.push_back(Triangle{{mq, mp, q}});
    }
    else
    {
        out.push_back(Triangle{{mq, mp, p}});
        out.push_back(Triangle{{mq, p, q}});
    }
}
} // namespace

Quelt::Material* Skybox::GetMaterial() const
{
    // The reference is typed as MaterialReference, so it is resolved as a plain object and its
    // class checked before the cast.
    Object* object = PPtrBase::Dereference(m_CustomSkybox.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(Material)) ? static_cast<Quelt::Material*>(object)
                                                                         : nullptr;
}

void Skybox::SetMaterial(Quelt::Material* material)
{
    // Only the instance ID is stored, 0 for none; the component does not own the material.
    m_CustomSkybox.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0);
}

// Starts from the eight faces of an octahedron, refines them evenly, then refines again near the
// horizon. Returns the number of vertices written, which is less than the whole sphere when
// capacity runs out.
size_t GenerateSkyboxSphere(SkyboxSphereVertex* out, size_t capacity)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Triangle> triangles = {{{up, nz, px}},   {{up, px, pz}},   {{up, pz, nx}},   {{up, nx, nz}},
                                       {{down, px, nz}}, {{down, pz, px}}, {{down, nx, pz}}, {{down, nz, nx}}};
    // Each pass replaces a triangle by its three corner pieces and its middle piece, all wound
    // like the original: 8, 32, 128, then 512 triangles.
    for (int pass = 0; pass < 3; ++pass)
    {
        std::vector<Triangle> next;
        next.reserve(triangles.size() * 4);
        for (const Triangle& t : triangles)
        {
            const Vector3f m01 = Middle(t.q[0], t.q[1]), m12 = Middle(t.q[1], t.q[2]), m02 = Middle(t.q[0], t.q[2]);
            next.push_back(Triangle{{t.q[0], m01, m02}});
            next.push_back(Triangle{{m01, t.q[1], m12}});
            next.push_back(Triangle{{m12, m02, m01}});
            next.push_back(Triangle{{t.q[2], m02, m12}});
        }
        triangles.swap(next);
    }
    // The second pass works on the first one's output, so triangles closest to the horizon are
    // split twice. Each split adds two triangles; 584 splits over both passes take 512 to 1680,
    // which is 5040 vertices.
    for (float threshold : {0.5f, 0.25f})
    {
        std::vector<Triangle> next;
        for (const Triangle& t : triangles)
        {
            const float top = std::fmax(std::fabs(t.q[0].y), std::fmax(std::fabs(t.q[1].y), std::fabs(t.q[2].y)));
            // Only a triangle lying wholly within the band, above or below the horizon, is split;
            // a corner exactly at the threshold still counts as inside.
            if (top > threshold)
                next.push_back(t);
            else
                SplitSkyboxHorizonTriangle(t, next);
        }
        triangles.swap(next);
    }
    size_t n = 0;
    for (const Triangle& t : triangles)
        for (const Vector3f& v : t.q)
        {
            // A full buffer ends the output at once, even in the middle of a triangle.
            if (n == capacity)
                return n;
            out[n++] = SkyboxSphereVertex{{v.x, v.y, v.z}, kWhite, {v.x, v.y, v.z}};
        }
    return n;
}

void SetupSkyboxLighting()
{
    // These values stand when there is no sun or it has no game object: black light from (0, 0,
    // -1).
    Vector4f colour(0, 0, 0, 0);
    Vector3f direction(0, 0, -1);
    RenderSettings* settings = GetRenderSettingsPtr();
    Quelt::Component* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (sun != nullptr && sun->GetGameObjectPtr() != nullptr)
    {
        if (Transform* transform = sun->GetGameObject().QueryComponentTransform())
            direction = transform->TransformDirection(Vector3f(0, 0, -1));
        ReflectionProbeManager* probes = GetReflectionProbeManagerPtr();
        const Light* light = sun->IsDerivedFrom(ClassID(Light)) ? static_cast<const Light*>(sun) : nullptr;
        // Direction and colour are decided separately. A sun that is not a Light, or any sun while
        // a reflection probe is rendering, still sets the direction but leaves the colour black.
        if ((probes == nullptr || probes->renderingNesting == 0) && light != nullptr)
        {
            // Already multiplied by intensity and converted for the active colour space by
            // SharedLightData::Precalc, so it must not be converted again.
            const ColorRGBAf& shading = light->GetLightData().m_FinalColor;
            colour = Vector4f(shading.r, shading.g, shading.b, shading.a);
        }
    }
    SetBuiltinVectorByName("_LightColor0", colour);
    // A w of 0 marks a direction rather than a position.
    SetBuiltinVectorByName("_WorldSpaceLightPos0", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    // No vertex lights and a zero probe.
    for (int i = 0; i < 4; ++i)
    {
        static const char* const kLightColors[4] = {"quelt_LightColor0", "quelt_LightColor1", "quelt_LightColor2",
                                                    "quelt_LightColor3"};
        SetBuiltinVectorByName(kLightColors[i], Vector4f(0, 0, 0, 0));
    }
    static const char* const kSHNames[7] = {"quelt_SHAr", "quelt_SHAg", "quelt_SHAb", "quelt_SHBr",
                                            "quelt_SHBg", "quelt_SHBb", "quelt_SHC"};
    for (const char* name : kSHNames)
        SetBuiltinVectorByName(name, Vector4f(0, 0, 0, 0));
}

// The face number selects both the pass and the vertex range, so pass 2 draws the +X face from
// vertices 12 to 17. The face is skipped when its pass is not a normal one or cannot be set.
void DrawSkyboxSixSidedFace(Quelt::Material& material, int face)
{
    if (face < 0 || face > 5)
        return;
    GfxBuffer* buffer = GetCubeBuffer();
    Shader* shader = nullptr;
    ShaderLang::SubShader* subShader = ActiveSubShader(material, shader);
    if (buffer == nullptr || subShader == nullptr || face >= subShader->GetPassCount())
        return;
    ShaderLang::Pass* pass = subShader->GetPass(face);
    if (pass->GetKind() != ShaderLang::kPassKindNormal)
        return;
    const ChannelAssigns* channels = material.SetPassFast(pass, CreateSharedPassContext(), shader, face, true);
    if (channels == nullptr)
        return;
    Draw(*buffer, sizeof(CubeVertex), uint32_t(6 * face), 6, CubeFormat(), *channels);
}

void DrawSkyboxSphere(Quelt::Material& material)
{
    // Fetched before anything else because this call also fills gSphereVertexCount, which the
    // draws below use.
    GfxBuffer* buffer = GetSphereBuffer();
    Shader* shader = nullptr;
    ShaderLang::SubShader* subShader = ActiveSubShader(material, shader);
    if (buffer == nullptr || subShader == nullptr)
        return;
    for (int i = 0; i < subShader->GetPassCount(); ++i)
    {
        ShaderLang::Pass* pass = subShader->GetPass(i);
        const ShaderLang::PassType type = pass->GetPassType();
        // Shadow casters, additive light passes and other kinds are passed over. Every remaining
        // pass draws the full sphere again, so a shader with two eligible passes costs two draws.
        if ((type != ShaderLang::kPassAlways && type != ShaderLang::kPassVertex &&
             type != ShaderLang::kPassForwardBase) ||
            pass->GetKind() != ShaderLang::kPassKindNormal)
            continue;
        if (const ChannelAssigns* channels = material.SetPassFast(pass, CreateSharedPassContext(), shader, i, true))
            Draw(*buffer, sizeof(SkyboxSphereVertex), 0, uint32_t(gSphereVertexCount), SphereFormat(), *channels);
    }
}

void ReleaseSkyboxBuffers()
{
    // Without a device there is nothing to delete the buffers with, so the pointers are just
    // forgotten. Calling this again is harmless, and the next draw rebuilds what it needs.
    if (IsGfxDeviceCreated())
    {
        if (gCubeBuffer != nullptr)
            GetGfxDevice().DeleteBuffer(gCubeBuffer);
        if (gSphereBuffer != nullptr)
            GetGfxDevice().DeleteBuffer(gSphereBuffer);
    }
    gCubeBuffer = gSphereBuffer = nullptr;
    gSphereVertexCount = 0;
}

void Skybox::RenderSkybox(Quelt::Material* material, const Camera& camera)
{
    if (material == nullptr || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    // Lives until the function returns, so its scope covers the skybox matrices set below and
    // every draw made with them.
    GfxDeviceMatrixState saved(device);
    if (camera.GetStereoEnabled())
        camera.SetupStereoSkyboxMatrices(device);
    else
        camera.SetupSkyboxMatrices(device);
    SetupSkyboxLighting();
    Shader* shader = nullptr;
    ShaderLang::SubShader* subShader = ActiveSubShader(*material, shader);
    ShaderLang::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // A usable subshader implies a runtime shader, so the null test on subShader also protects the
    // use of runtime. Six passes alone are not enough: if the shader uses lighting passes it goes
    // to the sphere.
    if (subShader != nullptr && material->GetPassCount() == 6 && !runtime->UsesVertexForwardOrPrepass())
        for (int face = 0; face < 6; ++face)
            DrawSkyboxSixSidedFace(*material, face);
    else
        DrawSkyboxSphere(*material);
}

Quelt::Material* GetCameraSkyboxMaterial(const Camera& camera)
{
    // Each failed step falls through to the scene's material: no game object, no Skybox component,
    // a disabled one, or one whose material does not resolve.
    if (camera.GetGameObjectPtr() != nullptr)
        if (Skybox* skybox = camera.GetGameObject().QueryComponent<Skybox>())
            if (skybox->GetEnabled())
                if (Quelt::Material* material = skybox->GetMaterial())
                    return material;
    RenderSettings* settings = GetRenderSettingsPtr();
    Object* material = settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
    return material != nullptr && material->IsDerivedFrom(ClassID(Material)) ? static_cast<Quelt::Material*>(material)
                                                                             : nullptr;
}

void RenderCameraSkybox(const Camera& camera)
{
    // A camera without any material needs no test here, as RenderSkybox ignores null.
    if (camera.GetClearFlags() == Camera::kSkybox)
        Skybox::RenderSkybox(GetCameraSkyboxMaterial(camera), camera);
}

namespace
{
bool CameraHasSkyboxMaterial(const Camera& camera)
{
    return GetCameraSkyboxMaterial(camera) != nullptr;
}

// Unlike RenderCameraSkybox this does not look at the clear flags; the choice to draw is left to
// the caller of the hook.
void DrawCameraSkybox(Camera& camera)
{
    Skybox::RenderSkybox(GetCameraSkyboxMaterial(camera), camera);
}
} // namespace

// Hands the camera code two plain function pointers, so it can ask for and draw a skybox without
// calling this code by name.
void InstallCameraSkyboxHooks()
{
    CameraSkyboxHooks hooks;
    hooks.hasMaterial = &CameraHasSkyboxMaterial;
    hooks.draw = &DrawCameraSkybox;
    SetCameraSkyboxHooks(hooks);
}

void RemoveCameraSkyboxHooks()
{
    SetCameraSkyboxHooks(CameraSkyboxHooks());
}
