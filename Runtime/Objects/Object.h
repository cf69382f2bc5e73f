#pragma once
// Object: the root of every engine object. Owns its header (instance ID,
// packed flags, event list, managed-wrapper link); the class's memory is
// owned by whoever produced it and released by the destroy routines.
// Main thread only, except where a member says otherwise: the ID map's
// changes and the thread-safe lookups may be used from any thread.

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Objects/SerializationForward.h"

#include <cstdint>

class Object;
class InstanceIdToObjectPtrHashMap;
struct LocalSerializedObjectIdentifier;

typedef void ObjectEventCallback(void* userData, Object* sender, int eventCode);
typedef void ObjectDestroyedCallback(int instanceID);
typedef Object* ObjectFactoryFunction(MemLabelIdentifier label, ObjectCreationMode mode);

// The event code sent to an object's events when it is destroyed.
enum
{
    kObjectEventDestroy = 2
};

// The declarations every object class carries. Put one at the top of the
// class body; it leaves the access at public. The class provides a
// constructor (MemLabelIdentifier, ObjectCreationMode).
#define QUELT_OBJECT_CLASS_DECLARATION(ThisClass, BaseClass, classIDValue, nameText, abstractFlag, sealedFlag)         \
public:                                                                                                                \
    typedef BaseClass Super;                                                                                           \
    static ClassIDType GetClassIDStatic()                                                                              \
    {                                                                                                                  \
        return classIDValue;                                                                                           \
    }                                                                                                                  \
    static const char* GetClassStringStatic()                                                                          \
    {                                                                                                                  \
        return nameText;                                                                                               \
    }                                                                                                                  \
    static const char* GetPPtrTypeString()                                                                             \
    {                                                                                                                  \
        return "PPtr<" nameText ">";                                                                                   \
    }                                                                                                                  \
    static constexpr bool IsAbstract()                                                                                 \
    {                                                                                                                  \
        return abstractFlag;                                                                                           \
    }                                                                                                                  \
    static constexpr bool IsSealedClass()                                                                              \
    {                                                                                                                  \
        return sealedFlag;                                                                                             \
    }                                                                                                                  \
    static Object* PRODUCE(MemLabelIdentifier label, ObjectCreationMode mode)                                          \
    {                                                                                                                  \
        return ::ProduceObjectOfClass<ThisClass>(label, mode);                                                         \
    }                                                                                                                  \
    static void RegisterClass()                                                                                        \
    {                                                                                                                  \
        ::RegisterObjectClass<ThisClass>();                                                                            \
    }                                                                                                                  \
    ClassIDType GetClassIDVirtualInternal() const override                                                             \
    {                                                                                                                  \
        return classIDValue;                                                                                           \
    }

#define QUELT_DECLARE_OBJECT_CLASS(ThisClass, BaseClass, classIDValue, nameText)                                       \
    QUELT_OBJECT_CLASS_DECLARATION(ThisClass, BaseClass, classIDValue, nameText, false, false)
#define QUELT_DECLARE_ABSTRACT_OBJECT_CLASS(ThisClass, BaseClass, classIDValue, nameText)                              \
    QUELT_OBJECT_CLASS_DECLARATION(ThisClass, BaseClass, classIDValue, nameText, true, false)
#define QUELT_DECLARE_SEALED_OBJECT_CLASS(ThisClass, BaseClass, classIDValue, nameText)                                \
    QUELT_OBJECT_CLASS_DECLARATION(ThisClass, BaseClass, classIDValue, nameText, false, true)

class Object
{
public:
    // One record per registered class, owned by the registry for the run.
    struct RTTI
    {
        RTTI* base;
        ObjectFactoryFunction* factory;
        int32_t classID;
        const char* className;
        int32_t size;
        bool isAbstract;
        bool isSealed;
        bool isDeprecated;
    };

    // A node of an object's event list (from the "EventManager" pool).
    struct EventEntry
    {
        void* userData;
        EventEntry* next;
        ObjectEventCallback* callback;
    };

    Object(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases only what the object owns; the destroy routines remove the ID.
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Virtual operations in slot order.
    virtual void MainThreadCleanup() {}
    virtual void AwakeFromLoad(AwakeFromLoadMode) {}
    virtual void AwakeFromLoadThreaded() {}
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void SmartReset() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    virtual bool ShouldIgnoreInGarbageDependencyTracking() { return false; }
    virtual void SetHideFlags(int flags) { SetHideFlagsObjectOnly(flags); }
    virtual int64_t GetRuntimeMemorySize() const { return 0; }
    virtual ClassIDType GetClassIDVirtualInternal() const { return ClassID(Object); }
    virtual void SetCachedScriptingObject(MonoObject* object);
    virtual bool GetNeedsPerObjectTypeTree() const { return false; }
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}
    virtual void VirtualRedirectTransfer(SafeBinaryRead&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<true>&) {}
    virtual void VirtualRedirectTransfer(ProxyTransfer&) {}
    virtual void VirtualRedirectTransfer(RemapPPtrTransfer&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryRead<false>&) {}
    virtual void VirtualRedirectTransfer(StreamedBinaryWrite<false>&) {}

    // The root transfers nothing.
    template <class TransferFunction> void Transfer(TransferFunction&) {}

    // Static class description of the root.
    static ClassIDType GetClassIDStatic() { return ClassID(Object); }
    static const char* GetClassStringStatic() { return "Object"; }
    static const char* GetPPtrTypeString() { return "PPtr<Object>"; }
    static constexpr bool IsAbstract() { return true; }
    static constexpr bool IsSealedClass() { return false; }
    static Object* PRODUCE(MemLabelIdentifier, ObjectCreationMode) { return nullptr; }

    // Header accessors: constant time, no locking.
    int32_t GetInstanceID() const { return m_InstanceID; }
    // Stores only; the map is not touched.
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    bool IsInstanceIDCreated() const { return m_InstanceID != 0; }
    ClassIDType GetClassID() const { return ClassIDType(m_Bits >> kClassIDShift); }
    const char* GetClassName() const;
    MemLabelIdentifier GetMemoryLabel() const { return MemLabelIdentifier(m_Bits & kLabelMask); }
    MemLabelIdentifier GetMemoryLabelIdentifier() const { return GetMemoryLabel(); }

    int GetHideFlags() const { return int((m_Bits >> kHideFlagsShift) & kHideFlagsMask); }
    void SetHideFlagsObjectOnly(int flags)
    {
        m_Bits = (m_Bits & ~(uint32_t(kHideFlagsMask) << kHideFlagsShift)) |
                 ((uint32_t(flags) & kHideFlagsMask) << kHideFlagsShift);
    }
    bool TestHideFlag(int mask) const
    {
        const int m = mask & kHideFlagsMask;
        return (GetHideFlags() & m) == m;
    }
    bool TestHideFlagAny(int mask) const { return (GetHideFlags() & mask & kHideFlagsMask) != 0; }

    int GetTemporaryFlags() const { return int((m_Bits >> kTemporaryShift) & 1u); }
    void SetTemporaryFlags(int flags) { SetBit(kTemporaryShift, (flags & 1) != 0); }
    bool IsPersistent() const { return ((m_Bits >> kPersistentShift) & 1u) != 0; }
    void SetIsPersistent(bool persistent) { SetBit(kPersistentShift, persistent); }

    MonoObject* GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint64_t GetGCHandle() const { return m_ScriptingGCHandle; }
    // Makes the managed wrapper's handle weak until RevertWeakHandle.
    void SetupWeakHandle();
    // Back to a strong handle; false when there was none or its target died.
    bool RevertWeakHandle();

    // Events: main thread only.
    void AddEvent(ObjectEventCallback* callback, void* userData);
    void RemoveEvent(ObjectEventCallback* callback, void* userData);
    bool HasEvent(ObjectEventCallback* callback, void* userData) const;
    void InvokeEvent(int eventCode);

    // Instance IDs. Runtime IDs are negative and even, from -12 down.
    static Object* CalculateCachedClassID(Object* object);
    static Object* AllocateAndAssignInstanceID(Object* object);
    // Caller holds the object lock.
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    // The class ID must be cached already.
    static void RegisterInstanceID(Object* object);
    // Caches the class ID; caller holds the object lock.
    static void RegisterInstanceIDNoLock(Object* object);
    // RegisterInstanceIDNoLock for each object (none null), with the map's
    // writer lock taken once per chunk of kRegisterChunk objects rather than
    // once each; lookups on other threads wait at most one chunk.
    static constexpr size_t kRegisterChunk = 256;
    static void RegisterInstanceIDsNoLock(Object* const* objects, size_t count);
    // Room for that many more objects in the ID map, so that registering a
    // loaded file's objects rebuilds the map once at most.
    static void ReserveInstanceIDMap(size_t additional);
    // False (and logged) when another object holds the ID already.
    static bool InsertObjectInMap(Object* object);
    static void DoneLoadingManagers();
    // The last runtime ID handed out (-10 before the first). The setter is
    // for tests that check the sequence.
    static int32_t GetRuntimeInstanceIDCounter();
    static void SetRuntimeInstanceIDCounterForTests(int32_t value);

    static Object* Produce(int classID, int instanceID, MemLabelIdentifier label, ObjectCreationMode mode);

    // Lookups. Never load. They take no lock and are safe beside a thread
    // that changes the map.
    static Object* IDToPointer(int instanceID);
    static Object* IDToPointerNoThreadCheck(int instanceID);
    // Under the object lock.
    static Object* IDToPointerThreadSafe(int instanceID);
    // Zeroes every entry whose ID is loaded.
    static void CheckInstanceIDsLoaded(int* ids, int count);
    static InstanceIdToObjectPtrHashMap* GetIDToPointerMapInternal() { return ms_IDToPointer; }
    static int GetLoadedObjectCount();
    // How many objects have entered the ID map so far: a list of live IDs
    // taken at one count holds every live object while the count stays.
    static uint64_t GetInstanceIDMapInsertionCount();

    static void RegisterDestroyedCallback(ObjectDestroyedCallback* callback);
    static ObjectDestroyedCallback* GetDestroyedCallback();

    // Create and free the ID map alone.
    static void StaticInitialize();
    static void StaticDestroy();

    // Class registry.
    static void RegisterClass();
    static void RegisterClass(ClassIDType classID, ClassIDType baseID, const char* name, int size,
                              ObjectFactoryFunction* factory, bool isAbstract, bool isSealed);
    static void MarkDeprecated(ClassIDType classID);
    static void InitializeAllClasses();
    static void CallInitializeClass();
    static void CallPostInitializeClass();
    static void CleanupAllClasses();

    static const RTTI* ClassIDToRTTI(int classID);
    static const char* ClassIDToString(int classID);
    static int StringToClassID(const char* name);
    static int StringToClassID(const QueltStr& name);
    static int StringToClassIDCaseInsensitive(const QueltStr& name);
    static int GetSuperClassID(int classID);
    static bool IsClassIDSealed(int classID);
    static bool IsClassIDDeprecated(int classID);
    // False for IDs outside the table (they may come from files or scripts).
    static bool IsDerivedFromClassID(int derivedClassID, int baseClassID)
    {
        if (uint32_t(derivedClassID) >= uint32_t(ms_MaxClassID) || uint32_t(baseClassID) >= uint32_t(ms_MaxClassID) ||
            ms_IsDerivedFromBitMap == nullptr)
            return false;
        const uint32_t bit = uint32_t(derivedClassID) * uint32_t(ms_MaxClassID) + uint32_t(baseClassID);
        return (ms_IsDerivedFromBitMap[bit >> 5] >> (bit & 31)) & 1u;
    }
    bool IsDerivedFrom(int baseClassID) const { return IsDerivedFromClassID(GetClassID(), baseClassID); }
    static bool IsValidClassID(int classID) { return classID >= 0 && classID < ms_MaxClassID; }

    static void FindAllDerivedClasses(ClassIDType base, dynamic_array<ClassIDType>& out, bool onlyNonAbstract);
    // Live-object queries: main thread.
    static void FindObjectsOfType(ClassIDType classID, dynamic_array<Object*>& out, bool sorted);
    static void FindInstanceIDsOfType(ClassIDType classID, dynamic_array<int>& out, bool sorted);
    // The class IDs end with -1.
    static void FindObjectsOfTypes(dynamic_array<Object*>& out, ClassIDType first, ...);
    static void FindInstanceIDsOfTypes(dynamic_array<int>& out, ClassIDType first, ...);
    static bool FindAnyObjectOfType(ClassIDType classID);

    static int32_t ms_MaxClassID;
    static const uint32_t* ms_IsDerivedFromBitMap;
    static InstanceIdToObjectPtrHashMap* ms_IDToPointer;

    // Bits of the header word.
    enum : uint32_t
    {
        kLabelMask = 0xFFFu,
        kReservedShift = 12,
        kTemporaryShift = 13,
        kHideFlagsShift = 14,
        kPersistentShift = 20,
        kClassIDShift = 21,
    };

protected:
    void SetBit(uint32_t shift, bool value) { m_Bits = value ? (m_Bits | (1u << shift)) : (m_Bits & ~(1u << shift)); }

private:
    friend void PrepareObjectForDeletion(Object* object);

    int32_t m_InstanceID;
    uint32_t m_Bits;
    EventEntry* m_EventList;
    uint64_t m_ScriptingGCHandle;
    MonoObject* m_CachedScriptingObject;
};

// The factory of a concrete class: allocates with alignment 16 under the
// label and constructs; abstract classes produce null.
template <class T> Object* ProduceObjectOfClass(MemLabelIdentifier label, ObjectCreationMode mode)
{
    if constexpr (T::IsAbstract())
    {
        (void)label;
        (void)mode;
        return nullptr;
    }
    else
    {
        constexpr int kAlign = alignof(T) < 16 ? 16 : int(alignof(T));
        void* memory = malloc_internal(sizeof(T), kAlign, label, 0, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        return new (memory) T(label, mode);
    }
}

// Registers the base first when it is missing, then the class itself.
template <class T> void RegisterObjectClass()
{
    typedef typename T::Super Base;
    if (Object::ClassIDToRTTI(Base::GetClassIDStatic()) == nullptr)
        Base::RegisterClass();
    Object::RegisterClass(T::GetClassIDStatic(), Base::GetClassIDStatic(), T::GetClassStringStatic(), int(sizeof(T)),
                          &T::PRODUCE, T::IsAbstract(), T::IsSealedClass());
}

// Runtime IDs for other users of the counter (scene handles); atomic.
int TakeNextNegativeInstanceID();

// Object-level destruction steps (main thread); see ObjectDestruction.cpp.
void PrepareObjectForDeletion(Object* object);
void DestroySingleObject(Object* object);
void DestroyObjectByInstanceID(int instanceID);
void DeleteObjectLocked(Object* object);
void DeleteObjectNoLock(Object* object);
void DeleteObjectMemory(Object* object);
void SetDisableImmediateDestruction(bool disable);
bool GetDisableImmediateDestruction();

// Resolution through the persistent manager.
Object* ReadObjectFromPersistentManager(int instanceID);
Object* InstanceIDToObjectPartiallyLoadedThreadSafe(int instanceID, bool lock);
Object* ResolveInstanceID(int instanceID, bool threadSafe);
bool IsObjectAvailable(int instanceID);
void InstanceIDToLocalSerializedObjectIdentifier(int instanceID, LocalSerializedObjectIdentifier& out);
void LocalSerializedObjectIdentifierToInstanceID(const LocalSerializedObjectIdentifier& identifier, int& outInstanceID);
