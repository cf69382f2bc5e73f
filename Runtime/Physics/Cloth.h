#pragma once
// Cloth (class 183): simulates the mesh of its game object's skinned
// renderer as a kit cloth. The renderer's skinned pose pins particles through
// per-particle coefficients; the simulated particles go back into the
// renderer's skinned vertices after each cloth step. All cloths live in the
// cloth scene, stepped once a frame. Main thread only.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <utility>
#include <vector>

namespace PhysicsKit
{
class ClothFabric;
class KitCloth;
} // namespace PhysicsKit
class CapsuleCollider;
class SphereCollider;
class SkinnedMeshRenderer;
class Transform;

// How far a particle may leave its skinned position (0 or less pins it) and
// how far it may go behind the skinned surface.
struct ClothConstrainCoefficients
{
    float maxDistance = 3.4028235e38f;
    float collisionSphereDistance = 3.4028235e38f;
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    static bool MightContainPPtr() { return false; }
    static bool AllowTransferOptimization() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(maxDistance, "maxDistance");
        transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
    }
};

class Cloth : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Cloth, Behaviour, ClassID(Cloth), "Cloth")
public:
    typedef std::pair<PPtr<SphereCollider>, PPtr<SphereCollider>> SpherePair;

    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;
    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(Quelt::DeactivateOperation operation) override;
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Setters clamp (with their messages) and apply at once to a kit cloth.
    void SetStretchingStiffness(float value);
    void SetBendingStiffness(float value);
    void SetUseGravity(bool value);
    void SetDamping(float value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    void SetWorldVelocityScale(float value);
    void SetWorldAccelerationScale(float value);
    void SetFriction(float value);
    void SetCollisionMassScale(float value);
    void SetUseContinuousCollision(bool value);
    void SetUseVirtualParticles(bool value);
    void SetSolverFrequency(uint32_t value);
    void SetSleepThreshold(float value);

    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetBendingStiffness() const { return m_BendingStiffness; }
    bool GetUseTethers() const { return m_UseTethers; }
    bool GetUseGravity() const { return m_UseGravity; }
    float GetDamping() const { return m_Damping; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    float GetFriction() const { return m_Friction; }
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    float GetSleepThreshold() const { return m_SleepThreshold; }

    const std::vector<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Copies count entries over the coefficients (the caller checks count).
    void SetCoefficients(const ClothConstrainCoefficients* values, size_t count);
    std::vector<PPtr<CapsuleCollider>>& GetCapsuleColliders() { return m_CapsuleColliders; }
    std::vector<SpherePair>& GetSphereColliders() { return m_SphereColliders; }

    void ApplySettings();
    void Create();
    void ReleaseSimulation();
    void Cleanup();
    void SetupColliders();
    void UpdateColliderSpheres();
    void SetSkinningData(const void* positions, const void* normals, const void* tangents, int stride);
    void ReadBackParticles();
    void SetEnabledFading(bool enabled, float fadeTime);
    void ClearTransformMotion();
    void SetSuspended(bool suspended);
    // True while suspension holds the kit cloth asleep (it is not stepped).
    bool IsSuspendedAsleep() const;

    PhysicsKit::KitCloth* GetKitCloth() const { return m_KitCloth; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_Positions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_Normals; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    float GetFadeWeight() const { return m_FadeCurrent; }
    bool HasFixedParticles() const { return m_HasFixedParticles; }
    // Spheres handed to the kit at the last collider refresh.
    size_t GetCollisionSphereCount() const { return m_SphereCentres.size(); }
    uint32_t GetCollisionCapsuleCount() const;
    // World bounds after the last read-back (centre and half size).
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtent() const { return m_BoundsExtent; }

    static void InitializeClass();
    static void CleanupClass();

private:
    SkinnedMeshRenderer* GetRenderer() const;
    Transform* GetRootBone() const;
    void CalculateNormals();
    void StoreWorldBounds();
    void ApplyVirtualParticles();
    void ApplySuspension();

    float m_StretchingStiffness;
    float m_BendingStiffness;
    bool m_UseTethers;
    bool m_UseGravity;
    float m_Damping;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    float m_Friction;
    float m_CollisionMassScale;
    bool m_UseContinuousCollision;
    bool m_UseVirtualParticles;
    uint32_t m_SolverFrequency;
    float m_SleepThreshold;
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    std::vector<PPtr<CapsuleCollider>> m_CapsuleColliders;
    std::vector<SpherePair> m_SphereColliders;

    PhysicsKit::ClothFabric* m_Fabric = nullptr;
    PhysicsKit::KitCloth* m_KitCloth = nullptr;
    // The mesh the cloth was made from and its vertex count (kept across
    // clean-ups, so a rebuild from the same mesh keeps the coefficients).
    int m_SourceMesh = 0;
    uint32_t m_SourceVertexCount = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_ParticleCount = 0;
    dynamic_array<uint16_t> m_VertexMap;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_Normals;
    std::vector<int> m_SphereList;
    std::vector<Vector3f> m_SphereCentres;
    std::vector<float> m_SphereRadii;
    uint32_t m_CapsuleSphereCount = 0;
    uint8_t* m_OutPositions = nullptr;
    uint8_t* m_OutNormals = nullptr;
    int m_OutStride = 0;
    Vector3f m_BoundsCenter;
    Vector3f m_BoundsExtent;
    float m_FadeCurrent = 0;
    float m_FadeTarget = 1;
    float m_FadeTime = 0.1f;
    int m_SuspendCount = 0;
    bool m_SuspendedSleep = false;
    bool m_Dirty = false;
    bool m_ResetParticles = true;
    bool m_HasFixedParticles = false;
    Vector3f m_LastRootPosition;
    BehaviourListNode m_LateUpdateNode;
};

// The cloths whose kit cloths are in the cloth scene, oldest first.
const std::vector<Cloth*>& GetClothSceneActors();
// The cloth scene's step for the frame: skinned data already handed over;
// steps every kit cloth by the delta time, then reads each back.
void StepClothSceneActors(float deltaTime);

struct PhysicsInternalCallRow;
const PhysicsInternalCallRow* GetClothInternalCalls();
