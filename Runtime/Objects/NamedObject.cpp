#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <cstring>

QUELT_REGISTER_CORE_CLASS(NamedObject, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(NamedObject)

NamedObject::NamedObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    m_Name.Clear();
}

NamedObject::~NamedObject()
{
    m_Name.Release();
}

const char* NamedObject::GetName() const
{
    const char* name = m_Name.c_str();
    return name ? name : "";
}

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (std::strcmp(GetName(), name) == 0)
        return;
    m_Name.SetText(name, GetMemoryLabel());
}
