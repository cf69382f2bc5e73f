/*
 * Joins a game object to its agent in the crowd simulation. The component keeps the settings,
 * clamps them and sends them over as CrowdAgentParams, while position, velocity and path live in
 * the crowd and are reached through m_AgentHandle. That agent exists from a successful
 * CreateCrowdAgent until RemoveFromCrowd, so code must check for it before use. UpdateTransform
 * carries the simulated position and heading to the transform, and OnTransformChanged carries
 * outside changes back. The crowd works with the feet, the transform with its origin, and
 * m_BaseOffset converts between them.
 */
#include "Runtime/Navigation/NavMeshAgent.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshSettings.h"
#include "Runtime/Navigation/OffMeshLink.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)

namespace
{
// Serves as the mark for "yaw not known yet" in m_Yaw and as the answer for a destination or
// distance that does not exist.
constexpr float kUnbounded = std::numeric_limits<float>::infinity();
// The largest radius and height: past them the crowd's neighbour grid and
// the mesh queries would turn the agent's extent into cell and tile numbers
// no int holds.
constexpr float kMaxAgentSize = 1e6f;
// The square of this, 1e30, still fits a float, whose largest value is about 3.4e38, so a speed
// can be squared without becoming infinite.
constexpr float kMaxAgentRate = 1e15f;

// Clamps *v into [lo, hi]; a NaN becomes nanValue. A value past hi (or
// infinite, or NaN: a damaged file or a script's mistake) is told of; the
// lower bound clamps quietly, as a flat object's fitted radius of 0 does.
void BoundAgentValue(float* v, float lo, float hi, float nanValue, const char* name, const NavMeshAgent& agent)
{
    // Kept because the test and the message below need the value from before the clamp.
    const float was = *v;
    // NaN needs its own branch: comparisons with it are false, so std::clamp would pass it
    // through. With the speed bounds, -3 quietly becomes 0, while infinity becomes 1e15 with a
    // warning.
    if (std::isnan(was))
        *v = nanValue;
    else
        *v = std::clamp(was, lo, hi);
    if (std::isnan(was) || was > hi)
        DebugStringToFile(Format("NavMeshAgent '%s': %s %g is out of range; %g is used", agent.GetName(), name,
                                 double(was), double(*v))
                              .c_str(),
                          0, __FILE__, __LINE__, kLogModeWarning, agent.GetInstanceID());
}

// Looked up afresh on each call, so no pointer to a crowd that may have been replaced is kept.
// Null when there is no manager or it has no crowd.
CrowdManager* Crowd()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager ? manager->GetCrowdManager() : nullptr;
}

Vector3f V(const float* p)
{
    return Vector3f(p[0], p[1], p[2]);
}

// The cast holds because the handler is registered for the NavMeshAgent class. The message's
// integer is the mask of what changed.
void OnAgentTransformChanged(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
}

// costs must have room for 32 floats, one for each area. Without area settings every area costs 1,
// so no area is preferred over another.
void FillAreaCosts(float* costs)
{
    if (const NavMeshAreas* areas = GetNavMeshAreasPtr())
        areas->GetCosts(costs);
    else
        std::fill(costs, costs + 32, 1.0f);
}
} // namespace

// Update flags of 3 switch on both position (1) and rotation (2). The unbounded yaw makes the
// first UpdateRotation start from the transform's own heading.
NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_AgentHandle(-1), m_ManagerIndex(-1), m_Yaw(kUnbounded), m_UpdateFlags(3),
      m_OccupiedLinkID(0), m_OccupiedLinkRef(0)
{
    Reset();
}

NavMeshAgent::~NavMeshAgent() = default;

void NavMeshAgent::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(NavMeshAgent), kTransformChanged, &OnAgentTransformChanged,
                                              kMessageParameterInt);
}

// Touches settings only: the crowd handle, the yaw and the update flags keep their values, and
// nothing is sent to the crowd.
void NavMeshAgent::Reset()
{
    Behaviour::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_AvoidancePriority = 50;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
}

// Fits the agent's cylinder to the object's local bounds. Bounds centred on the pivot with extents
// (0.5, 1, 0.5) give radius 0.5, height 2 and base offset 1. Going through the setters clamps each
// value and updates a live crowd agent as well.
void NavMeshAgent::SmartReset()
{
    AABB bounds;
    Quelt::GameObject* go = GetGameObjectPtr();
    if (go != nullptr && CalculateLocalAABB(*go, bounds))
    {
        const Vector3f& c = bounds.GetCenter();
        const Vector3f& e = bounds.GetExtent();
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
        SetBaseOffset(c.y + e.y);
        return;
    }
    SetRadius(0.5f);
    SetHeight(2.0f);
    SetBaseOffset(0.0f);
}

void NavMeshAgent::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // FillCrowdParams stores 99 minus this in a uint8_t, so a priority of 100 would wrap round to
    // 255.
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    BoundAgentValue(&m_Speed, 0.0f, kMaxAgentRate, 0.0f, "speed", *this);
    BoundAgentValue(&m_StoppingDistance, 0.0f, kMaxAgentRate, 0.0f, "stopping distance", *this);
    BoundAgentValue(&m_Acceleration, 0.0f, kMaxAgentRate, 0.0f, "acceleration", *this);
    BoundAgentValue(&m_AngularSpeed, 0.0f, kMaxAgentRate, 0.0f, "angular speed", *this);
    // Height and radius get a small positive floor instead of 0, so the agent always has some
    // extent.
    BoundAgentValue(&m_Height, 0.00001f, kMaxAgentSize, 0.00001f, "height", *this);
    BoundAgentValue(&m_Radius, 0.00001f, kMaxAgentSize, 0.00001f, "radius", *this);
}

void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Loaded values arrive unclamped, so they are brought into range before they can reach the
    // crowd.
    CheckConsistency();
    UpdateCrowdParams();
}

void NavMeshAgent::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    // The agent stays registered with the manager even when the next step finds no mesh to stand
    // on.
    manager->RegisterAgent(*this, m_ManagerIndex);
    CreateCrowdAgent();
}

void NavMeshAgent::RemoveFromManager()
{
    // Leaves the crowd first, since the crowd is reached through the manager.
    RemoveFromCrowd();
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UnregisterAgent(m_ManagerIndex);
    m_ManagerIndex = -1;
}

Transform* NavMeshAgent::GetTransformPtr() const
{
    Quelt::GameObject* go = GetGameObjectPtr();
    return go ? go->QueryComponent<Transform>() : nullptr;
}

// The offset is in local space, so rotation and scale apply to it: an offset of 1 on an upright
// object with a y scale of 2 puts the feet 2 units below the origin.
Vector3f NavMeshAgent::FeetPosition() const
{
    Transform* t = GetTransformPtr();
    return t ? t->TransformPoint(Vector3f(0, -m_BaseOffset, 0)) : Vector3f(0, 0, 0);
}

void NavMeshAgent::FillCrowdParams(CrowdAgentParams& p) const
{
    Transform* t = GetTransformPtr();
    const Vector3f s = t ? t->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // The cylinder stays round, so the larger horizontal scale wins: radius 0.5 under scale (2, 1,
    // 3) becomes 1.5. The absolute value handles mirrored objects, and the floor is repeated
    // because a scale of 0 would undo the one in CheckConsistency.
    p.radius = std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), 0.00001f);
    p.height = std::max(m_Height * std::fabs(s.y), 0.00001f);
    p.maxAcceleration = m_Acceleration;
    p.maxSpeed = m_Speed;
    p.stoppingDistance = m_StoppingDistance;
    p.areaMask = m_WalkableMask;
    // The crowd's scale runs the other way: the setting 0 becomes 99, 50 becomes 49 and 99 becomes
    // 0.
    p.priority = uint8_t(99 - m_AvoidancePriority);
    p.avoidanceQuality = uint8_t(m_ObstacleAvoidanceType);
    // Avoidance has no switch of its own; choosing type 0 turns it off.
    p.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? kUpdateAvoidance : 0) |
                            (m_AutoTraverseOffMeshLink ? kUpdateAutoTraverseOffMeshLink : 0) |
                            (m_AutoBraking ? kUpdateAutoBraking : 0) | (m_AutoRepath ? kUpdateAutoRepath : 0));
}

// Sends the whole set each time. Doing nothing outside the crowd loses no change, because
// CreateCrowdAgent fills the parameters from the same fields.
void NavMeshAgent::UpdateCrowdParams()
{
    CrowdManager* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return;
    CrowdAgentParams p;
    FillCrowdParams(p);
    crowd->UpdateAgentParameters(m_AgentHandle, p);
}

void NavMeshAgent::CreateCrowdAgent()
{
    // Outside play mode or while disabled, having no crowd agent is normal, so this returns
    // without a warning.
    if (!Quelt::GameObject::IsWorldPlaying() || !GetEnabled())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetNavMesh() == nullptr || manager->GetCrowdManager() == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    const Vector3f feet = FeetPosition();
    CrowdAgentParams p;
    FillCrowdParams(p);
    CrowdManager& crowd = *manager->GetCrowdManager();
    if (!crowd.AddAgent(&m_AgentHandle, &feet.x, p))
    {
        // AddAgent was given the handle's address, so it is set back to "none" whatever the failed
        // call left there.
        m_AgentHandle = -1;
        WarningStringObject("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return;
    }
    // The object may have been turned while it had no crowd agent, so the heading is read again at
    // the next update.
    m_Yaw = kUnbounded;
    float costs[32];
    FillAreaCosts(costs);
    crowd.SetAgentAreaCosts(m_AgentHandle, costs, 32);
}

void NavMeshAgent::RemoveFromCrowd()
{
    if (!InCrowd())
        return;
    if (CrowdManager* crowd = Crowd())
        crowd->RemoveAgent(&m_AgentHandle);
    // Cleared even when the crowd is already gone, so that no stale handle is used with a later
    // crowd.
    m_AgentHandle = -1;
}

// Returns what it wrote, in the bits that OnTransformChanged also uses: 1 for position, 2 for
// rotation, 0 when there was nothing to do.
int NavMeshAgent::UpdateTransform(float deltaTime)
{
    CrowdManager* crowd = Crowd();
    Transform* t = GetTransformPtr();
    if (!InCrowd() || crowd == nullptr || t == nullptr)
        return 0;
    int mask = 0;
    if (GetUpdatePosition())
    {
        // Without an offset the feet are the origin: the crowd's position itself.
        const Vector3f crowdPosition = V(crowd->GetAgent(m_AgentHandle)->position);
        const Vector3f p = m_BaseOffset == 0.0f
                               ? crowdPosition
                               : t->TransformPointWithLocalOffset(crowdPosition, Vector3f(0, -m_BaseOffset, 0));
        // Written without notification. Otherwise OnTransformChanged would send the crowd's own
        // position back to it as if something else had moved the object.
        t->SetPositionWithoutNotification(p);
        mask |= 1;
    }
    if (GetUpdateRotation())
    {
        UpdateRotation(*t, deltaTime);
        mask |= 2;
    }
    return mask;
}

// Turns the object about the vertical axis towards its direction of travel. Crowd() is used
// unchecked here because UpdateTransform, the caller, has tested it.
void NavMeshAgent::UpdateRotation(Transform& transform, float dt)
{
    if (m_Yaw == kUnbounded)
        m_Yaw = QuaternionToEuler(transform.GetRotation()).y;
    const float* v = Crowd()->GetAgent(m_AgentHandle)->velocity;
    const float vx = v[0], vz = v[2];
    const float speed2 = vx * vx + vz * vz;
    // Below a speed of about 0.03 the direction of travel means little, so the yaw is held.
    if (speed2 > 0.001f)
    {
        // The arguments are x then z, so yaw is measured from +z: moving along +z gives 0 and
        // along +x gives pi/2.
        const float target = std::atan2(vx, vz);
        float delta = target - m_Yaw;
        // Brings the difference into 0 to 2 pi, and the next test into -pi to pi, so the turn goes
        // the short way. From yaw 3.0 to target -3.0 the raw -6.0 becomes about 0.28. It also
        // copes with m_Yaw itself never being wrapped.
        delta = delta - std::floor(delta / (2 * kPI)) * (2 * kPI);
        if (delta > kPI)
            delta -= 2 * kPI;
        // The first term is the angular speed in radians, about 2.09 per second for 120 degrees.
        // The second eases the turn out near the target: at speed 3.5 with 0.1 radians left the
        // rate falls to 0.45.
        const float rate = std::min(m_AngularSpeed / 360.0f * 2 * kPI, (std::sqrt(speed2) + 1) * std::fabs(delta));
        const float sign = delta < 0 ? -1.0f : 1.0f;
        // Limiting the step to the remaining angle keeps a long frame from turning past the
        // target.
        m_Yaw += sign * std::min(std::fabs(delta), dt * rate);
    }
    // Built from yaw alone and written even when standing still, so any pitch or roll on the
    // object is replaced while rotation updates are on.
    transform.SetRotationWithoutNotification(Quaternionf(0, std::sin(m_Yaw / 2), 0, std::cos(m_Yaw / 2)));
}

void NavMeshAgent::OnTransformChanged(int mask)
{
    CrowdManager* crowd = Crowd();
    if (!InCrowd() || crowd == nullptr)
        return;
    // With position updates off the transform and the agent move apart freely, so a moved
    // transform is not passed on.
    if ((mask & 1) && GetUpdatePosition())
    {
        const Vector3f feet = FeetPosition();
        crowd->SetAgentPosition(m_AgentHandle, &feet.x);
    }
    // Something else turned the object, so the stored yaw is dropped and the next turn starts from
    // the new rotation.
    if ((mask & 2) && GetUpdateRotation())
        m_Yaw = kUnbounded;
    // The crowd's radius and height contain the world scale, so this kind of change needs them
    // worked out and sent again.
    if (mask & 8)
    {
        CheckConsistency();
        UpdateCrowdParams();
    }
}

NavMeshPolyRef NavMeshAgent::GetCurrentOffMeshLinkRef() const
{
    CrowdManager* crowd = Crowd();
    // A reference of 0 means that the agent is not on a link.
    if (!InCrowd() || crowd == nullptr || crowd->GetAgent(m_AgentHandle)->state != kAgentOnOffMeshLink)
        return 0;
    return crowd->GetOffMeshLinkTraversal(m_AgentHandle)->link;
}

void NavMeshAgent::SetCurrentOffMeshLinkRef(NavMeshPolyRef ref)
{
    if (CrowdManager* crowd = Crowd(); crowd && InCrowd())
        crowd->SetOffMeshLinkRef(m_AgentHandle, ref);
}

// --- Settings ----------------------------------------------------------------------

#define QUELT_AGENT_SETTER(Name, Type, Field)                                                                          \
    void NavMeshAgent::Set##Name(Type v)                                                                               \
    {                                                                                                                  \
        Field = v;                                                                                                     \
        CheckConsistency();                                                                                            \
        UpdateCrowdParams();                                                                                           \
    }
// Each generated setter stores the value, clamps all settings and sends the full set, so a change
// reaches a live agent at once. The base offset is not among them because it is not a crowd
// parameter.
QUELT_AGENT_SETTER(Radius, float, m_Radius)
QUELT_AGENT_SETTER(Height, float, m_Height)
QUELT_AGENT_SETTER(Speed, float, m_Speed)
QUELT_AGENT_SETTER(AngularSpeed, float, m_AngularSpeed)
QUELT_AGENT_SETTER(Acceleration, float, m_Acceleration)
QUELT_AGENT_SETTER(StoppingDistance, float, m_StoppingDistance)
QUELT_AGENT_SETTER(AvoidancePriority, int, m_AvoidancePriority)
QUELT_AGENT_SETTER(ObstacleAvoidanceType, int, m_ObstacleAvoidanceType)
QUELT_AGENT_SETTER(WalkableMask, uint32_t, m_WalkableMask)
QUELT_AGENT_SETTER(AutoTraverseOffMeshLink, bool, m_AutoTraverseOffMeshLink)
QUELT_AGENT_SETTER(AutoBraking, bool, m_AutoBraking)
QUELT_AGENT_SETTER(AutoRepath, bool, m_AutoRepath)
#undef QUELT_AGENT_SETTER

void NavMeshAgent::SetBaseOffset(float v)
{
    // The crowd knows nothing of the offset, so its agent stays put and the transform is shifted
    // to keep the feet where they are.
    m_BaseOffset = v;
    CrowdManager* crowd = Crowd();
    Transform* t = GetTransformPtr();
    if (InCrowd() && crowd && t && GetUpdatePosition())
        t->SetPositionWithLocalOffset(V(crowd->GetAgent(m_AgentHandle)->position), Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::SetUpdatePosition(bool v)
{
    m_UpdateFlags = uint8_t(v ? (m_UpdateFlags | 1) : (m_UpdateFlags & ~1));
}

void NavMeshAgent::SetUpdateRotation(bool v)
{
    // Setting true again must not discard the yaw that is being turned step by step.
    if (v == GetUpdateRotation())
        return;
    m_UpdateFlags = uint8_t(v ? (m_UpdateFlags | 2) : (m_UpdateFlags & ~2));
    if (v)
        m_Yaw = kUnbounded;
}

// --- Scripting ---------------------------------------------------------------------

bool NavMeshAgent::Guard(const char* name) const
{
    // Once this returns true, the calling method may use Crowd() and the handle without further
    // tests.
    if (InCrowd() && Crowd() != nullptr)
        return true;
    const std::string text =
        std::string("\"") + name + "\" can only be called on an active agent that has been placed on a NavMesh.";
    ErrorString(text.c_str());
    return false;
}

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (!Guard("SetDestination"))
        return false;
    return Crowd()->RequestMoveTarget(m_AgentHandle, &target.x);
}

Vector3f NavMeshAgent::GetDestination() const
{
    // Answers with infinity and logs nothing, unlike GetRemainingDistance, which reports an error
    // through Guard.
    if (!InCrowd() || Crowd() == nullptr)
        return Vector3f(kUnbounded, kUnbounded, kUnbounded);
    return V(Crowd()->GetDestination(m_AgentHandle));
}

float NavMeshAgent::GetRemainingDistance() const
{
    if (!Guard("GetRemainingDistance"))
        return kUnbounded;
    return Crowd()->GetRemainingDistance(m_AgentHandle);
}

void NavMeshAgent::ResetPath()
{
    if (Guard("ResetPath"))
        Crowd()->ResetMoveTarget(m_AgentHandle);
}

void NavMeshAgent::Stop()
{
    if (Guard("Stop"))
        Crowd()->SetAgentStopped(m_AgentHandle, true);
}

void NavMeshAgent::Resume()
{
    if (Guard("Resume"))
        Crowd()->SetAgentStopped(m_AgentHandle, false);
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // The order matters. With the agent removed first, a change message from SetPosition finds
    // nothing to move, and CreateCrowdAgent then reads the feet from the new position. The old
    // path is not carried over. A false result leaves the object moved but outside the crowd.
    RemoveFromCrowd();
    if (Transform* t = GetTransformPtr())
        t->SetPosition(position);
    CreateCrowdAgent();
    return InCrowd();
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!Guard("Move"))
        return;
    const Vector3f target = V(Crowd()->GetAgent(m_AgentHandle)->position) + offset;
    Crowd()->MoveAgent(m_AgentHandle, &target.x);
    Transform* t = GetTransformPtr();
    // The position is read back rather than taken from target, since the crowd decides where the
    // agent really ends up.
    if (t && GetUpdatePosition())
        t->SetPositionWithLocalOffset(V(Crowd()->GetAgent(m_AgentHandle)->position), Vector3f(0, -m_BaseOffset, 0));
}

Vector3f NavMeshAgent::GetVelocity() const
{
    // This is the measured velocity; UpdateRotation steers by velocity, and GetDesiredVelocity
    // returns the planned one.
    return InCrowd() && Crowd() ? V(Crowd()->GetAgent(m_AgentHandle)->measuredVelocity) : Vector3f(0, 0, 0);
}

void NavMeshAgent::SetVelocity(const Vector3f& v)
{
    if (InCrowd() && Crowd())
        Crowd()->SetAgentVelocity(m_AgentHandle, &v.x);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    return InCrowd() && Crowd() ? V(Crowd()->GetAgent(m_AgentHandle)->plannedVelocity) : Vector3f(0, 0, 0);
}

Vector3f NavMeshAgent::GetNextPosition() const
{
    Transform* t = GetTransformPtr();
    if (t == nullptr)
        return Vector3f(0, 0, 0);
    if (!InCrowd() || Crowd() == nullptr)
        return t->GetPosition();
    return t->TransformPointWithLocalOffset(V(Crowd()->GetAgent(m_AgentHandle)->position),
                                            Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    Transform* t = GetTransformPtr();
    if (!InCrowd() || Crowd() == nullptr || t == nullptr)
        return;
    // The offset's sign is the reverse of the one in GetNextPosition, as this goes from origin to
    // feet. Unrotated and unscaled with offset 1, a position at y 1 gives feet at y 0.
    const Vector3f feet = t->TransformPointWithLocalOffset(position, Vector3f(0, m_BaseOffset, 0));
    Crowd()->MoveAgent(m_AgentHandle, &feet.x);
    if (GetUpdatePosition())
        t->SetPositionWithLocalOffset(V(Crowd()->GetAgent(m_AgentHandle)->position), Vector3f(0, -m_BaseOffset, 0));
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    if (!InCrowd() || Crowd() == nullptr)
    {
        Transform* t = GetTransformPtr();
        return t ? t->GetPosition() : Vector3f(0, 0, 0);
    }
    return V(Crowd()->GetSteeringTarget(m_AgentHandle));
}

Vector3f NavMeshAgent::GetPathEndPosition() const
{
    // Without a crowd agent: the transform's position, as the other
    // position getters give.
    if (!InCrowd() || Crowd() == nullptr)
    {
        Transform* t = GetTransformPtr();
        return t ? t->GetPosition() : Vector3f(0, 0, 0);
    }
    return V(Crowd()->GetAgent(m_AgentHandle)->corridor.GetTarget());
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    return InCrowd() && Crowd() && Crowd()->GetAgent(m_AgentHandle)->state == kAgentOnOffMeshLink;
}

bool NavMeshAgent::HasPath() const
{
    return InCrowd() && Crowd() && Crowd()->HasPath(m_AgentHandle);
}

bool NavMeshAgent::PathPending() const
{
    return InCrowd() && Crowd() && Crowd()->GetAgent(m_AgentHandle)->moveRequestState != kMoveRequestNone;
}

bool NavMeshAgent::IsPathStale() const
{
    NavMeshManager* manager = GetNavMeshManager();
    // The manager can be used in the last test because a non-null Crowd() already proves that it
    // exists.
    if (!InCrowd() || Crowd() == nullptr || manager->GetNavMesh() == nullptr)
        return false;
    return Crowd()->GetAgent(m_AgentHandle)->corridor.IsStale();
}

// 0 is a complete path, 1 a partial one and 2 none or an invalid one. NavMeshPathRecord::status
// uses the same numbers.
int NavMeshAgent::GetPathStatus() const
{
    if (!InCrowd() || Crowd() == nullptr)
        return 2;
    const AgentCorridor& corridor = Crowd()->GetAgent(m_AgentHandle)->corridor;
    if (!corridor.IsValid())
        return 2;
    return corridor.IsPartial() ? 1 : 0;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (Guard("CompleteOffMeshLink"))
        Crowd()->CompleteOffMeshLink(m_AgentHandle, true);
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    NavMeshManager* manager = GetNavMeshManager();
    if (!IsOnOffMeshLink() || manager == nullptr || manager->GetNavMesh() == nullptr)
        return;
    // Switching off records which link it was, and switching on acts on that record instead of
    // asking the crowd again. Activating with nothing recorded therefore changes nothing.
    if (!activated)
    {
        m_OccupiedLinkRef = Crowd()->GetOffMeshLinkTraversal(m_AgentHandle)->link;
        uint32_t user = 0;
        manager->GetNavMesh()->GetOffMeshConnectionUserId(m_OccupiedLinkRef, &user);
        m_OccupiedLinkID = int(user);
    }
    // Goes by ID each time, because the object may have been destroyed since the link was
    // recorded. An OffMeshLink is switched through its component; otherwise the bare connection is
    // switched by reference.
    Object* object = m_OccupiedLinkID ? Object::IDToPointer(m_OccupiedLinkID) : nullptr;
    if (object && object->IsDerivedFrom(ClassID(OffMeshLink)))
        static_cast<OffMeshLink*>(object)->SetActivated(activated);
    else if (m_OccupiedLinkRef != 0)
        manager->SetOffMeshConnectionActive(m_OccupiedLinkRef, activated);
    if (activated)
    {
        m_OccupiedLinkID = 0;
        m_OccupiedLinkRef = 0;
    }
}

namespace
{
// Fills all but the end points, which the callers get in different ways. Returns false with data
// untouched when ref names no connection.
bool FillLinkData(const NavMesh& mesh, NavMeshPolyRef ref, OffMeshLinkData& data)
{
    const OffMeshConnection* c = mesh.GetOffMeshConnection(ref);
    if (c == nullptr)
        return false;
    data.valid = 1;
    data.activated = c->flags != 0 ? 1 : 0;
    data.instanceID = int32_t(c->userId);
    data.linkType = int32_t(c->linkType);
    return true;
}
} // namespace

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    // Cleared first, so a false return leaves a default record and not the caller's old values.
    data = OffMeshLinkData();
    NavMeshManager* manager = GetNavMeshManager();
    if (!IsOnOffMeshLink() || manager->GetNavMesh() == nullptr)
        return false;
    const OffMeshLinkTraversal* link = Crowd()->GetOffMeshLinkTraversal(m_AgentHandle);
    if (!FillLinkData(*manager->GetNavMesh(), link->link, data))
        return false;
    data.start = V(link->linkStart);
    data.end = V(link->linkEnd);
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    data = OffMeshLinkData();
    NavMeshManager* manager = GetNavMeshManager();
    if (!InCrowd() || Crowd() == nullptr || manager->GetNavMesh() == nullptr)
        return false;
    const AgentCorridor& corridor = Crowd()->GetAgent(m_AgentHandle)->corridor;
    if (!corridor.IsValid())
        return false;
    const NavMesh& mesh = *manager->GetNavMesh();
    const NavMeshPolyRef* path = corridor.GetPath();
    // Starts at 1 because the end points depend on the polygon before the link. The first
    // connection found settles the answer.
    for (int i = 1; i < corridor.GetPathCount(); ++i)
    {
        if (mesh.GetOffMeshConnection(path[i]) == nullptr)
            continue;
        float start[3], end[3];
        if (mesh.GetOffMeshConnectionEndPoints(path[i - 1], path[i], start, end) != kNavMeshSuccess ||
            !FillLinkData(mesh, path[i], data))
        {
            data = OffMeshLinkData();
            return false;
        }
        data.start = V(start);
        data.end = V(end);
        return true;
    }
    return false;
}

bool NavMeshAgent::SetPath(const NavMeshPathRecord& path)
{
    if (!Guard("SetPath"))
        return false;
    // An invalid or empty path also clears the one the agent was following.
    if (path.status == 2 || path.polygons.empty())
    {
        ResetPath();
        return false;
    }
    Crowd()->SetAgentPath(m_AgentHandle, &path.start.x, &path.end.x, path.polygons.data(), int(path.polygons.size()),
                          path.status == 1);
    // Success is judged from the corridor itself: the path counts as taken only if its last
    // polygon is the one asked for.
    const AgentCorridor& corridor = Crowd()->GetAgent(m_AgentHandle)->corridor;
    return corridor.GetPathCount() > 0 && corridor.GetPath()[corridor.GetPathCount() - 1] == path.polygons.back();
}

int NavMeshAgent::CopyPathTo(NavMeshPathRecord& path) const
{
    // Only the polygons and the status are reset here; start and end keep what the caller had in
    // them.
    if (!InCrowd() || Crowd() == nullptr)
    {
        path.polygons.clear();
        path.status = 2;
        return 2;
    }
    const AgentCorridor& corridor = Crowd()->GetAgent(m_AgentHandle)->corridor;
    const int n = corridor.GetPathCount();
    path.polygons.assign(corridor.GetPath(), corridor.GetPath() + n);
    path.start = V(corridor.GetPosition());
    path.end = V(corridor.GetTarget());
    path.status = GetPathStatus();
    return path.status;
}

bool NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPathRecord& path)
{
    if (!Guard("CalculatePolygonPath"))
        return false;
    // Infinite or NaN targets are refused before the search; GetDestination can return such a
    // value.
    if (!std::isfinite(target.x) || !std::isfinite(target.y) || !std::isfinite(target.z))
        return false;
    QueryFilter filter = *Crowd()->GetAgentFilter(m_AgentHandle);
    // Starts from the corridor's position, not the transform's, which may be offset or moved
    // separately. The result goes to path only, and the agent keeps its current one.
    const Vector3f from = V(Crowd()->GetAgent(m_AgentHandle)->corridor.GetPosition());
    return GetNavMeshManager()->CalculatePath(path, from, target, filter) > 0;
}

bool NavMeshAgent::FindClosestEdge(NavQueryHit& hit)
{
    if (!Guard("DistanceToEdge"))
        return false;
    const Vector3f from = V(Crowd()->GetAgent(m_AgentHandle)->corridor.GetPosition());
    return GetNavMeshManager()->FindClosestEdge(hit, from, *Crowd()->GetAgentFilter(m_AgentHandle));
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavQueryHit& hit)
{
    if (!Guard("Raycast"))
        return false;
    const Vector3f from = V(Crowd()->GetAgent(m_AgentHandle)->corridor.GetPosition());
    return GetNavMeshManager()->Raycast(hit, from, target, *Crowd()->GetAgentFilter(m_AgentHandle));
}

// Follows the agent's upcoming corners for up to maxDistance, casting a ray along each leg, and
// returns true where an area outside the mask or an edge stops it.
bool NavMeshAgent::SamplePathPosition(uint32_t areaMask, float maxDistance, NavQueryHit& hit)
{
    if (!Guard("SamplePathPosition"))
        return false;
    NavMeshManager& manager = *GetNavMeshManager();
    const CrowdAgent& agent = *Crowd()->GetAgent(m_AgentHandle);
    const NavMesh& mesh = *manager.GetNavMesh();
    // Flags of what the agent stands on: the link being crossed, else the first polygon of the
    // path, else 0.
    uint32_t flags = 0;
    if (agent.state == kAgentOnOffMeshLink)
        flags = mesh.GetPolyFlags(Crowd()->GetOffMeshLinkTraversal(m_AgentHandle)->link);
    else if (agent.corridor.GetPathCount() > 0)
        flags = mesh.GetPolyFlags(agent.corridor.GetPath()[0]);
    // Written as a negated comparison so that a NaN distance also ends here.
    if (agent.cornerCount == 0 || !(maxDistance > 0))
    {
        hit.position = V(agent.position);
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = 0;
        hit.mask = flags;
        hit.hit = 0;
        return false;
    }
    QueryFilter filter = *Crowd()->GetAgentFilter(m_AgentHandle);
    // The caller can narrow the agent's own mask but not widen it.
    filter.areaMask = areaMask & m_WalkableMask;
    Vector3f from = V(agent.corridor.GetPosition());
    // Already standing on an excluded area counts as a hit at distance 0.
    if ((flags & filter.areaMask) == 0)
    {
        hit.position = from;
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = 0;
        hit.mask = flags;
        hit.hit = 1;
        return true;
    }
    float sum = 0;
    for (int i = 0; i < agent.cornerCount; ++i)
    {
        Vector3f end = V(&agent.corners[3 * i]);
        const Vector3f d = end - from;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // True on the leg where the distance runs out. With maxDistance 5 and legs of 3 and 4, the
        // first is walked whole, and the second is cut after 2, halfway along.
        const bool cut = maxDistance - sum <= length;
        if (cut && length > 0)
            end = from + d * ((maxDistance - sum) / length);
        if (manager.Raycast(hit, from, end, filter))
        {
            // The ray measures from the start of its own leg, so the legs already walked are
            // added.
            hit.distance += sum;
            return true;
        }
        if (cut)
        {
            hit.distance = maxDistance;
            return false;
        }
        from = end;
        sum += length;
    }
    return false;
}

void NavMeshAgent::SetAreaCost(int area, float cost)
{
    if (!Guard("SetAreaCost"))
        return;
    // The cost table has 32 entries, the same number that CreateCrowdAgent sends.
    if (area < 0 || area >= 32)
    {
        ErrorString("Area index out of bounds");
        return;
    }
    // Held by the crowd agent, not the component, so the next CreateCrowdAgent, for instance
    // through Warp, puts the general area costs back.
    Crowd()->SetAgentAreaCost(m_AgentHandle, area, cost);
}

float NavMeshAgent::GetAreaCost(int area) const
{
    if (!Guard("GetAreaCost"))
        return 0;
    if (area < 0 || area >= 32)
    {
        ErrorString("Area index out of bounds");
        return 0;
    }
    return Crowd()->GetAgentFilter(m_AgentHandle)->areaCost[area];
}
