#pragma once
// The 2D scene queries' callback objects: short-lived, one per query, each
// carrying its parameters and output list while Box2D's broad phase reports
// fixtures into it. They read the world and never change it. They run on the
// main thread, or under the manager's query lock from particle jobs.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

class Collider2D;

// The depth range every query filters on: infinite ends become the finite
// extremes and a reversed range is swapped.
struct DepthRange2D
{
    DepthRange2D(float minimum, float maximum);
    float minimum;
    float maximum;
};

// The filter every query callback applies to a reported fixture: triggers,
// the layer mask and the depth range. Null when skipped, else its collider.
Collider2D* FilterQueryFixture2D(b2Fixture* fixture, uint32_t layerMask, const DepthRange2D& depth);

class RaycastQuery2D : public b2RayCastCallback
{
public:
    RaycastQuery2D(uint32_t layerMask, const DepthRange2D& depth, const b2Vec2& start, const b2Vec2& end,
                   dynamic_array<RaycastHit2D>& hits)
        : m_LayerMask(layerMask), m_Depth(depth), m_Start(start), m_End(end), m_Hits(hits)
    {
    }
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override;
    // Start hits (when asked or when the settings say so), then the cast;
    // hits sorted by fraction, one per collider. The hit count.
    int Run(b2World& world, bool alwaysTestStart);
    // Only the nearest hit is wanted: the ray is shortened at each hit, which
    // leaves the first sorted hit as it would be.
    void SetNearestOnly(bool nearestOnly) { m_NearestOnly = nearestOnly; }

private:
    uint32_t m_LayerMask;
    DepthRange2D m_Depth;
    b2Vec2 m_Start;
    b2Vec2 m_End;
    dynamic_array<RaycastHit2D>& m_Hits;
    bool m_NearestOnly = false;
};

class ShapeCastQuery2D : public b2QueryCallback
{
public:
    ShapeCastQuery2D(uint32_t layerMask, const DepthRange2D& depth, const b2Vec2& start, const b2Vec2& end, float angle,
                     dynamic_array<RaycastHit2D>& hits)
        : m_LayerMask(layerMask), m_Depth(depth), m_Start(start), m_End(end), m_Angle(angle), m_Hits(hits),
          m_Candidates(kMemTempAlloc)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override;
    virtual const b2Shape& GetShape() const = 0;
    int Run(b2World& world);

    struct Candidate
    {
        b2Fixture* fixture;
        int child;
        float t;
        float distance;
        b2Transform castTransform;
        b2Transform bodyTransform;
    };

private:
    bool ComputeHit(const Candidate& candidate, RaycastHit2D& hit) const;

    uint32_t m_LayerMask;
    DepthRange2D m_Depth;
    b2Vec2 m_Start;
    b2Vec2 m_End;
    float m_Angle;
    dynamic_array<RaycastHit2D>& m_Hits;
    dynamic_array<Candidate> m_Candidates;
};

class CircleCastQuery2D : public ShapeCastQuery2D
{
public:
    CircleCastQuery2D(float radius, uint32_t layerMask, const DepthRange2D& depth, const b2Vec2& start,
                      const b2Vec2& end, dynamic_array<RaycastHit2D>& hits);
    const b2Shape& GetShape() const override { return m_Shape; }

private:
    b2CircleShape m_Shape;
};

class BoxCastQuery2D : public ShapeCastQuery2D
{
public:
    BoxCastQuery2D(const b2Vec2& size, float angle, uint32_t layerMask, const DepthRange2D& depth, const b2Vec2& start,
                   const b2Vec2& end, dynamic_array<RaycastHit2D>& hits);
    const b2Shape& GetShape() const override { return m_Shape; }

private:
    b2PolygonShape m_Shape;
};

class OverlapPointQuery2D : public b2QueryCallback
{
public:
    OverlapPointQuery2D(const b2Vec2& point, uint32_t layerMask, const DepthRange2D& depth,
                        dynamic_array<Collider2D*>& out)
        : m_Point(point), m_LayerMask(layerMask), m_Depth(depth), m_Out(out)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override;
    int Run(b2World& world);

private:
    b2Vec2 m_Point;
    uint32_t m_LayerMask;
    DepthRange2D m_Depth;
    dynamic_array<Collider2D*>& m_Out;
};

// The circle and area overlaps: a query shape tested by distance.
class OverlapShapeQuery2D : public b2QueryCallback
{
public:
    OverlapShapeQuery2D(uint32_t layerMask, const DepthRange2D& depth, dynamic_array<Collider2D*>& out)
        : m_LayerMask(layerMask), m_Depth(depth), m_Out(out)
    {
    }
    bool ReportFixture(b2Fixture* fixture) override;
    int Run(b2World& world, const b2Shape& shape);

private:
    const b2Shape* m_Shape = nullptr;
    uint32_t m_LayerMask;
    DepthRange2D m_Depth;
    dynamic_array<Collider2D*>& m_Out;
};

class OverlapCircleQuery2D : public OverlapShapeQuery2D
{
public:
    OverlapCircleQuery2D(const b2Vec2& centre, float radius, uint32_t layerMask, const DepthRange2D& depth,
                         dynamic_array<Collider2D*>& out);
    int Run(b2World& world) { return OverlapShapeQuery2D::Run(world, m_Shape); }

private:
    b2CircleShape m_Shape;
};

class OverlapAreaQuery2D : public OverlapShapeQuery2D
{
public:
    OverlapAreaQuery2D(const b2Vec2& a, const b2Vec2& b, uint32_t layerMask, const DepthRange2D& depth,
                       dynamic_array<Collider2D*>& out);
    int Run(b2World& world);

private:
    b2Vec2 m_Min;
    b2Vec2 m_Max;
    b2PolygonShape m_Shape;
};

// World z of a collider's transform (0 without one).
float ColliderDepth2D(const Collider2D* collider);
