// Feeds arbitrary bytes to a 2D physics record as its stored form: the first
// byte picks the class (settings 19, rigid body 50, circle 58, box 61,
// material 62, edge 68, polygon 60, constant force 247, then the joints 231
// to 235 and 254 to 257 and the effectors 249 to 253), the second the reader (0 native, 1 byte-swapping, 2 tolerant
// over the class's own type tree), the rest is the object. After the load's
// consistency check nothing that reaches Box2D may be out of its range, and
// the record is written back.
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace
{
// Aborts in every build, unlike assert, which NDEBUG removes. The fuzzer then reports the input as
// a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Both ends are included. NaN fails, since each comparison with it is false, and so does infinity
// against finite bounds, so a range check here also proves the value finite.
bool InRange(float v, float lo, float hi)
{
    return v >= lo && v <= hi;
}

// The written bytes are thrown away; the point is to run the write path over whatever values the
// load let through.
void WriteBack(Object& object)
{
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(object, again, 0);
}

void UseSettings(Physics2DSettings& settings)
{
    settings.CheckConsistency();
    Require(std::isfinite(settings.GetGravity().x) && std::isfinite(settings.GetGravity().y));
    Require(settings.GetVelocityIterations() >= 1 && settings.GetPositionIterations() >= 1);
    // Covers each tuning value by index, so a value added to the enum before the count is checked
    // without a change here.
    for (int i = 0; i < Physics2DSettings::kTuningValueCount; ++i)
        Require(InRange(settings.GetTuningValue(Physics2DSettings::TuningValue(i)), 0.0001f, 1000000.0f));
    Require(settings.GetLayerCollisionMatrix().size() == size_t(Physics2DSettings::kLayerCount));
    // Asks for the pairs -1 and 32, 10 and 21, 21 and 10, then 32 and -1. The first and last lie
    // outside layers 0 to 31, and the lookup has to cope with them; the answers don't matter.
    for (int a = -1; a <= 32; a += 11)
        (void)settings.GetIgnoreLayerCollision(a, 31 - a);
    settings.ApplyBox2DTuning();
    // The tuning lands in Box2D's global variables, so those are checked rather than the object.
    // The polygon radius is held to at most 1, far below the 1000000 that the loop above allows.
    Require(InRange(b2_polygonRadius, 0.0001f, 1.0f) && std::isfinite(b2_maxRotationSquared) &&
            std::isfinite(b2_maxTranslationSquared));
    WriteBack(settings);
}

void UseBody(Rigidbody2D& body)
{
    body.CheckConsistency();
    // The mass has a lower bound above zero, since its inverse would otherwise not be finite. Drag
    // may be zero, and only the gravity scale may be negative.
    Require(InRange(body.GetMass(), 0.0001f, 1000000.0f));
    Require(InRange(body.GetDrag(), 0.0f, 1000000.0f) && InRange(body.GetAngularDrag(), 0.0f, 1000000.0f));
    Require(InRange(body.GetGravityScale(), -1000000.0f, 1000000.0f));
    Require(body.GetInterpolation() <= 2 && body.GetSleepMode() <= 2 && body.GetCollisionDetectionMode() <= 1);
    WriteBack(body);
}

// Shared by all the collider shapes. It also writes the record back, so the shape functions below
// add only the checks of their own fields.
void UseCollider(Collider2D& collider)
{
    collider.CheckConsistency();
    Require(InRange(collider.GetDensity(), 0.0f, 1000000.0f));
    Require(std::isfinite(collider.GetOffset().x) && std::isfinite(collider.GetOffset().y));
    WriteBack(collider);
}

void UseBox(BoxCollider2D& box)
{
    UseCollider(box);
    // Neither side may be zero or negative, which would give a box without area. There is no upper
    // limit beyond being finite.
    Require(std::isfinite(box.GetSize().x) && box.GetSize().x >= 0.0001f);
    Require(std::isfinite(box.GetSize().y) && box.GetSize().y >= 0.0001f);
}

void UseCircle(CircleCollider2D& circle)
{
    UseCollider(circle);
    // The lower bound keeps out a zero or negative radius.
    Require(InRange(circle.GetRadius(), 0.0001f, 1000000.0f));
}

void UseMaterial(PhysicsMaterial2D& material)
{
    material.CheckConsistency();
    // The upper limit is 100000 here, a tenth of the one used for most other values.
    Require(InRange(material.GetFriction(), 0.0f, 100000.0f) && InRange(material.GetBounciness(), 0.0f, 100000.0f));
    WriteBack(material);
}
void UseEdge(EdgeCollider2D& edge)
{
    UseCollider(edge);
    (void)edge.GetPoints().size();
}

// The decomposition sees the stored paths as they are: every piece it makes
// is a convex polygon Box2D accepts.
void UsePolygon(PolygonCollider2D& polygon)
{
    UseCollider(polygon);
    std::vector<b2PolygonShape> pieces;
    // Only receives the decomposition's report and is not checked. Arbitrary paths may well yield
    // no piece at all, and then the loop below has nothing to require.
    bool dropped = false;
    Matrix4x4f identity;
    identity.SetIdentity();
    DecomposePolygonPaths2D(polygon.GetPolygon().GetPaths(), polygon.GetOffset(), identity, pieces, dropped);
    // Box2D's polygon stores its vertices in a fixed array of b2_maxPolygonVertices, and fewer
    // than three make no area.
    for (const b2PolygonShape& piece : pieces)
        Require(piece.m_count >= 3 && piece.m_count <= b2_maxPolygonVertices);
}

// Forces and torque only have to be finite; any size and sign passes.
void UseConstantForce(ConstantForce2D& force)
{
    force.CheckConsistency();
    Require(std::isfinite(force.GetForce().x) && std::isfinite(force.GetForce().y));
    Require(std::isfinite(force.GetRelativeForce().x) && std::isfinite(force.GetRelativeForce().y));
    Require(std::isfinite(force.GetTorque()));
    WriteBack(force);
}

bool FiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// After the checks nothing a joint hands Box2D is NaN, and the limits keep
// their ranges.
void UseJoint(Joint2D& joint)
{
    joint.CheckConsistency();
    // Infinity is allowed for both break limits, so InRange can't be used; only NaN and negative
    // values are refused.
    Require(!std::isnan(joint.GetBreakForce()) && joint.GetBreakForce() >= 0.0f);
    Require(!std::isnan(joint.GetBreakTorque()) && joint.GetBreakTorque() >= 0.0f);
    // The tests of the type are independent, not alternatives: a hinge passes through the anchor
    // check here and through its own check below.
    if (AnchoredJoint2D* anchored = dynamic_cast<AnchoredJoint2D*>(&joint))
        Require(FiniteVector(anchored->GetAnchor()) && FiniteVector(anchored->GetConnectedAnchor()));
    if (HingeJoint2D* hinge = dynamic_cast<HingeJoint2D*>(&joint))
        Require(InRange(hinge->GetMotor().m_MaximumMotorForce, 0.0f, 1000000.0f) &&
                InRange(hinge->GetMotor().m_MotorSpeed, -1000000.0f, 1000000.0f) &&
                InRange(hinge->GetLimits().m_LowerAngle, -1000000.0f, 1000000.0f) &&
                InRange(hinge->GetLimits().m_UpperAngle, -1000000.0f, 1000000.0f));
    // The comparison of the two limits also fails if either is NaN. The hinge above has no such
    // rule on the order of its angles.
    if (SliderJoint2D* slider = dynamic_cast<SliderJoint2D*>(&joint))
        Require(InRange(slider->GetAngle(), -1000000.0f, 1000000.0f) &&
                slider->GetLimits().m_UpperTranslation >= slider->GetLimits().m_LowerTranslation);
    if (WheelJoint2D* wheel = dynamic_cast<WheelJoint2D*>(&joint))
        Require(InRange(wheel->GetSuspension().m_DampingRatio, 0.0f, 1.0f) &&
                InRange(wheel->GetSuspension().m_Frequency, 0.0f, 1000000.0f) &&
                InRange(wheel->GetSuspension().m_Angle, -1000000.0f, 1000000.0f));
    // The spring and distance joints share the lower bound 0.005, so a stored length of 0 has to
    // be raised by the consistency check.
    if (SpringJoint2D* spring = dynamic_cast<SpringJoint2D*>(&joint))
        Require(InRange(spring->GetDistance(), 0.005f, 1000000.0f) &&
                InRange(spring->GetFrequency(), 0.0f, 1000000.0f));
    if (DistanceJoint2D* distance = dynamic_cast<DistanceJoint2D*>(&joint))
        Require(InRange(distance->GetDistance(), 0.005f, 1000000.0f));
    // A target joint pulls towards a point, so a connected body in the stored record must have
    // been cleared: ID 0 means none.
    if (TargetJoint2D* target = dynamic_cast<TargetJoint2D*>(&joint))
        Require(FiniteVector(target->GetTarget()) && FiniteVector(target->GetAnchor()) &&
                InRange(target->GetFrequency(), 0.0f, 1000000.0f) &&
                target->GetConnectedRigidBody().GetInstanceID() == 0);
    if (RelativeJoint2D* relative = dynamic_cast<RelativeJoint2D*>(&joint))
        Require(FiniteVector(relative->GetLinearOffset()) && std::isfinite(relative->GetAngularOffset()) &&
                InRange(relative->GetCorrectionScale(), 0.0f, 1.0f));
    WriteBack(joint);
}

// The concrete effectors each derive straight from Effector2D, so at most one of the branches
// below applies to an object.
void UseEffector(Effector2D& effector)
{
    effector.CheckConsistency();
    if (BuoyancyEffector2D* b = dynamic_cast<BuoyancyEffector2D*>(&effector))
        Require(InRange(b->GetDensity(), 0.0f, 1000000.0f) && InRange(b->GetSurfaceLevel(), -1000000.0f, 1000000.0f) &&
                InRange(b->GetFlowAngle(), -360.0f, 360.0f) && InRange(b->GetLinearDrag(), 0.0f, 1000000.0f));
    // The surface arc may span the full circle, the side arc only half of it.
    if (PlatformEffector2D* p = dynamic_cast<PlatformEffector2D*>(&effector))
        Require(InRange(p->GetSurfaceArc(), 0.0f, 360.0f) && InRange(p->GetSideArc(), 0.0f, 180.0f));
    // The distance scale may not reach zero. Mode and source are stored numbers, so they are held
    // to their highest known value.
    if (PointEffector2D* p = dynamic_cast<PointEffector2D*>(&effector))
        Require(InRange(p->GetDistanceScale(), 0.0001f, 1000000.0f) && p->GetForceMode() <= 2 &&
                p->GetForceSource() <= 1);
    if (AreaEffector2D* a = dynamic_cast<AreaEffector2D*>(&effector))
        Require(InRange(a->GetForceAngle(), -360.0f, 360.0f) && a->GetForceTarget() <= 1 &&
                InRange(a->GetForceMagnitude(), -1000000.0f, 1000000.0f));
    if (SurfaceEffector2D* s = dynamic_cast<SurfaceEffector2D*>(&effector))
        Require(InRange(s->GetForceScale(), 0.0f, 1.0f) && InRange(s->GetSpeed(), -1000000.0f, 1000000.0f));
    WriteBack(effector);
}
} // namespace

// libFuzzer calls this once before the first input, so the object system is set up a single time
// and shared by all inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to choose a class with.
    if (size == 0)
        return 0;
    // The remainder maps each byte value to one of the 22 classes: 30 gives 8, the hinge joint,
    // and 43 gives 21, which falls to the default. A new class needs a new case and a larger
    // divisor, and that changes what existing inputs mean.
    switch (data[0] % 22)
    {
    case 0:
        // The first byte is used up here, so the helper's data starts with the byte that picks the
        // reader. For an input of one byte it gets a length of zero.
        fuzzing::ReadAndUseObject<Physics2DSettings>(data + 1, size - 1, UseSettings);
        break;
    case 1:
        fuzzing::ReadAndUseObject<Rigidbody2D>(data + 1, size - 1, UseBody);
        break;
    case 2:
        fuzzing::ReadAndUseObject<CircleCollider2D>(data + 1, size - 1, UseCircle);
        break;
    case 3:
        fuzzing::ReadAndUseObject<BoxCollider2D>(data + 1, size - 1, UseBox);
        break;
    case 4:
        fuzzing::ReadAndUseObject<PhysicsMaterial2D>(data + 1, size - 1, UseMaterial);
        break;
    case 5:
        fuzzing::ReadAndUseObject<EdgeCollider2D>(data + 1, size - 1, UseEdge);
        break;
    case 6:
        fuzzing::ReadAndUseObject<PolygonCollider2D>(data + 1, size - 1, UsePolygon);
        break;
    case 7:
        fuzzing::ReadAndUseObject<ConstantForce2D>(data + 1, size - 1, UseConstantForce);
        break;
    case 8:
        // The object is created as its concrete class, while UseJoint takes the base and finds the
        // type again by casts. The effectors below work the same way.
        fuzzing::ReadAndUseObject<HingeJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 9:
        fuzzing::ReadAndUseObject<SliderJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 10:
        fuzzing::ReadAndUseObject<WheelJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 11:
        fuzzing::ReadAndUseObject<SpringJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 12:
        fuzzing::ReadAndUseObject<DistanceJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 13:
        fuzzing::ReadAndUseObject<FixedJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 14:
        fuzzing::ReadAndUseObject<FrictionJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 15:
        fuzzing::ReadAndUseObject<RelativeJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 16:
        fuzzing::ReadAndUseObject<TargetJoint2D>(data + 1, size - 1, UseJoint);
        break;
    case 17:
        fuzzing::ReadAndUseObject<AreaEffector2D>(data + 1, size - 1, UseEffector);
        break;
    case 18:
        fuzzing::ReadAndUseObject<PointEffector2D>(data + 1, size - 1, UseEffector);
        break;
    case 19:
        fuzzing::ReadAndUseObject<PlatformEffector2D>(data + 1, size - 1, UseEffector);
        break;
    case 20:
        fuzzing::ReadAndUseObject<SurfaceEffector2D>(data + 1, size - 1, UseEffector);
        break;
    default:
        fuzzing::ReadAndUseObject<BuoyancyEffector2D>(data + 1, size - 1, UseEffector);
        break;
    }
    return 0;
}
