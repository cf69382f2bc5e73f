#pragma once
// Tests: the physics kit running on the recording fake, with a physics
// manager in its context slot, for one test; the kit the process had (the
// Bullet one) comes back afterwards. A fake body records what the manager
// does to it. Main thread.

#include "Compat/PhysicsKit/RecordingKit.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectModelTestSetUp.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class RecordingKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        m_SavedManager = GetManagerPtrFromContext(ManagerContext::kPhysicsManager);
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        m_WasRunning = IsPhysicsKitRunning();
        CleanupPhysics();
        // The class initialisations of the player's start-up that the
        // object model's test set-up leaves out.
        PhysicMaterial::InitializeClass();
        PhysicsKit::SetPhysicsKit(&kit);
        if (StartKit())
            InitializePhysics();
    }
    void TearDown() override
    {
        if (manager != nullptr)
        {
            SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
            DestroySingleObject(manager);
        }
        CleanupPhysics();
        PhysicsKit::SetPhysicsKit(nullptr);
        if (m_WasRunning)
            InitializePhysics();
        SetManagerInContext(ManagerContext::kPhysicsManager, m_SavedManager);
    }
    // Whether SetUp starts the kit.
    virtual bool StartKit() { return true; }

    PhysicsManager& MakeManager()
    {
        manager = static_cast<PhysicsManager*>(
            Object::Produce(ClassID(PhysicsManager), 0, kMemBaseObject, kCreateObjectDefault));
        manager->Reset();
        SetManagerInContext(ManagerContext::kPhysicsManager, manager);
        manager->AwakeFromLoad(kAwakeDefault);
        return *manager;
    }
    // For tests of scenes on Bullet: the recording kit's manager goes, the
    // process's own kit starts again and a fresh manager is made over it.
    void RunOnTheBulletKit()
    {
        SetManagerInContext(ManagerContext::kPhysicsManager, nullptr);
        DestroySingleObject(manager);
        manager = nullptr;
        CleanupPhysics();
        PhysicsKit::SetPhysicsKit(nullptr);
        InitializePhysics();
        MakeManager();
    }
    PhysicsKit::RecordingScene& Scene() { return *kit.LastScene(); }

    PhysicsKit::RecordingKit kit;
    PhysicsManager* manager = nullptr;

private:
    Object* m_SavedManager = nullptr;
    bool m_WasRunning = false;
};

// A body for the manager's lists: a dynamic fake actor and the poses and
// messages it was given.
class FakeBody : public PhysicsBody
{
public:
    PhysicsKit::Actor* GetKitActor() const override { return actor; }
    int GetInterpolationMode() const override { return interpolation; }
    int GetConstraints() const override { return constraints; }
    void ApplyConstraints() override { ++constraintsApplied; }
    bool GetPoseFromTransform() const override { return poseFromTransform; }
    void SetTransformPose(const Vector3f& p, const Quaternionf& r, bool notify) override
    {
        position = p;
        rotation = r;
        notified = notify;
        ++poses;
    }
    void SendVelocityChange(const Vector3f& v) override { velocity = v; }

    PhysicsKit::Actor* actor = nullptr;
    int interpolation = kNoInterpolation;
    int constraints = 0;
    int constraintsApplied = 0;
    bool poseFromTransform = false;
    Vector3f position, velocity;
    Quaternionf rotation;
    bool notified = false;
    int poses = 0;
};
