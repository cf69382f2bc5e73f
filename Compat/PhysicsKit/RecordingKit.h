#pragma once
// The recording fake of the physics kit, for tests: every call that changes
// something is written to one log as a line "call arg arg ..." (floats with
// %g, objects by their creation number "#n"), and its answers can be
// scripted: failing start-up steps, the material limit, sleeping actors,
// poses and velocities, and the reports the next fetch delivers. A step
// finishes at once: simulate takes the step's reference on the completion
// task and drops it again, so the task runs when the engine drops its own.
// One thread, like the engine's use of the kit.

#include "Compat/PhysicsKit/HeightFieldSamples.h"
#include "Compat/PhysicsKit/PhysicsKit.h"

#include <memory>
#include <string>
#include <vector>

namespace PhysicsKit
{
// Declared ahead because every recorded object points back to its kit, while the full class needs
// the object types defined first.
class RecordingKit;

// The second base of the recording classes, next to the kit interface each implements. It gives
// the kit one common type to own them by, and RecordingName one type to look for behind an
// interface pointer.
struct RecordingObject
{
    // Must stay virtual: the kit deletes its objects through pointers to this base, and the
    // derived classes hold vectors and other members that need their own destructors run.
    virtual ~RecordingObject() {}
    // Not owned. Make sets it after the constructor has run, so a derived constructor or default
    // initializer cannot log through it.
    RecordingKit* kit = nullptr;
    // Numbers from Make start at 1, so 0 marks an object that was constructed some other way.
    int number = 0;
    // Still readable after the release, because release does not free the memory; the kit's list
    // of objects does that at the end.
    bool released = false;
};

// Holds the friction values and combine modes as plain fields. Writing a field directly changes
// what the getters answer without adding a line to the log.
class RecordingMaterial : public Material, public RecordingObject
{
public:
    void release() override;
    void setStaticFriction(float value) override;
    void setDynamicFriction(float value) override;
    void setRestitution(float value) override;
    void setFrictionCombineMode(CombineMode mode) override;
    void setRestitutionCombineMode(CombineMode mode) override;
    float getStaticFriction() const override { return staticFriction; }
    float getDynamicFriction() const override { return dynamicFriction; }
    float getRestitution() const override { return restitution; }
    CombineMode getFrictionCombineMode() const override { return frictionCombine; }
    CombineMode getRestitutionCombineMode() const override { return restitutionCombine; }

    float staticFriction = 0, dynamicFriction = 0, restitution = 0;
    CombineMode frictionCombine = kCombineAverage, restitutionCombine = kCombineAverage;
};

// Links to its actor and materials by pointer only. Those made by the same kit stay readable as
// long as the shape does, even after their release.
class RecordingShape : public Shape, public RecordingObject
{
public:
    void release() override;
    Actor* getActor() const override { return actor; }
    // Returns a reference to the field, not a copy. A test that compares the geometry before and
    // after setGeometry must copy it first, or both sides show the new value.
    const Geometry& getGeometry() const override { return geometry; }
    void setGeometry(const Geometry& g) override;
    void setLocalPose(const Pose& pose) override;
    Pose getLocalPose() const override { return localPose; }
    void setSimulationFilterData(const FilterData& data) override;
    FilterData getSimulationFilterData() const override { return simulationFilter; }
    void setQueryFilterData(const FilterData& data) override;
    FilterData getQueryFilterData() const override { return queryFilter; }
    void setFlags(uint32_t f) override;
    uint32_t getFlags() const override { return flags; }
    void setMaterials(Material* const* list, uint32_t count) override;
    uint32_t getMaterials(Material** out, uint32_t capacity) const override;
    void setContactOffset(float offset) override;
    float getContactOffset() const override { return contactOffset; }

    // Null while the shape belongs to no actor, which is also how a new shape starts.
    Actor* actor = nullptr;
    Geometry geometry;
    Pose localPose;
    FilterData simulationFilter, queryFilter;
    uint32_t flags = 0;
    std::vector<Material*> materials;
    float contactOffset = 0.02f;
};

// One class plays both static and dynamic actors, told apart by the type field alone. The getters
// do not look at the type, so a static actor also answers with a mass, velocities and damping.
class RecordingActor : public Actor, public RecordingObject
{
public:
    void release() override;
    ActorType getType() const override { return type; }
    Scene* getScene() const override { return scene; }
    Pose getGlobalPose() const override { return pose; }
    void setGlobalPose(const Pose& p, bool wake) override;
    void attachShape(Shape& shape) override;
    void detachShape(Shape& shape) override;
    uint32_t getNbShapes() const override { return uint32_t(shapes.size()); }
    uint32_t getShapes(Shape** out, uint32_t capacity, uint32_t start) const override;
    // Nothing is simulated here: the answer is the flag as it stands. A test can write the field
    // itself to script a sleeping actor, which leaves no wakeUp or putToSleep line in the log.
    bool isSleeping() const override { return sleeping; }
    void wakeUp() override;
    void putToSleep() override;
    Vec3 getLinearVelocity() const override { return linearVelocity; }
    void setLinearVelocity(const Vec3& v, bool wake) override;
    Vec3 getAngularVelocity() const override { return angularVelocity; }
    void setAngularVelocity(const Vec3& v, bool wake) override;
    void addForce(const Vec3& force, ForceMode mode, bool wake) override;
    void addTorque(const Vec3& torque, ForceMode mode, bool wake) override;
    void setKinematicTarget(const Pose& p) override;
    void setMass(float m) override;
    float getMass() const override { return mass; }
    void setMassSpaceInertiaTensor(const Vec3& inertia) override;
    Vec3 getMassSpaceInertiaTensor() const override { return inertia; }
    void setCMassLocalPose(const Pose& p) override;
    void setLinearDamping(float damping) override;
    void setAngularDamping(float damping) override;
    void setSleepThreshold(float threshold) override;
    void setSolverIterationCounts(uint32_t position, uint32_t velocity) override;
    void setBodyFlags(uint32_t f) override;
    uint32_t getBodyFlags() const override { return bodyFlags; }
    float getLinearDamping() const override { return linearDamping; }
    float getAngularDamping() const override { return angularDamping; }
    float getSleepThreshold() const override { return sleepThreshold; }
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const override
    {
        position = positionIterations;
        velocity = velocityIterations;
    }
    Pose getCMassLocalPose() const override { return massPose; }
    // The target is overwritten even when the answer is false, so callers must go by the return
    // value. Before a target is set they get false together with a default Pose, not their own old
    // value.
    bool getKinematicTarget(Pose& target) const override
    {
        target = kinematicTarget;
        return hasKinematicTarget;
    }
    void setActorFlags(uint32_t f) override;
    uint32_t getActorFlags() const override { return actorFlags; }
    void setMaxAngularVelocity(float v) override;
    float getMaxAngularVelocity() const override { return maxAngularVelocity; }
    void setMaxDepenetrationVelocity(float v) override;
    float getMaxDepenetrationVelocity() const override { return maxDepenetrationVelocity; }
    void setMassAndUpdateInertia(float mass, const Vec3* position, bool includeNonSimulation) override;
    void updateMassAndInertia(float density, const Vec3* position, bool includeNonSimulation) override;

    // These defaults are what the getters answer before any setter ran. A test that expects 0.05
    // from getAngularDamping passes whether or not the engine made the call; check the log, or use
    // another value.
    float linearDamping = 0, angularDamping = 0.05f, sleepThreshold = 0.005f;
    uint32_t positionIterations = 4, velocityIterations = 1, actorFlags = 0;
    Pose massPose, kinematicTarget;
    // Tells a target that was set to the default pose from no target at all, which kinematicTarget
    // alone cannot show.
    bool hasKinematicTarget = false;
    float maxAngularVelocity = 7, maxDepenetrationVelocity = 1e32f;

    // A bare object from Make counts as static, so whoever makes a dynamic actor has to change
    // this field.
    ActorType type = kActorStatic;
    Scene* scene = nullptr;
    Pose pose;
    std::vector<Shape*> shapes;
    bool sleeping = false;
    Vec3 linearVelocity, angularVelocity, inertia{1, 1, 1};
    // Mass and inertia start at one rather than zero, so code that divides by them before setting
    // them still gets finite results.
    float mass = 1;
    uint32_t bodyFlags = 0;
};

// A report the next fetchResults delivers.
struct ScriptedContact
{
    ContactPairHeader header;
    // The order matters, since the points are dealt out along it: with a first pair of two points
    // and a second of three, entries 0 and 1 belong to the first and 2 to 4 to the second.
    std::vector<ContactPair> pairs;
    std::vector<ContactPoint> points; // shared by the pairs, in order
};

// The description given at creation doubles as the scene's live state: the getters for gravity,
// bounce threshold, callback, flags and dispatcher all read desc, so writing to desc changes their
// answers without a log line.
class RecordingScene : public Scene, public RecordingObject
{
public:
    void release() override;
    void addActor(Actor& actor) override;
    void removeActor(Actor& actor) override;
    uint32_t getNbActors(uint32_t types) const override;
    uint32_t getActors(uint32_t types, Actor** out, uint32_t capacity, uint32_t start) const override;
    void setGravity(const Vec3& g) override;
    Vec3 getGravity() const override { return desc.gravity; }
    void setBounceThresholdVelocity(float velocity) override;
    float getBounceThresholdVelocity() const override { return desc.bounceThresholdVelocity; }
    void setSimulationEventCallback(SimulationEventCallback* callback) override;
    SimulationEventCallback* getSimulationEventCallback() const override { return desc.simulationEventCallback; }
    uint32_t getFlags() const override { return desc.flags; }
    void resetFiltering(Actor& actor) override;
    void simulate(float elapsed, CountedTask* completion) override;
    bool fetchResults(bool block) override;
    CpuDispatcher* getCpuDispatcher() const override { return desc.cpuDispatcher; }
    // Queries are recorded and find nothing: scene tests use the Bullet kit.
    bool raycast(const Vec3& origin, const Vec3& unitDir, float distance, HitCallback& hits, uint32_t hitFlags,
                 const QueryFilterData& filterData, QueryFilterCallback* filter) override;
    bool sweep(const Geometry& geometry, const Pose& pose, const Vec3& unitDir, float distance, HitCallback& hits,
               uint32_t hitFlags, const QueryFilterData& filterData, QueryFilterCallback* filter,
               float inflation) override;
    bool overlap(const Geometry& geometry, const Pose& pose, HitCallback& hits, const QueryFilterData& filterData,
                 QueryFilterCallback* filter) override;

    // Copying a description copies its pointers, not what they point to, so the event callback and
    // the dispatcher must outlive their use through the scene.
    SceneDesc desc;
    std::vector<Actor*> actors;
    // A test fills this list and the two below it before the fetchResults call that is to report
    // them; simulate computes no contacts, triggers or breaks of its own.
    std::vector<ScriptedContact> pendingContacts;
    std::vector<TriggerPair> pendingTriggers;
    std::vector<ConstraintInfo> pendingBreaks;
};

class RecordingCooking : public Cooking, public RecordingObject
{
public:
    void release() override;
    // Hands out the field itself, so a reference kept by the caller shows later parameter changes.
    const CookingParams& getParams() const override { return params; }
    void setParams(const CookingParams& p) override;
    // The kit's own format, so that a test can read the bytes back.
    bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) override;
    bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) override;
    CookingParams params;
};

// Owns its vertices and indices by value. The pointers from getVertices and getTriangles lead into
// these vectors and become invalid if a vector is resized beyond its capacity.
class RecordingTriangleMesh : public TriangleMesh, public RecordingObject
{
public:
    void release() override;
    uint32_t getNbVertices() const override { return uint32_t(vertices.size()); }
    const Vec3* getVertices() const override { return vertices.data(); }
    // Three indices make one triangle: 36 indices give 12. The division rounds down, so 37 would
    // also give 12 and the last index would not count.
    uint32_t getNbTriangles() const override { return uint32_t(triangles.size() / 3); }
    const uint16_t* getTriangles() const override { return triangles.data(); }
    std::vector<Vec3> vertices;
    // Indices of 16 bits reach vertices 0 to 65535, which bounds the meshes this class can
    // describe.
    std::vector<uint16_t> triangles;
};

// Records its creation, modifications and release; rays through the kit's
// raycastGeometry hit its surface.
class RecordingHeightField : public HeightField, public RecordingObject
{
public:
    void release() override;
    // This getter and the three below read through samples, so it must be filled before the height
    // field is handed out; Make alone leaves it null.
    uint32_t getNbRows() const override { return samples->Rows(); }
    uint32_t getNbColumns() const override { return samples->Columns(); }
    int16_t getHeight(uint32_t row, uint32_t column) const override { return samples->Height(row, column); }
    float getThickness() const override { return samples->Thickness(); }
    // Takes the column before the row, the reverse of getHeight. To change the sample that
    // getHeight(2, 5) reads, start at column 5 and row 2, passed as 5, 2.
    bool modifySamples(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc,
                       bool shrinkBounds) override;
    // The field is the sole owner of its samples, so a raw pointer taken from here is good only
    // until they are replaced or the field is destroyed.
    std::unique_ptr<HeightFieldSamples> samples;
};

// Keeps the vertices only; there are no faces or planes for a test to inspect.
class RecordingConvexMesh : public ConvexMesh, public RecordingObject
{
public:
    void release() override;
    uint32_t getNbVertices() const override { return uint32_t(vertices.size()); }
    const Vec3* getVertices() const override { return vertices.data(); }
    std::vector<Vec3> vertices;
};

// A joint of any type: keeps every value it was given; the calls of the
// other types are recorded and kept too.
class RecordingJoint : public KitJoint, public RecordingObject
{
public:
    void release() override;
    JointType getConcreteType() const override { return type; }
    void setActors(Actor* a0, Actor* a1) override;
    // Either pointer may come back null, as both do on a new joint before actors are given.
    void getActors(Actor*& a0, Actor*& a1) const override
    {
        a0 = actors[0];
        a1 = actors[1];
    }
    void setLocalPose(JointActorIndex actor, const Pose& pose) override;
    // Slot 1 is for kJointActor1; any other value reads slot 0.
    Pose getLocalPose(JointActorIndex actor) const override { return localPoses[actor == kJointActor1 ? 1 : 0]; }
    void setBreakForce(float force, float torque) override;
    void getBreakForce(float& force, float& torque) const override
    {
        force = breakForce;
        torque = breakTorque;
    }
    // Takes a single flag with an on or off value, whereas getConstraintFlags answers with the
    // whole mask. setRevoluteJointFlag works the same way, but setDistanceJointFlags takes a
    // complete mask.
    void setConstraintFlag(ConstraintFlag flag, bool value) override;
    uint32_t getConstraintFlags() const override { return constraintFlags; }
    void setMinResponseThreshold(float threshold) override;
    float getMinResponseThreshold() const override { return minResponseThreshold; }
    void getForce(Vec3& l, Vec3& a) const override
    {
        l = linearForce;
        a = angularForce;
    }
    void setLimit(const JointAngularLimitPair& l) override;
    JointAngularLimitPair getLimit() const override { return limit; }
    void setDriveVelocity(float v) override;
    // Reads the single float, not the two vectors that the overload with output parameters
    // returns. A test must pick the overload that fits the joint type it checks.
    float getDriveVelocity() const override { return driveVelocity; }
    void setDriveForceLimit(float l) override;
    float getDriveForceLimit() const override { return driveForceLimit; }
    void setRevoluteJointFlag(RevoluteJointFlag flag, bool value) override;
    uint32_t getRevoluteJointFlags() const override { return revoluteFlags; }
    void setStiffness(float v) override;
    float getStiffness() const override { return stiffness; }
    void setDamping(float v) override;
    float getDamping() const override { return damping; }
    void setTolerance(float v) override;
    float getTolerance() const override { return tolerance; }
    void setMinDistance(float v) override;
    float getMinDistance() const override { return minDistance; }
    void setMaxDistance(float v) override;
    float getMaxDistance() const override { return maxDistance; }
    void setDistanceJointFlags(uint32_t f) override;
    uint32_t getDistanceJointFlags() const override { return distanceFlags; }
    void setMotion(D6Axis axis, D6Motion motion) override;
    // The axis is itself the index into six motions, so it must lie from 0 to 5.
    D6Motion getMotion(D6Axis axis) const override { return motions[axis]; }
    void setLinearLimit(const JointLinearLimit& l) override;
    JointLinearLimit getLinearLimit() const override { return linearLimit; }
    void setTwistLimit(const JointAngularLimitPair& l) override;
    JointAngularLimitPair getTwistLimit() const override { return twistLimit; }
    void setSwingLimit(const JointLimitCone& l) override;
    JointLimitCone getSwingLimit() const override { return swingLimit; }
    void setDrive(D6Drive drive, const D6JointDrive& value) override;
    // Like getMotion, uses the enum value as index, here into the six drives.
    D6JointDrive getDrive(D6Drive drive) const override { return drives[drive]; }
    void setDrivePosition(const Pose& pose) override;
    Pose getDrivePosition() const override { return drivePosition; }
    void setDriveVelocity(const Vec3& l, const Vec3& a) override;
    void getDriveVelocity(Vec3& l, Vec3& a) const override
    {
        l = driveLinearVelocity;
        a = driveAngularVelocity;
    }
    void setProjectionLinearTolerance(float v) override;
    void setProjectionAngularTolerance(float v) override;

    JointType type = kJointFixed;
    Actor* actors[2] = {nullptr, nullptr};
    Pose localPoses[2];
    // The largest float stands for a joint that does not break, so a finite value here shows that
    // a break force was set.
    float breakForce = kLargestFloat, breakTorque = kLargestFloat;
    uint32_t constraintFlags = 0;
    float minResponseThreshold = 0;
    // Scripted: what getForce answers.
    Vec3 linearForce, angularForce;
    JointAngularLimitPair limit;
    float driveVelocity = 0, driveForceLimit = kLargestFloat;
    uint32_t revoluteFlags = 0;
    float stiffness = 0, damping = 0, tolerance = 0.025f, minDistance = 0, maxDistance = 0;
    // The maximum is enabled from the start while maxDistance starts at 0, so a test of a distance
    // joint should look at both.
    uint32_t distanceFlags = kDistanceMaxEnabled;
    // With all six axes locked a new joint allows no relative movement, like a fixed one; the
    // engine has to free each axis it wants through setMotion.
    D6Motion motions[6] = {kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked, kD6Locked};
    JointLinearLimit linearLimit;
    JointAngularLimitPair twistLimit;
    JointLimitCone swingLimit;
    D6JointDrive drives[6];
    Pose drivePosition;
    Vec3 driveLinearVelocity, driveAngularVelocity;
    // The class has setters but no getters for these two, so a test reads the fields directly.
    float projectionLinearTolerance = 1e10f, projectionAngularTolerance = 3.1415927f;
};

// Makes the other objects and keeps two lists that treat release differently, as noted at each.
// Both hold plain pointers; the kit does the freeing.
class RecordingPhysics : public Physics, public RecordingObject
{
public:
    void release() override;
    const ToleranceScale& getToleranceScale() const override { return scale; }
    Material* createMaterial(float staticFriction, float dynamicFriction, float restitution) override;
    uint32_t getNbMaterials() const override;
    uint32_t getMaterials(Material** out, uint32_t capacity, uint32_t start) const override;
    Actor* createRigidStatic(const Pose& pose) override;
    Actor* createRigidDynamic(const Pose& pose) override;
    Shape* createShape(const Geometry& geometry, Material* const* materials, uint32_t count, uint32_t flags) override;
    Scene* createScene(const SceneDesc& desc) override;
    TriangleMesh* createTriangleMesh(InputStream& stream) override;
    ConvexMesh* createConvexMesh(InputStream& stream) override;
    KitJoint* createJoint(JointType type, Actor* actor0, const Pose& frame0, Actor* actor1,
                          const Pose& frame1) override;
    HeightField* createHeightField(const HeightFieldDesc& desc) override;

    ToleranceScale scale;
    // Positions stay stable over a release: after three joints are made and the first is released,
    // the second is still at index 1.
    std::vector<RecordingJoint*> joints;       // every joint made, released ones too
    // Positions shift on a release: with #5, #6 and #7 live, releasing #5 moves #6 to index 0.
    // Keep the pointer or the number of a material rather than its index.
    std::vector<RecordingMaterial*> materials; // live ones, oldest first
};

class RecordingFoundation : public Foundation, public RecordingObject
{
public:
    void release() override;
    void setErrorLevel(uint32_t mask) override;
    uint32_t getErrorLevel() const override { return errorLevel; }
    // All mask bits are set, so no error level is filtered out until setErrorLevel narrows it.
    uint32_t errorLevel = 0xFFFFFFFF;
    // The two callbacks are borrowed from the caller of createFoundation and must live as long as
    // the foundation may use them.
    AllocatorCallback* allocator = nullptr;
    ErrorCallback* errors = nullptr;
};

// Owns the log, the scripted answers and every object made. It is not a RecordingObject itself, so
// it has no number and takes none from the sequence.
class RecordingKit : public Kit
{
public:
    RecordingKit();
    ~RecordingKit() override;

    Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errors) override;
    Physics* createPhysics(uint32_t version, Foundation& foundation, const ToleranceScale& scale) override;
    bool initExtensions(Physics& physics) override;
    void closeExtensions() override;
    Cooking* createCooking(uint32_t version, Foundation& foundation, const CookingParams& params) override;
    bool initVehicleSDK(Physics& physics) override;
    void closeVehicleSDK() override;
    FilterShader getDefaultFilterShader() override;
    // Recorded; finds nothing but height field hits.
    bool raycastGeometry(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                         float distance, uint32_t hitFlags, QueryHit& hit) override;

    // The log, and the lines whose call (first word) is one of the names.
    std::vector<std::string> log;
    // Compares the whole first word: asked for setMass, it leaves out a line whose call is
    // setMassAndUpdateInertia, which LinesStartingWith("setMass") would include. Both return
    // copies, so a result stays valid when the log grows or is cleared.
    std::vector<std::string> Calls(std::initializer_list<const char*> names) const;
    // The log's lines that begin with the text.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    // In the attribute the format is argument 2, because the hidden this pointer counts as
    // argument 1. The compiler then checks the values against the format; a std::string has to be
    // passed with c_str().
    void Record(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // One sequence serves all kinds of objects: a material made first is #1 and a shape made next
    // is #2. An extra object made early therefore shifts every later number in an expected log.
    int NextNumber() { return ++m_Numbers; }

    // Scripted answers.
    bool failFoundation = false;
    // Like the other failure flags, to be set before the start-up call it concerns. Cooking and
    // the vehicle step have no such flag here.
    bool failPhysics = false;
    bool failExtensions = false;
    // Starts at the kit's own maximum; a small value lets a test run into the limit after a few
    // materials instead of kMaxMaterials of them.
    uint32_t materialLimit = kMaxMaterials;

    // A shortcut for tests, null until the foundation is made. Like physics and scenes below, it
    // points to an object that the objects list owns, so it must not be deleted.
    RecordingFoundation* foundation = nullptr;
    RecordingPhysics* physics = nullptr;
    std::vector<RecordingScene*> scenes; // every scene made, released ones too
    // Gives the scene made last, which may already be released, since scenes keeps those as well;
    // null if none was made.
    RecordingScene* LastScene() const { return scenes.empty() ? nullptr : scenes.back(); }

    // Everything the kit made, freed with the kit (released objects too, so
    // that a test can still read them).
    std::vector<std::unique_ptr<RecordingObject>> objects;
    // The way to create recorded objects. T needs a default constructor and RecordingObject as a
    // base; the caller fills in the remaining fields afterwards, such as the type of an actor or
    // the samples of a height field.
    template <class T> T* Make()
    {
        T* object = new T();
        object->kit = this;
        object->number = NextNumber();
        // Ownership passes to the list here, so the pointer returned below is only borrowed and
        // must not be deleted by the caller.
        objects.emplace_back(object);
        return object;
    }

private:
    // The last number handed out, or 0 before the first object.
    int m_Numbers = 0;
};

// "#n" of a kit object, "null" for none.
template <class T> std::string RecordingName(const T* object)
{
    // An interface such as Actor and RecordingObject are separate bases of the same object, so
    // only a cast at run time can get from one to the other. It yields null for a null pointer and
    // also for an object that is not a recording one.
    const RecordingObject* recorded = dynamic_cast<const RecordingObject*>(object);
    // An object with number 7 becomes "#7". A foreign object also reads "null", so that word in
    // the log does not prove that the engine passed a null pointer.
    return recorded ? "#" + std::to_string(recorded->number) : std::string("null");
}
} // namespace PhysicsKit
