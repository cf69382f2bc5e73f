// Feeds arbitrary bytes to the player as a scene file: written as a file,
// loaded whole through the persistent manager (every object read, registered
// and awoken together, as a scene load does), then used as the frames use a
// scene: each game object checked, deactivated and activated again (its
// components woken beside one another), asked for the component of every
// class it lists (the answer must be of that class), its particle systems
// simulated (they read their renderer), and destroyed with its components.
// Linked with every subsystem, so that every class a scene may hold is there.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Utilities/StaticInitCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/Remapper.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/FileSystem.h"
#include "Tests/Support/FuzzInputFile.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace
{
bool gLastInputOpened = false;

// As the player's start-up, without the managed runtime and with the null
// device. Once per process.
const char* SetUpProcess()
{
    static const char* path = []
    {
        InitializeMainThreadMemory();
        ExecuteStaticInitCallbacks();
        RegisterAllClassCallbacks();
        Object::InitializeAllClasses();
        Quelt::GameObject::InitializeMessageIdentifiers();
        InitializeManagerContext();
        Object::CallInitializeClass();
        Object::CallPostInitializeClass();
        Quelt::GameObject::InitializeMessageHandlers();
        if (!IsFileSystemCreated())
            CreateFileSystem();
        if (!IsGfxDeviceCreated())
            SetGfxDevice(CreateNullGfxDevice());
        return fuzzing::MakeInputFile("quelt-scenefuzz", "level0");
    }();
    return path;
}

// What a scene's frames rely on: every entry's component is of the class the
// entry names, so a query for that class gives a component of it.
void UseGameObject(Quelt::GameObject& go)
{
    go.CheckConsistency();
    go.SetSelfActive(false);
    go.SetSelfActive(true);
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        const int classID = go.GetComponentClassIDAtIndex(i);
        Quelt::Component* found = go.QueryComponentImplementation(classID);
        if (found == nullptr || !found->IsDerivedFrom(classID))
            abort();
    }
    if (ParticleSystem* system = go.QueryComponent<ParticleSystem>())
        system->Simulate(0.1f, true);
}

// Everything the load made, game objects first with their components, as a
// scene unload destroys them.
void DestroyLoaded(int highest)
{
    for (int id = 2; id <= highest; id += 2)
        if (Object* object = Object::IDToPointer(id))
            if (object->IsDerivedFrom(ClassID(GameObject)))
                DestroyObjectHighLevel(object);
    for (int id = 2; id <= highest; id += 2)
        if (Object* object = Object::IDToPointer(id))
            DestroySingleObject(object);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetUpProcess();
    return 0;
}

// For the regression runner: whether the last input loaded as a file.
extern "C" int QueltFuzzLastInputOpened()
{
    return gLastInputOpened ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = SetUpProcess();
    fuzzing::WriteInputFile(path, data, size);

    // A fresh manager and read thread an input (releasing the manager ends
    // its read thread).
    CreateAsyncReadManager();
    CreatePersistentManager();
    PersistentManager& manager = GetPlayerPersistentManager();
    gLastInputOpened = manager.LoadFileCompletely(QueltStr(path)) == 0;
    const int highest = manager.GetRemapper().GetHighestInstanceID();
    std::vector<int> gameObjects;
    for (int id = 2; id <= highest; id += 2)
        if (Object* object = Object::IDToPointer(id); object != nullptr && object->IsDerivedFrom(ClassID(GameObject)))
            gameObjects.push_back(id);
    // Looked up again each time: using one may destroy another.
    for (int id : gameObjects)
        if (Object* object = Object::IDToPointer(id))
            UseGameObject(*static_cast<Quelt::GameObject*>(object));
    DestroyLoaded(highest);
    ReleasePersistentManager();
    unlink(path);
    return 0;
}
