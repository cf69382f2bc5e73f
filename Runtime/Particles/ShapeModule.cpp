/*
 * Gives newly emitted particles a start point on a shape and turns their speed into the shape's
 * direction. Emit chooses a loop by type: plain shapes are computed in EmitAll, mesh shapes are
 * sampled in EmitFromMesh, and both finish in PlaceParticle. Mesh shapes work from a triangle
 * cache that is built when the mesh is resolved, and they place nothing unless AcquireMeshData was
 * called before Emit; ReleaseMeshData ends that hold. Emission draws from the module's one
 * generator, so the number and order of draws are part of the result for a given seed.
 */
#include "Runtime/Particles/ShapeModule.h"

#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Particles/EmissionModule.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Serialization/VertexChannelTypes.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>

namespace
{
// The draws and normalisations are inlined into the placing loops.
// (1 - u)·b + u·a.
[[gnu::always_inline]] inline float RandomRange(Rand& r, float a, float b)
{
    // Runs from the upper end down: between 0 and 10 a draw of 0.25 gives 7.5.
    const float u = r.GetFloat();
    return (1.0f - u) * b + u * a;
}

[[gnu::always_inline]] inline Vector3f RandomUnitVector(Rand& r)
{
    // An even z and an even angle spread points evenly over the sphere, as bands of equal height
    // have equal area. The draw for z comes first.
    const float z = 1.0f - 2.0f * r.GetFloat();
    const float phi = (1.0f - r.GetFloat()) * kTwoPI;
    // Rounding could bring the difference just below zero, and the root would then be NaN.
    const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
    return Vector3f(s * std::cos(phi), s * std::sin(phi), z);
}

[[gnu::always_inline]] inline Vector3f RandomPointInsideUnitSphere(Rand& r)
{
    const Vector3f v = RandomUnitVector(r);
    // Volume grows with the cube of the radius, so without the cube root the points would crowd at
    // the centre. A draw of 0.125 gives half the radius.
    return v * std::cbrt(r.GetFloat());
}

[[gnu::always_inline]] inline Vector2f RandomPointOnUnitCircle(Rand& r)
{
    const float phi = (1.0f - r.GetFloat()) * kTwoPI;
    return Vector2f(std::cos(phi), std::sin(phi));
}

[[gnu::always_inline]] inline Vector2f RandomPointInsideUnitCircle(Rand& r)
{
    const float phi = (1.0f - r.GetFloat()) * kTwoPI;
    // The root does for the disc's area what the cube root does for the sphere: a draw of 0.75
    // leaves 0.25 and gives a radius of 0.5.
    const float rho = std::sqrt(1.0f - r.GetFloat());
    return Vector2f(rho * std::cos(phi), rho * std::sin(phi));
}

// The first value gives z.
[[gnu::always_inline]] inline Vector3f RandomPointInsideBox(Rand& r, const Vector3f& h)
{
    // Three separate draws in the fixed order z, y, x. h holds half sizes: a draw of 0.25 lands at
    // half of h, one of 0.5 at the centre.
    const float u = r.GetFloat(), v = r.GetFloat(), w = r.GetFloat();
    return Vector3f((1.0f - w) * h.x - w * h.x, (1.0f - v) * h.y - v * h.y, (1.0f - u) * h.z - u * h.z);
}

[[gnu::always_inline]] inline Vector2f Normalize2(const Vector2f& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    // Too short a vector becomes zero instead of being divided by almost nothing. A NaN length
    // fails the comparison and gives zero too.
    return l > 0.00001f ? Vector2f(v.x / l, v.y / l) : Vector2f(0.0f, 0.0f);
}

[[gnu::always_inline]] inline Vector3f Normalize3(const Vector3f& v)
{
    const float l = Magnitude(v);
    return l > 0.00001f ? v / l : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ScaleBy(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z);
}

Vector3f Min3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3f Max3(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Clamps a stored float, a NaN to the low end.
float ClampFloat(float v, float lo, float hi)
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}
} // namespace

// Starts enabled, as a cone of 25 degrees. The generator has the seed 0 until ResetSeed is called.
ShapeModule::ShapeModule()
    : ParticleModule(true), type(kShapeCone), radius(1.0f), angle(25.0f), length(5.0f), boxX(1.0f), boxY(1.0f),
      boxZ(1.0f), arc(360.0f), placementMode(0), m_MeshMaterialIndex(0), m_MeshNormalOffset(0.0f),
      randomDirection(false), m_UseMeshMaterialIndex(false), m_UseMeshColors(true), generator(0)
{
}

// Brings the settings into the ranges the placing code expects. The large limit is the greatest
// finite float, so an infinite size becomes finite, and the radius stays at 0.01 or more, so that
// a shape does not shrink to a point.
void ShapeModule::CheckConsistency()
{
    type = std::clamp(type, 0, 14);
    radius = ClampFloat(radius, 0.01f, 3.4028235e38f);
    angle = ClampFloat(angle, 0.0f, 90.0f);
    length = ClampFloat(length, 0.0f, 3.4028235e38f);
    boxX = ClampFloat(boxX, 0.0f, 3.4028235e38f);
    boxY = ClampFloat(boxY, 0.0f, 3.4028235e38f);
    boxZ = ClampFloat(boxZ, 0.0f, 3.4028235e38f);
    arc = ClampFloat(arc, 0.0f, 360.0f);
    placementMode = std::clamp(placementMode, 0, 2);
}

void ShapeModule::ResetSeed(const ParticleMainSettings& settings)
{
    // A seed of 0 asks for an automatic one; another value makes the sequence of placements
    // repeatable.
    generator.SetSeed(settings.randomSeed != 0 ? settings.randomSeed : NextAutomaticRandomSeed());
}

// Adds the shape's point to the position and replaces the direction of the velocity, while its
// length, set by earlier modules, is kept. A velocity of (0, 0, 5) with d = (3, 0, 4) becomes (3,
// 0, 4). It relies on m_UnitScale and m_IdentityMatrix, which Emit sets for the current call.
[[gnu::always_inline]] inline void ShapeModule::PlaceParticle(Vector3f& position, Vector3f& velocity, Vector3f* axisOut,
                                                              const Matrix4x4f& m, const Vector3f& shapeScale,
                                                              Vector3f p, Vector3f d) const
{
    // A direction of zero length stays zero and stops the particle.
    d = Normalize3(d);
    // The scale moves the point but leaves the direction alone.
    if (!m_UnitScale)
        p = ScaleBy(p, shapeScale);
    const float speed = Magnitude(velocity);
    // Skips both matrix products for an identity matrix. Otherwise a scale inside the matrix
    // changes the speed as well as the point.
    const bool turned = !m_IdentityMatrix;
    velocity = turned ? m.MultiplyVector3(d * speed) : d * speed;
    const Vector3f mp = turned ? m.MultiplyVector3(p) : p;
    position += mp;
    if (axisOut != nullptr)
    {
        // Perpendicular to the direction within the xy plane: (1, 0, 0) gives (0, 1, 0). A
        // direction almost along z leaves this too short, so the placed point is tried next, and
        // the y axis is the last resort.
        Vector3f axis(-d.y, d.x, 0.0f);
        if (SqrMagnitude(axis) <= 0.01f)
        {
            axis = Vector3f(-mp.y, mp.x, 0.0f);
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Vector3f(0.0f, 1.0f, 0.0f);
        }
        *axisOut = Normalize3(axis);
    }
}

// The shape is a template argument, so the switch in the loop is settled at compile time.
// Particles before first are left alone; those from first to the end of the arrays are placed.
template <int kType>
void ShapeModule::EmitAll(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
                          bool assignRotationAxes)
{
    const float r = radius;
    // Degrees to radians: 25 gives about 0.436.
    const float a = angle / 360.0f * kTwoPI;
    const float s = std::sin(a), c = std::cos(a);
    const float L = length;
    const float A = arc / 360.0f * kTwoPI;
    const bool R = randomDirection;
    const size_t n = particles.array_size();
    // Local copies keep the generator's state and the columns in registers.
    Rand g = generator;
    Vector3f* positions = particles.position.data();
    Vector3f* velocities = particles.velocity.data();
    // Null when no axes were asked for or the arrays have no such column; PlaceParticle then skips
    // the axis.
    Vector3f* axes = assignRotationAxes && particles.usesAxisOfRotation ? particles.axisOfRotation.data() : nullptr;
    for (size_t i = first; i < n; ++i)
    {
        Vector3f p, d;
        // Says whether a random direction replaces the shape's own after the switch. That draw
        // comes after those for the point.
        bool handOn = R;
        switch (kType)
        {
        case kShapeSphere:
            p = RandomPointInsideUnitSphere(g) * r;
            d = p;
            break;
        case kShapeSphereSurface:
            p = RandomUnitVector(g) * r;
            d = p;
            break;
        case kShapeHemisphere:
            p = RandomPointInsideUnitSphere(g) * r;
            // Folds the lower half onto the upper one, which keeps the spread even without drawing
            // again.
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeHemisphereSurface:
            p = RandomUnitVector(g) * r;
            p.z = std::fabs(p.z);
            d = p;
            break;
        case kShapeCone:
        case kShapeConeEdge:
        {
            // The edge form draws just an angle, the filled form an angle and a radius, so the two
            // use up the generator at different rates.
            const Vector2f q =
                kType == kShapeCone ? RandomPointInsideUnitCircle(g) : Normalize2(RandomPointOnUnitCircle(g));
            p = Vector3f(r * q.x, r * q.y, 0.0f);
            const Vector2f e = R ? RandomPointInsideUnitCircle(g) : q;
            // The further out the disc point, the more the direction leans: at the centre it runs
            // along z, and at the rim it leans by the full angle, (0.423, 0, 0.906) for 25
            // degrees.
            d = Vector3f(s * e.x, s * e.y, c);
            // The flag only chose the direction's own disc point.
            handOn = false;
            break;
        }
        case kShapeConeVolume:
        case kShapeConeSurface:
        {
            const Vector2f q =
                kType == kShapeConeVolume ? RandomPointInsideUnitCircle(g) : Normalize2(RandomPointOnUnitCircle(g));
            const Vector3f b(r * q.x, r * q.y, 0.0f);
            d = Vector3f(s * q.x, s * q.y, c);
            const float u = g.GetFloat();
            // Moves the base point along its own direction by up to the length, so the volume
            // widens with the cone. A random direction set later changes the velocity but not this
            // point.
            p = b + Normalize3(d) * (u * L);
            break;
        }
        case kShapeBox:
            p = RandomPointInsideBox(g, Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f));
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kShapeCircle:
        {
            const float theta = RandomRange(g, 0.0f, A);
            // The radius is drawn evenly, with no square root, so points lie denser towards the
            // centre than in the cone's disc. The lower limit keeps the point off the exact
            // centre, where it would give no direction.
            const float rho = RandomRange(g, 0.00001f, r);
            p = Vector3f(rho * std::cos(theta), rho * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeCircleEdge:
        {
            const float theta = RandomRange(g, 0.0f, A);
            p = Vector3f(r * std::cos(theta), r * std::sin(theta), 0.0f);
            d = p;
            break;
        }
        case kShapeLine:
            p = Vector3f(RandomRange(g, -r, r), 0.0f, 0.0f);
            d = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        default:
            // Mesh sources and unknown values leave what earlier modules gave.
            continue;
        }
        if (handOn)
            d = RandomUnitVector(g);
        PlaceParticle(positions[i], velocities[i], axes != nullptr ? axes + i : nullptr, m, shapeScale, p, d);
    }
    // Stores the advanced state back; without this the next call would repeat the same draws.
    generator = g;
}

void ShapeModule::Emit(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
                       bool assignRotationAxes)
{
    // Compared with no tolerance, so a matrix that is off by the smallest amount takes the full
    // path. Both flags must be set before a loop starts, as PlaceParticle reads them for each
    // particle.
    m_IdentityMatrix = m.IsIdentity(0.0f);
    m_UnitScale = shapeScale == Vector3f(1.0f, 1.0f, 1.0f);
    // One loop per shape, so the per-particle work has no branch on it.
    switch (type)
    {
// A new shape needs an entry in this list as well as a case in EmitAll, and one in
// CalculateProceduralBounds for its box.
#define SHAPE_CASE(T)                                                                                                  \
    case T:                                                                                                            \
        EmitAll<T>(particles, m, shapeScale, first, assignRotationAxes);                                               \
        break;
        SHAPE_CASE(kShapeSphere)
        SHAPE_CASE(kShapeSphereSurface)
        SHAPE_CASE(kShapeHemisphere)
        SHAPE_CASE(kShapeHemisphereSurface)
        SHAPE_CASE(kShapeCone)
        SHAPE_CASE(kShapeConeEdge)
        SHAPE_CASE(kShapeConeVolume)
        SHAPE_CASE(kShapeConeSurface)
        SHAPE_CASE(kShapeBox)
        SHAPE_CASE(kShapeCircle)
        SHAPE_CASE(kShapeCircleEdge)
        SHAPE_CASE(kShapeLine)
#undef SHAPE_CASE
    case kShapeMesh:
    case kShapeMeshRenderer:
    case kShapeSkinnedMeshRenderer:
        EmitFromMesh(particles, m, shapeScale, first, assignRotationAxes);
        break;
    default:
        // Unknown values leave what earlier modules gave.
        break;
    }
}

// Looks the mesh up afresh through the reference that belongs to the type. AcquireMeshData
// compares the result with the mesh resolved earlier to notice a change.
const Mesh* ShapeModule::FindSourceMesh() const
{
    switch (type)
    {
    case kShapeSkinnedMeshRenderer:
    {
        const SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer;
        return renderer != nullptr ? renderer->GetMesh() : nullptr;
    }
    case kShapeMeshRenderer:
    {
        // The mesh its filter gave it.
        const MeshRenderer* renderer = m_MeshRenderer;
        return renderer != nullptr ? renderer->GetMesh() : nullptr;
    }
    default:
        return m_Mesh;
    }
}

// Fetches the current source mesh, enters the module in its list of users and rebuilds the cache.
// With no mesh the last call still runs and empties the cache.
void ShapeModule::ResolveMesh()
{
    const Mesh* mesh = FindSourceMesh();
    m_ResolvedMesh = const_cast<Mesh*>(mesh);
    if (mesh != nullptr)
    {
        if (m_MeshUser != nullptr)
        {
            // The node has to leave its former list before it is linked into the new one.
            m_MeshUser->RemoveFromList();
            Mesh& users = *const_cast<Mesh*>(mesh);
            users.GetObjectUserList().push_front(*m_MeshUser);
        }
        // Must come before the cache is built, which picks the submesh by this index. With three
        // submeshes an index of 7 becomes 2.
        if (mesh->GetSubMeshCount() > 0)
            m_MeshMaterialIndex = std::clamp(m_MeshMaterialIndex, 0, int(mesh->GetSubMeshCount()) - 1);
    }
    BuildTriangleCache();
}

// Undoes ResolveMesh and gives the cache's memory back. As the reference is now empty, the next
// AcquireMeshData that gets past its first check resolves the mesh again.
void ShapeModule::ClearResolvedMesh()
{
    if (m_MeshUser != nullptr)
        m_MeshUser->RemoveFromList();
    m_ResolvedMesh = PPtr<Mesh>();
    m_Triangles.clear_dealloc();
    m_TotalArea = 0.0f;
    m_MeshPositions.clear_dealloc();
    m_MeshNormals.clear_dealloc();
    m_MeshColors.clear_dealloc();
    m_MeshSkin.clear_dealloc();
}

// Tint for the triangles of one submesh, from its material. White stands for no tint: EmitFromMesh
// computes ((255 + 1) · c) >> 8, which is c again.
ColorRGBA32 ShapeModule::SubMeshColour(int subMesh) const
{
    const ColorRGBA32 white(255, 255, 255, 255);
    if (!m_UseMeshColors || (type != kShapeMeshRenderer && type != kShapeSkinnedMeshRenderer))
        return white;
    const Renderer* renderer = nullptr;
    if (type == kShapeMeshRenderer)
        renderer = static_cast<MeshRenderer*>(m_MeshRenderer);
    else
        renderer = static_cast<SkinnedMeshRenderer*>(m_SkinnedMeshRenderer);
    // A mesh can have more submeshes than its renderer has materials.
    if (renderer == nullptr || subMesh >= renderer->GetMaterialCount())
        return white;
    Quelt::Material* material = renderer->GetMaterial(subMesh);
    if (material == nullptr)
        return white;
    static const ShaderLang::FastPropertyName kColor("_Color");
    const ColorRGBAf c = material->GetColor(kColor);
    // Rounds to the nearest byte: 0.5 gives 128. Components above 1 are cut to 255.
    auto byte = [](float f) { return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return ColorRGBA32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Gathers triangles, areas and vertex data from the mesh. Returns false for a submesh that is not
// made of triangles or whose indices cannot be read; the caller then drops the mesh, partly filled
// cache included.
bool ShapeModule::FillTriangleCache(const Mesh& mesh)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    m_MeshPositions.resize_uninitialized(vertexCount);
    if (vertexCount > 0)
        mesh.ExtractVertexArray(m_MeshPositions.data());
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    for (uint32_t sm = 0; sm < mesh.GetSubMeshCount(); ++sm)
    {
        // Skipped before the checks below, so a submesh that was not chosen cannot make the mesh
        // fail.
        if (m_UseMeshMaterialIndex && int(sm) != m_MeshMaterialIndex)
            continue;
        const SubMesh& sub = mesh.GetSubMesh(sm);
        if ((sub.topology != kPrimitiveTriangles && sub.topology != kPrimitiveTriangleStrip) ||
            (sub.indexCount > 0 && mesh.GetSubMeshBuffer16(sm) == nullptr))
            return false;
        const ColorRGBA32 colour = SubMeshColour(int(sm));
        mesh.GetTriangles(indices, sm);
        // One or two indices left over at the end form no triangle and are ignored.
        for (size_t t = 0; t + 2 < indices.size(); t += 3)
        {
            const uint32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
            // Corners past the vertices are never read.
            if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
                continue;
            const Vector3f* P = m_MeshPositions.data();
            // Half the length of the cross product: sides of 2 and 3 at a right angle give 3.
            const float area = 0.5f * Magnitude(Cross(P[i1] - P[i0], P[i2] - P[i0]));
            // A NaN or infinite area would spoil the total and the sorting, so it counts as 0.
            m_Triangles.push_back(MeshTriangleRecord{colour, std::isfinite(area) ? area : 0.0f, uint16_t(i0),
                                                     uint16_t(i1), uint16_t(i2)});
            m_TotalArea += m_Triangles.back().area;
        }
    }
    // Largest first, so the search by area in EmitFromMesh tends to end early. The stable sort
    // keeps mesh order among equal areas, which keeps the picks repeatable.
    std::stable_sort(m_Triangles.begin(), m_Triangles.end(),
                     [](const MeshTriangleRecord& a, const MeshTriangleRecord& b) { return a.area > b.area; });
    // Zero where the mesh has no normals: such particles get no direction and stand still unless
    // randomDirection is set.
    m_MeshNormals.resize_initialized(vertexCount, Vector3f(0.0f, 0.0f, 0.0f));
    if (vertexCount > 0 && (mesh.GetAvailableChannels() & (1u << kShaderChannelNormal)))
        mesh.ExtractNormalArray(m_MeshNormals.data());
    // Left empty otherwise, which EmitFromMesh takes as the sign to use the triangle's own colour.
    if (vertexCount > 0 && m_UseMeshColors && (mesh.GetAvailableChannels() & (1u << kShaderChannelColor)))
    {
        m_MeshColors.resize_uninitialized(vertexCount);
        mesh.ExtractColorArray(m_MeshColors.data());
    }
    // Skin weights only where every vertex has its record.
    if (type == kShapeSkinnedMeshRenderer && mesh.GetSkin().size() == vertexCount)
        m_MeshSkin.assign(mesh.GetSkin().begin(), mesh.GetSkin().end());
    return true;
}

// Clears before it looks at the mesh, so a null mesh leaves an empty cache and not the old one.
// Unlike ClearResolvedMesh, this does not release the arrays' memory as its aim.
void ShapeModule::BuildTriangleCache()
{
    m_Triangles.clear();
    m_TotalArea = 0.0f;
    m_MeshPositions.clear();
    m_MeshNormals.clear();
    m_MeshColors.clear();
    m_MeshSkin.clear();
    const Mesh* mesh = m_ResolvedMesh;
    if (mesh == nullptr)
        return;
    ++m_CacheBuilds;
    if (!FillTriangleCache(*mesh))
        ClearResolvedMesh();
}

// Prepares a mesh shape for Emit; for other shapes, or while the data is held, it does nothing.
// The mesh and its cache are reused between calls, but the skin matrices are computed anew for the
// current pose after each release.
void ShapeModule::AcquireMeshData(const Matrix4x4f& worldToEmitter)
{
    if (!IsMeshType() || m_MeshHeld)
        return;
    // A renderer that no longer resolves, or one that shows another mesh
    // now, drops what was resolved through it.
    if (m_ResolvedMesh.GetInstanceID() != 0 && FindSourceMesh() != static_cast<const Mesh*>(m_ResolvedMesh))
        ClearResolvedMesh();
    if (static_cast<const Mesh*>(m_ResolvedMesh) == nullptr)
        ResolveMesh();
    const Mesh* mesh = m_ResolvedMesh;
    // Leaves without setting m_MeshHeld, so EmitFromMesh places nothing and a later call tries
    // again.
    if (mesh == nullptr || m_Triangles.empty())
        return;
    m_SkinMatrices.clear();
    // 0 means unskinned. It stays so if the matrices cannot be computed, and FetchMeshVertex then
    // returns the mesh's stored points.
    m_BonesPerVertex = 0;
    if (type == kShapeSkinnedMeshRenderer && !m_MeshSkin.empty())
    {
        SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer;
        const uint32_t bones = mesh->GetBindposeCount();
        if (renderer != nullptr && bones > 0)
        {
            // Relative to the emitter, so that the emitter matrix puts the
            // points back on the renderer's surface in the world.
            m_SkinMatrices.resize_uninitialized(bones);
            if (renderer->CalculateSkinningMatrices(worldToEmitter, m_SkinMatrices.data(), bones))
                m_BonesPerVertex = std::clamp(renderer->GetBonesPerVertexCount(), 1, 4);
            else
                m_SkinMatrices.clear();
        }
    }
    m_MeshHeld = true;
}

// Drops the pose but keeps the resolved mesh and triangle cache, so the next acquire is cheap.
void ShapeModule::ReleaseMeshData()
{
    m_SkinMatrices.clear_dealloc();
    m_BonesPerVertex = 0;
    m_MeshHeld = false;
}

// v must be below the mesh's vertex count. The cache keeps triangles whose corners passed that
// check, so indices are not tested again here.
void ShapeModule::FetchMeshVertex(uint32_t v, Vector3f& position, Vector3f& normal) const
{
    position = m_MeshPositions[v];
    normal = m_MeshNormals[v];
    if (m_BonesPerVertex == 0)
        return;
    const BoneWeights4& w = m_MeshSkin[v];
    float weights[4] = {w.weight[0], w.weight[1], w.weight[2], w.weight[3]};
    // A single bone takes the vertex whole, whatever weight is stored.
    if (m_BonesPerVertex == 1)
        weights[0] = 1.0f;
    else if (m_BonesPerVertex == 2)
    {
        // The first two, normalised.
        const float sum = weights[0] + weights[1];
        // Weights of 0.3 and 0.1 become 0.75 and 0.25. If both are 0, the first bone takes the
        // vertex alone instead of a division by zero.
        weights[0] = sum > 0.0f ? weights[0] / sum : 1.0f;
        weights[1] = sum > 0.0f ? weights[1] / sum : 0.0f;
    }
    // Three bones are handled as four, with the stored weights taken as they are.
    const int n = m_BonesPerVertex == 3 ? 4 : m_BonesPerVertex;
    Matrix4x4f blended;
    // The matrix is built up as a weighted sum, so it has to start from zero and not from
    // identity.
    for (int e = 0; e < 16; ++e)
        blended.m_Data[e] = 0.0f;
    const uint32_t bones = uint32_t(m_SkinMatrices.size());
    for (int b = 0; b < n; ++b)
    {
        const int32_t bone = w.boneIndex[b];
        // A bone index past the pose is read as no bone.
        if (bone < 0 || uint32_t(bone) >= bones)
            continue;
        for (int e = 0; e < 16; ++e)
            blended.m_Data[e] += m_SkinMatrices[size_t(bone)].m_Data[e] * weights[b];
    }
    position = blended.MultiplyPoint3(position);
    normal = blended.MultiplyVector3(normal);
}

void ShapeModule::EmitFromMesh(ParticleArrays& particles, const Matrix4x4f& m, const Vector3f& shapeScale, size_t first,
                               bool assignRotationAxes)
{
    if (!m_MeshHeld || m_Triangles.empty())
        return;
    Rand& g = generator;
    const size_t n = particles.array_size();
    // Three corners per triangle, held within int for the draw.
    const int corners = int(std::min<size_t>(3 * m_Triangles.size(), 0x7FFFFFFF));
    const bool colours = !m_MeshColors.empty();
    for (size_t i = first; i < n; ++i)
    {
        Vector3f p, d;
        ColorRGBA32 colour;
        if (placementMode == 0)
        {
            // One draw picks triangle and corner together: k = 7 is triangle 2, corner 1. A vertex
            // shared by several triangles comes up more often.
            const uint32_t k = uint32_t(g.RangeInt(0, corners));
            const MeshTriangleRecord& r = m_Triangles[k / 3];
            const uint16_t v = k % 3 == 0 ? r.index0 : (k % 3 == 1 ? r.index1 : r.index2);
            FetchMeshVertex(v, p, d);
            colour = colours ? m_MeshColors[v] : r.colour;
        }
        else if (placementMode == 1 || placementMode == 2)
        {
            // Picks a triangle in proportion to its area by running through the sums. With areas
            // 5, 3 and 2 and t = 6, the sums 5 and 8 lead to the second.
            const float t = (1.0f - g.GetFloat()) * m_TotalArea;
            // If rounding leaves the final sum just below t, the pick stays at the first triangle,
            // the largest.
            size_t pick = 0;
            float sum = 0.0f;
            for (size_t q = 0; q < m_Triangles.size(); ++q)
            {
                sum += m_Triangles[q].area;
                if (sum >= t)
                {
                    pick = q;
                    break;
                }
            }
            const MeshTriangleRecord& r = m_Triangles[pick];
            float a = g.GetFloat(), b = g.GetFloat();
            // Two draws cover a square; the half outside the triangle is folded back, which keeps
            // the spread even. 0.8 and 0.6 become 0.2 and 0.4, and c is 0.4.
            if (a + b > 1.0f)
            {
                a = 1.0f - a;
                b = 1.0f - b;
            }
            float c = 1.0f - a - b;
            // Mode 1 moves the point to one of the three edges: the weight of one corner is shared
            // equally by the other two. Weights 0.2, 0.4, 0.4 with case 0 become 0, 0.5, 0.5, so
            // the sum stays 1.
            if (placementMode == 1)
                switch (g.RangeInt(0, 3))
                {
                case 0:
                    b += a / 2.0f;
                    c += a / 2.0f;
                    a = 0.0f;
                    break;
                case 1:
                    a += b / 2.0f;
                    c += b / 2.0f;
                    b = 0.0f;
                    break;
                default:
                    a += c / 2.0f;
                    b += c / 2.0f;
                    c = 0.0f;
                    break;
                }
            Vector3f P0, P1, P2, N0, N1, N2;
            FetchMeshVertex(r.index0, P0, N0);
            FetchMeshVertex(r.index1, P1, N1);
            FetchMeshVertex(r.index2, P2, N2);
            p = P0 * a + P1 * b + P2 * c;
            d = N0 * a + N1 * b + N2 * c;
            colour = r.colour;
            if (colours)
            {
                const ColorRGBA32 c0 = m_MeshColors[r.index0], c1 = m_MeshColors[r.index1], c2 = m_MeshColors[r.index2];
                auto mix = [&](uint8_t x, uint8_t y, uint8_t z)
                {
                    // Uses the final weights, so the colour belongs to the point after the move to
                    // an edge.
                    const float f = a * float(x) / 255.0f + b * float(y) / 255.0f + c * float(z) / 255.0f;
                    return uint8_t(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
                };
                colour = ColorRGBA32(mix(c0.r, c1.r, c2.r), mix(c0.g, c1.g, c2.g), mix(c0.b, c1.b, c2.b),
                                     mix(c0.a, c1.a, c2.a));
            }
        }
        else
            continue;
        // Has to come before d is replaced below, so that the offset follows the surface normal
        // even with random directions.
        p += d * m_MeshNormalOffset;
        if (randomDirection)
            d = RandomUnitVector(g);
        Vector3f* axis = assignRotationAxes && particles.usesAxisOfRotation ? &particles.axisOfRotation[i] : nullptr;
        PlaceParticle(particles.position[i], particles.velocity[i], axis, m, shapeScale, p, d);
        // Tinted by the mesh colour: ((m + 1)·c) >> 8 per byte.
        ColorRGBA32& pc = particles.color[i];
        // A mesh byte of 255 leaves the particle's byte as it is; 127 halves it, 200 to 100; 0
        // gives 0.
        pc = ColorRGBA32(uint8_t(((colour.r + 1) * pc.r) >> 8), uint8_t(((colour.g + 1) * pc.g) >> 8),
                         uint8_t(((colour.b + 1) * pc.b) >> 8), uint8_t(((colour.a + 1) * pc.a) >> 8));
    }
}

// Computes a box for the shape's points and the paths from them, before the emitter's matrix is
// applied. travel holds the near and far distance along the direction and is also an output: with
// random directions the caller gets absolute values back.
void ShapeModule::CalculateProceduralBounds(MinMaxAABB& box, const Vector3f& scale,
                                            std::pair<float, float>& travel) const
{
    const float r = radius;
    const float a = angle / 360.0f * kTwoPI;
    const float s = std::sin(a);
    Vector3f lo(0.0f, 0.0f, 0.0f), hi(0.0f, 0.0f, 0.0f);
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereSurface:
        lo = Vector3f(-r, -r, -r);
        hi = Vector3f(r, r, r);
        break;
    case kShapeHemisphere:
    case kShapeHemisphereSurface:
        lo = Vector3f(-r, -r, 0.0f);
        hi = Vector3f(r, r, r);
        break;
    case kShapeCone:
    case kShapeConeEdge:
        lo = Vector3f(-r, -r, 0.0f);
        hi = Vector3f(r, r, 0.0f);
        break;
    case kShapeBox:
        hi = Vector3f(boxX * 0.5f, boxY * 0.5f, boxZ * 0.5f);
        lo = -hi;
        break;
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        // The cone widens by sin(angle) · length: with 30 degrees, length 5 and radius 1 the half
        // width is 3.5.
        const float e = s * length + r;
        lo = Vector3f(-e, -e, 0.0f);
        hi = Vector3f(e, e, std::cos(a) * length);
        break;
    }
    case kShapeCircle:
    case kShapeCircleEdge:
        // The shape is flat, so the box is given a small thickness in z.
        hi = Vector3f(r, r, 0.1f);
        lo = -hi;
        break;
    case kShapeLine:
        hi = Vector3f(r, 0.1f, 0.1f);
        lo = -hi;
        break;
    default:
        // Mesh sources: no mesh is resolved here, a zero box.
        break;
    }
    // Scales the extents alone and not the directions, as PlaceParticle does.
    lo = ScaleBy(lo, scale);
    hi = ScaleBy(hi, scale);

    // Lower and upper limits of the direction per axis; shapes without a case of their own may
    // send particles any way.
    Vector3f dlo(-1.0f, -1.0f, -1.0f), dhi(1.0f, 1.0f, 1.0f);
    // The two cone types are left out, since for them the flag picks another disc point and the
    // direction stays within the cone.
    if (randomDirection && type != kShapeCone && type != kShapeConeEdge)
        travel = std::make_pair(std::fabs(travel.first), std::fabs(travel.second));
    else
        switch (type)
        {
        case kShapeHemisphere:
        case kShapeHemisphereSurface:
            dlo = Vector3f(-1.0f, -1.0f, 0.0f);
            break;
        case kShapeCone:
        case kShapeConeEdge:
        case kShapeConeVolume:
        case kShapeConeSurface:
            dlo = Vector3f(-s, -s, 0.0f);
            dhi = Vector3f(s, s, 1.0f);
            break;
        case kShapeBox:
            dlo = Vector3f(0.0f, 0.0f, 0.0f);
            dhi = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        case kShapeLine:
            dlo = Vector3f(0.0f, 0.0f, 0.0f);
            dhi = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        default:
            break;
        }
    const float nearT = travel.first, farT = travel.second;
    Vector3f bmin = lo, bmax = hi;
    // Moves both corners by the far distance and keeps the start box too. A box shape with half
    // depth 0.5 and a far distance of 10 reaches from -0.5 to 10.5 in z.
    bmin = Min3(bmin, Min3(lo + dlo * farT, hi + dhi * farT));
    bmax = Max3(bmax, Max3(lo + dlo * farT, hi + dhi * farT));
    const Vector3f n1 = dlo * nearT, n2 = dhi * nearT;
    bmin = Min3(bmin, Min3(n1, n2));
    bmax = Max3(bmax, Max3(n1, n2));
    box = MinMaxAABB(bmin, bmax);
}
