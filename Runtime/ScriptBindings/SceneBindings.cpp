/*
 * Carries out the script calls on scenes and on asynchronous operations. Scripts hold a scene as
 * an integer handle, which is looked up in the player scene manager when a call needs the scene,
 * so no scene pointer is kept between calls. Calls that only read a scene by its handle answer
 * with a neutral value when there is none, while calls that change scenes mostly raise a script
 * exception. An operation is held differently: its managed object stores the native pointer in
 * "m_Ptr" together with one reference, which InternalDestroy gives back.
 */
#include "Runtime/ScriptBindings/SceneBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/SceneManager/PlayerSceneManager.h"
#include "Runtime/Player/SceneManager/QueltScene.h"
#include "Runtime/Serialization/AsyncOperation.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Gives null for handle 0, for a missing manager and for a handle the manager does not find, so
// callers have one case to test before they use the scene.
QueltScene* SceneOf(int handle)
{
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    return handle != 0 && manager ? manager->GetScene(handle) : nullptr;
}

// The result is a native copy of the managed string. It has to be gone before anything raises, as
// CreateScene below shows, because a raise would leave it unfreed.
QueltStr Text(ScriptingStringPtr string)
{
    return ICallString(string).AsUTF8();
}

// A search that finds nothing thus reaches the script as handle 0, an invalid scene, and not as an
// exception.
int HandleOf(const QueltScene* scene)
{
    return scene ? scene->GetHandle() : 0;
}
} // namespace

ScriptingObjectPtr NewManagedAsyncOperation(AsyncOperation* operation, ScriptingClassPtr klass)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = Scripting::NewManagedObject(klass ? klass : GetCoreScriptingClasses().AsyncOperation);
    if (managed == nullptr)
    {
        // The managed object would have owned the caller's reference. Without one, the reference
        // must be given back here, or the operation would never be freed.
        operation->Release();
        return nullptr;
    }
    // Looked up in the base class even when klass is derived from it, since a derived object keeps
    // the field in the same place.
    MonoClassField* field = Scripting::FindFieldByName(GetCoreScriptingClasses().AsyncOperation, "m_Ptr");
    gMono.mono_field_set_value(managed, field, &operation);
    return managed;
}

namespace AsyncOperationICalls
{
void InternalDestroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Called by the finalizer thread, also while a domain reload on the main
    // thread clears and rebuilds the class cache: the object's own class
    // (an operation or a request derived from it) holds the field.
    MonoClassField* field = Scripting::FindFieldByName(gMono.mono_object_get_class(self), "m_Ptr");
    if (field == nullptr)
        return;
    AsyncOperation* operation = nullptr;
    gMono.mono_field_get_value(self, field, &operation);
    if (operation == nullptr)
        return;
    // Cleared before the release, so a second call on the same object finds null and returns. The
    // reference is given back once only.
    AsyncOperation* none = nullptr;
    gMono.mono_field_set_value(self, field, &none);
    operation->Release();
}

namespace
{
// Main thread: the class cache is there. A request derived from the handle
// keeps the field where the base class has it.
AsyncOperation& OperationOf(ScriptingObjectPtr self)
{
    // Stays null for a null object just as for an empty field, so both end in the same exception.
    AsyncOperation* operation = nullptr;
    if (self != nullptr)
    {
        MonoClassField* field = Scripting::FindFieldByName(GetCoreScriptingClasses().AsyncOperation, "m_Ptr");
        gMono.mono_field_get_value(self, field, &operation);
    }
    // The raise does not come back, so the dereference below is reached only with an operation.
    if (operation == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *operation;
}
} // namespace

bool get_isDone(ScriptingObjectPtr self)
{
    return OperationOf(self).IsDone();
}

float get_progress(ScriptingObjectPtr self)
{
    return OperationOf(self).GetProgress();
}

int get_priority(ScriptingObjectPtr self)
{
    return OperationOf(self).GetPriority();
}

void set_priority(ScriptingObjectPtr self, int priority)
{
    // Logged before the handle is looked at: a released handle logs it too.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    OperationOf(self).SetPriority(priority);
}

bool get_allowSceneActivation(ScriptingObjectPtr self)
{
    return OperationOf(self).GetAllowSceneActivation();
}

void set_allowSceneActivation(ScriptingObjectPtr self, bool allow)
{
    OperationOf(self).SetAllowSceneActivation(allow);
}
} // namespace AsyncOperationICalls

namespace SceneManagerICalls
{
int get_sceneCount()
{
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    return manager ? manager->GetSceneCount() : 0;
}

int get_sceneCountInBuildSettings()
{
    return GetBuildSettings().GetSceneCount();
}

void INTERNAL_CALL_GetActiveScene(int* out)
{
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    // No active scene reads as the invalid handle.
    *out = manager ? HandleOf(manager->GetActiveScene()) : 0;
}

void INTERNAL_CALL_GetSceneAt(int index, int* out)
{
    // Without a manager the count is 0 and every index raises, so the manager is fetched below
    // only when it exists. With three scenes, 0 to 2 pass while -1 and 3 raise.
    const int count = get_sceneCount();
    if (index < 0 || index >= count)
        Scripting::RaiseOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *out = GetPlayerSceneManager().GetSceneAt(index).GetHandle();
}

bool INTERNAL_CALL_SetActiveScene(const int* handle)
{
    QueltScene* scene = SceneOf(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    // Only kNotLoaded is refused here, whereas MergeScenes demands kLoaded. A scene in any other
    // state goes on to the manager, whose own answer is returned.
    if (scene->GetLoadingState() == QueltScene::kNotLoaded)
        Scripting::RaiseArgumentException(
            "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
    return GetPlayerSceneManager().SetActiveScene(*scene);
}

void INTERNAL_CALL_GetSceneByPath(ScriptingStringPtr path, int* out)
{
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    *out = manager ? HandleOf(manager->FindSceneByPath(Text(path))) : 0;
}

void INTERNAL_CALL_GetSceneByName(ScriptingStringPtr name, int* out)
{
    PlayerSceneManager* manager = GetPlayerSceneManagerPtr();
    *out = manager ? HandleOf(manager->FindSceneByName(Text(name))) : 0;
}

// A new name returns from inside the inner block. Whatever comes after that block has therefore
// failed, either on an empty name or on one already taken.
void INTERNAL_CALL_CreateScene(ScriptingStringPtr name, int* out)
{
    if (name == nullptr)
        Scripting::RaiseArgumentNullException("The input scene name cannot be null");
    // The name's copy is freed before anything raises (a raise runs no
    // destructor); a name already taken is copied onto the stack.
    char taken[kRaiseMessageSize];
    taken[0] = '\0';
    // The failure is carried out of the block as plain data, since the name's copy no longer
    // exists when the exception is raised.
    bool empty = false;
    {
        const QueltStr text = Text(name);
        empty = text.empty();
        if (!empty)
        {
            PlayerSceneManager& manager = GetPlayerSceneManager();
            if (manager.FindSceneByName(text) == nullptr)
            {
                *out = HandleOf(manager.CreateSceneForScript(text));
                return;
            }
            // A name longer than the buffer is cut and still ends in a zero, so the message may
            // show a shortened name.
            snprintf(taken, sizeof(taken), "%s", text.c_str());
        }
    }
    if (empty)
        Scripting::RaiseArgumentException("The input scene name cannot be empty");
    Scripting::RaiseArgumentException("Scene with name \"%s\" already exists", taken);
}

void INTERNAL_CALL_MergeScenes(const int* source, const int* destination)
{
    // The destination is checked in full before the source. When both handles are bad, the script
    // is told about the destination.
    QueltScene* to = SceneOf(*destination);
    if (to == nullptr)
        Scripting::RaiseArgumentException("DestinationScene is invalid");
    if (to->GetLoadingState() != QueltScene::kLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    QueltScene* from = SceneOf(*source);
    if (from == nullptr)
        Scripting::RaiseArgumentException("Source scene is invalid");
    if (from->GetLoadingState() != QueltScene::kLoaded)
        Scripting::RaiseArgumentException("Source scene is not loaded");
    // This comes after the checks, so merging a scene into itself quietly succeeds only when that
    // scene is loaded. The manager is never given the same scene twice.
    if (from == to)
        return;
    GetPlayerSceneManager().MergeScenes(*from, *to);
}

void INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr gameObject, const int* handle)
{
    QueltScene* scene = SceneOf(*handle);
    if (scene == nullptr)
        Scripting::RaiseArgumentException("Destination scene is not valid");
    if (scene->GetLoadingState() == QueltScene::kNotLoaded)
        Scripting::RaiseArgumentException("Destination scene is not loaded");
    // Resolved after the scene checks, so a bad scene is reported before a bad object.
    Quelt::GameObject& go = ScriptBindings::Self<Quelt::GameObject>(gameObject);
    // A child goes where its parent is, so only an object whose transform has no parent can change
    // scenes by itself.
    Transform* transform = go.QueryComponentTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
        Scripting::RaiseArgumentException("Gameobject is not a root in a scene");
    GetPlayerSceneManager().MoveGameObjectToScene(go, *scene);
}

ScriptingObjectPtr LoadSceneAsyncNameIndexInternal(ScriptingStringPtr sceneName, int buildIndex, bool isAdditive,
                                                   bool mustCompleteNextFrame)
{
    // The operation's reference passes straight to the managed object, so nothing is released
    // here. Without an operation the script gets null.
    AsyncOperation* operation =
        GetPlayerSceneManager().LoadSceneForScript(Text(sceneName), buildIndex, isAdditive, mustCompleteNextFrame);
    return NewManagedAsyncOperation(operation);
}

bool UnloadSceneNameIndexInternal(ScriptingStringPtr sceneName, int buildIndex)
{
    PlayerSceneManager& manager = GetPlayerSceneManager();
    // A build index of -1 selects the search by name. With any other index the name is not read at
    // all.
    QueltScene* scene =
        buildIndex == -1 ? manager.FindSceneByName(Text(sceneName)) : manager.FindSceneByBuildIndex(buildIndex);
    // False covers both a scene that was not found and one the manager did not unload.
    return scene != nullptr && manager.UnloadAndRemoveScene(scene);
}
} // namespace SceneManagerICalls

namespace SceneICalls
{
bool IsValidInternal(int handle)
{
    return SceneOf(handle) != nullptr;
}

bool GetIsLoadedInternal(int handle)
{
    QueltScene* scene = SceneOf(handle);
    return scene && scene->GetLoadingState() == QueltScene::kLoaded;
}

// A result of -1 does not prove the handle invalid: a scene created by a script has no build index
// and gives -1 as well. IsValidInternal tells them apart.
int GetBuildIndexInternal(int handle)
{
    QueltScene* scene = SceneOf(handle);
    return scene ? scene->GetBuildIndex() : -1;
}

// Null means that there is no scene, while a scene without a path gives an empty string.
ScriptingStringPtr GetPathInternal(int handle)
{
    QueltScene* scene = SceneOf(handle);
    return scene ? ScriptBindings::NewString(scene->GetPath().c_str()) : nullptr;
}

ScriptingStringPtr GetNameInternal(int handle)
{
    QueltScene* scene = SceneOf(handle);
    return scene ? ScriptBindings::NewString(scene->GetName().c_str()) : nullptr;
}

int GetRootCountInternal(int handle)
{
    // A handle that names no scene has no roots.
    QueltScene* scene = SceneOf(handle);
    return scene ? scene->GetRootCount() : 0;
}

// Fills the script's list by writing its internal fields from native code. The previous contents
// are replaced, not added to.
void GetRootGameObjectsInternal(int handle, ScriptingObjectPtr list)
{
    Scripting::RaiseIfNull(list);
    // Checked before the roots are gathered: a raise would leak their list.
    ScriptingClassPtr listClass = Scripting::GetObjectClass(list);
    MonoClassField* itemsField = Scripting::FindFieldByName(listClass, "_items");
    MonoClassField* sizeField = Scripting::FindFieldByName(listClass, "_size");
    MonoClassField* versionField = Scripting::FindFieldByName(listClass, "_version");
    if (!itemsField || !sizeField || !versionField)
        Scripting::RaiseArgumentException("The result list must be a List<GameObject>.");
    std::vector<Quelt::GameObject*> roots;
    // A handle without a scene leaves roots empty, so the list ends up with size 0 and nothing
    // raises. Nodes without an owner or a game object are left out.
    if (QueltScene* scene = SceneOf(handle))
        for (SceneRootNode* node = scene->GetRoots().First(); node != scene->GetRoots().End(); node = node->next)
            if (Quelt::GameObject* go = node->owner ? node->owner->GetGameObjectPtr() : nullptr)
                roots.push_back(go);

    ScriptingArrayPtr items = nullptr;
    gMono.mono_field_get_value(list, itemsField, &items);
    // The list's array grows to hold every root, so a short one loses none
    // and no root is written past its end.
    if (items == nullptr || size_t(Scripting::GetArrayLength(items)) < roots.size())
    {
        // The new array takes its element class from the old one; when there is no old array to
        // ask, GameObject is used. Nothing is copied over, because the loop below writes every
        // slot. Four roots and an array of two give a new array of four, while an array of eight
        // is kept.
        ScriptingClassPtr elementClass = items ? gMono.mono_class_get_element_class(gMono.mono_object_get_class(
                                                     reinterpret_cast<ScriptingObjectPtr>(items)))
                                               : Scripting::ClassForClassID(ClassID(GameObject));
        items = Scripting::NewManagedArray(elementClass, sizeof(void*), roots.size());
        // Mono takes a reference field's new value as the object itself, but the integer fields
        // below by the address of the value.
        gMono.mono_field_set_value(list, itemsField, items);
    }
    for (size_t i = 0; i < roots.size(); ++i)
        Scripting::SetArrayElementObject(items, i, Scripting::ScriptingWrapperFor(roots[i]));
    // A List enumerator compares this number with the one it started from. Raising it makes a
    // running foreach fail instead of going on over replaced contents.
    int32_t version = 0;
    gMono.mono_field_get_value(list, versionField, &version);
    ++version;
    gMono.mono_field_set_value(list, versionField, &version);
    // The array may be longer than the number of roots, so the size is what tells the script how
    // many entries count.
    int32_t size = int32_t(roots.size());
    gMono.mono_field_set_value(list, sizeField, &size);
}

// The handle is not looked at; the answer is the same for a valid scene and for none.
bool GetIsDirtyInternal(int)
{
    return false;
}
} // namespace SceneICalls
