/*
 * Keeps a height field's grid, either as 32-bit samples copied in or as a view of the caller's
 * 16-bit heights, and finds where rays hit such a surface. A non-null m_Shared selects the view
 * and leaves m_Samples empty. Block updates write to whichever storage is in use, then rescan the
 * bounds. The ray functions read heights through the HeightField interface instead: they turn the
 * ray into the field's frame, test the triangles of chosen blocks of cells and turn the nearest
 * normal back to world space.
 */
#include "Compat/PhysicsKit/HeightFieldSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace PhysicsKit
{
bool IsValidHeightFieldDesc(const HeightFieldDesc& desc)
{
    // The product is taken in 64 bits: 0x10000 x 0x10000 would wrap to 0 in 32 bits and pass the
    // limit.
    return (desc.sharedHeights != nullptr || (desc.samples != nullptr && desc.stride >= 4)) && desc.nbRows >= 2 &&
           desc.nbColumns >= 2 && uint64_t(desc.nbRows) * desc.nbColumns <= kMaxHeightFieldSamples;
}

HeightFieldSamples::HeightFieldSamples(const HeightFieldDesc& desc)
    : m_Rows(desc.nbRows), m_Columns(desc.nbColumns), m_Thickness(desc.thickness)
{
    if (desc.sharedHeights != nullptr)
    {
        m_Shared = desc.sharedHeights;
        // Sits above the height as in a copied sample: tess byte 0x80 and height 300 (0x12C) read
        // back as 0x80012C.
        m_SharedBits = uint32_t(desc.sharedTessByte) << 16;
    }
    else
    {
        m_Samples.resize(size_t(m_Rows) * m_Columns);
        const uint8_t* in = static_cast<const uint8_t*>(desc.samples);
        // memcpy, because a stride such as 6 leaves samples unaligned.
        for (size_t i = 0; i < m_Samples.size(); ++i)
            std::memcpy(&m_Samples[i], in + i * desc.stride, 4);
    }
    // Must shrink: growing from the initial 0 would report a minimum of 0 for heights 200..800.
    Bounds(true);
}

void HeightFieldSamples::Bounds(bool shrink)
{
    // Shrinking starts from inverted limits, so the first height sets both. Otherwise the old
    // bounds are the start: lowering an 800 peak to 100 leaves the maximum at 800.
    int16_t lo = shrink ? INT16_MAX : m_Min, hi = shrink ? INT16_MIN : m_Max;
    const size_t count = size_t(m_Rows) * m_Columns;
    for (size_t i = 0; i < count; ++i)
    {
        const int16_t h = m_Shared != nullptr ? m_Shared[i] : int16_t(m_Samples[i] & 0xFFFF);
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    m_Min = lo;
    m_Max = hi;
}

void HeightFieldSamples::SetHeight(size_t index, uint32_t sample)
{
    // Shared heights keep only the height: their cells all split one way.
    if (m_Shared != nullptr)
        m_Shared[index] = int16_t(sample & 0xFFFF);
    else
        m_Samples[index] = sample;
}

bool HeightFieldSamples::Modify(uint32_t startColumn, uint32_t startRow, const HeightFieldDesc& desc, bool shrinkBounds)
{
    // Checked before the first write, so a refused block leaves the grid as it was. The 64-bit
    // sums cannot wrap; on 9 rows, start row 8 with 2 rows gives 10 and is refused.
    if (desc.samples == nullptr || desc.stride < 4 || uint64_t(startRow) + desc.nbRows > m_Rows ||
        uint64_t(startColumn) + desc.nbColumns > m_Columns)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(desc.samples);
    for (uint32_t r = 0; r < desc.nbRows; ++r)
        for (uint32_t c = 0; c < desc.nbColumns; ++c)
        {
            uint32_t sample;
            // The source is packed by the block's own width, the target by the field's: in a block
            // 5 wide, (1, 4) is source sample 9.
            std::memcpy(&sample, in + (size_t(r) * desc.nbColumns + c) * desc.stride, 4);
            SetHeight(Index(startRow + r, startColumn + c), sample);
        }
    Bounds(shrinkBounds);
    return true;
}

namespace
{
struct V
{
    double x, y, z;
};
V Sub(V a, V b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V Cross(V a, V b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(V a, V b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Computes v + w * t2 + u x t2 with t2 = 2 (u x v), which is a rotation only for a unit
// quaternion.
V Rotate(const Quat& q, V v)
{
    const V u{q.x, q.y, q.z};
    const V t = Cross(u, v);
    const V t2{2 * t.x, 2 * t.y, 2 * t.z};
    const V c = Cross(u, t2);
    return {v.x + q.w * t2.x + c.x, v.y + q.w * t2.y + c.y, v.z + q.w * t2.z + c.z};
}
Quat Conjugate(const Quat& q)
{
    return {-q.x, -q.y, -q.z, q.w};
}

// Möller-Trumbore, both faces; the ray parameter or -1.
double RayTriangle(V o, V d, V a, V b, V c)
{
    const V e1 = Sub(b, a), e2 = Sub(c, a);
    const V p = Cross(d, e2);
    const double det = Dot(e1, p);
    // The ray runs parallel to the triangle, or the triangle has no area.
    if (std::fabs(det) < 1e-12)
        return -1;
    const V s = Sub(o, a);
    const double u = Dot(s, p) / det;
    // The small slack keeps a ray along an edge shared by two triangles from slipping between
    // them.
    if (u < -1e-9 || u > 1 + 1e-9)
        return -1;
    const V q = Cross(s, e1);
    const double v = Dot(d, q) / det;
    if (v < -1e-9 || u + v > 1 + 1e-9)
        return -1;
    // Negative for a triangle behind the origin, so callers must test the sign.
    return Dot(e2, q) / det;
}
} // namespace

namespace
{
struct FieldRay
{
    V o, d;
};

// The direction is rotated but not moved or scaled, so a ray parameter in the field's frame is
// also the world distance.
FieldRay IntoField(const Vec3& origin, const Vec3& unitDir, const Pose& pose)
{
    const Quat inv = Conjugate(pose.q);
    return {Rotate(inv, Sub({origin.x, origin.y, origin.z}, {pose.p.x, pose.p.y, pose.p.z})),
            Rotate(inv, {unitDir.x, unitDir.y, unitDir.z})};
}

// The closest hit over the cells (r, c) with r in one range and c in
// another, or of either of two such blocks.
struct CellBlock
{
    // Ends are exclusive and count cells, not samples: testing cell r reads sample row r + 1, so
    // rowEnd may be at most rows - 1.
    uint32_t rowBegin, rowEnd, columnBegin, columnEnd;
};

bool RaycastCells(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose, float distance,
                  QueryHit& hit, const CellBlock* blocks, size_t blockCount)
{
    const HeightField* field = geometry.heightField;
    const FieldRay ray = IntoField(origin, unitDir, pose);
    auto vertex = [&](uint32_t r, uint32_t c)
    {
        return V{double(r) * geometry.rowScale, double(field->getHeight(r, c)) * geometry.heightScale,
                 double(c) * geometry.columnScale};
    };
    // Starting at distance makes the one comparison below serve as both range limit and
    // nearest-hit test; a hit exactly at distance counts.
    double best = distance;
    V bestNormal{0, 1, 0};
    bool found = false;
    for (size_t b = 0; b < blockCount; ++b)
        for (uint32_t r = blocks[b].rowBegin; r < blocks[b].rowEnd; ++r)
            for (uint32_t c = blocks[b].columnBegin; c < blocks[b].columnEnd; ++c)
            {
                const V v00 = vertex(r, c), v10 = vertex(r + 1, c), v01 = vertex(r, c + 1), v11 = vertex(r + 1, c + 1);
                // Split along (r, c) - (r + 1, c + 1), wound so that the normal faces up.
                const V tris[2][3] = {{v00, v01, v11}, {v00, v11, v10}};
                for (const auto& t : tris)
                {
                    const double at = RayTriangle(ray.o, ray.d, t[0], t[1], t[2]);
                    if (at >= 0 && at <= best)
                    {
                        best = at;
                        bestNormal = Cross(Sub(t[1], t[0]), Sub(t[2], t[0]));
                        found = true;
                    }
                }
            }
    if (!found)
        return false;
    const double len = std::sqrt(Dot(bestNormal, bestNormal));
    V n = len > 0 ? V{bestNormal.x / len, bestNormal.y / len, bestNormal.z / len} : V{0, 1, 0};
    // The cross product's y is rowScale * columnScale whatever the heights, so a negative height
    // scale needs this turn for the normal to point towards growing sample heights.
    if (geometry.heightScale < 0)
        n = {-n.x, -n.y, -n.z};
    const V wn = Rotate(pose.q, n);
    hit.distance = float(best);
    hit.position = {float(origin.x + unitDir.x * best), float(origin.y + unitDir.y * best),
                    float(origin.z + unitDir.z * best)};
    hit.normal = {float(wn.x), float(wn.y), float(wn.z)};
    return true;
}
} // namespace

bool RaycastHeightField(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                        float distance, QueryHit& hit)
{
    const HeightField* field = geometry.heightField;
    // Written as a negation so that a NaN distance is refused too.
    if (geometry.type != kGeometryHeightField || field == nullptr || !(distance > 0))
        return false;
    const CellBlock all{0, field->getNbRows() - 1, 0, field->getNbColumns() - 1};
    return RaycastCells(origin, unitDir, geometry, pose, distance, hit, &all, 1);
}

bool RaycastHeightFieldFarEdges(const Vec3& origin, const Vec3& unitDir, const Geometry& geometry, const Pose& pose,
                                float distance, QueryHit& hit)
{
    const HeightField* field = geometry.heightField;
    if (geometry.type != kGeometryHeightField || field == nullptr || !(distance > 0))
        return false;
    const uint32_t rows = field->getNbRows(), columns = field->getNbColumns();
    if (rows < 2 || columns < 2)
        return false;
    // Where the segment runs across rows and columns, in cells.
    const FieldRay ray = IntoField(origin, unitDir, pose);
    const double rowScale = geometry.rowScale, columnScale = geometry.columnScale;
    if (!(rowScale != 0) || !(columnScale != 0))
        return false;
    // Local x runs along rows and z along columns. With rowScale 2, x = 15 is row 7.5; in a field
    // of 9 rows the last row of cells spans 7..8, so that ray counts as near.
    const double r0 = ray.o.x / rowScale, r1 = (ray.o.x + ray.d.x * distance) / rowScale;
    const double c0 = ray.o.z / columnScale, c1 = (ray.o.z + ray.d.z * distance) / columnScale;
    const double lastRow = double(rows - 1), lastColumn = double(columns - 1);
    // The 1e-6 keeps a ray on the far edge that rounding has pushed just outside.
    const bool nearLastRow = std::max(r0, r1) >= lastRow - 1 && std::min(r0, r1) <= lastRow + 1e-6;
    const bool nearLastColumn = std::max(c0, c1) >= lastColumn - 1 && std::min(c0, c1) <= lastColumn + 1e-6;
    CellBlock blocks[2];
    size_t count = 0;
    if (nearLastRow)
        blocks[count++] = {rows - 2, rows - 1, 0, columns - 1};
    // Stops one row short when the last row is already listed, so the corner cell is not tested
    // twice.
    if (nearLastColumn)
        blocks[count++] = {0, nearLastRow ? rows - 2 : rows - 1, columns - 2, columns - 1};
    return count > 0 && RaycastCells(origin, unitDir, geometry, pose, distance, hit, blocks, count);
}
} // namespace PhysicsKit
