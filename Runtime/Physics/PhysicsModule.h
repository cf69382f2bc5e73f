#pragma once
// The module-wide kit objects and the engine's side of the kit: the CPU
// dispatcher that runs kit tasks as engine jobs, the allocator and error
// callbacks, the completion task of a step, and the start-up and shut-down
// of the kit. The objects live from InitializePhysics to CleanupPhysics
// (class initialisation and clean-up of PhysicsManager); every accessor is
// null outside. Main thread, except the callbacks and the dispatcher, which
// the kit calls from the step's threads.

#include "Compat/PhysicsKit/PhysicsKit.h"

#include <atomic>

class PhysicsCpuDispatcher : public PhysicsKit::CpuDispatcher
{
public:
    // One job on the global job queue per task, no dependency, no fence; the
    // task runs inline when there is no queue.
    void submitTask(PhysicsKit::Task& task) override;
    uint32_t getWorkerCount() const override;
};

class PhysicsAllocatorCallback : public PhysicsKit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* file, int line) override;
    void deallocate(void* ptr) override;
};

class PhysicsErrorCallback : public PhysicsKit::ErrorCallback
{
public:
    void reportError(uint32_t code, const char* message, const char* file, int line) override;
};

// The completion task of one step. done goes true (release) in run, on a job
// thread; the main thread reads it (acquire) while it helps with jobs.
class PhysicsCompletionTask : public PhysicsKit::CountedTask
{
public:
    void run() override { m_Done.store(true, std::memory_order_release); }
    const char* getName() const override { return "Completion Task"; }
    void Prepare(PhysicsKit::Scene& scene);
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    PhysicsKit::Scene* GetScene() const { return m_Scene; }

private:
    std::atomic<bool> m_Done{false};
    PhysicsKit::Scene* m_Scene = nullptr;
};

PhysicsKit::Scene* GetPhysicsScene();
PhysicsKit::Physics* GetPhysicsSDK();
PhysicsKit::Cooking* GetPhysicsCooking();
PhysicsKit::Foundation* GetPhysicsFoundation();
// Index 0 of the kit's material list; null while the kit is not running.
PhysicsKit::Material* GetDefaultKitMaterial();
PhysicsCpuDispatcher& GetPhysicsCpuDispatcher();
bool IsPhysicsKitRunning();

// Start-up and shut-down in the orders the module keeps.
void InitializePhysics();
void CleanupPhysics();
// Builds the main scene (and the default kit material, or resets it).
void CreatePhysicsScene(bool adaptiveForce);
void ReleasePhysicsScene();
// Releases every PhysicMaterial's kit material, rebuilds the main scene and
// awakens the materials again.
void RebuildPhysicsSceneWithMaterials(bool adaptiveForce);
// The player-loop hooks and the after-unload callback.
void InstallPhysicsPlayerLoopHooks();
void UninstallPhysicsPlayerLoopHooks();
// The cloth scene, made on first use; null while the kit is not running.
PhysicsKit::Scene* GetClothScene();
PhysicsKit::Scene* GetClothSceneIfExists();
void ForgetClothScene(bool release);

// One kit step of the scene on the calling thread, which runs queued jobs
// until the step's completion task has run; then fetches the results.
void StepKitSceneWithJobHelp(PhysicsKit::Scene& scene, float elapsed, PhysicsCompletionTask& completion);
PhysicsCompletionTask& GetMainCompletionTask();
PhysicsCompletionTask& GetClothCompletionTask();

// The simulation-event receiver installed on the main scene.
PhysicsKit::SimulationEventCallback* GetSimulationEventReceiver();
