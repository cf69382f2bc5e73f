#include "Runtime/Objects/ObjectTransfer.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags)
{
    tree.Clear();
    const Object::RTTI* rtti = Object::ClassIDToRTTI(object.GetClassID());
    ProxyTransfer proxy(tree, flags, &object, rtti ? rtti->size : 0);
    // The managed instance of a script component gets byte offsets once the
    // scripting runtime can name its memory; until then its fields get none.
    object.VirtualRedirectTransfer(proxy);
}

void RegisterAllowNameConversionInDerivedTypes(const char* className, const char* oldName, const char* newName)
{
    dynamic_array<ClassIDType> classes(kMemTempAlloc);
    Object::FindAllDerivedClasses(ClassIDType(Object::StringToClassID(className)), classes, true);
    for (ClassIDType id : classes)
        if (const char* name = Object::ClassIDToString(id))
            RegisterAllowNameConversion(name, oldName, newName);
}
