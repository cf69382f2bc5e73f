#pragma once
// The geometric shortest route on a floor round boxes, in the ground plane,
// that the navigation tests hold found and pulled paths to: Dijkstra over
// the start, the goal and the boxes' free corners, joined where they see
// each other.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <limits>
#include <queue>
#include <utility>
#include <vector>

namespace shortest_routes
{
struct Point2
{
    double x, z;
};

struct Box
{
    double minX, minZ, maxX, maxZ;
};

inline double Distance(Point2 a, Point2 b)
{
    return std::hypot(a.x - b.x, a.z - b.z);
}

inline bool InsideBox(const Box& b, Point2 p)
{
    const double e = 1e-9;
    return p.x > b.minX + e && p.x < b.maxX - e && p.z > b.minZ + e && p.z < b.maxZ - e;
}

// Whether the segment passes through a box's interior (touching a side or a
// corner does not count).
inline bool Crosses(const Box& b, Point2 a, Point2 c)
{
    double t0 = 0, t1 = 1;
    const double dx = c.x - a.x, dz = c.z - a.z;
    const double p[4] = {-dx, dx, -dz, dz};
    const double q[4] = {a.x - b.minX, b.maxX - a.x, a.z - b.minZ, b.maxZ - a.z};
    for (int i = 0; i < 4; ++i)
    {
        if (std::fabs(p[i]) < 1e-12)
        {
            if (q[i] <= 1e-9)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    return (t1 - t0) * std::hypot(dx, dz) > 1e-6;
}

// The corners of the shortest route from the start to the goal, both
// included, round the boxes on a convex floor (any floor when none is
// given); empty when no route reaches the goal.
inline std::vector<Point2> ShortestRoute(Point2 start, Point2 goal, const std::vector<Box>& boxes,
                                         const Box* floor = nullptr)
{
    std::vector<Point2> nodes = {start, goal};
    for (const Box& b : boxes)
        for (Point2 corner :
             {Point2{b.minX, b.minZ}, Point2{b.minX, b.maxZ}, Point2{b.maxX, b.minZ}, Point2{b.maxX, b.maxZ}})
        {
            const bool onFloor = floor == nullptr || (corner.x >= floor->minX && corner.x <= floor->maxX &&
                                                      corner.z >= floor->minZ && corner.z <= floor->maxZ);
            if (onFloor && std::none_of(boxes.begin(), boxes.end(), [&](const Box& o) { return InsideBox(o, corner); }))
                nodes.push_back(corner);
        }
    auto clear = [&](Point2 a, Point2 c)
    { return std::none_of(boxes.begin(), boxes.end(), [&](const Box& b) { return Crosses(b, a, c); }); };
    std::vector<double> best(nodes.size(), std::numeric_limits<double>::infinity());
    std::vector<size_t> previous(nodes.size(), nodes.size());
    using Entry = std::pair<double, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    best[0] = 0;
    open.push({0, 0});
    while (!open.empty())
    {
        const auto [d, i] = open.top();
        open.pop();
        if (d > best[i])
            continue;
        for (size_t j = 0; j < nodes.size(); ++j)
            if (j != i && clear(nodes[i], nodes[j]) && d + Distance(nodes[i], nodes[j]) < best[j])
            {
                best[j] = d + Distance(nodes[i], nodes[j]);
                previous[j] = i;
                open.push({best[j], j});
            }
    }
    if (!std::isfinite(best[1]))
        return {};
    std::vector<Point2> route;
    for (size_t v = 1; v != nodes.size(); v = previous[v])
        route.insert(route.begin(), nodes[v]);
    return route;
}

// The route's length in the ground plane; infinite for no route.
inline double RouteLength(const std::vector<Point2>& route)
{
    if (route.empty())
        return std::numeric_limits<double>::infinity();
    double length = 0;
    for (size_t i = 1; i < route.size(); ++i)
        length += Distance(route[i - 1], route[i]);
    return length;
}
} // namespace shortest_routes
