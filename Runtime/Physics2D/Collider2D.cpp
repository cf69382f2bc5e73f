/*
 * Turns a collider's settings into Box2D fixtures and keeps them in step with the scene. Create in
 * each concrete class asks FindAttachedBody for the body and for the matrix into its space, builds
 * one shape, and hands both to CreateFixtures, which fills m_Fixtures. A change of shape, trigger
 * flag or parent goes through a rebuild: wake the neighbours, destroy the old fixtures, create new
 * ones, in that order. Material, density and layer changes are applied to the live fixtures
 * instead. m_BodyRelativeMatrix and m_BodyScale record what the fixtures were built with, so that
 * a transform message can tell whether a rebuild is due.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Collider2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BoxCollider2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(CircleCollider2D)

namespace
{
bool IsFinite2(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The point enters at z = 0, goes through the full 3D matrix, and loses its z again. A tilt out of
// the plane therefore shows as a flattened shape: turned 60 degrees about y, a box of width 1
// becomes 0.5 wide.
Vector2f Place(const Matrix4x4f& m, float x, float y)
{
    const Vector3f p = m.MultiplyPoint3(Vector3f(x, y, 0.0f));
    return Vector2f(p.x, p.y);
}

void WakeBox2DBody(b2Body* body)
{
    if (body != nullptr)
        body->SetAwake(true);
}
} // namespace

// The zero m_BodyScale holds until CreateFixtures records a real one. It differs from the (1, 1,
// 1) used without a rigid body, so OnTransformChanged doesn't take a collider that was never built
// for an unchanged one.
Collider2D::Collider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Density(1.0f), m_IsTrigger(false), m_UsedByEffector(false), m_Offset(0.0f, 0.0f),
      m_ErrorState(0), m_Fixtures(kMemDynamicArray), m_BodyScale(0.0f, 0.0f, 0.0f), m_Effector(nullptr)
{
    m_BodyRelativeMatrix.SetIdentity();
}

Collider2D::~Collider2D() = default;

void Collider2D::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider2D), kTransformChanged, &OnTransformChangedMessage,
                                              kMessageParameterInt);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider2D), kLayerChanged, &OnLayerChangedMessage, 0);
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider2D), kDidAddComponent, &OnDidAddComponentMessage,
                                              ClassID(Component));
    Quelt::GameObject::RegisterMessageHandler(ClassID(Collider2D), kDidRemoveComponent, &OnDidRemoveComponentMessage,
                                              ClassID(Component));
}

// Only the serialized settings are put back here. Fixtures that already exist keep their shape
// until something rebuilds them.
void Collider2D::Reset()
{
    Behaviour::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_Offset = Vector2f(0.0f, 0.0f);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // The negated comparison also catches NaN, which fails every comparison: NaN and -3 both
    // become 0, and 2000000 becomes 1000000.
    m_Density = !(m_Density >= 0.0f) ? 0.0f : std::min(m_Density, 1000000.0f);
    if (!IsFinite2(m_Offset))
        m_Offset = Vector2f(0.0f, 0.0f);
}

template <class TransferFunction> void Collider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A remapping pass is only after object references, and the material is the one reference this
    // class serializes.
    if (transfer.IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_Material, "m_Material");
        return;
    }
    transfer.Transfer(m_Density, "m_Density", 1);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    // Two bools precede this, so the stream is padded before the floats of the offset.
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}

bool Collider2D::IsActiveAndEnabled() const
{
    const Quelt::GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

// CreateFixtures appends to m_Fixtures, so creating again while fixtures exist, for instance from
// AwakeFromLoad, would double them.
void Collider2D::AddToManager()
{
    if (m_Fixtures.empty())
        Create(nullptr);
}

// Passing false marks the contacts as dropped, not as rebuilt, because no new fixtures follow.
void Collider2D::RemoveFromManager()
{
    DestroyFixtures(false);
}

void Collider2D::Deactivate(Quelt::DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
    // The fixtures go before the manager forgets the collider, since DestroyFixtures still has the
    // manager mark this collider's contacts.
    DestroyFixtures(false);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
    {
        manager->RemoveCollider(this);
        manager->RemoveFromIgnoredPairs(this);
    }
}

void Collider2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    const int bits = int(mode);
    // Mode 0 and modes with bit 4 or 16 rebuild the fixtures, and only bit 16 has the old contacts
    // marked as rebuilt. Any other mode, such as 2, skips to the effector lookup.
    if (bits == 0 || (bits & 4) != 0 || (bits & 16) != 0)
    {
        Recreate((bits & 16) != 0, nullptr);
        b2Body* body = GetBody();
        // Only a non-static body with a rigid body behind it is woken; the ground body has neither
        // motion nor sleep to end.
        if (body != nullptr && body->GetType() != b2_staticBody && body->GetUserData().pointer != 0)
            WakeBox2DBody(body);
    }
    FindEffector();
}

void Collider2D::FindEffector()
{
    m_Effector = nullptr;
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go == nullptr)
        return;
    // The first effector in component order wins. With none on the object, m_Effector stays null.
    for (int i = 0; i < go->GetComponentCount(); ++i)
        if (Object::IsDerivedFromClassID(go->GetComponentClassIDAtIndex(i), ClassID(Effector2D)))
        {
            m_Effector = &go->GetComponentAtIndex(i);
            return;
        }
}

// Placement ---------------------------------------------------------------------

void Collider2D::FindAttachedBody(Rigidbody2D* ignore, b2Body*& body, Matrix4x4f& matrix) const
{
    // Only a collider without fixtures can find the world empty.
    RenewEmptyWorld2D();
    const Transform* t = QueryComponent<Transform>();
    // A rigid body counts only if its object is active and its Box2D body exists. Passing one as
    // ignore makes the search behave as if it were absent, so the collider lands on the next body
    // up or on the ground body.
    auto usable = [ignore](Rigidbody2D* r)
    {
        return r != nullptr && r != ignore && r->GetGameObjectPtr() != nullptr && r->GetGameObject().IsActive() &&
               r->GetBody() != nullptr;
    };
    if (t == nullptr)
    {
        body = GetGroundBody();
        matrix.SetIdentity();
        return;
    }
    Rigidbody2D* own = static_cast<Rigidbody2D*>(
        GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentImplementation(ClassID(Rigidbody2D)) : nullptr);
    // Box2D applies the body's position and angle itself, so both are taken out here and only
    // scale and tilt remain. An object at (5, 2), turned 90 degrees about z and scaled by 2, gives
    // a matrix that just scales by 2. Leaving the rotation in would apply it twice.
    if (usable(own))
    {
        body = own->GetBody();
        Matrix4x4f unrotate;
        unrotate.SetTR(Vector3f(0, 0, 0), Conjugate(ZRotationOnly(t->GetRotation())));
        Matrix4x4f local = t->GetLocalToWorldMatrix();
        local.SetPosition(Vector3f(0, 0, 0));
        MultiplyMatrices4x4(&unrotate, &local, &matrix);
        return;
    }
    // The nearest usable rigid body above takes the collider; unusable ones are passed over.
    for (const Transform* parent = t->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* r =
            static_cast<Rigidbody2D*>(parent->GetGameObjectPtr() != nullptr
                                          ? parent->GetGameObject().QueryComponentImplementation(ClassID(Rigidbody2D))
                                          : nullptr);
        if (!usable(r))
            continue;
        body = r->GetBody();
        Matrix4x4f inverse;
        // The inverse undoes the parent's position and z rotation but not its scale, which must
        // stay in the shape because a Box2D body has none. With the parent at x = 10 and scale 2,
        // a child at local x = 1 is at world x = 12 and ends up at 2 in body space.
        inverse.SetTRInverse(parent->GetPosition(), ZRotationOnly(parent->GetRotation()));
        const Matrix4x4f world = t->GetLocalToWorldMatrix();
        MultiplyMatrices4x4(&inverse, &world, &matrix);
        return;
    }
    // With no rigid body to move it, the collider goes on the shared ground body and its whole
    // local-to-world matrix is baked into the shape.
    body = GetGroundBody();
    matrix = t->GetLocalToWorldMatrix();
}

// Fixtures -----------------------------------------------------------------------

void Collider2D::CreateFixtures(const Matrix4x4f& matrix, b2FixtureDef& def, b2Body* body,
                                const dynamic_array<b2Shape*>* shapes)
{
    // A disabled collider ends up without fixtures, and the recorded matrix and scale stay as they
    // were.
    if (!IsActiveAndEnabled() || body == nullptr)
        return;
    GetMaterialValues(def.friction, def.restitution);
    Rigidbody2D* rigidbody = reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
    // m_Density counts only under auto-mass. Otherwise, and on the ground body, where the user
    // data is null, each fixture gets density 1.
    def.density = rigidbody != nullptr && rigidbody->GetUseAutoMass() ? m_Density : 1.0f;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.isSensor = m_IsTrigger;
    if (shapes != nullptr)
    {
        m_Fixtures.reserve(m_Fixtures.size() + shapes->size());
        for (b2Shape* shape : *shapes)
        {
            // Each shape gets its own copy of the definition. The false leaves the mass data
            // alone, so that many shapes cost one mass reset after the loop and not one each.
            b2FixtureDef copy = def;
            copy.shape = shape;
            if (b2Fixture* fixture = body->CreateFixture(&copy, false))
                m_Fixtures.push_back(fixture);
        }
    }
    else if (b2Fixture* fixture = body->CreateFixture(&def, true))
        m_Fixtures.push_back(fixture);
    body->ResetMassData();
    // OnTransformChanged compares against these two values, so they must describe the fixtures
    // just made. The scale is the rigid body's local scale, or 1 without one.
    m_BodyRelativeMatrix = matrix;
    const Transform* t = rigidbody != nullptr ? rigidbody->QueryComponent<Transform>() : nullptr;
    m_BodyScale = t != nullptr ? t->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}

// Safe to call without fixtures: the error state and matrix are cleared either way. notify chooses
// whether the manager records the old contacts as rebuilt or as dropped.
void Collider2D::DestroyFixtures(bool notify)
{
    if (!m_Fixtures.empty())
    {
        // This has to come first, because Box2D destroys a fixture's contacts along with the
        // fixture and nothing would be left to mark.
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->MarkColliderContacts(this, notify ? kContactRebuilt : kContactDropped);
        // The body is fetched while a fixture still leads to it. All fixtures of a collider are
        // created on one body, so the first one is enough.
        b2Body* body = m_Fixtures[0]->GetBody();
        const bool dynamicBody = body->GetType() != b2_staticBody;
        for (b2Fixture* fixture : m_Fixtures)
            fixture->GetBody()->DestroyFixture(fixture, false);
        // The loop postponed the mass update, so it happens once here. A static body has no mass
        // to recompute.
        if (dynamicBody)
            body->ResetMassData();
        m_Fixtures.clear();
        m_Fixtures.shrink_to_fit();
    }
    m_ErrorState = 0;
    m_BodyRelativeMatrix.SetIdentity();
}

void Collider2D::Recreate(bool notify, Rigidbody2D* ignore)
{
    // Neighbours are found through the contact list, which loses this collider's entries once its
    // fixtures are destroyed. Woken later, a sleeping box that rested on this collider would be
    // missed and stay hanging in the air.
    WakeTouchingBodies();
    const bool active = IsActiveAndEnabled();
    // An inactive collider gets no new fixtures, so its contacts are marked dropped even if the
    // caller asked for notify.
    DestroyFixtures(notify && active);
    if (active)
        Create(ignore);
}

// Takes the same steps as Recreate(true, nullptr), for settings that are fixed when a fixture is
// created: the trigger flag and the offset baked into the shape.
void Collider2D::RecreateAfterSettingChange()
{
    WakeTouchingBodies();
    DestroyFixtures(IsActiveAndEnabled());
    const Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && go->IsActive() && GetEnabled())
        Create(nullptr);
}

// A layer change alters which pairs may collide but not the shape, so the fixtures stay and only
// their pairs are filtered again. The body is woken so that a sleeping one takes part in the next
// step.
void Collider2D::RefilterFixtures()
{
    if (m_Fixtures.empty())
        return;
    for (b2Fixture* fixture : m_Fixtures)
        fixture->Refilter();
    WakeBox2DBody(m_Fixtures[0]->GetBody());
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Fixtures.empty())
        return;
    // The list belongs to the body, not to this collider, so bodies in contact with other
    // colliders on the same body are woken as well.
    for (b2ContactEdge* edge = m_Fixtures[0]->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // A contact switched off for good carries no load, so its bodies can sleep on.
        if (contact->IsDisabledForLifetime())
            continue;
        WakeBox2DBody(contact->GetFixtureA()->GetBody());
        WakeBox2DBody(contact->GetFixtureB()->GetBody());
    }
}

// Settings -----------------------------------------------------------------------

void Collider2D::GetMaterialValues(float& friction, float& bounciness) const
{
    // The reference is resolved and its class checked before the cast. An unset, missing or
    // wrongly typed material falls through to the default values.
    Object* object = PPtrBase::Dereference(m_Material.GetInstanceID());
    if (object != nullptr && object->GetClassID() == ClassID(PhysicsMaterial2D))
    {
        friction = static_cast<PhysicsMaterial2D*>(object)->GetFriction();
        bounciness = static_cast<PhysicsMaterial2D*>(object)->GetBounciness();
        return;
    }
    GetDefaultMaterialValues2D(friction, bounciness);
}

void Collider2D::SetMaterial(const PPtr<PhysicsMaterial2D>& material)
{
    if (material.GetInstanceID() == m_Material.GetInstanceID())
        return;
    m_Material = material;
    float friction = 0.0f;
    float bounciness = 0.0f;
    GetMaterialValues(friction, bounciness);
    // Friction and bounciness can change on a live fixture, so there is no rebuild and existing
    // contacts survive.
    for (b2Fixture* fixture : m_Fixtures)
    {
        fixture->SetFriction(friction);
        fixture->SetRestitution(bounciness);
    }
}

void Collider2D::SetDensity(float density)
{
    b2Body* body = GetBody();
    Rigidbody2D* rigidbody = body != nullptr && body->GetType() != b2_staticBody
                                 ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer)
                                 : nullptr;
    // Without auto-mass the fixtures have density 1 whatever m_Density says, so the value is
    // refused with a warning and not stored.
    if (rigidbody == nullptr || !rigidbody->GetUseAutoMass())
    {
        WarningStringObject("Density cannot be set on the collider unless it is attached to a rigid-body that is using "
                            "auto-mass.",
                            GetInstanceID());
        return;
    }
    m_Density = !(density >= 0.0f) ? 0.0f : std::min(density, 1000000.0f);
    for (b2Fixture* fixture : m_Fixtures)
        fixture->SetDensity(m_Density);
    // Setting a fixture's density doesn't change the body's mass in Box2D until the mass data is
    // reset.
    body->ResetMassData();
    WakeBox2DBody(body);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    RecreateAfterSettingChange();
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    const Vector2f d = offset - m_Offset;
    // The limit is on the squared distance, so moves up to about 0.00001 are ignored. A shift of
    // 0.000005 gives 2.5e-11 and costs no rebuild.
    if (d.x * d.x + d.y * d.y <= 1e-10f)
        return;
    m_Offset = offset;
    RecreateAfterSettingChange();
}

// The body's user data answers for a collider on a non-static body. On a static body, or with no
// body, the result is null unless search is set, which looks through the object and its parents
// instead.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    b2Body* body = GetBody();
    if (body != nullptr && body->GetType() != b2_staticBody)
        return reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer);
    if (!search || GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<Rigidbody2D*>(Quelt::QueryComponentExactTypeInParents(GetGameObject(), ClassID(Rigidbody2D)));
}

bool Collider2D::IsTouching(Collider2D* other)
{
    if (other == nullptr || other == this)
        return false;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouching(this, other);
}

bool Collider2D::IsTouchingLayers(uint32_t layerMask)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && manager->IsTouchingLayers(this, layerMask);
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return false;
    // The point is in world space. Shapes are tested directly, so triggers count too, and a
    // collider without fixtures contains nothing.
    for (b2Fixture* fixture : m_Fixtures)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(point.x, point.y)))
            return true;
    return false;
}

AABB Collider2D::GetBounds() const
{
    const Transform* t = QueryComponent<Transform>();
    const Vector3f p = t != nullptr ? t->GetPosition() : Vector3f(0, 0, 0);
    AABB result;
    result.m_Center = p;
    result.m_Extent = Vector3f(0, 0, 0);
    // Without fixtures the result is a box of zero size at the transform's position.
    if (m_Fixtures.empty())
        return result;
    // The limits start inside out, so the first child shape sets both of them.
    b2Vec2 lower(b2_maxFloat, b2_maxFloat);
    b2Vec2 upper(-b2_maxFloat, -b2_maxFloat);
    for (b2Fixture* fixture : m_Fixtures)
    {
        const b2Shape* shape = fixture->GetShape();
        for (int i = 0; i < shape->GetChildCount(); ++i)
        {
            b2AABB box;
            shape->ComputeAABB(&box, fixture->GetBody()->GetTransform(), i);
            // Box2D pads the boxes of edges and polygons by their skin radius, which is taken off
            // again to report the shape as authored. A unit box with radius 0.01 spans -0.51 to
            // 0.51 and comes back to -0.5 to 0.5. A circle's radius is its real size and stays.
            if (shape->GetType() == b2Shape::e_edge || shape->GetType() == b2Shape::e_polygon)
            {
                const b2Vec2 r(shape->m_radius, shape->m_radius);
                box.lowerBound += r;
                box.upperBound -= r;
            }
            lower = b2Min(lower, box.lowerBound);
            upper = b2Max(upper, box.upperBound);
        }
    }
    result.m_Center = Vector3f((lower.x + upper.x) * 0.5f, (lower.y + upper.y) * 0.5f, p.z);
    result.m_Extent = Vector3f((upper.x - lower.x) * 0.5f, (upper.y - lower.y) * 0.5f, 0.0f);
    return result;
}

// Messages -----------------------------------------------------------------------

void Collider2D::OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(data.GetInt());
}

void Collider2D::OnLayerChangedMessage(Object* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->RefilterFixtures();
}

// A newly added effector takes over directly, without the component scan FindEffector does.
void Collider2D::OnDidAddComponentMessage(Object* receiver, int, MessageData& data)
{
    Object* added = data.GetObject<Object>();
    if (added != nullptr && added->IsDerivedFrom(ClassID(Effector2D)))
        static_cast<Collider2D*>(receiver)->m_Effector = added;
}

void Collider2D::OnDidRemoveComponentMessage(Object* receiver, int, MessageData& data)
{
    Collider2D& self = *static_cast<Collider2D*>(receiver);
    Object* removed = data.GetObject<Object>();
    if (self.m_Effector != nullptr && removed != nullptr && removed->IsDerivedFrom(ClassID(Effector2D)))
        self.m_Effector = nullptr;
}

void Collider2D::OnTransformChanged(int flags)
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // The manager can switch these reactions off, and a collider that isn't added to it has
    // nothing to keep in step.
    if (!IsAddedToManager() || manager == nullptr || !manager->GetTransformChangesEnabled())
        return;
    if ((flags & 0x20) != 0)
    {
        b2Body* current = GetBody();
        Rigidbody2D* now = current != nullptr && current->GetType() != b2_staticBody
                               ? reinterpret_cast<Rigidbody2D*>(current->GetUserData().pointer)
                               : nullptr;
        // With bit 0x20 set, the rigid body the fixtures sit on is compared with the one the
        // hierarchy now yields. If they differ, the fixtures are on the wrong body and must be
        // rebuilt whatever the matrix says.
        if (now != Rigidbody2D::FindAttachedRigidbody(GetGameObjectPtr(), nullptr))
        {
            Recreate(true, nullptr);
            return;
        }
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(nullptr, body, matrix);
    Rigidbody2D* rigidbody = body != nullptr ? reinterpret_cast<Rigidbody2D*>(body->GetUserData().pointer) : nullptr;
    const Transform* rt = rigidbody != nullptr ? rigidbody->QueryComponent<Transform>() : nullptr;
    const Vector3f scale = rt != nullptr ? rt->GetLocalScale() : Vector3f(1, 1, 1);
    const Vector3f ds = scale - m_BodyScale;
    // A collider that merely moves along with its rigid body keeps the same relative matrix, so
    // nothing is rebuilt: going from (0, 0) to (5, 0) changes neither matrix nor scale. The
    // tolerances absorb rounding from the matrix products.
    bool same = ds.x * ds.x + ds.y * ds.y + ds.z * ds.z <= 1e-10f;
    for (int i = 0; same && i < 16; ++i)
        same = std::fabs(matrix[i] - m_BodyRelativeMatrix[i]) <= 1e-5f;
    if (same)
        return;
    if ((flags & (1 | 2 | 8)) != 0)
        Recreate(true, nullptr);
}

// The convex-polygon check ------------------------------------------------------------

bool IsValidConvexPolygon2D(const b2Vec2* points, int count)
{
    // Run this before b2PolygonShape::Set, which asserts on degenerate input. It judges the convex
    // hull of the points, so their order doesn't matter and a point inside the hull is no error.
    if (count < 3 || count > b2_maxPolygonVertices)
        return false;
    b2Vec2 kept[b2_maxPolygonVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y))
            return false;
        bool unique = true;
        // Points less than 0.0025 apart (squared, 0.00000625) count as one. A box 1 high and 0.002
        // wide keeps only two corners and is refused below.
        for (int j = 0; j < n; ++j)
            if (b2DistanceSquared(points[i], kept[j]) < 0.00000625f)
            {
                unique = false;
                break;
            }
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;
    // The rightmost point, the lowest one on a tie, is certain to be a hull corner, so the walk
    // can start and end there.
    int start = 0;
    for (int i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int hull[b2_maxPolygonVertices];
    int m = 0;
    int current = start;
    for (;;)
    {
        // Guards the write into hull, and ends the walk should rounding keep it from returning to
        // the start.
        if (m == b2_maxPolygonVertices)
            return false;
        hull[m++] = current;
        int next = 0;
        for (int j = 1; j < n; ++j)
        {
            if (next == current)
            {
                next = j;
                continue;
            }
            const b2Vec2 r = kept[next] - kept[current];
            const b2Vec2 v = kept[j] - kept[current];
            // A negative cross product puts j to the right of the line from current to next, so j
            // takes over. From (1, 0) with next at (0, 0), the point (1, 1) gives -1 and wins. On
            // a straight line the farther point wins, which leaves out those between. The hull
            // comes out counterclockwise.
            const float c = b2Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                next = j;
        }
        current = next;
        if (current == start)
            break;
    }
    // Points all on one line give a hull of two: out to the far end and back.
    if (m < 3)
        return false;
    float area = 0.0f;
    for (int i = 0; i < m; ++i)
    {
        const b2Vec2 a = kept[hull[i]];
        const b2Vec2 b = kept[hull[(i + 1) % m]];
        if ((b - a).LengthSquared() <= 1.4210855e-14f)
            return false;
        // The cross products sum to the signed area, positive because the hull runs
        // counterclockwise. A unit square at the origin adds 0, 0.5, 0.5 and 0, giving 1.
        area += 0.5f * b2Cross(a, b);
    }
    return std::isfinite(area) && area > 1.1920929e-7f;
}

// Box ---------------------------------------------------------------------------

BoxCollider2D::BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Size(1.0f, 1.0f)
{
}

void BoxCollider2D::Reset()
{
    Collider2D::Reset();
    m_Size = Vector2f(1.0f, 1.0f);
}

// Fits the box to the object's local bounds, whose half extents are doubled into a full size. If
// no bounds can be computed the settings stay as they are. Nothing is rebuilt here.
void BoxCollider2D::SmartReset()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalAABB(GetGameObject(), bounds))
        return;
    SetOffsetWithoutRebuild(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
    m_Size = Vector2f(bounds.m_Extent.x * 2.0f, bounds.m_Extent.y * 2.0f);
}

void BoxCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    if (!IsFinite2(m_Size))
        m_Size = Vector2f(1.0f, 1.0f);
    else
    {
        // A zero or negative side would leave no polygon to build, so each side has a minimum of
        // 0.0001.
        m_Size.x = m_Size.x <= 0.0001f ? 0.0001f : m_Size.x;
        m_Size.y = m_Size.y <= 0.0001f ? 0.0001f : m_Size.y;
    }
}

template <class TransferFunction> void BoxCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    // Version 1 data holds the offset under the name m_Center. It is stored only if the property
    // was really read, so data without it keeps the current offset.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        Vector2f center = GetOffset();
        transfer.Transfer(center, "m_Center");
        if (transfer.DidReadLastProperty())
            SetOffsetWithoutRebuild(center);
    }
    transfer.Transfer(m_Size, "m_Size");
}

void BoxCollider2D::SetSize(const Vector2f& size)
{
    const Vector2f d = size - m_Size;
    if (d.x * d.x + d.y * d.y <= 1e-10f)
        return;
    // Written so that NaN, zero and negative sizes all fail the test and become 0.0001.
    m_Size.x = size.x > 0.0001f ? size.x : 0.0001f;
    m_Size.y = size.y > 0.0001f ? size.y : 0.0001f;
    Recreate(true, nullptr);
}

void BoxCollider2D::Create(Rigidbody2D* ignore)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(ignore, body, matrix);
    const Vector2f o = GetOffset();
    const float hw = m_Size.x * 0.5f;
    const float hh = m_Size.y * 0.5f;
    // Each corner is transformed on its own, so skew from a scaled, rotated parent survives as a
    // parallelogram. With an identity matrix, size (2, 1) and offset (1, 0) span x from 0 to 2 and
    // y from -0.5 to 0.5. A mirroring scale reverses the corner order, which is harmless because
    // the hull is worked out afresh.
    const Vector2f corners[4] = {Place(matrix, o.x - hw, o.y - hh), Place(matrix, o.x + hw, o.y - hh),
                                 Place(matrix, o.x + hw, o.y + hh), Place(matrix, o.x - hw, o.y + hh)};
    b2Vec2 points[4];
    for (int i = 0; i < 4; ++i)
        points[i].Set(corners[i].x, corners[i].y);
    if (!IsValidConvexPolygon2D(points, 4))
    {
        // A scale of 0 on one axis, for example, merges corners. The collider then has no fixture,
        // only this error state, which the next DestroyFixtures clears.
        SetErrorState(1);
        return;
    }
    // The shape can live on the stack because Box2D clones it when the fixture is created.
    b2PolygonShape shape;
    shape.m_radius = b2_polygonRadius;
    shape.Set(points, 4);
    b2FixtureDef def;
    def.shape = &shape;
    // CreateFixtures overwrites these four values from the material, the rigid body and the
    // trigger flag.
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    CreateFixtures(matrix, def, body);
}

// Circle ---------------------------------------------------------------------------

CircleCollider2D::CircleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Radius(0.5f)
{
}

void CircleCollider2D::Reset()
{
    Collider2D::Reset();
    m_Radius = 0.5f;
}

void CircleCollider2D::SmartReset()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalAABB(GetGameObject(), bounds))
        return;
    SetOffsetWithoutRebuild(Vector2f(bounds.m_Center.x, bounds.m_Center.y));
    // The larger half extent becomes the radius, so bounds of 2 by 1 give 1. The circle reaches
    // the longer sides but needn't cover the corners of the bounds.
    const float r = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
    m_Radius = !(r >= 0.0001f) ? 0.0001f : std::min(r, 1000000.0f);
}

void CircleCollider2D::CheckConsistency()
{
    Collider2D::CheckConsistency();
    // What is no number becomes the smallest radius too.
    if (!(m_Radius >= 0.0001f))
        m_Radius = 0.0001f;
    else if (m_Radius > 1000000.0f)
        m_Radius = 1000000.0f;
}

template <class TransferFunction> void CircleCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    if (transfer.IsRemapPPtrTransfer())
        return;
    // As for the box, old data names the offset m_Center, and the current value stays if that is
    // absent.
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        Vector2f center = GetOffset();
        transfer.Transfer(center, "m_Center");
        if (transfer.DidReadLastProperty())
            SetOffsetWithoutRebuild(center);
    }
    transfer.Transfer(m_Radius, "m_Radius");
}

void CircleCollider2D::SetRadius(float radius)
{
    if (std::fabs(radius - m_Radius) <= 0.000001f)
        return;
    if (radius < 0.0001f)
        radius = 0.0001f;
    else if (radius > 1000000.0f)
        radius = 1000000.0f;
    m_Radius = radius;
    // Without fixtures the new radius is only stored, and the next Create picks it up.
    if (!GetFixtures().empty() && GetFixtures()[0] != nullptr)
        Recreate(true, nullptr);
}

void CircleCollider2D::Create(Rigidbody2D* ignore)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(ignore, body, matrix);
    // The centre takes the full matrix, but the radius can't, since a Box2D circle has no
    // elliptical form.
    const Vector2f c = Place(matrix, GetOffset().x, GetOffset().y);
    const Transform* t = QueryComponent<Transform>();
    const Vector3f scale = t != nullptr ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // The larger absolute world scale of x and y applies: radius 0.5 under scale (-2, 1) gives 1.
    float radius = m_Radius * std::max(std::fabs(scale.x), std::fabs(scale.y));
    // A scale of 0 or a NaN yields the smallest radius, so a circle still gets its fixture where a
    // box would record an error.
    if (!(radius > 0.0001f))
        radius = 0.0001f;
    else if (radius > 1000000.0f)
        radius = 1000000.0f;
    b2CircleShape shape;
    shape.m_p.Set(c.x, c.y);
    shape.m_radius = radius;
    b2FixtureDef def;
    def.shape = &shape;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    CreateFixtures(matrix, def, body);
}
