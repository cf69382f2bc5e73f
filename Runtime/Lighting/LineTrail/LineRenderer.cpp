/*
 * Draws a line through a list of points that are either world positions or local to the transform.
 * Changes to the points, space or width mark the bounds dirty, and UpdateTransformInfo later
 * rebuilds the local and world boxes from the points. Before drawing, the callback registered for
 * line renderers schedules strip geometry for a camera; CopyStripPoints and GetStripLocalToWorld
 * give out the points and their space, and Render draws the result. Fewer than two points make no
 * line, so such a renderer is hidden.
 */
#include "Runtime/Lighting/LineTrail/LineRenderer.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <algorithm>
#include <limits>

QUELT_REGISTER_CORE_CLASS(LineRenderer, &LineRenderer::InitializeClass, nullptr, &LineRenderer::CleanupClass);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

namespace
{
MinMaxAABB BoxOfPoints(const dynamic_array<Vector3f>& points)
{
    // Starting from an inverted infinite box lets the first point set both corners. With no points
    // it would stay inverted, so the empty case is replaced by a box of zero size at the origin.
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    for (const Vector3f& p : points)
    {
        lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    if (points.empty())
        lo = hi = Vector3f(0, 0, 0);
    return MinMaxAABB(lo, hi);
}
} // namespace

// Callback for renderers about to be drawn by a camera. The strip jobs get that camera's view
// matrix, and its instance ID to tell cameras apart.
void ScheduleLineGeometryJobs(BaseRenderer** renderers, uint64_t count, const Camera* camera)
{
    if (camera == nullptr || count == 0)
        return;
    dynamic_array<IStripSource*> sources(kMemTempAlloc);
    sources.reserve(size_t(count));
    // The downcast is unchecked and relies on this callback being registered under kRendererLine
    // alone.
    for (uint64_t i = 0; i < count; ++i)
        sources.push_back(static_cast<LineRenderer*>(static_cast<Renderer*>(renderers[i])));
    ScheduleStripGeometryJobs(sources.data(), sources.size(), camera->GetWorldToCameraMatrix(),
                              camera->GetInstanceID());
}

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode), m_Positions(label)
{
    // There are no points yet; AwakeFromLoad, Reset or SetVertexCount shows the renderer once
    // there are two.
    SetVisible(false);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::InitializeClass()
{
    // Lets data that stores the flag as m_WorldSpace load into m_UseWorldSpace.
    RegisterAllowNameConversion("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
    GlobalCallbacks::Get().willRenderRenderers[kRendererLine].Register(&ScheduleLineGeometryJobs);
}

void LineRenderer::CleanupClass()
{
    GlobalCallbacks::Get().willRenderRenderers[kRendererLine].Unregister(&ScheduleLineGeometryJobs);
}

void LineRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SetVisible(m_Positions.size() >= 2);
    // The lowest bit of the mode suppresses the bounds update.
    if ((int(mode) & 1) == 0)
        BoundsChanged();
}

// The default is a visible white line in world space, from the origin one unit along z.
void LineRenderer::Reset()
{
    Super::Reset();
    m_Positions.clear();
    m_Positions.push_back(Vector3f(0, 0, 0));
    m_Positions.push_back(Vector3f(0, 0, 1));
    m_Parameters.startColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    m_UseWorldSpace = true;
    SetVisible(true);
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    if (IsBoundsDirty())
        BoundsChanged();
}

void LineRenderer::UpdateTransformInfo()
{
    // The matrix has to be refreshed before the boxes, which are transformed with it below.
    // Without a transform it is the identity with type 0.
    if (IsTransformDirty())
    {
        Matrix4x4f matrix = Matrix4x4f::identity;
        int type = 0;
        if (Transform* transform = GetRenderingTransform())
            type = int(transform->CalculateTransformMatrix(matrix));
        SetWorldMatrixAndType(matrix, type);
    }
    if (!IsBoundsDirty())
        return;
    const AABB box = ToAABB(BoxOfPoints(m_Positions));
    AABB other;
    // The box of the points is exact in their own space and the other box is derived from it. With
    // the transform at x = 10 and points from x = 0 to 1, world space gives a world box of 0 to 1
    // and a local box of -10 to -9; local space gives a local box of 0 to 1 and a world box of 10
    // to 11.
    if (m_UseWorldSpace)
    {
        Matrix4x4f inverse;
        Matrix4x4f::Invert_Full(GetWorldMatrix(), inverse);
        TransformAABB(box, inverse, other);
        SetWorldAABB(box);
        SetLocalAABBNoDirty(other);
    }
    else
    {
        TransformAABB(box, GetWorldMatrix(), other);
        SetLocalAABBNoDirty(box);
        SetWorldAABB(other);
    }
}

// A negative count is reported and treated as 0. Points added by growing start at the origin.
void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorStringObject("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", GetInstanceID());
        count = 0;
    }
    UpdateManagerState(true);
    m_Positions.resize_initialized(size_t(count), Vector3f(0, 0, 0));
    SetVisible(count > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    UpdateManagerState(true);
    if (index >= 0 && size_t(index) < m_Positions.size())
        m_Positions[index] = position;
    else
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
    BoundsChanged();
}

// Overwrites points from the start and never changes their number, so SetVertexCount comes first.
// Given 5 positions for 3 points, it reports an error and copies the first 3. A null array or a
// length of 0 or less copies nothing.
void LineRenderer::SetPositions(const Vector3f* positions, int length)
{
    UpdateManagerState(true);
    if (length > int(m_Positions.size()))
    {
        ErrorStringObject("LineRenderer.SetPosition index out of bounds!", GetInstanceID());
        length = int(m_Positions.size());
    }
    if (length > 0 && positions != nullptr)
        std::copy(positions, positions + length, m_Positions.begin());
    BoundsChanged();
}

void LineRenderer::SetUseWorldSpace(bool world)
{
    m_UseWorldSpace = world;
    UpdateManagerState(true);
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    BoundsChanged();
}

void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    // Clamps before converting, as a float outside the byte range has no defined result, and adds
    // 0.5 to round: 0.5 gives 127.5 + 0.5 = 128.
    auto toByte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    m_Parameters.startColor = ColorRGBA32(toByte(start.r), toByte(start.g), toByte(start.b), toByte(start.a));
    m_Parameters.endColor = ColorRGBA32(toByte(end.r), toByte(end.g), toByte(end.b), toByte(end.a));
}

// The caller provides room for as many points as the line has.
void LineRenderer::CopyStripPoints(Vector3f* out) const
{
    std::copy(m_Positions.begin(), m_Positions.end(), out);
}

// False means the points are already world positions; the matrix is then left unwritten.
bool LineRenderer::GetStripLocalToWorld(Matrix4x4f& out) const
{
    if (m_UseWorldSpace)
        return false;
    out = GetWorldMatrix();
    return true;
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Positions.size() < 2)
        return;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (camera == nullptr)
        return;
    BaseRenderer* self = this;
    // Runs the same callback for this one renderer and the current camera, so its strip geometry
    // is scheduled before DrawStrip asks for it.
    GlobalCallbacks::Get().willRenderRenderers[kRendererLine].Invoke(&self, 1, camera);
    DrawStrip(*this, camera->GetCameraToWorldMatrix(), GetCustomProperties(), channels);
}
