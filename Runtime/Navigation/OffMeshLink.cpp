/*
 * Keeps at most one connection in the navigation mesh manager in step with the component.
 * AddToManager only asks for an update; the next FrameUpdate of a usable link rebuilds, which
 * removes the old connection and then builds a new one from the transforms' current places.
 * Activation and cost are passed to a live connection directly, while a new area rebuilds it.
 */
#include "Runtime/Navigation/OffMeshLink.h"

#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <limits>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)

namespace
{
// Infinitely far from every finite place, so Moved reports true for two set transforms until Build
// has stored real places.
constexpr float kNeverPlaced = std::numeric_limits<float>::infinity();

float Distance2(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}
} // namespace

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Ref(0), m_LastEnd(kNeverPlaced, kNeverPlaced, kNeverPlaced),
      m_LastStart(kNeverPlaced, kNeverPlaced, kNeverPlaced), m_UpdateRadius(0.5f), m_CostOverride(-1.0f),
      m_AreaIndex(0), m_ManagerIndex(-1), m_AutoUpdatePositions(false), m_NeedsUpdate(false), m_BiDirectional(true),
      m_Activated(true)
{
}

OffMeshLink::~OffMeshLink() = default;

bool OffMeshLink::Usable() const
{
    return IsActive() && GetEnabled();
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if (Usable())
        UpdatePositions();
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    if (manager != nullptr && m_ManagerIndex == -1)
        manager->RegisterOffMeshLink(*this, m_ManagerIndex);
    m_NeedsUpdate = true;
}

void OffMeshLink::RemoveFromManager()
{
    RemoveLink();
    if (m_ManagerIndex != -1)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->UnregisterOffMeshLink(m_ManagerIndex);
    // Reset even without a manager, so that a later AddToManager registers again.
    m_ManagerIndex = -1;
}

void OffMeshLink::RemoveLink()
{
    if (m_Ref == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshConnection(m_Ref);
    m_Ref = 0;
}

// Must follow RemoveLink: it overwrites m_Ref, and a connection still named there could no longer
// be removed.
void OffMeshLink::Build()
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr || m_AreaIndex == 1)
        return;
    NavMeshManager* manager = GetNavMeshManager();
    const Vector3f a = start->GetPosition(), b = end->GetPosition();
    m_Ref = manager && m_AreaIndex < 32
                ? manager->AddOffMeshConnection(a, b, GetInstanceID(), m_BiDirectional, uint8_t(m_AreaIndex))
                : 0;
    if (m_Ref != 0)
    {
        // AddOffMeshConnection receives neither the cost nor the activation, so both are set again
        // after each build.
        manager->SetOffMeshConnectionCostOverride(m_Ref, m_CostOverride);
        manager->SetOffMeshConnectionActive(m_Ref, m_Activated);
        manager->GetOffMeshConnectionPoints(m_Ref, m_LastStart, m_LastEnd, m_UpdateRadius);
    }
    else
    {
        // Without a connection the current places are kept, so that Moved asks for another try
        // only after a transform has moved past the radius.
        m_LastStart = a;
        m_LastEnd = b;
    }
}

void OffMeshLink::Rebuild()
{
    RemoveLink();
    Build();
    m_NeedsUpdate = false;
}

void OffMeshLink::UpdatePositions()
{
    if (Usable())
        Rebuild();
}

bool OffMeshLink::Moved() const
{
    Transform* start = m_Start;
    Transform* end = m_End;
    if (start == nullptr || end == nullptr)
        return false;
    // Squares are compared to save a root: with a radius of 0.5, a move of exactly 0.5 gives 0.25
    // and does not count.
    const float r2 = m_UpdateRadius * m_UpdateRadius;
    return Distance2(start->GetPosition(), m_LastStart) > r2 || Distance2(end->GetPosition(), m_LastEnd) > r2;
}

void OffMeshLink::FrameUpdate()
{
    // Outside a playing world a usable link is rebuilt on every call. An update asked for while
    // the link is unusable stays pending, since only Rebuild clears the flag here.
    if (Quelt::GameObject::IsWorldPlaying() && !(m_NeedsUpdate || (m_AutoUpdatePositions && Moved())))
        return;
    if (Usable())
        Rebuild();
}

void OffMeshLink::SetActivated(bool v)
{
    if (v == m_Activated)
        return;
    // Stored without a connection too; Build applies it to the next one.
    m_Activated = v;
    if (m_Ref != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionActive(m_Ref, v);
}

bool OffMeshLink::GetOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && m_Ref != 0 && manager->IsOffMeshConnectionOccupied(m_Ref);
}

void OffMeshLink::SetCostOverride(float v)
{
    if (v == m_CostOverride)
        return;
    m_CostOverride = v;
    if (m_Ref != 0)
        if (NavMeshManager* manager = GetNavMeshManager())
            manager->SetOffMeshConnectionCostOverride(m_Ref, v);
}

void OffMeshLink::SetArea(uint32_t v)
{
    if (v == m_AreaIndex)
        return;
    m_AreaIndex = v;
    UpdatePositions();
}

// With automatic updates off, a playing world keeps the old connection until another rebuild, such
// as UpdatePositions.
void OffMeshLink::SetStartTransform(Transform* t)
{
    if (t == static_cast<Transform*>(m_Start))
        return;
    m_Start = t;
    m_NeedsUpdate = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* t)
{
    if (t == static_cast<Transform*>(m_End))
        return;
    m_End = t;
    m_NeedsUpdate = m_AutoUpdatePositions;
}
