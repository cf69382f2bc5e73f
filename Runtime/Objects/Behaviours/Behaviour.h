#pragma once
// Behaviour: the base of every component that can be switched on and off and
// that takes per-frame calls. While it is enabled and its game object is
// active, its concrete class keeps its list nodes linked into the behaviour
// managers (AddToManager / RemoveFromManager); it owns those nodes, the
// managers do not. Main thread only.

#include "Runtime/Objects/Component.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <type_traits>

class Behaviour : public Quelt::Component
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(Behaviour, Quelt::Component, ClassID(Behaviour), "Behaviour")

    Behaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Behaviour() override;

    static constexpr bool MightContainPPtr() { return true; }
    static constexpr bool AllowTransferOptimization() { return false; }

    // Applies the enabled-state rule with the game object's activity.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Leaves the managers when added; m_Enabled is kept.
    void Deactivate(Quelt::DeactivateOperation operation) override;

    // Per-frame calls made by the managers.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    // Stores the switch and joins or leaves the managers as needed; nothing
    // when the value is unchanged.
    virtual void SetEnabled(bool enabled);
    // Link and unlink the concrete class's nodes.
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool GetEnabled() const { return m_Enabled != 0; }
    bool IsAddedToManager() const { return m_AddedToManager; }

    static void InitializeClass();
    static void CleanupClass();

    QUELT_DECLARE_OBJECT_SERIALIZE()

    // The Component part, then "m_Enabled" ("UInt8", one byte, aligned to 4);
    // the reference remapper stops after the Component part.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        {
            transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(kEnabledMetaFlags));
            transfer.Align();
        }
    }

private:
    // The meta flags stored with "m_Enabled".
    static constexpr uint32_t kEnabledMetaFlags = 0x101;

    // The rule, with the activity given.
    void UpdateEnabledState(bool active);
    // Joins or leaves the managers when the wanted state differs; the flag
    // is written before the virtual call.
    void ApplyWantedState(bool wanted);

    uint8_t m_Enabled;
    bool m_AddedToManager;
};
