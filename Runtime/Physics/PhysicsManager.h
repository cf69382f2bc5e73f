#pragma once
// PhysicsManager: the 3D physics settings of the game ("globalgamemanagers",
// slot 9) and the owner of the physics world's per-step work: the fixed step
// (kit step, poses back to the bodies by depth), the interpolation between
// steps, the body depth lists and the layer collision matrix. The kit itself
// (foundation, physics, scenes) is module-wide, see PhysicsModule.h: it runs
// from InitializePhysics to CleanupPhysics. Main thread only; the collision
// filter reads the matrix from the step's threads, which is why the matrix
// changes only between steps.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Physics/PhysicsBody.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <map>
#include <utility>
#include <vector>

class Collider;
class PhysicMaterial;
class PhysicsCollider;
class Rigidbody;
class SkinnedMeshRenderer;
namespace PhysicsKit
{
class Shape;
}
namespace Quelt
{
class Component;
}
class NamedObject;

class PhysicsManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager, ClassID(PhysicsManager), "PhysicsManager")
public:
    static constexpr int kLayerCount = 32;
    static constexpr int kDepthListCount = 64;

    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Settings.
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float value);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    void SetSolverIterationCount(int value);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool value) { m_QueriesHitTriggers = value; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    void SetEnableAdaptiveForce(bool value) { m_EnableAdaptiveForce = value; }
    const PPtr<PhysicMaterial>& GetDefaultMaterialReference() const { return m_DefaultMaterial; }
    void SetDefaultMaterialReference(const PPtr<PhysicMaterial>& material) { m_DefaultMaterial = material; }
    // The default material as last resolved, or null.
    PhysicMaterial* GetResolvedDefaultMaterial() const { return m_ResolvedDefaultMaterial; }
    void ResolveDefaultMaterial();

    // The layer collision matrix (always 32 entries).
    const uint32_t* GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void IgnoreLayerCollision(int layer1, int layer2, bool ignore);
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    // Whether two colliders may touch: both ignore lists change, and the
    // actors of their shapes are filtered again.
    void IgnoreCollision(PhysicsCollider& collider1, PhysicsCollider& collider2, bool ignore);
    // The same answer without the message: the filter's read.
    bool LayersIgnored(uint32_t layer1, uint32_t layer2) const
    {
        return ((m_LayerCollisionMatrix[layer1 & 31] >> (layer2 & 31)) & 1u) == 0;
    }

    // The per-step work, called through the player loop's hooks.
    void FixedStep();
    void ResetInterpolatedPoses();
    void InterpolatePoses();
    void UpdateCloth();
    void FinishClothFrame();
    // After a single-mode scene load: rebuilds the scene when it holds no
    // actor, with m_EnableAdaptiveForce.
    void RebuildSceneIfEmpty();

    // Bodies.
    void SetBodyDepth(PhysicsBodyDepthEntry& entry, int depth);
    List<PhysicsBodyDepthEntry>& GetBodiesAtDepth(int index) { return m_BodiesByDepth[index]; }
    std::vector<InterpolationRecord>& GetInterpolatedBodies() { return m_InterpolatedBodies; }
    // A body's record: new ones go first; null when it has none.
    void AddInterpolatedBody(PhysicsBody& body);
    void RemoveInterpolatedBody(PhysicsBody& body);
    InterpolationRecord* FindInterpolatedBody(const PhysicsBody& body);
    const InterpolationRecord* FindInterpolatedBody(const PhysicsBody& body) const;

    // Contacts and triggers: the reports buffered during the step go out as
    // messages in this order, with immediate destruction refused.
    void DispatchTriggerEvents();
    void DispatchTriggerStays();
    void DispatchCollisions();
    void DispatchJointBreaks();
    void ForgetTriggerPairsOfBody(const Rigidbody& body);
    void ForgetTriggerPairsOfCollider(const Collider& collider);
    void WakeTriggerPairsOfBody(const Rigidbody& body);
    void WakeTriggerPairsOfCollider(const Collider& collider);
    // Erases the buffered records and trigger events that name the collider
    // (its shape is going away).
    void DropReportsOfCollider(const Collider& collider);
    struct TriggerPairEntry
    {
        bool justEntered = false;
        Collider* trigger = nullptr;
        Collider* other = nullptr;
    };
    // Keyed by the addresses of (trigger shape, other shape).
    typedef std::pair<uintptr_t, uintptr_t> TriggerPairKey;
    typedef std::map<TriggerPairKey, TriggerPairEntry> TriggerPairMap;
    static TriggerPairKey MakeTriggerPairKey(const PhysicsKit::Shape* trigger, const PhysicsKit::Shape* other)
    {
        return TriggerPairKey(reinterpret_cast<uintptr_t>(trigger), reinterpret_cast<uintptr_t>(other));
    }
    // A removed shape's pair: its remembered colliders, taken out of both maps;
    // false when neither held it.
    bool TakeTriggerPair(const TriggerPairKey& key, Collider*& trigger, Collider*& other);
    const TriggerPairMap& GetTriggerStayPairs() const { return m_TriggerStayPairs; }
    const TriggerPairMap& GetQuietTriggerPairs() const { return m_QuietTriggerPairs; }
    bool GetSyncTransformChanges() const { return m_SyncTransformChanges; }
    double GetPhysicsTime() const { return m_PhysicsTime; }

    // A mesh collider's refusal, reported with context at the next fixed step.
    // mesh: the collider's mesh when it is a mesh collider with one.
    void QueueDeferredMeshMessage(const QueltStr& message, Quelt::Component* collider, const NamedObject* mesh);
    // The collider's queued refusal is forgotten (it is re-created or goes).
    void DropDeferredMeshMessage(const Quelt::Component* collider);
    // The class IDs that stop receiving kTransformChanged during write-back.
    const dynamic_array<int>& GetColliderClassIDs() const { return m_ColliderClassIDs; }

private:
    template <class TransferFunction> void TransferMatrix(TransferFunction& transfer);
    void ReportDeferredMeshMessages();
    void SetTransformMessagesEnabled(bool enabled, bool includeRigidbody);
    void InstallKitState();
    void SendTriggerMessage(Collider& trigger, Collider& other, const MessageIdentifier& message);
    void ClearTriggerPairs();

    Vector3f m_Gravity;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    float m_BounceThreshold;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    int m_SolverIterationCount;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    uint32_t m_LayerCollisionMatrix[kLayerCount];

    PhysicMaterial* m_ResolvedDefaultMaterial;
    bool m_SyncTransformChanges;
    bool m_RigidbodyClassPresent;
    dynamic_array<int> m_ColliderClassIDs;
    std::vector<InterpolationRecord> m_InterpolatedBodies;
    List<PhysicsBodyDepthEntry> m_BodiesByDepth[kDepthListCount];
    struct DeferredMeshMessage
    {
        QueltStr message;
        Quelt::Component* collider;
        const NamedObject* mesh;
    };
    std::vector<DeferredMeshMessage> m_DeferredMeshMessages;
    TriggerPairMap m_TriggerStayPairs;
    TriggerPairMap m_QuietTriggerPairs;
    double m_PhysicsTime;
    // The renderers skinned for cloth this frame, uploaded once it is
    // simulated.
    dynamic_array<SkinnedMeshRenderer*> m_ClothSkinningList = dynamic_array<SkinnedMeshRenderer*>(kMemDynamicArray);
};

// Null before the managers are loaded.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// The interpolation of one record by f (interpolate) or t (extrapolate);
// false for other modes. Free so that tests can give the values.
bool InterpolateBodyPose(int mode, float f, float t, const Vector3f& previousPosition,
                         const Quaternionf& previousRotation, const Vector3f& currentPosition,
                         const Quaternionf& currentRotation, const Vector3f& linearVelocity,
                         const Vector3f& angularVelocity, Vector3f& position, Quaternionf& rotation);
// t and f of the interpolation from the two times (doubles) and the fixed
// delta.
void InterpolationFactors(double currentTime, double lastFixedTime, float fixedDelta, float& t, float& f);
