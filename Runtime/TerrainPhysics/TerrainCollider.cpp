/*
 * Builds a static height field shape from terrain data and gives the terrain's trees their own
 * static collision shapes. Create is the centre: it clears the old state, checks its
 * preconditions, makes the height field, links the collider to the heightmap and then, in a
 * playing world, adds the trees. A new data ID and the heightmap's rebuild callback both lead back
 * to it, while Cleanup undoes it. Tree shapes copy filter data and offsets from the terrain's
 * shape, so that shape must exist first. The rest ties the class to the module manager, the
 * scripting calls and the message system.
 */
#include "Runtime/TerrainPhysics/TerrainCollider.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirement.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ITerrainManager.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleManager.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Terrain/TerrainData.h"

#include <cmath>
#include <cstdio>
#include <vector>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(TerrainCollider)

namespace
{
class TerrainPhysics final : public ITerrainPhysics
{
public:
    // With null data the component is still added and has no shape until SetTerrainData gives it
    // an ID. With data, the shape is built before this returns, because SetTerrainData calls
    // Create.
    void CreateTerrainCollider(Quelt::GameObject& gameObject, TerrainData* data) override
    {
        Quelt::Component* component = AddComponentByName(gameObject, "TerrainCollider", nullptr);
        if (data != nullptr && component != nullptr)
            static_cast<TerrainCollider*>(component)->SetTerrainData(data->GetInstanceID());
    }
};

Quelt::GameObject* ResolvePrefab(const TreePrototype& prototype)
{
    return prototype.prefab.Get();
}

// Appends depth first, an object's own colliders before those of its children. Disabled and
// inactive ones are included; CollectTreeShapes filters them out.
void CollectColliders(Transform& transform, std::vector<Collider*>& out)
{
    Quelt::GameObject& go = transform.GetGameObject();
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Quelt::Component* component = go.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(ClassID(Collider)))
            out.push_back(static_cast<Collider*>(component));
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectColliders(transform.GetChild(i), out);
}
} // namespace

TerrainCollider::TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_EnableTreeColliders(true), m_TreeActors(kMemTerrainPhysics),
      m_InverseHeightmapSize(1, 1, 1)
{
    // The node carries a plain pointer and a static function, so the heightmap can ask for a
    // rebuild without knowing this class.
    m_HeightmapNode.owner = this;
    m_HeightmapNode.rebuild = &TerrainCollider::Rebuild;
}

TerrainCollider::~TerrainCollider()
{
    // Frees only the array of pointers. The actors and their shapes are released by
    // ReleaseTreeActors, which Cleanup runs.
    m_TreeActors.clear_dealloc();
}

void TerrainCollider::InitializeClass()
{
    SetTerrainColliderInverseSizeFunction(
        [](const Collider& collider, Vector3f& inverse)
        {
            // False leaves the output untouched, so the caller can tell a collider that is no
            // terrain from a terrain of inverse size 0.
            if (!collider.IsDerivedFrom(ClassID(TerrainCollider)))
                return false;
            inverse = static_cast<const TerrainCollider&>(collider).GetInverseHeightmapSize();
            return true;
        });
    Quelt::GameObject::RegisterMessageHandler(
        ClassID(TerrainCollider), kTerrainChanged,
        [](Object* receiver, int, MessageData& data)
        {
            // Only an exact kAssetDestroyed is acted on. Other change values are ignored here;
            // height edits arrive through the heightmap node instead.
            if (uint32_t(data.GetInt()) == kAssetDestroyed)
                static_cast<TerrainCollider*>(receiver)->Cleanup();
        },
        kMessageParameterInt);
}

void TerrainCollider::Rebuild(void* owner)
{
    static_cast<TerrainCollider*>(owner)->Create(nullptr);
}

void TerrainCollider::MainThreadCleanup()
{
    // The node is a member of this object, so it must leave the heightmap's list before the object
    // goes, or the list would point into freed memory.
    UnlinkFromHeightmap();
    Collider::MainThreadCleanup();
}

void TerrainCollider::UnlinkFromHeightmap()
{
    if (m_HeightmapNode.IsLinked())
        m_HeightmapNode.Unlink();
}

void TerrainCollider::SetIsTrigger(bool)
{
    WarningStringObject("TerrainColliders can no longer act as triggers since Quelt 5.0", GetInstanceID());
}

TerrainData* TerrainCollider::GetTerrainData() const
{
    // The stored ID may resolve to nothing or to an object of another class, so the class is
    // checked before the cast. Callers must expect null.
    Object* object = PPtrBase::Dereference(m_TerrainData.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(ClassID(TerrainData)) ? static_cast<TerrainData*>(object)
                                                                            : nullptr;
}

void TerrainCollider::SetTerrainData(int terrainDataID)
{
    // Setting the same ID again does not rebuild. A caller that needs a fresh shape for unchanged
    // data has to call Create.
    if (terrainDataID == m_TerrainData.GetInstanceID())
        return;
    m_TerrainData.SetInstanceID(terrainDataID);
    Create(nullptr);
}

ShapeFrame TerrainCollider::GetShapeWorldFrame(const Transform& transform) const
{
    // The height field never turns with the transform.
    ShapeFrame frame;
    frame.position = transform.GetPosition();
    return frame;
}

void TerrainCollider::Create(const Rigidbody* ignoredBody)
{
    // Runs before the checks, so a collider that fails one of them, such as a disabled one, ends
    // up with no shape, no tree actors and no link, not with stale ones.
    Cleanup();
    TerrainData* data = GetTerrainData();
    Quelt::GameObject* go = GetGameObjectPtr();
    if (data == nullptr || go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    ITerrainManager* manager = GetITerrainManager();
    if (manager == nullptr)
        return;
    Heightmap& heightmap = data->GetHeightmap();
    PhysicsKit::HeightField* field = manager->GetPhysicsHeightfield(heightmap);
    if (field == nullptr)
        return;
    // An axis of size 0 gets the inverse 0 instead of infinity. A terrain 64 wide gets 1/64, which
    // turns an offset of 32 into the coordinate 0.5.
    const Vector3f size = manager->GetHeightmapSize(heightmap);
    m_InverseHeightmapSize =
        Vector3f(size.x != 0 ? 1 / size.x : 0, size.y != 0 ? 1 / size.y : 0, size.z != 0 ? 1 / size.z : 0);
    PhysicsKit::Geometry geometry;
    geometry.type = PhysicsKit::kGeometryHeightField;
    geometry.heightField = field;
    geometry.heightScale = heightmap.GetScale().y / 32766.0f;
    // Rows run along x and columns along z. Swapping the two would mirror the terrain across its
    // diagonal.
    geometry.rowScale = heightmap.GetScale().x;
    geometry.columnScale = heightmap.GetScale().z;
    FinishCreate(geometry, ignoredBody);
    if (m_Shape != nullptr)
    {
        // A node sits in one list at a time, so it is detached before it is added. It is linked
        // only when a shape was made; a collider without one gets no rebuild calls from the
        // heightmap.
        UnlinkFromHeightmap();
        heightmap.AddCollider(m_HeightmapNode);
    }
    // Has to follow FinishCreate, since AddTreeShapes reads m_Shape. Outside a playing world the
    // terrain has its height field but no tree actors.
    if (m_Shape != nullptr && m_EnableTreeColliders && Quelt::GameObject::IsWorldPlaying())
        CreateTreeColliders();
}

void TerrainCollider::Cleanup()
{
    Collider::Cleanup();
    ReleaseTreeActors();
    UnlinkFromHeightmap();
}

void TerrainCollider::ReleaseTreeActors()
{
    // The kit's actors own no shapes: the tree shapes made for an actor go
    // with it.
    for (PhysicsKit::Actor* actor : m_TreeActors)
    {
        if (actor == nullptr)
            continue;
        // The shapes are read out before the actor is released, because the actor's list is the
        // only record of them. The second resize trims the list to the number really returned.
        std::vector<PhysicsKit::Shape*> shapes(actor->getNbShapes());
        shapes.resize(actor->getShapes(shapes.data(), uint32_t(shapes.size()), 0));
        for (PhysicsKit::Shape* shape : shapes)
            shape->release();
        actor->release();
    }
    // Leaves an empty array, so a second call does nothing. Cleanup can therefore run repeatedly.
    m_TreeActors.clear_dealloc();
}

void TerrainCollider::TransformChanged(int flags)
{
    Collider::TransformChanged(flags);
    // UpdatePoses dereferences m_Shape, so a collider without a shape must stop here.
    if (m_Shape != nullptr)
        UpdatePoses();
}

void TerrainCollider::UpdatePoses()
{
    const Vector3f position = GetOwnTransform().GetPosition();
    // One pose serves the terrain and each tree actor, because tree shapes hold their offsets from
    // the terrain's origin in their local poses. Moving the terrain therefore needs no change to
    // any shape.
    const PhysicsKit::Pose pose = ToKitPose(position, Quaternionf::identity());
    if (PhysicsKit::Actor* actor = m_Shape->getActor())
        actor->setGlobalPose(pose, true);
    for (PhysicsKit::Actor* actor : m_TreeActors)
        if (actor != nullptr)
            actor->setGlobalPose(pose, true);
}

// Turns one prefab into records that its trees share, so the hierarchy is walked once per
// prototype and not once per tree. The records keep raw collider pointers and must not outlive the
// build that collected them.
void TerrainCollider::CollectTreeShapes(Quelt::GameObject* prefab, std::vector<TreeShape>& out) const
{
    out.clear();
    if (prefab == nullptr)
        return;
    Transform* root = prefab->QueryComponentTransform();
    if (root == nullptr)
        return;
    std::vector<Collider*> colliders;
    CollectColliders(*root, colliders);
    Vector3f rootPosition;
    Quaternionf rootRotation;
    root->GetPositionAndRotation(rootPosition, rootRotation);
    const Quaternionf inverseRoot = Inverse(rootRotation);
    for (Collider* collider : colliders)
    {
        // Tests the object's own active flag, not that of its parents.
        if (!collider->GetEnabled() || !collider->GetGameObject().IsSelfActive())
            continue;
        const int classID = collider->GetClassID();
        // AddTreeShapes treats whatever is neither box nor sphere as a capsule, so no other class
        // may get past this test. An unsupported collider is skipped with a warning, and the
        // prefab's other colliders still count.
        if (classID != ClassID(BoxCollider) && classID != ClassID(SphereCollider) &&
            classID != ClassID(CapsuleCollider))
        {
            char message[256];
            std::snprintf(message, sizeof(message), "TerrainCollider: %s is not supported on terrain at the moment.",
                          collider->GetClassName());
            WarningStringObject(message, prefab->GetInstanceID());
            continue;
        }
        const ShapeFrame frame = collider->GetShapeWorldFrame(collider->GetGameObject().GetComponent<Transform>());
        TreeShape shape;
        shape.classID = classID;
        shape.collider = collider;
        // Expresses the collider relative to the prefab's root, so the place where the prefab
        // itself stands drops out. With an unrotated root at (5, 0, 0), a collider at (6, 0, 0) is
        // stored as (1, 0, 0).
        shape.position = RotateVectorByQuat(inverseRoot, frame.position - rootPosition);
        shape.rotation = inverseRoot * frame.rotation;
        shape.layer = int(collider->GetGameObject().GetLayer());
        out.push_back(shape);
    }
}

// Creates one kit shape per record for a single tree and attaches it to the cell's actor. On
// false, shapes attached earlier stay on the actor, and the caller must release them.
bool TerrainCollider::AddTreeShapes(PhysicsKit::Actor& actor, const std::vector<TreeShape>& shapes,
                                    const TreeInstance& tree, bool rotate, const Vector3f& local,
                                    PhysicsKit::Material* material)
{
    // Width scales both x and z, height only y.
    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    // LOD trees render turned by the instance's rotation: their shapes turn
    // with them.
    const Quaternionf turn = rotate && std::isfinite(tree.rotation)
                                 ? Quaternionf(0, std::sin(tree.rotation * 0.5f), 0, std::cos(tree.rotation * 0.5f))
                                 : Quaternionf::identity();
    for (const TreeShape& record : shapes)
    {
        PhysicsKit::Geometry geometry;
        if (record.classID == ClassID(BoxCollider))
        {
            geometry.type = PhysicsKit::kGeometryBox;
            geometry.halfExtents =
                ToKitVec(static_cast<const BoxCollider*>(record.collider)->GetScaledHalfExtents(scale));
        }
        else if (record.classID == ClassID(SphereCollider))
        {
            geometry.type = PhysicsKit::kGeometrySphere;
            geometry.radius = static_cast<const SphereCollider*>(record.collider)->GetScaledRadius(scale);
        }
        else
        {
            float radius = 0, height = 0;
            static_cast<const CapsuleCollider*>(record.collider)->GetScaledRadiusAndHeight(radius, height, scale);
            geometry.type = PhysicsKit::kGeometryCapsule;
            geometry.radius = radius;
            geometry.halfHeight = height * 0.5f;
        }
        PhysicsKit::Shape* shape = GetPhysicsSDK()->createShape(
            geometry, &material, material != nullptr ? 1 : 0,
            PhysicsKit::kShapeSimulation | PhysicsKit::kShapeSceneQuery | PhysicsKit::kShapeVisualization);
        if (shape == nullptr)
            return false;
        const Vector3f offset(record.position.x * tree.widthScale, record.position.y * tree.heightScale,
                              record.position.z * tree.widthScale);
        // The offset is scaled first, then turned about the tree's foot, then moved to the tree's
        // place on the terrain. Adding the place before turning would swing the tree around the
        // terrain's origin.
        shape->setLocalPose(ToKitPose(RotateVectorByQuat(turn, offset) + local, turn * record.rotation));
        PhysicsKit::FilterData simulation = m_Shape->getSimulationFilterData();
        PhysicsKit::FilterData query = m_Shape->getQueryFilterData();
        // Replaces only the low byte with the prefab collider's layer and keeps the terrain's
        // other bits: 0x1203 with layer 8 becomes 0x1208.
        simulation.word0 = (simulation.word0 & ~0xFFu) | uint32_t(record.layer & 0xFF);
        query.word0 = (query.word0 & ~0xFFu) | uint32_t(record.layer & 0xFF);
        shape->setSimulationFilterData(simulation);
        shape->setQueryFilterData(query);
        shape->setContactOffset(m_Shape->getContactOffset());
        // Shares the terrain shape's user data, so a hit on a tree leads to the same owner as a
        // hit on the ground.
        shape->userData = m_Shape->userData;
        actor.attachShape(*shape);
    }
    return true;
}

void TerrainCollider::CreateTreeColliders()
{
    TerrainData* data = GetTerrainData();
    PhysicsKit::Physics* physics = GetPhysicsSDK();
    if (data == nullptr || physics == nullptr)
        return;
    TreeDatabase& trees = data->GetTreeDatabase();
    const Vector3f size = data->GetHeightmap().GetSize();
    const std::vector<TreePrototype>& prototypes = trees.GetTreePrototypes();
    std::vector<std::vector<TreeShape>> shapes(prototypes.size());
    bool any = false;
    for (size_t i = 0; i < prototypes.size(); ++i)
    {
        CollectTreeShapes(ResolvePrefab(prototypes[i]), shapes[i]);
        // Without a single usable shape the function returns before the grid is allocated, and
        // m_TreeActors stays empty.
        any = any || !shapes[i].empty();
    }
    if (!any)
        return;
    const std::vector<TreeInstance>& instances = trees.GetInstances();
    const size_t n = instances.size();
    // The ceiling of sqrt(n / 64): in float, adding 0.99999994 to an exact
    // root rounds up to the next integer (64 trees would take 2 x 2).
    const int g = n == 0 ? 0 : int(std::ceil(std::sqrt(double(n) / 64.0)));
    if (g == 0)
        return;
    // Cells start as null and get an actor only when a tree falls into them, so code that walks
    // the array must skip null entries.
    m_TreeActors.resize_initialized(size_t(g) * size_t(g), nullptr);
    const PhysicsKit::Pose pose = ToKitPose(GetOwnTransform().GetPosition(), Quaternionf::identity());
    PhysicsKit::Material* material = ChooseKitMaterial();
    const std::vector<TreePrototypeData>& kinds = trees.GetPrototypeData();
    for (const TreeInstance& tree : instances)
    {
        // An index outside the prototypes, or a prototype without usable colliders, drops the tree
        // but not the build.
        if (tree.index < 0 || size_t(tree.index) >= shapes.size() || shapes[size_t(tree.index)].empty())
            continue;
        // A tree that is nowhere gets no shape (its pose would not be finite).
        if (!std::isfinite(tree.position.x) || !std::isfinite(tree.position.y) || !std::isfinite(tree.position.z))
            continue;
        // NaN positions land in cell 0 instead of reaching the conversion.
        auto cellOf = [g](float v)
        {
            const float f = float(g) * v;
            return f >= 0 ? (f < float(g * g) ? int(f) : g * g) : 0;
        };
        int cell = cellOf(tree.position.x) + g * cellOf(tree.position.z);
        // A tree on the far edge overshoots the grid: with g = 2, x = z = 1 gives 2 + 2 * 2 = 6,
        // which is clamped to the last cell, 3.
        cell = cell < 0 ? 0 : (cell > g * g - 1 ? g * g - 1 : cell);
        // A reference into the array, so the new actor is stored in its cell at once.
        // ReleaseTreeActors frees that memory, which is why both failure paths return right after
        // it.
        PhysicsKit::Actor*& actor = m_TreeActors[size_t(cell)];
        if (actor == nullptr)
        {
            actor = physics->createRigidStatic(pose);
            if (actor == nullptr)
            {
                ErrorStringObject("Could not create tree colliders. Maybe there are more trees than PhysX can handle?",
                                  GetInstanceID());
                ReleaseTreeActors();
                return;
            }
            if (PhysicsKit::Scene* scene = GetPhysicsScene())
                scene->addActor(*actor);
        }
        // Tree positions are fractions of the terrain's size: (0.25, 0, 0.5) on a 64 x 10 x 64
        // terrain becomes (16, 0, 32).
        const Vector3f local(size.x * tree.position.x, size.y * tree.position.y, size.z * tree.position.z);
        // A prototype without an entry in the prototype data counts as no LOD tree, and its shapes
        // stay unturned.
        const bool lod =
            size_t(tree.index) < kinds.size() && kinds[size_t(tree.index)].kind == TreePrototypeData::kLODTree;
        // One failure removes the tree actors of all cells, so the terrain never keeps half its
        // trees. The height field shape stays.
        if (!AddTreeShapes(*actor, shapes[size_t(tree.index)], tree, lod, local, material))
        {
            ErrorString("Could not create tree colliders. Maybe there are more Trees than PhysX can handle?");
            ReleaseTreeActors();
            return;
        }
    }
}

namespace
{
ScriptingObjectPtr TerrainCollider_get_terrainData(ScriptingObjectPtr self)
{
    return ScriptBindings::WrapperFor(ScriptBindings::Self<TerrainCollider>(self).GetTerrainData());
}
void TerrainCollider_set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr data)
{
    // Goes through SetTerrainData, so a script that assigns different data gets the collider
    // rebuilt within the assignment.
    ScriptBindings::Self<TerrainCollider>(self).SetTerrainData(Scripting::GetInstanceIDFromScriptingWrapper(data));
}

void RegisterTerrainPhysicsInternalCalls()
{
    Scripting::RegisterInternalCall("QueltEngine.TerrainCollider::get_terrainData",
                                    reinterpret_cast<const void*>(&TerrainCollider_get_terrainData));
    Scripting::RegisterInternalCall("QueltEngine.TerrainCollider::set_terrainData",
                                    reinterpret_cast<const void*>(&TerrainCollider_set_terrainData));
}

void RegisterTerrainPhysicsClasses(ClassRegistrationContext&)
{
    RegisterInitializeClassCallback(ClassID(TerrainCollider), &TerrainCollider::RegisterClass,
                                    &TerrainCollider::InitializeClass, nullptr, nullptr);
}

void SetupTerrainPhysics()
{
    SetITerrainPhysics(QUELT_NEW(TerrainPhysics, kMemTerrainPhysics)());
}

void CleanupTerrainPhysics()
{
    // Deletes with the label that SetupTerrainPhysics allocated with. Clearing the interface
    // afterwards keeps later callers from reaching the deleted object and makes a second cleanup
    // harmless.
    if (ITerrainPhysics* physics = GetITerrainPhysics())
        QUELT_DELETE(physics, kMemTerrainPhysics);
    SetITerrainPhysics(nullptr);
}
} // namespace

void RegisterModule_TerrainPhysics()
{
    ModuleManager& manager = ModuleManager::Get();
    manager.AddRegisterClassesCallback(&RegisterTerrainPhysicsClasses);
    manager.AddRegisterICallsCallback(&RegisterTerrainPhysicsInternalCalls);
    manager.AddSetupCallback(&SetupTerrainPhysics);
    manager.AddCleanupAllModulesCallback(&CleanupTerrainPhysics);
}
