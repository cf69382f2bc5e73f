// Actors and their shapes over Bullet: an actor is one Bullet object with
// a compound of its shapes (a lone shape at the body's frame collides as
// itself); its mass, centre of mass and inertia come from the shapes.
#include "Compat/PhysicsKit/BulletKitInternal.h"

#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cfloat>

namespace PhysicsKit
{
namespace BulletDetail
{
namespace
{
// With its faces known, a box touches a mesh's triangle with the patch of
// its face clipped to the triangle (the scene turns the clipping on), not
// with one point a step: a box on a flat mesh lies flat and sleeps as on a
// box. The unit box's faces are found once and scaled, with the box
// inside them that the clipping's early outs use: finding a hull and that
// box anew costs some 40 us a box. Scaling along the axes keeps the faces'
// normals and the edges' directions.
void GiveBoxItsFaces(btBoxShape& box, const btVector3& halfExtents)
{
    for (int axis = 0; axis < 3; ++axis)
        if (!(halfExtents[axis] > 0) || !std::isfinite(halfExtents[axis]))
            return;
    // Never destroyed: its arrays come from the kit's allocator, which may
    // be gone when the process's statics go.
    static const btConvexPolyhedron& unit = *[]
    {
        btBoxShape shape(btVector3(1, 1, 1));
        shape.initializePolyhedralFeatures();
        return new btConvexPolyhedron(*shape.getConvexPolyhedron());
    }();
    btConvexPolyhedron faces(unit);
    for (int i = 0; i < faces.m_vertices.size(); ++i)
        faces.m_vertices[i] *= halfExtents;
    for (int i = 0; i < faces.m_faces.size(); ++i)
    {
        btFace& face = faces.m_faces[i];
        const btVector3 normal(face.m_plane[0], face.m_plane[1], face.m_plane[2]);
        face.m_plane[3] = -normal.dot(faces.m_vertices[face.m_indices[0]]);
    }
    faces.m_localCenter = unit.m_localCenter * halfExtents;
    faces.m_extents = unit.m_extents * halfExtents;
    faces.m_radius = halfExtents[halfExtents.minAxis()];
    faces.mC = unit.mC * halfExtents;
    faces.mE = unit.mE * halfExtents;
    box.setPolyhedralFeatures(faces);
}
} // namespace

std::unique_ptr<btCollisionShape> MakeShape(const Geometry& g)
{
    switch (g.type)
    {
    case kGeometryBox:
    {
        auto box = std::make_unique<btBoxShape>(B(g.halfExtents));
        GiveBoxItsFaces(*box, B(g.halfExtents));
        return box;
    }
    case kGeometryCapsule:
        return std::make_unique<btCapsuleShapeX>(g.radius, 2 * g.halfHeight);
    case kGeometryConvexMesh:
        if (const BConvexMesh* mesh = static_cast<const BConvexMesh*>(g.convexMesh))
        {
            auto hull = std::make_unique<btConvexHullShape>(&mesh->vertices[0].x, int(mesh->vertices.size()), 12);
            hull->setLocalScaling(B(g.meshScale));
            return hull;
        }
        break;
    case kGeometryTriangleMesh:
        if (BTriangleMesh* mesh = static_cast<BTriangleMesh*>(g.triangleMesh))
            return std::make_unique<btScaledBvhTriangleMeshShape>(mesh->shape.get(), B(g.meshScale));
        break;
    case kGeometryHeightField:
        if (std::unique_ptr<btCollisionShape> field = MakeBulletHeightFieldShape(g))
            return field;
        break;
    default:
        break;
    }
    return std::make_unique<btSphereShape>(g.radius);
}

// The mesh references a geometry holds.
void AcquireMeshes(const Geometry& g)
{
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        static_cast<BTriangleMesh*>(g.triangleMesh)->Acquire();
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        static_cast<BConvexMesh*>(g.convexMesh)->Acquire();
}
void DropMeshes(const Geometry& g)
{
    if (g.type == kGeometryTriangleMesh && g.triangleMesh)
        static_cast<BTriangleMesh*>(g.triangleMesh)->Drop();
    if (g.type == kGeometryConvexMesh && g.convexMesh)
        static_cast<BConvexMesh*>(g.convexMesh)->Drop();
}

BActor::BActor(ActorType t, const Pose& pose) : type(t)
{
    compound = std::make_unique<btCompoundShape>();
    if (type == kActorDynamic)
    {
        motion = std::make_unique<btDefaultMotionState>(B(pose));
        btRigidBody::btRigidBodyConstructionInfo info(1, motion.get(), compound.get(), btVector3(1, 1, 1));
        body = std::make_unique<btRigidBody>(info);
        object = body.get();
    }
    else
    {
        staticObject = std::make_unique<btCollisionObject>();
        staticObject->setCollisionShape(compound.get());
        staticObject->setWorldTransform(B(pose));
        object = staticObject.get();
    }
    object->setUserPointer(this);
    object->setCollisionFlags(object->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
}

void BActor::addForce(const Vec3& f, ForceMode mode, bool wake)
{
    if (!body)
        return;
    const btVector3 v = B(f);
    switch (mode)
    {
    case kForce:
        body->applyCentralForce(v);
        break;
    case kImpulse:
        body->applyCentralImpulse(v);
        break;
    case kVelocityChange:
        body->setLinearVelocity(body->getLinearVelocity() + v);
        break;
    case kAcceleration:
        body->applyCentralForce(v * mass);
        break;
    }
    if (wake)
        body->activate(true);
}

void BActor::addTorque(const Vec3& t, ForceMode mode, bool wake)
{
    if (!body)
        return;
    const btVector3 v = B(t);
    if (mode == kImpulse)
        body->applyTorqueImpulse(v);
    else if (mode == kVelocityChange)
        body->setAngularVelocity(body->getAngularVelocity() + v);
    else
        body->applyTorque(v);
    if (wake)
        body->activate(true);
}

void BActor::setBodyFlags(uint32_t f)
{
    if ((bodyFlags ^ f) & kBodyKinematic)
        ++attributesVersion;
    bodyFlags = f;
    if (!body)
        return;
    const bool wasStatic = body->isStaticObject();
    int cf = body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    if (f & kBodyKinematic)
        cf |= btCollisionObject::CF_KINEMATIC_OBJECT;
    body->setCollisionFlags(cf);
    if (f & kBodyKinematic)
    {
        body->setMassProps(0, btVector3(0, 0, 0));
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    else
    {
        body->setMassProps(mass, B(inertia));
        body->forceActivationState(ACTIVE_TAG);
    }
    body->updateInertiaTensor();
    // Continuous detection sweeps a sphere inside the body's bounds.
    btVector3 low, high;
    compound->getAabb(btTransform::getIdentity(), low, high);
    const btVector3 size = high - low;
    const float smallest = float(std::max(btScalar(0.01), std::min(size.x(), std::min(size.y(), size.z()))));
    body->setCcdMotionThreshold((f & kBodyCcd) ? 0.5f * smallest : 0.0f);
    body->setCcdSweptSphereRadius((f & kBodyCcd) ? 0.4f * smallest : 0.0f);
    if (scene != nullptr && body->isStaticObject() != wasStatic)
        scene->EnterWorldAgain(*this);
}

void BActor::setActorFlags(uint32_t f)
{
    actorFlags = f;
    if (!body)
        return;
    if (f & kActorDisableGravity)
    {
        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body->setFlags(body->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        if (scene)
            body->setGravity(SceneGravity());
    }
}

namespace
{
// One shape's share of a body: its volume, its centre and its inertia per
// unit of mass about that centre, both in the actor's frame.
struct ShapeMass
{
    btScalar volume = 0;
    btVector3 centre{0, 0, 0};
    btMatrix3x3 inertia{btMatrix3x3::getIdentity()};
};

// A closed solid's volume, centre and inertia per unit mass about it, from
// the tetrahedra its triangles make with the origin (each one's covariance
// det / 120 (aa' + bb' + cc' + ss'), s = a + b + c); false for a solid of
// no volume, as an open mesh may be. Either winding will do.
bool SolidMass(const std::vector<btVector3>& points, const std::vector<int>& triangles, ShapeMass& out)
{
    double volume = 0, middle[3] = {0, 0, 0}, c[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const btVector3& p : points)
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], double(p[k]));
            hi[k] = std::max(hi[k], double(p[k]));
        }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        double v[3][3];
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k)
                v[i][k] = double(points[size_t(triangles[t + size_t(i)])][k]);
        const double det = v[0][0] * (v[1][1] * v[2][2] - v[1][2] * v[2][1]) -
                           v[0][1] * (v[1][0] * v[2][2] - v[1][2] * v[2][0]) +
                           v[0][2] * (v[1][0] * v[2][1] - v[1][1] * v[2][0]);
        volume += det / 6;
        const double sum[3] = {v[0][0] + v[1][0] + v[2][0], v[0][1] + v[1][1] + v[2][1], v[0][2] + v[1][2] + v[2][2]};
        for (int r = 0; r < 3; ++r)
        {
            middle[r] += det / 24 * sum[r];
            for (int k = 0; k < 3; ++k)
                c[r][k] += det / 120 * (v[0][r] * v[0][k] + v[1][r] * v[1][k] + v[2][r] * v[2][k] + sum[r] * sum[k]);
        }
    }
    const double box = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
    if (!(std::fabs(volume) > 1e-6 * box) || !std::isfinite(volume))
        return false;
    double centre[3];
    for (int k = 0; k < 3; ++k)
        centre[k] = middle[k] / volume;
    // About the centre, per unit of volume: I = trace(C) E - C.
    double per[3][3];
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            per[r][k] = c[r][k] / volume - centre[r] * centre[k];
    const double trace = per[0][0] + per[1][1] + per[2][2];
    out.volume = btScalar(std::fabs(volume));
    out.centre = btVector3(btScalar(centre[0]), btScalar(centre[1]), btScalar(centre[2]));
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out.inertia[r][k] = btScalar((r == k ? trace : 0.0) - per[r][k]);
    return true;
}

// A mesh's solid in its shape's frame: a convex mesh's hull, scaled; a
// triangle mesh as it stands, scaled.
bool MeshMass(const Geometry& g, ShapeMass& out)
{
    const btVector3 scale = B(g.meshScale);
    std::vector<btVector3> points;
    std::vector<int> triangles;
    if (g.type == kGeometryConvexMesh && g.convexMesh != nullptr)
    {
        const BConvexMesh& mesh = *static_cast<const BConvexMesh*>(g.convexMesh);
        std::vector<float> scaled;
        for (const Vec3& v : mesh.vertices)
            scaled.insert(scaled.end(), {v.x * scale.x(), v.y * scale.y(), v.z * scale.z()});
        btConvexHullComputer hull;
        if (mesh.vertices.size() < 4 || hull.compute(scaled.data(), 12, int(mesh.vertices.size()), 0, 0) < 0)
            return false;
        for (int i = 0; i < hull.vertices.size(); ++i)
            points.push_back(hull.vertices[i]);
        for (int f = 0; f < hull.faces.size(); ++f)
        {
            const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
            const int apex = first->getSourceVertex();
            for (const btConvexHullComputer::Edge* e = first->getNextEdgeOfFace(); e->getTargetVertex() != apex;
                 e = e->getNextEdgeOfFace())
                triangles.insert(triangles.end(), {apex, e->getSourceVertex(), e->getTargetVertex()});
        }
    }
    else if (g.type == kGeometryTriangleMesh && g.triangleMesh != nullptr)
    {
        const BTriangleMesh& mesh = *static_cast<const BTriangleMesh*>(g.triangleMesh);
        for (const Vec3& v : mesh.vertices)
            points.push_back(btVector3(v.x, v.y, v.z) * scale);
        triangles.assign(mesh.triangles.begin(), mesh.triangles.end());
    }
    return !triangles.empty() && SolidMass(points, triangles, out);
}

// Solid spheres, boxes and capsules by their textbook tensors (a capsule:
// a cylinder with a half ball at each end, about the x axis); meshes as
// solids, or by their bounding box when they close no volume.
ShapeMass MassOf(const BShape& s)
{
    const Geometry& g = s.geometry;
    const btScalar pi = SIMD_PI;
    btVector3 principal(0, 0, 0);
    ShapeMass out;
    btVector3 middle(0, 0, 0);
    switch (g.type)
    {
    case kGeometrySphere:
    {
        const btScalar r = g.radius;
        out.volume = 4 * pi * r * r * r / 3;
        principal = btVector3(1, 1, 1) * (btScalar(0.4) * r * r);
        break;
    }
    case kGeometryCapsule:
    {
        const btScalar r = g.radius, h = g.halfHeight;
        const btScalar cylinder = pi * r * r * 2 * h, ball = 4 * pi * r * r * r / 3;
        out.volume = cylinder + ball;
        if (out.volume > 0)
        {
            const btScalar fc = cylinder / out.volume, fb = ball / out.volume;
            const btScalar axial = fc * r * r / 2 + fb * btScalar(0.4) * r * r;
            const btScalar across = fc * (r * r / 4 + (2 * h) * (2 * h) / 12) +
                                    fb * (btScalar(0.4) * r * r + h * h + btScalar(0.75) * h * r);
            principal = btVector3(axial, across, across);
        }
        break;
    }
    default:
    {
        ShapeMass solid;
        if (MeshMass(g, solid))
        {
            const btTransform local = B(s.localPose);
            const btMatrix3x3& R = local.getBasis();
            solid.centre = local * solid.centre;
            solid.inertia = R * solid.inertia * R.transpose();
            return solid;
        }
        btVector3 lo(0, 0, 0), hi(0, 0, 0);
        if (g.type == kGeometryBox)
        {
            hi = B(g.halfExtents);
            lo = -hi;
        }
        else if (s.shape)
            s.shape->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 size = hi - lo;
        out.volume = size.x() * size.y() * size.z();
        middle = (lo + hi) * btScalar(0.5);
        const btVector3 sq = size * size / 12;
        principal = btVector3(sq.y() + sq.z(), sq.x() + sq.z(), sq.x() + sq.y());
        break;
    }
    }
    if (!(out.volume > 0) || !std::isfinite(float(out.volume)))
    {
        out.volume = 0;
        return out;
    }
    const btTransform local = B(s.localPose);
    const btMatrix3x3& R = local.getBasis();
    out.centre = local * middle;
    out.inertia = R.scaled(principal) * R.transpose();
    return out;
}
} // namespace

// Mass, centre of mass and inertia from the shapes: the volume-weighted
// centre, each shape's tensor moved there (parallel axes) and summed, then
// its principal axes as the mass frame's rotation.
void BActor::UpdateMass(float m, float density, const Vec3* position, bool includeNonSimulation)
{
    if (!body)
        return;
    const Pose actorPose = getGlobalPose();
    std::vector<ShapeMass> parts;
    double volume = 0, middle[3] = {0, 0, 0};
    for (BShape* s : shapes)
    {
        if (!includeNonSimulation && (s->flags & kShapeSimulation) == 0)
            continue;
        const ShapeMass part = MassOf(*s);
        if (part.volume <= 0 || !std::isfinite(float(part.centre.length2())))
            continue;
        parts.push_back(part);
        volume += double(part.volume);
        for (int k = 0; k < 3; ++k)
            middle[k] += double(part.volume) * double(part.centre[k]);
    }
    if (m < 0)
        m = float(std::min(double(FLT_MAX), double(density) * volume));
    btVector3 centre(0, 0, 0);
    if (position != nullptr)
        centre = B(*position);
    else if (volume > 0)
        centre = btVector3(btScalar(middle[0] / volume), btScalar(middle[1] / volume), btScalar(middle[2] / volume));
    // Summed in double and diagonalised scaled to its largest element:
    // huge bodies stay finite.
    double tensor[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    for (const ShapeMass& part : parts)
    {
        const double share = double(m) * (double(part.volume) / volume);
        const double d[3] = {double(part.centre.x() - centre.x()), double(part.centre.y() - centre.y()),
                             double(part.centre.z() - centre.z())};
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                tensor[r][c] += share * (double(part.inertia[r][c]) + (r == c ? dd : 0.0) - d[r] * d[c]);
    }
    double largest = 0;
    for (const auto& row : tensor)
        for (const double v : row)
            largest = std::max(largest, std::fabs(v));
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    btVector3 i(0, 0, 0);
    if (m > 0 && largest > 0 && std::isfinite(largest))
    {
        btMatrix3x3 scaled;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                scaled[r][c] = btScalar(tensor[r][c] / largest);
        scaled.diagonalize(axes, btScalar(1e-9), 32);
        for (int k = 0; k < 3; ++k)
            i[k] = btScalar(std::min(double(FLT_MAX), std::max(0.0, double(scaled[k][k]) * largest)));
    }
    massPose = btTransform(axes, centre);
    RebuildCompound();
    setGlobalPose(actorPose, false);
    mass = m;
    inertia = K(i);
    if (!(bodyFlags & kBodyKinematic))
    {
        body->setMassProps(m, i);
        body->updateInertiaTensor();
    }
}

void BActor::RebuildCompound()
{
    while (compound->getNumChildShapes() > 0)
        compound->removeChildShapeByIndex(compound->getNumChildShapes() - 1);
    // Triggers and query-only shapes are sorted out per contact point; an
    // actor with no simulated shape responds to nothing at all.
    bool solid = false;
    const btTransform toBody = massPose.inverse();
    for (BShape* s : shapes)
    {
        compound->addChildShape(toBody * B(s->localPose), s->shape.get());
        solid = solid || (s->flags & kShapeSimulation) != 0;
    }
    ++shapesVersion;
    int cf = object->getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (!solid)
        cf |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    object->setCollisionFlags(cf);
    compound->recalculateLocalAabb();
    // A lone shape at the body's frame collides as itself: a compound
    // of one child costs a compound algorithm and its child tree per pair.
    btCollisionShape* collides = compound.get();
    if (shapes.size() == 1)
    {
        const btTransform& child = compound->getChildTransform(0);
        if (child.getOrigin() == btVector3(0, 0, 0) && child.getBasis() == btMatrix3x3::getIdentity())
            collides = shapes[0]->shape.get();
    }
    if (object->getCollisionShape() != collides)
        SetCollisionShape(collides);
    MarkBoundsStale();
}

void BShape::release()
{
    if (actor)
        actor->detachShape(*this);
    shape.reset();
    DropMeshes(geometry);
    delete this;
}
Actor* BShape::getActor() const
{
    return actor;
}
void BShape::setGeometry(const Geometry& g)
{
    AcquireMeshes(g);
    std::unique_ptr<btCollisionShape> made = MakeShape(g);
    shape.swap(made);
    const Geometry old = geometry;
    geometry = g;
    shape->setUserPointer(this);
    // The old shape lives until the actor has let go of it: a new shape at
    // its address would keep the pairs' algorithms made for the old one.
    if (actor)
        actor->RebuildCompound();
    made.reset();
    DropMeshes(old);
}
void BShape::setSimulationFilterData(const FilterData& d)
{
    simulationFilter = d;
    if (actor)
        ++actor->shapesVersion;
}
void BActor::ForgetPairsOfShape(const BShape& shape)
{
    if (scene != nullptr)
        scene->ForgetPairsOfShape(this, &shape);
}
void BShape::setLocalPose(const Pose& pose)
{
    localPose = pose;
    if (actor)
        actor->RebuildCompound();
}
void BShape::setFlags(uint32_t f)
{
    flags = f;
    if (actor)
        actor->RebuildCompound();
}

void BActor::SetCollisionShape(btCollisionShape* collides)
{
    btBroadphaseProxy* proxy = object->getBroadphaseHandle();
    if (scene != nullptr && proxy != nullptr)
        scene->world->getPairCache()->cleanProxyFromPairs(proxy, scene->dispatcher.get());
    object->setCollisionShape(collides);
}

void BActor::MarkBoundsStale()
{
    if (scene == nullptr || boundsStale)
        return;
    boundsStale = true;
    staleIndex = scene->staleActors.size();
    scene->staleActors.push_back(this);
}

void BActor::DropQueryLeaf(BShape& shape)
{
    if (shape.queryLeaf == nullptr)
        return;
    if (scene != nullptr)
        scene->queryTree.remove(shape.queryLeaf);
    shape.queryLeaf = nullptr;
}

void BShape::setContactOffset(float offset)
{
    contactOffset = offset;
    // A mesh's triangles would grow by their margin and hold what rests on
    // them that far above the surface; a box's or a capsule's margin lies
    // within its shape.
    if (shape && geometry.type != kGeometryTriangleMesh)
        shape->setMargin(offset);
    if (actor)
        actor->MarkBoundsStale();
}

btVector3 BActor::SceneGravity() const
{
    return scene ? B(scene->desc.gravity) : btVector3(0, 0, 0);
}

void BActor::release()
{
    ForgetActorInJoints(this);
    if (scene)
        scene->removeActor(*this);
    for (BShape* s : shapes)
        s->actor = nullptr;
    delete this;
}
Scene* BActor::getScene() const
{
    return scene;
}
} // namespace BulletDetail
} // namespace PhysicsKit
