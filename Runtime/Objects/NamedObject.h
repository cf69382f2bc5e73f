#pragma once
// NamedObject: an object with a name (shared immutable string, allocated
// under the object's label). Abstract. Same thread rules as Object.

#include "Runtime/Core/Utilities/RefCountedString.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class NamedObject : public EditorExtension
{
    QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(NamedObject, EditorExtension, ClassID(NamedObject), "NamedObject")

    NamedObject(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NamedObject() override;

    const char* GetName() const override;
    // Replaces the name only when the text differs.
    void SetName(const char* name) override;
    const RefCountedString& GetNameString() const { return m_Name; }

    QUELT_DECLARE_OBJECT_SERIALIZE()

    // The Object part (nothing), then "m_Name" of type "string".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Name, "m_Name");
    }

protected:
    RefCountedString m_Name;
};
