#pragma once
// For the cloning tests and benchmarks: a component (class 313) holding a
// value and references. Registered in CloneObjectTests.cpp and
// CloneObjectBenchmarks.cpp (each executable registers it once).

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>

class CloneTestComponent : public Quelt::Component
{
    QUELT_DECLARE_OBJECT_CLASS(CloneTestComponent, Quelt::Component, ClassIDType(313), "CloneTestComponent")
    CloneTestComponent(MemLabelIdentifier label, ObjectCreationMode mode) : Quelt::Component(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Other, "m_Other");
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Target;
    PPtr<Object> m_Other;
};
