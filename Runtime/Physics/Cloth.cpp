/*
 * Simulates cloth for a skinned mesh: welded mesh vertices become particles of a PhysicsKit cloth,
 * and the simulated positions replace the renderer's skinned ones. Create builds the fabric and
 * the kit cloth and lists the cloth in gClothActors. In a frame, SetSkinningData must hand over
 * poses, constraints and output buffers first, then StepClothSceneActors steps the listed cloths
 * and has ReadBackParticles write the results into those buffers. LateUpdate sets the acceleration
 * and moves the fade along. A null m_KitCloth means no simulation, and setters then only store
 * their values. Script bindings and their name table close the file.
 */
#include "Runtime/Physics/Cloth.h"

#include "Compat/PhysicsKit/ClothKit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Utilities/Rand.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsModuleRegistration.h"
#include "Runtime/Physics/PhysicsQueryBindings.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Player/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(Cloth)

namespace
{
// The largest finite float stands for no limit. Code tests with < against it, so infinity counts
// as unlimited as well, and so does a sum such as this value plus 0.05, which rounds back to it.
constexpr float kUnconstrained = 3.4028235e38f;

// Pointers only, not ownership. Create adds a cloth once its kit cloth exists and
// ReleaseSimulation takes it out before releasing that kit cloth, so a listed cloth is one that
// can be stepped.
std::vector<Cloth*> gClothActors;
// The cloths' own generator for the random acceleration.
Rand gClothRand(1);

// The negated test is there for NaN, which fails every comparison and so lands in the first branch
// instead of being returned as it is. An input of 1.5 is logged and becomes 1.
float ClampPositive(float value)
{
    if (!(value > 0.0f))
    {
        ErrorString("value must be greater than 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// NaN needs its own test because NaN < 0 is false. Out of range input is logged and moved to the
// nearer end: -0.2 gives 0 and 3 gives 1, while 0 and 1 themselves pass unchanged.
float ClampUnit(float value)
{
    if (value < 0.0f || std::isnan(value))
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorString("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// Has no upper limit, so infinity passes; NaN and negative numbers are logged and become 0.
float ClampNonNegative(float value)
{
    if (value < 0.0f || std::isnan(value))
    {
        ErrorString("value must be greater than or equal to 0");
        return 0.0f;
    }
    return value;
}

// The value is unsigned, so 0 is the one input to turn away. It becomes 1, which keeps a rate of
// zero from reaching the kit.
uint32_t ClampFrequency(uint32_t value)
{
    if (value == 0)
    {
        ErrorString("value must be greater than or equal to 1");
        return 1;
    }
    return value;
}

// Carries position and rotation only. Scale has no place in the pose, which is why Create
// multiplies it into the particle positions and SetSkinningData into the constraint radii.
PhysicsKit::Pose PoseOf(const Transform& t)
{
    const Vector3f p = t.GetPosition();
    const Quaternionf q = t.GetRotation();
    PhysicsKit::Pose pose;
    pose.p = PhysicsKit::Vec3{p.x, p.y, p.z};
    pose.q = PhysicsKit::Quat{q.x, q.y, q.z, q.w};
    return pose;
}

// Checks the type before the cast and gives null when the context holds no time manager.
// LateUpdate then works with a time step of 0, which leaves out the drag and halts a timed fade.
const TimeManager* ClothTimeManager()
{
    Object* object = GetManagerPtrFromContext(ManagerContext::kTimeManager);
    return object != nullptr && object->IsDerivedFrom(ClassID(TimeManager)) ? static_cast<TimeManager*>(object)
                                                                            : nullptr;
}

// Does nothing for a cloth that is not listed, so ReleaseSimulation can run any number of times,
// also for a cloth whose Create stopped early.
void ForgetActor(Cloth* cloth)
{
    gClothActors.erase(std::remove(gClothActors.begin(), gClothActors.end(), cloth), gClothActors.end());
}
} // namespace

// These defaults are the same as those in Reset; a change to one list belongs in the other too.
Cloth::Cloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_StretchingStiffness(1.0f), m_BendingStiffness(0.0f), m_UseTethers(true),
      m_UseGravity(true), m_Damping(0.0f), m_ExternalAcceleration(0, 0, 0), m_RandomAcceleration(0, 0, 0),
      m_WorldVelocityScale(0.5f), m_WorldAccelerationScale(1.0f), m_Friction(0.5f), m_CollisionMassScale(0.0f),
      m_UseContinuousCollision(true), m_UseVirtualParticles(true), m_SolverFrequency(120), m_SleepThreshold(0.1f),
      m_BoundsCenter(0, 0, 0), m_BoundsExtent(0, 0, 0), m_LastRootPosition(0, 0, 0), m_LateUpdateNode(this)
{
}

Cloth::~Cloth()
{
    // Deactivation has let go of the renderer; a batch delete may already
    // have freed the game object, so only the kit's objects go here.
    ReleaseSimulation();
}

// Writes the fields directly and not through the setters, so a living kit cloth keeps its old
// settings until ApplySettings next runs, as it does in AwakeFromLoad.
void Cloth::Reset()
{
    Behaviour::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f(0, 0, 0);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120;
    m_SleepThreshold = 0.1f;
    // A live cloth keeps one (unconstrained) entry per particle.
    m_Coefficients.assign(m_KitCloth != nullptr ? m_ParticleCount : 0u, ClothConstrainCoefficients());
    m_CapsuleColliders.clear();
    m_SphereColliders.clear();
}

// Reading and writing share this one template, so the order of fields and the Align calls after
// the groups of bools hold for both directions. Only settings, coefficients and collider
// references are transferred; the fabric, the kit cloth and the particle data are built again by
// Create.
template <class TransferFunction> void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_StretchingStiffness);
    TRANSFER(m_BendingStiffness);
    TRANSFER(m_UseTethers);
    TRANSFER(m_UseGravity);
    transfer.Align();
    TRANSFER(m_Damping);
    TRANSFER(m_ExternalAcceleration);
    TRANSFER(m_RandomAcceleration);
    TRANSFER(m_WorldVelocityScale);
    TRANSFER(m_WorldAccelerationScale);
    TRANSFER(m_Friction);
    TRANSFER(m_CollisionMassScale);
    TRANSFER(m_UseContinuousCollision);
    TRANSFER(m_UseVirtualParticles);
    transfer.Align();
    TRANSFER(m_SolverFrequency);
    TRANSFER(m_SleepThreshold);
    TRANSFER_WITH_FLAGS(m_Coefficients, TransferMetaFlags(1));
    transfer.Align();
    TRANSFER(m_CapsuleColliders);
    TRANSFER(m_SphereColliders);
}

void Cloth::InitializeClass() {}

// Drops the pointers without releasing any cloth; each cloth releases its own kit objects in
// ReleaseSimulation.
void Cloth::CleanupClass()
{
    gClothActors.clear();
}

void Cloth::AddToManager()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
}

void Cloth::RemoveFromManager()
{
    GetLateBehaviourManager().RemoveBehaviour(m_LateUpdateNode);
}

// The query asks for the exact type, which is what makes the static_cast valid. Callers must
// expect null, both for a cloth without a game object and for an object without such a renderer.
SkinnedMeshRenderer* Cloth::GetRenderer() const
{
    if (GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<SkinnedMeshRenderer*>(
        GetGameObject().QueryComponentExactTypeImplementation(int(ClassID(SkinnedMeshRenderer))));
}

// The bone whose frame the simulation runs in: gravity, accelerations and collider spheres are all
// turned into it. Without a renderer the cloth's own transform takes its place, and without a game
// object the result is null, which callers treat as an identity frame.
Transform* Cloth::GetRootBone() const
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer != nullptr)
        return renderer->GetActualRootBone();
    return GetGameObjectPtr() != nullptr ? QueryComponent<Transform>() : nullptr;
}

// ---- Settings ----

void Cloth::SetStretchingStiffness(float value)
{
    m_StretchingStiffness = ClampPositive(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setStretchStiffness(m_StretchingStiffness);
}

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampUnit(value);
    if (m_KitCloth == nullptr)
        return;
    // Reads the whole bending configuration, changes the stiffness and writes it back, so that its
    // other values stay as the kit has them.
    PhysicsKit::ClothStretchConfig config = m_KitCloth->getStretchConfig(PhysicsKit::kClothBending);
    config.stiffness = m_BendingStiffness;
    m_KitCloth->setStretchConfig(PhysicsKit::kClothBending, config);
}

// The kit takes gravity in the root bone's frame, so the world vector is turned by the inverse of
// the root's rotation. With the root rolled 180 degrees about Z, (0, -9.81, 0) becomes (0, 9.81,
// 0). The rotation is the one at the time of this call. With gravity off, the zero vector is sent,
// which clears what Create set earlier.
void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_KitCloth == nullptr)
        return;
    Vector3f g(0, 0, 0);
    if (m_UseGravity)
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        g = manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
        if (const Transform* root = GetRootBone())
            g = RotateVectorByQuat(Inverse(root->GetRotation()), g);
    }
    m_KitCloth->setGravity(PhysicsKit::Vec3{g.x, g.y, g.z});
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampUnit(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setDampingCoefficient(m_Damping);
}

// Makes no kit call: LateUpdate reads the stored vector each time, adds the random and drag parts,
// and sends the sum.
void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (!(value == m_ExternalAcceleration))
        m_Dirty = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!(value == m_RandomAcceleration))
        m_Dirty = true;
    m_RandomAcceleration = value;
}

// Scales the drag that LateUpdate works out from the root's movement, so there is nothing to pass
// to the kit here.
void Cloth::SetWorldVelocityScale(float value)
{
    if (value != m_WorldVelocityScale)
        m_Dirty = true;
    m_WorldVelocityScale = value;
}

void Cloth::SetWorldAccelerationScale(float value)
{
    // The kit cloth has no inertia scales: kept for it.
    m_WorldAccelerationScale = value;
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampUnit(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClampNonNegative(value);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    ApplyVirtualParticles();
}

// Runs from the setter and, through ApplySettings, at the end of Create, since it needs both the
// kit cloth and the final triangle list. The three weights of a third add up to 1, which puts the
// extra particle at the triangle's centroid.
void Cloth::ApplyVirtualParticles()
{
    if (m_KitCloth == nullptr)
        return;
    // One at the centre of each triangle: its three particles and weight 0.
    const PhysicsKit::Vec3 centre{1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f};
    if (!m_UseVirtualParticles)
    {
        // A count of 0 takes away virtual particles that an earlier call may have set.
        m_KitCloth->setVirtualParticles(0, nullptr, 1, &centre);
        return;
    }
    const size_t triangles = m_Triangles.size() / 3;
    // Four numbers for each triangle: 5 triangles give 20, and triangle 2 fills places 8 to 11.
    // The copy also widens the 16-bit particle indices to the 32 bits the kit call takes.
    std::vector<uint32_t> indices(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        for (size_t k = 0; k < 3; ++k)
            indices[t * 4 + k] = m_Triangles[t * 3 + k];
        indices[t * 4 + 3] = 0;
    }
    m_KitCloth->setVirtualParticles(uint32_t(triangles), indices.data(), 1, &centre);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    m_SolverFrequency = ClampFrequency(value);
    if (m_KitCloth != nullptr)
        m_KitCloth->setSolverFrequency(float(m_SolverFrequency));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClampNonNegative(value);
}

// Copies at most as many entries as the cloth already has, so the array keeps one entry per
// particle; with fewer values the remaining entries stay as they were. SetSkinningData reads the
// new distances the next time it runs.
void Cloth::SetCoefficients(const ClothConstrainCoefficients* values, size_t count)
{
    const size_t n = std::min(count, m_Coefficients.size());
    if (n != 0 && values != nullptr)
        std::memcpy(m_Coefficients.data(), values, n * sizeof(ClothConstrainCoefficients));
}

// Sends each stored value through its own setter, which both brings it into range and forwards it
// to the kit cloth if there is one. AwakeFromLoad relies on the first effect for loaded data,
// Create on the second. The tether choice reads m_HasFixedParticles, so Create has to work that
// out before it calls this.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    // Tethers hold free particles to pinned ones: without any they have
    // nothing to hold to.
    if (m_KitCloth != nullptr)
        m_KitCloth->setTetherConfig(
            PhysicsKit::ClothTetherConfig{m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f});
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// ---- Life cycle ----

void Cloth::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    ApplySettings();
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        Cleanup();
    else if (m_KitCloth != nullptr)
        m_Dirty = true;
    else
        Create();
    // A disabled cloth is made, but held asleep.
    m_SuspendCount = GetEnabled() ? 0 : 1;
    ApplySuspension();
}

void Cloth::Deactivate(Quelt::DeactivateOperation operation)
{
    Behaviour::Deactivate(operation);
    Cleanup();
}

// Unlists the cloth first, so the stepping loop cannot find it again, then releases the kit cloth
// before the fabric it was made from. Both pointers become null, which makes a second call do
// nothing and tells the other methods that there is no simulation. It does not touch the renderer
// or the game object, as the destructor needs.
void Cloth::ReleaseSimulation()
{
    ForgetActor(this);
    if (m_KitCloth != nullptr)
        m_KitCloth->release();
    m_KitCloth = nullptr;
    if (m_Fabric != nullptr)
        m_Fabric->release();
    m_Fabric = nullptr;
}

// Goes beyond ReleaseSimulation in looking up the renderer, so it needs a game object that is
// still valid or null. The renderer is let go only if it still points at this cloth, which leaves
// another cloth's registration alone. m_SourceMesh, the coefficients and the collider lists stay,
// because a later Create uses them.
void Cloth::Cleanup()
{
    ReleaseSimulation();
    if (SkinnedMeshRenderer* renderer = GetRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    m_ParticleCount = 0;
    m_VertexCount = 0;
    m_OutPositions = m_OutNormals = nullptr;
    m_OutStride = 0;
    m_SuspendedSleep = false;
}

// Adds each triangle's cross product to its three corners. The length of that product is twice the
// triangle's area, so larger triangles weigh more in a shared corner's normal. Create calls this
// for the starting shape and ReadBackParticles for each simulated one.
void Cloth::CalculateNormals()
{
    m_Normals.resize_uninitialized(m_Positions.size());
    for (Vector3f& n : m_Normals)
        n = Vector3f(0, 0, 0);
    for (size_t i = 0; i + 2 < m_Triangles.size(); i += 3)
    {
        const uint16_t a = m_Triangles[i], b = m_Triangles[i + 1], c = m_Triangles[i + 2];
        const Vector3f n = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        m_Normals[a] += n;
        m_Normals[b] += n;
        m_Normals[c] += n;
    }
    for (Vector3f& n : m_Normals)
    {
        const float length = Magnitude(n);
        // A particle in no triangle, or one whose triangles have shrunk to nothing or cancel out,
        // gets a zero normal; dividing by such a length would give infinities or NaN.
        n = length > 0.00001f ? n / length : Vector3f(0, 0, 0);
    }
}

// Starts from a clean slate with Cleanup and can stop at several points. Each early return leaves
// m_KitCloth null, so later calls find no simulation. The order matters: triangles are filtered
// before normals and fabric use them, pinned particles are found before ApplySettings chooses
// tethers, and the cloth is listed only once its kit cloth exists.
void Cloth::Create()
{
    Cleanup();
    SkinnedMeshRenderer* renderer = GetRenderer();
    if (renderer == nullptr)
    {
        ErrorString("Cannot initialize Cloth: Missing SkinnedMeshRenderer component");
        return;
    }
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    // Starting from the present position means that the first LateUpdate does not see a jump from
    // an old or zero position as speed.
    Transform* root = GetRootBone();
    if (root != nullptr)
        m_LastRootPosition = root->GetPosition();
    // Loaded coefficients belong to the first mesh; only a later change of
    // mesh or of its vertex count discards them.
    if (m_SourceMesh != 0 && (mesh->GetInstanceID() != m_SourceMesh || m_SourceVertexCount != mesh->GetVertexCount()))
        m_Coefficients.clear();
    // Recorded before the steps that can fail. SetSkinningData calls Create when the mesh differs
    // from this one, so a mesh that could not be used is not tried again every frame.
    m_SourceMesh = mesh->GetInstanceID();
    m_SourceVertexCount = mesh->GetVertexCount();
    // Yields particle positions, triangles that index those particles, and a map from each render
    // vertex to its particle. Several vertices can share a particle, so the particle count and the
    // vertex count may differ.
    if (!ExtractCollisionData(*mesh, m_Positions, m_Triangles, m_VertexMap))
    {
        ErrorString("Cannot initialize Cloth: Unable to extract collision mesh");
        return;
    }
    m_ParticleCount = uint32_t(m_Positions.size());
    m_VertexCount = uint32_t(m_VertexMap.size());
    // A degenerate triangle takes the last one's place, which is tested too.
    for (size_t t = 0; t * 3 < m_Triangles.size();)
    {
        uint16_t* tri = &m_Triangles[t * 3];
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2])
        {
            // With four triangles and number 1 degenerate, number 3 is copied into place 1, the
            // list shrinks from 12 to 9 indices, and place 1 is looked at again because t has not
            // moved on. Triangle order is not kept.
            const size_t last = m_Triangles.size() - 3;
            std::copy(&m_Triangles[last], &m_Triangles[last] + 3, tri);
            m_Triangles.resize_uninitialized(last);
        }
        else
            ++t;
    }
    CalculateNormals();
    // The scene's gravity if there is a scene, else a default, is turned into the root's frame
    // like the particles. It serves for building the fabric; the simulation's gravity gets its
    // final value from SetUseGravity in ApplySettings.
    PhysicsKit::Scene* scene = GetClothScene();
    Vector3f gravity(0, -9.81f, 0);
    if (scene != nullptr)
    {
        const PhysicsKit::Vec3 g = scene->getGravity();
        gravity = Vector3f(g.x, g.y, g.z);
    }
    if (root != nullptr)
        gravity = RotateVectorByQuat(Inverse(root->GetRotation()), gravity);
    // Keeps loaded entries and fills up with default ones, so every particle index below has an
    // entry. After a mesh change the array was emptied above, and all the entries are defaults.
    m_Coefficients.resize(m_ParticleCount);
    // The kit's pose has no scale, so the rest shape takes the root's world scale here: a point at
    // x = 2 under a scale of 3 becomes a particle at x = 6.
    const Vector3f scale = root != nullptr ? root->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    for (Vector3f& p : m_Positions)
        p = Vector3f(p.x * scale.x, p.y * scale.y, p.z * scale.z);
    std::vector<PhysicsKit::ClothParticle> particles(m_ParticleCount);
    bool anyFree = false;
    m_HasFixedParticles = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        // The fourth number of a particle is 1 when it may move and 0 when it is pinned. A
        // maxDistance of 0 pins it, and so would a negative one or NaN, as neither is greater than
        // 0.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i] =
            PhysicsKit::ClothParticle{m_Positions[i].x, m_Positions[i].y, m_Positions[i].z, free ? 1.0f : 0.0f};
        anyFree = anyFree || free;
        m_HasFixedParticles = m_HasFixedParticles || !free;
    }
    // Also taken for a mesh that yields no particles, as the loop then never finds a free one.
    if (!anyFree)
    {
        LogString("All cloth particles are fixed so the Cloth component is not initialized");
        return;
    }
    m_Fabric = PhysicsKit::ClothFabric::create(particles.data(), m_ParticleCount, m_Triangles.data(),
                                               uint32_t(m_Triangles.size() / 3),
                                               PhysicsKit::Vec3{gravity.x, gravity.y, gravity.z}, true);
    if (m_Fabric == nullptr)
    {
        ErrorString("Cannot initialize Cloth: Could not create PhysX PxClothFabric");
        return;
    }
    m_KitCloth = PhysicsKit::KitCloth::create(PhysicsKit::Pose(), *m_Fabric, particles.data());
    if (m_KitCloth == nullptr)
    {
        // The fabric has no cloth to serve, and leaving the pointer set would break the rule that
        // the two exist together.
        m_Fabric->release();
        m_Fabric = nullptr;
        ErrorString("Cannot initialize Cloth: Could not create PhysX PxClothFabric");
        return;
    }
    m_KitCloth->setGravity(PhysicsKit::Vec3{gravity.x, gravity.y, gravity.z});
    // Needs m_KitCloth, and returns without effect when it is null; collider lists set from script
    // before this point reach the kit through this call.
    SetupColliders();
    m_KitCloth->userData = this;
    gClothActors.push_back(this);
    m_OutPositions = m_OutNormals = nullptr;
    m_OutStride = 0;
    StoreWorldBounds();
    // Comes last because the setters reach the kit only now that m_KitCloth is set. It also
    // overrides the gravity given above, with zero if m_UseGravity is off.
    ApplySettings();
}

// Turns the kit's two corners into centre and half size: from 1 to 4 along an axis gives centre
// 2.5 and extent 1.5.
void Cloth::StoreWorldBounds()
{
    if (m_KitCloth == nullptr)
        return;
    PhysicsKit::Vec3 lo, hi;
    m_KitCloth->getWorldBounds(lo, hi);
    m_BoundsCenter = Vector3f((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    m_BoundsExtent = Vector3f((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f);
}

// ---- Colliders ----

void Cloth::SetupColliders()
{
    if (m_KitCloth == nullptr)
        return;
    m_SphereList.clear();
    for (const SpherePair& pair : m_SphereColliders)
        for (const PPtr<SphereCollider>* member : {&pair.first, &pair.second})
        {
            const int id = member->GetInstanceID();
            Object* object = id != 0 ? PPtrBase::Dereference(id) : nullptr;
            if (object != nullptr && object->IsDerivedFrom(ClassID(SphereCollider)) &&
                std::find(m_SphereList.begin(), m_SphereList.end(), id) == m_SphereList.end())
                m_SphereList.push_back(id);
        }
    UpdateColliderSpheres();
    // Pairs of two different spheres are capsules between them; each capsule
    // collider's two spheres follow the listed ones.
    m_KitCloth->clearCollisionCapsules();
    // An ID that is not in the list gives the list's size, which the test a < m_SphereList.size()
    // below turns away.
    auto indexOf = [&](int id)
    { return uint32_t(std::find(m_SphereList.begin(), m_SphereList.end(), id) - m_SphereList.begin()); };
    for (const SpherePair& pair : m_SphereColliders)
    {
        const uint32_t a = indexOf(pair.first.GetInstanceID()), b = indexOf(pair.second.GetInstanceID());
        if (pair.first.GetInstanceID() != 0 && pair.second.GetInstanceID() != 0 && a < m_SphereList.size() &&
            b < m_SphereList.size() && a != b)
            m_KitCloth->addCollisionCapsule(a, b);
    }
    // With 3 listed spheres and 2 capsule colliders there are 7 centres, so listed is 7 - 4 = 3
    // and the capsules join spheres 3-4 and 5-6.
    const uint32_t listed = uint32_t(m_SphereCentres.size()) - 2 * m_CapsuleSphereCount;
    for (uint32_t i = 0; i < m_CapsuleSphereCount; ++i)
        m_KitCloth->addCollisionCapsule(listed + 2 * i, listed + 2 * i + 1);
}

// Works out where the collider spheres are now, in the root's frame, and hands the kit the full
// set: listed spheres first, then two for each usable capsule collider. SetSkinningData calls it
// each time it gets data so that the spheres follow their transforms; the capsules themselves are
// only joined up in SetupColliders.
void Cloth::UpdateColliderSpheres()
{
    if (m_KitCloth == nullptr)
        return;
    const Transform* root = GetRootBone();
    // The matrix leaves out scale because particle positions already contain it; the colliders'
    // scaled radii can then be used as they are.
    const Matrix4x4f toRoot = root != nullptr ? root->GetWorldToLocalMatrixNoScale() : Matrix4x4f::identity;
    std::vector<PhysicsKit::ClothSphere> spheres;
    auto add = [&](const Vector3f& world, float radius)
    {
        const Vector3f c = toRoot.MultiplyPoint3(world);
        spheres.push_back(PhysicsKit::ClothSphere{PhysicsKit::Vec3{c.x, c.y, c.z}, radius});
    };
    // Listed spheres keep their places (capsules name them by index); one
    // that went away stays as a sphere of radius 0 far below.
    for (int id : m_SphereList)
    {
        Object* object = PPtrBase::Dereference(id);
        if (object == nullptr || !object->IsDerivedFrom(ClassID(SphereCollider)) ||
            static_cast<SphereCollider*>(object)->GetGameObjectPtr() == nullptr)
        {
            spheres.push_back(PhysicsKit::ClothSphere{PhysicsKit::Vec3{0, -1e30f, 0}, 0});
            continue;
        }
        const SphereCollider& sphere = *static_cast<SphereCollider*>(object);
        add(sphere.GetComponent<Transform>().TransformPoint(sphere.GetCenter()), sphere.GetScaledRadius());
    }
    // A capsule collider: its two end spheres, joined by a capsule.
    m_CapsuleSphereCount = 0;
    for (const PPtr<CapsuleCollider>& pointer : m_CapsuleColliders)
    {
        Object* object = pointer.GetInstanceID() != 0 ? PPtrBase::Dereference(pointer.GetInstanceID()) : nullptr;
        if (object == nullptr || !object->IsDerivedFrom(ClassID(CapsuleCollider)))
            continue;
        const CapsuleCollider& capsule = *static_cast<CapsuleCollider*>(object);
        if (capsule.GetGameObjectPtr() == nullptr)
            continue;
        float radius = 0, height = 0;
        capsule.GetScaledRadiusAndHeight(radius, height);
        const Transform& t = capsule.GetComponent<Transform>();
        const Vector3f centre = t.TransformPoint(capsule.GetCenter());
        Vector3f axis(0, 0, 0);
        // The clamp keeps the direction within the three components of the axis vector that it
        // indexes.
        const int direction = std::clamp(capsule.GetDirection(), 0, 2);
        axis[direction] = 1.0f;
        // The two spheres sit half the height to either side of the centre. With a height of 2 and
        // direction 1 on an unrotated object, they are 1 above and 1 below it.
        axis = RotateVectorByQuat(t.GetRotation(), axis) * (height * 0.5f);
        add(centre + axis, radius);
        add(centre - axis, radius);
        ++m_CapsuleSphereCount;
    }
    m_SphereCentres.clear();
    m_SphereRadii.clear();
    for (const PhysicsKit::ClothSphere& s : spheres)
    {
        m_SphereCentres.push_back(Vector3f(s.centre.x, s.centre.y, s.centre.z));
        m_SphereRadii.push_back(s.radius);
    }
    m_KitCloth->setCollisionSpheres(spheres.data(), uint32_t(spheres.size()));
}

// ---- Per frame ----

void Cloth::SetSkinningData(const void* positions, const void* normals, const void* /*tangents*/, int stride)
{
    SkinnedMeshRenderer* renderer = GetRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    // A renderer given another mesh, or a mesh whose vertex count has changed, would make
    // m_VertexMap index the wrong data, so the simulation is rebuilt before anything is read.
    if (mesh != nullptr && (mesh->GetInstanceID() != m_SourceMesh || mesh->GetVertexCount() != m_SourceVertexCount))
        Create();
    if (m_KitCloth == nullptr || positions == nullptr || stride <= 0)
        return;
    const Transform* root = GetRootBone();
    const uint8_t* in = static_cast<const uint8_t*>(positions);
    // Vertices lie stride bytes apart with other data possibly between them: with a stride of 24,
    // vertex 3 starts at byte 72. Copying the bytes avoids any demand on alignment.
    auto skinned = [&](size_t v)
    {
        Vector3f p;
        std::memcpy(&p, in + v * size_t(stride), sizeof(p));
        return p;
    };
    // Puts the particles straight onto the skinned shape, after enabling and whenever the world is
    // not playing, as StepClothSceneActors does not step then. The flag is cleared only here,
    // behind the early returns, so a reset asked for before there is data stays pending.
    if (m_ResetParticles || !Quelt::GameObject::IsWorldPlaying())
    {
        m_ResetParticles = false;
        // Starting from the kit's own particles keeps the fourth number of each, which says
        // whether it is pinned; only x, y and z are replaced.
        std::vector<PhysicsKit::ClothParticle> particles = m_KitCloth->getParticles();
        for (size_t v = 0; v < m_VertexMap.size(); ++v)
        {
            const Vector3f p = skinned(v);
            PhysicsKit::ClothParticle& q = particles[m_VertexMap[v]];
            q.x = p.x;
            q.y = p.y;
            q.z = p.z;
        }
        m_KitCloth->setParticles(particles.data());
        if (root != nullptr)
            m_KitCloth->setGlobalPose(PoseOf(*root));
    }
    else if (root != nullptr)
        m_KitCloth->setGlobalPose(PoseOf(*root)); // the kit follows its target pose at once
    const Vector3f s = root != nullptr ? root->GetWorldScaleLossy() : Vector3f(1, 1, 1);
    // The radii are single numbers, so a scale that differs by axis is averaged: (1, 2, 3) gives
    // 2, and a maxDistance of 0.1 becomes 0.2.
    const float k = (s.x + s.y + s.z) / 3.0f;
    // Transfer can replace the coefficients while the simulation lives on, and the loops below
    // index them by particle.
    if (m_Coefficients.size() != m_ParticleCount)
        m_Coefficients.resize(m_ParticleCount);
    std::vector<PhysicsKit::ClothSphere> motion(m_ParticleCount);
    bool constrained = false;
    for (size_t v = 0; v < m_VertexMap.size(); ++v)
    {
        const uint16_t i = m_VertexMap[v];
        const Vector3f p = skinned(v);
        float radius = m_Coefficients[i].maxDistance;
        // Unlimited distances are left unscaled, since multiplying the largest float by a scale
        // above 1 would overflow to infinity.
        if (radius < kUnconstrained)
        {
            radius *= k;
            constrained = true;
        }
        // When several vertices share a particle, the last one in the map decides its sphere.
        motion[i] = PhysicsKit::ClothSphere{PhysicsKit::Vec3{p.x, p.y, p.z}, radius};
    }
    // During a fade the spheres are sent even if no particle is limited, because ReadBackParticles
    // takes the skinned positions to blend with from their centres. Otherwise old spheres are
    // removed so that they stop holding the cloth.
    if (constrained || m_FadeCurrent != 1.0f)
        m_KitCloth->setMotionConstraints(motion.data(), uint32_t(motion.size()));
    else if (m_KitCloth->getNbMotionConstraints() != 0)
        m_KitCloth->setMotionConstraints(nullptr, 0);
    // Separation constraints keep each particle off the far side of its
    // skinned surface: a sphere behind it along the skinned normal.
    bool separated = false;
    if (normals != nullptr)
    {
        const uint8_t* n = static_cast<const uint8_t*>(normals);
        const float m = mesh != nullptr ? Magnitude(mesh->GetLocalAABB().GetExtent()) : 0.0f;
        std::vector<PhysicsKit::ClothSphere> separation(m_ParticleCount);
        for (size_t v = 0; v < m_VertexMap.size(); ++v)
        {
            const uint16_t i = m_VertexMap[v];
            Vector3f normal;
            std::memcpy(&normal, n + v * size_t(stride), sizeof(normal));
            // With maxDistance 0.1, collisionSphereDistance 0.05 and a large mesh, r is 0.2 and d
            // is 0.25. The sphere's centre then lies 0.25 behind the skinned point, and at scale 1
            // its surface is 0.05 behind it, which is how far the particle may sink in. The mesh's
            // extent limits r when maxDistance is huge.
            const float r = std::min(2.0f * m_Coefficients[i].maxDistance, m);
            const float d = r + m_Coefficients[i].collisionSphereDistance;
            // An unconstrained particle gets an empty sphere at itself: a
            // centre an unbounded way off is no number.
            Vector3f centre = skinned(v);
            float radius = 0.0f;
            if (d < kUnconstrained)
            {
                centre -= normal * d;
                radius = k * r;
                separated = true;
            }
            separation[i] = PhysicsKit::ClothSphere{PhysicsKit::Vec3{centre.x, centre.y, centre.z}, radius};
        }
        if (separated)
            m_KitCloth->setSeparationConstraints(separation.data(), uint32_t(separation.size()));
    }
    if (!separated && m_KitCloth->getNbSeparationConstraints() != 0)
        m_KitCloth->setSeparationConstraints(nullptr, 0);
    // The const is cast away because the simulated result goes back into the same memory the
    // skinned data came from.
    m_OutPositions = const_cast<uint8_t*>(in);
    m_OutNormals = static_cast<uint8_t*>(const_cast<void*>(normals));
    m_OutStride = stride;
    UpdateColliderSpheres();
}

// Copies the simulated particles to m_Positions and from there, through the vertex map, to each
// render vertex, so vertices sharing a particle stay together. It is called for every listed
// cloth, stepped or not, which means a sleeping cloth still writes its last shape if it was given
// buffers.
void Cloth::ReadBackParticles()
{
    if (m_OutPositions == nullptr || m_KitCloth == nullptr)
        return;
    const std::vector<PhysicsKit::ClothParticle> particles = m_KitCloth->getParticles();
    // A particle count that disagrees with the map's source would make the copies below read
    // outside the array, so the frame's skinned data is left as it is.
    if (particles.size() != m_Positions.size())
        return;
    const float w = m_FadeCurrent;
    std::vector<PhysicsKit::ClothSphere> centres;
    const bool blend = w != 1.0f && m_KitCloth->getNbMotionConstraints() != 0;
    if (blend)
        centres = m_KitCloth->getMotionConstraints();
    for (size_t i = 0; i < particles.size(); ++i)
    {
        Vector3f p(particles[i].x, particles[i].y, particles[i].z);
        // At a fade weight of 0.25 the result is a quarter simulated and three quarters skinned;
        // at 0 the skinned shape shows alone.
        if (blend && i < centres.size())
            p = p * w + Vector3f(centres[i].centre.x, centres[i].centre.y, centres[i].centre.z) * (1.0f - w);
        m_Positions[i] = p;
    }
    for (size_t v = 0; v < m_VertexMap.size(); ++v)
        std::memcpy(m_OutPositions + v * size_t(m_OutStride), &m_Positions[m_VertexMap[v]], sizeof(Vector3f));
    if (m_OutNormals != nullptr)
    {
        // The normals come from the blended positions, so the shading follows the shape that is
        // drawn. If no normal buffer was given, m_Normals is left unchanged.
        CalculateNormals();
        for (size_t v = 0; v < m_VertexMap.size(); ++v)
            std::memcpy(m_OutNormals + v * size_t(m_OutStride), &m_Normals[m_VertexMap[v]], sizeof(Vector3f));
    }
    // The buffers are the renderer's for this frame's skinning only: a cloth
    // handed none next frame writes nothing rather than into freed memory.
    m_OutPositions = m_OutNormals = nullptr;
    StoreWorldBounds();
}

// Sets the acceleration that following steps use and moves the fade on. The fade part also runs
// without a kit cloth, so a fade to 0 still ends by disabling the component.
void Cloth::LateUpdate()
{
    const TimeManager* time = ClothTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (m_KitCloth != nullptr)
    {
        Vector3f a = m_ExternalAcceleration;
        const Vector3f& r = m_RandomAcceleration;
        a += Vector3f(gClothRand.GetSignedFloat() * r.x, gClothRand.GetSignedFloat() * r.y,
                      gClothRand.GetSignedFloat() * r.z);
        const Transform* root = GetRootBone();
        const Vector3f rootPosition = root != nullptr ? root->GetPosition() : Vector3f(0, 0, 0);
        if (m_HasFixedParticles && dt > 0.0f)
        {
            // The speed runs against the root's movement, and multiplying by its length makes the
            // drag grow with the square. A root that moves 0.1 along x in 0.02 seconds gives v =
            // -5 and, at a scale of 0.5, an added acceleration of -12.5. A time step of 0 is kept
            // out of the division, and a cloth with no pinned particle gets no drag.
            const Vector3f v = (m_LastRootPosition - rootPosition) * (1.0f / dt);
            a += v * Magnitude(v) * m_WorldVelocityScale;
        }
        // Updated even when the drag was left out, so that movement from those frames is not
        // counted as one sudden jump later.
        m_LastRootPosition = rootPosition;
        if (root != nullptr)
            a = RotateVectorByQuat(Inverse(root->GetRotation()), a);
        // An acceleration that is no number would turn every particle into one.
        if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z))
            a = Vector3f(0, 0, 0);
        m_KitCloth->setExternalAcceleration(PhysicsKit::Vec3{a.x, a.y, a.z});
    }
    if (m_FadeCurrent != m_FadeTarget)
    {
        // A fade time of 0 means at once, and the branch avoids dividing by it. Otherwise each
        // call moves by its share: 0.02 seconds of a 0.1 second fade is 0.2, so five calls take it
        // from 0 to 1. The min and max stop it from passing the target.
        if (m_FadeTime == 0.0f)
            m_FadeCurrent = m_FadeTarget;
        else
        {
            const float step = dt / m_FadeTime;
            m_FadeCurrent = m_FadeCurrent < m_FadeTarget ? std::min(m_FadeCurrent + step, m_FadeTarget)
                                                         : std::max(m_FadeCurrent - step, m_FadeTarget);
        }
        // Sits inside the test for an unfinished fade, so it fires on the call in which the weight
        // arrives at 0.
        if (m_FadeCurrent == 0.0f && m_FadeTarget == 0.0f)
            SetEnabled(false);
    }
    m_Dirty = false;
}

// The early return keeps the suspend count balanced: only a real change adds or removes one.
// Enabling starts from the skinned shape with a weight of 0 and fades in, so the cloth does not
// jump from where it was left. It also takes over the renderer again and renews the root position,
// since the object may have moved while the cloth was disabled.
void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    SetSuspended(!enabled);
    if (enabled)
    {
        m_FadeCurrent = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_ResetParticles = true;
        if (SkinnedMeshRenderer* renderer = GetRenderer())
            renderer->SetCloth(this);
        if (const Transform* root = GetRootBone())
            m_LastRootPosition = root->GetPosition();
    }
    else if (SkinnedMeshRenderer* renderer = GetRenderer())
    {
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    }
}

// Fading out leaves the component enabled; LateUpdate disables it when the weight gets to 0.
// Enabling again before that simply turns the fade round from its present weight.
void Cloth::SetEnabledFading(bool enabled, float fadeTime)
{
    if (enabled)
    {
        // Must come before the fade time is stored, because SetEnabled writes its own 0.1 seconds
        // there.
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTime = fadeTime;
        m_FadeTarget = 1.0f;
    }
    else
    {
        m_FadeTime = fadeTime;
        m_FadeTarget = 0.0f;
    }
}

// For moving the root without the cloth feeling it. Without the new position, a jump of 10 units
// in a 0.02 second frame would count as a speed of 500 and, at a scale of 0.5, a drag of 125000.
void Cloth::ClearTransformMotion()
{
    const Transform* root = GetRootBone();
    if (root == nullptr)
        return;
    if (m_KitCloth != nullptr)
        m_KitCloth->setGlobalPose(PoseOf(*root));
    m_LastRootPosition = root->GetPosition();
}

// Counts requests, so each call with true needs one with false before the cloth runs again.
void Cloth::SetSuspended(bool suspended)
{
    m_SuspendCount += suspended ? 1 : -1;
    ApplySuspension();
}

void Cloth::ApplySuspension()
{
    // The kit cloth has no sleep of its own: asleep, it is not stepped.
    if (m_KitCloth == nullptr)
        return;
    // Any count other than 0 keeps the cloth asleep; StepClothSceneActors reads the flag and
    // passes over it.
    if (m_SuspendCount != 0)
        m_SuspendedSleep = true;
    else if (m_SuspendedSleep)
        m_SuspendedSleep = false;
}

uint32_t Cloth::GetCollisionCapsuleCount() const
{
    return m_KitCloth != nullptr ? m_KitCloth->getNbCollisionCapsules() : 0u;
}

bool Cloth::IsSuspendedAsleep() const
{
    return m_SuspendedSleep;
}

const std::vector<Cloth*>& GetClothSceneActors()
{
    return gClothActors;
}

// Steps the awake cloths, then lets all of them write their results, including when the time step
// is 0 or the world is not playing. The loops run over a copy so that a change to gClothActors
// meanwhile cannot invalidate them.
void StepClothSceneActors(float deltaTime)
{
    const std::vector<Cloth*> actors = gClothActors;
    if (deltaTime > 0.0f && Quelt::GameObject::IsWorldPlaying())
        for (Cloth* cloth : actors)
            if (cloth->GetKitCloth() != nullptr && !cloth->IsSuspendedAsleep())
                cloth->GetKitCloth()->step(deltaTime);
    for (Cloth* cloth : actors)
        cloth->ReadBackParticles();
}

// ---- Script calls ----

namespace
{
using ScriptBindings::Self;

// Copies the vectors as one block, which relies on the managed Vector3 having the same layout as
// Vector3f. An empty list gives an empty array, not null.
ScriptingArrayPtr VectorArray(const dynamic_array<Vector3f>& values)
{
    ScriptingClassPtr klass = GetCoreScriptingClasses().Vector3;
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(Vector3f)), values.size());
    if (array != nullptr && !values.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(Vector3f)), values.data(),
                    values.size() * sizeof(Vector3f));
    return array;
}

// Script booleans crossing as floats: anything but 0 (NaN included) is set.
bool FloatFlag(float value)
{
    return !(value == 0.0f);
}

// Makes a getter and setter pair such as Cloth_get_damping and Cloth_set_damping. The names must
// keep this pattern, since QUELT_ROW builds the same ones for the table below. Range checks are
// left to the Cloth setters.
#define QUELT_CLOTH_FLOAT(name, Getter, Setter)                                                                        \
    float Cloth_get_##name(ScriptingObjectPtr self)                                                                    \
    {                                                                                                                  \
        return Self<Cloth>(self).Getter();                                                                             \
    }                                                                                                                  \
    void Cloth_set_##name(ScriptingObjectPtr self, float value)                                                        \
    {                                                                                                                  \
        Self<Cloth>(self).Setter(value);                                                                               \
    }
QUELT_CLOTH_FLOAT(sleepThreshold, GetSleepThreshold, SetSleepThreshold)
QUELT_CLOTH_FLOAT(bendingStiffness, GetBendingStiffness, SetBendingStiffness)
QUELT_CLOTH_FLOAT(stretchingStiffness, GetStretchingStiffness, SetStretchingStiffness)
QUELT_CLOTH_FLOAT(damping, GetDamping, SetDamping)
QUELT_CLOTH_FLOAT(friction, GetFriction, SetFriction)
QUELT_CLOTH_FLOAT(collisionMassScale, GetCollisionMassScale, SetCollisionMassScale)
QUELT_CLOTH_FLOAT(worldVelocityScale, GetWorldVelocityScale, SetWorldVelocityScale)
QUELT_CLOTH_FLOAT(worldAccelerationScale, GetWorldAccelerationScale, SetWorldAccelerationScale)
#undef QUELT_CLOTH_FLOAT

#define QUELT_CLOTH_VECTOR(name, Getter, Setter)                                                                       \
    void Cloth_INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* value)                                           \
    {                                                                                                                  \
        *value = Self<Cloth>(self).Getter();                                                                           \
    }                                                                                                                  \
    void Cloth_INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                                     \
    {                                                                                                                  \
        Self<Cloth>(self).Setter(*value);                                                                              \
    }
QUELT_CLOTH_VECTOR(externalAcceleration, GetExternalAcceleration, SetExternalAcceleration)
QUELT_CLOTH_VECTOR(randomAcceleration, GetRandomAcceleration, SetRandomAcceleration)
#undef QUELT_CLOTH_VECTOR

#define QUELT_CLOTH_FLAG(name, Getter, Setter)                                                                         \
    float Cloth_get_##name(ScriptingObjectPtr self)                                                                    \
    {                                                                                                                  \
        return Self<Cloth>(self).Getter() ? 1.0f : 0.0f;                                                               \
    }                                                                                                                  \
    void Cloth_set_##name(ScriptingObjectPtr self, float value)                                                        \
    {                                                                                                                  \
        Self<Cloth>(self).Setter(FloatFlag(value));                                                                    \
    }
QUELT_CLOTH_FLAG(useContinuousCollision, GetUseContinuousCollision, SetUseContinuousCollision)
QUELT_CLOTH_FLAG(useVirtualParticles, GetUseVirtualParticles, SetUseVirtualParticles)
#undef QUELT_CLOTH_FLAG

bool Cloth_get_useGravity(ScriptingObjectPtr self)
{
    return Self<Cloth>(self).GetUseGravity();
}
void Cloth_set_useGravity(ScriptingObjectPtr self, bool value)
{
    Self<Cloth>(self).SetUseGravity(value);
}
// Self collision is not offered.
bool Cloth_get_selfCollision(ScriptingObjectPtr)
{
    return false;
}
// Accepts the call and ignores the value, so scripts that set the property still run and go on
// reading false.
void Cloth_set_selfCollision(ScriptingObjectPtr, bool) {}
bool Cloth_get_enabled(ScriptingObjectPtr self)
{
    return Self<Cloth>(self).GetEnabled();
}
void Cloth_set_enabled(ScriptingObjectPtr self, bool value)
{
    Self<Cloth>(self).SetEnabled(value);
}
ScriptingArrayPtr Cloth_get_vertices(ScriptingObjectPtr self)
{
    return VectorArray(Self<Cloth>(self).GetParticlePositions());
}
ScriptingArrayPtr Cloth_get_normals(ScriptingObjectPtr self)
{
    return VectorArray(Self<Cloth>(self).GetParticleNormals());
}
void Cloth_INTERNAL_CALL_ClearTransformMotion(ScriptingObjectPtr self)
{
    Self<Cloth>(self).ClearTransformMotion();
}
// The entries are copied as raw bytes, so ClothConstrainCoefficients and the managed class must
// agree in size and field order. The array is a copy: a script has to assign it back for its
// changes to count.
ScriptingArrayPtr Cloth_get_coefficients(ScriptingObjectPtr self)
{
    Cloth& cloth = Self<Cloth>(self);
    ScriptingClassPtr klass = Scripting::LookupClass("QueltEngine.dll", "QueltEngine", "ClothSkinningCoefficient");
    if (klass == nullptr)
        return nullptr;
    const std::vector<ClothConstrainCoefficients>& c = cloth.GetCoefficients();
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(ClothConstrainCoefficients)), c.size());
    if (array != nullptr && !c.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, sizeof(ClothConstrainCoefficients)), c.data(),
                    c.size() * sizeof(ClothConstrainCoefficients));
    return array;
}
// The length must equal the current number of coefficients, which is one per particle in a live
// cloth, not one per render vertex. On a mismatch the error is logged and nothing is changed.
void Cloth_set_coefficients(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    const int32_t length = mono_array_length_safe_wrapper(values);
    Cloth& cloth = Self<Cloth>(self);
    if (size_t(length) != cloth.GetCoefficients().size())
    {
        ErrorString("Number of coefficients must match number of vertices!");
        return;
    }
    if (length > 0)
        cloth.SetCoefficients(static_cast<const ClothConstrainCoefficients*>(
                                  Scripting::GetArrayElementPtr(values, 0, sizeof(ClothConstrainCoefficients))),
                              size_t(length));
}
void Cloth_SetEnabledFading(ScriptingObjectPtr self, bool enabled, float fadeTime)
{
    Self<Cloth>(self).SetEnabledFading(enabled, fadeTime);
}
// The whole frequency crosses, not its low byte: 300 stays 300.
uint32_t Cloth_get_solverFrequency(ScriptingObjectPtr self)
{
    return Self<Cloth>(self).GetSolverFrequency();
}
void Cloth_set_solverFrequency(ScriptingObjectPtr self, uint32_t value)
{
    Self<Cloth>(self).SetSolverFrequency(value);
}

// An empty element becomes ID 0, which the collider code reads as no collider. WrapperOfID goes
// the other way and gives null for 0.
int InstanceIDOfElement(ScriptingArrayPtr array, size_t i)
{
    Object* object = ScriptBindings::ObjectArgument<Object>(Scripting::GetArrayElementObject(array, i));
    return object != nullptr ? object->GetInstanceID() : 0;
}
ScriptingObjectPtr WrapperOfID(int id)
{
    return ScriptBindings::WrapperFor(id != 0 ? PPtrBase::Dereference(id) : nullptr);
}

ScriptingArrayPtr Cloth_get_capsuleColliders(ScriptingObjectPtr self)
{
    Cloth& cloth = Self<Cloth>(self);
    const std::vector<PPtr<CapsuleCollider>>& list = cloth.GetCapsuleColliders();
    ScriptingClassPtr klass = GetScriptingManager().ScriptingClassForClassID(ClassID(CapsuleCollider));
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(void*)), list.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < list.size(); ++i)
        Scripting::SetArrayElementObject(array, i, WrapperOfID(list[i].GetInstanceID()));
    return array;
}
// Replaces the list in place and then rebuilds the kit's colliders. Without a kit cloth
// SetupColliders returns at once, and the list waits for Create to use it.
void Cloth_set_capsuleColliders(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (values == nullptr)
        Scripting::RaiseNullException("capsuleColliders array is null");
    Cloth& cloth = Self<Cloth>(self);
    std::vector<PPtr<CapsuleCollider>>& list = cloth.GetCapsuleColliders();
    list.resize(size_t(Scripting::GetArrayLength(values)));
    for (size_t i = 0; i < list.size(); ++i)
        list[i].SetInstanceID(InstanceIDOfElement(values, i));
    cloth.SetupColliders();
}

// The managed pair: two object references.
struct ManagedSpherePair
{
    ScriptingObjectPtr first;
    ScriptingObjectPtr second;
};
// Array elements are read and written through this struct, so its size has to match the managed
// one: two references of 8 bytes each. A build with smaller pointers stops here.
static_assert(sizeof(ManagedSpherePair) == 16, "the managed sphere pair is 16 bytes");

ScriptingArrayPtr Cloth_get_sphereColliders(ScriptingObjectPtr self)
{
    Cloth& cloth = Self<Cloth>(self);
    ScriptingClassPtr klass = GetPhysicsScriptingClasses().clothSphereColliderPair;
    if (klass == nullptr)
        return nullptr;
    const std::vector<Cloth::SpherePair>& list = cloth.GetSphereColliders();
    ScriptingArrayPtr array = Scripting::NewManagedArray(klass, int(sizeof(ManagedSpherePair)), list.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < list.size(); ++i)
    {
        ManagedSpherePair* pair =
            static_cast<ManagedSpherePair*>(Scripting::GetArrayElementPtr(array, i, sizeof(ManagedSpherePair)));
        Scripting::StoreObjectReference(&pair->first, WrapperOfID(list[i].first.GetInstanceID()));
        Scripting::StoreObjectReference(&pair->second, WrapperOfID(list[i].second.GetInstanceID()));
    }
    return array;
}
// Works like the capsule setter, but each element is a struct held inside the array, so its two
// references are read through a pointer to the element. Either may be empty, which stores ID 0 and
// leaves a single sphere or nothing in place of a capsule.
void Cloth_set_sphereColliders(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    if (values == nullptr)
        Scripting::RaiseNullException("sphereColliders array is null");
    Cloth& cloth = Self<Cloth>(self);
    std::vector<Cloth::SpherePair>& list = cloth.GetSphereColliders();
    list.resize(size_t(Scripting::GetArrayLength(values)));
    for (size_t i = 0; i < list.size(); ++i)
    {
        const ManagedSpherePair* pair =
            static_cast<const ManagedSpherePair*>(Scripting::GetArrayElementPtr(values, i, sizeof(ManagedSpherePair)));
        Object* a = ScriptBindings::ObjectArgument<Object>(pair->first);
        Object* b = ScriptBindings::ObjectArgument<Object>(pair->second);
        list[i].first.SetInstanceID(a != nullptr ? a->GetInstanceID() : 0);
        list[i].second.SetInstanceID(b != nullptr ? b->GetInstanceID() : 0);
    }
    cloth.SetupColliders();
}

// Builds the script name and the function address from one word, so they cannot drift apart:
// get_damping gives "QueltEngine.Cloth::get_damping" and &Cloth_get_damping. The address loses its
// type in the cast, so nothing checks here that the parameters match the managed declaration.
#define QUELT_ROW(name)                                                                                                \
    {                                                                                                                  \
        "QueltEngine.Cloth::" #name, reinterpret_cast<const void*>(&Cloth_##name)                                      \
    }
#define QUELT_ROWS(name) QUELT_ROW(get_##name), QUELT_ROW(set_##name)
// Ends with a row of nulls in place of a count, so new rows belong above that one.
const PhysicsInternalCallRow kClothInternalCalls[] = {
    QUELT_ROWS(sleepThreshold),
    QUELT_ROWS(bendingStiffness),
    QUELT_ROWS(stretchingStiffness),
    QUELT_ROWS(damping),
    QUELT_ROW(INTERNAL_get_externalAcceleration),
    QUELT_ROW(INTERNAL_set_externalAcceleration),
    QUELT_ROW(INTERNAL_get_randomAcceleration),
    QUELT_ROW(INTERNAL_set_randomAcceleration),
    QUELT_ROWS(useGravity),
    QUELT_ROWS(selfCollision),
    QUELT_ROWS(enabled),
    QUELT_ROW(get_vertices),
    QUELT_ROW(get_normals),
    QUELT_ROWS(friction),
    QUELT_ROWS(collisionMassScale),
    QUELT_ROWS(useContinuousCollision),
    QUELT_ROWS(useVirtualParticles),
    QUELT_ROW(INTERNAL_CALL_ClearTransformMotion),
    QUELT_ROWS(coefficients),
    QUELT_ROWS(worldVelocityScale),
    QUELT_ROWS(worldAccelerationScale),
    QUELT_ROW(SetEnabledFading),
    QUELT_ROWS(solverFrequency),
    QUELT_ROWS(capsuleColliders),
    QUELT_ROWS(sphereColliders),
    {nullptr, nullptr},
};
#undef QUELT_ROWS
#undef QUELT_ROW
} // namespace

// The table has static storage, so the pointer stays valid for the whole run and the caller frees
// nothing.
const PhysicsInternalCallRow* GetClothInternalCalls()
{
    return kClothInternalCalls;
}
