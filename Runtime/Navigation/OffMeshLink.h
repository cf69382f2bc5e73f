/*
 * Holds two kinds of members: the stored settings that Transfer reads and writes, and runtime
 * state that it leaves out, such as the connection, its registration and the places it was last
 * built at. FrameUpdate and the scripting calls work on the same state, and both can reach the
 * private rebuild.
 */
#pragma once
// OffMeshLink (class 191): joins two transforms' places with one off-mesh
// connection of the loaded mesh, with the component's area, cost, direction
// and activation; rebuilt when its settings change, when asked, and with
// automatic updates when a transform moved past the link's radius. Main
// thread.

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Navigation/NavMeshTypes.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cstdint>

class OffMeshLink : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour, ClassID(OffMeshLink), "OffMeshLink")
public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OffMeshLink() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Manager side.
    int& ManagerIndex() { return m_ManagerIndex; }
    void FrameUpdate();
    // Leaves the registration in place, so a later FrameUpdate can build the connection again.
    void RemoveLink();
    NavMeshPolyRef GetConnectionRef() const { return m_Ref; }

    // Scripting.
    void UpdatePositions();
    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool v);
    bool GetOccupied() const;
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float v);
    bool GetBiDirectional() const { return m_BiDirectional; }
    // Reaches the mesh at the next rebuild, as the direction is handed over when a connection is
    // added.
    void SetBiDirectional(bool v) { m_BiDirectional = v; }
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t v);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool v) { m_AutoUpdatePositions = v; }
    Transform* GetStartTransform() const { return m_Start; }
    Transform* GetEndTransform() const { return m_End; }
    void SetStartTransform(Transform* t);
    void SetEndTransform(Transform* t);

private:
    bool Usable() const;
    void Rebuild();
    void Build();
    bool Moved() const;

    // 0 while there is no connection.
    NavMeshPolyRef m_Ref;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_LastEnd;
    Vector3f m_LastStart;
    // Distance either end may move before Moved reports it; taken from the connection when one is
    // built.
    float m_UpdateRadius;
    float m_CostOverride;
    // Build makes no connection for 1, nor for 32 and above.
    uint32_t m_AreaIndex;
    // -1 while not registered.
    int m_ManagerIndex;
    bool m_AutoUpdatePositions;
    bool m_NeedsUpdate;
    bool m_BiDirectional;
    bool m_Activated;
};

// The order of the calls is the stored order, so moving a field breaks existing data for readers
// that go by position.
template <class TransferFunction> void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 2 data names the area m_NavMeshLayer, so it is read under that name into the
        // same field.
        if (transfer.IsOldVersion(2))
            transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
        else
            TRANSFER(m_AreaIndex);
    }
    else
        TRANSFER(m_AreaIndex);
    TRANSFER(m_Start);
    TRANSFER(m_End);
    TRANSFER(m_CostOverride);
    transfer.Align();
    TRANSFER(m_BiDirectional);
    TRANSFER(m_Activated);
    TRANSFER(m_AutoUpdatePositions);
    // The three bools can leave the stream at an uneven offset, so it is aligned again for
    // whatever follows.
    transfer.Align();
}
