#pragma once
// Access to one array or List`1 field of one instance: its {array, count}
// pair, read and written back. A list's item array and count are the core
// library's own members, found by name once the runtime has loaded. Any
// thread attached to the runtime; nothing here locks.

#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include <cstdint>

// The list layout of the loaded core library: false (after an assert) when
// List`1 or its item array or count member is missing. Called once after the
// runtime loads; binding a list before that finds its members by name.
bool FindManagedListLayout();
const char* GetManagedListItemsFieldName();
const char* GetManagedListSizeFieldName();

// The element class of an array class, or of a List's item array; null for
// anything else.
ScriptingClassPtr GetArrayOrListElementClass(ScriptingClassPtr arrayOrListClass);

class ManagedArrayAccessor
{
public:
    // The field's storage inside the instance; without instance data (a type
    // tree over a template) nothing is read or written.
    void Bind(const SerializationCommand& command, const ScriptingInstanceRef& instance);

    bool HasData() const { return m_FieldAddress != nullptr; }
    ScriptingClassPtr GetElementClass() const { return m_ElementClass; }

    // {null, -1} for a null field (or a list without item array); an array
    // gives its length, a list its count.
    ManagedArrayHandle Get() const;
    // The array into the array field (a list's item array); for a list also
    // its count, and the list (made now when the field held null) into the
    // field. False when a list could not be made; nothing is written then.
    bool Set(const ManagedArrayHandle& handle);

private:
    void* m_FieldAddress = nullptr;
    ScriptingClassPtr m_FieldClass = nullptr;
    ScriptingClassPtr m_ElementClass = nullptr;
    bool m_IsList = false;
    int32_t m_ItemsOffset = 0;
    int32_t m_SizeOffset = 0;
};

// Stores a reference into managed memory with the collector's barrier.
void StoreManagedReference(void* slot, void* value);
