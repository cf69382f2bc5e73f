/*
 * Turns a game object's transform and the obstacle's own settings into a world-space shape and a
 * moving or still state. Transform messages and setters only record change flags; UpdateState
 * later measures the change against the last snapshot, raises the carve version when the shape
 * must be carved anew, and takes a new snapshot, which clears the flags. The geometry getters read
 * the transform at the time of the call, so they can be ahead of the snapshot.
 */
#include "Runtime/Navigation/NavMeshObstacle.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Rotations.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Navigation/Carving/CarveTile.h"
#include "Runtime/Navigation/Crowd/ObstacleGeometry.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(NavMeshObstacle)

namespace
{
// Null without a game object; the callers then fall back to zero position, identity rotation and
// unit scale.
Transform* TransformOf(const Behaviour& b)
{
    Quelt::GameObject* go = b.GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

void OnObstacleTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshObstacle*>(receiver)->OnTransformChanged(data.GetInt());
}

void OnObstacleVelocityChanged(Object* receiver, int, MessageData& data)
{
    // A message that carries no vector leaves the velocity as it was.
    if (const Vector3f* v = data.GetObject<Vector3f>())
        static_cast<NavMeshObstacle*>(receiver)->SetVelocity(*v);
}
} // namespace

NavMeshObstacle::NavMeshObstacle(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_ManagerIndex(-1)
{
    Reset();
}

NavMeshObstacle::~NavMeshObstacle() = default;

void NavMeshObstacle::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(NavMeshObstacle), kTransformChanged, &OnObstacleTransformChanged,
                                              kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(ClassID(NavMeshObstacle), kDidVelocityChange, &OnObstacleVelocityChanged,
                                              kMessageParameterVelocityChange);
}

// Leaves m_ManagerIndex alone, so resetting a registered obstacle does not lose its place in the
// manager.
void NavMeshObstacle::Reset()
{
    Behaviour::Reset();
    m_Shape = kBox;
    m_Center = Vector3f(0, 0, 0);
    m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    m_Carve = false;
    m_CarveOnlyStationary = true;
    m_MoveThreshold = 0.1f;
    m_TimeToStationary = 0.5f;
    m_Velocity = Vector3f(0, 0, 0);
    m_SnapshotPosition = Vector3f(0, 0, 0);
    m_SnapshotRotation = Quaternionf::identity();
    m_SnapshotScale = Vector3f(1, 1, 1);
    m_SquaredSize = 0;
    m_ChangeFlags = kSettingsChanged;
    m_Moving = 0;
    m_StillTime = 0;
    m_CarveVersion = 0;
}

void NavMeshObstacle::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_Shape != kBox)
        m_Shape = kCapsule;
    // Written as a negated comparison so that NaN is replaced as well as values that are too
    // small. The two checks below do the same.
    for (int k = 0; k < 3; ++k)
        if (!(m_Extents[k] >= 0.00001f))
            m_Extents[k] = 0.00001f;
    if (!(m_MoveThreshold > 0))
        m_MoveThreshold = 0;
    if (!(m_TimeToStationary > 0))
        m_TimeToStationary = 0;
}

void NavMeshObstacle::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loading may have replaced any setting, so the next UpdateState must treat the shape as new.
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterObstacle(*this, m_ManagerIndex);
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::RemoveFromManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterObstacle(m_ManagerIndex);
    m_ManagerIndex = -1;
}

// The incoming bits differ from the ChangeFlags values: mask bit 8 means scale and is stored as 4,
// while 8 in the flags means changed settings. The mask can't be merged in directly.
void NavMeshObstacle::OnTransformChanged(int mask)
{
    if (mask & 1)
        m_ChangeFlags |= kPositionChanged;
    if (mask & 2)
        m_ChangeFlags |= kRotationChanged;
    if (mask & 8)
        m_ChangeFlags |= kScaleChanged;
}

Vector3f NavMeshObstacle::GetScaledExtents() const
{
    Transform* t = TransformOf(*this);
    const Vector3f s = t ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    Vector3f e;
    // A capsule stays round, so the larger horizontal scale sets both radii: a radius of 0.5 under
    // scale (2, 1, -3) gives 1.5 in x and z. Absolute values keep mirrored objects from getting
    // negative extents.
    if (m_Shape == kCapsule)
        e.x = e.z = m_Extents.x * std::max(std::fabs(s.x), std::fabs(s.z));
    else
    {
        e.x = m_Extents.x * std::fabs(s.x);
        e.z = m_Extents.z * std::fabs(s.z);
    }
    e.y = m_Extents.y * std::fabs(s.y);
    return e;
}

Vector3f NavMeshObstacle::GetWorldCenter() const
{
    Transform* t = TransformOf(*this);
    return t ? t->TransformPoint(m_Center) : m_Center;
}

// Built from rotation alone, so the axes have unit length; scale is already in GetScaledExtents
// and must not be applied twice.
void NavMeshObstacle::GetWorldAxes(Vector3f& x, Vector3f& y, Vector3f& z) const
{
    Transform* t = TransformOf(*this);
    Matrix3x3f m;
    QuaternionToMatrix(t ? t->GetRotation() : Quaternionf::identity(), m);
    x = m.GetColumn(0);
    y = m.GetColumn(1);
    z = m.GetColumn(2);
}

void NavMeshObstacle::FillCarveShape(CarveShape& shape) const
{
    shape.kind = m_Shape;
    shape.center = GetWorldCenter();
    shape.extents = GetScaledExtents();
    GetWorldAxes(shape.axisX, shape.axisY, shape.axisZ);
    // Half the size of the axis-aligned bounds around the rotated shape. The helpers take pointers
    // to x and work on three floats in a row.
    Vector3f half;
    if (m_Shape == kBox)
        BoxExtents(&half.x, &shape.extents.x, &shape.axisX.x, &shape.axisY.x, &shape.axisZ.x);
    else
        CapsuleExtents(&half.x, &shape.extents.x, &shape.axisX.x, &shape.axisY.x);
    shape.boundsMin = shape.center - half;
    shape.boundsMax = shape.center + half;
}

void NavMeshObstacle::Snapshot()
{
    Transform* t = TransformOf(*this);
    m_SnapshotPosition = t ? t->GetPosition() : Vector3f(0, 0, 0);
    m_SnapshotRotation = t ? t->GetRotation() : Quaternionf::identity();
    m_SnapshotScale = t ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    const Vector3f e = GetScaledExtents();
    // Squared length of the scaled extents, 1.5 for (0.5, 1, 0.5), which lets HasMoved turn a
    // rotation or a scale change into a distance.
    m_SquaredSize = Dot(e, e);
    m_ChangeFlags = 0;
}

// Compares with the snapshot, not the previous frame. A change below the threshold keeps both
// snapshot and flags, so slow drift adds up until it counts.
bool NavMeshObstacle::HasMoved(float t) const
{
    if (m_ChangeFlags == 0)
        return false;
    if (m_ChangeFlags & kSettingsChanged)
        return true;
    Transform* tr = TransformOf(*this);
    if (tr == nullptr)
        return false;
    if (m_ChangeFlags & kPositionChanged)
    {
        const Vector3f d = tr->GetPosition() - m_SnapshotPosition;
        // Squares are compared to avoid a root: a step of 0.12 against 0.1 gives 0.0144 > 0.01.
        if (Dot(d, d) > t * t)
            return true;
    }
    if (m_ChangeFlags & kRotationChanged)
    {
        const Quaternionf q = tr->GetRotation();
        const Quaternionf& p = m_SnapshotRotation;
        // A quaternion and its negative are the same rotation, hence the absolute value. The clamp
        // below keeps rounding above 1 from making acos return NaN.
        const float d = std::fabs(q.x * p.x + q.y * p.y + q.z * p.z + q.w * p.w);
        const float a = 2.0f * std::acos(std::min(d, 1.0f));
        if (Dot(m_SnapshotScale, m_SnapshotScale) * m_SquaredSize * a * a > t * t)
            return true;
    }
    if (m_ChangeFlags & kScaleChanged)
    {
        const Vector3f d = m_SnapshotScale - tr->GetWorldScaleLossy();
        if (Dot(d, d) * m_SquaredSize > t * t)
            return true;
    }
    return false;
}

void NavMeshObstacle::UpdateState(float dt)
{
    // The snapshot clears the flags, so the movement checks further down see no change in this
    // update and the version rises only once.
    if (m_ChangeFlags & kSettingsChanged)
    {
        ++m_CarveVersion;
        Snapshot();
    }
    // Starting to move takes the full threshold, staying in motion a tenth of it: 0.1 and 0.01 by
    // default. The lower bound keeps a zero threshold from reacting to rounding noise.
    const float t = m_MoveThreshold > 0.00001f ? m_MoveThreshold : 0.00001f;
    const float small = 0.1f * m_MoveThreshold > 0.00001f ? 0.1f * m_MoveThreshold : 0.00001f;
    if (!m_CarveOnlyStationary)
    {
        if (HasMoved(t))
        {
            ++m_CarveVersion;
            Snapshot();
        }
        // An obstacle that carves while moving is never reported as moving; each move past the
        // threshold just raises the version.
        m_Moving = 0;
        m_StillTime = 0;
    }
    else if (!m_Moving)
    {
        if (HasMoved(t))
        {
            // The version rises on leaving and again on coming to rest, so a consumer that
            // compares versions notices both.
            ++m_CarveVersion;
            m_Moving = 1;
            m_StillTime = 0;
            Snapshot();
        }
    }
    else if (HasMoved(small))
    {
        // Any move past the small threshold restarts the wait from zero.
        m_StillTime = 0;
        Snapshot();
    }
    else
    {
        // With the default 0.5 seconds and updates of 0.2, the time goes 0.2, 0.4, 0.6, and the
        // third still update ends the motion.
        m_StillTime += dt;
        if (m_StillTime > m_TimeToStationary)
        {
            ++m_CarveVersion;
            m_Moving = 0;
        }
    }
}

// Refitting overwrites centre and extents, so a caller who wants particular values must set them
// after the shape.
void NavMeshObstacle::SetShape(int shape)
{
    if (shape == m_Shape)
        return;
    m_Shape = shape;
    FitExtents();
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetCenter(const Vector3f& c)
{
    m_Center = c;
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetSize(const Vector3f& s)
{
    m_Extents = s * 0.5f;
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetRadius(float r)
{
    r = std::max(r, 0.00001f);
    // Both horizontal extents are written whatever the shape, so a box becomes square in plan.
    m_Extents.x = m_Extents.z = r;
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetHeight(float h)
{
    h = std::max(h, 0.00001f);
    m_Extents.y = h * 0.5f;
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetCarving(bool v)
{
    if (v == m_Carve)
        return;
    m_Carve = v;
    m_ChangeFlags |= kSettingsChanged;
}

void NavMeshObstacle::SetCarveOnlyStationary(bool v)
{
    if (v == m_CarveOnlyStationary)
        return;
    m_CarveOnlyStationary = v;
    m_ChangeFlags |= kSettingsChanged;
}

// Raises no settings flag: UpdateState reads the threshold anew each time and the carved shape
// does not depend on it. The same holds for SetTimeToStationary.
void NavMeshObstacle::SetMoveThreshold(float v)
{
    if (v != m_MoveThreshold)
        m_MoveThreshold = v;
}

void NavMeshObstacle::SetTimeToStationary(float v)
{
    if (v != m_TimeToStationary)
        m_TimeToStationary = v;
}

void NavMeshObstacle::FitExtents()
{
    // Rounds to the nearest thousandth: 0.1234 becomes 123.4, then 123 after adding a half and
    // flooring, then 0.123.
    auto round = [](float v) { return std::floor(v / 0.001f + 0.5f) * 0.001f; };
    AABB bounds;
    Quelt::GameObject* go = GetGameObjectPtr();
    if ((m_Shape == kCapsule || m_Shape == kBox) && go != nullptr && CalculateLocalAABB(*go, bounds))
    {
        const Vector3f& k = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        m_Center = Vector3f(round(k.x), round(k.y), round(k.z));
        if (m_Shape == kCapsule)
        {
            // The larger horizontal extent becomes the radius, so the capsule is not narrower than
            // the bounds in either direction.
            const float r = std::max(round(e.x), round(e.z));
            m_Extents = Vector3f(r, round(e.y), r);
        }
        else
            m_Extents = Vector3f(round(e.x), round(e.y), round(e.z));
    }
    else if (m_Shape == kCapsule)
    {
        m_Center = Vector3f(0, 0, 0);
        m_Extents = Vector3f(0.5f, 1.0f, 0.5f);
    }
    else if (m_Shape == kBox)
    {
        m_Center = Vector3f(0, 0, 0);
        m_Extents = Vector3f(0.5f, 0.5f, 0.5f);
    }
    else
    {
        // Centre and extents keep their values for an unknown shape.
        ErrorStringObject("Unknown NavMeshObstacle shape", GetInstanceID());
        return;
    }
    m_ChangeFlags |= kSettingsChanged;
}
