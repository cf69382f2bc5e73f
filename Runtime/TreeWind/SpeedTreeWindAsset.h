#pragma once
// SpeedTreeWindAsset (class 228): a tree asset's wind description, whose
// wind block is also the live wind of every tree that uses the asset. From
// its awake to its clean-up the local wind manager holds a plain pointer to
// that block. Main thread only.

#include "Runtime/Objects/NamedObject.h"
#include "Runtime/TreeWind/SpeedTreeWind.h"

class SpeedTreeWindAsset : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SpeedTreeWindAsset, NamedObject, ClassID(SpeedTreeWindAsset), "SpeedTreeWindAsset")
public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;

    // Every mode: the wind joins the manager's shared winds (once).
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    SpeedTreeWind& GetWind() { return m_Wind; }
    const SpeedTreeWind& GetWind() const { return m_Wind; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Wind, "m_Wind");
    }

private:
    SpeedTreeWind m_Wind;
};
