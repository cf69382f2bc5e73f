/*
 * Clones objects in passes that share one CloneTable of source and clone instance IDs. Empty
 * clones are all produced first, under the object-map lock; then the table is sorted, each
 * remaining source's data is streamed into its clone, and references are remapped through the
 * table. Because every clone exists before any data is copied, references between them resolve in
 * whatever order the objects come. Naming and placing follow, and the clones are awakened last,
 * through one queue.
 */
#include "Runtime/Objects/CloneObject.h"

#include "Runtime/Core/Threads/ObjectMapLock.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/BlockMemoryWriter.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Objects/ScriptBehaviourHooks.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MemoryBlockCacheReader.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryRead.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
const int kGameObjectClassID = 1;
const int kComponentClassID = 2;
const int kTransformClassID = 4;
const int kRectTransformClassID = 224;
const uint32_t kReadFlags = 0x10004000u;

// Compares a whole entry with a bare ID, as std::lower_bound needs when the key is not itself an
// entry.
bool LessSource(const std::pair<int32_t, int32_t>& entry, int32_t id)
{
    return entry.first < id;
}

// The clone's ID for an ID in the table; any other ID unchanged.
int32_t LookUpClone(const CloneTable& table, int32_t id)
{
    // The binary search needs the table sorted by source ID. With {10, -4} and {20, -6}, ID 20
    // gives -6; ID 15 stops at the entry for 20, does not match and comes back as 15.
    auto it = std::lower_bound(table.begin(), table.end(), id, LessSource);
    return it != table.end() && it->first == id ? it->second : id;
}

// Gives the remap pass its IDs. It refers to the table without copying it, so the table must
// outlive the mapper and stay sorted while it is used.
class CloneIDMapper : public GenerateIDFunctor
{
public:
    explicit CloneIDMapper(const CloneTable& table) : m_Table(table) {}
    int32_t MapInstanceID(int32_t oldInstanceID, uint32_t) override { return LookUpClone(m_Table, oldInstanceID); }

private:
    const CloneTable& m_Table;
};

// An empty object of the class with a fresh instance ID; the caller holds
// the object-map lock.
Object* ProduceEmpty(int classID)
{
    return Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefaultNoLock);
}

// A script behaviour takes over its source's script first, so that the
// script's fields can be read into it.
void TakeOverScript(Object& clone, const Object& source)
{
    // Without an installed hook, a script behaviour is left as it was produced.
    const ScriptBehaviourHooks& hooks = GetScriptBehaviourHooks();
    if (hooks.takeOverScript != nullptr && clone.IsDerivedFrom(ClassID(MonoBehaviour)))
        hooks.takeOverScript(clone, source);
}

// For an object cloned alone: one that is neither a game object nor a component, or a component
// that belongs to no game object.
Object* ProduceClone(Object& source, CloneTable& table)
{
    Object* clone = ProduceEmpty(source.GetClassID());
    TakeOverScript(*clone, source);
    table.emplace_back(source.GetInstanceID(), clone->GetInstanceID());
    return clone;
}

// One game object's clone with its components, its transform's pose and a
// child slot for each of the source's children.
Quelt::GameObject* ProduceGameObjectClone(Quelt::GameObject& source, Transform* sourceTransform, CloneTable& table)
{
    Quelt::GameObject* clone = static_cast<Quelt::GameObject*>(ProduceEmpty(kGameObjectClassID));
    table.emplace_back(source.GetInstanceID(), clone->GetInstanceID());
    // The game object's own data is copied here, since CopyAndRemap skips this class.
    source.CopyProperties(*clone);

    const Quelt::GameObject::Container& sourceComponents = source.GetComponentContainerInternal();
    Quelt::GameObject::Container& components = clone->GetComponentContainerInternal();
    components.resize(sourceComponents.size());
    // Slots are filled by index, so the clone's components keep the source's order. Each component
    // is linked to the new game object at once.
    for (size_t i = 0; i < sourceComponents.size(); ++i)
    {
        Quelt::Component* sourceComponent = sourceComponents[i].GetComponentPtr();
        Quelt::Component* component = static_cast<Quelt::Component*>(ProduceEmpty(sourceComponent->GetClassID()));
        components[i].typeID = sourceComponents[i].typeID;
        components[i].component = component;
        component->SetGameObjectInternal(clone);
        TakeOverScript(*component, *sourceComponent);
        table.emplace_back(sourceComponent->GetInstanceID(), component->GetInstanceID());
    }

    if (sourceTransform != nullptr)
    {
        // The transform is looked up among the clone's components, so this must come after the
        // loop that fills them.
        Transform* transform = clone->QueryComponentTransform<Transform>();
        transform->CopyTRSNoNotification(*sourceTransform);
        // Only makes room; ProduceHierarchyClone stores each child in its slot once that child
        // exists.
        transform->GetChildrenInternal().resize(size_t(sourceTransform->GetChildrenCount()));
    }
    return clone;
}

// The whole subtree in pre-order (each game object, its components, then its
// children's subtrees), with a stack of its own: hierarchies may be deeper
// than the thread's stack.
Quelt::GameObject* ProduceHierarchyClone(Quelt::GameObject& source, Transform* sourceTransform, CloneTable& table)
{
    // A source transform, its clone and the index of the child to visit next.
    struct Frame
    {
        Transform* source;
        Transform* clone;
        int nextChild;
    };
    Quelt::GameObject* root = ProduceGameObjectClone(source, sourceTransform, table);
    // Children are reached through the transform, so a game object without one is cloned alone.
    if (sourceTransform == nullptr)
        return root;
    std::vector<Frame> stack;
    stack.push_back({sourceTransform, root->QueryComponentTransform<Transform>(), 0});
    // For A with children B and C, and D below B, the order is A, B, D, C. A frame stays on the
    // stack until all its children have been visited.
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.nextChild >= top.source->GetChildrenCount())
        {
            stack.pop_back();
            continue;
        }
        // The index moves on before the child is pushed, so the parent resumes at the next
        // sibling. The push may also reallocate the stack and leave top dangling, so it comes last
        // and top is not used after it.
        const int i = top.nextChild++;
        Transform* parentClone = top.clone;
        Transform& sourceChild = top.source->GetChild(i);
        Quelt::GameObject* childClone = ProduceGameObjectClone(sourceChild.GetGameObject(), &sourceChild, table);
        Transform* childTransform = childClone->QueryComponentTransform<Transform>();
        // Parent and child are linked directly on both sides. CopyAndRemap skips plain transforms,
        // so nothing sets these links for them later.
        childTransform->GetParentPtrInternal() = parentClone;
        parentClone->GetChildrenInternal()[size_t(i)] = childTransform;
        stack.push_back({&sourceChild, childTransform, 0});
    }
    return root;
}

// Held only while producing, not during the data copy or the awake.
void CollectAndProduceClones(Object& source, CloneTable& table)
{
    LockObjectMap();
    Quelt::GameObject* gameObject = nullptr;
    // A component stands for its whole game object: cloning one also clones its sibling components
    // and the subtree below.
    if (source.IsDerivedFrom(kGameObjectClassID))
        gameObject = static_cast<Quelt::GameObject*>(&source);
    else if (source.IsDerivedFrom(kComponentClassID))
        gameObject = static_cast<Quelt::Component&>(source).GetGameObjectPtr();

    if (gameObject != nullptr)
        ProduceHierarchyClone(*gameObject, gameObject->QueryComponentTransform<Transform>(), table);
    else
        ProduceClone(source, table);
    UnlockObjectMap();
    // Entries were added in the order of production, but LookUpClone searches by source ID.
    std::sort(table.begin(), table.end(),
              [](const std::pair<int32_t, int32_t>& a, const std::pair<int32_t, int32_t>& b)
              { return a.first < b.first; });
}

void CopyAndRemap(CloneTable& table)
{
    // One block stream serves all the objects in turn; the mapper and remap are likewise set up
    // once for the whole table.
    BlockMemoryWriter stream;
    CloneIDMapper mapper(table);
    RemapPPtrTransfer remap(kIsCloningObject, true);
    remap.SetGenerateIDFunctor(&mapper);

    for (const std::pair<int32_t, int32_t>& entry : table)
    {
        Object* source = PPtrBase::Dereference(entry.first);
        if (source == nullptr)
            continue;
        // The exact class is compared, so a rect transform (224) is not skipped and its data goes
        // through the stream.
        const int classID = source->GetClassID();
        // Their data and links were built while producing.
        if (classID == kTransformClassID || classID == kGameObjectClassID)
            continue;
        Object* clone = PPtrBase::Dereference(entry.second);
        if (clone == nullptr)
            continue;

        StreamedBinaryWrite<false> writeStream;
        CachedWriter& writer = writeStream.Init(kIsCloningObject, BuildTargetSelection::NoTarget());
        writer.StartWriting(stream);
        source->VirtualRedirectTransfer(writeStream);
        const uint64_t size = writer.GetPosition();
        writer.FinishWriting();

        // The reader gets just the size this object wrote, so blocks past it are not read.
        MemoryBlockCacheReader blocks(stream.GetBlocks(), int32_t(size), BlockMemoryWriter::kBlockSize);
        StreamedBinaryRead<false> readStream;
        readStream.SetMemoryLabel(clone->GetMemoryLabel());
        CachedReader& reader = readStream.Init(kReadFlags);
        reader.StartReading(blocks, 0, size);
        clone->VirtualRedirectTransfer(readStream);
        reader.FinishReading();

        // Must follow the read, which fills the clone with the source's references. With {10, -4}
        // in the table, a reference to 10 becomes -4, while one to 99, which is not in the table,
        // stays 99.
        clone->VirtualRedirectTransfer(remap);
    }
}

// Builds on the clone's own name, so the data copy must come first. "Box" becomes "Box(Clone)",
// and cloning that gives "Box(Clone)(Clone)".
void RenameClone(Object& clone)
{
    std::string name = clone.GetName();
    name += "(Clone)";
    clone.SetName(name.c_str());
}
} // namespace

Object* CloneObjectHierarchy(Object& source, CloneTable& table)
{
    // 64 is a starting capacity, not a limit. Pass an empty table: entries already in it would be
    // copied and remapped again.
    table.reserve(64);
    CollectAndProduceClones(source, table);
    CopyAndRemap(table);
    // Looked up by the source's ID, so cloning a component returns the component's clone and not
    // its game object.
    return PPtrBase::Dereference(LookUpClone(table, source.GetInstanceID()));
}

void AwakeClonedObjects(CloneTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // An upper bound, as clones that no longer resolve are skipped.
    queue.Reserve(table.size());
    for (const std::pair<int32_t, int32_t>& entry : table)
    {
        Object* clone = PPtrBase::Dereference(entry.second);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(*clone);
    }
    // Runs after the loop, so the whole set is queued before the first clone awakens.
    queue.AwakeFromLoad(kAwakeCreatedFromCode, false);
}

Object* CloneObjectAndRename(Object& source)
{
    CloneTable table;
    Object* clone = CloneObjectHierarchy(source, table);
    // Renamed before awakening, so code that runs on awake sees the final name.
    if (clone != nullptr)
        RenameClone(*clone);
    // Runs even when the clone is null, because the table may hold other clones that still have to
    // be awakened.
    AwakeClonedObjects(table);
    return clone;
}

Object* CloneObjectAtPose(Object& source, const Vector3f& position, const Quaternionf& rotation, CloneTable& table)
{
    Object* clone = CloneObjectHierarchy(source, table);
    // The table stays filled on this path, so a caller can still awaken what was produced.
    if (clone == nullptr)
        return nullptr;
    Quelt::GameObject* gameObject = nullptr;
    if (clone->IsDerivedFrom(kGameObjectClassID))
        gameObject = static_cast<Quelt::GameObject*>(clone);
    else if (clone->IsDerivedFrom(kComponentClassID))
        gameObject = static_cast<Quelt::Component*>(clone)->GetGameObjectPtr();
    // A component is placed through its game object's transform. Without a transform, as for an
    // asset, the pose is ignored and the clone is just named.
    Transform* transform = gameObject ? gameObject->QueryComponentTransform<Transform>() : nullptr;
    RenameClone(*clone);
    if (transform != nullptr)
    {
        // A rect transform computes its rectangle before it is moved.
        if (transform->GetClassID() == kRectTransformClassID)
            transform->AwakeFromLoad(kAwakeDefault);
        // The pose is set before the caller awakens the clones, so they awaken already in place.
        transform->SetPosition(position);
        transform->SetRotationSafe(rotation);
    }
    return clone;
}

Object* InstantiateObjectAtPose(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneTable table;
    Object* clone = CloneObjectAtPose(source, position, rotation, table);
    AwakeClonedObjects(table);
    return clone;
}
