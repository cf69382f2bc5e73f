// Feeds arbitrary bytes to the physics manager, a physic material, a rigid
// body or a primitive collider as its stored form: the first byte picks the
// class (below 16: even the manager, odd the material; from 16 on, by
// (byte - 16) % 8: a body, a box, a sphere or a capsule, the colliders alone
// or on a body of their own), the second the reader (0 native, 1
// byte-swapping, 2 tolerant over the class's own type tree), the rest is the
// object. What was read is then used the way the filter, the scripts or the
// simulation use it, and written back; bodies and colliders are put on a game
// object and stepped, and nothing that is not a number may reach the kit.
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void UseManager(PhysicsManager& manager)
{
    for (int a = -1; a <= 32; ++a)
        for (int b : {-1, 0, 7, 31, 32})
            (void)manager.GetIgnoreLayerCollision(a, b);
    for (uint32_t a = 0; a < 256; a += 37)
        (void)manager.LayersIgnored(a, 255 - a);
    if (!std::isfinite(manager.GetGravity().x) || !std::isfinite(manager.GetGravity().y) ||
        !std::isfinite(manager.GetGravity().z))
        std::abort();
    if (manager.GetSolverIterationCount() < 1 || manager.GetSolverIterationCount() > 100)
        std::abort();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(manager, again, 0);
}

void UseMaterial(PhysicMaterial& material)
{
    if (!std::isfinite(material.GetDynamicFriction()) || !std::isfinite(material.GetStaticFriction()) ||
        !std::isfinite(material.GetBounciness()))
        std::abort();
    const int combine = material.GetFrictionCombine() | material.GetBounceCombine();
    if (combine < 0 || combine > 3)
        std::abort();
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(material, again, 0);
}
bool FiniteVec(const PhysicsKit::Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every actor of the scene and every shape on them: poses, geometry and
// masses are numbers.
void CheckKitScene(PhysicsKit::Scene& scene)
{
    const uint32_t types = PhysicsKit::kListStatic | PhysicsKit::kListDynamic;
    std::vector<PhysicsKit::Actor*> actors(scene.getNbActors(types));
    actors.resize(scene.getActors(types, actors.data(), uint32_t(actors.size()), 0));
    for (PhysicsKit::Actor* actor : actors)
    {
        const PhysicsKit::Pose pose = actor->getGlobalPose();
        if (!FiniteVec(pose.p) || std::isnan(pose.q.x) || std::isnan(pose.q.w))
            std::abort();
        if (actor->getType() == PhysicsKit::kActorDynamic &&
            (std::isnan(actor->getMass()) || std::isnan(actor->getLinearDamping()) ||
             std::isnan(actor->getAngularDamping()) || !FiniteVec(actor->getLinearVelocity())))
            std::abort();
        std::vector<PhysicsKit::Shape*> shapes(actor->getNbShapes());
        shapes.resize(actor->getShapes(shapes.data(), uint32_t(shapes.size()), 0));
        for (PhysicsKit::Shape* shape : shapes)
        {
            const PhysicsKit::Geometry& g = shape->getGeometry();
            if (std::isnan(g.radius) || std::isnan(g.halfHeight) || std::isnan(g.halfExtents.x) ||
                std::isnan(g.halfExtents.y) || std::isnan(g.halfExtents.z))
                std::abort();
            const PhysicsKit::Pose local = shape->getLocalPose();
            if (!FiniteVec(local.p))
                std::abort();
        }
    }
}

// The component on a game object (with a body first when asked), awakened
// as after loading, stepped a few times, then taken off again.
template <class T> void UseComponent(T& component, bool onBody)
{
    PhysicsKit::Scene* scene = GetPhysicsScene();
    if (scene == nullptr)
        std::abort();
    Quelt::GameObject& go = CreateGameObject("Fuzzed");
    Rigidbody* body = nullptr;
    if (onBody)
    {
        body = static_cast<Rigidbody*>(Object::Produce(ClassID(Rigidbody), 0, kMemBaseObject, kCreateObjectDefault));
        body->Reset();
        go.AddComponentInternal(body);
        body->AwakeFromLoad(kAwakeDefault);
    }
    component.CheckConsistency();
    go.AddComponentInternal(&component);
    component.AwakeFromLoad(kDidLoadThreaded);
    for (int i = 0; i < 3; ++i)
    {
        StepKitSceneWithJobHelp(*scene, 0.02f, GetMainCompletionTask());
        CheckKitScene(*scene);
    }
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(component, again, 0);
    component.Deactivate(Quelt::kDeactivateToRemoveComponent);
    component.MainThreadCleanup();
    Quelt::GameObject::RemoveComponentFromGameObjectInternal(component);
    DestroyObjectHighLevel(&go);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    // The bodies and colliders step in a main scene of their own.
    if (!IsPhysicsKitRunning())
        InitializePhysics();
    if (GetPhysicsScene() == nullptr)
        CreatePhysicsScene(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] >= 16)
    {
        const int kind = (data[0] - 16) % 8;
        const bool onBody = kind >= 4;
        switch (kind % 4)
        {
        case 0:
            fuzzing::ReadAndUseObject<Rigidbody>(data + 1, size - 1, [](Rigidbody& b) { UseComponent(b, false); });
            break;
        case 1:
            fuzzing::ReadAndUseObject<BoxCollider>(data + 1, size - 1,
                                                   [onBody](BoxCollider& c) { UseComponent(c, onBody); });
            break;
        case 2:
            fuzzing::ReadAndUseObject<SphereCollider>(data + 1, size - 1,
                                                      [onBody](SphereCollider& c) { UseComponent(c, onBody); });
            break;
        default:
            fuzzing::ReadAndUseObject<CapsuleCollider>(data + 1, size - 1,
                                                       [onBody](CapsuleCollider& c) { UseComponent(c, onBody); });
            break;
        }
    }
    else if (data[0] % 2 == 0)
        fuzzing::ReadAndUseObject<PhysicsManager>(data + 1, size - 1, UseManager);
    else
        fuzzing::ReadAndUseObject<PhysicMaterial>(data + 1, size - 1, UseMaterial);
    return 0;
}
