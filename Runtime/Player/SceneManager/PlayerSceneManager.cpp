/*
 * Holds the player's scene records in one owning list and takes them from creation through
 * loading, activation and unloading. A load creates a record and queues an operation for it; when
 * integration ends on the main thread, the record becomes loaded and turns active if no scene is.
 * Each scene keeps its level managers by instance ID, and activation publishes them in the global
 * manager context, so a new active scene must be chosen before the old one's managers are
 * destroyed. Objects kept across loads leave their scene's root list and are tracked by ID
 * instead. Static initialization creates the single instance and installs it as the runtime scene
 * manager and the scene roots service.
 */
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/QueltGUID.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/RemapPPtrTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/UnusedAssets.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Player/SceneManager/SceneLoadPaths.h"
#include "Runtime/Serialization/LoadOperations.h"
#include "Runtime/Serialization/PreloadManager.h"

#include <vector>

namespace
{
// Each scene's level managers stay through the unloading of unused assets.
void MarkPlayerSceneLevelManagers(GarbageCollectorThreadState& state)
{
    // The constructor registers this callback before the global pointer is assigned, so a call may
    // find no manager yet.
    if (PlayerSceneManager* manager = GetPlayerSceneManagerPtr())
        manager->MarkLevelManagersAsUsed(state);
}

// Owned here: set in CreatePlayerSceneManager and cleared in ReleasePlayerSceneManager.
PlayerSceneManager* gPlayerSceneManager = nullptr;

void StaticInitializeSceneManager(void*)
{
    CreatePlayerSceneManager();
}
void StaticCleanupSceneManager(void*)
{
    ReleasePlayerSceneManager();
}
StaticInitCleanupRegistrar gSceneManagerRegistrar(&StaticInitializeSceneManager, &StaticCleanupSceneManager, 0);

// Slot k of a scene corresponds to context entry kSceneSettings + k, so both must keep the same
// order. ExtractLevelManagers takes -1 as a slot without a class and skips it.
int LevelManagerClassID(int k)
{
    return GetManagerContext().m_ManagerClassIDs[ManagerContext::kSceneSettings + k];
}

// Follows every persistent reference from the roots, loading targets that are
// not in memory; each object is visited once.
class ReferenceCollector final : public GenerateIDFunctor
{
public:
    explicit ReferenceCollector(std::set<int>& out) : m_Out(out) {}

    // Receives each reference the transfer meets. The insert succeeds only the first time an ID is
    // seen, which ends cycles: if A refers to B and B back to A, A is not queued again. The ID is
    // returned unchanged, so the visited object keeps its references.
    int32_t MapInstanceID(int32_t instanceID, uint32_t) override
    {
        if (instanceID != 0 && m_Out.insert(instanceID).second)
            m_Pending.push_back(instanceID);
        return instanceID;
    }

    // IDs found from earlier roots stay in the set, so a root already reached through another one
    // is not walked a second time.
    void CollectFrom(int rootInstanceID)
    {
        MapInstanceID(rootInstanceID, 0);
        // A work list rather than recursion: hierarchies can be deep.
        while (!m_Pending.empty())
        {
            const int id = m_Pending.back();
            m_Pending.pop_back();
            // An ID that resolves to no object stays in the result; there is just nothing further
            // to follow from it.
            Object* object = PPtrBase::Dereference(id);
            if (object == nullptr)
                continue;
            RemapPPtrTransfer transfer(0, false);
            // Makes the transfer call MapInstanceID, which adds new targets to m_Pending while the
            // loop is still draining it.
            transfer.SetGenerateIDFunctor(this);
            object->VirtualRedirectTransfer(transfer);
        }
    }

private:
    // The caller's set serves as both the result and the visited mark, and has to outlive the
    // collector.
    std::set<int>& m_Out;
    std::vector<int> m_Pending;
};
} // namespace

PlayerSceneManager::PlayerSceneManager() : m_SceneRoots(*this)
{
    GlobalCallbacks::Get().garbageCollectSharedAssets.Register(&MarkPlayerSceneLevelManagers);
}

PlayerSceneManager::~PlayerSceneManager()
{
    // Unregistering comes first so that no collection can walk m_Scenes while its records are
    // being freed. Teardown sends no sceneUnloaded.
    GlobalCallbacks::Get().garbageCollectSharedAssets.Unregister(&MarkPlayerSceneLevelManagers);
    m_IntegratingScenes.clear_dealloc();
    m_ActiveScene = nullptr;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        FreeRecord(m_Scenes[i]);
    m_Scenes.clear_dealloc();
}

// ---- Lookup ----

int PlayerSceneManager::GetLoadedSceneCount() const
{
    // Scenes that are still loading do not count; UnloadScene relies on this to protect the last
    // loaded one.
    int count = 0;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->IsLoaded())
            ++count;
    return count;
}

QueltScene* PlayerSceneManager::GetScene(int handle)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetHandle() == handle)
            return m_Scenes[i];
    return nullptr;
}

// The first match in list order wins, whatever its loading state. Scenes from CreateScene all
// carry -1, so that index does not identify one of them.
QueltScene* PlayerSceneManager::FindSceneByBuildIndex(int buildIndex) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetBuildIndex() == buildIndex)
            return m_Scenes[i];
    return nullptr;
}

QueltScene* PlayerSceneManager::FindSceneByPath(const QueltStr& path) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetPath() == path)
            return m_Scenes[i];
    return nullptr;
}

// Ignores case. A name with a slash must match the whole scene name, otherwise only the part after
// the last slash counts. For a scene named "Levels/Town", rfind gives 6 and the comparison starts
// at 7, so "town" and "levels/town" both match while "Other/Town" does not.
QueltScene* PlayerSceneManager::FindSceneByName(const QueltStr& name) const
{
    const bool hasFolder = name.find('/') != QueltStr::npos;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        const QueltStr& sceneName = m_Scenes[i]->GetName();
        if (hasFolder)
        {
            if (StrICmp(sceneName, name) == 0)
                return m_Scenes[i];
            continue;
        }
        const size_t slash = sceneName.rfind('/');
        const char* last = sceneName.c_str() + (slash == QueltStr::npos ? 0 : slash + 1);
        if (StrICmp(last, name.c_str()) == 0)
            return m_Scenes[i];
    }
    return nullptr;
}

// Appends to out. Handles without a record are dropped, so positions in out need not line up with
// those in handles.
void PlayerSceneManager::GetScenes(const dynamic_array<int>& handles, dynamic_array<QueltScene*>& out)
{
    for (size_t i = 0; i < handles.size(); ++i)
        if (QueltScene* scene = GetScene(handles[i]))
            out.push_back(scene);
}

// Takes in scenes that are still loading as well, so the result can be longer than
// GetLoadedSceneCount suggests. Existing entries in out are kept.
void PlayerSceneManager::GetLoadedScenes(dynamic_array<QueltScene*>& out)
{
    out.reserve(out.size() + m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->GetLoadingState() != QueltScene::kNotLoaded)
            out.push_back(m_Scenes[i]);
}

// Compares addresses without following the pointer, so the argument may name a record that is no
// longer held.
bool PlayerSceneManager::IsSceneRecord(const QueltScene* scene) const
{
    if (scene == nullptr)
        return false;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == scene)
            return true;
    return false;
}

// The transform's scene pointer is handed out only if it is one of this manager's records;
// otherwise the answer is null.
QueltScene* PlayerSceneManager::GetSceneOfTransform(const Transform& transform) const
{
    QueltScene* scene = transform.GetScene();
    return IsSceneRecord(scene) ? scene : nullptr;
}

// ---- Activation and integration ----

void PlayerSceneManager::ActivateScene(QueltScene& scene)
{
    // Checks neither the loading state nor whether the scene is already active; SetActiveScene
    // does that for its callers. The previous scene may be null.
    QueltScene* previous = m_ActiveScene;
    m_ActiveScene = &scene;
    // Published before the callback, so that listeners to activeSceneChanged already find the new
    // scene's managers in the context.
    MakeLevelManagersGlobal(scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, &scene);
}

// False also means that the scene was active already, so it is not by itself a sign of failure.
bool PlayerSceneManager::SetActiveScene(QueltScene& scene)
{
    if (!scene.IsLoaded() || m_ActiveScene == &scene)
        return false;
    ActivateScene(scene);
    return true;
}

void PlayerSceneManager::EndIntegrateMainThread()
{
    // Read before the base class call, which ends the integration that this getter reports on.
    QueltScene* scene = GetSceneIntegratingOnMainThread();
    RuntimeSceneManager::EndIntegrateMainThread();
    if (scene == nullptr)
        return;
    // Has to precede SetActiveScene, which refuses a scene that is not loaded. An additive load
    // leaves an existing active scene in place.
    scene->SetLoadingState(QueltScene::kLoaded);
    if (m_ActiveScene == nullptr)
        SetActiveScene(*scene);
}

// ---- Creation and loading ----

QueltScene* PlayerSceneManager::CreateRecord(const QueltStr& path, const QueltStr& sharedAssetsPath,
                                             const QueltGUID& guid, int buildIndex)
{
    // The manager owns the record from here on, and FreeRecord deletes it. Setting the loading
    // state is left to the caller.
    QueltScene* scene = QUELT_NEW(QueltScene, kMemSceneManager)(path, sharedAssetsPath, guid, buildIndex);
    m_Scenes.push_back(scene);
    return scene;
}

QueltScene* PlayerSceneManager::CreateScene()
{
    QueltScene* scene = CreateRecord(QueltStr(), QueltStr(), QueltGUID(), -1);
    // With an empty queue, ExtractLevelManagers finds nothing to adopt and produces default
    // managers. The scene then counts as loaded at once, without any operation, but is not made
    // active here.
    AwakeFromLoadQueue none(kMemTempAlloc);
    ExtractLevelManagers(*scene, none);
    scene->SetLoadingState(QueltScene::kLoaded);
    return scene;
}

void PlayerSceneManager::PrepareNewBootstrapScene()
{
    QueltScene* scene = CreateScene();
    if (m_ActiveScene != scene)
        ActivateScene(*scene);
}

AsyncOperation* PlayerSceneManager::LoadSceneAsync(const QueltStr& scenePath, const QueltStr& sceneFile,
                                                   const QueltStr& sharedAssetsPath, const QueltGUID& guid,
                                                   int buildIndex, LoadingMode mode, bool mustCompleteNextFrame,
                                                   QueltScene*& outScene)
{
    QueltScene* scene = CreateRecord(scenePath, sharedAssetsPath, guid, buildIndex);
    // Handed out before the operation is queued, so the caller can refer to the scene while it is
    // still loading. The returned operation carries a reference to release, as LoadScene does.
    outScene = scene;
    return LoadSceneAsyncInto(*scene, sceneFile, mode, mustCompleteNextFrame);
}

AsyncOperation* PlayerSceneManager::LoadSceneAsyncInto(QueltScene& scene, const QueltStr& sceneFile, LoadingMode mode,
                                                       bool mustCompleteNextFrame)
{
    LoadSceneOperation* operation =
        QUELT_NEW(LoadSceneOperation, kMemSerialization)(&scene, sceneFile, mode, mustCompleteNextFrame);
    // Marked before queueing, so the record already counts as loading when the operation gets to
    // run. UnloadScene refuses such a record, and UnloadAllScenesWithoutDestroyingGameObjects
    // keeps it.
    scene.SetLoadingState(QueltScene::kLoading);
    GetPreloadManager().QueueOperation(operation);
    // Queued behind the load, for single mode only. The reference returned by CreateAndQueue is
    // not needed here and is dropped at once.
    if (mode == kLoadSingle)
        UnloadUnusedAssetsOperation::CreateAndQueue(1)->Release();
    return operation;
}

QueltScene* PlayerSceneManager::LoadScene(const QueltStr& scenePath, const QueltStr& sceneFile,
                                          const QueltStr& sharedAssetsPath, const QueltGUID& guid, int buildIndex,
                                          LoadingMode mode)
{
    QueltScene* scene = nullptr;
    AsyncOperation* operation =
        LoadSceneAsync(scenePath, sceneFile, sharedAssetsPath, guid, buildIndex, mode, true, scene);
    // Waits for the whole queue, not just this load, so operations queued earlier are completed
    // here too.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    return scene;
}

// ---- Unloading and merging ----

void PlayerSceneManager::DestroyLevelManagers(QueltScene& scene)
{
    for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
    {
        // IDToPointer rather than Dereference, which could load a manager merely to destroy it.
        // The slot is zeroed even when no object is found, so later passes see it as empty.
        if (Object* manager = Object::IDToPointer(scene.GetLevelManagerInstanceID(k)))
            DestroyObjectHighLevel(manager);
        scene.SetLevelManagerInstanceID(k, 0);
    }
}

// True means that the scene is unloaded on return, including when it was so before. The record
// itself stays in the list; UnloadAndRemoveScene also frees it.
bool PlayerSceneManager::UnloadScene(QueltScene* scene)
{
    if (!IsSceneRecord(scene))
        return false;
    if (scene->GetLoadingState() == QueltScene::kNotLoaded)
        return true;
    if (scene->GetLoadingState() == QueltScene::kLoading)
        return false;

    // With one scene loaded and another still loading the count is 1, so the loaded one cannot be
    // unloaded yet.
    if (GetLoadedSceneCount() == 1)
    {
        WarningString(Format("Unloading the last scene %s(build index: %d), is not supported. Please use "
                             "SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                             scene->GetPath().c_str(), scene->GetBuildIndex())
                          .c_str());
        return false;
    }

    // The first other loaded scene in list order takes over before anything is destroyed, so its
    // level managers replace this scene's in the context before DestroyLevelManagers runs.
    if (m_ActiveScene == scene)
    {
        for (size_t i = 0; i < m_Scenes.size(); ++i)
            if (m_Scenes[i] != scene && m_Scenes[i]->IsLoaded())
            {
                SetActiveScene(*m_Scenes[i]);
                break;
            }
    }

    SceneRootList& roots = scene->GetRoots();
    while (!roots.empty())
    {
        // The head is fetched anew each round, because destroying one object can change the list.
        SceneRootNode* first = roots.First();
        Quelt::GameObject* gameObject = first->owner->GetGameObjectPtr();
        if (gameObject != nullptr)
            DestroyObjectHighLevel(gameObject);
        // A root that destruction left in the list would loop forever.
        if (!roots.empty() && roots.First() == first)
        {
            // The node is still linked, so it is taken out by hand, and its scene pointer is
            // cleared so that it does not go on naming this record.
            first->Unlink();
            first->scene = nullptr;
        }
    }

    // Sent after the roots are gone but while the record still has its managers and its loaded
    // state, so a listener can look the handle up with GetScene.
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->GetHandle());
    DestroyLevelManagers(*scene);
    scene->SetLoadingState(QueltScene::kNotLoaded);
    return true;
}

// On success the record is deleted and the caller's pointer must not be used again. A record that
// is not loaded passes UnloadScene without work and is simply removed.
bool PlayerSceneManager::UnloadAndRemoveScene(QueltScene* scene)
{
    if (!UnloadScene(scene))
        return false;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i] == scene)
        {
            // Leaves the list before it is freed, so m_Scenes never holds a deleted record.
            m_Scenes.erase(m_Scenes.begin() + i);
            break;
        }
    FreeRecord(scene);
    return true;
}

void PlayerSceneManager::UnloadAllScenesWithoutDestroyingGameObjects()
{
    // Notified in a pass of its own, while all records still exist, so listeners can look up any
    // scene.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        if (m_Scenes[i]->IsLoaded())
            GlobalCallbacks::Get().sceneUnloaded.Invoke(m_Scenes[i]->GetHandle());

    // Records still loading are moved to the front and the others freed. From A loaded, B loading,
    // C loaded, B goes to index 0, kept ends at 1 and the list shrinks to B alone.
    size_t kept = 0;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        QueltScene* scene = m_Scenes[i];
        if (scene->GetLoadingState() == QueltScene::kLoading)
        {
            m_Scenes[kept++] = scene;
            continue;
        }
        if (scene->IsLoaded())
        {
            DestroyLevelManagers(*scene);
            // The roots are only detached, so their game objects live on without a scene list.
            scene->UnlinkAllRoots();
        }
        FreeRecord(scene);
    }
    m_Scenes.resize_uninitialized(kept);
    // With no active scene, the next one to finish integrating is activated by
    // EndIntegrateMainThread.
    m_ActiveScene = nullptr;
}

void PlayerSceneManager::MergeScenes(QueltScene& source, QueltScene& destination)
{
    if (&source == &destination)
        return;
    SceneRootList& roots = source.GetRoots();
    while (!roots.empty())
    {
        SceneRootNode* node = roots.First();
        // Unlinking removes the head from the source list, which is what lets the loop end, and
        // frees the node to join the destination's list.
        node->Unlink();
        destination.AddRootTransform(*node->owner);
    }
    // The source has no roots left, so unloading it destroys its level managers but none of the
    // moved objects. If it was active, the first other loaded scene takes over, which need not be
    // the destination.
    UnloadAndRemoveScene(&source);
}

// Clears the pointers to the record held by kept roots and by m_ActiveScene before deleting it.
// Removing it from m_Scenes is the caller's part.
void PlayerSceneManager::FreeRecord(QueltScene* scene)
{
    ForgetRecordInDontDestroyOnLoadRoots(scene);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    QUELT_DELETE(scene, kMemSceneManager);
}

void PlayerSceneManager::ForgetRecordInDontDestroyOnLoadRoots(const QueltScene* scene)
{
    // The roots left their lists but still name the record they came from.
    for (size_t i = 0; i < m_DontDestroyOnLoadRoots.size(); ++i)
    {
        Quelt::GameObject* gameObject =
            dynamic_cast<Quelt::GameObject*>(Object::IDToPointer(m_DontDestroyOnLoadRoots[i]));
        Transform* transform = gameObject ? gameObject->QueryComponentTransform() : nullptr;
        if (transform == nullptr)
            continue;
        // Only detached nodes are cleared. One that was linked again, say by
        // MoveGameObjectToScene, belongs to a scene's list and is left alone.
        SceneRootNode& node = transform->GetSceneRootNode();
        if (!node.IsLinked() && node.scene == scene)
            node.scene = nullptr;
    }
}

// ---- What the scripts call ----

AsyncOperation* PlayerSceneManager::LoadSceneForScript(const QueltStr& sceneName, int buildIndex, bool additive,
                                                       bool mustCompleteNextFrame, QueltScene** outScene)
{
    SceneLoadPaths paths;
    // When the paths cannot be resolved, no record is created and outScene is left untouched.
    if (!ResolveSceneLoadPaths(sceneName, buildIndex, paths))
        return nullptr;
    QueltScene* scene = nullptr;
    AsyncOperation* operation =
        LoadSceneAsync(paths.scenePath, paths.sceneFile, paths.sharedAssetsPath, QueltGUID(), paths.buildIndex,
                       additive ? kLoadAdditive : kLoadSingle, mustCompleteNextFrame, scene);
    // An index of -1 means the scene was asked for by name. The record takes that name as the
    // caller wrote it, so FindSceneByName finds it under the same spelling.
    if (buildIndex == -1)
        scene->SetName(sceneName);
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

QueltScene* PlayerSceneManager::CreateSceneForScript(const QueltStr& name)
{
    // A record in any loading state blocks the name, and case is ignored: with "Levels/Town"
    // present, creating "town" returns null.
    if (FindSceneByName(name) != nullptr)
        return nullptr;
    QueltScene* scene = CreateScene();
    scene->SetName(name);
    return scene;
}

bool PlayerSceneManager::MoveGameObjectToScene(Quelt::GameObject& gameObject, QueltScene& destination)
{
    Transform* transform = gameObject.QueryComponentTransform();
    // Only root objects can move, since a child belongs to its parent's hierarchy. A destination
    // that is still loading is accepted.
    if (transform == nullptr || transform->GetParent() != nullptr || !IsSceneRecord(&destination) ||
        destination.GetLoadingState() == QueltScene::kNotLoaded)
        return false;
    Transform::UnlinkFromSceneRoots(*transform);
    destination.AddRootTransform(*transform);
    return true;
}

// ---- DontDestroyOnLoad ----

bool PlayerSceneManager::DontDestroyOnLoad(Object& object)
{
    Quelt::GameObject* gameObject = nullptr;
    if (object.IsDerivedFrom(ClassID(GameObject)))
        gameObject = static_cast<Quelt::GameObject*>(&object);
    else if (object.IsDerivedFrom(ClassID(Component)))
        gameObject = static_cast<Quelt::Component&>(object).GetGameObjectPtr();

    Transform* transform = gameObject ? gameObject->QueryComponentTransform() : nullptr;
    // A game object without a transform passes, as it has no parent to check. A component without
    // a game object gets the warning.
    if (gameObject == nullptr || (transform != nullptr && transform->GetParent() != nullptr))
    {
        WarningStringObject("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.",
                            object.GetInstanceID());
        return false;
    }
    // Kept as an ID rather than a pointer, so that CollectDontDestroyOnLoadObjects can notice when
    // the object is gone. Repeated calls add the ID again, which does not change the collected
    // set.
    m_DontDestroyOnLoadRoots.push_back(gameObject->GetInstanceID());
    // Once out of the scene's root list, the object is not reached by the loop in UnloadScene that
    // destroys roots.
    if (transform != nullptr)
        Transform::UnlinkFromSceneRoots(*transform);
    return true;
}

void PlayerSceneManager::CollectDontDestroyOnLoadObjects(std::set<int>& out)
{
    out.clear();
    // One collector serves all roots, so objects shared between them are visited once.
    ReferenceCollector collector(out);
    for (size_t i = 0; i < m_DontDestroyOnLoadRoots.size();)
    {
        const int id = m_DontDestroyOnLoadRoots[i];
        if (Object::IDToPointer(id) == nullptr)
        {
            // A dead entry is overwritten by the last one and i stays put, so the moved ID is
            // tested next. From 5, 9, 7 with 9 gone, the list becomes 5, 7 and index 1 now tests
            // 7. The order of the roots is not kept.
            m_DontDestroyOnLoadRoots[i] = m_DontDestroyOnLoadRoots.back();
            m_DontDestroyOnLoadRoots.resize_uninitialized(m_DontDestroyOnLoadRoots.size() - 1);
            continue;
        }
        collector.CollectFrom(id);
        ++i;
    }
}

// ---- Level managers ----

void PlayerSceneManager::ExtractLevelManagers(QueltScene& scene, AwakeFromLoadQueue& queue)
{
    // Old IDs are forgotten without destroying their objects, so a scene that already has managers
    // needs DestroyLevelManagers first.
    for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
        scene.SetLevelManagerInstanceID(k, 0);

    const size_t count = queue.GetItemCount(AwakeFromLoadQueue::kManagersQueue);
    for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
    {
        const int classID = LevelManagerClassID(k);
        if (classID == -1)
            continue;
        for (size_t i = 0; i < count; ++i)
        {
            const AwakeFromLoadQueue::Item& item = queue.GetItem(AwakeFromLoadQueue::kManagersQueue, i);
            if (item.classID != classID)
                continue;
            // The first manager of a class keeps the slot; later ones are reported and ignored.
            if (scene.GetLevelManagerInstanceID(k) != 0)
            {
                ErrorStringObject(
                    Format("Multiple managers are loaded of type: %s", Object::ClassIDToString(classID)).c_str(),
                    item.instanceID);
                continue;
            }
            // An item without an object, or of another kind, leaves the slot at 0, and the pass
            // below fills it with a default manager.
            if (item.object != nullptr && item.object->IsDerivedFrom(ClassID(LevelGameManager)))
                scene.SetLevelManagerInstanceID(k, item.instanceID);
        }
    }

    // Fills the gaps, so that activating this scene can replace the previous scene's managers in
    // the context. A slot stays empty if it has no class or if nothing could be produced.
    for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
    {
        const int classID = LevelManagerClassID(k);
        if (classID == -1 || scene.GetLevelManagerInstanceID(k) != 0)
            continue;
        Object* manager = Object::Produce(classID, 0, kMemBaseObject, kCreateObjectDefault);
        if (manager == nullptr)
            continue;
        // Default values are set before AwakeFromLoad, so the manager wakes up with them in place.
        manager->Reset();
        manager->AwakeFromLoad(kAwakeDefault);
        manager->SetName(Object::ClassIDToString(classID));
        scene.SetLevelManagerInstanceID(k, manager->GetInstanceID());
    }
}

void PlayerSceneManager::MakeLevelManagersGlobal(QueltScene& scene)
{
    // A slot that resolves to no object leaves the context entry as it was.
    for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
        if (Object* manager = PPtrBase::Dereference(scene.GetLevelManagerInstanceID(k)))
            SetManagerInContext(ManagerContext::kSceneSettings + k, manager);
}

bool PlayerSceneManager::IsLevelManagerOwnedByScene(GameManager* manager)
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
        {
            const int id = m_Scenes[i]->GetLevelManagerInstanceID(k);
            // Zero marks an empty slot and is skipped without being resolved.
            if (id != 0 && PPtrBase::Dereference(id) == manager)
                return true;
        }
    return false;
}

void PlayerSceneManager::MarkLevelManagersAsUsed(GarbageCollectorThreadState& state)
{
    // Covers inactive scenes too: the context holds one set of managers at a time, while the
    // records refer to theirs only by instance ID.
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        for (int k = 0; k < QueltScene::kLevelManagerCount; ++k)
            MarkObjectDependency(m_Scenes[i]->GetLevelManagerInstanceID(k), state);
}

// ---- Facts for the layers below ----

int PlayerSceneManager::GetSceneHandle(const QueltScene& scene) const
{
    return scene.GetHandle();
}
int PlayerSceneManager::GetSceneBuildIndex(const QueltScene& scene) const
{
    return scene.GetBuildIndex();
}
QueltStr PlayerSceneManager::GetSceneSharedAssetsPath(const QueltScene& scene) const
{
    return scene.GetSharedAssetsPath();
}

void PlayerSceneManager::SceneRoots::AddRootTransform(QueltScene* scene, Transform& transform)
{
    // With no scene given, the transform is left out of any root list and no error is raised.
    if (scene != nullptr)
        scene->AddRootTransform(transform);
}

// ---- The instance ----

PlayerSceneManager* GetPlayerSceneManagerPtr()
{
    return gPlayerSceneManager;
}

PlayerSceneManager& GetPlayerSceneManager()
{
    // For callers that need the manager to exist; GetPlayerSceneManagerPtr is the form to use
    // where it may be absent.
    QUELT_ASSERT(gPlayerSceneManager != nullptr);
    return *gPlayerSceneManager;
}

void CreatePlayerSceneManager()
{
    // A repeated call keeps the existing manager and its scenes.
    if (gPlayerSceneManager != nullptr)
        return;
    gPlayerSceneManager = QUELT_NEW(PlayerSceneManager, kMemSceneManager)();
    SetRuntimeSceneManager(gPlayerSceneManager);
    SetISceneRoots(&gPlayerSceneManager->GetSceneRootsService());
}

void ReleasePlayerSceneManager()
{
    if (gPlayerSceneManager == nullptr)
        return;
    // Each service is cleared only if it still refers to this manager, so one installed in the
    // meantime stays. This comes before the delete because the roots service is part of the
    // manager.
    if (GetISceneRoots() == &gPlayerSceneManager->GetSceneRootsService())
        SetISceneRoots(nullptr);
    if (GetRuntimeSceneManagerPtr() == gPlayerSceneManager)
        SetRuntimeSceneManager(nullptr);
    QUELT_DELETE(gPlayerSceneManager, kMemSceneManager);
    // Reset after the delete, so a later CreatePlayerSceneManager builds a new instance and a
    // second release does nothing.
    gPlayerSceneManager = nullptr;
}
