/*
 * Finds the loaded assets that nothing reaches and deletes them, in one pass of snapshot, mark and
 * sweep. CollectUnusedAssets lists the live objects as entries, marks the roots, and maps the
 * instance IDs of the rest to their list positions. Marking callbacks, hooks and the reference
 * transfer then report IDs to MarkObjectDependency, which marks an entry and stacks it for
 * ProcessUnusedAssetEntry to follow in turn. Entries still unmarked at the end are deleted by ID.
 * The scripting hooks and the material marker are shared by all runs and must be installed before
 * a run that is to use them.
 */
#include "Runtime/Objects/UnusedAssets.h"

#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Allocator/SparseHashAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ClassIDType.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <sparsehash/dense_hash_map>

#include <chrono>
#include <functional>

namespace
{
// The entry word: class ID, marked, persistent, hide flag 32.
constexpr uint32_t kUnusedClassIDMask = (1u << 29) - 1;
// The flags sit above the class ID, so an entry is one pointer and one word. A persistent
// Texture2D (28) with the hide flag starts as 0xC000001C and becomes 0xE000001C once marked.
constexpr uint32_t kUnusedMarkedBit = 1u << 29;
constexpr uint32_t kUnusedPersistentBit = 1u << 30;
constexpr uint32_t kUnusedDontUnloadBit = 1u << 31;
constexpr int kDontUnloadUnusedAssetFlag = 32;

struct UnusedAssetEntry
{
    // A plain pointer from the snapshot; it does not keep the object alive, so it holds only until
    // the sweep begins.
    Object* object;
    uint32_t word;
    int EntryClassID() const { return int(word & kUnusedClassIDMask); }
    bool IsMarked() const { return (word & kUnusedMarkedBit) != 0; }
    bool IsPersistent() const { return (word & kUnusedPersistentBit) != 0; }
    bool KeepsItself() const { return (word & kUnusedDontUnloadBit) != 0; }
};

typedef google::dense_hash_map<int32_t, uint32_t, InstanceIDHash, std::equal_to<int32_t>,
                               sparsehash_allocator<std::pair<const int32_t, uint32_t>, kMemTempAlloc>>
    UnusedAssetMapping;

UnusedAssetScriptingHooks gUnusedAssetScriptingHooks;
UnusedAssetObjectMarker gMaterialMarker = nullptr;

// What a listed class refers to is not followed, so an asset that only such an object refers to
// stays unmarked and is deleted. A class belongs here only if its references need no marking. The
// test is on the exact ID; a derived class with another ID is not a leaf.
bool IsUnusedAssetLeafClass(int classID)
{
    switch (classID)
    {
    case 27:  // Texture
    case 28:  // Texture2D
    case 43:  // Mesh
    case 78:  // TagManager
    case 84:  // RenderTexture
    case 89:  // Cubemap
    case 115: // MonoScript
    case 117: // Texture3D
    case 142: // AssetBundle
    case 147: // ResourceManager
    case 149: // NetworkManager
    case 150: // PreloadData
    case 158: // WebCamTexture
    case 171: // SparseTexture
        return true;
    default:
        return false;
    }
}

double UnusedAssetSecondsSince(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    // Whole nanoseconds, as the performance counter gives them.
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    return double(ns) * 1e-9;
}

// The seconds become a float before the scaling: 12,500,000 ns is 0.0125 s and gives 12.5 ms.
float UnusedAssetMilliseconds(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end)
{
    return float(UnusedAssetSecondsSince(start, end)) * 1000.0f;
}
} // namespace

// The working state of one run. Positions in entries serve as handles in roots, the mapping and
// the mark stack, so entries must not be reordered or shrunk once classification is over.
struct UnusedAssetCollection
{
    dynamic_array<UnusedAssetEntry> entries = dynamic_array<UnusedAssetEntry>(kMemTempAlloc);
    dynamic_array<uint32_t> roots = dynamic_array<uint32_t>(kMemDynamicArray);
    std::atomic<int32_t> rootCounter{0};
    UnusedAssetMapping mapping;
    // While true, marked entries go to roots. It turns false before rootCounter is set, because a
    // root added after that would not be counted and so never processed.
    bool markingRoots = true;
    bool scripting = false;

    // Sets the mark; a leaf stops there, anything else waits to be processed.
    void MarkEntry(uint32_t index, GarbageCollectorThreadState* state)
    {
        UnusedAssetEntry& entry = entries[index];
        entry.word |= kUnusedMarkedBit;
        if (IsUnusedAssetLeafClass(entry.EntryClassID()))
            return;
        if (markingRoots || state == nullptr)
            roots.push_back(index);
        else
            state->markStack.push_back(index);
    }
};

namespace
{
// The remap transfer's mapping: marks each reference, keeps its ID.
class UnusedAssetMarkFunctor : public GenerateIDFunctor
{
public:
    explicit UnusedAssetMarkFunctor(GarbageCollectorThreadState& state) : m_State(state) {}
    // Marks and stacks but follows nothing itself, so a long chain of references costs stack
    // entries and not nested calls.
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override
    {
        MarkObjectDependency(oldInstanceID, m_State);
        return oldInstanceID;
    }

private:
    GarbageCollectorThreadState& m_State;
};

// Used for persistent components, which have to keep the object they sit on. The type test comes
// first because the static_cast is valid only for a Component.
void MarkComponentOwner(Object& object, GarbageCollectorThreadState& state)
{
    if (object.IsDerivedFrom(ClassID(Component)))
        static_cast<Quelt::Component&>(object).MarkGameObjectAndComponentDependencies(state);
}

// Follows the references of one entry that is already marked. Cases that return have done their
// marking by their own route; cases that break go on to the serialized references, which reach
// MarkObjectDependency through the functor behind state.transfer.
void ProcessUnusedAssetEntry(uint32_t index, GarbageCollectorThreadState& state)
{
    const UnusedAssetEntry& entry = state.collection->entries[index];
    Object& object = *entry.object;
    switch (entry.EntryClassID())
    {
    case 1: // GameObject
        if (entry.IsPersistent() && object.IsDerivedFrom(ClassID(GameObject)))
            static_cast<Quelt::GameObject&>(object).MarkGameObjectAndComponentDependencies(state);
        return;
    case 4: // Transform
        if (entry.IsPersistent())
            MarkComponentOwner(object, state);
        if (object.IsDerivedFrom(ClassID(Transform)))
            static_cast<Transform&>(object).MarkDependencies(state);
        return;
    case 21: // Material
        if (gMaterialMarker != nullptr)
        {
            gMaterialMarker(object, state);
            return;
        }
        break;
    case 114: // MonoBehaviour
        if (entry.IsPersistent())
            MarkComponentOwner(object, state);
        // When scripting takes no part, the behaviour's serialized references are followed like
        // those of other classes.
        if (state.collection->scripting)
        {
            gUnusedAssetScriptingHooks.markBehaviour(object, state);
            return;
        }
        break;
    default:
        break;
    }
    // Every reference the class serializes.
    object.VirtualRedirectTransfer(state.transfer);
}
} // namespace

void SetUnusedAssetScriptingHooks(const UnusedAssetScriptingHooks& hooks)
{
    gUnusedAssetScriptingHooks = hooks;
}

void SetUnusedAssetMaterialMarker(UnusedAssetObjectMarker marker)
{
    gMaterialMarker = marker;
}

const UnusedAssetScriptingHooks& GetUnusedAssetScriptingHooks()
{
    return gUnusedAssetScriptingHooks;
}

void MarkObjectDependency(int instanceID, GarbageCollectorThreadState& state)
{
    if (instanceID == 0 || state.collection == nullptr)
        return;
    UnusedAssetCollection& collection = *state.collection;
    // Entries marked as roots before the mapping was built, and objects dropped during
    // classification, are not in it and end here. The mark test below handles the rest and stops
    // cycles: if A and B refer to each other, A stacks B, and B finds A already marked.
    UnusedAssetMapping::const_iterator found = collection.mapping.find(instanceID);
    if (found == collection.mapping.end())
        return;
    if (collection.entries[found->second].IsMarked())
        return;
    collection.MarkEntry(found->second, &state);
}

void MarkObjectPointer(Object* object, GarbageCollectorThreadState& state)
{
    if (object != nullptr)
        MarkObjectDependency(object->GetInstanceID(), state);
}

void CollectUnusedAssets(bool includeScripting)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    // Used three times: as the capacity of the entry list, to notice a changed object count after
    // marking, and as the base of the printed number of unloaded assets.
    const int liveAtStart = Object::GetLoadedObjectCount();

    UnusedAssetCollection collection;
    const UnusedAssetScriptingHooks& hooks = gUnusedAssetScriptingHooks;
    // One missing hook of these four turns scripting off for the whole run. prepareForUnload is
    // not among them; it is tested on its own before the sweep and runs whatever includeScripting
    // says.
    collection.scripting = includeScripting && hooks.beginLiveness != nullptr && hooks.livenessFromStatics != nullptr &&
                           hooks.markBehaviour != nullptr && hooks.endLiveness != nullptr;

    // FindLiveObjects.
    collection.entries.reserve(size_t(liveAtStart));
    {
        // Held only while the map is copied, so marking and deletion run without this lock.
        InstanceIDMapReadLock lock;
        if (InstanceIdToObjectPtrHashMap* map = Object::GetIDToPointerMapInternal())
        {
            for (const auto& pair : *map)
            {
                Object* object = pair.second;
                if (object == nullptr)
                    continue;
                uint32_t word = uint32_t(object->GetClassID()) & kUnusedClassIDMask;
                if (object->IsPersistent())
                    word |= kUnusedPersistentBit;
                if (object->TestHideFlag(kDontUnloadUnusedAssetFlag))
                    word |= kUnusedDontUnloadBit;
                collection.entries.push_back(UnusedAssetEntry{object, word});
            }
        }
    }

    // Classify: roots marked, candidates left, scene objects and bundles out.
    collection.roots.reserve(collection.entries.size());
    // Removal moves the last entry into slot i and leaves i alone, so the moved entry is examined
    // next. Roots recorded so far lie below i and keep their positions. With A, B, C and B
    // removed, the list is A, C, and C is tested at slot 1.
    for (size_t i = 0; i < collection.entries.size();)
    {
        const UnusedAssetEntry entry = collection.entries[i];
        const int classID = entry.EntryClassID();
        bool remove = false, root = false;
        // A persistent object is a root only through the hide flag; otherwise it must be reached.
        // What is removed here is neither deleted nor followed by this run.
        if (entry.IsPersistent())
        {
            remove = classID == ClassID(AssetBundle);
            root = entry.KeepsItself();
        }
        else if (classID == ClassID(GameObject) || classID == ClassID(Transform))
            remove = true;
        else if (classID == ClassID(MonoBehaviour))
        {
            // A behaviour without a game object counts as an asset: unless the flag keeps it, it
            // survives only if something reaches it.
            const bool attached = entry.object->IsDerivedFrom(ClassID(Component)) &&
                                  static_cast<Quelt::Component*>(entry.object)->GetGameObjectPtr() != nullptr;
            root = attached || entry.KeepsItself();
        }
        else if (Object::IsDerivedFromClassID(classID, ClassID(Component)))
            root = true;
        else
        {
            remove = classID == ClassID(AssetBundle);
            root = entry.KeepsItself();
        }

        if (remove)
        {
            collection.entries[i] = collection.entries.back();
            collection.entries.pop_back();
            continue;
        }
        if (root)
            collection.MarkEntry(uint32_t(i), nullptr);
        ++i;
    }
    const Clock::time_point found = Clock::now();

    // CreateObjectMapping: only what is not marked yet can still be reached.
    collection.mapping.set_empty_key(-1);
    // The hash table reserves both keys for its own bookkeeping, so neither -1 nor -2 can be
    // stored as an instance ID. The empty key has to be set before the first insert.
    collection.mapping.set_deleted_key(-2);
    // Sized ahead for twice the entries, 2000 for 1000, so that the inserts need not grow the
    // table.
    collection.mapping.resize(collection.entries.size() * 2);
    for (size_t i = 0; i < collection.entries.size(); ++i)
        if (!collection.entries[i].IsMarked())
            collection.mapping.insert(std::make_pair(collection.entries[i].object->GetInstanceID(), uint32_t(i)));
    const Clock::time_point mapped = Clock::now();

    // MarkObjects.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        // Managers marked during classification are missing from the mapping and already in roots.
        // The mark test keeps a manager held in two slots from being queued twice.
        UnusedAssetMapping::const_iterator at = collection.mapping.find(manager->GetInstanceID());
        if (at != collection.mapping.end() && !collection.entries[at->second].IsMarked())
            collection.MarkEntry(at->second, nullptr);
    }
    collection.markingRoots = false;

    GarbageCollectorThreadState state;
    state.collection = &collection;
    // An entry is stacked at most once, when its mark is first set, so this capacity is enough for
    // the whole run.
    state.markStack.reserve(collection.entries.size());
    UnusedAssetMarkFunctor functor(state);
    // The transfer keeps a pointer to the functor, which therefore has to stay alive until marking
    // is done.
    state.transfer.SetGenerateIDFunctor(&functor);
    if (collection.scripting)
        state.livenessCalculation = hooks.beginLiveness(uint32_t(collection.entries.size()), state);
    collection.rootCounter.store(int32_t(collection.roots.size()));
    if (collection.scripting)
        GetMemoryManager();

    // What the callbacks and the static fields mark lands on state.markStack and waits there for
    // the loop below.
    GlobalCallbacks::Get().garbageCollectSharedAssets.Invoke(state);
    if (collection.scripting)
        hooks.livenessFromStatics(state);

    const Clock::time_point markStart = Clock::now();
    for (;;)
    {
        // fetch_sub returns the old value, so three roots give 2, 1, 0 and then -1. The pass with
        // -1 still drains the stack before leaving, which matters when there are no roots but the
        // callbacks marked something.
        const int32_t next = collection.rootCounter.fetch_sub(1) - 1;
        if (next >= 0)
        {
            ProcessUnusedAssetEntry(collection.roots[size_t(next)], state);
            ++state.processedCount;
        }
        while (!state.markStack.empty())
        {
            const uint32_t index = state.markStack.back();
            state.markStack.pop_back();
            ProcessUnusedAssetEntry(index, state);
            ++state.processedCount;
        }
        if (next < 0)
            break;
    }
    // Times the loop alone; the printed MarkObjects time also includes the managers, the callbacks
    // and the hooks.
    state.markSeconds += float(UnusedAssetSecondsSince(markStart, Clock::now()));

    if (collection.scripting)
    {
        GetMemoryManager();
        hooks.endLiveness(state);
    }
    const Clock::time_point marked = Clock::now();

    // Compared before the sweep, since deletion changes the count itself.
    if (Object::GetLoadedObjectCount() != liveAtStart)
        DebugStringToFile("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or "
                          "crashes.",
                          0, __FILE__, __LINE__, 1);

    // DeleteObjects: only unmarked entries of this run's own list.
    dynamic_array<int> doomed(kMemTempAlloc);
    // IDs are collected instead of pointers because the unload hook runs script code first. Each
    // ID is looked up again before its hook call, and one whose object is gone is skipped.
    for (const UnusedAssetEntry& entry : collection.entries)
        if (!entry.IsMarked())
            doomed.push_back(entry.object->GetInstanceID());
    if (hooks.prepareForUnload != nullptr)
        for (int id : doomed)
        {
            Object* object = Object::IDToPointer(id);
            if (object != nullptr && object->GetClassID() == ClassID(MonoBehaviour))
                hooks.prepareForUnload(*object);
        }
    DeleteObjectsByInstanceID(doomed.data(), uint32_t(doomed.size()));
    const Clock::time_point deleted = Clock::now();

    const int liveNow = Object::GetLoadedObjectCount();
    // The difference of the two counts, not the length of the doomed list: 1000 before and 940
    // after prints 60.
    printf_console("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                   liveAtStart - liveNow, liveNow);
    printf_console("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  "
                   "DeleteObjects: %f ms)\n\n",
                   UnusedAssetMilliseconds(start, deleted), UnusedAssetMilliseconds(start, found),
                   UnusedAssetMilliseconds(found, mapped), UnusedAssetMilliseconds(mapped, marked),
                   UnusedAssetMilliseconds(marked, deleted));
}
