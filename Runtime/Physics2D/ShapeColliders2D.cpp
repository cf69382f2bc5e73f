/*
 * Turns stored 2D point lists into Box2D fixtures. An edit stores the points and calls Recreate;
 * Create then gets the body and matrix from FindAttachedBody, places the points, drops
 * near-duplicates and passes the resulting shapes to CreateFixtures. An edge becomes one chain,
 * while polygon paths first go through the tessellator in DecomposePolygonPaths2D, which cuts them
 * into convex pieces. Input that yields no shape sets an error state, and the stored points stay
 * as they were. Both classes also take new outlines from the kUpdateCollider2D message.
 */
#include "Runtime/Physics2D/ShapeColliders2D.h"

#include "Compat/Tess2/Tessellator.h"
#include "Runtime/Meshes/RendererBounds.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Serialization/Transfer/SafeBinaryRead.h"

#include <cmath>
#include <vector>

QUELT_IMPLEMENT_OBJECT_SERIALIZE(EdgeCollider2D)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(PolygonCollider2D)

namespace
{
// Stored point lists beyond this make no shape.
constexpr size_t kMaxPathPoints = 65536;
constexpr float kEdgeWeldDistanceSquared = 0.00005025f;
// A distance of 0.0025 units. It applies twice: to the placed outline points and again to the
// vertices of each tessellated piece.
constexpr float kPolygonWeldDistanceSquared = 0.00000625f;

// The shape pointer is left for the caller to set before CreateFixtures. In Box2D terms a group of
// 0 leaves filtering to the category and mask bits, and a density of 0 adds no mass.
b2FixtureDef ShapeFixtureDef()
{
    b2FixtureDef def;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = 0.0f;
    def.isSensor = false;
    def.filter.categoryBits = 0x0001;
    def.filter.maskBits = 0xFFFF;
    def.filter.groupIndex = 0;
    return def;
}

// The null test has to come first because GetGameObject returns a reference. A collider without a
// game object is a normal case: Create then returns without setting an error.
bool IsActiveObject(const Collider2D& collider)
{
    return collider.GetGameObjectPtr() != nullptr && collider.GetGameObject().IsActive();
}

// The first path of a kUpdateCollider2D message, or null for none.
const SpritePath* FirstMessagePath(MessageData& data)
{
    // The result points into the message's own list, so it is good only while that list lives.
    // Paths after the first are ignored.
    const SpritePaths* paths = data.GetObject<SpritePaths>();
    return paths != nullptr && !paths->empty() ? &(*paths)[0] : nullptr;
}
} // namespace

// Edge ---------------------------------------------------------------------------------

EdgeCollider2D::EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_Points(kMemDynamicArray)
{
    m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
}

// Since the handler is registered for this class ID, OnUpdateColliderMessage can cast its receiver
// without a type check.
void EdgeCollider2D::InitializeClass()
{
    Quelt::GameObject::RegisterMessageHandler(ClassID(EdgeCollider2D), kUpdateCollider2D, &OnUpdateColliderMessage,
                                              kMessageParameterCollider2DUpdate);
}

void EdgeCollider2D::Reset()
{
    Collider2D::Reset();
    m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
}

// Lays the line across the full width of the local bounds at mid-height: centre (1, 2) with a
// half-width of 3 gives (-2, 2) to (4, 2). With no game object or no bounds the current points
// stay.
void EdgeCollider2D::SmartReset()
{
    AABB bounds;
    if (GetGameObjectPtr() == nullptr || !CalculateLocalAABB(GetGameObject(), bounds))
        return;
    if (bounds.m_Extent.x < 0.00005025f)
    {
        m_Points = {Vector2f(-0.5f, 0.0f), Vector2f(0.5f, 0.0f)};
        return;
    }
    const Vector2f line[2] = {Vector2f(bounds.m_Center.x - bounds.m_Extent.x, bounds.m_Center.y),
                              Vector2f(bounds.m_Center.x + bounds.m_Extent.x, bounds.m_Center.y)};
    SetPoints(line, 2);
}

template <class TransferFunction> void EdgeCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Points);
}

// True means the points were stored, not that a chain was built: two points 0.001 apart return
// true and still end in error state 1.
bool EdgeCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    if (points == nullptr || count < 2)
        return false;
    m_Points.assign(points, points + count);
    Recreate(true, nullptr);
    return true;
}

// The whole chain is one fixture, so the first fixture answers for all. A chain of n vertices has
// n - 1 children, hence 3 points give 2 edges.
int EdgeCollider2D::GetEdgeCount() const
{
    if (GetFixtures().empty())
        return 0;
    return GetFixtures()[0]->GetShape()->GetChildCount();
}

void EdgeCollider2D::Create(Rigidbody2D* ignore)
{
    if (!IsActiveObject(*this))
        return;
    // Repeats the minimum from SetPoints because deserialized points come straight into m_Points
    // without passing through it.
    if (m_Points.size() < 2 || m_Points.size() > kMaxPathPoints)
    {
        SetErrorState(1);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(ignore, body, matrix);
    dynamic_array<b2Vec2> placed(kMemTempAlloc);
    placed.reserve(m_Points.size());
    const Vector2f offset = GetOffset();
    for (const Vector2f& p : m_Points)
    {
        // The offset is added before the matrix is applied, so it scales and turns with the
        // object.
        const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
        // Without this test a NaN point would vanish silently, since its distance comparison below
        // is false. One bad point rejects the whole edge.
        if (!std::isfinite(q.x) || !std::isfinite(q.y))
        {
            SetErrorState(1);
            return;
        }
        const b2Vec2 v(q.x, q.y);
        // Each point is welded to the one kept before it only.
        if (placed.empty() || b2DistanceSquared(v, placed.back()) > kEdgeWeldDistanceSquared)
            placed.push_back(v);
    }
    // Welding or a flattening scale can leave one point: with an x scale of 0, (-1, 0) and (1, 0)
    // both land on the origin. CreateChain needs at least two.
    if (placed.size() < 2)
    {
        SetErrorState(1);
        return;
    }
    // A local chain is enough because Box2D clones the shape when it makes a fixture.
    b2ChainShape chain;
    chain.m_radius = b2_polygonRadius;
    chain.CreateChain(placed.data(), int(placed.size()));
    b2FixtureDef def = ShapeFixtureDef();
    def.shape = &chain;
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    shapes.push_back(&chain);
    CreateFixtures(matrix, def, body, &shapes);
}

// With no path, SetPoints refuses the null list, so the edge keeps its points and is not rebuilt.
// The polygon's handler does rebuild in that case.
void EdgeCollider2D::OnUpdateColliderMessage(Object* receiver, int, MessageData& data)
{
    EdgeCollider2D& self = *static_cast<EdgeCollider2D*>(receiver);
    const SpritePath* path = FirstMessagePath(data);
    if (path == nullptr)
        self.SetPoints(nullptr, 0);
    else
        self.SetPoints(path->data(), path->size());
}

// Polygon ---------------------------------------------------------------------------------

void DecomposePolygonPaths2D(const SpritePaths& paths, const Vector2f& offset, const Matrix4x4f& matrix,
                             std::vector<b2PolygonShape>& shapes, bool& droppedPiece)
{
    // Both outputs are cleared first, so the early returns below leave an empty list and a false
    // flag.
    shapes.clear();
    droppedPiece = false;
    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    int contours = 0;
    dynamic_array<Vector2f> placed(kMemTempAlloc);
    for (const SpritePath& path : paths)
    {
        // Skips this path alone; the others still count. Paths skipped here or below do not set
        // droppedPiece, which is about tessellated pieces.
        if (path.size() < 3 || path.size() > kMaxPathPoints)
            continue;
        placed.clear();
        bool dropped = false;
        for (const Vector2f& p : path)
        {
            const Vector3f q = matrix.MultiplyPoint3(Vector3f(p.x + offset.x, p.y + offset.y, 0.0f));
            // Limits points to 1,000,000 units from the origin. Written as a negated <= so that an
            // overflowing or NaN sum fails too. An x of 2000000 squares to 4e12 and drops the
            // path.
            if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) ||
                !(q.x * q.x + q.y * q.y + q.z * q.z <= 1e12f))
            {
                dropped = true;
                break;
            }
            const Vector2f v(q.x, q.y);
            if (!placed.empty())
            {
                const float dx = v.x - placed.back().x, dy = v.y - placed.back().y;
                if (dx * dx + dy * dy <= kPolygonWeldDistanceSquared)
                    continue;
            }
            placed.push_back(v);
        }
        if (dropped || placed.size() < 3)
            continue;
        // Each Vector2f is read as two consecutive floats. The tessellator copies them, so placed
        // can be reused for the next path.
        tessAddContour(tess, 2, &placed[0].x, int(sizeof(Vector2f)), int(placed.size()));
        ++contours;
    }
    if (contours == 0)
    {
        tessDeleteTess(tess);
        return;
    }
    const int kMaxVertices = b2_maxPolygonVertices;
    // Odd winding makes nested paths into holes: a 4 by 4 square around a 2 by 2 one leaves an
    // area of 12, and the same square twice cancels to nothing.
    tessTesselate(tess, TESS_WINDING_ODD, TESS_POLYGONS, kMaxVertices, 2, nullptr);
    const int elementCount = tessGetElementCount(tess);
    const TESSreal* vertices = tessGetVertices(tess);
    const TESSindex* elements = tessGetElements(tess);
    shapes.reserve(size_t(elementCount > 0 ? elementCount : 0));
    for (int e = 0; e < elementCount; ++e)
    {
        b2Vec2 gathered[b2_maxPolygonVertices];
        int n = 0;
        for (int k = 0; k < kMaxVertices; ++k)
        {
            // Each element takes kMaxVertices slots, with TESS_UNDEF filling the unused ones. With
            // 8 slots, vertex 3 of element 2 is at index 19.
            const TESSindex index = elements[e * kMaxVertices + k];
            if (index == TESS_UNDEF)
                break;
            const b2Vec2 v(vertices[2 * index], vertices[2 * index + 1]);
            if (n > 0 && b2DistanceSquared(v, gathered[n - 1]) <= kPolygonWeldDistanceSquared)
                continue;
            gathered[n++] = v;
        }
        // Checked before Set, which expects a usable convex polygon. A failing piece is left out
        // and flagged while the rest are kept.
        if (n < 3 || !IsValidConvexPolygon2D(gathered, n))
        {
            droppedPiece = true;
            continue;
        }
        shapes.emplace_back();
        shapes.back().m_radius = b2_polygonRadius;
        shapes.back().Set(gathered, n);
    }
    // Has to come after the loop, because vertices and elements point into memory owned by the
    // tessellator.
    tessDeleteTess(tess);
}

PolygonCollider2D::PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode)
{
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::InitializeClass()
{
    // Lets data stored under the field name m_Poly load into m_Points.
    RegisterAllowNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
    Quelt::GameObject::RegisterMessageHandler(ClassID(PolygonCollider2D), kUpdateCollider2D, &OnUpdateColliderMessage,
                                              kMessageParameterCollider2DUpdate);
}

void PolygonCollider2D::Reset()
{
    Collider2D::Reset();
    // The container's own reset would put a square back.
    m_Points.SetPathCount(0);
}

void PolygonCollider2D::SmartReset()
{
    if (GetGameObjectPtr() != nullptr)
    {
        if (const SpriteRenderer* renderer =
                static_cast<const SpriteRenderer*>(GetGameObject().QueryComponentExactTypeImplementation(212)))
            if (const Sprite* sprite = renderer->GetSprite())
            {
                m_Points.GenerateFromSprite(*sprite, Vector2f(0.0f, 0.0f), 0.25f, 200, true);
                // A sprite that gives no outline falls through to the pentagon.
                if (m_Points.GetPathCount() > 0)
                    return;
            }
        AABB bounds;
        if (CalculateLocalAABB(GetGameObject(), bounds))
        {
            // Using the larger half-size on both axes keeps the pentagon regular: extents (2, 0.5)
            // give a radius of 2. Zero or NaN becomes 1.
            float r = std::max(bounds.m_Extent.x, bounds.m_Extent.y);
            if (!(r > 0.0f))
                r = 1.0f;
            CreatePrimitive(5, Vector2f(r, r), Vector2f(bounds.m_Center.x, bounds.m_Center.y), false);
            return;
        }
    }
    CreatePrimitive(5, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f), false);
}

template <class TransferFunction> void PolygonCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Points);
}

// A null pointer counts as zero points whatever count says. The rebuild follows in either case.
void PolygonCollider2D::SetPoints(const Vector2f* points, size_t count)
{
    m_Points.SetPoints(points, points != nullptr ? count : 0);
    Recreate(true, nullptr);
}

void PolygonCollider2D::SetPath(int index, const Vector2f* points, size_t count)
{
    m_Points.SetPath(index, points, points != nullptr ? count : 0);
    Recreate(true, nullptr);
}

void PolygonCollider2D::SetPathCount(int count)
{
    m_Points.SetPathCount(count);
    Recreate(true, nullptr);
}

void PolygonCollider2D::CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate)
{
    m_Points.CreatePrimitive(sides, scale, offset);
    if (recreate)
        Recreate(true, nullptr);
}

int PolygonCollider2D::GetTotalPointCount() const
{
    size_t total = 0;
    for (size_t i = 0; i < m_Points.GetPathCount(); ++i)
        total += m_Points.GetPath(i).size();
    return int(total);
}

void PolygonCollider2D::Create(Rigidbody2D* ignore)
{
    if (!IsActiveObject(*this))
        return;
    // The first path decides: with fewer than three points there, no shape is made even if later
    // paths are usable.
    if (m_Points.GetPathCount() == 0 || m_Points.GetPath(0).size() < 3)
    {
        SetErrorState(kErrorNoShape);
        return;
    }
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(ignore, body, matrix);
    std::vector<b2PolygonShape> pieces;
    bool dropped = false;
    DecomposePolygonPaths2D(m_Points.GetPaths(), GetOffset(), matrix, pieces, dropped);
    if (pieces.empty())
    {
        SetErrorState(kErrorNoShape);
        return;
    }
    // Holds pointers into pieces, so pieces must not grow from here until CreateFixtures returns.
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    shapes.reserve(pieces.size());
    for (b2PolygonShape& piece : pieces)
        shapes.push_back(&piece);
    b2FixtureDef def = ShapeFixtureDef();
    def.shape = shapes[0];
    CreateFixtures(matrix, def, body, &shapes);
    // Error 2 can go together with working fixtures: the pieces that passed are already in place.
    if (dropped)
        SetErrorState(kErrorPieceDropped);
}

void PolygonCollider2D::OnUpdateColliderMessage(Object* receiver, int, MessageData& data)
{
    PolygonCollider2D& self = *static_cast<PolygonCollider2D*>(receiver);
    const SpritePath* path = FirstMessagePath(data);
    // An empty list leaves the paths alone and only rebuilds.
    if (path == nullptr)
        self.Recreate(true, nullptr);
    else
        self.SetPath(0, path->data(), path->size());
}
