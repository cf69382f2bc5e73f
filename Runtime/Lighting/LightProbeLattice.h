#pragma once
// Probe lattices for tests, fuzz seeds and the builder's scenes: a lattice of n × n × n probes (unit spacing from
// the origin unless asked otherwise) cut into tetrahedra (six per cube along its main diagonal),
// closed by one outer cell per hull triangle. Inner matrices are the inverses
// of the edge matrices; outer rows come from the determinant of the moved
// hull triangle and the query expanded in t, divided by the t³ term. Hull
// rays point from the lattice centre through each hull vertex.

#include "Runtime/Lighting/LightProbes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

namespace LightProbeLattice
{
inline double Det(const double a[3], const double b[3], const double c[3])
{
    return a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
}
inline void Sub(const Vector3f& a, const Vector3f& b, double out[3])
{
    out[0] = double(a.x) - b.x;
    out[1] = double(a.y) - b.y;
    out[2] = double(a.z) - b.z;
}
inline void CrossD(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

inline void InvertInner(const LightProbeData& data, Tetrahedron& tet)
{
    double c[3][3];
    for (int k = 0; k < 3; ++k)
        Sub(data.m_Positions[size_t(tet.indices[k])], data.m_Positions[size_t(tet.indices[3])], c[k]);
    // Columns c0, c1, c2; the inverse's rows are the cross products over det.
    const double det = Det(c[0], c[1], c[2]);
    double rows[3][3];
    CrossD(c[1], c[2], rows[0]);
    CrossD(c[2], c[0], rows[1]);
    CrossD(c[0], c[1], rows[2]);
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            tet.matrix.Get(r, col) = float(rows[r][col] / det);
}

// det(A + tB, C + tD, (q - P0) - t R0) = c3 t³ + c2 t² + c1 t + c0; each ck
// is affine in q. Returns false when c3 is zero (the cell wants the
// quadratic instead, which these lattices never need).
inline bool OuterRows(const LightProbeData& data, Tetrahedron& tet)
{
    const Vector3f& p0 = data.m_Positions[size_t(tet.indices[0])];
    const Vector3f& p1 = data.m_Positions[size_t(tet.indices[1])];
    const Vector3f& p2 = data.m_Positions[size_t(tet.indices[2])];
    const Vector3f* rays = data.m_Tetrahedralization.m_HullRays.data();
    double A[3], B[3], C[3], D[3], F[3];
    Sub(p1, p0, A);
    Sub(rays[tet.indices[1]], rays[tet.indices[0]], B);
    Sub(p2, p0, C);
    Sub(rays[tet.indices[2]], rays[tet.indices[0]], D);
    const Vector3f& r0 = rays[tet.indices[0]];
    F[0] = -double(r0.x), F[1] = -double(r0.y), F[2] = -double(r0.z);
    const double c3 = Det(B, D, F);
    if (std::fabs(c3) < 1e-12)
        return false;
    // det(X, Y, E) = (X × Y) · E with E = q - P0.
    auto row = [&](const double* x, const double* y, double constant, int r)
    {
        double n[3];
        CrossD(x, y, n);
        const double offset = -(n[0] * p0.x + n[1] * p0.y + n[2] * p0.z) + constant;
        for (int k = 0; k < 3; ++k)
            tet.matrix.Get(r, k) = float(n[k] / c3);
        tet.matrix.Get(r, 3) = float(offset / c3);
    };
    // t²: det(B, D, E) + det(B, C, F) + det(A, D, F)
    row(B, D, Det(B, C, F) + Det(A, D, F), 0);
    // t¹: det(B, C, E) + det(A, D, E) + det(A, C, F); E is linear, so the two
    // E terms add their normals.
    {
        double n1[3], n2[3];
        CrossD(B, C, n1);
        CrossD(A, D, n2);
        const double n[3] = {n1[0] + n2[0], n1[1] + n2[1], n1[2] + n2[2]};
        const double offset = -(n[0] * p0.x + n[1] * p0.y + n[2] * p0.z) + Det(A, C, F);
        for (int k = 0; k < 3; ++k)
            tet.matrix.Get(1, k) = float(n[k] / c3);
        tet.matrix.Get(1, 3) = float(offset / c3);
    }
    // t⁰: det(A, C, E)
    row(A, C, 0.0, 2);
    return true;
}

// n probes a side (n >= 2), the first at the corner, spacing apart (> 0).
inline LightProbeData Make(int n, const Vector3f& corner = Vector3f(0, 0, 0), float spacing = 1.0f)
{
    LightProbeData data;
    auto index = [n](int x, int y, int z) { return int32_t(x + n * (y + n * z)); };
    for (int z = 0; z < n; ++z)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                data.m_Positions.push_back(corner + Vector3f(float(x), float(y), float(z)) * spacing);
    const float half = float(n - 1) * 0.5f * spacing;
    const Vector3f centre = corner + Vector3f(half, half, half);
    for (const Vector3f& p : data.m_Positions)
    {
        const Vector3f d = p - centre;
        data.m_Tetrahedralization.m_HullRays.push_back(d / std::sqrt(Dot(d, d)));
    }
    dynamic_array<Tetrahedron>& cells = data.m_Tetrahedralization.m_Tetrahedra;
    static const int kPermutations[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (int z = 0; z + 1 < n; ++z)
        for (int y = 0; y + 1 < n; ++y)
            for (int x = 0; x + 1 < n; ++x)
                for (const auto& perm : kPermutations)
                {
                    int v[3] = {x, y, z};
                    Tetrahedron tet;
                    tet.indices[0] = index(v[0], v[1], v[2]);
                    for (int s = 0; s < 3; ++s)
                    {
                        ++v[perm[s]];
                        tet.indices[s + 1] = index(v[0], v[1], v[2]);
                    }
                    cells.push_back(tet);
                }
    const size_t innerCount = cells.size();
    // Faces of inner cells: key = sorted triple; the cell and the opposite vertex.
    std::map<std::array<int, 3>, std::vector<std::pair<int, int>>> faces;
    for (size_t c = 0; c < innerCount; ++c)
        for (int k = 0; k < 4; ++k)
        {
            std::array<int, 3> key;
            int j = 0;
            for (int m = 0; m < 4; ++m)
                if (m != k)
                    key[size_t(j++)] = cells[c].indices[m];
            std::sort(key.begin(), key.end());
            faces[key].push_back(std::make_pair(int(c), k));
        }
    // Hull triangles become outer cells, wound so that (P2 - P0) × (P1 - P0)
    // points outwards.
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> hullEdges;
    for (auto& entry : faces)
    {
        if (entry.second.size() != 1)
        {
            const auto& a = entry.second[0];
            const auto& b = entry.second[1];
            cells[size_t(a.first)].neighbors[a.second] = b.first;
            cells[size_t(b.first)].neighbors[b.second] = a.first;
            continue;
        }
        const auto& inner = entry.second[0];
        Tetrahedron outer;
        std::array<int, 3> t = entry.first;
        const Vector3f& p0 = data.m_Positions[size_t(t[0])];
        const Vector3f& p1 = data.m_Positions[size_t(t[1])];
        const Vector3f& p2 = data.m_Positions[size_t(t[2])];
        const Vector3f mid = (p0 + p1 + p2) / 3.0f;
        if (Dot(Cross(p2 - p0, p1 - p0), mid - centre) < 0.0f)
            std::swap(t[1], t[2]);
        outer.indices[0] = t[0], outer.indices[1] = t[1], outer.indices[2] = t[2], outer.indices[3] = -1;
        outer.neighbors[3] = inner.first;
        const int outerIndex = int(cells.size());
        cells[size_t(inner.first)].neighbors[inner.second] = outerIndex;
        cells.push_back(outer);
        for (int k = 0; k < 3; ++k)
        {
            const int a = t[size_t((k + 1) % 3)], b = t[size_t((k + 2) % 3)];
            hullEdges[std::make_pair(std::min(a, b), std::max(a, b))].push_back(std::make_pair(outerIndex, k));
        }
    }
    for (auto& entry : hullEdges)
        if (entry.second.size() == 2)
        {
            const auto& a = entry.second[0];
            const auto& b = entry.second[1];
            cells[size_t(a.first)].neighbors[a.second] = b.first;
            cells[size_t(b.first)].neighbors[b.second] = a.first;
        }
    for (size_t c = 0; c < cells.size(); ++c)
    {
        if (c < innerCount)
            InvertInner(data, cells[c]);
        else if (!OuterRows(data, cells[c]))
            cells[c].indices[3] = -2;
    }
    return data;
}

// Probe i: constant term i + 1 in every channel, plus a marker in basis 1.
inline std::vector<SphericalHarmonicsL2> Probes(size_t count)
{
    std::vector<SphericalHarmonicsL2> probes(count);
    for (size_t i = 0; i < count; ++i)
    {
        probes[i].SetZero();
        for (int ch = 0; ch < 3; ++ch)
            probes[i].GetCoefficient(ch, 0) = float(i + 1);
        probes[i].GetCoefficient(0, 1) = float(i) * 0.5f;
    }
    return probes;
}
} // namespace LightProbeLattice
