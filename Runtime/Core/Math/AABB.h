#pragma once
// Axis-aligned boxes: AABB by centre and extent, MinMaxAABB by corners.
// Plain value types, any thread.

#include "Runtime/Core/Math/Vector3f.h"

class Matrix4x4f;

struct AABB
{
    Vector3f m_Center;
    Vector3f m_Extent;

    constexpr AABB() = default;
    constexpr AABB(const Vector3f& center, const Vector3f& extent) : m_Center(center), m_Extent(extent) {}

    const Vector3f& GetCenter() const { return m_Center; }
    const Vector3f& GetExtent() const { return m_Extent; }
    Vector3f GetMin() const { return m_Center - m_Extent; }
    Vector3f GetMax() const { return m_Center + m_Extent; }
    void SetCenterAndExtent(const Vector3f& c, const Vector3f& e)
    {
        m_Center = c;
        m_Extent = e;
    }

    bool operator==(const AABB& o) const { return m_Center == o.m_Center && m_Extent == o.m_Extent; }
    bool operator!=(const AABB& o) const { return !(*this == o); }
};

struct MinMaxAABB
{
    Vector3f m_Min;
    Vector3f m_Max;

    constexpr MinMaxAABB() = default;
    constexpr MinMaxAABB(const Vector3f& min, const Vector3f& max) : m_Min(min), m_Max(max) {}
    explicit MinMaxAABB(const AABB& box) : m_Min(box.GetMin()), m_Max(box.GetMax()) {}

    void Encapsulate(const Vector3f& p)
    {
        m_Min = Min(m_Min, p);
        m_Max = Max(m_Max, p);
    }
    Vector3f GetCenter() const { return (m_Min + m_Max) * 0.5f; }
    Vector3f GetExtent() const { return (m_Max - m_Min) * 0.5f; }
};

inline AABB ToAABB(const MinMaxAABB& box)
{
    return AABB(box.GetCenter(), box.GetExtent());
}

// A box that bounds the transformed box.
void TransformAABB(const AABB& box, const Matrix4x4f& m, AABB& out);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// The point of the box nearest to point and its squared distance; a point
// inside or on the box is its own nearest point at distance 0.
void CalculateClosestPoint(const Vector3f& point, const AABB& box, Vector3f& outPoint, float& outSqrDistance);
