/*
 * Keeps a terrain's heights as a square grid of 16-bit samples and derives from it mesh vertices,
 * normals, per-patch error and height range for level of detail, and a physics height field. An
 * edit flows in one order: write the samples, bring the physics field up to date, rebuild the
 * linked colliders, refresh patch data where the heights on it changed, then notify the owner.
 * Patches form a quadtree stored finest level first, and one index serves both the error and the
 * range arrays. The physics field reads the sample array in place, so its lifetime is tied to that
 * array. Edits may postpone the costly error pass, which a later call completes.
 */
#include "Runtime/Terrain/Heightmap.h"

#include "Compat/PhysicsKit/PhysicsKit.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Terrain/TerrainData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
// Neighbouring patches share their edge vertices, so a patch has 17 vertices per side but advances
// 16 steps.
constexpr int kPatchVertices = 17;
constexpr int kPatchSteps = 16;
// Upper half of a 32-bit physics sample; the height fills the lower 16 bits.
constexpr uint32_t kPhysicsMaterialBits = uint32_t(PhysicsKit::kHeightFieldTessFlag) << 16;
// Doubles as the mark in m_PrecomputedError for a patch whose error is still to be computed.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The largest level count any resolution up to the clamp gives (2048 = 2^11).
constexpr int kMaxLevels = 11;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// A fraction 0..1 made safe for truncation to int: NaN is 0 and anything far
// outside the grid is brought to its edge (the samples clamp there anyway).
float SafeCoordinate(float v, int samples)
{
    if (std::isnan(v))
        return 0;
    // Fraction 1 lands on the last sample: with 33 samples, 0.5 gives 16 and 1 gives 32.
    const float f = float(samples - 1) * v;
    return std::clamp(f, -1.0f, float(samples));
}
} // namespace

Heightmap::Heightmap(TerrainData* owner)
    : m_Owner(owner), m_Heights(kMemTerrain), m_PrecomputedError(kMemTerrain), m_MinMaxPatchHeights(kMemTerrain)
{
}

Heightmap::~Heightmap()
{
    // Nodes belong to their colliders and may outlive this map, so each is taken out before the
    // list head inside this object disappears.
    while (m_Colliders.next != &m_Colliders)
        m_Colliders.next->Unlink();
    // Must run in the body: the members, m_Heights among them, are destroyed after it, and the
    // field still points at those samples.
    ReleasePhysicsHeightfield();
}

// Finds the smallest power of two not below resolution / 17 and returns its exponent, at least 1.
// For 513 the quotient is 30, so p stops at 32 and the answer is 5; for 33 the quotient is 1, the
// loop never runs and the minimum of 1 applies.
int Heightmap::LevelsForResolution(int resolution)
{
    const int q = resolution / 17;
    int64_t p = 1;
    int log = 0;
    while (p < q)
    {
        p <<= 1;
        ++log;
    }
    return std::max(1, log);
}

// Rounds a requested size to a grid the quadtree can cover, 16 * 2^levels + 1: 100 gives 3 levels
// and so 129. The cap of 26 keeps the product at 2^30, where 27 would overflow an int.
int Heightmap::GetAdjustedSize(int size)
{
    // Sizes past the largest int grid answer the largest that fits.
    const int levels = std::min(LevelsForResolution(size), 26);
    return kPatchSteps * (1 << levels) + 1;
}

// Sums the quadtree from the finest level to the single root: 2 levels give 16 + 4 + 1 = 21
// patches. ValidateAfterRead compares stored array lengths with this sum, so it must agree with
// the layout in GetPatchIndex.
int64_t Heightmap::PatchCountForLevels(int levels)
{
    int64_t count = 0;
    for (int i = 0; i <= levels; ++i)
        count += int64_t(1) << (2 * (levels - i));
    return count;
}

// Replaces the grid with a flat one of the adjusted size; old heights are not resampled. m_Scale
// is kept per sample step, so the world size changes with the grid: going from 33 to 65 samples at
// a step of 2 turns 64 units into 128 until SetSize is called.
void Heightmap::SetResolution(int resolution)
{
    resolution = Clamp(resolution, 0, kMaxResolution);
    const int levels = LevelsForResolution(resolution);
    const int size = kPatchSteps * (1 << levels) + 1;
    const uint64_t samples = uint64_t(size) * uint64_t(size);
    // The three probes below match the three arrays: 2 bytes per sample, one float per patch for
    // the error and two floats per patch for the range.
    const uint64_t patches = uint64_t(PatchCountForLevels(levels));
    // The largest grid holds 2^30 samples: make sure every block can be had
    // before the old ones go, so that a failure leaves the old heightmap.
    for (uint64_t bytes : {samples * 2, patches * 4, patches * 8})
    {
        void* probe = QUELT_MALLOC_NULL(kMemTerrain, size_t(bytes));
        if (probe == nullptr)
        {
            char message[160];
            std::snprintf(message, sizeof(message),
                          "Insufficient memory for a terrain heightmap of resolution %d (%llu bytes)", size,
                          (unsigned long long)bytes);
            ErrorStringObject(message, m_Owner ? m_Owner->GetInstanceID() : 0);
            return;
        }
        QUELT_FREE(kMemTerrain, probe);
    }
    // The physics field reads the samples in place: it goes before they do.
    const bool hadPhysicsHeightField = m_PhysicsHeightField != nullptr;
    ReleasePhysicsHeightfield();
    m_Levels = levels;
    m_Width = m_Height = size;
    m_Heights.clear_dealloc();
    m_Heights.resize_initialized(size_t(samples), 0);
    m_PrecomputedError.clear_dealloc();
    // Zero errors and ranges are already right for a grid of zero heights, so no recompute pass is
    // needed here.
    m_PrecomputedError.resize_initialized(size_t(patches), 0.0f);
    m_MinMaxPatchHeights.clear_dealloc();
    m_MinMaxPatchHeights.resize_initialized(size_t(patches) * 2, 0.0f);
    if (hadPhysicsHeightField)
        CreatePhysicsHeightfield();
    // Comes after the new field exists, because the callbacks are how colliders learn that the old
    // one is gone.
    RebuildColliders();
    Notify(kHeightsChanged);
}

Vector3f Heightmap::GetSize() const
{
    // A grid of n samples spans n - 1 steps; m_Scale.x and m_Scale.z are per step, while m_Scale.y
    // is the full height range.
    return Vector3f(float(m_Width - 1) * m_Scale.x, m_Scale.y, float(m_Height - 1) * m_Scale.z);
}

void Heightmap::SetSize(const Vector3f& size)
{
    // A NaN or infinite scale would make every height and normal NaN.
    if (!std::isfinite(size.x) || !std::isfinite(size.y) || !std::isfinite(size.z))
    {
        ErrorStringObject("TerrainData: the size is not finite; it is left as it was",
                          m_Owner ? m_Owner->GetInstanceID() : 0);
        return;
    }
    m_Scale.x = size.x / float(m_Width - 1);
    m_Scale.y = size.y;
    m_Scale.z = size.z / float(m_Height - 1);
    // Stored errors are in world height units, so a new vertical scale makes them stale. This also
    // replaces pending infinity marks with real errors, and those patches are then not reported by
    // RecomputeDelayedErrors.
    RecomputeAllPatches();
    RebuildPhysicsHeightfield();
    RebuildColliders();
    Notify(kHeightsChanged);
}

void Heightmap::SetThickness(float thickness)
{
    if (thickness == m_Thickness)
        return;
    m_Thickness = thickness;
    RebuildPhysicsHeightfield();
    RebuildColliders();
    Notify(kHeightsChanged);
}

// Coordinates outside the grid read the nearest edge sample, and a map without samples reads 0.
// Storage runs along z first: in a 33 x 33 grid, x = 2 and z = 5 is element 71.
int16_t Heightmap::GetRawHeight(int x, int z) const
{
    if (m_Heights.empty())
        return 0;
    x = Clamp(x, 0, m_Width - 1);
    z = Clamp(z, 0, m_Height - 1);
    return m_Heights[size_t(x) * size_t(m_Height) + size_t(z)];
}

float Heightmap::GetHeight(int x, int z) const
{
    return SampleWorld(x, z);
}

// Takes fractions of the terrain's extent and interpolates on the triangle under the point rather
// than bilinearly over the cell. The cell is split along the diagonal from (ix, iz) to (ix + 1, iz
// + 1).
float Heightmap::GetInterpolatedHeight(float x, float z) const
{
    const float fx = SafeCoordinate(x, m_Width), fz = SafeCoordinate(z, m_Height);
    const int ix = int(fx), iz = int(fz);
    const float a = fx - float(ix), b = fz - float(iz);
    float h00, h10, h01, h11;
    // The direct reads need a full cell to the right and above, so the last row and column (x or z
    // = 1) take the clamping branch. A map without samples fails this test too and never touches
    // the data pointer.
    if (ix >= 0 && iz >= 0 && ix < m_Width - 1 && iz < m_Height - 1)
    {
        // Inside the grid: the four samples without clamping.
        const int16_t* s = m_Heights.data() + size_t(ix) * size_t(m_Height) + size_t(iz);
        const float y = m_Scale.y;
        h00 = float(s[0]) * y / kMaxSample;
        h01 = float(s[1]) * y / kMaxSample;
        h10 = float(s[m_Height]) * y / kMaxSample;
        h11 = float(s[m_Height + 1]) * y / kMaxSample;
    }
    else
    {
        h00 = GetHeight(ix, iz);
        h10 = GetHeight(ix + 1, iz);
        h01 = GetHeight(ix, iz + 1);
        h11 = GetHeight(ix + 1, iz + 1);
    }
    // With a = 0.75, b = 0.25, h00 = 0, h10 = 10 and h11 = 14 this gives 7.5 + 1 = 8.5. On the
    // diagonal, where a equals b, both formulas reduce to h00 + (h11 - h00) * a, so there is no
    // step between the triangles.
    if (a > b)
        return h00 + (h10 - h00) * a + (h11 - h10) * b;
    return h00 + (h01 - h00) * b + (h11 - h01) * a;
}

// Writes normalised heights, without m_Scale.y, into rows of constant z: out[j * width + i]
// belongs to xBase + i, zBase + j. That is the transpose of the storage order. A map without
// samples leaves out as it was.
void Heightmap::GetHeights(int xBase, int zBase, int width, int height, float* out) const
{
    if (m_Heights.empty())
        return;
    const int64_t last = int64_t(m_Heights.size()) - 1;
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i)
        {
            // The clamp acts on the flat index and so bounds the memory access; a sample
            // corresponds to its own x and z when the block lies within the grid.
            const int64_t index = std::clamp(int64_t(xBase + i) * m_Height + zBase + j, int64_t(0), last);
            out[size_t(j) * size_t(width) + size_t(i)] = float(m_Heights[size_t(index)]) / kMaxSample;
        }
}

// Stores a block of normalised heights, laid out as GetHeights writes them, and updates what
// depends on it. With delayLOD the touched patches get an infinite error instead of a computed
// one, and RecomputeDelayedErrors has to follow to replace it; the height ranges, and so the
// bounds, are current at once either way.
void Heightmap::SetHeights(int xBase, int zBase, int width, int height, const float* heights, bool delayLOD)
{
    if (m_Heights.empty() || width <= 0 || height <= 0)
        return;
    // A second copy of the block in the physics layout, where x is the row and z the column, the
    // reverse of the input array.
    dynamic_array<uint32_t> physics(kMemTempAlloc);
    physics.resize_initialized(size_t(width) * size_t(height), 0);
    const int64_t last = int64_t(m_Heights.size()) - 1;
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j)
        {
            // Adding a half before rounding down picks the nearest sample. The conversion to int
            // truncates toward zero, so negative values are first pushed down by almost 1: -0.3
            // becomes about -1.3, is limited to -1 and ends as sample 0.
            float v = heights[size_t(j) * size_t(width) + size_t(i)] * kMaxSample + 0.5f;
            // NaN heights store 0; floor by hand as the truncation rule says.
            if (std::isnan(v))
                v = 0;
            // The limit is applied while the value is still a float, since converting a float
            // beyond the int range is undefined.
            v = std::clamp(v < 0 ? v - 0.99999994f : v, -1.0f, kMaxSample + 1.0f);
            const int16_t sample = int16_t(Clamp(int(v), 0, int(kMaxSample)));
            const int64_t index = std::clamp(int64_t(xBase + i) * m_Height + zBase + j, int64_t(0), last);
            m_Heights[size_t(index)] = sample;
            physics[size_t(i) * size_t(height) + size_t(j)] = uint32_t(uint16_t(sample)) | kPhysicsMaterialBits;
        }
    if (m_PhysicsHeightField != nullptr)
    {
        PhysicsKit::HeightFieldDesc desc;
        desc.nbRows = uint32_t(width);
        desc.nbColumns = uint32_t(height);
        desc.samples = physics.data();
        desc.stride = 4;
        desc.thickness = -m_Thickness;
        desc.convexEdgeThreshold = 4;
        m_PhysicsHeightField->modifySamples(uint32_t(std::max(zBase, 0)), uint32_t(std::max(xBase, 0)), desc, false);
        RebuildColliders();
    }
    // Gives the temporary block back before the patch pass and the notifications, which can take
    // long.
    physics.clear_dealloc();
    RecomputeTouchedPatches(xBase, zBase, width, height, delayLOD);
    Notify(delayLOD ? kHeightsChangedDelayed : kHeightsChanged);
}

// Sobel filter over the eight surrounding samples. Its weights add up to 8 times the slope per
// sample step, hence the 8 as the y component. On a ramp rising 2 per step with m_Scale.x = 1, gx
// is 16, and (-16, 8, 0) points along (-2, 1, 0), the normal of slope 2.
Vector3f Heightmap::SampleNormal(int x, int z) const
{
    auto h = [this](int sx, int sz) { return SampleWorld(sx, sz); };
    const float gx =
        h(x + 1, z - 1) + 2 * h(x + 1, z) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2 * h(x - 1, z) - h(x - 1, z + 1);
    const float gz =
        h(x - 1, z + 1) + 2 * h(x, z + 1) + h(x + 1, z + 1) - h(x - 1, z - 1) - 2 * h(x, z - 1) - h(x + 1, z - 1);
    return NormalizeSafe(Vector3f(-gx / m_Scale.x, 8, -gz / m_Scale.z));
}

float Heightmap::SampleWorldAcross(int sx, int sz, const HeightmapNeighbours& n) const
{
    // A sample may come from a neighbour: x first, then z. A diagonal step
    // would need the neighbour's own neighbours: it stays in the terrain
    // reached along x (clamped there). A missing neighbour keeps this one.
    const Heightmap* map = this;
    if (sx < 0 && n.left != nullptr && n.left->m_Width > 0)
    {
        map = n.left;
        // The last column of the left terrain coincides with column 0 here, so with 33 samples sx
        // = -1 becomes 31, not 32.
        sx += map->m_Width - 1;
    }
    if (sx >= map->m_Width && map == this && n.right != nullptr && n.right->m_Width > 0)
    {
        // Uses this map's width, so it has to precede the change of map. With 33 samples sx = 33
        // becomes 1, because column 0 of the right terrain repeats our column 32.
        sx += 1 - map->m_Width;
        map = n.right;
    }
    const bool crossedX = map != this;
    if (sz < 0 && !crossedX && n.bottom != nullptr && n.bottom->m_Height > 0)
    {
        map = n.bottom;
        sz += map->m_Height - 1;
    }
    if (sz >= map->m_Height && !crossedX && map == this && n.top != nullptr && n.top->m_Height > 0)
    {
        sz += 1 - map->m_Height;
        map = n.top;
    }
    return map->SampleWorld(sx, sz);
}

// Fills the 17 x 17 vertices of one patch, with x as the slow index: vertex r * 17 + c. Strides
// are in bytes, so the streams may be interleaved in one vertex buffer, and a null stream is
// skipped. Normals use samples one step away at every level, so a vertex keeps the same normal
// when the patch changes level.
void Heightmap::FillPatchVertices(float* positions, size_t positionStride, float* normals, size_t normalStride,
                                  float* uvs, size_t uvStride, int x, int z, int level,
                                  const HeightmapNeighbours* neighbours) const
{
    const int s = 1 << level;
    const float invW = m_Width > 1 ? 1.0f / float(m_Width - 1) : 0.0f;
    const float invH = m_Height > 1 ? 1.0f / float(m_Height - 1) : 0.0f;
    const HeightmapNeighbours none;
    const HeightmapNeighbours& n = neighbours != nullptr ? *neighbours : none;
    // Every sample the vertices and their Sobel normals read, each read
    // once: at level 0 the 19 x 19 block around the patch, above it the
    // three samples around each of the 17 vertex rows and columns.
    const bool dense = s == 1;
    const int side = dense ? kPatchVertices + 2 : 3 * kPatchVertices;
    auto slot = [dense](int r, int d) { return dense ? r + 1 + d : 3 * r + 1 + d; };
    float grid[(3 * kPatchVertices) * (3 * kPatchVertices)];
    auto coordinate = [dense, s](int patch, int g)
    { return dense ? s * kPatchSteps * patch + g - 1 : s * (kPatchSteps * patch + g / 3) + g % 3 - 1; };
    const int x0 = coordinate(x, 0), z0 = coordinate(z, 0);
    // Blocks reaching past the border need the neighbours or clamping and so cannot be copied as
    // plain rows.
    if (dense && x0 >= 0 && z0 >= 0 && x0 + side <= m_Width && z0 + side <= m_Height &&
        m_Heights.size() == size_t(m_Width) * size_t(m_Height))
    {
        // Inside the grid: whole rows of samples, as SampleWorld gives them.
        const float y = m_Scale.y;
        for (int gr = 0; gr < side; ++gr)
        {
            const int16_t* src = m_Heights.data() + size_t(x0 + gr) * size_t(m_Height) + size_t(z0);
            float* dst = grid + gr * side;
            for (int gc = 0; gc < side; ++gc)
                dst[gc] = float(src[gc]) * y / kMaxSample;
        }
    }
    else
        for (int gr = 0; gr < side; ++gr)
        {
            const int X = coordinate(x, gr);
            for (int gc = 0; gc < side; ++gc)
                grid[gr * side + gc] = SampleWorldAcross(X, coordinate(z, gc), n);
        }
    auto at = [](float* base, size_t stride, int i)
    { return reinterpret_cast<float*>(reinterpret_cast<char*>(base) + size_t(i) * stride); };
    for (int r = 0; r < kPatchVertices; ++r)
    {
        const int X = s * (kPatchSteps * x + r);
        // The scratch rows run along x, so below and above are the samples at X - 1 and X + 1,
        // while cm and cp step along z.
        const float* below = grid + slot(r, -1) * side;
        const float* row = grid + slot(r, 0) * side;
        const float* above = grid + slot(r, 1) * side;
        for (int c = 0; c < kPatchVertices; ++c)
        {
            const int Z = s * (kPatchSteps * z + c);
            const int i = r * kPatchVertices + c;
            const int cm = slot(c, -1), c0 = slot(c, 0), cp = slot(c, 1);
            if (positions != nullptr)
            {
                float* p = at(positions, positionStride, i);
                p[0] = float(X) * m_Scale.x;
                p[1] = row[c0];
                p[2] = float(Z) * m_Scale.z;
            }
            if (normals != nullptr)
            {
                const float gx = above[cm] + 2 * above[c0] + above[cp] - below[cm] - 2 * below[c0] - below[cp];
                const float gz = below[cp] + 2 * row[cp] + above[cp] - below[cm] - 2 * row[cm] - above[cm];
                const Vector3f v = NormalizeSafe(Vector3f(-gx / m_Scale.x, 8, -gz / m_Scale.z));
                float* o = at(normals, normalStride, i);
                o[0] = v.x;
                o[1] = v.y;
                o[2] = v.z;
            }
            if (uvs != nullptr)
            {
                float* u = at(uvs, uvStride, i);
                u[0] = float(X) * invW;
                u[1] = float(Z) * invH;
            }
        }
    }
}

// Blends the normals of the four cell corners bilinearly. The blend of unit vectors is shorter
// than 1 where they differ, hence the final normalisation.
Vector3f Heightmap::GetInterpolatedNormal(float x, float z) const
{
    const float fx = SafeCoordinate(x, m_Width), fz = SafeCoordinate(z, m_Height);
    const int ix = int(fx), iz = int(fz);
    const float a = fx - float(ix), b = fz - float(iz);
    const Vector3f n = (SampleNormal(ix + 1, iz + 1) * a + SampleNormal(ix, iz + 1) * (1 - a)) * b +
                       (SampleNormal(ix + 1, iz) * a + SampleNormal(ix, iz) * (1 - a)) * (1 - b);
    return NormalizeSafe(n);
}

float Heightmap::GetSteepness(float x, float z) const
{
    // Rounding can leave y slightly above 1, for which acos returns NaN.
    const float y = std::clamp(GetInterpolatedNormal(x, z).y, -1.0f, 1.0f);
    // Radians to degrees: y = 0.5 has an arc cosine of about 1.047, which gives 60.
    return std::acos(y) * 0.5f / 3.1415927f * 360.0f;
}

// Skips the finer levels, then counts row by row along x. With m_Levels = 2, level 1 starts after
// 16 patches, so patch (1, 1) there is 16 + 2 + 1 = 19, and the root is 20. x and z are not
// checked: a value past the row's end names a different patch.
int Heightmap::GetPatchIndex(int x, int z, int level) const
{
    int index = 0;
    for (int i = 0; i < level; ++i)
        index += 1 << (2 * (m_Levels - i));
    return index + z * (1 << (m_Levels - level)) + x;
}

float Heightmap::GetPatchError(int x, int z, int level) const
{
    const int index = GetPatchIndex(x, z, level);
    return index >= 0 && size_t(index) < m_PrecomputedError.size() ? m_PrecomputedError[size_t(index)] : 0.0f;
}

// The box is relative to the terrain's own corner. Ranges are stored normalised and are scaled by
// m_Scale.y here; a patch without stored data gets a height of zero.
AABB Heightmap::GetPatchBounds(int x, int z, int level) const
{
    const float s = float(1 << level);
    const int index = GetPatchIndex(x, z, level);
    float lo = 0, hi = 0;
    if (index >= 0 && size_t(index) * 2 + 1 < m_MinMaxPatchHeights.size())
    {
        lo = m_MinMaxPatchHeights[size_t(index) * 2];
        hi = m_MinMaxPatchHeights[size_t(index) * 2 + 1];
    }
    const Vector3f mn(m_Scale.x * kPatchSteps * s * float(x), m_Scale.y * lo, m_Scale.z * kPatchSteps * s * float(z));
    const Vector3f mx(m_Scale.x * kPatchSteps * s * float(x + 1), m_Scale.y * hi,
                      m_Scale.z * kPatchSteps * s * float(z + 1));
    Vector3f extent = (mx - mn) * 0.5f;
    // A flat patch would otherwise give a box with no thickness.
    extent.y = std::max(extent.y, 0.0001f);
    return AABB((mn + mx) * 0.5f, extent);
}

AABB Heightmap::GetBounds() const
{
    // The single patch at the top level spans 16 * 2^m_Levels steps, which is the whole grid.
    return GetPatchBounds(0, 0, m_Levels);
}

void Heightmap::PatchVertexHeights(int x, int z, int level, float* out) const
{
    const int s = 1 << level;
    for (int r = 0; r < kPatchVertices; ++r)
        for (int c = 0; c < kPatchVertices; ++c)
            out[r * kPatchVertices + c] = SampleWorld(s * (kPatchSteps * x + r), s * (kPatchSteps * z + c));
}

// Returns the largest vertical distance, in world units, between the samples a patch covers and
// the surface spanned by its 17 x 17 vertices. It visits (16 * s + 1) squared samples, so a full
// pass costs about one walk over the grid for each level; that is the work delayLOD postpones.
float Heightmap::ComputePatchError(int x, int z, int level) const
{
    // At the finest level each sample is itself a vertex, so nothing is lost.
    if (level == 0)
        return 0;
    float grid[kPatchVertices * kPatchVertices];
    PatchVertexHeights(x, z, level, grid);
    const int s = 1 << level;
    const float step = 1.0f / float(17 * s);
    float error = 0;
    for (int u = 0; u <= kPatchSteps * s; ++u)
    {
        // Works out as u / s, the position in vertex steps: at level 1, u = 3 gives 1.5, halfway
        // between vertex rows 1 and 2.
        const float gu = float(u) * step * 17.0f;
        // At the far edge r0 is 16, and the limit on r1 keeps the read inside the 17 rows.
        const int r0 = int(gu), r1 = std::min(r0 + 1, 16);
        const float fu = gu - float(r0);
        for (int v = 0; v <= kPatchSteps * s; ++v)
        {
            const float gv = float(v) * step * 17.0f;
            const int c0 = int(gv), c1 = std::min(c0 + 1, 16);
            const float fv = gv - float(c0);
            const float interpolated = ((1 - fu) * grid[r0 * 17 + c0] + fu * grid[r1 * 17 + c0]) * (1 - fv) +
                                       ((1 - fu) * grid[r0 * 17 + c1] + fu * grid[r1 * 17 + c1]) * fv;
            const float truth = SampleWorld(kPatchSteps * s * x + u, kPatchSteps * s * z + v);
            error = std::max(error, std::fabs(truth - interpolated));
        }
    }
    return error;
}

// Stores the lowest and highest of the patch's 289 vertices at its own level, divided by the
// vertical scale to match what GetPatchBounds multiplies back.
void Heightmap::ComputePatchRange(int x, int z, int level)
{
    float grid[kPatchVertices * kPatchVertices];
    PatchVertexHeights(x, z, level, grid);
    float lo = kInfinity, hi = -kInfinity;
    for (float h : grid)
    {
        lo = std::min(lo, h);
        hi = std::max(hi, h);
    }
    // A flat scale of 0 would divide 0 by 0: the normalised range is 0 then.
    const float y = m_Scale.y;
    const size_t index = size_t(GetPatchIndex(x, z, level));
    m_MinMaxPatchHeights[index * 2] = y != 0 ? lo / y : 0.0f;
    m_MinMaxPatchHeights[index * 2 + 1] = y != 0 ? hi / y : 0.0f;
}

void Heightmap::RecomputeAllPatches()
{
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        for (int z = 0; z < count; ++z)
            for (int x = 0; x < count; ++x)
            {
                m_PrecomputedError[size_t(GetPatchIndex(x, z, level))] = ComputePatchError(x, z, level);
                ComputePatchRange(x, z, level);
            }
    }
}

// Refreshes the patches on all levels that a written block may have changed. The test is inclusive
// and uses 17 steps, one more than a patch spans, so patches sharing an edge with the block are
// caught. A single sample at x = 16 on level 0 touches patches 0 and 1 along x, but not patch 2,
// which starts at 32.
void Heightmap::RecomputeTouchedPatches(int xBase, int zBase, int width, int height, bool delayLOD)
{
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int s = 1 << level;
        const int count = 1 << (m_Levels - level);
        for (int z = 0; z < count; ++z)
            for (int x = 0; x < count; ++x)
            {
                const int64_t px = int64_t(kPatchSteps) * s * x, pz = int64_t(kPatchSteps) * s * z;
                const bool touched = px <= int64_t(xBase) + width && xBase <= px + 17 * s &&
                                     pz <= int64_t(zBase) + height && zBase <= pz + 17 * s;
                if (!touched)
                    continue;
                m_PrecomputedError[size_t(GetPatchIndex(x, z, level))] =
                    delayLOD ? kInfinity : ComputePatchError(x, z, level);
                ComputePatchRange(x, z, level);
            }
    }
}

// Second half of an edit made with delayLOD: patches still marked with infinity get their real
// error, and their indices, as numbered by GetPatchIndex, are returned. The previous contents of
// changedPatches are discarded.
void Heightmap::RecomputeDelayedErrors(std::vector<int>& changedPatches)
{
    changedPatches.clear();
    // A heightmap never sized has no patches.
    if (m_Heights.empty())
        return;
    for (int level = 0; level <= m_Levels; ++level)
    {
        const int count = 1 << (m_Levels - level);
        for (int z = 0; z < count; ++z)
            for (int x = 0; x < count; ++x)
            {
                const int index = GetPatchIndex(x, z, level);
                if (m_PrecomputedError[size_t(index)] != kInfinity)
                    continue;
                m_PrecomputedError[size_t(index)] = ComputePatchError(x, z, level);
                ComputePatchRange(x, z, level);
                changedPatches.push_back(index);
            }
    }
}

// Creates the field on first use. The result is null without a physics module or without samples.
// SetResolution, SetSize and SetThickness can replace the field, so a collider should ask again in
// its rebuild callback instead of holding on to an earlier pointer.
PhysicsKit::HeightField* Heightmap::GetPhysicsHeightfield()
{
    if (m_PhysicsHeightField == nullptr)
        CreatePhysicsHeightfield();
    return m_PhysicsHeightField;
}

void Heightmap::CreatePhysicsHeightfield()
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    ReleasePhysicsHeightfield();
    if (m_Heights.empty())
        return;
    // The field reads the stored samples where they are: a copy of the
    // largest grid in the kit's 32-bit form would be 4.3 GB beside their
    // 2.1 GB. The heights are changed only through SetHeights (which hands
    // the field each block) and are reallocated only with the field
    // released and the colliders rebuilt.
    PhysicsKit::HeightFieldDesc desc;
    // Rows run along x and columns along z, matching the x * m_Height + z order of the shared
    // samples.
    desc.nbRows = uint32_t(m_Width);
    desc.nbColumns = uint32_t(m_Height);
    desc.sharedHeights = m_Heights.data();
    desc.sharedTessByte = PhysicsKit::kHeightFieldTessFlag;
    desc.thickness = -m_Thickness;
    desc.convexEdgeThreshold = 4;
    m_PhysicsHeightField = static_cast<PhysicsKit::HeightField*>(physics->CreateHeightField(&desc));
}

void Heightmap::RebuildPhysicsHeightfield()
{
    // A field nobody has asked for stays uncreated.
    if (m_PhysicsHeightField == nullptr)
        return;
    ReleasePhysicsHeightfield();
    CreatePhysicsHeightfield();
}

void Heightmap::ReleasePhysicsHeightfield()
{
    if (m_PhysicsHeightField != nullptr)
        m_PhysicsHeightField->release();
    m_PhysicsHeightField = nullptr;
}

// The field is given the array pointer together with m_Width and m_Height, so those must agree
// already; ValidateAfterRead establishes that for loaded data.
void Heightmap::AwakeFromLoad()
{
    CreatePhysicsHeightfield();
    RebuildColliders();
}

// Appends the node to a circular list whose head is m_Colliders; an empty list is the head
// pointing at itself. The map links the node but does not own it, and unlinking first keeps a node
// out of two lists at once.
void Heightmap::AddCollider(HeightmapColliderNode& node)
{
    if (node.IsLinked())
        node.Unlink();
    node.prev = m_Colliders.prev;
    node.next = &m_Colliders;
    m_Colliders.prev->next = &node;
    m_Colliders.prev = &node;
}

// Callers bring the physics field up to date first, since the callbacks run immediately. Because
// next is saved beforehand, a callback may unlink its own node but must leave the following one in
// place.
void Heightmap::RebuildColliders()
{
    // A rebuild may take its own node out: step first.
    for (HeightmapColliderNode* node = m_Colliders.next; node != &m_Colliders;)
    {
        HeightmapColliderNode* next = node->next;
        if (node->rebuild != nullptr)
            node->rebuild(node->owner);
        node = next;
    }
}

void Heightmap::Notify(uint32_t flags)
{
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(flags);
}

void Heightmap::ResetToEmpty()
{
    m_Heights.clear_dealloc();
    m_PrecomputedError.clear_dealloc();
    m_MinMaxPatchHeights.clear_dealloc();
    m_Width = m_Height = m_Levels = 0;
    m_Thickness = 1;
    m_Scale = Vector3f(1, 1, 1);
}

// Checks loaded fields against each other before other code indexes with them. The level range is
// tested ahead of the size, so the shift and the patch count work on 1 to 11 levels. A consistent
// map with 1 level has 33 x 33 = 1089 samples, 5 errors and 10 range values. On a mismatch the
// whole heightmap is emptied, an error is logged and false is returned.
bool Heightmap::ValidateAfterRead()
{
    const char* fault = nullptr;
    if (m_Width == 0 && m_Height == 0 && m_Heights.empty())
    {
        if (!m_PrecomputedError.empty() || !m_MinMaxPatchHeights.empty())
            fault = "patch arrays without samples";
        // No samples, no patches: a stored level count would send the patch
        // walks (and the bounds) past the empty arrays.
        m_Levels = 0;
    }
    else if (m_Levels < 1 || m_Levels > kMaxLevels)
        fault = "levels out of range";
    else if (m_Width != m_Height || m_Width != kPatchSteps * (1 << m_Levels) + 1)
        fault = "size does not match the levels";
    else if (uint64_t(m_Heights.size()) != uint64_t(m_Width) * uint64_t(m_Height))
        fault = "sample count does not match width x height";
    else if (int64_t(m_PrecomputedError.size()) != PatchCountForLevels(m_Levels) ||
             int64_t(m_MinMaxPatchHeights.size()) != 2 * PatchCountForLevels(m_Levels))
        fault = "patch arrays do not match the levels";
    else if (!std::isfinite(m_Scale.x) || !std::isfinite(m_Scale.y) || !std::isfinite(m_Scale.z) ||
             !std::isfinite(m_Thickness))
        fault = "scale or thickness not finite";
    if (fault == nullptr)
        return true;
    char message[160];
    std::snprintf(message, sizeof(message), "TerrainData: stored heightmap dropped (%s)", fault);
    ErrorStringObject(message, m_Owner ? m_Owner->GetInstanceID() : 0);
    ResetToEmpty();
    return false;
}
