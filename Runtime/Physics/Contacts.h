#pragma once
// The contact and trigger reports of the main scene: the kit's simulation
// events are buffered during the fetch of a step (with the bodies and
// colliders they name) and dispatched as messages by the physics manager at
// the end of the same fixed step. Main thread only: the kit calls the
// receiver while the main thread fetches the step's results.

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <vector>

class Collider;
class Rigidbody;
typedef struct _MonoObject MonoObject;

constexpr uint32_t kMaxContactsPerRecord = 16;

struct ContactRecord
{
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f point;
    // From collider A towards collider B, as the kit stores it.
    Vector3f normal;
};

// The argument of the three collision messages.
struct CollisionRecord
{
    uint32_t events = 0;
    // 0 while side A receives, 1 while side B receives.
    uint8_t receiverSide = 0;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    Collider* colliderA = nullptr;
    Collider* colliderB = nullptr;
    Vector3f impulse;
    // Body A's velocity minus body B's when they met, before the solver.
    Vector3f relativeVelocity;
    std::vector<ContactRecord> contacts;
};

struct TriggerEventRecord
{
    uint32_t status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

class SimulationEventReceiver : public PhysicsKit::SimulationEventCallback
{
public:
    void onConstraintBreak(PhysicsKit::ConstraintInfo* constraints, uint32_t count) override;
    void onWake(PhysicsKit::Actor**, uint32_t) override {}
    void onSleep(PhysicsKit::Actor**, uint32_t) override {}
    void onContact(const PhysicsKit::ContactPairHeader& header, const PhysicsKit::ContactPair* pairs,
                   uint32_t count) override;
    void onTrigger(PhysicsKit::TriggerPair* pairs, uint32_t count) override;

    std::vector<TriggerEventRecord> triggerEvents;
    std::vector<CollisionRecord> collisions;
    std::vector<int> brokenJoints;
};

SimulationEventReceiver& GetContactReceiver();

// The broken-joint report carries the joint component as the constraint's
// external reference (the kit joint's user data). The break force a joint reports with
// "OnJointBreak" comes from the joints, which install this; 0 without.
class Object;
typedef float (*JointBreakForceFunction)(Object& joint);
void SetJointBreakForceFunction(JointBreakForceFunction function);

// The managed "Collision" of a record as its receiving side sees it (the
// contact normals pointing at the receiver, away from the surface it hit);
// null without the scripting runtime's classes. The values the managed object is
// built from, for the scripting side and for tests.
struct ScriptCollisionValues
{
    struct Contact
    {
        Vector3f point, normal;
        int thisColliderID = 0, otherColliderID = 0;
    };
    Vector3f impulse, relativeVelocity;
    Rigidbody* rigidbody = nullptr;
    Collider* collider = nullptr;
    std::vector<Contact> contacts;
};
ScriptCollisionValues GetScriptCollisionValues(const CollisionRecord& record);
MonoObject* CreateScriptCollision(const CollisionRecord& record);
