/*
 * Builds kit shapes from the fields of the three primitive colliders and keeps an existing shape
 * in step when those fields, the scale or the transform change. Create fills a geometry from the
 * scaled dimensions and hands it to FinishCreate in the base class, after which m_Shape being
 * non-null tells the other methods that there is something to update. Changes of dimension go
 * through setGeometry and then UpdateBodyMass, while changes of centre or direction go through
 * TransformChanged. The free Scaled functions hold the arithmetic and the clamps, so a first
 * creation and a later rescale give the same numbers.
 */
#include "Runtime/Physics/PrimitiveColliders.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/Rigidbody.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

namespace
{
// A flat box is allowed: a size of 0 on one axis ends up as this half extent instead of 0.
constexpr float kMinimumHalfExtent = 1.1920929e-7f;
constexpr float kMinimumDimension = 1e-5f;
// Sizes beyond this overflow the mass properties of a body (inertia grows
// with the square of the size) and break the simulation; they are held here.
constexpr float kMaximumDimension = 1e10f;
constexpr int kCenterChanged = kPositionChanged | kRotationChanged | kColliderGeometryChanged;

// The larger of the value and the floor, and at most the largest dimension;
// a NaN becomes the floor.
float AtLeast(float value, float floor)
{
    // The test is negated because a comparison with NaN is false; written as value <= floor it
    // would let a NaN through to the next line.
    if (!(value > floor))
        return floor;
    return value < kMaximumDimension ? value : kMaximumDimension;
}

// A collider with no game object or no transform is measured at scale 1. Components can be
// negative for mirrored objects, which is why the functions that use the scale take absolute
// values.
Vector3f LossyScale(const Collider& collider)
{
    const Transform* transform = collider.GetGameObjectPtr() != nullptr
                                     ? collider.GetGameObject().QueryComponentTransform<Transform>()
                                     : nullptr;
    return transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1, 1, 1);
}

// Only position and rotation are carried here; the scale of the dimensions belongs in the
// geometry.
ShapeFrame CenteredFrame(const Transform& transform, const Vector3f& center)
{
    ShapeFrame frame;
    frame.position = transform.TransformPoint(center);
    frame.rotation = transform.GetRotation();
    return frame;
}

// When this returns false the bounds must not be read; the SmartReset methods then fall back to
// the default dimensions.
bool LocalRendererBounds(Collider& collider, AABB& bounds)
{
    return collider.GetGameObjectPtr() != nullptr && CalculateLocalAABB(collider.GetGameObject(), bounds);
}
} // namespace

// Each axis is scaled on its own and loses its sign: size 2 at scale -3 gives |-3 * 2 * 0.5| = 3.
Vector3f ScaledBoxHalfExtents(const Vector3f& size, const Vector3f& scale)
{
    Vector3f h;
    for (int i = 0; i < 3; ++i)
        h[i] = AtLeast(std::fabs(scale[i] * size[i] * 0.5f), kMinimumHalfExtent);
    return h;
}

// A sphere cannot be stretched, so the axis with the largest absolute scale decides: radius 0.5 at
// scale (1, -2, 0.5) gives 1.
float ScaledSphereRadius(float radius, const Vector3f& scale)
{
    const float m = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    return AtLeast(std::fabs(radius * m), kMinimumDimension);
}

void ScaledCapsuleRadiusAndHeight(float radius, float height, int direction, const Vector3f& scale, float& scaledRadius,
                                  float& cylinderHeight)
{
    // A stored direction outside 0 to 2 measures along y.
    const int d = direction >= 0 && direction <= 2 ? direction : 1;
    const float h = AtLeast(std::fabs(scale[d] * height), kMinimumDimension);
    // The radius follows the larger scale of the two axes across the capsule. With radius 0.5,
    // height 4, direction 1 and scale (1, 2, 3), h is 8 and r is 0.5 * 3 = 1.5.
    const float r = radius * std::max(std::fabs(scale[(d + 1) % 3]), std::fabs(scale[(d + 2) % 3]));
    scaledRadius = AtLeast(r, kMinimumDimension);
    // The stored height includes both round caps, while the kit wants the straight part alone: 8 -
    // 2 * 1.5 = 5 in the case above. A capsule no taller than its diameter, such as the default
    // radius 0.5 and height 1, gets the floor and is nearly a sphere.
    cylinderHeight = AtLeast(h - 2.0f * r, kMinimumDimension);
}

void BoundStoredShapeValue(float& value, const char* field, const Collider& collider)
{
    // A NaN fails this comparison too, so it falls through to the replacement below.
    if (std::fabs(value) <= kMaximumDimension)
        return;
    const float was = value;
    // The sign survives the clamp: minus infinity becomes -1e10.
    value = std::isnan(was) ? 0.0f : std::copysign(kMaximumDimension, was);
    DebugStringToFile(Format("%s '%s': stored %s %g is out of range; %g is used", collider.GetClassName(),
                             collider.GetName(), field, double(was), double(value))
                          .c_str(),
                      0, __FILE__, __LINE__, kLogModeWarning, collider.GetInstanceID());
}

// Direction 1 is a quarter turn about z and direction 2 one about y, which bring the x axis onto
// the y or z line. Which way it points along that line does not matter, since a capsule is the
// same from both ends.
Quaternionf CapsuleDirectionRotation(int direction)
{
    switch (direction)
    {
    case 1:
        return Quaternionf(0.0f, 0.0f, -0.7071068f, 0.7071068f);
    case 2:
        return Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    default:
        return Quaternionf::identity();
    }
}

// --- Box ---------------------------------------------------------------------

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0, 0, 0), m_Size(1, 1, 1)
{
}

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0, 0, 0);
    m_Size = Vector3f(1, 1, 1);
}

void BoxCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        // The extent is half the size, so bounds with extent (1, 2, 3) give size (2, 4, 6).
        SetSize(bounds.GetExtent() * 2.0f);
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetSize(Vector3f(1, 1, 1));
        m_Center = Vector3f(0, 0, 0);
    }
    // The centre was written straight to the field above, so the shape is told once here for both
    // branches.
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
}

void BoxCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        const Vector3f size = m_Size, center = m_Center;
        // Loading has already overwritten the fields, so calling the setters with the same values
        // would return early and leave the shape as it was. NaN equals nothing, which forces each
        // setter to apply the loaded value.
        m_Size = Vector3f(NAN, NAN, NAN);
        SetSize(size);
        m_Center = Vector3f(NAN, NAN, NAN);
        SetCenter(center);
    }
    Super::AwakeFromLoad(mode);
}

Vector3f BoxCollider::GetScaledHalfExtents(const Vector3f& factor) const
{
    return ScaledBoxHalfExtents(m_Size, Scale(LossyScale(*this), factor));
}

void BoxCollider::Create(const Rigidbody* ignoredBody)
{
    // Drops the old shape first, so Create can be called again on a collider that already has one.
    if (m_Shape != nullptr)
        Cleanup();
    PhysicsKit::Geometry geometry;
    geometry.type = PhysicsKit::kGeometryBox;
    geometry.halfExtents = ToKitVec(GetScaledHalfExtents());
    FinishCreate(geometry, ignoredBody);
}

void BoxCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    // Starts from the shape's current geometry so that everything but the half extents is kept.
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    geometry.halfExtents = ToKitVec(GetScaledHalfExtents());
    m_Shape->setGeometry(geometry);
}

ShapeFrame BoxCollider::GetShapeWorldFrame(const Transform& transform) const
{
    return CenteredFrame(transform, m_Center);
}

void BoxCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    // A new centre moves the shape without resizing it, so neither the geometry nor the body's
    // mass update is called from here.
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    // Comes after ScaleChanged so that the mass is worked out with the new dimensions in place.
    UpdateBodyMass();
}

// --- Sphere ------------------------------------------------------------------

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Center(0, 0, 0)
{
}

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0, 0, 0);
}

void SphereCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The largest half extent makes the sphere reach the farthest faces of the bounds; the
        // corners can still stick out.
        SetRadius(std::max(e.x, std::max(e.y, e.z)));
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        m_Center = Vector3f(0, 0, 0);
    }
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
}

void SphereCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        const float radius = m_Radius;
        const Vector3f center = m_Center;
        // As for the box, NaN defeats the equality test in SetRadius so the loaded radius reaches
        // the shape.
        m_Radius = NAN;
        SetRadius(radius);
        m_Center = Vector3f(NAN, NAN, NAN);
        SetCenter(center);
    }
    Super::AwakeFromLoad(mode);
}

float SphereCollider::GetScaledRadius(const Vector3f& factor) const
{
    return ScaledSphereRadius(m_Radius, Scale(LossyScale(*this), factor));
}

void SphereCollider::Create(const Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        Cleanup();
    PhysicsKit::Geometry geometry;
    geometry.type = PhysicsKit::kGeometrySphere;
    geometry.radius = GetScaledRadius();
    FinishCreate(geometry, ignoredBody);
}

void SphereCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    geometry.radius = GetScaledRadius();
    m_Shape->setGeometry(geometry);
}

ShapeFrame SphereCollider::GetShapeWorldFrame(const Transform& transform) const
{
    return CenteredFrame(transform, m_Center);
}

void SphereCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
}

// Rotation does not alter a sphere's bounds, so with a shape present they are a cube of half size
// r around the world centre.
AABB SphereCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    const float r = GetScaledRadius();
    return AABB(GetGlobalCenter(), Vector3f(r, r, r));
}

Vector3f SphereCollider::GetGlobalCenter() const
{
    return GetOwnTransform().TransformPoint(m_Center);
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
}

void SphereCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    ScaleChanged();
    UpdateBodyMass();
}

// --- Capsule -----------------------------------------------------------------

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Radius(0.5f), m_Height(1.0f), m_Direction(1), m_Center(0, 0, 0)
{
}

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    m_Direction = 1;
    m_Center = Vector3f(0, 0, 0);
}

void CapsuleCollider::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    if (LocalRendererBounds(*this, bounds))
    {
        const Vector3f& e = bounds.GetExtent();
        // The capsule is fitted upright: extent (1, 3, 2) gives radius 2 and height 6, leaving a
        // straight part of 2 at scale 1.
        SetRadius(std::max(e.x, e.z));
        SetHeight(e.y * 2.0f);
        m_Center = bounds.GetCenter();
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(1.0f);
        m_Center = Vector3f(0, 0, 0);
    }
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
    // The height was taken from the y extent, so the direction has to be y as well; the shape then
    // needs a second notice because its frame turns.
    m_Direction = 1;
    if (m_Shape != nullptr)
        TransformChanged(kColliderGeometryChanged);
}

void CapsuleCollider::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Shape != nullptr)
    {
        const float radius = m_Radius, height = m_Height;
        const Vector3f center = m_Center;
        // SetRadius writes only the radius to the shape, so the height being NaN meanwhile does
        // not reach it. SetHeight has to come second, because the half height is derived from both
        // fields and must see the loaded radius.
        m_Radius = m_Height = NAN;
        SetRadius(radius);
        SetHeight(height);
        m_Center = Vector3f(NAN, NAN, NAN);
        SetCenter(center);
        // The loaded direction passes through no setter here, so the change is announced directly.
        TransformChanged(kColliderGeometryChanged);
    }
    Super::AwakeFromLoad(mode);
}

void CapsuleCollider::GetScaledRadiusAndHeight(float& radius, float& cylinderHeight, const Vector3f& factor) const
{
    ScaledCapsuleRadiusAndHeight(m_Radius, m_Height, m_Direction, Scale(LossyScale(*this), factor), radius,
                                 cylinderHeight);
}

// The kit's half height is half of the straight part, without the caps: radius 0.5 and height 2 at
// scale 1 give 0.5.
PhysicsKit::Geometry CapsuleCollider::MakeGeometry() const
{
    PhysicsKit::Geometry geometry;
    geometry.type = PhysicsKit::kGeometryCapsule;
    float radius = 0, height = 0;
    GetScaledRadiusAndHeight(radius, height);
    geometry.radius = radius;
    geometry.halfHeight = height * 0.5f;
    return geometry;
}

void CapsuleCollider::Create(const Rigidbody* ignoredBody)
{
    if (m_Shape != nullptr)
        Cleanup();
    FinishCreate(MakeGeometry(), ignoredBody);
}

void CapsuleCollider::ScaleChanged()
{
    if (m_Shape == nullptr)
        return;
    const PhysicsKit::Geometry scaled = MakeGeometry();
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    geometry.radius = scaled.radius;
    geometry.halfHeight = scaled.halfHeight;
    m_Shape->setGeometry(geometry);
}

ShapeFrame CapsuleCollider::GetShapeWorldFrame(const Transform& transform) const
{
    ShapeFrame frame = CenteredFrame(transform, m_Center);
    // The direction's turn is on the right so that it acts first, in the collider's local frame;
    // swapped, it would turn the capsule about world axes.
    frame.rotation = frame.rotation * CapsuleDirectionRotation(m_Direction);
    return frame;
}

ShapeFrame CapsuleCollider::GetGlobalFrame() const
{
    return GetShapeWorldFrame(GetOwnTransform());
}

void CapsuleCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
}

AABB CapsuleCollider::GetBounds() const
{
    if (m_Shape == nullptr)
        return Collider::GetBounds();
    float r = 0, height = 0;
    GetScaledRadiusAndHeight(r, height);
    Vector3f e(0, 0, 0);
    // Half of the capsule's inner segment, still in local axes; the length already includes the
    // world scale.
    e[m_Direction >= 0 && m_Direction <= 2 ? m_Direction : 1] = height * 0.5f;
    const Transform& transform = GetOwnTransform();
    e = transform.TransformDirection(e);
    // A capsule is its segment grown by r, so the turned segment's absolute components plus r
    // bound it tightly. With r 0.5 and a straight part of 1, standing upright gives half extents
    // (0.5, 1, 0.5), and lying along x gives (1, 0.5, 0.5).
    return AABB(GetGlobalFrame().position, Vector3f(std::fabs(e.x) + r, std::fabs(e.y) + r, std::fabs(e.z) + r));
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    if (center == m_Center)
        return;
    m_Center = center;
    if (m_Shape != nullptr)
        TransformChanged(kCenterChanged);
}

void CapsuleCollider::SetRadius(float radius)
{
    if (radius == m_Radius)
        return;
    m_Radius = radius;
    if (m_Shape == nullptr)
        return;
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    geometry.radius = MakeGeometry().radius;
    m_Shape->setGeometry(geometry);
    UpdateBodyMass();
}

void CapsuleCollider::SetHeight(float height)
{
    if (height == m_Height)
        return;
    m_Height = height;
    if (m_Shape == nullptr)
        return;
    PhysicsKit::Geometry geometry = m_Shape->getGeometry();
    geometry.halfHeight = MakeGeometry().halfHeight;
    m_Shape->setGeometry(geometry);
    UpdateBodyMass();
}

// The value is stored unchecked; ScaledCapsuleRadiusAndHeight limits it before indexing the scale.
// Under uneven scale a new direction changes the measured radius and height as well as the frame.
void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    TransformChanged(kColliderGeometryChanged);
}
