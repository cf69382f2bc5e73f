#pragma once
// The rigid-body kit the physics module simulates through: one abstract
// interface, two implementations (over Bullet, BulletKit.cpp, and the
// recording fake of RecordingKit.h). The engine reaches the kit only through
// GetPhysicsKit(); tests install the fake with SetPhysicsKit.
//
// Contract, in short:
// - Objects: a Foundation (allocator and error callbacks) makes one Physics,
//   which makes materials (at most kMaxMaterials), actors, shapes and scenes.
//   Every object carries a user-data pointer back to its engine component and
//   is freed by its release(). Releasing a scene releases what it still holds
//   only where it says so; the engine removes its actors first.
// - Actors are static or dynamic. A shape belongs to at most one actor and
//   carries two filter records of four 32-bit words (simulation and query),
//   shape flags (simulation, trigger, query) and its materials.
// - Scenes: simulate(dt, completion) starts one step and returns at once; the
//   kit splits the step into tasks it hands to the scene's CpuDispatcher.
//   When the step is done the kit removes its reference from the completion
//   task, whose count reaching 0 runs it (through the dispatcher). Then
//   fetchResults(true) delivers the reports to the SimulationEventCallback on
//   the calling thread. No other scene call is allowed between the two.
// - The filter shader decides each new candidate pair on the step's threads
//   (kFilterSuppress drops it) and chooses its pair flags, which pick the
//   reports: kPairNotifyTouchFound / Persists / Lost, with contact points when
//   kPairNotifyContactPoints is set; trigger pairs come as trigger reports.
// - Materials combine by the higher of the two combine modes
//   (average < minimum < multiply < maximum).
// - Thread rules: everything on one thread (the engine's main thread) except
//   the filter shader, the allocator and error callbacks and the tasks;
//   cooking and mesh creation may also run on the loading thread.
// - Every object is released before its foundation.
// Scene queries: rays, sweeps of a sphere, box or capsule and overlaps,
// each shape offered to the caller's filter first (see QueryFilterCallback).
// Joints: fixed, revolute, distance and D6 (see KitJoint below).
// Height fields: see HeightField below (the Bullet kit's in
// BulletKitHeightField.cpp).
// Not here yet, for their users to add (each one a virtual, with the fake
// recording it and the Bullet kit doing it): cloth. The capsule
// controllers are in CharacterKit.h, the vehicles in VehicleKit.h. The Bullet kit's limits: one Bullet object per actor
// (a compound of its shapes), the filter sees the first shapes' filter data, an actor with a trigger shape is a trigger
// whole, solver iterations are not per body.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PhysicsKit
{
constexpr uint32_t kVersion = 0x03030100;
constexpr uint32_t kMaxMaterials = 65535;

struct Vec3
{
    float x = 0, y = 0, z = 0;
};
struct Quat
{
    float x = 0, y = 0, z = 0, w = 1;
};
struct Pose
{
    Quat q;
    Vec3 p;
};

struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
};

// Error codes of the error callback.
enum ErrorCode : uint32_t
{
    kErrorDebugInfo = 1,
    kErrorDebugWarning = 2,
    kErrorInvalidParameter = 4,
    kErrorInvalidOperation = 8,
    kErrorOutOfMemory = 16,
    kErrorInternal = 32,
    kErrorAbort = 64,
    kErrorPerfWarning = 128,
};

// Answers of the filter shader.
enum FilterFlag : uint32_t
{
    kFilterDefault = 0,
    kFilterKill = 1,
    kFilterSuppress = 2,
};

// Pair flags the filter shader sets.
enum PairFlag : uint32_t
{
    kPairSolveContact = 1,
    kPairModifyContacts = 2,
    kPairNotifyTouchFound = 4,
    kPairNotifyTouchPersists = 8,
    kPairNotifyTouchLost = 16,
    kPairNotifyContactPoints = 512,
    kPairDetectDiscreteContact = 1024,
    kPairDetectCcdContact = 2048,
};

// Object attributes handed to the filter shader.
enum ObjectAttribute : uint32_t
{
    kAttributeRigidStatic = 0,
    kAttributeRigidDynamic = 1,
    kAttributeKinematic = 2,
    kAttributeTrigger = 32,
};

typedef uint32_t (*FilterShader)(uint32_t attributes0, FilterData data0, uint32_t attributes1, FilterData data1,
                                 uint32_t& pairFlags, const void* constantBlock, uint32_t constantBlockSize);

enum CombineMode : int32_t
{
    kCombineAverage = 0,
    kCombineMin = 1,
    kCombineMultiply = 2,
    kCombineMax = 3,
};

enum ForceMode : int32_t
{
    kForce = 0,
    kImpulse = 1,
    kVelocityChange = 2,
    kAcceleration = 3,
};

enum ShapeFlag : uint32_t
{
    kShapeSimulation = 1,
    kShapeSceneQuery = 2,
    kShapeTrigger = 4,
    kShapeVisualization = 8,
};

enum BodyFlag : uint32_t
{
    kBodyKinematic = 1,
    kBodyCcd = 4,
};

enum ActorFlag : uint32_t
{
    kActorDisableGravity = 2,
};

enum SceneFlag : uint32_t
{
    kSceneCcd = 4,
    kSceneAdaptiveForce = 16,
};

enum ActorType : int32_t
{
    kActorStatic = 0,
    kActorDynamic = 1,
};
// Actor kinds to list.
enum ActorTypeFlag : uint32_t
{
    kListStatic = 1,
    kListDynamic = 2,
};

enum GeometryType : int32_t
{
    kGeometrySphere = 0,
    kGeometryPlane = 1,
    kGeometryCapsule = 2,
    kGeometryBox = 3,
    kGeometryConvexMesh = 4,
    kGeometryTriangleMesh = 5,
    kGeometryHeightField = 6,
};

class TriangleMesh;
class ConvexMesh;
class HeightField;

// A shape's geometry: box half extents, sphere radius, capsule radius and
// half height (along x), a cooked mesh with its scale, or a height field with
// its scales (sample row i, column j, height h lies at (i * rowScale,
// h * heightScale, j * columnScale)).
struct Geometry
{
    GeometryType type = kGeometrySphere;
    Vec3 halfExtents;
    float radius = 0.5f;
    float halfHeight = 0.5f;
    TriangleMesh* triangleMesh = nullptr;
    ConvexMesh* convexMesh = nullptr;
    Vec3 meshScale{1, 1, 1};
    HeightField* heightField = nullptr;
    float heightScale = 1, rowScale = 1, columnScale = 1;
};

// Cooked bytes flow through these; the engine's memory stream implements both.
class OutputStream
{
public:
    virtual ~OutputStream() {}
    // The bytes written.
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};
class InputStream
{
public:
    virtual ~InputStream() {}
    // The bytes read: fewer at the end of the data.
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

enum MeshFlag : uint32_t
{
    kMeshFlipNormals = 1,
    kMesh16BitIndices = 2,
};
enum ConvexFlag : uint32_t
{
    kConvexComputeHull = 1,
};

struct TriangleMeshDesc
{
    const Vec3* points = nullptr;
    uint32_t pointCount = 0;
    // Three indices a triangle, 16 or 32 bits as the flags say.
    const void* triangles = nullptr;
    uint32_t triangleCount = 0;
    uint32_t flags = 0;
    float convexEdgeThreshold = 0.001f;
};

struct ConvexMeshDesc
{
    const Vec3* points = nullptr;
    uint32_t pointCount = 0;
    uint32_t flags = kConvexComputeHull;
    // The hull keeps at most this many vertices.
    uint32_t vertexLimit = 256;
};

// The cooked byte format (our own, little-endian): "QKCM", the version,
// the kind (1 triangle mesh, 2 convex mesh), the vertex count and the
// vertices (three floats each); a triangle mesh then its triangle count and
// 16-bit indices, padded to 4 bytes. Readers refuse another magic, version or
// kind, counts past the limits, an index past the vertices, a number that is
// not finite and data that ends early.
constexpr uint32_t kCookedMagic = 0x4D434B51; // "QKCM"
constexpr uint32_t kCookedVersion = 1;
constexpr uint32_t kCookedMaxVertices = 65536;
constexpr uint32_t kCookedMaxTriangles = 1u << 22;
constexpr uint32_t kMaxConvexVertices = 256;

// What the engine holds as an opaque handle: a cooked mesh released
// without knowing its kind.
class KitObject
{
public:
    virtual ~KitObject() {}
    virtual void release() = 0;
};

// The box around a mesh's vertices in its own frame; false for no vertices.
bool ComputeVertexBounds(const Vec3* vertices, uint32_t count, Vec3& lo, Vec3& hi);

class TriangleMesh : public KitObject
{
public:
    virtual void release() = 0;
    virtual uint32_t getNbVertices() const = 0;
    virtual const Vec3* getVertices() const = 0;
    virtual uint32_t getNbTriangles() const = 0;
    // 16-bit, three a triangle.
    virtual const uint16_t* getTriangles() const = 0;
    // The box around the vertices, unscaled; false for no vertices.
    virtual bool getLocalBounds(Vec3& lo, Vec3& hi) const
    {
        return ComputeVertexBounds(getVertices(), getNbVertices(), lo, hi);
    }
};

class ConvexMesh : public KitObject
{
public:
    virtual void release() = 0;
    virtual uint32_t getNbVertices() const = 0;
    virtual const Vec3* getVertices() const = 0;
    virtual bool getLocalBounds(Vec3& lo, Vec3& hi) const
    {
        return ComputeVertexBounds(getVertices(), getNbVertices(), lo, hi);
    }
};

// A height field's samples: nbRows (along x) by nbColumns (along z), row
// after row, each 32-bit sample at stride bytes from the last: a signed
// 16-bit height, a byte whose top bit (kHeightFieldTessFlag) splits the cell
// from (row, column) to (row + 1, column + 1), and a zero byte.
// In place of samples a field may read its caller's heights where they are
// (sharedHeights, row after row, every cell split as sharedTessByte says),
// so that a large field is not copied: the caller keeps them in place until
// the field and every shape made from it are released, and changes them
// only through modifySamples, which writes the block into them.
constexpr uint8_t kHeightFieldTessFlag = 0x80;
struct HeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    const void* samples = nullptr;
    uint32_t stride = 4;
    int16_t* sharedHeights = nullptr;
    uint8_t sharedTessByte = kHeightFieldTessFlag;
    float thickness = -1;
    float convexEdgeThreshold = 0;
    uint32_t flags = 0;
};

class HeightField : public KitObject
{
public:
    virtual void release() = 0;
    virtual uint32_t getNbRows() const = 0;
    virtual uint32_t getNbColumns() const = 0;
    virtual int16_t getHeight(uint32_t row, uint32_t column) const = 0;
    virtual float getThickness() const = 0;
    // Overwrites the block of desc's size whose first sample is (startRow,
    // startColumn); false (nothing changed) when it does not fit. The bounds
    // grow with the heights, and shrink only when asked.
    virtual bool modifySamples(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc,
                               bool shrinkBounds) = 0;
};

class Foundation;
class Physics;
class ControllerManager;
class Scene;
class Actor;
class Shape;
class Material;

class AllocatorCallback
{
public:
    virtual ~AllocatorCallback() {}
    // 16-byte aligned; the names are for diagnostics only.
    virtual void* allocate(size_t size, const char* typeName, const char* file, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class ErrorCallback
{
public:
    virtual ~ErrorCallback() {}
    virtual void reportError(uint32_t code, const char* message, const char* file, int line) = 0;
};

// A unit of work of a step. The dispatcher runs it, then calls release().
class Task
{
public:
    virtual ~Task() {}
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called after run(); a counted task hands itself back to its owner.
    virtual void release() {}
};

class CpuDispatcher
{
public:
    virtual ~CpuDispatcher() {}
    // Runs task.run() then task.release() on some thread; never waits.
    virtual void submitTask(Task& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

// A task that runs once its reference count falls to zero: the engine holds
// the first reference, the scene's step one more until it finishes.
class CountedTask : public Task
{
public:
    // Count 1, dispatched through dispatcher once the count reaches 0.
    void setup(CpuDispatcher* dispatcher);
    void addReference();
    // The last removal submits the task.
    void removeReference();
    int32_t getReference() const;

private:
    CpuDispatcher* m_Dispatcher = nullptr;
    std::atomic<int32_t> m_RefCount{0};
};

struct ContactPairHeader
{
    Actor* actors[2] = {nullptr, nullptr};
    // Bit 0: actor 0 removed, bit 1: actor 1 removed.
    uint32_t flags = 0;
    // Each actor's linear velocity as the step began, before its contacts
    // were solved: what the pair met with (zero for a static actor).
    Vec3 linearVelocities[2];
};

struct ContactPoint
{
    Vec3 position;
    // Unit, pointing from shape 0 towards shape 1: away from shape 0's
    // surface, the way shape 1 is pushed.
    Vec3 normal;
    float separation = 0;
    float impulse = 0;
};

struct ContactPair
{
    Shape* shapes[2] = {nullptr, nullptr};
    // kPairNotifyTouchFound / Persists / Lost.
    uint32_t events = 0;
    // Bit 0: shape 0 removed, bit 1: shape 1 removed, bit 2: has impulses.
    uint32_t flags = 0;
    const ContactPoint* points = nullptr;
    uint32_t pointCount = 0;
};

struct TriggerPair
{
    Shape* triggerShape = nullptr;
    Actor* triggerActor = nullptr;
    Shape* otherShape = nullptr;
    Actor* otherActor = nullptr;
    // kPairNotifyTouchFound (4) or kPairNotifyTouchLost (16).
    uint32_t status = 0;
    // Bit 0: trigger shape removed, bit 1: other shape removed.
    uint32_t flags = 0;
};

struct ConstraintInfo
{
    void* constraint = nullptr;
    void* externalReference = nullptr;
};

class SimulationEventCallback
{
public:
    virtual ~SimulationEventCallback() {}
    virtual void onConstraintBreak(ConstraintInfo* constraints, uint32_t count) = 0;
    virtual void onWake(Actor** actors, uint32_t count) = 0;
    virtual void onSleep(Actor** actors, uint32_t count) = 0;
    virtual void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) = 0;
    virtual void onTrigger(TriggerPair* pairs, uint32_t count) = 0;
};

struct ToleranceScale
{
    float length = 1, mass = 1000, speed = 10;
};

struct SceneDesc
{
    Vec3 gravity;
    CpuDispatcher* cpuDispatcher = nullptr;
    FilterShader filterShader = nullptr;
    // A counter that the shader's owner moves whenever anything the shader
    // reads besides its arguments changes (tables it looks up): a pair's
    // decision then stands while its actors, shapes and this counter do.
    // Null: the shader is asked again each time the broad phase reports a
    // pair.
    const uint64_t* filterInputsVersion = nullptr;
    SimulationEventCallback* simulationEventCallback = nullptr;
    uint32_t flags = 0;
    float bounceThresholdVelocity = 2;
    ToleranceScale scale;
};

struct CookingParams
{
    // One cooked format serves every platform; kept for the callers.
    uint32_t targetPlatform = 0;
    ToleranceScale scale;
    float skinWidth = 0;
    float areaTestEpsilon = 0;
    float meshSizePerformanceTradeOff = 0;
};

// Scene query flags (QueryFilterData::flags).
enum QueryFlag : uint32_t
{
    kQueryStatic = 1,
    kQueryDynamic = 2,
    kQueryPrefilter = 4,
    kQueryPostfilter = 8,
    kQueryAnyHit = 16,
    // Every hit counts as touching.
    kQueryNoBlock = 32,
};
// What a query asks of each hit.
enum HitFlag : uint32_t
{
    kHitPosition = 1,
    kHitNormal = 2,
    kHitDistance = 4,
    kHitUV = 8,
    // Triangle-mesh faces are hit from both sides.
    kHitMeshBothSides = 16,
};
// The filter's answer for a shape or a hit.
enum QueryHitType : uint32_t
{
    kQueryHitNone = 0,
    kQueryHitTouch = 1,
    kQueryHitBlock = 2,
};

struct QueryFilterData
{
    FilterData data;
    uint32_t flags = kQueryStatic | kQueryDynamic;
};

// One hit of a query. faceIndex is the triangle of a triangle mesh (the
// index in the cooked description), 0xFFFFFFFF for other geometries; (u, v)
// is the barycentric coordinate of a ray's hit on that triangle.
struct QueryHit
{
    Actor* actor = nullptr;
    Shape* shape = nullptr;
    Vec3 position;
    Vec3 normal;
    float distance = 0;
    float u = 0, v = 0;
    uint32_t faceIndex = 0xFFFFFFFFu;
};

// Decides which shapes take part (preFilter, with kQueryPrefilter) and which
// hits stay (postFilter, with kQueryPostfilter). Called on the querying
// thread during the query.
class QueryFilterCallback
{
public:
    virtual ~QueryFilterCallback() {}
    virtual QueryHitType preFilter(const FilterData& data, const Shape* shape, const Actor* actor,
                                   uint32_t& hitFlags) = 0;
    virtual QueryHitType postFilter(const FilterData& data, const QueryHit& hit) = 0;
};

// Receives a query's results: the closest blocking hit in block, touching
// hits in touches (at most maxTouches at a time; a full buffer is handed to
// processTouches, which answers whether the query goes on, and is then
// empty again). Touches farther than the blocking hit are dropped. The
// remaining touches stay in the buffer (nbTouches) when the query ends.
class HitCallback
{
public:
    HitCallback(QueryHit* touchBuffer, uint32_t capacity) : touches(touchBuffer), maxTouches(capacity) {}
    virtual ~HitCallback() {}
    virtual bool processTouches(const QueryHit* hits, uint32_t count) = 0;
    // After the last hit, with the touches still buffered.
    virtual void finalizeQuery() {}
    QueryHit block;
    bool hasBlock = false;
    QueryHit* touches = nullptr;
    uint32_t maxTouches = 0;
    uint32_t nbTouches = 0;
};

// A callback that keeps what arrives in its buffer and stops when it is full.
class HitBuffer : public HitCallback
{
public:
    HitBuffer(QueryHit* touchBuffer = nullptr, uint32_t capacity = 0) : HitCallback(touchBuffer, capacity) {}
    bool processTouches(const QueryHit*, uint32_t) override { return false; }
};

class Material
{
public:
    virtual ~Material() {}
    virtual void release() = 0;
    virtual void setStaticFriction(float value) = 0;
    virtual void setDynamicFriction(float value) = 0;
    virtual void setRestitution(float value) = 0;
    virtual void setFrictionCombineMode(CombineMode mode) = 0;
    virtual void setRestitutionCombineMode(CombineMode mode) = 0;
    virtual float getStaticFriction() const = 0;
    virtual float getDynamicFriction() const = 0;
    virtual float getRestitution() const = 0;
    virtual CombineMode getFrictionCombineMode() const = 0;
    virtual CombineMode getRestitutionCombineMode() const = 0;
    void* userData = nullptr;
};

class Shape
{
public:
    virtual ~Shape() {}
    virtual void release() = 0;
    virtual Actor* getActor() const = 0;
    virtual const Geometry& getGeometry() const = 0;
    virtual void setGeometry(const Geometry& geometry) = 0;
    virtual void setLocalPose(const Pose& pose) = 0;
    virtual Pose getLocalPose() const = 0;
    virtual void setSimulationFilterData(const FilterData& data) = 0;
    virtual FilterData getSimulationFilterData() const = 0;
    virtual void setQueryFilterData(const FilterData& data) = 0;
    virtual FilterData getQueryFilterData() const = 0;
    virtual void setFlags(uint32_t flags) = 0;
    virtual uint32_t getFlags() const = 0;
    virtual void setMaterials(Material* const* materials, uint32_t count) = 0;
    virtual uint32_t getMaterials(Material** out, uint32_t capacity) const = 0;
    virtual void setContactOffset(float offset) = 0;
    virtual float getContactOffset() const = 0;
    void* userData = nullptr;
};

class Actor
{
public:
    virtual ~Actor() {}
    virtual void release() = 0;
    virtual ActorType getType() const = 0;
    virtual Scene* getScene() const = 0;
    virtual Pose getGlobalPose() const = 0;
    virtual void setGlobalPose(const Pose& pose, bool wake) = 0;
    virtual void attachShape(Shape& shape) = 0;
    virtual void detachShape(Shape& shape) = 0;
    virtual uint32_t getNbShapes() const = 0;
    virtual uint32_t getShapes(Shape** out, uint32_t capacity, uint32_t start) const = 0;

    // Dynamic actors only; a static actor ignores them and answers zeros.
    virtual bool isSleeping() const = 0;
    virtual void wakeUp() = 0;
    virtual void putToSleep() = 0;
    virtual Vec3 getLinearVelocity() const = 0;
    virtual void setLinearVelocity(const Vec3& v, bool wake) = 0;
    virtual Vec3 getAngularVelocity() const = 0;
    virtual void setAngularVelocity(const Vec3& v, bool wake) = 0;
    virtual void addForce(const Vec3& force, ForceMode mode, bool wake) = 0;
    virtual void addTorque(const Vec3& torque, ForceMode mode, bool wake) = 0;
    virtual void setKinematicTarget(const Pose& pose) = 0;
    virtual void setMass(float mass) = 0;
    virtual float getMass() const = 0;
    // A zero component locks that rotation.
    virtual void setMassSpaceInertiaTensor(const Vec3& inertia) = 0;
    virtual Vec3 getMassSpaceInertiaTensor() const = 0;
    virtual void setCMassLocalPose(const Pose& pose) = 0;
    virtual void setLinearDamping(float damping) = 0;
    virtual void setAngularDamping(float damping) = 0;
    virtual void setSleepThreshold(float threshold) = 0;
    virtual void setSolverIterationCounts(uint32_t position, uint32_t velocity) = 0;
    virtual void setBodyFlags(uint32_t flags) = 0;
    virtual uint32_t getBodyFlags() const = 0;
    virtual float getLinearDamping() const = 0;
    virtual float getAngularDamping() const = 0;
    virtual float getSleepThreshold() const = 0;
    virtual void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const = 0;
    virtual Pose getCMassLocalPose() const = 0;
    // False when the body has no target this step.
    virtual bool getKinematicTarget(Pose& target) const = 0;
    virtual void setActorFlags(uint32_t flags) = 0;
    virtual uint32_t getActorFlags() const = 0;
    virtual void setMaxAngularVelocity(float velocity) = 0;
    virtual float getMaxAngularVelocity() const = 0;
    virtual void setMaxDepenetrationVelocity(float velocity) = 0;
    virtual float getMaxDepenetrationVelocity() const = 0;
    // Mass and inertia from the simulation shapes (and the others when
    // asked): by the mass, or by the density; the centre of mass at the given
    // point, or where the shapes put it.
    virtual void setMassAndUpdateInertia(float mass, const Vec3* massLocalPosition,
                                         bool includeNonSimulationShapes) = 0;
    virtual void updateMassAndInertia(float density, const Vec3* massLocalPosition,
                                      bool includeNonSimulationShapes) = 0;
    void* userData = nullptr;
};

class Scene
{
public:
    virtual ~Scene() {}
    virtual void release() = 0;
    virtual void addActor(Actor& actor) = 0;
    virtual void removeActor(Actor& actor) = 0;
    virtual uint32_t getNbActors(uint32_t types) const = 0;
    virtual uint32_t getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const = 0;
    virtual void setGravity(const Vec3& gravity) = 0;
    virtual Vec3 getGravity() const = 0;
    virtual void setBounceThresholdVelocity(float velocity) = 0;
    virtual float getBounceThresholdVelocity() const = 0;
    virtual void setSimulationEventCallback(SimulationEventCallback* callback) = 0;
    virtual SimulationEventCallback* getSimulationEventCallback() const = 0;
    virtual uint32_t getFlags() const = 0;
    // The actor's pairs are decided by the filter shader again next step.
    virtual void resetFiltering(Actor& actor) = 0;
    // See the contract above; the completion task must be set up already.
    virtual void simulate(float elapsed, CountedTask* completion) = 0;
    // True when the results were fetched (always, with block).
    virtual bool fetchResults(bool block) = 0;
    virtual CpuDispatcher* getCpuDispatcher() const = 0;
    // A ray from origin along a unit direction up to distance. True when a
    // blocking hit or a touch was found.
    virtual bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, HitCallback& hits, uint32_t hitFlags,
                         const QueryFilterData& filterData, QueryFilterCallback* filter) = 0;
    // The geometry (sphere, box or capsule) at pose moved along unitDir. A
    // shape the geometry overlaps at the start is hit at distance 0 with the
    // normal against the direction.
    virtual bool sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDir, float distance,
                       HitCallback& hits, uint32_t hitFlags, const QueryFilterData& filterData,
                       QueryFilterCallback* filter, float inflation) = 0;
    // The shapes the geometry at pose overlaps (position and normal unset).
    virtual bool overlap(const Geometry& geometry, const Pose& pose, HitCallback& hits,
                         const QueryFilterData& filterData, QueryFilterCallback* filter) = 0;
    void* userData = nullptr;
};

// --- Joints ------------------------------------------------------------------
// A joint ties actor 0 to actor 1 (either may be null: the world) through a
// local frame on each (in the actor's frame; the world's frame is world
// space). Its joint X axis is the twist or hinge axis. The kit breaks a joint
// whose constraint force or torque exceeds its break values and reports it
// once through onConstraintBreak (constraint = the joint, external reference
// = its userData) during the next fetch; a broken joint stays until released
// and no longer acts. Main thread, between steps.
enum JointType : int32_t
{
    kJointFixed = 0,
    kJointRevolute = 1,
    kJointDistance = 2,
    // The concrete type value the engine tests for.
    kJointD6 = 261,
};
enum JointActorIndex : int32_t
{
    kJointActor0 = 0,
    kJointActor1 = 1,
};
enum ConstraintFlag : uint32_t
{
    kConstraintBroken = 1,
    kConstraintProjectToActor0 = 2,
    kConstraintProjectToActor1 = 4,
    kConstraintProjection = 6,
    kConstraintCollisionEnabled = 8,
    kConstraintVisualization = 32,
    kConstraintDisablePreprocessing = 256,
};
enum RevoluteJointFlag : uint32_t
{
    kRevoluteLimitEnabled = 1,
    kRevoluteDriveEnabled = 2,
    kRevoluteDriveFreeSpin = 4,
};
enum DistanceJointFlag : uint32_t
{
    kDistanceMaxEnabled = 2,
    kDistanceMinEnabled = 4,
    kDistanceSpringEnabled = 8,
};
enum D6Axis : int32_t
{
    kD6X = 0,
    kD6Y = 1,
    kD6Z = 2,
    kD6Twist = 3,
    kD6Swing1 = 4,
    kD6Swing2 = 5,
};
enum D6Motion : int32_t
{
    kD6Locked = 0,
    kD6Limited = 1,
    kD6Free = 2,
};
enum D6Drive : int32_t
{
    kD6DriveX = 0,
    kD6DriveY = 1,
    kD6DriveZ = 2,
    kD6DriveSwing = 3,
    kD6DriveTwist = 4,
    kD6DriveSlerp = 5,
};
constexpr float kLargestFloat = 3.4028235e38f;

struct JointLimitParameters
{
    float restitution = 0;
    float bounceThreshold = 0;
    float stiffness = 0;
    float damping = 0;
    float contactDistance = 0;
};
// Linear limit of a D6: the distance between the frames' origins.
struct JointLinearLimit : JointLimitParameters
{
    float value = kLargestFloat;
};
// Radians; lower below upper.
struct JointAngularLimitPair : JointLimitParameters
{
    float upper = 1.5707964f;
    float lower = -1.5707964f;
};
// Swing cone: the half angles about joint Y and Z, radians.
struct JointLimitCone : JointLimitParameters
{
    float yAngle = 1.5707964f;
    float zAngle = 1.5707964f;
};
struct D6JointDrive
{
    float stiffness = 0;
    float damping = 0;
    float forceLimit = kLargestFloat;
    uint32_t flags = 0;
};

class KitJoint
{
public:
    virtual ~KitJoint() {}
    virtual void release() = 0;
    virtual JointType getConcreteType() const = 0;
    virtual void setActors(Actor* actor0, Actor* actor1) = 0;
    virtual void getActors(Actor*& actor0, Actor*& actor1) const = 0;
    virtual void setLocalPose(JointActorIndex actor, const Pose& pose) = 0;
    virtual Pose getLocalPose(JointActorIndex actor) const = 0;
    virtual void setBreakForce(float force, float torque) = 0;
    virtual void getBreakForce(float& force, float& torque) const = 0;
    virtual void setConstraintFlag(ConstraintFlag flag, bool value) = 0;
    virtual uint32_t getConstraintFlags() const = 0;
    // Of the joint's constraint.
    virtual void setMinResponseThreshold(float threshold) = 0;
    virtual float getMinResponseThreshold() const = 0;
    // The force and torque on actor 0 in the last step, world space (kept
    // for joints with finite break values).
    virtual void getForce(Vec3& linear, Vec3& angular) const = 0;

    // Revolute joints (others ignore them).
    virtual void setLimit(const JointAngularLimitPair& limit) = 0;
    virtual JointAngularLimitPair getLimit() const = 0;
    // Radians per second of actor 1 against actor 0 about the joint axis.
    virtual void setDriveVelocity(float velocity) = 0;
    virtual float getDriveVelocity() const = 0;
    virtual void setDriveForceLimit(float limit) = 0;
    virtual float getDriveForceLimit() const = 0;
    virtual void setRevoluteJointFlag(RevoluteJointFlag flag, bool value) = 0;
    virtual uint32_t getRevoluteJointFlags() const = 0;

    // Distance joints.
    virtual void setStiffness(float stiffness) = 0;
    virtual float getStiffness() const = 0;
    virtual void setDamping(float damping) = 0;
    virtual float getDamping() const = 0;
    virtual void setTolerance(float tolerance) = 0;
    virtual float getTolerance() const = 0;
    virtual void setMinDistance(float distance) = 0;
    virtual float getMinDistance() const = 0;
    virtual void setMaxDistance(float distance) = 0;
    virtual float getMaxDistance() const = 0;
    virtual void setDistanceJointFlags(uint32_t flags) = 0;
    virtual uint32_t getDistanceJointFlags() const = 0;

    // D6 joints.
    virtual void setMotion(D6Axis axis, D6Motion motion) = 0;
    virtual D6Motion getMotion(D6Axis axis) const = 0;
    virtual void setLinearLimit(const JointLinearLimit& limit) = 0;
    virtual JointLinearLimit getLinearLimit() const = 0;
    virtual void setTwistLimit(const JointAngularLimitPair& limit) = 0;
    virtual JointAngularLimitPair getTwistLimit() const = 0;
    virtual void setSwingLimit(const JointLimitCone& limit) = 0;
    virtual JointLimitCone getSwingLimit() const = 0;
    virtual void setDrive(D6Drive drive, const D6JointDrive& value) = 0;
    virtual D6JointDrive getDrive(D6Drive drive) const = 0;
    // Of actor 1's frame in actor 0's frame.
    virtual void setDrivePosition(const Pose& pose) = 0;
    virtual Pose getDrivePosition() const = 0;
    virtual void setDriveVelocity(const Vec3& linear, const Vec3& angular) = 0;
    virtual void getDriveVelocity(Vec3& linear, Vec3& angular) const = 0;
    virtual void setProjectionLinearTolerance(float tolerance) = 0;
    virtual void setProjectionAngularTolerance(float tolerance) = 0;
    void* userData = nullptr;
};

class Cooking
{
public:
    virtual ~Cooking() {}
    virtual void release() = 0;
    virtual const CookingParams& getParams() const = 0;
    virtual void setParams(const CookingParams& params) = 0;
    // False (nothing written) for a description without points or with an
    // index past them.
    virtual bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) = 0;
    virtual bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) = 0;
};

class Physics
{
public:
    virtual ~Physics() {}
    virtual void release() = 0;
    virtual const ToleranceScale& getToleranceScale() const = 0;
    // Null when kMaxMaterials exist already.
    virtual Material* createMaterial(float staticFriction, float dynamicFriction, float restitution) = 0;
    virtual uint32_t getNbMaterials() const = 0;
    // The oldest first: index 0 is the first material made.
    virtual uint32_t getMaterials(Material** out, uint32_t capacity, uint32_t start) const = 0;
    virtual Actor* createRigidStatic(const Pose& pose) = 0;
    virtual Actor* createRigidDynamic(const Pose& pose) = 0;
    virtual Shape* createShape(const Geometry& geometry, Material* const* materials, uint32_t count,
                               uint32_t flags) = 0;
    virtual Scene* createScene(const SceneDesc& desc) = 0;
    // Null when the bytes are not a cooked mesh of that kind.
    virtual TriangleMesh* createTriangleMesh(InputStream& stream) = 0;
    virtual ConvexMesh* createConvexMesh(InputStream& stream) = 0;
    // A joint of the type between the actors (null: the world) with their
    // local frames; null when the kit has none. Not in any scene: it acts
    // while its dynamic actors are in one.
    virtual KitJoint* createJoint(JointType type, Actor* actor0, const Pose& frame0, Actor* actor1, const Pose& frame1)
    {
        (void)type, (void)actor0, (void)frame0, (void)actor1, (void)frame1;
        return nullptr;
    }
    // A height field holding a copy of the samples (or reading the shared
    // heights); null for a description without either, with fewer than 2
    // rows or columns, or past the limits (kMaxHeightFieldSamples).
    virtual HeightField* createHeightField(const HeightFieldDesc& desc)
    {
        (void)desc;
        return nullptr;
    }
};

class Foundation
{
public:
    virtual ~Foundation() {}
    virtual void release() = 0;
    // The error codes that reach the error callback.
    virtual void setErrorLevel(uint32_t mask) = 0;
    virtual uint32_t getErrorLevel() const = 0;
};

// The kit's entry points.
class Kit
{
public:
    virtual ~Kit() {}
    // Null on failure (a wrong version among them).
    virtual Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors) = 0;
    virtual Physics* createPhysics(uint32_t version, Foundation& foundation, const ToleranceScale& scale) = 0;
    virtual bool initExtensions(Physics& physics) = 0;
    virtual void closeExtensions() = 0;
    virtual Cooking* createCooking(uint32_t version, Foundation& foundation, const CookingParams& params) = 0;
    virtual bool initVehicleSDK(Physics& physics) = 0;
    virtual void closeVehicleSDK() = 0;
    // The filter shader of the kit's extensions: suppresses nothing.
    virtual FilterShader getDefaultFilterShader() = 0;
    // One ray against one geometry at a pose, outside any scene: the
    // closest hit within distance.
    virtual bool raycastGeometry(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                                 float distance, uint32_t hitFlags, QueryHit& hit) = 0;
    // The character controllers of a scene (CharacterKit.h): by default the
    // sweep-and-slide controllers over the scene's own queries.
    virtual ControllerManager* createControllerManager(Physics& physics, Scene& scene);
};

// The cooked format, shared by every kit (CookedMesh.cpp). Cooking writes a
// checked description; reading fills vertices (and, for a triangle mesh,
// indices) or answers false, and never allocates past what the stream held.
bool WriteCookedTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream);
bool WriteCookedConvexMesh(const Vec3* vertices, uint32_t count, OutputStream& stream);
bool ReadCookedMesh(InputStream& stream, bool convex, std::vector<Vec3>& vertices, std::vector<uint16_t>& triangles);
// The hull of the points with at most limit vertices (the farthest points
// first when it has more); empty for fewer than 4 points in general position.
std::vector<Vec3> ComputeConvexHull(const Vec3* points, uint32_t count, uint32_t limit);

// Height fields shared by every kit (HeightFieldSamples.cpp).
constexpr uint64_t kMaxHeightFieldSamples = uint64_t(1) << 31;
bool IsValidHeightFieldDesc(const HeightFieldDesc& desc);
// The closest hit of a ray on the height field's surface (both faces),
// within distance; the normal faces up the surface.
bool RaycastHeightField(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                        float distance, QueryHit& hit);
// The same over the cells of the field's last row and last column only,
// and only when the ray comes within a cell of those edges: Bullet's walk
// over a field leaves them open (a ray exactly on the far edge misses).
bool RaycastHeightFieldFarEdges(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                                float distance, QueryHit& hit);

// The kit over Bullet, always there.
Kit& GetBulletKit();
// The kit in use: the Bullet kit unless one was set. Main thread.
Kit& GetPhysicsKit();
// Null puts the Bullet kit back.
void SetPhysicsKit(Kit* kit);
} // namespace PhysicsKit
