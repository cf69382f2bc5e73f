/*
 * Drives a capsule character through the physics kit's controller and keeps its GameObject's
 * transform in step. One shared controller manager must exist before a component can build its kit
 * controller, and is told to let go of all components before it is released. SimpleMove and root
 * motion add gravity to a shared vertical speed and then go through Move, which sweeps the
 * capsule, sends the collected hits as messages, and writes position, velocity and collision flags
 * back. Setters either adjust the live controller or rebuild it. The tail exposes the component to
 * scripts through a table of internal calls.
 */
#include "Runtime/Physics/CharacterController.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/RootMotionRecord.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsQueryBindings.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

namespace
{
// Null until CreateControllerManager succeeds and again after ReleaseControllerManager; Create
// tests it before asking for a controller.
PhysicsKit::ControllerManager* gControllerManager = nullptr;

// Collects hits while the kit sweeps and sends nothing itself. Move empties the list afterwards
// and sends the messages, so script code never runs inside the kit's move.
class ControllerHitReport : public PhysicsKit::UserControllerHitReport
{
public:
    void onShapeHit(const PhysicsKit::ControllerShapeHit& hit) override
    {
        Append(hit.controller, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr,
               hit.worldPos, hit.worldNormal, hit.dir, hit.length);
    }
    void onControllerHit(const PhysicsKit::ControllersHit& hit) override
    {
        Append(hit.controller, hit.other != nullptr ? static_cast<Collider*>(hit.other->userData) : nullptr,
               hit.worldPos, hit.worldNormal, hit.dir, hit.length);
    }
    void onObstacleHit(const void*) override {}

    // Filled during a sweep and swapped out by Move. One list serves all controllers.
    std::vector<ControllerHitRecord> records;

private:
    // Turns a kit hit into a record, narrowing the position to float. Both kinds of hit end here;
    // other is null when the kit names no shape or no second controller.
    void Append(PhysicsKit::Controller* controller, Collider* other, const PhysicsKit::ExtendedVec3& at,
                const PhysicsKit::Vec3& normal, const PhysicsKit::Vec3& dir, float length)
    {
        CharacterController* self =
            controller != nullptr ? static_cast<CharacterController*>(controller->userData) : nullptr;
        // Hits nobody listens to are dropped here, which spares Move the cost of building a
        // managed object and a message for each.
        if (self == nullptr || self->GetGameObjectPtr() == nullptr ||
            !self->GetGameObject().WillHandleMessage(kControllerColliderHit))
            return;
        ControllerHitRecord r;
        r.other = other;
        r.point = Vector3f(float(at.x), float(at.y), float(at.z));
        r.normal = FromKitVec(normal);
        r.moveDirection = FromKitVec(dir);
        r.moveLength = length;
        records.push_back(r);
    }
};
ControllerHitReport gControllerHitReport;

// Decides whether two controllers may meet. False leaves the pair out of the move; when an owner
// or the manager is absent, the pair is kept.
class ControllerFilterCallback : public PhysicsKit::ControllerFilterCallback
{
public:
    bool filter(const PhysicsKit::Controller& a, const PhysicsKit::Controller& b) override
    {
        const CharacterController* ca = static_cast<const CharacterController*>(a.userData);
        const CharacterController* cb = static_cast<const CharacterController*>(b.userData);
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        if (ca == nullptr || cb == nullptr || manager == nullptr)
            return true;
        const int la = ca->GetGameObject().GetLayer(), lb = cb->GetGameObject().GetLayer();
        // The masks keep row index and shift within 0 to 31. For layers 8 and 9 this reads bit 9
        // of row 8; a zero bit means the layers do not collide.
        if (((manager->GetLayerCollisionMatrix()[la & 31] >> (lb & 31)) & 1u) == 0)
            return false;
        if (ca->GetShape() == nullptr || cb->GetShape() == nullptr)
            return true;
        const PhysicsKit::FilterData da = ca->GetShape()->getSimulationFilterData();
        const PhysicsKit::FilterData db = cb->GetShape()->getSimulationFilterData();
        // Second test, on the shapes' own filter data: the low byte of word0 is used as the layer,
        // and IsPairIgnored covers pairs switched off one by one.
        return !manager->GetIgnoreLayerCollision(int(da.word0 & 0xFF), int(db.word0 & 0xFF)) && !IsPairIgnored(da, db);
    }
};
ControllerFilterCallback gControllerFilterCallback;

// Decides which shapes a move may meet.
class ControllerQueryFilter : public PhysicsKit::QueryFilterCallback
{
public:
    explicit ControllerQueryFilter(const CharacterController& c) : self(c) {}
    // Runs for each candidate shape of the sweep. The tests go from cheap to dear: own shape,
    // layers, ignored pairs, and last the walk up the hierarchy.
    PhysicsKit::QueryHitType preFilter(const PhysicsKit::FilterData& data, const PhysicsKit::Shape* shape,
                                       const PhysicsKit::Actor*, uint32_t&) override
    {
        // Without this the capsule would be stopped by its own shape, which it starts inside.
        if (shape == self.GetShape())
            return PhysicsKit::kQueryHitNone;
        if (shape == nullptr)
            return PhysicsKit::kQueryHitBlock;
        // The kit hands over the candidate's query data; the move's own is
        // the controller shape's.
        const PhysicsKit::FilterData own =
            self.GetShape() != nullptr ? self.GetShape()->getQueryFilterData() : PhysicsKit::FilterData();
        const PhysicsKit::FilterData& other = data;
        if (const PhysicsManager* manager = GetPhysicsManagerPtr())
            if (manager->GetIgnoreLayerCollision(int(own.word0 & 0xFF), int(other.word0 & 0xFF)))
                return PhysicsKit::kQueryHitNone;
        if (IsPairIgnored(own, other))
            return PhysicsKit::kQueryHitNone;
        // Colliders of this game object and below it never block.
        const Collider* collider = static_cast<const Collider*>(shape->userData);
        if (collider != nullptr && collider->GetGameObjectPtr() != nullptr)
        {
            const Transform* own = self.GetGameObject().QueryComponentTransform<Transform>();
            // Climbs from the collider to the root looking for the character's transform. A
            // collider on character/arm/hand reaches character in two steps and is skipped; one in
            // another tree runs out at null and blocks.
            for (const Transform* t = collider->GetGameObject().QueryComponentTransform<Transform>(); t != nullptr;
                 t = t->GetParent())
                if (t == own)
                    return PhysicsKit::kQueryHitNone;
        }
        return PhysicsKit::kQueryHitBlock;
    }
    // Move asks for kQueryPrefilter only, so the decision is made in preFilter; this just gives
    // the blocking answer.
    PhysicsKit::QueryHitType postFilter(const PhysicsKit::FilterData&, const PhysicsKit::QueryHit&) override
    {
        return PhysicsKit::kQueryHitBlock;
    }
    const CharacterController& self;
};

// The current step's delta time; the fixed step's default before the global
// managers are loaded (tests, tools).
float CurrentDeltaTime()
{
    // The type is checked before the cast because the context hands back a plain Object.
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    if (object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)))
        return static_cast<TimeManager*>(object)->GetDeltaTime();
    return 0.02f;
}

// Capsules past this size (or at no number) lose every sweep's precision
// and break the kit's query tree; they are refused.
constexpr float kLargestKitSize = 1e5f;
constexpr const char* kSizeRefused = "Character Controller radius and height must be finite numbers below 100000.";
// Written as <= so that a NaN fails the comparison and is refused along with infinity and
// oversized values. Exactly 100000 still passes.
bool KitSizeUsable(float radius, float height)
{
    return radius <= kLargestKitSize && height <= kLargestKitSize;
}

PhysicsKit::ExtendedVec3 ToExtended(const Vector3f& v)
{
    return PhysicsKit::ExtendedVec3{v.x, v.y, v.z};
}
Vector3f FromExtended(const PhysicsKit::ExtendedVec3& v)
{
    return Vector3f(float(v.x), float(v.y), float(v.z));
}

// The managed "ControllerColliderHit" of one record; null without the class.
ScriptingObjectPtr CreateScriptControllerHit(CharacterController& controller, const ControllerHitRecord& r)
{
    if (!IsScriptingRuntimeLoaded())
        return nullptr;
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().controllerColliderHit;
    if (klass == nullptr)
        return nullptr;
    // The order here fixes the indices used below: fields[2] must stay m_Point, fields[5]
    // m_MoveLength, and so on.
    const char* names[] = {"m_Controller",    "m_Collider",   "m_Point", "m_Normal",
                           "m_MoveDirection", "m_MoveLength", "m_Push"};
    MonoClassField* fields[7];
    // All fields are found before the object is made, so a class lacking one gives null and never
    // a partly filled hit.
    for (int i = 0; i < 7; ++i)
        if ((fields[i] = Scripting::FindFieldByName(klass, names[i])) == nullptr)
            return nullptr;
    ScriptingObjectPtr hit = Scripting::NewManagedObject(klass);
    if (hit == nullptr)
        return nullptr;
    // Mono takes object references directly but value types by address, hence the wrappers here
    // and the local copies below.
    gMono.mono_field_set_value(hit, fields[0], Scripting::ScriptingWrapperFor(&controller));
    gMono.mono_field_set_value(hit, fields[1], r.other != nullptr ? Scripting::ScriptingWrapperFor(r.other) : nullptr);
    Vector3f point = r.point, normal = r.normal, direction = r.moveDirection;
    float length = r.moveLength;
    int32_t push = 0;
    gMono.mono_field_set_value(hit, fields[2], &point);
    gMono.mono_field_set_value(hit, fields[3], &normal);
    gMono.mono_field_set_value(hit, fields[4], &direction);
    gMono.mono_field_set_value(hit, fields[5], &length);
    gMono.mono_field_set_value(hit, fields[6], &push);
    return hit;
}
} // namespace

// Replaces an existing manager rather than leaking it. Without both the SDK and a scene the
// pointer stays null and no controller can be built.
void CreateControllerManager()
{
    if (gControllerManager != nullptr)
        ReleaseControllerManager();
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (physics != nullptr && scene != nullptr)
        gControllerManager = PhysicsKit::GetPhysicsKit().createControllerManager(*physics, *scene);
}

void ReleaseControllerManager()
{
    if (gControllerManager == nullptr)
        return;
    // Components drop their pointers first. Otherwise a later Cleanup would call release on a
    // controller whose manager is already gone.
    for (uint32_t i = 0; i < gControllerManager->getNbControllers(); ++i)
        if (PhysicsKit::Controller* c = gControllerManager->getController(i))
            if (c->userData != nullptr)
                static_cast<CharacterController*>(c->userData)->ForgetKitController();
    gControllerManager->release();
    gControllerManager = nullptr;
}

PhysicsKit::ControllerManager* GetControllerManager()
{
    return gControllerManager;
}

// The settings here are repeated in Reset; change both together.
CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Height(2.0f), m_Radius(0.3f), m_SlopeLimit(45.0f), m_StepOffset(0.3f),
      m_SkinWidth(0.08f), m_MinMoveDistance(0.001f), m_Center(0, 0, 0), m_Velocity(0, 0, 0),
      m_LastGroundedSpeed(0, 0, 0)
{
}

CharacterController::~CharacterController() = default;

void CharacterController::Reset()
{
    Collider::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0, 0, 0);
}

// Sizes the capsule from how far the bounds reach from the local origin on the positive side.
// Centre (0, 0.5, 0) with extent (0.5, 1, 0.25) gives radius 0.5 and height 2 * 1.5 = 3. With no
// bounds it falls back to 0.5 and 2.
void CharacterController::SmartReset()
{
    Collider::SmartReset();
    // Fitted around the renderer's local bounds; the centre stays.
    AABB bounds;
    if (GetGameObjectPtr() != nullptr && CalculateLocalAABB(GetGameObject(), bounds))
    {
        const Vector3f c = bounds.GetCenter(), e = bounds.GetExtent();
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
}

template <class TransferFunction> void CharacterController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The version lets the reader tell older data apart: at version 1 a slope of 60 is read as 45,
    // while 30 stays as it is.
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height", kSettingFieldFlag);
    transfer.Transfer(m_Radius, "m_Radius", kSettingFieldFlag);
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit", kSettingFieldFlag);
    transfer.Transfer(m_StepOffset, "m_StepOffset", kSettingFieldFlag);
    transfer.Transfer(m_SkinWidth, "m_SkinWidth", kSettingFieldFlag);
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    // Old data allowed slopes the kit's first controllers could not walk.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1) && m_SlopeLimit > 45.0f)
            m_SlopeLimit = 45.0f;
}

void CharacterController::InitializeClass()
{
    // Subscribes the class to the animator's move message. The lambda captures nothing and gets
    // its component through receiver; a message without a RootMotionRecord is ignored.
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(CharacterController), kAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData& data)
        {
            if (RootMotionRecord* record = data.GetObject<RootMotionRecord>())
                static_cast<CharacterController*>(receiver)->ApplyRootMotion(*record);
        },
        kMessageParameterBuiltinRootMotion);
}

// Moves by the animation's displacement, with its vertical part blended against falling. A
// disabled component leaves the record untouched, handled flag included.
void CharacterController::ApplyRootMotion(RootMotionRecord& record)
{
    if (!m_Enabled)
        return;
    const float dt = CurrentDeltaTime();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const float gy = manager != nullptr ? manager->GetGravity().y : -9.81f;
    m_VerticalSpeed += dt * gy;
    const float w = std::clamp(record.gravityWeight, 0.0f, 1.0f);
    Vector3f displacement = record.deltaPosition;
    // Weight 1 takes the fall alone, weight 0 the animation alone. From rest with dt 0.02 and
    // gravity -9.81 the speed becomes -0.1962, so full weight gives a y step of about -0.0039.
    displacement.y = dt * m_VerticalSpeed * w + (1 - w) * record.deltaPosition.y;
    // Collisions are resolved through Move, which also clears the vertical speed on landing;
    // rotation is set directly on the transform.
    Move(displacement);
    GetOwnTransform().SetRotation(record.rotation);
    record.handled = true;
}

void CharacterController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Only an active component on a GameObject gets a controller. Create drops an earlier one
    // first, so loading again does not leave two.
    if (GetGameObjectPtr() != nullptr && IsActive())
        Create(nullptr);
    Collider::AwakeFromLoad(mode);
}

// Gives the kit's capsule measures: height is the straight part between the caps, not the full
// height. Height 2 and radius 0.3 at scale 1 give 0.3 and 1.4; scale (2, 1, 1) gives 0.6 and 0.8,
// since the wider horizontal axis sets the radius.
void CharacterController::GetScaledRadiusAndHeight(float& radius, float& height) const
{
    const Vector3f s = GetOwnTransform().GetWorldScaleLossy();
    float h = std::fabs(s.y * m_Height);
    // The negated test also catches a NaN, which a plain less-than would let through.
    if (!(h >= 0.00001f))
        h = 0.00001f;
    const float r0 = m_Radius * std::max(std::fabs(s.x), std::fabs(s.z));
    radius = std::max(0.00001f, r0);
    // A capsule wider than tall would go negative: height 2 with radius 1.5 gives -1, lifted to
    // the tiny minimum, so the result is almost a sphere.
    height = std::max(0.00001f, h - 2 * r0);
}

// Called when a controller could not be made, to explain why. It reports each problem it finds
// rather than stopping at the first, and changes no setting.
bool CharacterController::CheckSettings() const
{
    bool ok = true;
    if (m_SlopeLimit > 90)
    {
        ErrorStringObject("Slope Limit must be smaller than 90 degrees.", GetInstanceID());
        ok = false;
    }
    if (m_SlopeLimit < 0)
    {
        WarningStringObject("Slope Limit should be positive or zero, clamping to zero.", GetInstanceID());
        ok = false;
    }
    if (m_SkinWidth <= 0)
    {
        ErrorStringObject("Skin Width must be positive.", GetInstanceID());
        ok = false;
    }
    if (m_StepOffset <= 0)
    {
        ErrorStringObject("Step Offset must be positive.", GetInstanceID());
        ok = false;
    }
    float radius = 0, height = 0;
    GetScaledRadiusAndHeight(radius, height);
    // Adding both caps back gives the full scaled height, which a step may equal but not exceed:
    // 1.4 + 0.6 = 2 with the defaults.
    if (m_StepOffset > height + 2 * radius)
    {
        ErrorStringObject("Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2",
                          GetInstanceID());
        ok = false;
    }
    return ok;
}

// Builds the kit controller from the current settings, replacing any old one. It can end with
// none, so callers must check m_Controller afterwards. The Rigidbody argument is not used.
void CharacterController::Create(const Rigidbody*)
{
    PhysicsKit::CapsuleControllerDesc desc;
    const Transform& transform = GetOwnTransform();
    desc.position = ToExtended(transform.TransformPoint(m_Center));
    desc.upDirection = PhysicsKit::Vec3{0, 1, 0};
    // The kit takes the cosine of the steepest walkable angle: 45 degrees gives about 0.707. Past
    // 90 the cosine turns negative and is held at 0.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit * 2.0f * kPI / 360.0f));
    desc.invisibleWallHeight = 0;
    desc.maxJumpHeight = 0;
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &gControllerHitReport;
    desc.nonWalkableMode = 0;
    desc.registerDeletionListener = true;
    desc.material = GetDefaultKitMaterial();
    // The way back from the kit to the component; the hit report, the controller filter and
    // ReleaseControllerManager all cast this pointer.
    desc.userData = this;
    GetScaledRadiusAndHeight(desc.radius, desc.height);
    desc.climbingMode = 1;

    // The old controller goes before the size check, so a refused size leaves the component with
    // no controller rather than one of stale size.
    Cleanup();
    if (!KitSizeUsable(desc.radius, desc.height))
    {
        ErrorStringObject(kSizeRefused, GetInstanceID());
        return;
    }
    // A position at no number gives no capsule at all.
    const bool finite =
        std::isfinite(desc.position.x) && std::isfinite(desc.position.y) && std::isfinite(desc.position.z);
    if (finite && desc.isValid() && gControllerManager != nullptr)
    {
        m_Controller = gControllerManager->createController(desc);
        if (m_Controller != nullptr)
        {
            PhysicsKit::Shape* shapes[1] = {nullptr};
            PhysicsKit::Actor* actor = m_Controller->getActor();
            if (actor != nullptr && actor->getShapes(shapes, 1, 0) == 1)
                m_Shape = shapes[0];
            if (m_Shape != nullptr)
            {
                // A new shape knows nothing of its collider, layer or contact setting, so all
                // three are applied again after each rebuild.
                m_Shape->userData = this;
                SetLayerFilterData();
                SetNoContacts(!m_DetectCollisions);
            }
            return;
        }
    }
    // A kit that answers no controller for a valid descriptor is a failure
    // of its own: "Uncaught error" names it.
    if (CheckSettings())
        ErrorStringObject("Uncaught error", GetInstanceID());
}

// Releases the controller and may be called repeatedly; with no controller it only clears the
// shape pointer.
void CharacterController::Cleanup()
{
    if (m_Controller == nullptr)
    {
        m_Shape = nullptr;
        return;
    }
    // Must come before m_Shape is cleared, while the collider still has the shape its contact
    // reports refer to.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        if (m_Shape != nullptr)
            manager->DropReportsOfCollider(*this);
    PhysicsKit::Controller* controller = m_Controller;
    // Members are cleared before release, so code reached during the release finds no controller
    // instead of a dying one.
    m_Controller = nullptr;
    m_Shape = nullptr;
    controller->release();
}

// Used when the manager itself is going away: the pointers are dropped without a release, unlike
// in Cleanup.
void CharacterController::ForgetKitController()
{
    m_Controller = nullptr;
    m_Shape = nullptr;
}

// Pushes the scaled size to the live controller and does nothing without one. A refused size
// removes the controller, and later size changes are then only stored until Create runs again.
void CharacterController::ApplyScaledSize()
{
    if (m_Controller == nullptr)
        return;
    float radius = 0, height = 0;
    GetScaledRadiusAndHeight(radius, height);
    if (!KitSizeUsable(radius, height))
    {
        ErrorStringObject(kSizeRefused, GetInstanceID());
        Cleanup();
        return;
    }
    m_Controller->setRadius(radius);
    m_Controller->setHeight(height);
}

void CharacterController::ScaleChanged()
{
    ApplyScaledSize();
}

// Reacts to transform changes made from outside. Move switches this message off while it places
// the transform itself.
void CharacterController::TransformChanged(int flags)
{
    if (m_Controller == nullptr)
        return;
    if ((flags & kScaleChanged) != 0)
        ApplyScaledSize();
    if ((flags & kPositionChanged) != 0)
    {
        m_Controller->setPosition(ToExtended(GetOwnTransform().TransformPoint(m_Center)));
        // Being placed elsewhere ends the fall, so speed gathered before does not carry over to
        // the new spot.
        m_VerticalSpeed = 0;
    }
}

// The flag is stored as false whatever is asked; asking for true also logs an error.
void CharacterController::SetIsTrigger(bool value)
{
    if (value)
        ErrorStringObject("A Character Controller cannot be a trigger.", GetInstanceID());
    m_IsTrigger = false;
}

AABB CharacterController::GetBounds() const
{
    if (m_Controller == nullptr)
        return Collider::GetBounds();
    const float radius = m_Controller->getRadius();
    const float height = m_Controller->getHeight();
    // The kit's height lacks the caps, so the half height adds one radius: 1.4 * 0.5 + 0.3 = 1.
    // The box needs no rotation because the capsule stands along world up.
    return AABB(GetOwnTransform().TransformPoint(m_Center), Vector3f(radius, height * 0.5f + radius, radius));
}

void CharacterController::SetRadius(float value)
{
    m_Radius = value;
    ApplyScaledSize();
}

void CharacterController::SetHeight(float value)
{
    m_Height = value;
    ApplyScaledSize();
}

// The centre enters the position given to the kit, so a live controller is rebuilt; without one
// the value waits for the next Create.
void CharacterController::SetCenter(const Vector3f& value)
{
    m_Center = value;
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetSlopeLimit(float value)
{
    m_SlopeLimit = value;
    if (m_Controller != nullptr)
        Create(nullptr);
}

// Limits the value to the range from 0 to m_Height, logging when it does. With height 2, -1
// becomes 0 and 5 becomes 2. The live controller is changed in place.
void CharacterController::SetStepOffset(float value)
{
    if (value < 0)
    {
        ErrorStringObject("Step offset can't be negative", GetInstanceID());
        value = 0;
    }
    if (value > m_Height)
    {
        ErrorStringObject("Step offset can't be greater than the height of the character controller", GetInstanceID());
        value = m_Height;
    }
    m_StepOffset = value;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(value);
}

void CharacterController::SetSkinWidth(float value)
{
    if (value < 0)
        value = 0;
    m_SkinWidth = value;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(value);
}

// The choice is kept even without a shape, and Create applies it when one is made.
void CharacterController::SetDetectCollisions(bool value)
{
    m_DetectCollisions = value;
    if (m_Controller != nullptr && m_Shape != nullptr)
        SetNoContacts(!value);
}

// Sweeps the capsule by a displacement, not a speed, and returns the sides that were hit, or 0
// without a controller. Message handlers run before the results are stored and may themselves call
// Move or destroy this component.
int CharacterController::Move(const Vector3f& displacement)
{
    if (m_Controller == nullptr)
        return 0;
    const Vector3f p0 = FromExtended(m_Controller->getPosition());
    m_Controller->invalidateCache();

    // Filters hold addresses of this and of queryFilter, so both must live until the move returns.
    const PhysicsKit::FilterData data = m_Shape != nullptr ? m_Shape->getQueryFilterData() : PhysicsKit::FilterData();
    ControllerQueryFilter queryFilter(*this);
    PhysicsKit::ControllerFilters filters;
    filters.filterData = &data;
    filters.filterFlags = PhysicsKit::kQueryStatic | PhysicsKit::kQueryDynamic | PhysicsKit::kQueryPrefilter;
    filters.filterCallback = &queryFilter;
    filters.cctFilterCallback = &gControllerFilterCallback;

    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const double now = manager != nullptr ? manager->GetPhysicsTime() : 0.0;
    // Subtracted as doubles and only then narrowed, which keeps small steps exact when the clock
    // is large. The first move has no earlier time and passes 0.
    const float elapsed = m_LastMoveTime > 0 ? float(now - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = now;

    const int flags = int(m_Controller->move(ToKitVec(displacement), m_MinMoveDistance, elapsed, filters, nullptr));

    // Handlers may destroy objects the remaining records still point to, so immediate destruction
    // is held off during the loop. The former state is put back on both ways out.
    const bool savedDestruction = GetDisableImmediateDestruction();
    SetDisableImmediateDestruction(true);
    std::vector<ControllerHitRecord> records;
    // Taking the list away leaves the shared one empty, so a Move made by a handler collects its
    // own hits and cannot disturb this loop.
    records.swap(gControllerHitReport.records);
    for (const ControllerHitRecord& record : records)
    {
        MessageData message;
        message.paramType = kMessageParameterControllerColliderHit;
        // The message carries the address of a local record, valid only while the message is being
        // handled.
        message.value = reinterpret_cast<intptr_t>(&record);
        message.managedArgument = CreateScriptControllerHit(*this, record);
        SendMessageAny(kControllerColliderHit, message);
        // A handler may have removed the controller. Going on would read its position through
        // null, so flags, velocity and transform stay as they were.
        if (m_Controller == nullptr)
        {
            SetDisableImmediateDestruction(savedDestruction);
            return flags;
        }
    }
    SetDisableImmediateDestruction(savedDestruction);

    m_CollisionFlags = flags;
    // Landing ends the fall. Without this, gravity would keep adding up while the character
    // stands, and stepping off a ledge would start at full falling speed.
    if ((flags & PhysicsKit::kControllerCollisionDown) != 0 && m_VerticalSpeed < 0)
        m_VerticalSpeed = 0;
    const Vector3f p1 = FromExtended(m_Controller->getPosition());
    const float inverse = CalcInvDeltaTime(CurrentDeltaTime());
    // Speed comes from the distance really covered, not the one asked for: a wish of 0.1 stopped
    // at 0.04 in a 0.02 step gives 2 per second.
    m_Velocity = (p1 - p0) * inverse;

    // Placing the transform must not move the controller back.
    const bool table = Quelt::HasMessageHandlerTable() && kTransformChanged.messageID >= 0 &&
                       GetClassID() < Quelt::GetMessageHandler().GetClassCount();
    // If TransformChanged ran here it would also zero the vertical speed, and a falling character
    // would never gather pace. The switch covers the whole class, so it is turned back on right
    // after placing.
    if (table)
        Quelt::GetMessageHandler().SetMessageHandlerEnabled(GetClassID(), kTransformChanged.messageID, false);
    // The controller's position is the capsule centre, so the offset is taken out again: the
    // inverse of the TransformPoint call in Create.
    GetOwnTransform().SetPositionWithLocalOffset(p1, m_Center);
    if (table)
        Quelt::GetMessageHandler().SetMessageHandlerEnabled(GetClassID(), kTransformChanged.messageID, true);
    return flags;
}

// Takes a speed per second, ignores its y and applies gravity instead. Returns whether this move
// touched ground below.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = CurrentDeltaTime();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const Vector3f g = manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
    m_VerticalSpeed += dt * g.y;
    Vector3f step;
    if (IsGrounded())
    {
        // Horizontal speed is remembered on the ground and reused in the air, so a jump off an
        // edge keeps its direction and input has no effect until landing.
        m_LastGroundedSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
        step = m_LastGroundedSpeed;
    }
    else
        step = Vector3f(m_LastGroundedSpeed.x, m_VerticalSpeed, m_LastGroundedSpeed.z);
    // Speed times dt is the displacement Move expects: 3 per second over 0.02 moves 0.06.
    const int flags = Move(step * dt);
    return (flags & PhysicsKit::kControllerCollisionDown) != 0;
}

namespace
{
using ScriptBindings::Self;

// The entry points from here on only unwrap the managed object and forward the call; vectors cross
// the boundary by pointer, floats and flags by value.
bool CharacterController_INTERNAL_CALL_SimpleMove(ScriptingObjectPtr self, const Vector3f* speed)
{
    return Self<CharacterController>(self).SimpleMove(*speed);
}
int CharacterController_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* motion)
{
    return Self<CharacterController>(self).Move(*motion);
}
bool CharacterController_get_isGrounded(ScriptingObjectPtr self)
{
    return Self<CharacterController>(self).IsGrounded();
}
void CharacterController_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<CharacterController>(self).GetVelocity();
}
int CharacterController_get_collisionFlags(ScriptingObjectPtr self)
{
    return Self<CharacterController>(self).GetCollisionFlags();
}
// Makes a getter and setter pair per float property. Values go through the C++ setters, so script
// changes get the same limits and controller updates as native ones.
#define QUELT_CONTROLLER_FLOAT(name, Getter, Setter)                                                                   \
    float CharacterController_get_##name(ScriptingObjectPtr self)                                                      \
    {                                                                                                                  \
        return Self<CharacterController>(self).Getter();                                                               \
    }                                                                                                                  \
    void CharacterController_set_##name(ScriptingObjectPtr self, float value)                                          \
    {                                                                                                                  \
        Self<CharacterController>(self).Setter(value);                                                                 \
    }
QUELT_CONTROLLER_FLOAT(radius, GetRadius, SetRadius)
QUELT_CONTROLLER_FLOAT(height, GetHeight, SetHeight)
QUELT_CONTROLLER_FLOAT(slopeLimit, GetSlopeLimit, SetSlopeLimit)
QUELT_CONTROLLER_FLOAT(stepOffset, GetStepOffset, SetStepOffset)
QUELT_CONTROLLER_FLOAT(skinWidth, GetSkinWidth, SetSkinWidth)
#undef QUELT_CONTROLLER_FLOAT
void CharacterController_INTERNAL_get_center(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self<CharacterController>(self).GetCenter();
}
void CharacterController_INTERNAL_set_center(ScriptingObjectPtr self, const Vector3f* value)
{
    Self<CharacterController>(self).SetCenter(*value);
}
bool CharacterController_get_detectCollisions(ScriptingObjectPtr self)
{
    return Self<CharacterController>(self).GetDetectCollisions();
}
void CharacterController_set_detectCollisions(ScriptingObjectPtr self, bool value)
{
    Self<CharacterController>(self).SetDetectCollisions(value);
}

// Builds name and address from one token, so they cannot drift apart: get_radius gives
// "QueltEngine.CharacterController::get_radius" and the function CharacterController_get_radius.
#define QUELT_ROW(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.CharacterController::" #name, reinterpret_cast<const void*>(&CharacterController_##name)          \
    }
// The row of nulls marks the end, as the array is handed out as a bare pointer without a length.
// New rows go before it.
const PhysicsInternalCallRow kCharacterControllerInternalCalls[] = {
    QUELT_ROW(INTERNAL_CALL_SimpleMove),
    QUELT_ROW(INTERNAL_CALL_Move),
    QUELT_ROW(get_isGrounded),
    QUELT_ROW(INTERNAL_get_velocity),
    QUELT_ROW(get_collisionFlags),
    QUELT_ROW(get_radius),
    QUELT_ROW(set_radius),
    QUELT_ROW(get_height),
    QUELT_ROW(set_height),
    QUELT_ROW(INTERNAL_get_center),
    QUELT_ROW(INTERNAL_set_center),
    QUELT_ROW(get_slopeLimit),
    QUELT_ROW(set_slopeLimit),
    QUELT_ROW(get_stepOffset),
    QUELT_ROW(set_stepOffset),
    QUELT_ROW(get_skinWidth),
    QUELT_ROW(set_skinWidth),
    QUELT_ROW(get_detectCollisions),
    QUELT_ROW(set_detectCollisions),
    {nullptr, nullptr},
};
#undef QUELT_ROW
} // namespace

const PhysicsInternalCallRow* GetCharacterControllerInternalCalls()
{
    return kCharacterControllerInternalCalls;
}
