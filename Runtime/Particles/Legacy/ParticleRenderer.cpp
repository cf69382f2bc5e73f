/*
 * Turns the particles of a legacy emitter into view-space quads and draws them from one dynamic
 * geometry chunk. UpdateRenderer shows or hides the renderer and marks its bounds, and
 * UpdateTransformInfo derives the local and world boxes from the emitter's frame info. At draw
 * time Render gathers camera, size limit and animation state into LegacyQuadSettings, sorts the
 * emitter's array if the mode asks for it, and lets BuildLegacyParticleQuads fill the chunk. The
 * view matrix must be in the settings before the sort and the build, since both work through it.
 */
#include "Runtime/Particles/Legacy/ParticleRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshVertexFormat.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

namespace
{
// Position, normal, colour and the first texture coordinate.
const uint32_t kLegacyParticleChannels = kParticleQuadChannelMask;
// Half the diagonal of a square of side 1: the corners of a square of size s lie s * 0.7071 from
// its centre, however it is turned.
const float kHalfSqrt2 = 0.70710677f;

// One quad in view space. For an unturned billboard the order is top left, top right, bottom
// right, bottom left; WriteQuad ties texture corners to these indices.
struct Corners
{
    Vector3f c[4];
};

inline void WriteQuad(ParticleVertex* v, const Corners& q, ColorRGBA32 color, float u0, float v0, float u1, float v1)
{
    const float uv[4][2] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
    for (int i = 0; i < 4; ++i)
    {
        v[i].position = q.c[i];
        v[i].normal = Vector3f(0, 0, 1);
        v[i].color = color;
        v[i].uv[0] = uv[i][0];
        v[i].uv[1] = uv[i][1];
    }
}

// View space looks down negative z, so Render passes a negative sizeA for perspective. With sizeA
// -0.5 and sizeB 0, a particle at z = -10 is held to a size of 5, while one of size 3 keeps its
// own.
inline float Limit(const LegacyQuadSettings& s, float size, float z)
{
    return std::min(size, s.sizeA * z + s.sizeB);
}

// Mode 1 and 3 streaks; forward is mode 1.
Corners Streak(const Particle& p, const LegacyQuadSettings& s, bool forward)
{
    const Matrix4x4f& m = s.viewMatrix;
    const Vector3f relV = p.velocity - s.cameraVelocity * s.cameraVelocityScale;
    const float sq = SqrMagnitude(relV);
    // Dividing by the speed makes the streak's length size * lengthScale + speed * velocityScale.
    // Size 0.5, lengthScale 2, speed 4 and velocityScale 0.25 give k = 0.5 and a length of 2. A
    // particle almost at rest gets k = 0, which avoids the division and puts both ends on the
    // particle.
    const float k = sq > 0.00001f ? p.size * s.lengthScale / std::sqrt(sq) + s.velocityScale : 0.0f;
    const Vector3f q = forward ? p.position + relV * k : p.position - relV * k;
    const Vector3f pv = m.MultiplyPoint3(p.position);
    const Vector3f qv = m.MultiplyPoint3(q);
    float nx, ny;
    if (forward)
    {
        // The width runs at right angles to the streak as seen in the view's xy plane. If both
        // ends coincide there, x stands in as the direction so that the division by len stays
        // defined.
        float dx = qv.x - pv.x, dy = qv.y - pv.y;
        if (dx * dx + dy * dy < 0.00001f)
        {
            dx = 1.0f;
            dy = 0.0f;
        }
        const float len = std::sqrt(dx * dx + dy * dy);
        nx = -dy / len;
        ny = dx / len;
    }
    else
    {
        // The cross product is the normal of the plane through the eye and the streak, and its xy
        // part gives the width direction. A streak pointing straight at the eye, or one without
        // length, spans no such plane; its width becomes zero and the quad collapses.
        const Vector3f cr = Cross(pv, pv - qv);
        const float len = std::sqrt(cr.x * cr.x + cr.y * cr.y);
        nx = len != 0.0f ? cr.x / len : 0.0f;
        ny = len != 0.0f ? cr.y / len : 0.0f;
        if (cr.x == 0.0f && cr.y == 0.0f)
            nx = ny = 0.0f;
    }
    // The far end's depth sets the width of both ends, so the streak does not taper in view space.
    const float w = Limit(s, p.size, qv.z) * 0.5f;
    Corners c;
    c.c[0] = Vector3f(pv.x + w * nx, pv.y + w * ny, pv.z);
    c.c[1] = Vector3f(qv.x + w * nx, qv.y + w * ny, qv.z);
    c.c[2] = Vector3f(qv.x - w * nx, qv.y - w * ny, qv.z);
    c.c[3] = Vector3f(pv.x - w * nx, pv.y - w * ny, pv.z);
    return c;
}
} // namespace

namespace
{
// The frame follows the share of energy used up. With 8 frames and 2 cycles totalFrames is 16, so
// a particle with 3 of 4 energy left is at 0.25 * 16 = frame 4. The modulo repeats the table for
// further cycles and keeps the index inside it. Without a table the whole texture is used.
inline void FrameUV(const Particle& p, const LegacyQuadSettings& s, float& u0, float& v0, float& u1, float& v1)
{
    u0 = 0.0f;
    v0 = 0.0f;
    u1 = 1.0f;
    v1 = 1.0f;
    if (s.uvFrameCount <= 0)
        return;
    float t = p.startEnergy != 0.0f ? p.energy / p.startEnergy : 0.0f;
    // Written so that NaN ends up as 0 just like a negative ratio; the integer conversion below
    // needs a finite value.
    t = t >= 0.0f ? std::min(t, 1.0f) : 0.0f;
    // float(totalFrames) can round up to 2147483648, one more than an int holds, hence the step
    // through int64_t.
    const uint32_t index = uint32_t(int64_t((1.0f - t) * float(s.totalFrames))) % uint32_t(s.uvFrameCount);
    const Rectf& r = s.uvFrames[index];
    u0 = r.x;
    v0 = r.y;
    u1 = r.x + r.width;
    v1 = r.y + r.height;
}

// Unturned billboards, the common case: no sine or cosine; the index of the
// first turned particle (count when none).
size_t UnturnedBillboards(const Particle* particles, size_t count, const LegacyQuadSettings& s, ParticleVertex* out)
{
    const Matrix4x4f& m = s.viewMatrix;
    const Vector3f normal(0, 0, 1);
    for (size_t i = 0; i < count; ++i)
    {
        const Particle& p = particles[i];
        // The negated equality makes a NaN rotation count as turned. The quads before i are
        // already written, and BuildLegacyParticleQuads carries on from i.
        if (!(p.rotation == 0.0f))
            return i;
        const Vector3f c = m.MultiplyPoint3(p.position);
        // Has to stay the same formula as Limit, or sizes would differ between these quads and
        // those of the general loop.
        const float h = std::min(p.size, s.sizeA * c.z + s.sizeB) * 0.5f;
        float u0, v0, u1, v1;
        FrameUV(p, s, u0, v0, u1, v1);
        ColorRGBA32 color = p.color;
        if (s.swapRedBlue)
            std::swap(color.r, color.b);
        ParticleVertex* v = out + 4 * i;
        v[0] = ParticleVertex{Vector3f(c.x - h, c.y + h, c.z), normal, color, {u0, v1}};
        v[1] = ParticleVertex{Vector3f(c.x + h, c.y + h, c.z), normal, color, {u1, v1}};
        v[2] = ParticleVertex{Vector3f(c.x + h, c.y - h, c.z), normal, color, {u1, v0}};
        v[3] = ParticleVertex{Vector3f(c.x - h, c.y - h, c.z), normal, color, {u0, v0}};
    }
    return count;
}
} // namespace

// Billboards start in UnturnedBillboards, and the general loop takes over at the first turned
// particle; the other modes use the loop from particle 0. Each pass fills one Corners by mode,
// then adds frame and colour the same way for every mode. The room at out must hold 4 * count
// vertices.
void BuildLegacyParticleQuads(const Particle* particles, size_t count, const LegacyQuadSettings& s, ParticleVertex* out)
{
    const Matrix4x4f& m = s.viewMatrix;
    // Sorted billboards differ only in particle order, which Render settles before the build.
    int mode = s.mode;
    if (mode == kLegacySortedBillboard)
        mode = kLegacyBillboard;
    Vector3f axisA(0, 0, 0), axisB(0, 0, 0);
    if (mode == kLegacyHorizontalBillboard)
    {
        axisA = Vector3f(0, 0, 1);
        axisB = Vector3f(1, 0, 0);
    }
    else if (mode == kLegacyVerticalBillboard)
    {
        axisA = Vector3f(0, 1, 0);
        const Vector3f f = s.cameraForward;
        const float len = std::sqrt(f.z * f.z + f.x * f.x);
        // The camera's forward vector, flattened to xz and turned a quarter, points right: (0, 0,
        // 1) yields (1, 0, 0). Looking straight up or down leaves nothing to normalise, so axisB
        // is zero and the quads lose their width.
        axisB = len > 0.00001f ? Vector3f(f.z, 0.0f, -f.x) / len : Vector3f(0, 0, 0);
        mode = kLegacyHorizontalBillboard;
    }
    bool rotated = false;
    size_t first = 0;
    if (mode == kLegacyBillboard)
    {
        // If no particle is turned, first equals count and the loop below does nothing. Unturned
        // particles after the first turned one take cosine 1 and sine 0, which gives the same
        // corners.
        first = UnturnedBillboards(particles, count, s, out);
        rotated = true;
    }
    for (size_t i = first; i < count; ++i)
    {
        const Particle& p = particles[i];
        Corners c;
        if (mode == kLegacyBillboard || mode == kLegacyHorizontalBillboard)
        {
            // Once a particle turns, the turned form serves the rest of the draw.
            if (!rotated && !(p.rotation == 0.0f))
                rotated = true;
            const Vector3f pv = m.MultiplyPoint3(p.position);
            if (mode == kLegacyBillboard)
            {
                const float h = Limit(s, p.size, pv.z) * 0.5f;
                const float off[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
                const float cr = rotated ? std::cos(p.rotation) : 1.0f;
                const float sr = rotated ? std::sin(p.rotation) : 0.0f;
                for (int k = 0; k < 4; ++k)
                {
                    const float ox = off[k][0], oy = off[k][1];
                    // A positive angle turns clockwise on screen: at a quarter turn the corner
                    // (-h, h) moves to (h, h).
                    const float x = rotated ? ox * cr + oy * sr : ox;
                    const float y = rotated ? -ox * sr + oy * cr : oy;
                    c.c[k] = Vector3f(pv.x + x, pv.y + y, pv.z);
                }
            }
            else if (!rotated)
            {
                // This quad may lean away from the viewer, so the limit is taken half a diagonal
                // behind the centre, the farthest a corner of the full size could be.
                const float h = Limit(s, p.size, pv.z - p.size * kHalfSqrt2) * 0.5f;
                c.c[0] = m.MultiplyPoint3(p.position - axisB * h + axisA * h);
                c.c[1] = m.MultiplyPoint3(p.position + axisB * h + axisA * h);
                c.c[2] = m.MultiplyPoint3(p.position + axisB * h - axisA * h);
                c.c[3] = m.MultiplyPoint3(p.position - axisB * h - axisA * h);
            }
            else
            {
                const float h = Limit(s, p.size, pv.z) * 0.5f;
                const float cr = std::cos(p.rotation), sr = std::sin(p.rotation);
                const Vector3f d0 = (axisB * cr + axisA * sr) * h;
                const Vector3f d1 = (axisA * cr - axisB * sr) * h;
                c.c[0] = m.MultiplyPoint3(p.position + d0);
                c.c[1] = m.MultiplyPoint3(p.position + d1);
                c.c[2] = m.MultiplyPoint3(p.position - d0);
                c.c[3] = m.MultiplyPoint3(p.position - d1);
            }
        }
        else if (mode == kLegacyStretch || mode == kLegacyStretchBack)
            c = Streak(p, s, mode == kLegacyStretch);
        else
        {
            // No geometry of its own: an empty quad at the particle.
            const Vector3f pv = m.MultiplyPoint3(p.position);
            // The slot must still be written, because Render draws four vertices for each
            // particle.
            c.c[0] = c.c[1] = c.c[2] = c.c[3] = pv;
        }

        float u0, v0, u1, v1;
        FrameUV(p, s, u0, v0, u1, v1);
        ColorRGBA32 color = p.color;
        if (s.swapRedBlue)
            std::swap(color.r, color.b);
        WriteQuad(out + 4 * i, c, color, u0, v0, u1, v1);
    }
}

void SortLegacyParticlesByDepth(ParticleArray& particles, const Matrix4x4f& m)
{
    const size_t n = particles.size();
    if (n < 2)
        return;
    // Small arrays keep their depths on the stack.
    float stackDepths[480];
    dynamic_array<float> heap(kMemTempAlloc);
    float* depth = stackDepths;
    if (n * 4 + 15 >= 2000)
    {
        heap.resize_uninitialized(n);
        depth = heap.data();
    }
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f& p = particles[i].position;
        // The matrix's translation is left out: it would add the same amount to each depth and
        // cannot change the order.
        depth[i] = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z;
    }
    size_t i = 0;
    while (i + 1 < n)
    {
        // Far particles have the most negative z, so ascending depth is back to front. Depth and
        // particle are swapped together to stay paired, then the step back compares the moved
        // particle with its new predecessor. The strict comparison leaves equal depths in place;
        // swapping those would never end.
        if (depth[i] > depth[i + 1])
        {
            std::swap(depth[i], depth[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            if (i > 0)
                --i;
        }
        else
            ++i;
    }
}

ParticleRenderer::ParticleRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererLegacyParticle, label, mode), m_UVFrames(kMemParticles)
{
    // Stays hidden until UpdateRenderer finds particles to draw.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer() {}

void RegisterParticleRendererClass()
{
    RegisterInitializeClassCallback(ClassID(ParticleRenderer), &ParticleRenderer::RegisterClass, nullptr, nullptr,
                                    nullptr);
}

// Repeats the member initialisers of the header, so a changed default has to be changed in both
// places.
void ParticleRenderer::ApplyDefaults()
{
    cameraVelocityScale = 0.0f;
    stretchParticles = 0;
    lengthScale = 2.0f;
    velocityScale = 0.0f;
    maxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
}

void ParticleRenderer::Reset()
{
    Super::Reset();
    ApplyDefaults();
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The frame table is not serialized, only the tile counts are, so it is rebuilt after each
    // load.
    GenerateUVFrames();
}

void ParticleRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // These comparisons turn NaN into 0 as well as negative values, which std::max would not
    // promise.
    maxParticleSize = maxParticleSize > 0.0f ? maxParticleSize : 0.0f;
    m_UVAnimation.xTile = std::max(m_UVAnimation.xTile, 1);
    m_UVAnimation.yTile = std::max(m_UVAnimation.yTile, 1);
    m_UVAnimation.cycles = m_UVAnimation.cycles > 0.0f ? m_UVAnimation.cycles : 0.0f;
}

void ParticleRenderer::GenerateUVFrames()
{
    // A stored sheet can ask for absurd counts: keep the table bounded.
    const int kMaxTiles = 4096;
    m_UVAnimation.xTile = std::clamp(m_UVAnimation.xTile, 1, kMaxTiles);
    m_UVAnimation.yTile = std::clamp(m_UVAnimation.yTile, 1, kMaxTiles);
    const int columns = m_UVAnimation.xTile, rows = m_UVAnimation.yTile;
    m_UVFrames.clear_dealloc();
    // A single tile needs no table: FrameUV reads an empty one as the whole texture.
    if (columns == 1 && rows == 1)
        return;
    const int64_t count = int64_t(columns) * rows;
    m_UVFrames.resize_uninitialized(size_t(std::min<int64_t>(count, int64_t(kMaxTiles) * 16)));
    // Frames run left to right, from the top row down, with v growing upwards. In a sheet of 4
    // columns and 2 rows, frame 5 is column 1 of row 1: x = 0.25 and y = 1 - 0.5 - 0.5 = 0.
    const float w = 1.0f / float(columns), h = 1.0f / float(rows);
    for (size_t i = 0; i < m_UVFrames.size(); ++i)
        m_UVFrames[i] =
            Rectf(float(int(i) % columns) / float(columns), 1.0f - h - float(int(i) / columns) / float(rows), w, h);
}

void ParticleRenderer::SetUVAnimationXTile(int value)
{
    value = value > 0 ? value : 1;
    if (value == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = value;
    GenerateUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int value)
{
    value = value > 0 ? value : 1;
    if (value == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = value;
    GenerateUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    m_UVAnimation.cycles = value < 0.0f ? 0.0f : value;
}

// Leaves the tile counts alone, so the next GenerateUVFrames, from a tile setter or a load,
// replaces these rectangles.
void ParticleRenderer::SetUVFrames(const Rectf* frames, int count)
{
    m_UVFrames.clear_dealloc();
    if (count <= 0)
        return;
    m_UVFrames.assign(frames, frames + count);
}

void ParticleRenderer::UpdateRenderer()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    ParticleEmitter* emitter = go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
    if (emitter != nullptr)
    {
        // Particles move while the transform stands still, so the bounds are marked on every
        // update that finds some.
        const bool any = !emitter->GetParticles().empty();
        SetVisible(any);
        if (any)
            BoundsChanged();
    }
    else
        UpdateManagerState(false);
    Super::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    Quelt::GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform<Transform>() : nullptr;
    if (IsTransformDirty())
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        int type = 0;
        if (transform != nullptr)
            type = int(transform->CalculateTransformMatrix(matrix));
        SetWorldMatrixAndType(matrix, type);
    }
    // The particle box is refreshed when marked; the other box follows the
    // transform on every call.
    if (IsBoundsDirty())
    {
        ParticleEmitter* emitter = go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
        m_HasParticleBox = emitter != nullptr && !emitter->GetParticles().empty();
        if (m_HasParticleBox)
        {
            const EmitterFrameInfo& info = emitter->GetFrameInfo();
            MinMaxAABB box = info.bounds;
            if (stretchParticles == kLegacyStretchBack)
                for (const Particle& p : emitter->GetParticles())
                {
                    const float sq = SqrMagnitude(p.velocity);
                    if (sq > 0.00001f)
                        box.Encapsulate(p.position -
                                        p.velocity * (lengthScale * p.size / std::sqrt(sq) + velocityScale));
                }
            // The box is padded by half the diagonal of the largest particle, so that quads
            // centred on its edge fit at any rotation; a size of 2 adds 1.414 on each side.
            const float pad = info.maxParticleSize * kHalfSqrt2;
            m_ParticleBox =
                AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f + Vector3f(pad, pad, pad));
            m_ParticleBoxInWorld = info.worldSpace;
        }
    }
    const AABB zero(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (!m_HasParticleBox)
    {
        SetLocalAABBNoDirty(zero);
        SetWorldAABB(zero);
        return;
    }
    // Scale is not applied: the particles live in the unscaled frame.
    Matrix4x4f frame = Matrix4x4f::identity;
    if (transform != nullptr)
        frame.SetTR(transform->GetPosition(), transform->GetRotation());
    AABB other;
    // The stored box is in the space the particles simulate in. That one is passed on as it is,
    // and the other is derived from it through the transform's position and rotation.
    if (m_ParticleBoxInWorld)
    {
        Matrix4x4f inverse = Matrix4x4f::identity;
        if (transform != nullptr)
            inverse.SetTRInverse(transform->GetPosition(), transform->GetRotation());
        TransformAABB(m_ParticleBox, inverse, other);
        SetWorldAABB(m_ParticleBox);
        SetLocalAABBNoDirty(other);
    }
    else
    {
        TransformAABB(m_ParticleBox, frame, other);
        SetLocalAABBNoDirty(m_ParticleBox);
        SetWorldAABB(other);
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    Quelt::GameObject* go = GetGameObjectPtr();
    ParticleEmitter* emitter = go != nullptr ? go->QueryComponent<ParticleEmitter>() : nullptr;
    if (emitter == nullptr || emitter->GetParticles().empty())
        return;
    // Drawing outside a camera's render has no view to build quads in.
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;

    LegacyQuadSettings s;
    s.mode = stretchParticles;
    Transform* cameraTransform = camera->GetGameObjectPtr() != nullptr
                                     ? camera->GetGameObjectPtr()->QueryComponentTransform<Transform>()
                                     : nullptr;
    s.cameraForward = cameraTransform != nullptr ? RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0, 0, 1))
                                                 : Vector3f(0, 0, 1);
    const Matrix4x4f view = device.GetViewMatrix();
    Transform* transform = go->QueryComponentTransform<Transform>();
    // Streak subtracts the camera velocity from particle velocities, so it must be in simulation
    // space: world space here, the transform's own frame in the other branch.
    if (emitter->GetFrameInfo().worldSpace || transform == nullptr)
    {
        s.viewMatrix = view;
        s.cameraVelocity = camera->GetVelocity();
    }
    else
    {
        s.viewMatrix = view * transform->GetLocalToWorldMatrixNoScale();
        s.cameraVelocity = transform->InverseTransformDirection(camera->GetVelocity());
    }
    const float farLength = camera->CalculateFarPlaneWorldSpaceLength();
    if (camera->GetOrthographic())
    {
        s.sizeA = 0.0f;
        s.sizeB = farLength * maxParticleSize;
    }
    else
    {
        // The limit is a share of the view's extent at the particle's depth. With far 100,
        // farLength 200 and maxParticleSize 0.25, sizeA is -0.5, so depth 10, where the view spans
        // 20, allows 5. Orthographic views span the same at every depth and use sizeB alone.
        s.sizeA = -(farLength * maxParticleSize / camera->GetFar());
        s.sizeB = 0.0f;
    }
    s.cameraVelocityScale = cameraVelocityScale;
    s.lengthScale = lengthScale;
    s.velocityScale = velocityScale;
    ParticleArray& particles = emitter->GetParticles();
    // This reorders the emitter's own array, so the next draw starts from an almost sorted one,
    // which the sort passes through quickly.
    if (stretchParticles == kLegacySortedBillboard)
        SortLegacyParticlesByDepth(particles, s.viewMatrix);
    s.uvFrames = m_UVFrames.data();
    s.uvFrameCount = int(m_UVFrames.size());
    const double total = double(s.uvFrameCount) * double(m_UVAnimation.cycles);
    // Converting a double beyond the int range is undefined, so large totals stop at 2147483647.
    // NaN fails both comparisons and gives 0.
    s.totalFrames = total >= 0.0 && total < 2147483647.0 ? int(total) : (total >= 0.0 ? 2147483647 : 0);
    s.swapRedBlue = GetGraphicsCaps().reversedVertexColorByteOrder;

    const uint32_t vertexCount = uint32_t(particles.size() * 4);
    DynamicGeometryChunkHandle chunk;
    if (!buffer->GetChunk(sizeof(ParticleVertex), vertexCount, 0, kPrimitiveQuads, chunk))
        return;
    BuildLegacyParticleQuads(particles.data(), particles.size(), s, static_cast<ParticleVertex*>(chunk.vertexData));
    buffer->ReleaseChunk(chunk, vertexCount, 0);

    const Matrix4x4f saved = device.GetViewMatrix();
    // The vertices are already in view space, so a view matrix would move them a second time. The
    // early returns all come before this point, and the saved matrix is put back after the draw.
    device.SetViewMatrix(Matrix4x4f::identity);
    if (const ShaderPropertySheet* properties = GetCustomProperties())
        device.SetShaderPropertiesShared(*properties);
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetDefaultMeshVertexFormat(kLegacyParticleChannels);
    // Limits the declaration to the channels in the shader's source map.
    VertexDeclaration* declaration = format->GetVertexDeclaration(kLegacyParticleChannels & channels.GetSourceMap());
    buffer->DrawChunk(chunk, channels, format->GetChannelMask(), declaration);
    device.SetViewMatrix(saved);
}
