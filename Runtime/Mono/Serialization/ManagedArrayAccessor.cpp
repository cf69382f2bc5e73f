/*
 * Reads and writes the elements of one managed array or List`1 field through raw addresses inside
 * the object. Bind must come first: it records where the field lies and, for a list, the offsets
 * of its item array and count. Get and Set then work from those alone, so a list is treated as an
 * array plus a count. An accessor bound without instance data keeps a null field address, which
 * makes Get return an empty handle and Set return false.
 */
#include "Runtime/Mono/Serialization/ManagedArrayAccessor.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// The core library's List`1 keeps its elements in an array member and the
// number in use in a 32-bit member; both are looked up by these names.
const char* const kListItemsFieldName = "_items";
const char* const kListSizeFieldName = "_size";

struct ListMembers
{
    MonoClassField* items = nullptr;
    MonoClassField* size = nullptr;
};

// Either member stays null when the class has no field of that name, so callers test both before
// using them.
ListMembers FindListMembers(ScriptingClassPtr listClass)
{
    ListMembers members;
    members.items = Scripting::FindFieldByName(listClass, kListItemsFieldName);
    members.size = Scripting::FindFieldByName(listClass, kListSizeFieldName);
    return members;
}
} // namespace

bool FindManagedListLayout()
{
    // This is the generic definition, not a list of some element type. A missing class gives empty
    // members and so ends in the same error as a missing field.
    ScriptingClassPtr list =
        Scripting::ClassFromNameInImage(Scripting::GetCoreLibraryImage(), "System.Collections.Generic", "List`1");
    const ListMembers members = list ? FindListMembers(list) : ListMembers();
    // The null tests stand first because the type lookups after them need a real field. The count
    // must be a 32-bit integer, as Get and Set access it through an int32_t pointer.
    const bool found = members.items != nullptr && members.size != nullptr &&
                       Scripting::GetTypeCode(Scripting::GetFieldType(members.items)) == kManagedTypeSZArray &&
                       Scripting::GetTypeCode(Scripting::GetFieldType(members.size)) == kManagedTypeInt32;
    if (!found)
        ErrorString("The core library's List`1 lacks its item array \"_items\" or its count \"_size\"; list fields "
                    "will not be serialized.");
    return found;
}

const char* GetManagedListItemsFieldName()
{
    return kListItemsFieldName;
}
const char* GetManagedListSizeFieldName()
{
    return kListSizeFieldName;
}

// For int[] the element class is read directly. For List<int> it is found through the type of the
// item array, int[], which again gives int.
ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    if (Scripting::GetTypeCode(Scripting::GetClassType(klass)) == kManagedTypeSZArray)
        return gMono.mono_class_get_element_class(klass);
    if (!Scripting::IsGenericList(klass))
        return nullptr;
    MonoClassField* items = Scripting::FindFieldByName(klass, kListItemsFieldName);
    if (items == nullptr)
        return nullptr;
    ScriptingClassPtr itemsClass = Scripting::ClassFromType(Scripting::GetFieldType(items));
    return itemsClass ? gMono.mono_class_get_element_class(itemsClass) : nullptr;
}

// A plain pointer write could leave the collector unaware of the new reference, so that it frees
// or moves the object while the slot still names it.
void StoreManagedReference(void* slot, void* value)
{
    gMono.mono_gc_wbarrier_generic_store(slot, static_cast<MonoObject*>(value));
}

void ManagedArrayAccessor::Bind(const SerializationCommand& command, const ScriptingInstanceRef& instance)
{
    m_FieldClass = command.fieldClass;
    m_ElementClass = command.elementClass;
    m_FieldAddress = instance.data ? instance.FieldAddress(command.fieldOffset) : nullptr;
    m_IsList = Scripting::IsGenericList(m_FieldClass);
    if (m_IsList)
    {
        // Looked up on the field's own closed list class.
        const ListMembers members = FindListMembers(m_FieldClass);
        if (members.items == nullptr || members.size == nullptr)
        {
            // Nothing to reach: treat the instance as absent.
            m_FieldAddress = nullptr;
            return;
        }
        // Counted from the start of the list object, because Get and Set add them straight to the
        // object pointer.
        m_ItemsOffset = Scripting::GetFieldOffset(members.items);
        m_SizeOffset = Scripting::GetFieldOffset(members.size);
    }
}

ManagedArrayHandle ManagedArrayAccessor::Get() const
{
    ManagedArrayHandle handle;
    if (m_FieldAddress == nullptr)
        return handle;
    void* value = *static_cast<void**>(m_FieldAddress);
    if (value == nullptr)
        return handle;
    if (!m_IsList)
    {
        handle.array = static_cast<ScriptingArrayPtr>(value);
        handle.count = int32_t(Scripting::GetArrayLength(handle.array));
        return handle;
    }
    char* list = static_cast<char*>(value);
    // A list without items returns here with the handle's default count, whereas an empty list
    // that has an item array returns that array and 0.
    handle.array = *reinterpret_cast<ScriptingArrayPtr*>(list + m_ItemsOffset);
    if (handle.array == nullptr)
        return handle;
    handle.count = *reinterpret_cast<const int32_t*>(list + m_SizeOffset);
    // A count the item array cannot hold is not trusted.
    const int64_t length = Scripting::GetArrayLength(handle.array);
    // With an item array of length 4, a stored count of 3 stays 3, while 7 and -1 both become 4.
    if (handle.count < 0 || handle.count > length)
        handle.count = int32_t(length);
    return handle;
}

bool ManagedArrayAccessor::Set(const ManagedArrayHandle& handle)
{
    if (m_FieldAddress == nullptr)
        return false;
    if (!m_IsList)
    {
        // The handle's count is not used here, since an array carries its own length.
        StoreManagedReference(m_FieldAddress, handle.array);
        return true;
    }
    // A list already in the field is kept and refilled, so other references to the same list see
    // the new items too.
    ScriptingObjectPtr list = *static_cast<ScriptingObjectPtr*>(m_FieldAddress);
    if (list == nullptr)
    {
        list = Scripting::NewManagedObject(m_FieldClass);
        if (list == nullptr)
            return false;
        Scripting::RunDefaultConstructorLogged(list);
    }
    char* bytes = reinterpret_cast<char*>(list);
    // The array itself becomes the list's storage, without a copy of its elements. A negative
    // count, as in a null handle, is written as 0.
    StoreManagedReference(bytes + m_ItemsOffset, handle.array);
    *reinterpret_cast<int32_t*>(bytes + m_SizeOffset) = handle.count < 0 ? 0 : handle.count;
    // A new list becomes reachable through the field only now, once its items and count are in
    // place. For an existing list this stores the same reference again.
    StoreManagedReference(m_FieldAddress, list);
    return true;
}
