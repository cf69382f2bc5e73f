#pragma once
// Generic property binding: turns a clip's GenericBinding (hashes of path
// and attribute, class ID, script, custom type) into a writable target on a
// game object. Holds the process-wide registry of custom bindings that
// other modules register, and the per-class and per-script-class tables of
// every float, bool and object-reference field, keyed by the CRC-32 of the
// field's property path. Main thread only.

#include "Runtime/Animation/Clips/GenericBinding.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class Object;
class Transform;
class ICustomPropertyBinding;

enum BoundGenericKind
{
    kBoundUnbound = 0,
    kBoundFloatField = 5,
    kBoundBoolField = 6,
    kBoundGameObjectActive = 7,
    kBoundScriptObjectReference = 9,
};

enum
{
    kBoundValueBool = 100001,
    kBoundValueFloat = 100002,
    kGenericCustomTypeAnimator = 8,
    kGenericCustomTypeSlots = 26,
};

// A resolved target. Script fields keep the offset into the managed object
// instead of an address: the collector may move that object, so the address
// is computed at each read and write.
struct BoundGenericProperty
{
    void* address = nullptr;
    int32_t kind = kBoundUnbound;
    ICustomPropertyBinding* customBinding = nullptr;
    Object* targetObject = nullptr;
    // -1 for native fields; else the offset into the target script's
    // managed object.
    int32_t managedOffset = -1;
};

// Implemented by the modules that bind properties needing code.
class ICustomPropertyBinding
{
public:
    virtual ~ICustomPropertyBinding() {}
    virtual float ReadFloat(const BoundGenericProperty& bound) = 0;
    virtual void WriteFloat(const BoundGenericProperty& bound, float value) = 0;
    virtual void WriteObjectReference(const BoundGenericProperty&, int) {}
    virtual int ReadObjectReference(const BoundGenericProperty&) { return 0; }
    // Whether the binding handles the attribute; it may rewrite the
    // binding's attribute hash.
    virtual bool RecogniseAttribute(const char* attribute, bool objectReference, GenericBinding& binding) = 0;
    // A bound value class ID or -1; the bound property arrives with its
    // kind, custom binding and target set.
    virtual int BindTarget(Object* target, const GenericBinding& binding, BoundGenericProperty& bound) = 0;
    virtual bool SerializedPropertyPathToAttribute(const char*, std::vector<char>&) { return false; }
    virtual bool AttributeToSerializedPropertyPath(const GenericBinding&, std::vector<char>&) { return false; }
};

struct PropertyBindingEntry
{
    uint32_t hash;
    int32_t offset;
    uint32_t kind;
    int32_t classID;
};

// One allocation: the header, then count entries sorted by hash.
struct PropertyBindingTable
{
    ScriptingClassPtr owner;
    int32_t classID;
    uint32_t count;
    PropertyBindingEntry* Entries() { return reinterpret_cast<PropertyBindingEntry*>(this + 1); }
    const PropertyBindingEntry* Entries() const { return reinterpret_cast<const PropertyBindingEntry*>(this + 1); }
    // The first entry of that hash, or null.
    const PropertyBindingEntry* Find(uint32_t hash) const;
};

// Inline, as the lookup is a few instructions a step: the first entry not
// below the hash, by a search without branches on the data (the hashes are
// random, so branches would mispredict). The first step leaves a range of a
// power of two, so that every later step halves it exactly: the loop then
// carries only the base from step to step.
inline const PropertyBindingEntry* PropertyBindingTable::Find(uint32_t hash) const
{
    const PropertyBindingEntry* const entries = Entries();
    if (count == 0)
        return nullptr;
    uint32_t step = 1u << (31 - __builtin_clz(count));
    const PropertyBindingEntry* base = entries;
    if (step != count)
        base = entries[count - step].hash < hash ? entries + (count - step) : entries;
    for (step >>= 1; step != 0; step >>= 1)
        base = base[step].hash < hash ? base + step : base;
    base += base->hash < hash ? 1 : 0;
    return base != entries + count && base->hash == hash ? base : nullptr;
}

class GenericBindingRegistry
{
public:
    GenericBindingRegistry();
    ~GenericBindingRegistry();
    GenericBindingRegistry(const GenericBindingRegistry&) = delete;
    GenericBindingRegistry& operator=(const GenericBindingRegistry&) = delete;

    void RegisterCustomBinding(int classID, int customType, ICustomPropertyBinding* binding);
    // Forgets a binding its module is about to delete.
    void UnregisterCustomBinding(int customType, ICustomPropertyBinding* binding);
    ICustomPropertyBinding* GetCustomBinding(int customType) const;
    const std::vector<std::pair<int, int>>& GetRegistrations() const { return m_Registrations; }

    // The table of a native class, built from the object on first use.
    const PropertyBindingTable* GetClassTable(Object& object);
    // The table of the script class of a behaviour's managed object.
    const PropertyBindingTable* GetScriptTable(Object& behaviour, ScriptingObjectPtr instance);
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    void ClearScriptTables();
    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    std::vector<std::pair<int, int>> m_Registrations;
    ICustomPropertyBinding* m_CustomBindings[kGenericCustomTypeSlots];
    std::vector<PropertyBindingTable*> m_ClassTables;
    std::vector<PropertyBindingTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

GenericBindingRegistry& GetGenericBindingRegistry();

// Builds the table of one object: a class table, or with an instance and
// its class a script table of the managed fields. The caller frees it
// (FreePropertyBindingTable).
PropertyBindingTable* BuildPropertyBindingTable(int classID, Object& object, ScriptingObjectPtr instance,
                                                ScriptingClassPtr scriptClass);
void FreePropertyBindingTable(PropertyBindingTable* table);

// The CRC-32 of names joined by the separator, as the transform and
// property path hashes are built.
uint32_t ComputePathHash(const char* const* names, size_t count, char separator);

void MakeGenericBinding(const char* path, int classID, int scriptInstanceID, const char* attribute,
                        bool objectReference, GenericBinding& out);
int ResolveGenericBinding(const GenericBinding& binding, Transform& target, BoundGenericProperty& out);
int ResolveGenericObjectReference(const GenericBinding& binding, Transform& target, BoundGenericProperty& out);

float ReadBoundFloatValue(const BoundGenericProperty& bound);
bool SetBoundFloatValue(const BoundGenericProperty& bound, float value);
int ReadBoundObjectReference(const BoundGenericProperty& bound);
bool WriteBoundObjectReference(const BoundGenericProperty& bound, int instanceID);

inline bool IsAnimatorCurveBinding(const GenericBinding& binding)
{
    return binding.classID == 95 && binding.customType == kGenericCustomTypeAnimator;
}
inline bool IsTransformClassID(int classID)
{
    return classID == 4 || classID == 224;
}
// The transform under the root whose path hash this is (0: the root), or null.
Transform* FindTransformByPathHash(Transform& root, uint32_t pathHash);
