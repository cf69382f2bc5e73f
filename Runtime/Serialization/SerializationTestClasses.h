#pragma once
// Classes used by the serialization tests (class IDs 305 to 307, which no
// engine class uses). Their registration and transfer slots are in
// RemapPPtrTransferTests.cpp.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ImmediatePtr.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Core/Utilities/TransferMetaFlags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

// A structure holding references, transferred under the flags of its field.
struct ReferenceHolder
{
    PPtr<Object> m_Weak;
    PPtr<Object> m_Marked;

    static const char* GetTypeString() { return "ReferenceHolder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Weak, "m_Weak");
        transfer.Transfer(m_Marked, "m_Marked", kSettingFieldFlag);
    }
};

// A named object with references of every shape: plain, strong, immediate,
// in a vector, inside a structure and as map values.
class ReferenceTestObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(ReferenceTestObject, NamedObject, ClassIDType(305), "ReferenceTestObject")
    ReferenceTestObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Plain, "m_Plain");
        transfer.Transfer(m_Strong, "m_Strong", kStrongReferenceFlag);
        transfer.Transfer(m_Immediate, "m_Immediate", kStrongReferenceFlag);
        transfer.Transfer(m_List, "m_List", kHierarchyLinkFlag | kStrongReferenceFlag | kHideInEditorMask);
        transfer.Transfer(m_Holder, "m_Holder", kStrongReferenceFlag);
        transfer.Transfer(m_Map, "m_Map");
        transfer.Transfer(m_Big, "m_Big");
    }

    bool m_Enabled = false;
    int32_t m_Value = 0;
    PPtr<Object> m_Plain;
    PPtr<Object> m_Strong;
    ImmediatePtr<Object> m_Immediate;
    dynamic_array<PPtr<Object>> m_List;
    ReferenceHolder m_Holder;
    std::map<int32_t, PPtr<Object>> m_Map;
    double m_Big = 0.0;
};

// Another class, for copies between classes that differ.
class OtherTestObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(OtherTestObject, NamedObject, ClassIDType(306), "OtherTestObject")
    OtherTestObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
    }

    int32_t m_Value = 0;
    int m_AwakeCount = 0;
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        ++m_AwakeCount;
        m_LastAwakeMode = int(mode);
    }
    int m_LastAwakeMode = -1;
};

// A class whose stored layout depends on the instance, as script components'
// layouts depend on their script.
class PerInstanceLayoutObject : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(PerInstanceLayoutObject, NamedObject, ClassIDType(307), "PerInstanceLayoutObject")
    PerInstanceLayoutObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    QUELT_DECLARE_OBJECT_SERIALIZE()
    bool GetNeedsPerObjectTypeTree() const override { return true; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        if (m_HasExtra)
            transfer.Transfer(m_Extra, "m_Extra");
    }

    bool m_HasExtra = false;
    int32_t m_Value = 0;
    float m_Extra = 0.0f;
};

// The produced-objects fixture with the serialization test object as default.
class ProducedObjectsTest : public ProducedObjectsTestBase
{
protected:
    template <class T = ReferenceTestObject> T* Make() { return ProducedObjectsTestBase::Make<T>(); }
};
