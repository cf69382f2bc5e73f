/*
 * Finds the light probes around a position and blends their spherical harmonics.
 * GetInterpolatedProbe has FindTetrahedron walk from cell to neighbour until no weight is negative
 * or it gives up, then BlendProbes sums that cell's probes, baked and realtime, through AddProbe.
 * Beyond the hull lie outer cells, where GetOuterCellWeights solves for how far a hull triangle
 * must move along its rays to reach the position. The walk indexes without checks, so SetData ends
 * with FindInvalidIndex and empties the asset on a problem. FindProbeSetOffset searches a map that
 * BuildProbeSetMap has to fill first.
 */
#include "Runtime/Lighting/LightProbes.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Lighting/TriangleBarycentric.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

#include <algorithm>
#include <cmath>
#include <string>

QUELT_REGISTER_CORE_CLASS(LightProbes, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

// ---- Solving for the hull parameter ----

double SolveCubic(double a, double b, double c)
{
    // Solves t³ + a t² + b t + c = 0. Substituting t = y - a/3 leaves y³ + 3n y + 2m = 0, and the
    // sign of d = m² + n³ tells one real root from three. With a = b = 0 and c = -8, m is -4, d is
    // 16, e is 8 and the root is 2.
    const double a3 = a / 3.0;
    const double m = a3 * a3 * a3 - a3 * b / 2.0 + c / 2.0;
    const double n = b / 3.0 - a3 * a3;
    const double d = m * m + n * n * n;
    if (d >= 0.0)
    {
        const double e = std::sqrt(d) - m;
        // The sign is taken outside because std::pow gives NaN for a negative base with a
        // fractional exponent.
        const double u = e > 0.0 ? std::pow(e, 1.0 / 3.0) : -std::pow(-e, 1.0 / 3.0);
        // e = 0 with n = 0: t³ + a t² + ... is (t + a/3)³, whose root is -a/3.
        if (u == 0.0)
            return -a3;
        return u - (n / u + a3);
    }
    // Here d < 0, which forces n below zero, so the square root is real and g is positive.
    const double g = std::sqrt(-n * n * n);
    // Rounding can push the ratio just past 1 or -1, where acos would return NaN.
    const double theta = std::acos(std::clamp(-m / g, -1.0, 1.0));
    const double r = std::pow(g, 1.0 / 3.0);
    // theta / 3 is at most 60 degrees, which selects the largest of the three roots. For t³ - t =
    // 0 the cosine is 0.866 and r - n / r is 1.155, giving 1 rather than 0 or -1.
    return std::cos(theta / 3.0) * (r - n / r) - a3;
}

float SolveQuadraticOneRoot(float a, float b, float c)
{
    // Too small a leading term makes this a linear equation; when b is tiny as well, the answer is
    // 0.
    if (std::fabs(a) < 1e-5f)
        return std::fabs(b) > 1e-5f ? -c / b : 0.0f;
    const float d = b * b - 4.0f * a * c;
    if (d < 0.0f)
        return 0.0f;
    // With a = 1, b = -3, c = 2 this gives 2, the larger root; for a negative a it gives the
    // smaller one.
    return (std::sqrt(d) - b) * (0.5f / a);
}

// ---- The walk ----

void LightProbeData::GetOuterCellWeights(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                         const Vector3f* rays, const Vector3f& q, const Tetrahedron& cell,
                                         float weights[4], float& t) const
{
    // Positive on the outer side of the hull triangle, whose outward normal is (p2 - p0) × (p1 -
    // p0).
    const float s = Dot(q - p0, Cross(p2 - p0, p1 - p0));
    t = s;
    if (s < 0.0f)
    {
        // The position is on the inner side. A lone negative fourth weight makes the walk leave
        // through neighbors[3], the cell behind the triangle; t keeps the negative s.
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    // Each row gives one coefficient as an affine function of q. For the cubic they are already
    // divided by the t³ term, so its leading coefficient is 1.
    const Matrix3x4f& m = cell.matrix;
    const float a = m.Get(0, 0) * q.x + m.Get(0, 1) * q.y + m.Get(0, 2) * q.z + m.Get(0, 3);
    const float b = m.Get(1, 0) * q.x + m.Get(1, 1) * q.y + m.Get(1, 2) * q.z + m.Get(1, 3);
    const float c = m.Get(2, 0) * q.x + m.Get(2, 1) * q.y + m.Get(2, 2) * q.z + m.Get(2, 3);
    if (cell.indices[3] == -1)
        t = float(SolveCubic(a, b, c));
    else
        t = SolveQuadraticOneRoot(a, b, c);
    // At this t the plane of the moved triangle passes through q, so three weights describe it.
    const Vector3f w = CalculateTriangleBarycentric(p0 + rays[0] * t, p1 + rays[1] * t, p2 + rays[2] * t, q);
    weights[0] = w.x;
    weights[1] = w.y;
    weights[2] = w.z;
    weights[3] = 0.0f;
}

void LightProbeData::FindTetrahedron(const Vector3f& q, int& cell, float weights[4], float& t, int& steps) const
{
    const int count = int(m_Tetrahedralization.m_Tetrahedra.size());
    // The caller's cell is a starting guess; one near q shortens the walk, and one out of range
    // falls back to cell 0.
    if (cell < 0 || cell >= count)
        cell = 0;
    steps = 0;
    if (count == 0)
        return;
    int previous = -1;
    int beforePrevious = -1;
    for (;;)
    {
        const Tetrahedron& tet = m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
        const Vector3f& p0 = m_Positions[size_t(tet.indices[0])];
        const Vector3f& p1 = m_Positions[size_t(tet.indices[1])];
        const Vector3f& p2 = m_Positions[size_t(tet.indices[2])];
        if (tet.indices[3] >= 0)
        {
            // The matrix inverts the edges from the fourth vertex, so it turns this offset into
            // the first three weights. At the fourth vertex itself the offset is zero and the
            // weights are 0, 0, 0, 1.
            const Vector3f d = q - m_Positions[size_t(tet.indices[3])];
            const Matrix3x4f& m = tet.matrix;
            weights[0] = m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
            weights[1] = m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
            weights[2] = m.Get(2, 0) * d.x + m.Get(2, 1) * d.y + m.Get(2, 2) * d.z;
            weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
        }
        else
        {
            const Vector3f* rays = m_Tetrahedralization.m_HullRays.data();
            const Vector3f r[3] = {rays[tet.indices[0]], rays[tet.indices[1]], rays[tet.indices[2]]};
            // Only outer cells write t; an inner cell leaves it as it was.
            GetOuterCellWeights(p0, p1, p2, r, q, tet, weights, t);
        }
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            return;
        // Rounding at a shared face can make two cells each send q to the other. A walk 4, 7, 4
        // stops here in cell 4, with its slightly negative weight.
        if (cell == beforePrevious)
            return;
        beforePrevious = previous;
        previous = cell;
        int next;
        // Leaves through the face opposite the vertex with the smallest weight. On a tie the later
        // vertex wins: -0.5, -0.5, 1, 1 goes to neighbors[1].
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            next = tet.neighbors[0];
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            next = tet.neighbors[1];
        else if (weights[2] < weights[3])
            next = tet.neighbors[2];
        else
            next = tet.neighbors[3];
        // The step limit also ends cycles longer than two cells, which the check above does not
        // catch.
        ++steps;
        // Giving up keeps the cell the weights belong to.
        if (steps >= count)
            return;
        cell = next;
    }
}

const char* LightProbeData::FindInvalidIndex(size_t coefficientCount) const
{
    (void)coefficientCount;
    // Returns the first problem found, or an empty string. Counts are widened to 64 bits so that
    // the comparisons and the sum below cannot wrap.
    const int64_t positions = int64_t(m_Positions.size());
    const int64_t cells = int64_t(m_Tetrahedralization.m_Tetrahedra.size());
    const int64_t rays = int64_t(m_Tetrahedralization.m_HullRays.size());
    if (cells > 0 && positions == 0)
        return "cells without positions";
    for (const Tetrahedron& tet : m_Tetrahedralization.m_Tetrahedra)
    {
        const bool outer = tet.indices[3] < 0;
        for (int k = 0; k < 4; ++k)
        {
            if (k == 3 && outer)
                continue;
            if (tet.indices[k] < 0 || tet.indices[k] >= positions)
                return "a cell names a probe beyond the positions";
            // Hull rays are looked up by probe index, so they must reach as far as the highest
            // probe used by an outer cell.
            if (outer && tet.indices[k] >= rays)
                return "an outer cell names a probe without a hull ray";
        }
        // All four neighbours must exist, for outer cells too, since the walk may leave through
        // any of them.
        for (int k = 0; k < 4; ++k)
            if (tet.neighbors[k] < 0 || tet.neighbors[k] >= cells)
                return "a cell's neighbour is not a cell";
    }
    for (const ProbeSetIndex& set : m_ProbeSets)
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > positions)
            return "a probe set reaches beyond the positions";
    for (size_t i = 0; i < m_NonTetrahedralizedProbeSetIndexMap.size(); ++i)
    {
        const auto& entry = m_NonTetrahedralizedProbeSetIndexMap[i];
        if (entry.second < 0 || size_t(entry.second) >= m_ProbeSets.size())
            return "the probe set map names a set that does not exist";
        // Equal keys are refused too; the binary search in GetNonTetrahedralizedProbeSetRange
        // relies on this order.
        if (i > 0 && !(m_NonTetrahedralizedProbeSetIndexMap[i - 1].first < entry.first))
            return "the probe set map is not sorted";
    }
    return "";
}

void LightProbeData::Clear()
{
    m_Tetrahedralization.m_Tetrahedra.clear();
    m_Tetrahedralization.m_HullRays.clear();
    m_ProbeSets.clear();
    m_Positions.clear();
    m_NonTetrahedralizedProbeSetIndexMap.clear();
}

// ---- The asset ----

LightProbes::LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

LightProbes::~LightProbes() = default;

void LightProbes::RefuseInvalidData()
{
    const char* problem = m_Data.FindInvalidIndex(m_BakedCoefficients.size());
    if (*problem == '\0')
        return;
    std::string message = "Light probe data refused: ";
    message += problem;
    ErrorStringObject(message.c_str(), GetInstanceID());
    // Everything goes together, so no coefficients or realtime pointer outlive the positions they
    // belong to.
    m_Data.Clear();
    m_BakedCoefficients.clear();
    m_ProbeSetMap.clear();
    m_RealtimeProbes = nullptr;
    m_RealtimeProbeCount = 0;
}

void LightProbes::SetData(const LightProbeData& data, const SphericalHarmonicsL2* coefficients, size_t count)
{
    m_Data.m_Tetrahedralization.m_Tetrahedra = data.m_Tetrahedralization.m_Tetrahedra;
    m_Data.m_Tetrahedralization.m_HullRays = data.m_Tetrahedralization.m_HullRays;
    m_Data.m_ProbeSets = data.m_ProbeSets;
    m_Data.m_Positions = data.m_Positions;
    m_Data.m_NonTetrahedralizedProbeSetIndexMap = data.m_NonTetrahedralizedProbeSetIndexMap;
    SetBakedCoefficients(coefficients, count);
    // Realtime probes pair with positions by index, so a changed count drops them; an equal count
    // keeps the pointer.
    if (m_RealtimeProbeCount != m_Data.m_Positions.size())
        SetRealtimeProbes(nullptr, 0);
    RefuseInvalidData();
}

void LightProbes::SetBakedCoefficients(const SphericalHarmonicsL2* probes, size_t count)
{
    m_BakedCoefficients.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_BakedCoefficients[i] = probes[i];
}

void LightProbes::SetRealtimeProbes(const float* probes, size_t count)
{
    if (probes == nullptr)
    {
        m_RealtimeProbes = nullptr;
        m_RealtimeProbeCount = 0;
        return;
    }
    // A count that does not match is ignored and the earlier realtime probes stay in place.
    if (count != m_Data.m_Positions.size())
        return;
    // Only the pointer is kept, so the caller's array, 12 floats a probe, must outlive its use
    // here.
    m_RealtimeProbes = probes;
    m_RealtimeProbeCount = count;
}

void LightProbes::BuildProbeSetMap()
{
    m_ProbeSetMap.clear();
    for (const ProbeSetIndex& set : m_Data.m_ProbeSets)
        m_ProbeSetMap.push_back(std::make_pair(set.m_Hash, set));
    // Sorted for the binary search in FindProbeSetOffset. The order among equal hashes is
    // unspecified.
    std::sort(m_ProbeSetMap.begin(), m_ProbeSetMap.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

int LightProbes::FindProbeSetOffset(const Hash128& hash) const
{
    auto it = std::lower_bound(m_ProbeSetMap.begin(), m_ProbeSetMap.end(), hash,
                               [](const auto& entry, const Hash128& key) { return entry.first < key; });
    return it != m_ProbeSetMap.end() && it->first == hash ? it->second.m_Offset : -1;
}

std::pair<int, int> LightProbes::GetNonTetrahedralizedProbeSetRange(const Hash128& hash) const
{
    const HashToIndexPairs& map = m_Data.m_NonTetrahedralizedProbeSetIndexMap;
    auto it = std::lower_bound(map.begin(), map.end(), hash,
                               [](const auto& entry, const Hash128& key) { return entry.first < key; });
    if (it == map.end() || it->first != hash)
        return std::make_pair(-1, 0);
    // The stored set index is used unchecked; FindInvalidIndex is what verifies it.
    const ProbeSetIndex& set = m_Data.m_ProbeSets[size_t(it->second)];
    return std::make_pair(int(set.m_Offset), int(set.m_Size));
}

void LightProbes::AddProbe(uint32_t index, float realtimeIntensity, float weight, SphericalHarmonicsL2& out) const
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    // A probe without baked coefficients starts from zero and can still receive realtime light.
    if (index < m_BakedCoefficients.size())
        probe = m_BakedCoefficients[index];
    if (m_RealtimeProbes != nullptr && index < m_RealtimeProbeCount)
        probe.AddWeightedFirstOrder(m_RealtimeProbes + size_t(index) * 12, realtimeIntensity);
    out.AddWeighted(probe, weight);
}

bool LightProbes::GetProbeCoefficients(int index, float realtimeIntensity, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    // A negative index turns into a huge unsigned one, -1 into 4294967295, which fails both bounds
    // in AddProbe and leaves out at zero.
    AddProbe(uint32_t(index), realtimeIntensity, 1.0f, out);
    return true;
}

void LightProbes::BlendProbes(int cell, const float weights[4], float realtimeIntensity,
                              SphericalHarmonicsL2& out) const
{
    if (cell < 0 || size_t(cell) >= GetCellCount())
        return;
    const Tetrahedron& tet = m_Data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
    // In an outer cell the fourth index is a negative marker, not a probe. The sum is added to
    // out, so the caller clears it first.
    const int vertices = tet.indices[3] < 0 ? 3 : 4;
    for (int k = 0; k < vertices; ++k)
        AddProbe(uint32_t(tet.indices[k]), realtimeIntensity, weights[k], out);
}

void LightProbes::GetInterpolatedProbe(const Vector3f& position, float realtimeIntensity, int& cell, float weights[4],
                                       float& t, SphericalHarmonicsL2& out) const
{
    out.SetZero();
    if (GetCellCount() == 0 || GetProbeCount() == 0)
    {
        // Passing this -1 back in later makes the walk start from cell 0.
        cell = -1;
        weights[0] = weights[1] = weights[2] = weights[3] = 0.0f;
        return;
    }
    int steps = 0;
    m_Data.FindTetrahedron(position, cell, weights, t, steps);
    if (cell >= 0 && size_t(cell) < GetCellCount())
        BlendProbes(cell, weights, realtimeIntensity, out);
}
