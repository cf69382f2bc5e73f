/*
 * Joins a game object to the crowd simulation: one class holds the serialized settings, the link
 * to its crowd agent and the calls that scripts make on it. Transfer stores the settings, while
 * the crowd handle, manager index, yaw, update flags and occupied link are left out of it and
 * exist only at run time. The handle is the switch between the two states, since InCrowd and
 * IsOnNavMesh both just compare it with -1. The manager-side methods create, remove and update the
 * crowd agent; the scripting methods are the ones the script bindings forward to.
 */
#pragma once
// NavMeshAgent (class 195): walks its game object over the loaded mesh.
// While enabled on an active object with a mesh loaded it owns one crowd
// agent: it hands the crowd its size, speed and avoidance settings and each
// frame copies the crowd's position and heading onto its transform (from
// the manager's write-back jobs, without notifications). Main thread except
// UpdateTransform.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cstdint>

// Forward declarations are enough here because these types appear below only behind references and
// pointers.
struct CrowdAgentParams;
struct NavQueryHit;
struct NavMeshPathRecord;
class Transform;

// The link record shared with the scripts: 40 bytes.
struct OffMeshLinkData
{
    // Field order is part of the contract, because the bindings treat the script's own struct as
    // this type. Four 4-byte integers take 16 bytes and two vectors of three floats take 24, which
    // gives the 40.
    int32_t valid = 0;
    int32_t activated = 0;
    int32_t instanceID = 0;
    int32_t linkType = 0;
    Vector3f start = Vector3f(0, 0, 0);
    Vector3f end = Vector3f(0, 0, 0);
};
// Catches a field that is added, dropped or resized, but not two fields of equal size that trade
// places.
static_assert(sizeof(OffMeshLinkData) == 40, "the scripts' link record is 40 bytes");

class NavMeshAgent : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour, ClassID(NavMeshAgent), "NavMeshAgent")
public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    static void InitializeClass();
    static void CleanupClass() {}

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    void CreateCrowdAgent();
    void RemoveFromCrowd();
    int UpdateTransform(float deltaTime);
    void OnTransformChanged(int mask);
    NavMeshPolyRef GetCurrentOffMeshLinkRef() const;
    void SetCurrentOffMeshLinkRef(NavMeshPolyRef ref);
    void FillCrowdParams(CrowdAgentParams& params) const;
    // Hands out the field itself, so the caller can change the index without a setter.
    int& ManagerIndex() { return m_ManagerIndex; }
    int GetCrowdHandle() const { return m_AgentHandle; }
    // Only -1 means no agent; a handle of 0 counts as being in the crowd.
    bool InCrowd() const { return m_AgentHandle != -1; }
    Transform* GetTransformPtr() const;

    // Settings.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float v);
    float GetHeight() const { return m_Height; }
    void SetHeight(float v);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float v);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float v);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float v);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float v);
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int v);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int v);
    uint32_t GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(uint32_t v);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool v);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool v);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool v);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float v);
    // Bit 0 of m_UpdateFlags stands for position and bit 1 for rotation, independently of each
    // other: a value of 2 reports rotation on and position off.
    bool GetUpdatePosition() const { return (m_UpdateFlags & 1) != 0; }
    void SetUpdatePosition(bool v);
    bool GetUpdateRotation() const { return (m_UpdateFlags & 2) != 0; }
    void SetUpdateRotation(bool v);
    float GetStoredYaw() const { return m_Yaw; }

    // Scripting.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    float GetRemainingDistance() const;
    void ResetPath();
    void Stop();
    void Resume();
    bool Warp(const Vector3f& position);
    void Move(const Vector3f& offset);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& v);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetNextPosition() const;
    void SetNextPosition(const Vector3f& position);
    Vector3f GetSteeringTarget() const;
    Vector3f GetPathEndPosition() const;
    // Holding a crowd agent is the whole test; no query is made against the mesh.
    bool IsOnNavMesh() const { return InCrowd(); }
    bool IsOnOffMeshLink() const;
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    int GetPathStatus() const;
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);
    // The script binding drops the returned flag, so scripts can judge only by what is in the
    // record.
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;
    bool SetPath(const NavMeshPathRecord& path);
    int CopyPathTo(NavMeshPathRecord& path) const;
    bool CalculatePolygonPath(const Vector3f& target, NavMeshPathRecord& path);
    bool FindClosestEdge(NavQueryHit& hit);
    bool Raycast(const Vector3f& target, NavQueryHit& hit);
    bool SamplePathPosition(uint32_t areaMask, float maxDistance, NavQueryHit& hit);
    void SetAreaCost(int area, float cost);
    float GetAreaCost(int area) const;

private:
    bool Guard(const char* name) const;
    void UpdateCrowdParams();
    void UpdateRotation(Transform& transform, float dt);
    Vector3f FeetPosition() const;

    // The fields carry no initialisers here, so a new one needs its value from the constructor or
    // Reset. An unset m_AgentHandle would make InCrowd report an agent that does not exist.
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Acceleration;
    float m_StoppingDistance;
    int32_t m_AvoidancePriority;
    int32_t m_ObstacleAvoidanceType;
    // Scripts pass this as a signed int and the bindings cast it bit for bit, so a script's -1
    // arrives as 0xFFFFFFFF, with all 32 bits set.
    uint32_t m_WalkableMask;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    int m_AgentHandle;
    int m_ManagerIndex;
    float m_Yaw;
    uint8_t m_UpdateFlags;
    int m_OccupiedLinkID;
    NavMeshPolyRef m_OccupiedLinkRef;
};

// The order of the calls fixes the order of the stored data wherever a transfer works by position,
// so moving, adding or removing a line changes that layout.
template <class TransferFunction> void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Radius);
    TRANSFER(m_Speed);
    TRANSFER(m_Acceleration);
    // Stored under a name that differs from the member's, so the string has to stay as it is for
    // stored data to be found by name.
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    TRANSFER(m_AngularSpeed);
    TRANSFER(m_StoppingDistance);
    TRANSFER(m_AutoTraverseOffMeshLink);
    TRANSFER(m_AutoBraking);
    TRANSFER(m_AutoRepath);
    // The three bools before this are narrower than the floats around them, so the stream is
    // brought back to its alignment before the next float.
    transfer.Align();
    TRANSFER(m_Height);
    TRANSFER(m_BaseOffset);
    TRANSFER(m_WalkableMask);
    TRANSFER(m_ObstacleAvoidanceType);
}
