/*
 * Turns the hashed names in a clip's bindings into places that can be read and written on live
 * objects. MakeGenericBinding hashes path and attribute and lets custom bindings claim the
 * attribute; the Resolve functions then look for the component on a given transform and fill a
 * BoundGenericProperty, which the value functions at the end use for each read or write.
 * Attributes that no custom binding claims are looked up in sorted field tables, built from an
 * object's type tree on first need and kept in one registry. That registry exists only between
 * static initialisation and cleanup. Script tables are dropped on a scripting reload, while class
 * tables last as long as the registry.
 */
#include "Runtime/Animation/Binding/GenericPropertyBinding.h"

#include "Runtime/Animator/GenericCurveTable.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/CRC32.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
GenericBindingRegistry* gGenericBindingRegistry = nullptr;

// Type tree offsets carry this bit when the field lies in the managed object and not in the native
// one. It is masked off before the offset is stored, so 0x80000010 becomes 0x10.
constexpr uint32_t kGenericBindingManagedBit = 0x80000000u;
constexpr uint32_t kGenericBindingNotAnimatable = 0x800000u;
constexpr uint32_t kGenericBindingBoolByte = 0x100u;
// The largest class ID the class table slots cover.
constexpr int kGenericBindingClassSlots = 327;
constexpr int kGenericBindingMonoTypeClass = 0x12;

void GenericBindingClearScriptTablesCallback()
{
    // The cleanup below deletes the registry but does not withdraw this callback, so a later call
    // finds a null pointer and must do nothing.
    if (gGenericBindingRegistry != nullptr)
        gGenericBindingRegistry->ClearScriptTables();
}

void GenericBindingStaticInitialize(void*)
{
    gGenericBindingRegistry = QUELT_NEW(GenericBindingRegistry, kMemAnimation)();
    // Managed classes and field offsets may change with a reload.
    RegisterScriptingClassCacheCallbacks(&GenericBindingClearScriptTablesCallback, nullptr);
}

void GenericBindingStaticCleanup(void*)
{
    QUELT_DELETE(gGenericBindingRegistry, kMemAnimation);
    gGenericBindingRegistry = nullptr;
}

StaticInitCleanupRegistrar gGenericBindingRegistrar(&GenericBindingStaticInitialize, &GenericBindingStaticCleanup, 0);

// The managed object of a script component, where the collector has it now.
ScriptingObjectPtr GenericBindingCurrentInstance(const Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The handle is asked first because it follows the object when the collector moves it; the
    // cached pointer serves only objects without a handle.
    if (const uint64_t handle = object->GetGCHandle())
        return scripting_gchandle_get_target(handle);
    return object->GetCachedScriptingObject();
}

void* GenericBindingAddress(const BoundGenericProperty& bound)
{
    // A negative offset marks a native field, whose address was fixed at binding time. Otherwise
    // the address is rebuilt on each call: with offset 24, an object moved from A to B gives A+24
    // before and B+24 after. The result must not be kept, and it is null when the managed object
    // is gone.
    if (bound.managedOffset < 0)
        return bound.address;
    ScriptingObjectPtr instance = GenericBindingCurrentInstance(bound.targetObject);
    return instance != nullptr ? reinterpret_cast<char*>(instance) + bound.managedOffset : nullptr;
}

bool GenericBindingOn(float value)
{
    // Turns a curve value into a bool with a small dead zone around zero: 0.5 and -1 are on,
    // 0.0005 is off. NaN fails both comparisons and is off too.
    return value > 0.001f || value < -0.001f;
}

Quelt::Component* GenericBindingFindComponent(Quelt::GameObject& go, int classID)
{
    return go.QueryComponentImplementation(classID);
}

// The script component of the binding's script class, or null.
MonoBehaviour* GenericBindingFindScriptComponent(Quelt::GameObject& go, const GenericBinding& binding)
{
    Object* script = Object::IDToPointer(binding.script.GetInstanceID());
    // The ID may name nothing or an object of another type, so the type is checked before the
    // cast.
    if (script == nullptr || !script->IsDerivedFrom(ClassID(MonoScript)))
        return nullptr;
    const MonoScript* monoScript = static_cast<const MonoScript*>(script);
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        if (!Object::IsDerivedFromClassID(go.GetComponentClassIDAtIndex(i), ClassID(MonoBehaviour)))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(go.GetComponentAtIndex(i));
        // Either the same script object or the same managed class is a match. The null test keeps
        // two scripts without a class from counting as equal. With several matching components,
        // the first in component order wins.
        if (behaviour.GetScript().GetInstanceID() == monoScript->GetInstanceID() ||
            (monoScript->GetScriptClass() != nullptr && behaviour.GetScriptClass() == monoScript->GetScriptClass()))
            return &behaviour;
    }
    return nullptr;
}

int GenericBindingLookup(const PropertyBindingTable* table, const GenericBinding& binding, Object& target, char* base,
                         int32_t managedBase, BoundGenericProperty& out)
{
    // A null table, as GetClassTable returns for a class ID it has no slot for, is treated like an
    // attribute that was not found.
    const PropertyBindingEntry* entry = table != nullptr ? table->Find(binding.attribute) : nullptr;
    if (entry == nullptr)
    {
        out.kind = kBoundUnbound;
        return -1;
    }
    out.targetObject = &target;
    out.kind = int32_t(entry->kind);
    out.customBinding = nullptr;
    // Only the sign of managedBase counts, and it is never added to the offset: the script path
    // passes 0 to keep an offset, the native path passes -1 to get a finished address.
    if (managedBase >= 0)
    {
        out.address = nullptr;
        out.managedOffset = entry->offset;
    }
    else
    {
        out.address = base + entry->offset;
        out.managedOffset = -1;
    }
    // The field's kind must suit the curve: a float curve takes bool and float fields, an object
    // curve only references, for which the referenced class ID is returned. A float curve that
    // hits a reference field falls through to the reset below.
    if (!binding.isPPtrCurve)
    {
        if (entry->kind == kBoundBoolField)
            return kBoundValueBool;
        if (entry->kind == kBoundFloatField)
            return kBoundValueFloat;
    }
    else if (entry->kind == kBoundScriptObjectReference)
        return entry->classID;
    // Undoes the fields filled in above, so that a mismatch does not leave a half-bound target
    // behind.
    out = BoundGenericProperty();
    return -1;
}

int GenericBindingResolveCustom(const GenericBinding& binding, Quelt::GameObject& go, BoundGenericProperty& out)
{
    Object* target = binding.classID == ClassID(MonoBehaviour) ? GenericBindingFindScriptComponent(go, binding)
                                                               : GenericBindingFindComponent(go, binding.classID);
    ICustomPropertyBinding* custom = GetGenericBindingRegistry().GetCustomBinding(binding.customType);
    if (custom == nullptr || target == nullptr)
        return -1;
    // BindTarget works on a local copy, so when it returns -1 the caller's property is left as it
    // was.
    BoundGenericProperty bound;
    bound.kind = binding.customType;
    bound.customBinding = custom;
    bound.targetObject = target;
    const int result = custom->BindTarget(target, binding, bound);
    if (result != -1)
        out = bound;
    return result;
}

int GenericBindingResolveScript(const GenericBinding& binding, Quelt::GameObject& go, BoundGenericProperty& out)
{
    MonoBehaviour* behaviour = GenericBindingFindScriptComponent(go, binding);
    ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    if (instance == nullptr)
    {
        out.kind = kBoundUnbound;
        return -1;
    }
    // The table is chosen by the class of the live managed object. The lookup then gets no base
    // address, only offsets, because the object may move.
    const PropertyBindingTable* table = GetGenericBindingRegistry().GetScriptTable(*behaviour, instance);
    return GenericBindingLookup(table, binding, *behaviour, nullptr, 0, out);
}
} // namespace

// --- Tables -----------------------------------------------------------------

PropertyBindingTable* BuildPropertyBindingTable(int classID, Object& object, ScriptingObjectPtr instance,
                                                ScriptingClassPtr scriptClass)
{
    const bool scriptTable = instance != nullptr;
    TypeTree tree(kMemTypeTree);
    BuildObjectTypeTree(object, tree, 0);
    std::vector<PropertyBindingEntry> entries;

    // Walks the type tree depth first and hashes property paths as it goes. Each level hands its
    // unfinalised CRC state to its children, so a path is extended instead of hashed again from
    // the start: the state after "a" takes ".b" and, once finalised, is the hash of "a.b".
    struct Walker
    {
        const bool scriptTable;
        ScriptingClassPtr scriptClass;
        std::vector<PropertyBindingEntry>& entries;
        void Walk(const TypeTreeIterator& parent, uint32_t state, bool atRoot)
        {
            for (TypeTreeIterator node = parent.FirstChild(); !node.IsNull(); node = node.Next())
            {
                uint32_t crc = state;
                if (!atRoot)
                    crc = UpdateCRC32(crc, ".", 1);
                const char* name = node.Name();
                crc = UpdateCRC32(crc, name, std::strlen(name));
                // Every node is offered as a field, and its children are walked whether or not it
                // made an entry. That is how floats inside nested structures are reached.
                Consider(node, FinalizeCRC32(crc), atRoot);
                Walk(node, crc, false);
            }
        }
        void Consider(const TypeTreeIterator& node, uint32_t hash, bool directChild)
        {
            const uint32_t offset = uint32_t(node.GetByteOffset());
            // One tree can describe both native and managed fields. Each table keeps only its own
            // side, since the two kinds of offset count from different objects.
            if (((offset & kGenericBindingManagedBit) != 0) != scriptTable)
                return;
            const uint32_t meta = node.GetNode().m_MetaFlag;
            const char* type = node.Type();
            uint32_t kind = kBoundUnbound;
            if ((meta & kGenericBindingNotAnimatable) == 0)
            {
                // Other number types get no kind and so cannot be bound through the table. A UInt8
                // counts as a bool only when its meta flag says so.
                if (std::strcmp(type, "float") == 0)
                    kind = kBoundFloatField;
                else if (std::strcmp(type, "bool") == 0 ||
                         (std::strcmp(type, "UInt8") == 0 && (meta & kGenericBindingBoolByte) != 0))
                    kind = kBoundBoolField;
            }
            if (kind != kBoundUnbound)
            {
                // An offset of all ones means that there is no offset. It has the managed bit set,
                // so it gets this far only in script tables, where masking would otherwise turn it
                // into 0x7FFFFFFF.
                if (offset != 0xFFFFFFFFu)
                    entries.push_back(
                        PropertyBindingEntry{hash, int32_t(offset & ~kGenericBindingManagedBit), kind, -1});
                return;
            }
            // References are found by looking the name up on the script class itself, which works
            // only for its direct fields; a nested name would be searched for in the wrong class.
            if (!scriptTable || !directChild || scriptClass == nullptr)
                return;
            MonoClassField* field = Scripting::FindFieldByName(scriptClass, node.Name());
            if (field == nullptr)
                return;
            MonoType* fieldType = Scripting::GetFieldType(field);
            if (fieldType == nullptr || Scripting::GetTypeCode(fieldType) != kGenericBindingMonoTypeClass)
                return;
            // The field is kept only if its declared type maps to a native class ID, which becomes
            // the entry's class ID. References to other scripts are left out.
            const int referenced = Scripting::ClassIDForManagedClass(Scripting::GetTypeClass(fieldType));
            if (referenced == 0 || referenced == -1 || referenced == ClassID(MonoBehaviour))
                return;
            entries.push_back(
                PropertyBindingEntry{hash, Scripting::GetFieldOffset(field), kBoundScriptObjectReference, referenced});
        }
    };
    if (tree.Root().IsNull() == false)
    {
        Walker walker{scriptTable, scriptClass, entries};
        // Finalising 0 gives the CRC's start state. With atRoot set, the first name gets no
        // leading separator.
        walker.Walk(tree.Root(), FinalizeCRC32(0), true);
    }
    // Find does a binary search and returns the first entry of a hash, so the order is required.
    // The stable sort keeps tree order among equal hashes, which lets the earlier field win.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PropertyBindingEntry& a, const PropertyBindingEntry& b) { return a.hash < b.hash; });
    // Header and entries share one block, so a single free releases both. An object without usable
    // fields still gets a table, with a count of 0.
    void* block =
        QUELT_MALLOC(kMemAnimation, sizeof(PropertyBindingTable) + entries.size() * sizeof(PropertyBindingEntry));
    PropertyBindingTable* table = new (block) PropertyBindingTable();
    table->owner = scriptTable ? scriptClass : nullptr;
    table->classID = classID;
    table->count = uint32_t(entries.size());
    if (!entries.empty())
        std::memcpy(table->Entries(), entries.data(), entries.size() * sizeof(PropertyBindingEntry));
    return table;
}

void FreePropertyBindingTable(PropertyBindingTable* table)
{
    if (table != nullptr)
        QUELT_FREE(kMemAnimation, table);
}

// --- Registry ---------------------------------------------------------------

GenericBindingRegistry::GenericBindingRegistry()
    : m_CustomBindings(), m_ClassTables(kGenericBindingClassSlots, nullptr),
      m_IsActiveHash(ComputeStringCRC32("m_IsActive"))
{
}

GenericBindingRegistry::~GenericBindingRegistry()
{
    // Slots that were never used are null, which FreePropertyBindingTable accepts.
    for (PropertyBindingTable* table : m_ClassTables)
        FreePropertyBindingTable(table);
    ClearScriptTables();
}

void GenericBindingRegistry::RegisterCustomBinding(int classID, int customType, ICustomPropertyBinding* binding)
{
    if (customType < 0 || customType >= kGenericCustomTypeSlots)
        return;
    // Several classes may share one custom type: each call adds a pair, while the slot holds a
    // single binding, the one registered last.
    m_Registrations.emplace_back(classID, customType);
    m_CustomBindings[customType] = binding;
}

void GenericBindingRegistry::UnregisterCustomBinding(int customType, ICustomPropertyBinding* binding)
{
    // The binding must still be the one in the slot, so a module whose binding was replaced cannot
    // remove its successor.
    if (customType < 0 || customType >= kGenericCustomTypeSlots || m_CustomBindings[customType] != binding)
        return;
    m_CustomBindings[customType] = nullptr;
    // Drops the pairs of all classes registered for this type, since they share the slot just
    // cleared.
    m_Registrations.erase(std::remove_if(m_Registrations.begin(), m_Registrations.end(),
                                         [&](const std::pair<int, int>& r) { return r.second == customType; }),
                          m_Registrations.end());
}

ICustomPropertyBinding* GenericBindingRegistry::GetCustomBinding(int customType) const
{
    if (customType < 0 || customType >= kGenericCustomTypeSlots)
        return nullptr;
    return m_CustomBindings[customType];
}

const PropertyBindingTable* GenericBindingRegistry::GetClassTable(Object& object)
{
    // Keyed by the object's own class: a base class's slot built from one
    // derived class would give another derived class wrong offsets.
    const int classID = int(object.GetClassID());
    // IDs from 0 to 326 have a slot. Others get no table, and their attributes stay unbound.
    if (classID < 0 || classID >= kGenericBindingClassSlots)
        return nullptr;
    if (m_ClassTables[size_t(classID)] == nullptr)
        m_ClassTables[size_t(classID)] = BuildPropertyBindingTable(classID, object, nullptr, nullptr);
    return m_ClassTables[size_t(classID)];
}

const PropertyBindingTable* GenericBindingRegistry::GetScriptTable(Object& behaviour, ScriptingObjectPtr instance)
{
    // The instance must not be null. The owner class is the key, so all behaviours of one class
    // share a table. The returned pointer is valid only until ClearScriptTables runs, so it should
    // not be kept across a reload.
    ScriptingClassPtr klass = Scripting::GetObjectClass(instance);
    for (PropertyBindingTable* table : m_ScriptTables)
        if (table->owner == klass)
            return table;
    PropertyBindingTable* table = BuildPropertyBindingTable(ClassID(MonoBehaviour), behaviour, instance, klass);
    m_ScriptTables.push_back(table);
    return table;
}

void GenericBindingRegistry::ClearScriptTables()
{
    for (PropertyBindingTable* table : m_ScriptTables)
        FreePropertyBindingTable(table);
    m_ScriptTables.clear();
}

GenericBindingRegistry& GetGenericBindingRegistry()
{
    // Not checked for null: callers must run after static initialisation and before cleanup.
    return *gGenericBindingRegistry;
}

// --- Bindings ---------------------------------------------------------------

uint32_t ComputePathHash(const char* const* names, size_t count, char separator)
{
    if (count == 0)
        return 0;
    uint32_t state = FinalizeCRC32(0);
    for (size_t i = 0; i < count; ++i)
    {
        // The separator goes between names only, so "Hips" and "Spine" joined by '/' hash like
        // "Hips/Spine".
        if (i != 0)
            state = UpdateCRC32(state, &separator, 1);
        state = UpdateCRC32(state, names[i], std::strlen(names[i]));
    }
    return FinalizeCRC32(state);
}

void MakeGenericBinding(const char* path, int classID, int scriptInstanceID, const char* attribute,
                        bool objectReference, GenericBinding& out)
{
    out = GenericBinding();
    // A missing or empty path gives 0, which FindTransformByPathHash takes as the root itself.
    out.path = path != nullptr && path[0] != '\0' ? ComputeStringCRC32(path) : 0;
    out.attribute = ComputeStringCRC32(attribute != nullptr ? attribute : "");
    out.classID = uint16_t(classID);
    out.script = PPtr<Object>(scriptInstanceID);
    out.isPPtrCurve = objectReference ? 1 : 0;
    out.customType = 0;
    // For float curves of this class the muscle table is asked before the registered bindings. On
    // a hit the attribute holds a slot index and no longer a hash, so it can be read correctly
    // only together with customType.
    if (classID == 95 && !objectReference)
    {
        animator::InitializeGenericCurveTables();
        const int32_t slot = animator::FindMuscleCurveSlot(out.attribute);
        if (slot >= 0)
        {
            out.attribute = uint32_t(slot);
            out.customType = kGenericCustomTypeAnimator;
            return;
        }
    }
    GenericBindingRegistry& registry = GetGenericBindingRegistry();
    // Registrations are tried in the order they were made, for the class itself or a base of it,
    // and the first binding to accept the attribute wins. If none does, customType stays 0 and
    // resolving falls back to the field tables.
    for (const std::pair<int, int>& r : registry.GetRegistrations())
    {
        if (classID != r.first && !Object::IsDerivedFromClassID(classID, r.first))
            continue;
        ICustomPropertyBinding* custom = registry.GetCustomBinding(r.second);
        if (custom != nullptr && custom->RecogniseAttribute(attribute, objectReference, out))
        {
            out.customType = uint8_t(r.second);
            return;
        }
    }
}

Transform* FindTransformByPathHash(Transform& root, uint32_t pathHash)
{
    if (pathHash == 0)
        return &root;
    struct Finder
    {
        uint32_t wanted;
        // Extends the parent's CRC state by "/" and the child's name, then tests the child before
        // its descendants. Among siblings with the same name, the first one in child order is
        // found.
        Transform* Find(Transform& parent, uint32_t state, bool atRoot)
        {
            for (int i = 0; i < parent.GetChildrenCount(); ++i)
            {
                Transform& child = parent.GetChild(i);
                uint32_t crc = state;
                if (!atRoot)
                    crc = UpdateCRC32(crc, "/", 1);
                const char* name = child.GetName();
                crc = UpdateCRC32(crc, name, std::strlen(name));
                if (FinalizeCRC32(crc) == wanted)
                    return &child;
                if (Transform* found = Find(child, crc, false))
                    return found;
            }
            return nullptr;
        }
    };
    Finder finder{pathHash};
    return finder.Find(root, FinalizeCRC32(0), true);
}

int ResolveGenericBinding(const GenericBinding& binding, Transform& target, BoundGenericProperty& out)
{
    Quelt::GameObject* go = target.GetGameObjectPtr();
    if (go == nullptr)
        return -1;
    // A claimed attribute must go to its custom binding first, because that binding may have
    // rewritten the hash and the field tables would not find it.
    if (binding.customType != 0)
        return GenericBindingResolveCustom(binding, *go, out);
    switch (binding.classID)
    {
    case ClassID(GameObject):
        // The active flag is the only attribute bound on a game object, and a path of 0 is
        // refused, so the root object's own flag is not bound.
        if (binding.attribute != GetGenericBindingRegistry().GetIsActiveHash() || binding.path == 0)
            return -1;
        out = BoundGenericProperty();
        out.kind = kBoundGameObjectActive;
        out.targetObject = go;
        return kBoundValueBool;
    case 95:
        // Reports a float without filling in a target. An out that was freshly constructed stays
        // unbound, so writes through it do nothing and reads give 0.
        return kBoundValueFloat;
    case ClassID(MonoBehaviour):
        return GenericBindingResolveScript(binding, *go, out);
    default:
    {
        Quelt::Component* component = GenericBindingFindComponent(*go, binding.classID);
        if (component == nullptr)
            return -1;
        const PropertyBindingTable* table = GetGenericBindingRegistry().GetClassTable(*component);
        // Native components do not move under the collector, so the final address is worked out
        // here once, from the component's own address.
        return GenericBindingLookup(table, binding, *component, reinterpret_cast<char*>(component), -1, out);
    }
    }
}

int ResolveGenericObjectReference(const GenericBinding& binding, Transform& target, BoundGenericProperty& out)
{
    Quelt::GameObject* go = target.GetGameObjectPtr();
    if (go == nullptr)
        return -1;
    if (binding.customType != 0)
        return GenericBindingResolveCustom(binding, *go, out);
    if (binding.classID == ClassID(MonoBehaviour))
        return GenericBindingResolveScript(binding, *go, out);
    // Fields of native components end here: class tables hold only float and bool entries, so an
    // object curve could find nothing in them.
    return -1;
}

// --- Values -----------------------------------------------------------------

bool SetBoundFloatValue(const BoundGenericProperty& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundFloatField:
    {
        void* address = GenericBindingAddress(bound);
        if (address == nullptr)
            return false;
        float old;
        std::memcpy(&old, address, sizeof(float));
        std::memcpy(address, &value, sizeof(float));
        // The result tells whether the field changed. The old value is read before the store for
        // this, and a NaN on either side counts as a change.
        return old != value || std::isnan(old) || std::isnan(value);
    }
    case kBoundBoolField:
    {
        uint8_t* address = static_cast<uint8_t*>(GenericBindingAddress(bound));
        if (address == nullptr)
            return false;
        // Exactly 0 or 1 is stored, and bytes are compared: a field holding 2 that is switched on
        // becomes 1 and is reported as changed.
        const uint8_t byte = GenericBindingOn(value) ? 1 : 0;
        const bool changed = *address != byte;
        *address = byte;
        return changed;
    }
    case kBoundGameObjectActive:
        // Goes through the setter instead of writing a byte. The result is false here, as it is
        // for custom bindings, so false does not prove that nothing was written.
        static_cast<Quelt::GameObject*>(bound.targetObject)->SetSelfActive(GenericBindingOn(value));
        return false;
    default:
        // An unbound property has no custom binding either, so writing to it does nothing.
        if (bound.customBinding != nullptr)
            bound.customBinding->WriteFloat(bound, value);
        return false;
    }
}

float ReadBoundFloatValue(const BoundGenericProperty& bound)
{
    switch (bound.kind)
    {
    case kBoundFloatField:
    {
        const void* address = GenericBindingAddress(bound);
        float value = 0.0f;
        // Without a managed object the read gives 0, which callers cannot tell from a stored 0.
        if (address != nullptr)
            std::memcpy(&value, address, sizeof(float));
        return value;
    }
    case kBoundBoolField:
    {
        const uint8_t* address = static_cast<const uint8_t*>(GenericBindingAddress(bound));
        return address != nullptr && *address != 0 ? 1.0f : 0.0f;
    }
    case kBoundGameObjectActive:
        return static_cast<Quelt::GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return bound.customBinding != nullptr ? bound.customBinding->ReadFloat(bound) : 0.0f;
    }
}

bool WriteBoundObjectReference(const BoundGenericProperty& bound, int instanceID)
{
    if (bound.kind != kBoundScriptObjectReference)
    {
        if (bound.customBinding != nullptr)
            bound.customBinding->WriteObjectReference(bound, instanceID);
        return false;
    }
    // Fetched anew for each write, as the collector may have moved the object since it was bound.
    ScriptingObjectPtr instance = GenericBindingCurrentInstance(bound.targetObject);
    if (instance == nullptr)
        return false;
    ScriptingObjectPtr wrapper = Scripting::ScriptingWrapperFor(Object::IDToPointer(instanceID));
    ScriptingObjectPtr* slot =
        reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(instance) + bound.managedOffset);
    // Compared before the store, which overwrites the old reference.
    const bool changed = *slot != wrapper;
    // Through the runtime: the collector's write barrier must see the store.
    gMono.mono_gc_wbarrier_generic_store(slot, wrapper);
    return changed;
}

int ReadBoundObjectReference(const BoundGenericProperty& bound)
{
    if (bound.kind != kBoundScriptObjectReference)
        return bound.customBinding != nullptr ? bound.customBinding->ReadObjectReference(bound) : 0;
    ScriptingObjectPtr instance = GenericBindingCurrentInstance(bound.targetObject);
    if (instance == nullptr)
        return 0;
    ScriptingObjectPtr value =
        *reinterpret_cast<ScriptingObjectPtr*>(reinterpret_cast<char*>(instance) + bound.managedOffset);
    // An empty field and a missing managed object both read as instance ID 0.
    return value != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(value) : 0;
}
