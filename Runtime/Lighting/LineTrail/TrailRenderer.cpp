/*
 * Turns the movement of a game object into a ring of timed world positions and hands them to the
 * strip code as a line. A transform message only sets a flag; the next UpdateRenderer drops
 * expired points, records a new one if the object went far enough, and grows the bounds. Render
 * invokes the trail callbacks, among them the one InitializeClass registers to schedule strip
 * geometry for a camera, and then draws. Head, tail and count describe one ring and must change
 * together.
 */
#include "Runtime/Lighting/LineTrail/TrailRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Lighting/SceneComponentTime.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"

#include <algorithm>
#include <cstring>

QUELT_REGISTER_CORE_CLASS(TrailRenderer, &TrailRenderer::InitializeClass, nullptr, &TrailRenderer::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

void ScheduleTrailGeometryJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera)
{
    if (camera == nullptr || count == 0)
        return;
    dynamic_array<IStripSource*> sources(kMemTempAlloc);
    sources.reserve(size_t(count));
    // The casts are unchecked, so each entry must be a TrailRenderer. The conversion to
    // IStripSource, its second base, may shift the pointer, which is why a new array is filled
    // instead of reinterpreting the given one.
    for (uint64_t i = 0; i < count; ++i)
        sources.push_back(static_cast<TrailRenderer*>(static_cast<Renderer*>(renderers[i])));
    ScheduleStripGeometryJobs(sources.data(), sources.size(), camera->GetWorldToCameraMatrix(),
                              camera->GetInstanceID());
}

TrailRenderer::TrailRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode), m_Points(label)
{
}

TrailRenderer::~TrailRenderer() = default;

void TrailRenderer::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(TrailRenderer), kTransformChanged,
        [](Object* receiver, int, MessageData& data)
        { static_cast<TrailRenderer*>(receiver)->OnTransformChanged(data.GetInt()); },
        kMessageParameterInt);
    GlobalCallbacks::Get().willRenderRenderers[kRendererTrail].Register(&ScheduleTrailGeometryJobs);
}

void TrailRenderer::CleanupClass()
{
    GlobalCallbacks::Get().willRenderRenderers[kRendererTrail].Unregister(&ScheduleTrailGeometryJobs);
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    for (int i = 0; i < 4; ++i)
        m_Colors.keys[i] = ColorRGBA32(255, 255, 255, 255);
    m_Colors.keys[4] = ColorRGBA32(255, 255, 255, 0);
    m_MinVertexDistance = 0.1f;
    m_Points.clear();
    m_Head = m_Tail = m_Count = 0;
    // Lets the next update record a first point even if no transform message arrives.
    m_Moved = true;
}

void TrailRenderer::OnTransformChanged(int)
{
    TransformChanged();
    m_Moved = true;
}

void TrailRenderer::Clear()
{
    // Gives the memory back as well, unlike Reset. m_Moved is left alone, so an object at rest
    // gets no new point until it moves.
    m_Points.clear_dealloc();
    m_Head = m_Tail = m_Count = 0;
}

const TrailPoint& TrailRenderer::GetPointFromNewest(int i) const
{
    const int size = int(m_Points.size());
    // The remainder of a negative number is negative in C++, hence the added size. With size 4,
    // head 1 and i 3: -2 % 4 is -2, plus 4 is slot 2.
    return m_Points[size_t(((m_Head - i) % size + size) % size)];
}

void TrailRenderer::RecordPoint(const Vector3f& position, float now)
{
    const int size = int(m_Points.size());
    // Also true for an empty ring (0 == 0), which then grows to one slot, so the % size in the
    // other branch never sees zero.
    if (m_Count == size)
    {
        // Full: unroll oldest to newest, grow by one, the oldest at 0.
        const size_t bytes = sizeof(TrailPoint) * size_t(m_Count);
        TrailPoint stackBlock[2000 / sizeof(TrailPoint)];
        TrailPoint* block =
            bytes < sizeof(stackBlock) ? stackBlock : static_cast<TrailPoint*>(QUELT_MALLOC(kMemTempAlloc, bytes));
        // A copy is needed because reordering in place would overwrite points not yet moved. Size
        // 3 with tail 1 reads slots 1, 2, 0 and writes them back to 0, 1, 2; the new point then
        // goes to slot 3.
        for (int i = 0; i < m_Count; ++i)
            block[i] = m_Points[size_t((m_Tail + i) % size)];
        m_Points.resize_initialized(size_t(size) + 1, TrailPoint());
        for (int i = 0; i < m_Count; ++i)
            m_Points[size_t(i)] = block[i];
        if (block != stackBlock)
            QUELT_FREE(kMemTempAlloc, block);
        m_Tail = 0;
        m_Head = m_Count;
    }
    else
        m_Head = (m_Head + 1) % size;
    ++m_Count;
    m_Points[size_t(m_Head)].position = position;
    m_Points[size_t(m_Head)].time = now;
}

void TrailRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    const float now = float(GetSceneComponentCurrentTime());
    // Points lie in the order they were recorded, so the first one still alive at the tail ends
    // the search. The slots stay allocated for reuse.
    while (m_Count > 0 && now > m_Points[size_t(m_Tail)].time + m_Time)
    {
        --m_Count;
        m_Tail = (m_Tail + 1) % int(m_Points.size());
    }
    if (m_Moved)
    {
        const Transform* transform = QueryComponent<Transform>();
        const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        // An empty ring has no newest point to measure from, so it records at once; this also
        // makes the read of m_Head below valid.
        bool record = m_Count == 0;
        if (!record)
        {
            const Vector3f d = p - m_Points[size_t(m_Head)].position;
            record = d.x * d.x + d.y * d.y + d.z * d.z > m_MinVertexDistance * m_MinVertexDistance;
        }
        if (record)
            RecordPoint(p, now);
        // If nothing was recorded this is still the earlier point: the bounds follow recorded
        // points, not the object itself.
        const Vector3f newest = m_Points[size_t(m_Head)].position;
        const float h = std::max(m_StartWidth, m_EndWidth) * 0.5f;
        const Vector3f lo = newest - Vector3f(h, h, h), hi = newest + Vector3f(h, h, h);
        m_Bounds.Encapsulate(lo);
        m_Bounds.Encapsulate(hi);
        BoundsChanged();
    }
    // Tested after expiry and recording, so it sees this frame's count. Two points are the least
    // that make a visible piece, and a trail that never had them is not destroyed.
    if (m_Count >= 2)
        m_HasShown = true;
    else if (m_Autodestruct && m_HasShown && Quelt::GameObject::IsWorldPlaying() && GetGameObjectPtr() != nullptr)
        DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
    UpdateManagerState(true);
    m_Moved = false;
}

void TrailRenderer::UpdateTransformInfo()
{
    const Transform* transform = QueryComponent<Transform>();
    if (IsTransformDirty())
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        int type = 0;
        if (Transform* t = GetRenderingTransform())
            type = int(t->CalculateTransformMatrix(matrix));
        SetWorldMatrixAndType(matrix, type);
    }
    const AABB world = ToAABB(m_Bounds);
    SetWorldAABB(world);
    AABB local = world;
    // The points are in world space, so the local box is derived back from the world box; without
    // a transform the two are equal.
    if (transform != nullptr)
        TransformAABB(world, transform->GetWorldToLocalMatrixNoScale(), local);
    SetLocalAABBNoDirty(local);
}

void TrailRenderer::CopyStripPoints(Vector3f* out) const
{
    for (int i = 0; i < m_Count; ++i)
        out[i] = GetPointFromNewest(i).position;
}

void TrailRenderer::GetStripParameters(LineParameters& out) const
{
    out = LineParameters();
    std::memcpy(out.colorKeys, m_Colors.keys, sizeof out.colorKeys);
    out.useColorKeys = true;
    out.startWidth = m_StartWidth;
    out.endWidth = m_EndWidth;
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Count < 2)
        return;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    BaseRenderer* self = this;
    // Must come before DrawStrip: ScheduleTrailGeometryJobs is among these callbacks and prepares
    // the strip for this camera.
    GlobalCallbacks::Get().willRenderRenderers[kRendererTrail].Invoke(&self, 1, camera);
    DrawStrip(*this, camera->GetCameraToWorldMatrix(), GetCustomProperties(), channels);
}
