/*
 * Holds the module-wide kit objects and runs them from start-up through each simulation step to
 * shut-down. The state struct and the callback objects are shared by all functions here: start-up
 * fills the struct in dependency order, the scene functions replace its scenes, and shut-down
 * empties it. During a step the kit passes tasks to the dispatcher, which queues them as engine
 * jobs, while the calling thread runs jobs too until the completion task reports the end. A scene
 * rebuild keeps the foundation, physics object and cooking and swaps only what belongs to the
 * scenes.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CollisionFiltering.h"
#include "Runtime/Physics/Contacts.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Vehicles.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <atomic>
#include <thread>

namespace
{
// Kit errors that the engine drops: debug and performance warnings.
constexpr uint32_t kErrorLevel = 0xFFFFFF7D;

// The two flags record whether extensions and the vehicle SDK really started, so that shut-down
// closes only what was opened. The pointers are null before start-up and after clean-up.
struct ModuleState
{
    PhysicsKit::Foundation* foundation = nullptr;
    PhysicsKit::Physics* physics = nullptr;
    PhysicsKit::Scene* scene = nullptr;
    PhysicsKit::Scene* clothScene = nullptr;
    PhysicsKit::Cooking* cooking = nullptr;
    PhysicsKit::Material* defaultMaterial = nullptr;
    bool extensions = false;
    bool vehicles = false;
};

ModuleState gState;
// The kit keeps hold of the dispatcher, allocator and error callback it is given, so they have
// static storage and outlive the kit objects.
PhysicsCpuDispatcher gDispatcher;
PhysicsAllocatorCallback gAllocator;
PhysicsErrorCallback gErrors;
// The main and the cloth step have separate completion tasks, so the done flag of one says nothing
// about the other.
PhysicsCompletionTask gMainCompletion;
PhysicsCompletionTask gClothCompletion;

// Only logs; execution goes on, so a caller that can't continue has to return by itself.
void LogFatal(const char* message)
{
    ErrorString(message);
}

// Job entry for one kit task. The release must follow run, and the task must not be touched after
// it, since the kit may then reuse or free it.
void RunKitTask(void* userData)
{
    PhysicsKit::Task* task = static_cast<PhysicsKit::Task*>(userData);
    task->run();
    task->release();
}

// Every registered PhysicMaterial, for the release and re-creation of their
// kit materials around a scene rebuild and at shut-down.
void FindPhysicMaterials(dynamic_array<Object*>& out)
{
    // Without type information for PhysicMaterial there is nothing to search for, and the list
    // stays as the caller passed it.
    if (Object::ClassIDToRTTI(ClassID(PhysicMaterial)) != nullptr)
        Object::FindObjectsOfType(ClassID(PhysicMaterial), out, false);
}
} // namespace

void PhysicsCpuDispatcher::submitTask(PhysicsKit::Task& task)
{
    JobQueue* queue = GetJobQueue();
    if (queue == nullptr)
    {
        // Runs the task before submitTask returns, so work still completes when no queue exists.
        RunKitTask(&task);
        return;
    }
    queue->ScheduleJob(&RunKitTask, &task, JobGroupID(), kNormalJobPriority);
}

uint32_t PhysicsCpuDispatcher::getWorkerCount() const
{
    // Checks for the queue before asking for its thread count. Zero agrees with submitTask, which
    // runs tasks inline in that case.
    return JobQueueExists() ? GetJobQueueThreadCount() : 0;
}

void* PhysicsAllocatorCallback::allocate(size_t size, const char*, const char*, int)
{
    // The kit expects 16-byte aligned blocks for its SIMD data. The label must stay the same as in
    // deallocate.
    return QUELT_MALLOC_ALIGNED(kMemPhysics, size, 16);
}

void PhysicsAllocatorCallback::deallocate(void* ptr)
{
    QUELT_FREE(kMemPhysics, ptr);
}

void PhysicsErrorCallback::reportError(uint32_t code, const char* message, const char* file, int line)
{
    // These two codes are filtered here as well as by the error level set at start-up. Debug info
    // goes to the log as a plain message, and whatever code is left counts as an error.
    if (code == PhysicsKit::kErrorDebugWarning || code == PhysicsKit::kErrorPerfWarning)
        return;
    if (code == PhysicsKit::kErrorDebugInfo)
    {
        DebugStringToFile(message, 0, file, line, kLogModeLog);
        return;
    }
    DebugStringToFile(message, 0, file != nullptr ? file : "", line, kLogModeError);
}

void PhysicsCompletionTask::Prepare(PhysicsKit::Scene& scene)
{
    // Must be cleared before each step, or IsDone would still report the previous one. Relaxed
    // order is enough because the task has not been handed to the kit yet.
    m_Done.store(false, std::memory_order_relaxed);
    m_Scene = &scene;
    setup(scene.getCpuDispatcher());
}

PhysicsKit::Scene* GetPhysicsScene()
{
    return gState.scene;
}
PhysicsKit::Physics* GetPhysicsSDK()
{
    return gState.physics;
}
PhysicsKit::Cooking* GetPhysicsCooking()
{
    return gState.cooking;
}
PhysicsKit::Foundation* GetPhysicsFoundation()
{
    return gState.foundation;
}
PhysicsCpuDispatcher& GetPhysicsCpuDispatcher()
{
    return gDispatcher;
}
bool IsPhysicsKitRunning()
{
    return gState.physics != nullptr;
}
PhysicsCompletionTask& GetMainCompletionTask()
{
    return gMainCompletion;
}
PhysicsCompletionTask& GetClothCompletionTask()
{
    return gClothCompletion;
}
PhysicsKit::Material* GetDefaultKitMaterial()
{
    if (gState.physics == nullptr)
        return nullptr;
    // Asks the kit for one material starting at index 0 instead of using the stored pointer. If
    // the kit reports none written, the result is null.
    PhysicsKit::Material* material = nullptr;
    return gState.physics->getMaterials(&material, 1, 0) == 1 ? material : nullptr;
}

void StepKitSceneWithJobHelp(PhysicsKit::Scene& scene, float elapsed, PhysicsCompletionTask& completion)
{
    // Preparation comes before simulate, which takes the completion task as the one to run when
    // the step ends.
    completion.Prepare(scene);
    NoteFilterInputsBeforeStep();
    scene.simulate(elapsed, &completion);
    // Gives up the caller's own reference only after simulate has received the task; given up
    // earlier, the task could run before the step was attached to it.
    completion.removeReference();
    while (!completion.IsDone())
    {
        // Nothing queued: the step's last task runs on a worker; give way.
        if (!ExecuteOneJobIfQueueExists())
            std::this_thread::yield();
    }
    // Blocks until the results are in. The completion flag alone does not make them current in the
    // scene.
    scene.fetchResults(true);
}

// Needs a running kit, as the physics pointer is used unchecked. Called at start-up and again for
// each rebuild, after the old scene was released.
void CreatePhysicsScene(bool adaptiveForce)
{
    PhysicsKit::Physics& physics = *gState.physics;
    PhysicsKit::SceneDesc desc;
    desc.scale = physics.getToleranceScale();
    desc.gravity = PhysicsKit::Vec3{0.0f, -9.81f, 0.0f};
    desc.cpuDispatcher = &gDispatcher;
    // The engine's own filter decides which pairs collide; the cloth scene uses the kit's default
    // filter instead.
    desc.filterShader = &PhysicsFilterShader;
    desc.filterInputsVersion = FilterInputsVersion();
    // CCD is on in both cases. With adaptiveForce false the second operand is 0, so the flags are
    // exactly kSceneCcd.
    desc.flags = PhysicsKit::kSceneCcd | (adaptiveForce ? PhysicsKit::kSceneAdaptiveForce : 0u);
    gState.scene = physics.createScene(desc);
    if (gState.scene != nullptr)
        gState.scene->setGravity(desc.gravity);
    gState.clothScene = nullptr;
    // The default material outlives a rebuild, so a later call resets it to the same values it was
    // created with: friction 1.0 and 1.0, restitution 0.01.
    if (gState.defaultMaterial == nullptr)
        gState.defaultMaterial = physics.createMaterial(1.0f, 1.0f, 0.01f);
    else
    {
        gState.defaultMaterial->setStaticFriction(1.0f);
        gState.defaultMaterial->setDynamicFriction(1.0f);
        gState.defaultMaterial->setRestitution(0.01f);
    }
    PrepareVehicleRegistry();
    CreateControllerManager();
}

void ReleasePhysicsScene()
{
    // Reports of a scene that goes away name shapes that go with it.
    SimulationEventReceiver& receiver = GetContactReceiver();
    receiver.triggerEvents.clear();
    receiver.collisions.clear();
    receiver.brokenJoints.clear();
    // Both go before the scene, in the reverse of the order in which CreatePhysicsScene set them
    // up.
    ReleaseControllerManager();
    ReleaseVehicleRegistry();
    if (gState.clothScene != nullptr)
    {
        gState.clothScene->fetchResults(false);
        gState.clothScene->release();
        gState.clothScene = nullptr;
    }
    if (gState.scene != nullptr)
    {
        gState.scene->release();
        gState.scene = nullptr;
    }
}

PhysicsKit::Scene* GetClothSceneIfExists()
{
    return gState.clothScene;
}

PhysicsKit::Scene* GetClothScene()
{
    // A failed creation leaves the pointer null, so the next call tries again.
    if (gState.clothScene == nullptr && gState.physics != nullptr)
    {
        PhysicsKit::SceneDesc desc;
        desc.scale = gState.physics->getToleranceScale();
        desc.filterShader = PhysicsKit::GetPhysicsKit().getDefaultFilterShader();
        desc.cpuDispatcher = &gDispatcher;
        gState.clothScene = gState.physics->createScene(desc);
        if (gState.clothScene != nullptr)
        {
            // The manager's gravity applies if there is a manager; otherwise the default of
            // CreatePhysicsScene is used.
            const Vector3f g = GetPhysicsManagerPtr() ? GetPhysicsManagerPtr()->GetGravity() : Vector3f(0, -9.81f, 0);
            gState.clothScene->setGravity(PhysicsKit::Vec3{g.x, g.y, g.z});
        }
    }
    return gState.clothScene;
}

// With release false the scene is only dropped from the state, not released. Either way the next
// GetClothScene makes a new one.
void ForgetClothScene(bool release)
{
    if (release && gState.clothScene != nullptr)
        gState.clothScene->release();
    gState.clothScene = nullptr;
}

void InitializePhysics()
{
    // Lets serialized data with the misspelled field name still load into m_BounceThreshold.
    RegisterAllowNameConversion("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    PhysicsKit::Kit& kit = PhysicsKit::GetPhysicsKit();
    gState.foundation = kit.createFoundation(PhysicsKit::kVersion, gAllocator, gErrors);
    if (gState.foundation == nullptr)
    {
        LogFatal("Couldn't load physics");
        return;
    }
    gState.foundation->setErrorLevel(kErrorLevel);
    PhysicsKit::ToleranceScale scale;
    scale.length = 1.0f;
    scale.mass = 1000.0f;
    scale.speed = 10.0f;
    gState.physics = kit.createPhysics(PhysicsKit::kVersion, *gState.foundation, scale);
    if (gState.physics == nullptr)
    {
        LogFatal("Couldn't load physics");
        // Undoes the first stage, so CleanupPhysics can stop at its null check on the physics
        // object and leave nothing behind.
        gState.foundation->release();
        gState.foundation = nullptr;
        return;
    }
    // A failure here is logged, but start-up goes on; the flag stays false and clean-up skips the
    // closing call.
    gState.extensions = kit.initExtensions(*gState.physics);
    if (!gState.extensions)
        LogFatal("PxInitExtensions failed!");
    PhysicsKit::CookingParams cooking;
    cooking.scale = scale;
    // Both values follow the length scale, the area with its square. At length 1 they are 0.025
    // and 0.06; at length 2 they would be 0.05 and 0.24.
    cooking.skinWidth = 0.025f * scale.length;
    cooking.areaTestEpsilon = 0.06f * scale.length * scale.length;
    cooking.meshSizePerformanceTradeOff = 0.55f;
    gState.cooking = kit.createCooking(PhysicsKit::kVersion, *gState.foundation, cooking);
    gState.vehicles = kit.initVehicleSDK(*gState.physics);
    CreatePhysicsScene(false);
    // The character controller manager is created here once it exists.
    InstallPhysicsPlayerLoopHooks();
    SetRaycastInterface(CreatePhysicsRaycast());
}

void CleanupPhysics()
{
    // The hooks go first, so the player loop can't call into a kit that is being taken down.
    UninstallPhysicsPlayerLoopHooks();
    delete GetRaycastInterface();
    SetRaycastInterface(nullptr);
    if (gState.physics == nullptr)
        return;
    PhysicsKit::Kit& kit = PhysicsKit::GetPhysicsKit();
    // The character controller manager is released here once it exists.
    dynamic_array<Object*> materials(kMemTempAlloc);
    // Kit materials belong to the physics object, so they are given back while it still exists.
    FindPhysicMaterials(materials);
    for (Object* object : materials)
        static_cast<PhysicMaterial*>(object)->ReleaseKitMaterial();
    if (gState.scene != nullptr)
        gState.scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    // The default kit material goes with the kit physics object.
    gState.defaultMaterial = nullptr;
    if (gState.cooking != nullptr)
        gState.cooking->release();
    gState.cooking = nullptr;
    if (gState.extensions)
        kit.closeExtensions();
    gState.extensions = false;
    if (gState.vehicles)
        kit.closeVehicleSDK();
    gState.vehicles = false;
    // The physics object was created on the foundation and goes before it; cooking, extensions and
    // the vehicle SDK are already closed by now.
    gState.physics->release();
    gState.physics = nullptr;
    gState.foundation->release();
    gState.foundation = nullptr;
}

void RebuildPhysicsSceneWithMaterials(bool adaptiveForce)
{
    dynamic_array<Object*> materials(kMemTempAlloc);
    FindPhysicMaterials(materials);
    for (Object* object : materials)
        static_cast<PhysicMaterial*>(object)->ReleaseKitMaterial();
    if (gState.scene != nullptr)
        gState.scene->setSimulationEventCallback(nullptr);
    ReleasePhysicsScene();
    CreatePhysicsScene(adaptiveForce);
    // CreatePhysicsScene does not install the receiver, so the new scene gets it here. The
    // materials awaken last, from the list collected before the release.
    if (gState.scene != nullptr)
        gState.scene->setSimulationEventCallback(GetSimulationEventReceiver());
    for (Object* object : materials)
        object->AwakeFromLoad(kAwakeDefault);
}
