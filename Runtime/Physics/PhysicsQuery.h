#pragma once
// PhysicsQuery: the scene queries of the main physics scene (rays, sweeps of
// a sphere, capsule, box or whole body, overlaps), with the filter that
// decides which shapes take part and the conversion of the kit's hits into
// RaycastHit records. Owned by the physics manager; its scratch lists are
// shared, so one thread at a time (the main thread in the player) and a
// returned list stays valid until the next query of its kind.

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Objects/IRaycast.h"

#include <vector>

class PhysicsManager;

enum QueryTriggerInteraction
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

// The pre/post filter of every query.
class PhysicsQueryFilter : public PhysicsKit::QueryFilterCallback
{
public:
    PhysicsQueryFilter(PhysicsKit::QueryHitType hitType, uint32_t layerMask, int qti,
                       const PhysicsKit::Actor* ignoredActor = nullptr);
    PhysicsKit::QueryHitType preFilter(const PhysicsKit::FilterData& data, const PhysicsKit::Shape* shape,
                                       const PhysicsKit::Actor* actor, uint32_t& hitFlags) override;
    // Hits at a distance not above 0 (started inside, or NaN) are dropped.
    PhysicsKit::QueryHitType postFilter(const PhysicsKit::FilterData& data, const PhysicsKit::QueryHit& hit) override;

    PhysicsKit::QueryHitType hitType;
    const PhysicsKit::Actor* ignoredActor;
    uint32_t layerMask;
    bool hitTriggers;
};

// Whether trigger shapes are hit for this trigger choice.
bool QueriesHitTriggers(int qti);

class PhysicsQuery
{
public:
    static constexpr uint32_t kTouchBatch = 128;
    PhysicsQuery();

    bool Raycast(const Ray& ray, float distance, RaycastHit& hit, uint32_t mask, int qti);
    bool RaycastTest(const Ray& ray, float distance, uint32_t mask, int qti);
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float distance, uint32_t mask, int qti);
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int length, float distance, uint32_t mask, int qti);

    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& dir, float distance,
                     RaycastHit& hit, uint32_t mask, int qti);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                  const Vector3f& dir, float distance, uint32_t mask, int qti);
    int CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& dir,
                            RaycastHit* hits, int length, float distance, uint32_t mask, int qti);
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& dir,
                 const Quaternionf& orientation, float distance, RaycastHit& hit, uint32_t mask, int qti);
    const std::vector<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& dir,
                                              const Quaternionf& orientation, float distance, uint32_t mask, int qti);
    int BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& dir, RaycastHit* hits,
                        int length, const Quaternionf& orientation, float distance, uint32_t mask, int qti);

    bool CheckSphere(const Vector3f& center, float radius, uint32_t mask, int qti);
    bool CheckCapsule(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t mask, int qti);
    bool CheckBox(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t mask,
                  int qti);
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, uint32_t mask, int qti);
    int OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int length, uint32_t mask,
                              int qti);
    const std::vector<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                             const Quaternionf& orientation, uint32_t mask, int qti);
    int OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                           Collider** results, int length, uint32_t mask, int qti);

    // The closest hit of the body's shapes moved along dir, its own shapes
    // never hit; a null body answers false.
    bool SweepTest(PhysicsKit::Actor* body, const Vector3f& dir, float distance, RaycastHit& hit, uint32_t mask,
                   int qti);
    // At most 128 hits.
    const std::vector<RaycastHit>& SweepTestAll(PhysicsKit::Actor* body, const Vector3f& dir, float distance,
                                                uint32_t mask, int qti);

    // A kit hit as a record: ray hits keep their barycentric coordinate;
    // sweep hits get (0, 0) and, started in contact, the point (0, 0, 0).
    static void ConvertHit(const PhysicsKit::QueryHit& from, bool sweep, RaycastHit& to);
    // The kit capsule (along its x axis) between two points.
    static void CapsuleFromPoints(const Vector3f& point1, const Vector3f& point2, float radius,
                                  PhysicsKit::Geometry& geometry, PhysicsKit::Pose& pose);

private:
    bool SweepSingle(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose, const Vector3f& dir,
                     float distance, RaycastHit& hit, uint32_t mask, int qti);
    const std::vector<RaycastHit>& SweepAll(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose,
                                            const Vector3f& dir, float distance, uint32_t mask, int qti);
    int SweepNonAlloc(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose, const Vector3f& dir,
                      float distance, RaycastHit* hits, int length, uint32_t mask, int qti);
    bool CheckGeometry(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose, uint32_t mask, int qti);
    const std::vector<Collider*>& OverlapList(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose,
                                              uint32_t mask, int qti);
    int OverlapNonAlloc(const PhysicsKit::Geometry& geometry, const PhysicsKit::Pose& pose, Collider** results,
                        int length, uint32_t mask, int qti);

    std::vector<PhysicsKit::QueryHit> m_SweepTouches;
    std::vector<PhysicsKit::QueryHit> m_RaycastTouches;
    std::vector<PhysicsKit::QueryHit> m_OverlapTouches;
    std::vector<Collider*> m_Colliders;
    std::vector<RaycastHit> m_Hits;
};

// The manager's query object (created with the first query).
PhysicsQuery& GetPhysicsQuery();

// The texture coordinate at a hit (set 0 or 1); (0, 0) where none can be read.
// The terrain collider's reciprocal terrain size (x, y, z), which the
// terrain physics module installs; false for any other collider.
typedef bool (*TerrainColliderInverseSizeFunction)(const Collider& collider, Vector3f& inverseSize);
void SetTerrainColliderInverseSizeFunction(TerrainColliderInverseSizeFunction function);
Vector2f CalculateRaycastTexCoord(const Collider* collider, const Vector2f& uv, const Vector3f& point,
                                  uint32_t faceIndex, int textureCoordSet);

// The module's IRaycast, installed at the kit's start-up.
IRaycast* CreatePhysicsRaycast();
