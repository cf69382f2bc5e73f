/*
 * Checks light probe sampling against answers worked out independently. Most tests build a cubic
 * lattice of probes, pass it through SetData as a builder would, then sample it and compare cell,
 * weights and blended coefficients with a double-precision solve. The probe values depend linearly
 * on the probe index, so the expected blend at a point can be computed by hand. Other tests
 * hand-build small data to reach the walk's stopping rule, the probe set lookups, the exact stored
 * bytes and the refusal of bad indices. Random points come from fixed seeds, so a failing
 * iteration number can be reproduced.
 */
#include "Runtime/Lighting/LightProbes.h"

#include "Runtime/Lighting/LightProbeLattice.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

namespace
{
// Fixture whose helper gives each test its own object, so a test may change or detach things
// without touching another's probes.
class LightProbesTest : public ProducedObjectsTestBase
{
protected:
    // Builds n × n × n probes. The count check also shows that SetData accepted the lattice, since
    // refused data would leave 0 probes: n = 3 must give 27.
    LightProbes* MakeLattice(int n)
    {
        LightProbes* probes = Make<LightProbes>();
        const LightProbeData data = LightProbeLattice::Make(n);
        const std::vector<SphericalHarmonicsL2> sh = LightProbeLattice::Probes(data.m_Positions.size());
        probes->SetData(data, sh.data(), sh.size());
        EXPECT_EQ(probes->GetProbeCount(), size_t(n * n * n));
        return probes;
    }
};

// Barycentric weights of q in the triangle, solved in double precision in
// the triangle's own plane (q is expected to lie in it).
void TriangleWeights(const Vector3f& a, const Vector3f& b, const Vector3f& c, const Vector3f& q, double out[3])
{
    // Writes q - a as out[1]·e0 + out[2]·e1. Taking the dot product with each edge gives two
    // equations in two unknowns, solved below by Cramer's rule.
    double e0[3], e1[3], d[3];
    LightProbeLattice::Sub(b, a, e0);
    LightProbeLattice::Sub(c, a, e1);
    LightProbeLattice::Sub(q, a, d);
    auto dot = [](const double* x, const double* y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
    const double d00 = dot(e0, e0), d01 = dot(e0, e1), d11 = dot(e1, e1), d20 = dot(d, e0), d21 = dot(d, e1);
    // Four times the squared area of the triangle, so the three corners must not lie on one line.
    // For a = (0,0,0), b = (1,0,0), c = (0,1,0) and q = (0.25,0.5,0), den is 1 and the weights are
    // 0.25, 0.25 and 0.5.
    const double den = d00 * d11 - d01 * d01;
    out[1] = (d11 * d20 - d01 * d21) / den;
    out[2] = (d00 * d21 - d01 * d20) / den;
    out[0] = 1.0 - out[1] - out[2];
}
} // namespace

TEST(LightProbeSolvers, CubicAndQuadraticRoots)
{
    // The columns are the coefficients after the leading t³, then the root wanted. For example -6,
    // 11, -6 is (t - 1)(t - 2)(t - 3), with roots 1, 2 and 3, and the solver has to pick 3; -6,
    // 12, -8 is (t - 2)³.
    const struct
    {
        const char* name;
        double a, b, c, root;
    } cubics[] = {
        {"one real root", 0, 0, -8, 2},   {"three roots: the largest", -6, 11, -6, 3}, {"triple root", 3, 3, 1, -1},
        {"all zero: no NaN", 0, 0, 0, 0}, {"shifted triple", -6, 12, -8, 2},
    };
    for (const auto& c : cubics)
    {
        const double t = SolveCubic(c.a, c.b, c.c);
        // Tested apart from the value so that a NaN shows up under its own message.
        EXPECT_FALSE(std::isnan(t)) << c.name;
        EXPECT_NEAR(t, c.root, 1e-6) << c.name;
    }
    // Covers the degenerate forms: no t at all gives 0, a = 0 falls back to the linear root (2t -
    // 4 gives 2), and a negative discriminant gives 0. With two real roots the larger is expected:
    // 2 for t² - 4, and 1 for 2t² - 2t. The tiny coefficients in the last row have a discriminant
    // of about -1.2e-5, so 0 again.
    const struct
    {
        float a, b, c, root;
    } quadratics[] = {
        {0, 0, 5, 0}, {0, 2, -4, 2}, {1, 0, -4, 2}, {1, 0, 4, 0}, {2, -2, 0, 1}, {1e-6f, 1e-6f, 3, 0},
    };
    for (const auto& q : quadratics)
        EXPECT_FLOAT_EQ(SolveQuadraticOneRoot(q.a, q.b, q.c), q.root) << q.a << " " << q.b << " " << q.c;
}

TEST_F(LightProbesTest, InsideTheHullTheWeightsAreTheBarycentrics)
{
    for (int n : {2, 3})
    {
        LightProbes* probes = MakeLattice(n);
        const LightProbeData& data = probes->GetData();
        std::mt19937 random(7);
        // The 0.01 margin keeps points off the hull, where an outer cell could be an equally good
        // answer and the inner cell assertion below would not hold.
        std::uniform_real_distribution<float> coordinate(0.01f, float(n - 1) - 0.01f);
        // Kept across the loop, so the first walk starts from an out-of-range cell and each later
        // one from wherever the previous point was found.
        int cell = -1;
        for (int i = 0; i < 200; ++i)
        {
            const Vector3f q(coordinate(random), coordinate(random), coordinate(random));
            float w[4], t = 0;
            SphericalHarmonicsL2 sh;
            probes->GetInterpolatedProbe(q, 1.0f, cell, w, t, sh);
            ASSERT_GE(cell, 0);
            const Tetrahedron& tet = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
            ASSERT_GE(tet.indices[3], 0) << "an inner cell";
            // Brute force: q = Σ wk Pk with Σ wk = 1, solved independently.
            double c[3][3], d[3];
            // Edges from the fourth vertex to the other three. Subtracting it removes the fourth
            // weight from the equations and leaves a 3 × 3 system for the first three.
            for (int k = 0; k < 3; ++k)
                LightProbeLattice::Sub(data.m_Positions[size_t(tet.indices[k])],
                                       data.m_Positions[size_t(tet.indices[3])], c[k]);
            LightProbeLattice::Sub(q, data.m_Positions[size_t(tet.indices[3])], d);
            // Cramer's rule: each weight is the determinant with its own edge replaced by d,
            // divided by this one.
            const double det = LightProbeLattice::Det(c[0], c[1], c[2]);
            const double expected[3] = {LightProbeLattice::Det(d, c[1], c[2]) / det,
                                        LightProbeLattice::Det(c[0], d, c[2]) / det,
                                        LightProbeLattice::Det(c[0], c[1], d) / det};
            float blended = 0;
            for (int k = 0; k < 4; ++k)
            {
                const double e = k < 3 ? expected[k] : 1.0 - expected[0] - expected[1] - expected[2];
                EXPECT_NEAR(w[k], e, 1e-5) << n << " " << i;
                // A point on a face shared by two cells may round to a weight just below zero,
                // hence the small tolerance.
                EXPECT_GE(w[k], -1e-6f);
                // Relies on the lattice probes holding index + 1 in this coefficient. It uses the
                // returned weights, so it tests the blend separately from the weights themselves.
                blended += w[k] * float(tet.indices[k] + 1);
            }
            EXPECT_NEAR(sh.GetCoefficient(1, 0), blended, 1e-4f);
            // The probes' constant term is linear in the index, hence in x, y, z.
            EXPECT_NEAR(sh.GetCoefficient(2, 0), 1.0f + q.x + float(n) * q.y + float(n * n) * q.z, 1e-3f);
        }
    }
}

TEST_F(LightProbesTest, OutsideTheHullTheMovedTriangleHoldsThePoint)
{
    for (int n : {2, 3})
    {
        LightProbes* probes = MakeLattice(n);
        const LightProbeData& data = probes->GetData();
        std::mt19937 random(11);
        // Reaches 3 units beyond the lattice on each side, so points fall beyond faces, edges and
        // corners of the hull.
        std::uniform_real_distribution<float> coordinate(-3.0f, float(n - 1) + 3.0f);
        int outside = 0;
        int cell = -1;
        for (int i = 0; i < 300; ++i)
        {
            const Vector3f q(coordinate(random), coordinate(random), coordinate(random));
            // Only points strictly inside are skipped; cell then keeps its last outer cell as the
            // next start.
            if (q.x > 0 && q.y > 0 && q.z > 0 && q.x < n - 1 && q.y < n - 1 && q.z < n - 1)
                continue;
            ++outside;
            float w[4], t = 0;
            SphericalHarmonicsL2 sh;
            probes->GetInterpolatedProbe(q, 1.0f, cell, w, t, sh);
            ASSERT_GE(cell, 0);
            const Tetrahedron& tet = data.m_Tetrahedralization.m_Tetrahedra[size_t(cell)];
            ASSERT_EQ(tet.indices[3], -1) << "an outer cell";
            // An outer cell has just three probes, so its fourth weight must contribute nothing.
            EXPECT_EQ(w[3], 0.0f);
            EXPECT_GT(t, 0.0f);
            // Each hull vertex is pushed along its own ray by the same t. The returned t is right
            // when the triangle moved this way passes through q.
            Vector3f moved[3];
            for (int k = 0; k < 3; ++k)
                moved[k] = data.m_Positions[size_t(tet.indices[k])] +
                           data.m_Tetrahedralization.m_HullRays[size_t(tet.indices[k])] * t;
            // The point lies in the plane of the moved triangle ...
            double e0[3], e1[3], d[3];
            LightProbeLattice::Sub(moved[1], moved[0], e0);
            LightProbeLattice::Sub(moved[2], moved[0], e1);
            LightProbeLattice::Sub(q, moved[0], d);
            double normal[3];
            LightProbeLattice::CrossD(e0, e1, normal);
            // Dividing by the normal's length turns the plane test into a distance in lattice
            // units, so the tolerance does not depend on how large the moved triangle has grown.
            const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            EXPECT_NEAR((normal[0] * d[0] + normal[1] * d[1] + normal[2] * d[2]) / length, 0.0, 2e-3) << i;
            // ... inside it, with the weights of an independent solve.
            double expected[3];
            TriangleWeights(moved[0], moved[1], moved[2], q, expected);
            for (int k = 0; k < 3; ++k)
            {
                EXPECT_NEAR(w[k], expected[k], 2e-3) << i;
                EXPECT_GE(w[k], 0.0f);
            }
        }
        // Guards against a loop that skips nearly everything and passes without testing. The
        // inside is only 1/343 of the sampled volume for n = 2 and 1/64 for n = 3.
        EXPECT_GT(outside, 100);
    }
}

TEST_F(LightProbesTest, StartIndicesAndEmptyAssets)
{
    LightProbes* probes = MakeLattice(2);
    const int cells = int(probes->GetCellCount());
    // One below the range, the first index past the end, and far past it. Each must act as a start
    // from cell 0, with the same final cell and the same number of moves.
    for (int start : {-1, cells, cells + 100})
    {
        int cell = start, steps = -1;
        float w[4], t = 0;
        probes->GetData().FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), cell, w, t, steps);
        int fromZero = 0, zeroSteps = -1;
        probes->GetData().FindTetrahedron(Vector3f(0.5f, 0.5f, 0.5f), fromZero, w, t, zeroSteps);
        EXPECT_EQ(cell, fromZero) << start;
        EXPECT_EQ(steps, zeroSteps) << start;
    }
    // Found again from the cell it was found in: no move.
    int cell = -1, steps = 0;
    float w[4], t = 0;
    probes->GetData().FindTetrahedron(Vector3f(0.2f, 0.7f, 0.4f), cell, w, t, steps);
    probes->GetData().FindTetrahedron(Vector3f(0.2f, 0.7f, 0.4f), cell, w, t, steps);
    EXPECT_EQ(steps, 0);

    LightProbes* empty = Make<LightProbes>();
    SphericalHarmonicsL2 sh;
    // Start cell and weights are filled with values that are wrong for an empty asset, so the
    // checks below prove that the call overwrites them.
    int index = 5;
    float weights[4] = {1, 1, 1, 1};
    empty->GetInterpolatedProbe(Vector3f(0, 0, 0), 1.0f, index, weights, t, sh);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(weights[0], 0.0f);
    EXPECT_EQ(sh.GetCoefficient(0, 0), 0.0f);
}

TEST_F(LightProbesTest, TwoCellsSendingTheWalkToEachOtherStop)
{
    // Both cells weigh vertex 0 negative everywhere and point across it at
    // each other.
    LightProbeData data;
    // Vertex 0 is the origin and vertices 1 to 3 are the unit points on x, y and z.
    for (int i = 0; i < 4; ++i)
        data.m_Positions.push_back(Vector3f(float(i == 1), float(i == 2), float(i == 3)));
    data.m_Tetrahedralization.m_HullRays.resize(4);
    for (int c = 0; c < 2; ++c)
    {
        Tetrahedron tet;
        for (int k = 0; k < 4; ++k)
            tet.indices[k] = k;
        tet.neighbors[0] = 1 - c;
        // The other faces lead back to the cell itself, so crossing face 0 is the only way to
        // change cell.
        tet.neighbors[1] = tet.neighbors[2] = tet.neighbors[3] = c;
        tet.matrix.Get(0, 3) = 0; // w0 = -dx + ..., made negative below
        tet.matrix.Get(0, 0) = -1.0f;
        data.m_Tetrahedralization.m_Tetrahedra.push_back(tet);
    }
    // Neither of the first two cells leads to this third one. It makes the cell count 3, so
    // stopping after 2 moves cannot be explained by a limit of one move per cell.
    data.m_Tetrahedralization.m_Tetrahedra.push_back(data.m_Tetrahedralization.m_Tetrahedra[0]);
    data.m_Tetrahedralization.m_Tetrahedra[2].neighbors[0] = 0;
    int cell = 0, steps = 0;
    float w[4], t = 0;
    // Called on the data directly, without SetData. At x = 5 the first weight is -5 in both cells,
    // so the walk goes 0, 1, 0 and then has to give up.
    data.FindTetrahedron(Vector3f(5, 0, 0), cell, w, t, steps);
    EXPECT_EQ(cell, 0) << "back at the first of the two";
    EXPECT_EQ(steps, 2);
    // The weights handed back are those of the last cell evaluated, still negative when no cell
    // holds the point.
    EXPECT_LT(w[0], 0.0f);
}

TEST_F(LightProbesTest, CoefficientsByIndexAndTheRealtimeSource)
{
    LightProbes* probes = MakeLattice(2);
    SphericalHarmonicsL2 sh;
    EXPECT_TRUE(probes->GetProbeCoefficients(3, 1.0f, sh));
    EXPECT_EQ(sh.GetCoefficient(0, 0), 4.0f);
    // The object borrows this buffer, so the vector has to outlive the attachment; the test
    // detaches it before returning.
    std::vector<float> realtime(8 * 12, 0.0f);
    // Probe 7 starts at float 7 × 12 = 84. At intensity 0.5 its 2.0 adds 1.0 to the baked 8.0.
    realtime[8 * 12 - 12] = 2.0f;     // probe 7, red c0
    realtime[8 * 12 - 12 + 2] = 1.0f; // red c2 -> coefficient 1
    std::vector<float> wrongCount(7 * 12, 0.0f);
    probes->SetRealtimeProbes(realtime.data(), 8);
    probes->SetRealtimeProbes(wrongCount.data(), 7);
    EXPECT_EQ(probes->GetRealtimeProbes(), realtime.data()) << "a source of the wrong count is ignored";
    probes->GetProbeCoefficients(7, 0.5f, sh);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 0), 8.0f + 1.0f);
    EXPECT_FLOAT_EQ(sh.GetCoefficient(0, 1), 3.5f + 1.0f);
    // Beyond the baked coefficients: zero plus nothing.
    probes->GetProbeCoefficients(8, 1.0f, sh);
    // sh still held 9 from the previous call, so a 0 here shows that the output is rewritten and
    // not added to.
    EXPECT_EQ(sh.GetCoefficient(0, 0), 0.0f);
    probes->SetRealtimeProbes(nullptr, 0);
    EXPECT_EQ(probes->GetRealtimeProbes(), nullptr);
}

TEST_F(LightProbesTest, ProbeSetLookups)
{
    LightProbeData data = LightProbeLattice::Make(2);
    // Two sets that split the 8 probes: a covers 0 to 3 and b covers 4 to 7.
    ProbeSetIndex a, b;
    a.m_Hash = Hash128(5, 1), a.m_Offset = 0, a.m_Size = 4;
    b.m_Hash = Hash128(2, 9), b.m_Offset = 4, b.m_Size = 4;
    data.m_ProbeSets.push_back(a);
    data.m_ProbeSets.push_back(b);
    // The value is an index into m_ProbeSets, not a probe offset: 1 leads to b, whose offset and
    // size are then returned as (4, 4).
    data.m_NonTetrahedralizedProbeSetIndexMap.push_back(std::make_pair(Hash128(2, 9), 1));
    LightProbes* probes = Make<LightProbes>();
    probes->SetData(data, nullptr, 0);
    EXPECT_EQ(probes->FindProbeSetOffset(b.m_Hash), -1) << "before the map is built";
    probes->BuildProbeSetMap();
    EXPECT_EQ(probes->FindProbeSetOffset(b.m_Hash), 4);
    EXPECT_EQ(probes->FindProbeSetOffset(a.m_Hash), 0);
    // Shares its first half with a's hash, so a lookup comparing only that half would wrongly find
    // offset 0.
    EXPECT_EQ(probes->FindProbeSetOffset(Hash128(5, 2)), -1);
    EXPECT_EQ(probes->GetNonTetrahedralizedProbeSetRange(b.m_Hash), std::make_pair(4, 4));
    // Being a probe set is not enough: a is missing from the map of non-tetrahedralized sets, so
    // the answer is offset -1 and size 0.
    EXPECT_EQ(probes->GetNonTetrahedralizedProbeSetRange(a.m_Hash), std::make_pair(-1, 0));
}

TEST_F(LightProbesTest, StoredBytesReadBackAndTheMatrixIsRowByRow)
{
    LightProbes* probes = Make<LightProbes>();
    LightProbeData data;
    data.m_Positions.push_back(Vector3f(1, 2, 3));
    Tetrahedron tet;
    // Makes this an outer cell. Its other indices and neighbours stay 0, which is valid with one
    // position and one cell, so SetData keeps the data.
    tet.indices[3] = -1;
    // Numbers the elements in memory order, so a swap of rows and columns in the stored form
    // changes the bytes.
    for (int i = 0; i < 12; ++i)
        tet.matrix.m_Data[i] = float(i);
    data.m_Tetrahedralization.m_Tetrahedra.push_back(tet);
    data.m_Tetrahedralization.m_HullRays.push_back(Vector3f(0, 1, 0));
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh[26] = 7.0f;
    probes->SetData(data, &sh, 1);
    StoredBytes b;
    b.Str(""); // name
    b.I32(1);
    for (int v : {0, 0, 0, -1, 0, 0, 0, 0})
        b.I32(v);
    // Stored row by row, the first row reads 0, 3, 6, 9 and the second 1, 4, 7, 10.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            b.F32(float(c * 3 + r));
    b.I32(1), b.F32(0), b.F32(1), b.F32(0);
    b.I32(0);                               // probe sets
    b.I32(1), b.F32(1), b.F32(2), b.F32(3); // positions
    b.I32(0);                               // map
    b.I32(1);
    for (int i = 0; i < 27; ++i)
        b.F32(i == 26 ? 7.0f : 0.0f);
    EXPECT_EQ(WriteObjectBytes(*probes), b.data);
    LightProbes* copy = Make<LightProbes>();
    ReadObjectBytes<true>(WriteObjectBytes<true>(*probes), *copy);
    ASSERT_EQ(copy->GetCellCount(), 1u);
    // Back in memory the numbers must run 0 to 11 again, which shows that reading undoes the
    // reordering done by writing.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(copy->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.m_Data[i], float(i));
    EXPECT_EQ(copy->GetBakedCoefficients()[0][26], 7.0f);
}

TEST_F(LightProbesTest, IndicesOutsideTheArraysAreRefusedAtLoad)
{
    const struct
    {
        const char* name;
        std::function<void(LightProbeData&)> damage;
    } cases[] = {
        {"vertex index", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[1] = 99; }},
        {"negative vertex", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[0].indices[0] = -3; }},
        {"neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[2].neighbors[2] = 1000; }},
        {"negative neighbour", [](LightProbeData& d) { d.m_Tetrahedralization.m_Tetrahedra[5].neighbors[0] = -1; }},
        {"hull rays missing", [](LightProbeData& d) { d.m_Tetrahedralization.m_HullRays.resize(3); }},
        {"probe set offset",
         [](LightProbeData& d)
         {
             ProbeSetIndex s;
             // The offset alone is valid, but 6 + 5 = 11 runs past the 8 positions, so the end of
             // the range has to be checked too.
             s.m_Offset = 6, s.m_Size = 5;
             d.m_ProbeSets.push_back(s);
         }},
        {"probe set size overflow",
         [](LightProbeData& d)
         {
             ProbeSetIndex s;
             // The true sum is 4294967294, which wraps to -2 in 32 signed bits and would pass a
             // simple upper bound test; the sum needs a wider type.
             s.m_Offset = 0x7FFFFFFF, s.m_Size = 0x7FFFFFFF;
             d.m_ProbeSets.push_back(s);
         }},
        {"map index",
         [](LightProbeData& d) {
             // The lattice has no probe sets, so even index 0 is out of range.
             d.m_NonTetrahedralizedProbeSetIndexMap.push_back({Hash128(1, 1), 0});
         }},
        {"unsorted map",
         [](LightProbeData& d)
         {
             // With one set present, index 0 is in range, and what remains wrong is that the
             // larger key comes first.
             d.m_ProbeSets.resize(1);
             d.m_NonTetrahedralizedProbeSetIndexMap.push_back({Hash128(2, 0), 0});
             d.m_NonTetrahedralizedProbeSetIndexMap.push_back({Hash128(1, 0), 0});
         }},
    };
    for (const auto& c : cases)
    {
        // A fresh lattice for each case, so that damage does not add up and each refusal has a
        // single cause.
        LightProbeData data = LightProbeLattice::Make(2);
        c.damage(data);
        LogCapture log;
        LightProbes* probes = Make<LightProbes>();
        probes->SetData(data, nullptr, 0);
        EXPECT_TRUE(log.Contains("Light probe data refused")) << c.name;
        EXPECT_EQ(probes->GetCellCount(), 0u) << c.name;
        EXPECT_EQ(probes->GetProbeCount(), 0u) << c.name;
        int cell = 3;
        float w[4], t = 0;
        SphericalHarmonicsL2 sh;
        probes->GetInterpolatedProbe(Vector3f(0.5f, 0.5f, 0.5f), 1.0f, cell, w, t, sh);
        EXPECT_EQ(cell, -1) << c.name;
    }
    // The same refusal when the damage comes in the stored bytes: the first
    // cell's second vertex (byte 12) and its third neighbour (byte 32).
    LightProbes* good = Make<LightProbes>();
    const LightProbeData data = LightProbeLattice::Make(2);
    good->SetData(data, nullptr, 0);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*good);
    // The empty name and the cell count take 4 bytes each, so the first cell starts at byte 8:
    // indices[1] is at 8 + 4 = 12 and neighbors[2] at 8 + 16 + 8 = 32.
    for (size_t offset : {size_t(12), size_t(32)})
    {
        std::vector<uint8_t> damaged = bytes;
        // On a little-endian machine this is the low byte, turning a small index into 240.
        damaged[offset] = 0xF0;
        LogCapture log;
        LightProbes* read = Make<LightProbes>();
        ReadObjectBytes(damaged, *read);
        EXPECT_TRUE(log.Contains("Light probe data refused")) << offset;
        EXPECT_EQ(read->GetCellCount(), 0u) << offset;
    }
    // The undamaged bytes must still load in full, which ties the refusals above to the one
    // changed byte.
    LightProbes* read = Make<LightProbes>();
    ReadObjectBytes(bytes, *read);
    EXPECT_EQ(read->GetCellCount(), good->GetCellCount());
}
