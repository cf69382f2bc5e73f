/*
 * Pushes, slows or filters the bodies that touch colliders flagged as used by an effector. Box2D
 * contact events arrive in ContactBegin, ContactPreSolve and ContactEnd, which describe a contact
 * from the effector's side as an EffectorContact. Effectors that track contacts keep these records
 * in m_Contacts, and their UpdateEffector walks the records to apply forces, impulses and drag for
 * a step of length h. The platform keeps no records and instead settles a contact once, when it
 * begins. DecidesPair uses the layer mask to say whether two colliders may meet at all, so setters
 * that change such rules call RefreshContacts to have existing pairs judged again.
 */
#include "Runtime/Physics2D/Effectors2D.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Effector2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(AreaEffector2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PointEffector2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(SurfaceEffector2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BuoyancyEffector2D)

namespace
{
constexpr float kEffectorDegToRad = 0.017453292f;
// Shared cap for magnitudes, drags and densities, so that a huge but finite input cannot drive the
// force sums to infinity.
constexpr float kEffectorLimit = 1000000.0f;
// Smallest distance PointEffector2D will divide by, and smallest submerged area BuoyancyEffector2D
// will act on.
constexpr float kEffectorEpsilon = 1.1920929e-7f;
// 359.9999 as stored: the float with bits 0x43B3FFFD.
constexpr float kAngleLimit = 359.99990845f;

// Non-finite values keep the old one; others are clamped.
float EffectorClamp(float value, float low, float high, float old)
{
    // NaN fails both comparisons below and would pass through unclamped, so it is caught first.
    // The old value is clamped too: NaN with old 10 and range 0 to 5 gives 5. If old is also
    // non-finite, the result is low. The setters pass the current field as old, while the
    // CheckConsistency methods pass the default.
    if (!std::isfinite(value))
        return std::isfinite(old) ? (old < low ? low : (old > high ? high : old)) : low;
    return value < low ? low : (value > high ? high : value);
}

// The fixture's user data holds the collider pointer. Zero user data comes back as null, which the
// contact callbacks test before they build a record.
Collider2D* EffectorColliderOf(b2Fixture* fixture)
{
    return reinterpret_cast<Collider2D*>(fixture->GetUserData().pointer);
}

// Takes a null collider so that ContactEnd can pass the result of EffectorColliderOf straight in.
// It does not look at GetUsedByEffector; callers that care test the flag themselves.
Effector2D* EffectorOf(Collider2D* collider)
{
    return collider != nullptr ? static_cast<Effector2D*>(collider->GetEffector()) : nullptr;
}

// Describes the contact from one side, so that effector code can speak of self and other without
// caring which fixture Box2D made A. Both fixtures must have a collider, since the pointers are
// used here without a test.
EffectorContact MakeRecord(b2Contact* contact, bool selfIsA)
{
    b2Fixture* self = selfIsA ? contact->GetFixtureA() : contact->GetFixtureB();
    b2Fixture* other = selfIsA ? contact->GetFixtureB() : contact->GetFixtureA();
    EffectorContact r;
    r.selfCollider = EffectorColliderOf(self);
    r.otherCollider = EffectorColliderOf(other);
    // The collider's own body comes first; the body that carries the fixture is the fallback when
    // the collider reports none.
    r.selfBody = r.selfCollider->GetBody() != nullptr ? r.selfCollider->GetBody() : self->GetBody();
    r.otherBody = r.otherCollider->GetBody() != nullptr ? r.otherCollider->GetBody() : other->GetBody();
    r.selfFixture = self;
    r.otherFixture = other;
    r.selfChildIndex = selfIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
    r.otherChildIndex = selfIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
    r.contact = contact;
    // Kept because Box2D's manifold normal runs from A to B; OrientedManifold needs to know
    // whether to flip it.
    r.selfIsA = selfIsA;
    return r;
}

void ApplyForceAt(b2Body* body, const b2Vec2& force, const b2Vec2& point)
{
    if (body->GetType() == b2_dynamicBody)
        body->ApplyForce(force, point, true);
}

// Gives the centre of the shape's axis-aligned world box, which is neither the centre of mass nor,
// in general, the centroid. A triangle (0,0), (3,0), (0,3) gives (1.5, 1.5), while its centroid is
// (1, 1). The child index picks one segment of a shape that has several children.
b2Vec2 ShapeBoxCentre(b2Fixture* fixture, int child, const b2Transform& xf)
{
    b2AABB box;
    fixture->GetShape()->ComputeAABB(&box, xf, child);
    return 0.5f * (box.lowerBound + box.upperBound);
}

// Rotation about z, used as radians by the callers. A component without a Transform counts as
// unrotated.
float ZAngleOf(const Quelt::Component& component)
{
    const Transform* t = component.QueryComponent<Transform>();
    return t != nullptr ? ZAngleFromQuaternion(t->GetRotation()) : 0.0f;
}
} // namespace

// Effector2D -------------------------------------------------------------------------------

Effector2D::Effector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Contacts(kMemPhysics2D), m_UseColliderMask(true), m_ColliderMask(0xFFFFFFFFu),
      m_StepNode(this)
{
}

Effector2D::~Effector2D()
{
    // The node is a member of this object, so it has to leave its list before the memory goes
    // away, or the list would keep a dangling link.
    m_StepNode.RemoveFromList();
}

// The order of the calls sets the stored layout, so fields cannot be reordered freely. A remap
// pass is concerned with object references only; the fields below hold none, hence the early
// return.
template <class TransferFunction> void Effector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    transfer.Transfer(m_ColliderMask, "m_ColliderMask");
}

// Loading writes the fields directly and bypasses the setters, so the refresh they would have done
// happens here, for the load modes that need it.
void Effector2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (mode == kAwakeDefault || (int(mode) & (4 | 16)) != 0)
        RefreshContacts();
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    m_UseColliderMask = true;
    m_ColliderMask = BitField(0xFFFFFFFFu);
}

void Effector2D::MainThreadCleanup()
{
    m_StepNode.RemoveFromList();
    Behaviour::MainThreadCleanup();
}

// An effector that does not track contacts has no records for UpdateEffector to walk, so it is not
// put in the step list.
void Effector2D::AddToManager()
{
    if (!TracksContacts())
        return;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddEffector(m_StepNode);
}

void Effector2D::RemoveFromManager()
{
    // Unlinks through the node itself, so this also works when there is no manager to ask.
    if (TracksContacts())
        m_StepNode.RemoveFromList();
}

void Effector2D::SetUseColliderMask(bool value)
{
    m_UseColliderMask = value;
    RefreshContacts();
}

void Effector2D::SetColliderMask(uint32_t mask)
{
    m_ColliderMask = BitField(mask);
    RefreshContacts();
}

// Makes the GameObject's effector colliders filter their pairs again, then wakes the recorded
// bodies so that a sleeping one reacts to the change. Does nothing while the effector is disabled
// or has no GameObject. PlatformEffector2D extends this with its own contact removal.
void Effector2D::RefreshContacts()
{
    if (!GetEnabled() || GetGameObjectPtr() == nullptr)
        return;
    const Quelt::GameObject& go = GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), ClassID(Collider2D)))
            continue;
        Collider2D& collider = static_cast<Collider2D&>(go.GetComponentAtIndex(i));
        // Colliders that are disabled, not flagged for the effector or without shapes have no
        // pairs that this effector's rules could change.
        if (collider.GetEnabled() && collider.GetUsedByEffector() && collider.GetShapeCount() > 0)
            collider.RefilterFixtures();
    }
    WakeRecordedBodies();
}

void Effector2D::WakeRecordedBodies()
{
    for (EffectorContact& r : m_Contacts)
        if (r.otherBody != nullptr && !r.otherBody->IsAwake())
            r.otherBody->SetAwake(true);
}

// Divides the velocity by 1 + drag * h instead of subtracting drag * v * h, so large drags slow a
// body but cannot reverse it. With drag 5 and h 0.02 the factor is 1 / 1.1, about 0.909. Zero drag
// leaves the velocity alone. Only static bodies are skipped, so kinematic ones are slowed too.
void Effector2D::ApplyDrag(b2Body* body, float drag, float angularDrag, float timeStep)
{
    if (body->GetType() == b2_staticBody)
        return;
    if (drag > 0.0f)
        body->SetLinearVelocity((1.0f / (1.0f + drag * timeStep)) * body->GetLinearVelocity());
    if (angularDrag > 0.0f && !body->IsFixedRotation())
        body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (1.0f + angularDrag * timeStep)));
}

// Computes the world manifold and a normal that points from the effector's side to the other body,
// whichever fixture is A. Returns false and leaves both outputs unset when the contact has no
// points, so callers must test the result before reading them.
bool Effector2D::OrientedManifold(const EffectorContact& r, b2WorldManifold& manifold, b2Vec2& normal)
{
    const b2Manifold* m = r.contact->GetManifold();
    if (m->pointCount == 0)
        return false;
    b2Fixture* a = r.contact->GetFixtureA();
    b2Fixture* b = r.contact->GetFixtureB();
    // Box2D stores the manifold in local coordinates, so the current transforms of both bodies and
    // the radii of both shapes are needed to place it in the world.
    manifold.Initialize(m, a->GetBody()->GetTransform(), a->GetShape()->m_radius, b->GetBody()->GetTransform(),
                        b->GetShape()->m_radius);
    normal = r.selfIsA ? manifold.normal : -manifold.normal;
    return true;
}

// Looks at the contact from both sides, because either collider, or both, may belong to an
// effector. If both belong to the same effector it gets two records for one contact, which
// ContactEnd takes into account.
void Effector2D::ContactBegin(b2Contact* contact)
{
    for (bool selfIsA : {true, false})
    {
        b2Fixture* self = selfIsA ? contact->GetFixtureA() : contact->GetFixtureB();
        b2Fixture* other = selfIsA ? contact->GetFixtureB() : contact->GetFixtureA();
        Collider2D* collider = EffectorColliderOf(self);
        if (collider == nullptr || EffectorColliderOf(other) == nullptr || !collider->GetUsedByEffector())
            continue;
        Effector2D* effector = EffectorOf(collider);
        if (effector == nullptr)
            continue;
        EffectorContact record = MakeRecord(contact, selfIsA);
        // Recorded even while the effector is disabled. Box2D reports the begin once, so an
        // effector enabled later would otherwise miss bodies that are already touching.
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

// Same two-sided walk as ContactBegin, but the record is temporary: it is built for the callback
// and never stored, and disabled effectors are passed over entirely.
void Effector2D::ContactPreSolve(b2Contact* contact)
{
    for (bool selfIsA : {true, false})
    {
        b2Fixture* self = selfIsA ? contact->GetFixtureA() : contact->GetFixtureB();
        b2Fixture* other = selfIsA ? contact->GetFixtureB() : contact->GetFixtureA();
        Collider2D* collider = EffectorColliderOf(self);
        if (collider == nullptr || EffectorColliderOf(other) == nullptr || !collider->GetUsedByEffector())
            continue;
        Effector2D* effector = EffectorOf(collider);
        if (effector == nullptr || !effector->GetEnabled())
            continue;
        EffectorContact record = MakeRecord(contact, selfIsA);
        effector->OnContactPreSolve(record);
    }
}

// Drops the records of a contact that is going away. They hold raw contact, fixture and body
// pointers, so one left behind would be used by the next UpdateEffector.
void Effector2D::ContactEnd(b2Contact* contact)
{
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        // The used-by-effector flag is deliberately not tested: a collider whose flag was cleared
        // after the contact began still has a record to remove.
        Effector2D* effector = EffectorOf(EffectorColliderOf(fixture));
        if (effector == nullptr)
            continue;
        dynamic_array<EffectorContact>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].contact == contact)
            {
                // One record per fixture is enough. When one effector owns both colliders, the
                // second pass of the outer loop removes the second record.
                records.erase(records.begin() + i);
                break;
            }
    }
}

// Decides whether two colliders may touch when at least one has an effector with its collider mask
// switched on. Returning false means no such rule applies, and collide is then left unwritten, so
// the caller must look at the return value first.
bool Effector2D::DecidesPair(Collider2D* a, Collider2D* b, bool& collide)
{
    auto ruleOn = [](Collider2D* c)
    {
        Effector2D* e = c->GetUsedByEffector() ? EffectorOf(c) : nullptr;
        return e != nullptr && e->m_UseColliderMask;
    };
    if (!ruleOn(a) && !ruleOn(b))
        return false;
    auto accepts = [](Collider2D* side, Collider2D* other)
    {
        // A side without an effector has no objection, so for a plain collider against an effector
        // the answer rests on the effector's side alone.
        if (!side->GetUsedByEffector())
            return true;
        Effector2D* e = EffectorOf(side);
        if (e == nullptr || e->RejectsAllContacts())
            return false;
        // The layer picks one bit of the mask: mask 256 accepts layer 8 and nothing else. The & 31
        // keeps the shift within the 32 bits, since a larger shift would be undefined.
        if (other->GetGameObjectPtr() == nullptr ||
            (e->m_ColliderMask.m_Bits & (1u << (other->GetGameObject().GetLayer() & 31))) == 0)
            return false;
        // Effectors act on bodies that can move, so an other side with no body or a static one is
        // refused.
        b2Body* body = other->GetBody();
        return body != nullptr && body->GetType() != b2_staticBody;
    };
    // Both directions must agree. When both colliders carry effectors, each mask has to contain
    // the other's layer, and neither body may be static.
    collide = a->GetEnabled() && b->GetEnabled() && accepts(a, b) && accepts(b, a);
    return true;
}

// Area -----------------------------------------------------------------------------------------

AreaEffector2D::AreaEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Rand(0), m_ForceAngle(0.0f), m_ForceMagnitude(10.0f), m_ForceVariation(0.0f),
      m_Drag(0.0f), m_AngularDrag(0.0f), m_ForceTarget(0), m_UseGlobalAngle(false)
{
}

// Lets data stored under the name m_ForceDirection load into m_ForceAngle.
void AreaEffector2D::InitializeClass()
{
    RegisterAllowNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
}

template <class TransferFunction> void AreaEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
    transfer.Align();
    transfer.Transfer(m_ForceAngle, "m_ForceAngle");
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Align();
    // Data of version 1 or lower gets a world-space angle, whatever the field held after reading,
    // so this must come after the transfer above. The version test is compiled for SafeBinaryRead
    // alone.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_UseGlobalAngle = true;
}

void AreaEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseGlobalAngle = false;
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
}

// Brings loaded values into range, since loading does not go through the setters. A non-finite
// value falls back to the default, so a NaN magnitude becomes 10, and an unknown force target
// becomes 0.
void AreaEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceAngle = EffectorClamp(m_ForceAngle, -kAngleLimit, kAngleLimit, 0.0f);
    m_ForceMagnitude = EffectorClamp(m_ForceMagnitude, -kEffectorLimit, kEffectorLimit, 10.0f);
    m_ForceVariation = EffectorClamp(m_ForceVariation, -kEffectorLimit, kEffectorLimit, 0.0f);
    m_Drag = EffectorClamp(m_Drag, 0.0f, kEffectorLimit, 0.0f);
    m_AngularDrag = EffectorClamp(m_AngularDrag, 0.0f, kEffectorLimit, 0.0f);
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
}

// UpdateEffector reads the fields afresh on each call, so this setter and the ones after it need
// no refresh of contacts.
void AreaEffector2D::SetForceAngle(float v)
{
    m_ForceAngle = EffectorClamp(v, -kAngleLimit, kAngleLimit, m_ForceAngle);
}
void AreaEffector2D::SetForceMagnitude(float v)
{
    m_ForceMagnitude = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_ForceMagnitude);
}
void AreaEffector2D::SetForceVariation(float v)
{
    m_ForceVariation = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_ForceVariation);
}
void AreaEffector2D::SetDrag(float v)
{
    m_Drag = EffectorClamp(v, 0.0f, kEffectorLimit, m_Drag);
}
void AreaEffector2D::SetAngularDrag(float v)
{
    m_AngularDrag = EffectorClamp(v, 0.0f, kEffectorLimit, m_AngularDrag);
}

// Applies one force vector to the recorded bodies and then damps them. The loop runs per contact,
// not per body: a body that touches with two fixtures gets the force and the drag twice.
void AreaEffector2D::UpdateEffector(float h)
{
    // Drawn once per call, so the recorded bodies share the same variation in a step.
    const float m = m_ForceMagnitude + m_Rand.GetFloat() * m_ForceVariation;
    float theta = m_ForceAngle * kEffectorDegToRad;
    // A local angle turns with the effector. With angle 90 and the effector rotated by 90 degrees,
    // the force points along -x; with the global angle it stays on +y.
    if (!m_UseGlobalAngle)
        theta += ZAngleOf(*this);
    const b2Vec2 force(std::cos(theta) * m, std::sin(theta) * m);
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        const EffectorContact r = m_Contacts[i];
        b2Body* body = r.otherBody;
        if (m_ForceTarget == 0)
        {
            // Target 0 pushes at the centre of mass and so causes no spin. The other target pushes
            // at the centre of the shape's box, which can turn the body when the two points
            // differ.
            if (body->GetType() == b2_dynamicBody)
                body->ApplyForceToCenter(force, true);
        }
        else
            ApplyForceAt(body, force, ShapeBoxCentre(r.otherFixture, r.otherChildIndex, body->GetTransform()));
        ApplyDrag(body, m_Drag, m_AngularDrag, h);
    }
}

// Point ----------------------------------------------------------------------------------------

PointEffector2D::PointEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Rand(0), m_ForceMagnitude(-10.0f), m_ForceVariation(0.0f), m_DistanceScale(1.0f),
      m_Drag(0.0f), m_AngularDrag(0.0f), m_ForceSource(0), m_ForceTarget(0), m_ForceMode(0)
{
}

template <class TransferFunction> void PointEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    transfer.Transfer(m_ForceVariation, "m_ForceVariation");
    transfer.Transfer(m_DistanceScale, "m_DistanceScale");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_ForceSource, "m_ForceSource");
    transfer.Transfer(m_ForceTarget, "m_ForceTarget");
    transfer.Transfer(m_ForceMode, "m_ForceMode");
    transfer.Align();
}

void PointEffector2D::Reset()
{
    Effector2D::Reset();
    m_ForceMagnitude = -10.0f;
    m_ForceVariation = 0.0f;
    m_DistanceScale = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceSource = 0;
    m_ForceTarget = 0;
    m_ForceMode = 0;
}

// Out-of-range enums fall back differently here: source and target go to 0, but a mode above 2
// becomes 2. The distance scale stays at 0.0001 or more, so it is never zero or negative.
void PointEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_ForceMagnitude = EffectorClamp(m_ForceMagnitude, -kEffectorLimit, kEffectorLimit, -10.0f);
    m_ForceVariation = EffectorClamp(m_ForceVariation, -kEffectorLimit, kEffectorLimit, 0.0f);
    m_DistanceScale = EffectorClamp(m_DistanceScale, 0.0001f, kEffectorLimit, 1.0f);
    m_Drag = EffectorClamp(m_Drag, 0.0f, kEffectorLimit, 0.0f);
    m_AngularDrag = EffectorClamp(m_AngularDrag, 0.0f, kEffectorLimit, 0.0f);
    if (m_ForceSource > 1)
        m_ForceSource = 0;
    if (m_ForceTarget > 1)
        m_ForceTarget = 0;
    if (m_ForceMode > 2)
        m_ForceMode = 2;
}

void PointEffector2D::SetForceMagnitude(float v)
{
    m_ForceMagnitude = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_ForceMagnitude);
}
void PointEffector2D::SetForceVariation(float v)
{
    m_ForceVariation = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_ForceVariation);
}
void PointEffector2D::SetDistanceScale(float v)
{
    m_DistanceScale = EffectorClamp(v, 0.0001f, kEffectorLimit, m_DistanceScale);
}
void PointEffector2D::SetDrag(float v)
{
    m_Drag = EffectorClamp(v, 0.0f, kEffectorLimit, m_Drag);
}
void PointEffector2D::SetAngularDrag(float v)
{
    m_AngularDrag = EffectorClamp(v, 0.0f, kEffectorLimit, m_AngularDrag);
}

// Pushes each recorded body along the line from the source point to the target point. A positive
// magnitude repels and a negative one, such as the default -10, attracts. As with the area
// effector, several contacts of one body each add their force and drag.
void PointEffector2D::UpdateEffector(float h)
{
    const float m = m_ForceMagnitude + m_Rand.GetFloat() * m_ForceVariation;
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        const EffectorContact r = m_Contacts[i];
        b2Body* self = r.selfBody;
        b2Body* body = r.otherBody;
        b2Vec2 source;
        if (m_ForceSource == 0)
        {
            if (self->GetType() != b2_staticBody)
                source = self->GetPosition();
            else
            {
                // With a static body the source comes from the collider's own Transform, not from
                // the body's position.
                const Transform* t = r.selfCollider->QueryComponent<Transform>();
                const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
                source = b2Vec2(p.x, p.y);
            }
        }
        else
            source = ShapeBoxCentre(r.selfFixture, r.selfChildIndex, self->GetTransform());
        // Also the point where the force is applied, so a target other than the centre of mass can
        // make the body spin.
        const b2Vec2 target = m_ForceTarget == 0
                                  ? body->GetWorldCenter()
                                  : ShapeBoxCentre(r.otherFixture, r.otherChildIndex, body->GetTransform());
        const b2Vec2 d = target - source;
        float distance = d.Length();
        b2Vec2 direction = d;
        // At almost zero distance there is no usable direction. Dividing would blow up, so the
        // tiny offset itself serves as direction and the force is close to nothing.
        if (distance < kEffectorEpsilon)
            distance = 0.0f;
        else
            direction = (1.0f / distance) * d;
        const float s = distance * m_DistanceScale;
        // Keeping q at 1 or more stops the force from growing without bound near the source: up to
        // a scaled distance of 1 it has its full magnitude. With magnitude -10, distance 4 and
        // scale 0.5, s is 2, so mode 1 gives -5 and mode 2 gives -2.5.
        const float q = s > 1.0f ? s : 1.0f;
        b2Vec2 force;
        switch (m_ForceMode)
        {
        case 0:
            force = m * direction;
            break;
        case 1:
            force = (m / q) * direction;
            break;
        case 2:
            force = (m / (q * q)) * direction;
            break;
        default:
            force = direction;
            break;
        }
        ApplyForceAt(body, force, target);
        ApplyDrag(body, m_Drag, m_AngularDrag, h);
    }
}

// Platform ---------------------------------------------------------------------------------------

PlatformEffector2D::PlatformEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_UseOneWay(true), m_UseOneWayGrouping(false), m_UseSideFriction(false),
      m_UseSideBounce(false), m_SurfaceArc(180.0f), m_SideArc(1.0f)
{
}

// Maps four stored names onto the present fields, so data saved under them still loads.
void PlatformEffector2D::InitializeClass()
{
    RegisterAllowNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

template <class TransferFunction> void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(m_UseOneWayGrouping, "m_UseOneWayGrouping");
    transfer.Align();
    transfer.Transfer(m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(m_SideArc, "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_SurfaceArc = 180.0f;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SideArc = 1.0f;
}

// A non-finite or negative arc becomes 0 here, even infinity, while the setters keep the previous
// value. The finite test has to come before std::min, because comparisons with NaN are false.
void PlatformEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    if (!std::isfinite(m_SurfaceArc) || m_SurfaceArc < 0.0f)
        m_SurfaceArc = 0.0f;
    if (!std::isfinite(m_SideArc) || m_SideArc < 0.0f)
        m_SideArc = 0.0f;
    m_SurfaceArc = std::min(m_SurfaceArc, 360.0f);
    m_SideArc = std::min(m_SideArc, 180.0f);
}

// The one-way and side rules are applied when a contact begins, so a change reaches bodies already
// touching only through RefreshContacts. The same holds for the other setters of this class.
void PlatformEffector2D::SetUseOneWay(bool v)
{
    m_UseOneWay = v;
    RefreshContacts();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool v)
{
    m_UseOneWayGrouping = v;
    RefreshContacts();
}
void PlatformEffector2D::SetUseSideFriction(bool v)
{
    m_UseSideFriction = v;
    RefreshContacts();
}
void PlatformEffector2D::SetUseSideBounce(bool v)
{
    m_UseSideBounce = v;
    RefreshContacts();
}
void PlatformEffector2D::SetSurfaceArc(float v)
{
    m_SurfaceArc = EffectorClamp(v, 0.0f, 360.0f, m_SurfaceArc);
    RefreshContacts();
}
void PlatformEffector2D::SetSideArc(float v)
{
    m_SideArc = EffectorClamp(v, 0.0f, 180.0f, m_SideArc);
    RefreshContacts();
}

// Settles the contact from the normal at first touch: either it is disabled, or its friction and
// bounce are adjusted. Since this runs at begin and not on each step, a body that enters from
// below is not stopped halfway when its normal changes.
void PlatformEffector2D::OnContactBegin(EffectorContact& r)
{
    // With one-way off and both side effects kept, nothing below would alter the contact.
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    b2Contact* k = r.contact;
    // Grouping treats the effector's colliders as one platform. If the other body already has a
    // disabled contact with any of them, this one is disabled too, so a body passing through one
    // piece does not land on its neighbour.
    if (m_UseOneWayGrouping)
        for (b2ContactEdge* edge = r.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
        {
            b2Contact* c = edge->contact;
            if (c == k || !c->IsDisabledForLifetime())
                continue;
            Collider2D* a = EffectorColliderOf(c->GetFixtureA());
            Collider2D* b = EffectorColliderOf(c->GetFixtureB());
            auto mine = [this](Collider2D* x)
            { return x != nullptr && x->GetUsedByEffector() && x->GetEffector() == this; };
            if (mine(a) || mine(b))
            {
                k->SetDisabledForLifetime(true);
                break;
            }
        }
    // May be set by the loop above or already before this call; such a contact needs no surface or
    // side test.
    if (k->IsDisabledForLifetime())
        return;
    b2WorldManifold manifold;
    b2Vec2 n;
    if (!OrientedManifold(r, manifold, n))
        return;
    float angle;
    // As in PointEffector2D, a static body's pose is not used: the angle is taken from the
    // collider's Transform.
    if (r.selfBody->GetType() == b2_staticBody)
        angle = ZAngleOf(*r.selfCollider);
    else
        angle = r.selfBody->GetAngle();
    const float s = std::sin(angle), c = std::cos(angle);
    // Rotates the normal by -angle into the platform's own frame, where y is its up and x its
    // sideways direction. The arcs therefore turn with the platform.
    const float x = n.x * c + n.y * s;
    const float y = n.y * c - n.x * s;
    // y is the cosine of the angle between the normal and the platform's up, so the contact
    // survives only within half the arc. With an arc of 90 the limit is cos 45, about 0.707: a
    // normal 50 degrees off up has y 0.643 and is disabled. An arc of 360 gives -1 and lets every
    // direction collide.
    if (m_UseOneWay && std::cos(m_SurfaceArc * 0.5f * kEffectorDegToRad) > y)
    {
        k->SetDisabledForLifetime(true);
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // Side contacts are those whose normal lies within half the side arc of the platform's x axis,
    // on either side. The default arc of 1 gives cos 0.5 degrees, about 0.99996, so only almost
    // exactly sideways normals count; 180 gives about 0 and counts nearly any tilt.
    const float limit = std::cos(m_SideArc * 0.5f * kEffectorDegToRad);
    if (x < -limit || x > limit)
    {
        if (!m_UseSideFriction)
            k->SetFriction(0.0f);
        if (!m_UseSideBounce)
            k->SetRestitution(0.0f);
    }
    else
    {
        // Not a side contact: the contact returns to its normal mixed values.
        k->ResetFriction();
        k->ResetRestitution();
    }
}

void PlatformEffector2D::RefreshContacts()
{
    // The platform keeps no records: walk the contacts of its colliders'
    // bodies, so touching ones meet the (new) rule again.
    b2World* world = GetBox2DWorld();
    // Box2D does not allow contacts to be destroyed while the world is stepping. In that case the
    // removal is skipped, but the base refresh below still runs.
    if (world != nullptr && !world->IsLocked() && GetEnabled() && GetGameObjectPtr() != nullptr)
    {
        // Contacts are collected first and destroyed afterwards, because Destroy unlinks them from
        // the very edge lists being walked.
        dynamic_array<b2Contact*> doomed(kMemTempAlloc);
        const Quelt::GameObject& go = GetGameObject();
        for (int i = 0; i < go.GetComponentCount(); ++i)
        {
            if (!Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), ClassID(Collider2D)))
                continue;
            Collider2D& collider = static_cast<Collider2D&>(go.GetComponentAtIndex(i));
            if (!collider.GetUsedByEffector() || collider.GetBody() == nullptr)
                continue;
            for (b2ContactEdge* e = collider.GetBody()->GetContactList(); e != nullptr; e = e->next)
            {
                Collider2D* a = EffectorColliderOf(e->contact->GetFixtureA());
                Collider2D* b = EffectorColliderOf(e->contact->GetFixtureB());
                // A body's list also holds contacts of its other colliders, which must stay. The
                // search keeps a contact between two of the effector's own colliders from being
                // listed, and then destroyed, twice.
                if ((a == &collider || b == &collider) &&
                    std::find(doomed.begin(), doomed.end(), e->contact) == doomed.end())
                    doomed.push_back(e->contact);
            }
        }
        for (b2Contact* c : doomed)
            const_cast<b2ContactManager&>(world->GetContactManager()).Destroy(c);
    }
    // Last, so that the colliders are refiltered after the old contacts are gone.
    Effector2D::RefreshContacts();
}

// Surface -----------------------------------------------------------------------------------------

SurfaceEffector2D::SurfaceEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Rand(0), m_Speed(1.0f), m_SpeedVariation(0.0f), m_ForceScale(0.1f),
      m_UseContactForce(false), m_UseFriction(true), m_UseBounce(true)
{
}

template <class TransferFunction> void SurfaceEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_SpeedVariation, "m_SpeedVariation");
    transfer.Transfer(m_ForceScale, "m_ForceScale");
    transfer.Transfer(m_UseContactForce, "m_UseContactForce");
    transfer.Transfer(m_UseFriction, "m_UseFriction");
    transfer.Transfer(m_UseBounce, "m_UseBounce");
    transfer.Align();
}

void SurfaceEffector2D::Reset()
{
    Effector2D::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_Speed = EffectorClamp(m_Speed, -kEffectorLimit, kEffectorLimit, 1.0f);
    m_SpeedVariation = EffectorClamp(m_SpeedVariation, -kEffectorLimit, kEffectorLimit, 0.0f);
    m_ForceScale = EffectorClamp(m_ForceScale, 0.0f, 1.0f, 0.1f);
}

void SurfaceEffector2D::SetSpeed(float v)
{
    m_Speed = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_Speed);
}
void SurfaceEffector2D::SetSpeedVariation(float v)
{
    m_SpeedVariation = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_SpeedVariation);
}
void SurfaceEffector2D::SetForceScale(float v)
{
    m_ForceScale = EffectorClamp(v, 0.0f, 1.0f, m_ForceScale);
}
// Friction is stored in each contact, so existing ones must be rewritten. New ones get the rule in
// OnContactBegin; SetUseBounce works the same way.
void SurfaceEffector2D::SetUseFriction(bool v)
{
    m_UseFriction = v;
    RewriteContacts();
}
void SurfaceEffector2D::SetUseBounce(bool v)
{
    m_UseBounce = v;
    RewriteContacts();
}

// Mixes the values again from both fixtures instead of only writing zero, because once a contact
// has been zeroed its former friction and bounce can be had only from the fixtures.
void SurfaceEffector2D::RewriteContacts()
{
    for (EffectorContact& r : m_Contacts)
    {
        b2Fixture* a = r.contact->GetFixtureA();
        b2Fixture* b = r.contact->GetFixtureB();
        r.contact->SetFriction(m_UseFriction ? b2MixFriction(a->GetFriction(), b->GetFriction()) : 0.0f);
        r.contact->SetRestitution(m_UseBounce ? b2MixRestitution(a->GetRestitution(), b->GetRestitution()) : 0.0f);
    }
}

// Only the zero case needs work: Box2D gives a new contact its mixed friction and restitution when
// it is created.
void SurfaceEffector2D::OnContactBegin(EffectorContact& r)
{
    if (!m_UseFriction)
        r.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        r.contact->SetRestitution(0.0f);
}

// Drives each touching body towards the surface speed, like a conveyor belt. The step length is
// unused because an impulse changes the velocity directly; the share of the speed gap closed is
// thus per step, not per second.
void SurfaceEffector2D::UpdateEffector(float)
{
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        const EffectorContact r = m_Contacts[i];
        b2WorldManifold manifold;
        b2Vec2 n;
        if (!OrientedManifold(r, manifold, n))
            continue;
        // Drawn per contact with points, unlike the area and point effectors, so bodies on the
        // same surface can get different speeds in one step.
        const float vt = m_Speed + m_Rand.GetFloat() * m_SpeedVariation;
        b2Body* body = r.otherBody;
        // The normal turned clockwise by 90 degrees. On a flat top the normal (0, 1) gives (1, 0),
        // so a positive speed moves bodies to the right.
        const b2Vec2 t(n.y, -n.x);
        const b2Vec2 v = body->GetLinearVelocity();
        // Along the tangent only: the per-axis form overshoots on slopes.
        const b2Vec2 delta = (vt - b2Dot(v, t)) * t;
        // Scaling by mass makes the speed change independent of weight. With mass 2, scale 0.1,
        // target speed 1 and a body at rest, the impulse is 0.2, which adds 0.1 of speed: a tenth
        // of the gap.
        const b2Vec2 impulse = (body->GetMass() * m_ForceScale) * delta;
        // The contact point can make the body roll, while the centre of mass gives a pure push.
        const b2Vec2 point = m_UseContactForce ? manifold.points[0] : body->GetWorldCenter();
        if (body->GetType() == b2_dynamicBody)
            body->ApplyLinearImpulse(impulse, point, true);
    }
}

// Buoyancy --------------------------------------------------------------------------------------------

float SubmergedArea2D(const b2Shape& shape, const b2Transform& xf, float surface, b2Vec2& centroid)
{
    centroid.SetZero();
    if (shape.GetType() == b2Shape::e_circle)
    {
        const b2CircleShape& circle = static_cast<const b2CircleShape&>(shape);
        const b2Vec2 p = b2Mul(xf, circle.m_p);
        const float r = circle.m_radius;
        // Signed height of the surface above the circle's centre: below -r the circle is dry,
        // above r it is fully under.
        const float l = surface - p.y;
        if (l < 1.1754944e-38f - r)
            return 0.0f;
        if (l > r)
        {
            centroid = p;
            return kPI * r * r;
        }
        const float r2 = r * r, l2 = l * l;
        // Area of the circular segment under the surface. With r = 1 and l = 0 it is half the
        // disc, about 1.571, and the centroid lies 0.6667 / 1.571, about 0.424, below the centre.
        const float area = r2 * (std::asin(l / r) + kHalfPI) + l * std::sqrt(r2 - l2);
        centroid.Set(p.x, p.y - 0.6666667f * std::pow(r2 - l2, 1.5f) / area);
        return area;
    }
    if (shape.GetType() != b2Shape::e_polygon)
        return 0.0f;
    // Clip the convex polygon (world space) to the fluid's half plane.
    const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
    // An input vertex adds at most itself and one crossing point, so twice the vertex limit is
    // enough for the output.
    b2Vec2 in[b2_maxPolygonVertices], out[b2_maxPolygonVertices * 2];
    const int n = polygon.m_count;
    for (int i = 0; i < n; ++i)
        in[i] = b2Mul(xf, polygon.m_vertices[i]);
    int m = 0;
    for (int i = 0; i < n; ++i)
    {
        const b2Vec2 a = in[i], b = in[(i + 1) % n];
        const float da = a.y - surface, db = b.y - surface;
        // A vertex exactly on the surface is kept here, and the strict tests below then add no
        // crossing for it, so it is not stored twice. A unit square standing on y = 0 with the
        // surface at 0.25 gives (0,0), (1,0), (1,0.25), (0,0.25).
        if (da <= 0.0f)
            out[m++] = a;
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f))
            out[m++] = a + (da / (da - db)) * (b - a);
    }
    if (m < 3)
        return 0.0f;
    float area = 0.0f;
    b2Vec2 c(0.0f, 0.0f);
    // Splits the clipped polygon into triangles around out[0] and sums their areas and
    // area-weighted centroids. Box2D keeps polygon vertices counter-clockwise, so the areas come
    // out positive. The square above yields area 0.25 and centroid (0.5, 0.125).
    for (int i = 1; i + 1 < m; ++i)
    {
        const float t = 0.5f * b2Cross(out[i] - out[0], out[i + 1] - out[0]);
        area += t;
        c += (t / 3.0f) * (out[0] + out[i] + out[i + 1]);
    }
    if (area <= 0.0f)
        return 0.0f;
    centroid = (1.0f / area) * c;
    return area;
}

BuoyancyEffector2D::BuoyancyEffector2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Effector2D(label, mode), m_Rand(0), m_SurfaceLevel(0.0f), m_Density(2.0f), m_LinearDrag(5.0f),
      m_AngularDrag(5.0f), m_FlowAngle(0.0f), m_FlowMagnitude(0.0f), m_FlowVariation(0.0f)
{
}

template <class TransferFunction> void BuoyancyEffector2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_SurfaceLevel, "m_SurfaceLevel");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_FlowAngle, "m_FlowAngle");
    transfer.Transfer(m_FlowMagnitude, "m_FlowMagnitude");
    transfer.Transfer(m_FlowVariation, "m_FlowVariation");
}

void BuoyancyEffector2D::Reset()
{
    Effector2D::Reset();
    m_SurfaceLevel = 0.0f;
    m_Density = 2.0f;
    m_LinearDrag = 5.0f;
    m_AngularDrag = 5.0f;
    m_FlowAngle = 0.0f;
    m_FlowMagnitude = 0.0f;
    m_FlowVariation = 0.0f;
}

void BuoyancyEffector2D::CheckConsistency()
{
    Effector2D::CheckConsistency();
    m_SurfaceLevel = EffectorClamp(m_SurfaceLevel, -kEffectorLimit, kEffectorLimit, 0.0f);
    m_Density = EffectorClamp(m_Density, 0.0f, kEffectorLimit, 2.0f);
    m_LinearDrag = EffectorClamp(m_LinearDrag, 0.0f, kEffectorLimit, 5.0f);
    m_AngularDrag = EffectorClamp(m_AngularDrag, 0.0f, kEffectorLimit, 5.0f);
    m_FlowAngle = EffectorClamp(m_FlowAngle, -kAngleLimit, kAngleLimit, 0.0f);
    m_FlowMagnitude = EffectorClamp(m_FlowMagnitude, -kEffectorLimit, kEffectorLimit, 0.0f);
    m_FlowVariation = EffectorClamp(m_FlowVariation, -kEffectorLimit, kEffectorLimit, 0.0f);
}

void BuoyancyEffector2D::SetSurfaceLevel(float v)
{
    m_SurfaceLevel = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_SurfaceLevel);
}
// Density changes how deep a body floats, so recorded bodies that fell asleep at the old level are
// woken to settle again.
void BuoyancyEffector2D::SetDensity(float v)
{
    m_Density = EffectorClamp(v, 0.0f, kEffectorLimit, m_Density);
    WakeRecordedBodies();
}
void BuoyancyEffector2D::SetLinearDrag(float v)
{
    m_LinearDrag = EffectorClamp(v, 0.0f, kEffectorLimit, m_LinearDrag);
}
void BuoyancyEffector2D::SetAngularDrag(float v)
{
    m_AngularDrag = EffectorClamp(v, 0.0f, kEffectorLimit, m_AngularDrag);
}
void BuoyancyEffector2D::SetFlowAngle(float v)
{
    m_FlowAngle = EffectorClamp(v, -kAngleLimit, kAngleLimit, m_FlowAngle);
}
void BuoyancyEffector2D::SetFlowMagnitude(float v)
{
    m_FlowMagnitude = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_FlowMagnitude);
}
void BuoyancyEffector2D::SetFlowVariation(float v)
{
    m_FlowVariation = EffectorClamp(v, -kEffectorLimit, kEffectorLimit, m_FlowVariation);
}

// For each recorded fixture, finds the submerged part and applies lift, flow and drag at its
// centroid, so a tilted body is also turned upright or over. Fixtures are handled one by one, and
// a body made of several gets the sum. h must not be zero, since its inverse is used.
void BuoyancyEffector2D::UpdateEffector(float h)
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    const Vector2f g = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    const b2Vec2 gravity(g.x, g.y);
    const float k = 1.0f / h;
    const float f = m_FlowMagnitude + m_Rand.GetFloat() * m_FlowVariation;
    const float phi = m_FlowAngle * kEffectorDegToRad;
    const b2Vec2 flow(std::cos(phi) * f, std::sin(phi) * f);
    const Transform* t = QueryComponent<Transform>();
    // The level is local to the effector, but only scale and position carry it into the world; the
    // surface stays horizontal when the effector is rotated. Scale 2, level 0.5 and position 3 put
    // it at 4.
    const float surface = t != nullptr ? t->GetWorldScaleLossy().y * m_SurfaceLevel + t->GetPosition().y : 0.0f;
    for (size_t i = 0; i < m_Contacts.size(); ++i)
    {
        const EffectorContact r = m_Contacts[i];
        b2Body* body = r.otherBody;
        b2Fixture* fixture = r.otherFixture;
        if (body->GetType() != b2_dynamicBody || fixture->IsSensor())
            continue;
        // Shapes without area, such as edges, displace nothing.
        if (fixture->GetCachedMassData().area == 0.0f)
            continue;
        Rigidbody2D* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
        // Under automatic mass, a fixture of zero density adds no weight to the body, so it gets
        // no lift either.
        if (rigidbody != nullptr && rigidbody->GetUseAutoMass() && fixture->GetDensity() == 0.0f)
            continue;
        b2Vec2 c;
        const float area = SubmergedArea2D(*fixture->GetShape(), body->GetTransform(), surface, c);
        if (area < kEffectorEpsilon)
            continue;
        // Velocity relative to the effector's own body, so a moving fluid drags bodies along with
        // it.
        const b2Vec2 u = body->GetLinearVelocityFromWorldPoint(c) - r.selfBody->GetLinearVelocityFromWorldPoint(c);
        // The cap of mass / h means that drag can at most cancel the relative velocity in one step
        // and not reverse it. With area 1, drag 5, mass 0.05 and h 0.02, the uncapped 5 becomes
        // 2.5, and 2.5 * 0.02 is exactly the mass.
        const float lambda = std::min(area * m_LinearDrag, body->GetMass() * k);
        const float scale = rigidbody != nullptr ? rigidbody->GetGravityScale() : 1.0f;
        // Lift opposes gravity and equals the weight of the displaced fluid: area 0.5, density 2
        // and gravity -9.81 give 9.81 upwards. The body's gravity scale is applied to the lift as
        // well, so a body that ignores gravity does not shoot up.
        const b2Vec2 force = area * flow - (area * m_Density * scale) * gravity - lambda * u;
        // ApplyForce is told to wake the body, so negligible forces are left out; otherwise a
        // floating body at rest could not stay asleep. The torque below has the same kind of
        // threshold.
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            body->ApplyForce(force, c, true);
        // Same cap as for linear drag, with inertia in place of mass: the torque can stop the spin
        // within one step but not turn it around.
        const float mu = std::min(area * m_AngularDrag, body->GetInertia() * k);
        const float torque = -mu * body->GetAngularVelocity();
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
            body->ApplyTorque(torque, true);
    }
}
