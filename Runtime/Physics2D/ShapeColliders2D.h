#pragma once
// The 2D colliders built from point lists: EdgeCollider2D (class 68), an
// open polyline made one two-sided Box2D chain, and PolygonCollider2D
// (class 60), closed paths whose odd-winding union is cut into convex pieces
// of at most eight vertices, one fixture each. Main thread only.

#include "Runtime/Meshes/Polygon2D.h"
#include "Runtime/Physics2D/Collider2D.h"

class EdgeCollider2D : public Collider2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(EdgeCollider2D, Collider2D, ClassID(EdgeCollider2D), "EdgeCollider2D")
public:
    EdgeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    void Reset() override;
    void SmartReset() override;
    void Create(Rigidbody2D* ignore) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // False (and nothing changes) for fewer than two points.
    bool SetPoints(const Vector2f* points, size_t count);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    // Edges of the built chain (0 without one).
    int GetEdgeCount() const;

private:
    static void OnUpdateColliderMessage(Object* receiver, int, MessageData& data);
    dynamic_array<Vector2f> m_Points;
};

class PolygonCollider2D : public Collider2D
{
    QUELT_DECLARE_SEALED_OBJECT_CLASS(PolygonCollider2D, Collider2D, ClassID(PolygonCollider2D), "PolygonCollider2D")
public:
    static constexpr int kErrorNoShape = 1;
    static constexpr int kErrorPieceDropped = 2;

    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    static void InitializeClass();
    // No paths (not the container's own square).
    void Reset() override;
    // The sprite's outline, else a pentagon over the bounds.
    void SmartReset() override;
    void Create(Rigidbody2D* ignore) override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // Each edit rebuilds the fixtures.
    void SetPoints(const Vector2f* points, size_t count);
    void SetPath(int index, const Vector2f* points, size_t count);
    void SetPathCount(int count);
    void CreatePrimitive(int sides, const Vector2f& scale, const Vector2f& offset, bool recreate);

    int GetPathCount() const { return int(m_Points.GetPathCount()); }
    int GetTotalPointCount() const;
    const Polygon2D& GetPolygon() const { return m_Points; }

private:
    static void OnUpdateColliderMessage(Object* receiver, int, MessageData& data);
    Polygon2D m_Points;
};

// The paths' odd-winding union placed with the matrix, cut into convex
// Box2D polygons; droppedPiece is set when a piece failed the checks.
void DecomposePolygonPaths2D(const SpritePaths& paths, const Vector2f& offset, const Matrix4x4f& matrix,
                             std::vector<b2PolygonShape>& shapes, bool& droppedPiece);
