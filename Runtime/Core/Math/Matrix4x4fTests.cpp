/*
 * Checks matrix layout, products, inverses, builders, projections, queries and point transforms
 * against values worked out independently of the call under test. Random inputs come from fixed
 * seeds, so a failing case can be reproduced. Results that must follow one exact sequence of float
 * operations are compared bit by bit, while those that pass through trigonometry or elimination
 * get a tolerance. Full inverses are measured against a double-precision elimination defined here.
 * The tests share only the small helpers at the top and can run in any order.
 */
#include "Runtime/Core/Math/Matrix4x4f.h"

#include "Runtime/Core/Math/EulerAngles.h"
#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Quaternionf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace
{
// Advances the caller's generator by the draws for 16 entries, so adding or reordering calls
// changes the matrices that later cases see.
Matrix4x4f RandomMatrix(std::mt19937& rng)
{
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    Matrix4x4f m;
    for (float& f : m.m_Data)
        f = d(rng);
    return m;
}

// Stricter than comparing floats: +0 and -0 differ here, while two NaNs with the same bits match.
bool BitEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.m_Data, b.m_Data, sizeof(a.m_Data)) == 0;
}

bool AllZero(const Matrix4x4f& m)
{
    // Accepts -0 as zero, but a NaN entry makes the result false.
    for (float f : m.m_Data)
        if (f != 0.0f)
            return false;
    return true;
}

// Gauss-Jordan in double with full pivot search, as an independent reference.
bool ReferenceInverse(const Matrix4x4f& in, double out[16])
{
    // Holds the input on the left and the identity on the right. Row operations that turn the left
    // half into the identity turn the right half into the inverse.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            a[r][c] = in.Get(r, c);
            a[r][c + 4] = r == c;
        }
    for (int k = 0; k < 4; ++k)
    {
        // Takes the largest magnitude in column k from row k down, since dividing by a small pivot
        // would magnify rounding errors.
        int p = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k]))
                p = i;
        // The largest candidate is zero, so no row can supply a pivot and the matrix is singular.
        // out is left unwritten, so callers must check the result before reading it.
        if (a[p][k] == 0.0)
            return false;
        for (int c = 0; c < 8; ++c)
            std::swap(a[k][c], a[p][c]);
        // Copied first because the loop overwrites a[k][k] with 1 at c == k; dividing by the
        // element itself would leave the later columns unscaled.
        const double pivot = a[k][k];
        for (int c = 0; c < 8; ++c)
            a[k][c] /= pivot;
        for (int i = 0; i < 4; ++i)
            if (i != k)
            {
                // Copied for the same reason: a[i][k] becomes 0 partway through the loop, while
                // the remaining columns still need the old factor.
                const double f = a[i][k];
                for (int c = 0; c < 8; ++c)
                    a[i][c] -= f * a[k][c];
            }
    }
    // Written column by column, so that ref[i] and out[i] name the same element when the inverses
    // are compared by flat index.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r + 4 * c] = a[r][c + 4];
    return true;
}
} // namespace

TEST(Matrix4x4fLayout, ColumnMajorAccessors)
{
    float data[16];
    for (int i = 0; i < 16; ++i)
        data[i] = float(i);
    Matrix4x4f m(data);
    // Each element holds its own index, so the expected values can be read off as row + 4 *
    // column: row 1, column 2 is 1 + 8 = 9.
    EXPECT_EQ(m.Get(1, 2), 9.0f);
    EXPECT_EQ(m.GetAxisY(), Vector3f(4, 5, 6));
    EXPECT_EQ(m.GetPosition(), Vector3f(12, 13, 14));
    EXPECT_EQ(m.GetRow(1), Vector4f(1, 5, 9, 13));
    EXPECT_EQ(m.GetColumn(3), Vector4f(12, 13, 14, 15));
    m.SetRow(3, Vector4f(0, 0, 0, 1));
    // Row 3 occupies indices 3, 7, 11 and 15; the first and last are enough to show that a row is
    // written with a stride of four.
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[15], 1.0f);

    const Matrix3x3f m3(m);
    EXPECT_EQ(m3.Get(2, 1), m.Get(2, 1));
    const Matrix4x4f back(m3);
    // The 3x3 form has no room for the translation 12, 13, 14, so the way back must fill in zero
    // and a (0, 0, 0, 1) bottom row.
    EXPECT_EQ(back.GetPosition(), Vector3f::zero);
    EXPECT_EQ(back.GetRow(3), Vector4f(0, 0, 0, 1));
    EXPECT_TRUE(Matrix4x4f::identity.IsIdentity(0.0f));
}

TEST(Matrix4x4fProduct, EqualsScalarFormulaBitForBitAndAllowsAliasing)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 200; ++n)
    {
        const Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
        Matrix4x4f expected;
        // The terms are summed from left to right. Float addition is not associative, so a product
        // that groups them differently could be just as accurate and still fail the bit
        // comparison.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                expected.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c) +
                                     a.Get(r, 3) * b.Get(3, c);
        Matrix4x4f out;
        MultiplyMatrices4x4(a, b, out);
        ASSERT_TRUE(BitEqual(out, expected));

        // Output and left operand are the same object. A product that stored elements before it
        // had finished reading them would use its own results as input.
        Matrix4x4f aliasA = a;
        MultiplyMatrices4x4(&aliasA, &b, &aliasA);
        ASSERT_TRUE(BitEqual(aliasA, expected));
        Matrix4x4f aliasB = b;
        MultiplyMatrices4x4(&a, &aliasB, &aliasB);
        ASSERT_TRUE(BitEqual(aliasB, expected));
        Matrix4x4f viaOperator = a;
        viaOperator *= b;
        ASSERT_TRUE(BitEqual(viaOperator, expected));
    }
}

TEST(Matrix4x4fProduct, BActsFirst)
{
    Matrix4x4f t, s;
    t.SetTranslate(Vector3f(1, 0, 0));
    s.SetScale(Vector3f(2, 2, 2));
    // T·S scales first, then translates.
    EXPECT_EQ((t * s).MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(3, 2, 2));
    // Here the translation runs first: x goes 1 + 1 = 2, then 2 * 2 = 4. In the other order it is
    // 1 * 2 + 1 = 3.
    EXPECT_EQ((s * t).MultiplyPoint3(Vector3f(1, 1, 1)), Vector3f(4, 2, 2));
}

TEST(Matrix4x4fProduct, AffineProductForcesBottomRow)
{
    std::mt19937 rng(3);
    // Both inputs have random bottom rows. The result must ignore them and behave as if each were
    // (0, 0, 0, 1).
    Matrix4x4f a = RandomMatrix(rng), b = RandomMatrix(rng);
    Matrix4x4f out;
    MultiplyAffineMatrices(a, b, out);
    EXPECT_EQ(out.GetRow(3), Vector4f(0, 0, 0, 1));
    // The 3x3 part and translation are those of the affine product.
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(out.Get(r, c), a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c));
        // a.Get(r, 3) stands alone because the bottom right element of b is taken as 1, whatever
        // it really holds.
        EXPECT_EQ(out.Get(r, 3),
                  a.Get(r, 0) * b.Get(0, 3) + a.Get(r, 1) * b.Get(1, 3) + a.Get(r, 2) * b.Get(2, 3) + a.Get(r, 3));
    }
}

TEST(Matrix4x4fInPlace, TranslateAndScaleMultiplyOnTheRight)
{
    std::mt19937 rng(11);
    const Matrix4x4f m = RandomMatrix(rng);
    const Vector3f v(0.5f, -1.25f, 3.0f);

    Matrix4x4f t, expected;
    t.SetTranslate(v);
    // m is the left factor, so the translation applies in the local space of m, before m itself.
    MultiplyMatrices4x4(m, t, expected);
    Matrix4x4f translated = m;
    translated.Translate(v);
    EXPECT_TRUE(BitEqual(translated, expected));

    Matrix4x4f s;
    s.SetScale(v);
    MultiplyMatrices4x4(m, s, expected);
    Matrix4x4f scaled = m;
    scaled.Scale(v);
    // Zero tolerance asks for equal values but not equal bits: the full product adds zero terms
    // that can turn a -0 into +0.
    EXPECT_TRUE(MatricesNearlyEqual(scaled, expected, 0.0f));

    Matrix4x4f transposed = m;
    transposed.Transpose();
    EXPECT_EQ(transposed.Get(1, 3), m.Get(3, 1));
}

TEST(Matrix4x4fInverse, FullInverseOfSingularMatrixIsAllZeroAndFalse)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetColumn(2, Vector4f(0, 0, 0, 0));
    // Starts as the identity so that the zeros checked below must have been written by the failing
    // call.
    Matrix4x4f out = Matrix4x4f::identity;
    EXPECT_FALSE(Matrix4x4f::Invert_Full(m, out));
    EXPECT_TRUE(AllZero(out));

    Matrix4x4f inPlace = m;
    inPlace.Invert_Full();
    EXPECT_TRUE(AllZero(inPlace));

    // Rank 3 that only shows up at the last pivot.
    Matrix4x4f dependent;
    for (int c = 0; c < 4; ++c)
        dependent.SetColumn(c, Vector4f(float(c + 1), 2.0f * float(c + 1), float(c * c), 1.0f));
    // The entries are small integers, so row 3 is the exact sum of rows 0 and 2 and no rounding
    // can hide the singularity. Column 2, for example, becomes (3, 6, 4, 7).
    dependent.SetRow(3, dependent.GetRow(0) + dependent.GetRow(2));
    EXPECT_FALSE(Matrix4x4f::Invert_Full(dependent, out));
    EXPECT_TRUE(AllZero(out));
}

TEST(Matrix4x4fInverse, FullInverseMatchesDoubleReference)
{
    Matrix4x4f out;
    ASSERT_TRUE(Matrix4x4f::Invert_Full(Matrix4x4f::identity, out));
    // Even the signs of the zeros must survive, since -0 fails the bit comparison.
    EXPECT_TRUE(BitEqual(out, Matrix4x4f::identity));

    std::mt19937 rng(5);
    for (int n = 0; n < 200; ++n)
    {
        const Matrix4x4f m = RandomMatrix(rng);
        double ref[16];
        ASSERT_TRUE(ReferenceInverse(m, ref));
        // The entries of m stay within 2 in magnitude, so a very large entry in the inverse means
        // that m is close to singular.
        double maxRef = 0.0;
        for (double v : ref)
            maxRef = std::max(maxRef, std::fabs(v));
        if (maxRef > 1e3)
            continue; // badly conditioned: float error legitimately large
        ASSERT_TRUE(Matrix4x4f::Invert_Full(m, out));
        // The tolerance grows with the size of the inverse: 1e-4 while its entries stay below 1,
        // but 0.005 when the largest is 50.
        for (int i = 0; i < 16; ++i)
            ASSERT_NEAR(out[i], ref[i], 1e-4 * std::max(1.0, maxRef)) << "case " << n << " index " << i;
    }
}

TEST(Matrix4x4fInverse, AffineInverseThreshold)
{
    struct Case
    {
        float scaleX;
        bool ok;
    };
    // The other two axes have scale 1, so scaleX is also the determinant. The cases pin the cutoff
    // between 1e-13 and 1e-9: tiny but usable scales must still invert.
    const Case cases[] = {{1e-9f, true}, {1e-13f, false}, {0.0f, false}, {2.0f, true}};
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetScale(Vector3f(c.scaleX, 1, 1));
        m.SetPosition(Vector3f(1, 2, 3));
        Matrix4x4f out = Matrix4x4f::identity;
        EXPECT_EQ(Matrix4x4f::Invert_General3D(m, out), c.ok) << c.scaleX;
        if (!c.ok)
        {
            EXPECT_TRUE(AllZero(out)) << c.scaleX;
            continue;
        }
        // The inverse translation is the negated position divided by the scale. For scaleX 2 the
        // position (1, 2, 3) gives x = -0.5, while z stays -3 because its scale is 1.
        EXPECT_FLOAT_EQ(out.Get(0, 0), 1.0f / c.scaleX);
        EXPECT_FLOAT_EQ(out.GetPosition().x, -1.0f / c.scaleX);
        EXPECT_EQ(out.GetPosition().z, -3.0f);
        EXPECT_EQ(out.GetRow(3), Vector4f(0, 0, 0, 1));
    }
}

TEST(Matrix4x4fInverse, AffineInverseOfTRSAgreesWithFullInverse)
{
    Matrix4x4f m;
    // Rotation with unequal scales makes the 3x3 part neither orthogonal nor diagonal, so a
    // shortcut through the transpose would not pass.
    m.SetTRS(Vector3f(3, -2, 5), EulerToQuaternion(Vector3f(0.3f, 1.1f, -0.7f)), Vector3f(2, 0.5f, 3));
    Matrix4x4f affine, full;
    ASSERT_TRUE(Matrix4x4f::Invert_General3D(m, affine));
    ASSERT_TRUE(Matrix4x4f::Invert_Full(m, full));
    EXPECT_TRUE(MatricesNearlyEqual(affine, full, 1e-5f));
}

TEST(Matrix4x4fBuild, TRInverseUndoesTR)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.4f, -0.9f, 2.0f));
    const Vector3f pos(1, 2, 3);
    Matrix4x4f tr, inv, product;
    tr.SetTR(pos, q);
    inv.SetTRInverse(pos, q);
    // The inverse is the left factor, so it acts after tr and must undo both its rotation and its
    // translation.
    MultiplyMatrices4x4(inv, tr, product);
    EXPECT_TRUE(product.IsIdentity(1e-5f));
    EXPECT_EQ(tr.GetPosition(), pos);
}

TEST(Matrix4x4fBuild, TRSIsTranslationRotationScale)
{
    const Quaternionf q = EulerToQuaternion(Vector3f(0.4f, -0.9f, 2.0f));
    Matrix4x4f t, r, s, expected, trs;
    t.SetTranslate(Vector3f(1, 2, 3));
    // A zero position leaves the rotation alone, so each factor of the expected product holds one
    // step. The rightmost, the scale, acts first.
    r.SetTR(Vector3f::zero, q);
    s.SetScale(Vector3f(2, 3, 4));
    expected = t * r * s;
    trs.SetTRS(Vector3f(1, 2, 3), q, Vector3f(2, 3, 4));
    EXPECT_TRUE(MatricesNearlyEqual(trs, expected, 1e-6f));
}

TEST(Matrix4x4fQueries, IsPerspective)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(1, 2, 3)), Vector3f(2, 2, 2));
    EXPECT_FALSE(m.IsPerspective());
    EXPECT_TRUE(m.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f).IsPerspective());
    EXPECT_TRUE(m.SetPerspectiveCotan(2.0f, 0.3f, 1000.0f).IsPerspective());
    EXPECT_TRUE(m.SetFrustum(-1, 1, -1, 1, 0.3f, 100.0f).IsPerspective());
    EXPECT_FALSE(m.SetOrtho(-1, 1, -1, 1, 0.3f, 100.0f).IsPerspective());
    m.SetIdentity();
    // Index 7 is row 3, column 1, part of the bottom row. A NaN there must count as perspective
    // and not pass for zero.
    m[7] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(m.IsPerspective());
}

TEST(Matrix4x4fProjection, SixArgumentPerspectiveTakesTopBeforeBottom)
{
    Matrix4x4f frustum, perspective;
    frustum.SetFrustum(-0.5f, 1.5f, -0.25f, 0.75f, 0.3f, 500.0f);
    // The same four edges as the frustum call, with the third and fourth arguments exchanged: 0.75
    // is the top and -0.25 the bottom.
    perspective.SetPerspective(-0.5f, 1.5f, 0.75f, -0.25f, 0.3f, 500.0f);
    EXPECT_TRUE(BitEqual(frustum, perspective));
}

TEST(Matrix4x4fProjection, DepthMapsNearAndFarToMinusOneAndOne)
{
    const float n = 0.5f, f = 100.0f;
    Matrix4x4f m;
    m.SetPerspective(90.0f, 2.0f, n, f);
    // cot(45°) = 1.
    EXPECT_NEAR(m.Get(1, 1), 1.0f, 1e-6f);
    // The vertical term divided by the aspect ratio: 1 / 2 = 0.5.
    EXPECT_NEAR(m.Get(0, 0), 0.5f, 1e-6f);
    // With -1 here and 0 in the corner, clip.w equals -z. The view looks down the negative z axis,
    // so a point on the near plane has z = -n and w = n.
    EXPECT_EQ(m.Get(3, 2), -1.0f);
    EXPECT_EQ(m.Get(3, 3), 0.0f);
    Vector4f clip;
    m.MultiplyVector4(Vector4f(0, 0, -n, 1), clip);
    EXPECT_NEAR(clip.z / clip.w, -1.0f, 1e-5f);
    m.MultiplyVector4(Vector4f(0, 0, -f, 1), clip);
    EXPECT_NEAR(clip.z / clip.w, 1.0f, 1e-5f);

    m.SetOrtho(-2, 2, -1, 1, n, f);
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(2, 1, -n)).z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.MultiplyPoint3(Vector3f(2, 1, -f)).z, 1.0f, 1e-6f);
    // x = 2 lies on the right edge of the box, which maps to exactly 1.
    EXPECT_EQ(m.MultiplyPoint3(Vector3f(2, 1, -n)).x, 1.0f);
}

TEST(Matrix4x4fQueries, ClassifyMatrixScale)
{
    struct Case
    {
        Vector3f scale;
        int expected;
    };
    // Expected classes are 0 for no scale, 1 for uniform and 2 for non-uniform. A scale of -3 on
    // all axes still counts as uniform, and 1.000005 is within the 0.00001 tolerance of 1.
    const Case cases[] = {
        {Vector3f(1, 1, 1), 0}, {Vector3f(2, 2, 2), 1},         {Vector3f(1, 1, 1.5f), 2},
        {Vector3f(1, 0, 1), 2}, {Vector3f(1.000005f, 1, 1), 0}, {Vector3f(-3, -3, -3), 1},
    };
    for (const Case& c : cases)
    {
        Matrix4x4f m;
        m.SetTRS(Vector3f(5, 5, 5), EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f)), c.scale);
        if (c.scale == Vector3f(1, 1, 1) || c.scale == Vector3f(1.000005f, 1, 1))
            m.SetScale(c.scale); // exact lengths, no rotation noise
        EXPECT_EQ(ClassifyMatrixScale(m, 0.00001f), c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
}

TEST(Matrix4x4fQueries, DeterminantMatchesExpansion)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.7f, 0.1f, 1.3f)), Vector3f(2, 3, 4));
    // Rotation and translation leave the determinant unchanged, so only the scales count: 2 * 3 *
    // 4 = 24.
    EXPECT_NEAR(m.GetDeterminant(), 24.0f, 1e-4f);
    m.SetColumn(1, m.GetColumn(0));
    EXPECT_NEAR(m.GetDeterminant(), 0.0f, 1e-6f);
    // A permutation matrix with determinant -1.
    Matrix4x4f p;
    // Exchanging the x and y axes is a single column swap of the identity, which flips the sign of
    // its determinant.
    p.SetBasis(Vector3f::yAxis, Vector3f::xAxis, Vector3f::zAxis);
    EXPECT_EQ(p.GetDeterminant(), -1.0f);
}

TEST(Matrix4x4fQueries, NearlyEqualToleranceIsInclusive)
{
    Matrix4x4f a = Matrix4x4f::identity, b = Matrix4x4f::identity;
    // 1.5, 1 and 0.5 are exact in binary, so the difference sits right on the tolerance and
    // rounding cannot decide the outcome.
    b[5] = 1.5f;
    EXPECT_TRUE(MatricesNearlyEqual(a, b, 0.5f));
    EXPECT_FALSE(MatricesNearlyEqual(a, b, 0.49f));
    // A NaN must fail under any tolerance, so the comparison cannot be written as a search for
    // differences that are too large.
    b[5] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(MatricesNearlyEqual(a, b, 1000.0f));
    EXPECT_FALSE(b.IsIdentity(1000.0f));
}

TEST(FloatsApproximatelyEqual, Thresholds)
{
    struct Case
    {
        float a, b;
        bool expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The allowed gap grows with magnitude: near zero it lies between 0.00007 and 0.0001, at a
    // million between 0.5 and 2. A NaN equals nothing, not even itself.
    const Case cases[] = {
        {100.0f, 100.00005f, true}, {0.0f, 0.0001f, false},     {0.0f, 0.00007f, true},
        {1e6f, 1e6f + 0.5f, true},  {1e6f, 1e6f + 2.0f, false}, {nan, nan, false},
        {nan, 1.0f, false},         {1.0f, nan, false},         {-5.0f, -5.0f, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatsApproximatelyEqual(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(Matrix4x4fApply, ArrayTransformsInPlaceStridedAndEmpty)
{
    Matrix4x4f m;
    m.SetTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.5f, 0.2f, 0.9f)), Vector3f(1, 2, 3));
    Vector3f points[7];
    for (int i = 0; i < 7; ++i)
        points[i] = Vector3f(float(i), float(i * i), -float(i));
    Vector3f expected[7], expected3x3[7];
    for (int i = 0; i < 7; ++i)
    {
        // The single-point calls are the reference; the array versions must match them exactly,
        // not merely closely.
        expected[i] = m.MultiplyPoint3(points[i]);
        expected3x3[i] = m.MultiplyVector3(points[i]);
    }

    Vector3f inPlace[7];
    std::copy(points, points + 7, inPlace);
    // Source and destination are the same array, so each point has to be read completely before
    // its result is stored.
    TransformPoints3x4(m, inPlace, inPlace, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(inPlace[i], expected[i]);
    std::copy(points, points + 7, inPlace);
    TransformPoints3x3(m, inPlace, inPlace, 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(inPlace[i], expected3x3[i]);

    // The pad after each position shows whether a strided write spills past the three floats or
    // steps by the wrong size.
    struct Vertex
    {
        Vector3f position;
        float pad;
    };
    Vertex vertices[7];
    for (int i = 0; i < 7; ++i)
        vertices[i] = {points[i], 42.0f};
    TransformPoints3x4(m, &vertices[0].position, sizeof(Vertex), &vertices[0].position, sizeof(Vertex), 7);
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(vertices[i].position, expected[i]);
        EXPECT_EQ(vertices[i].pad, 42.0f);
    }

    // Sits outside the source array, so any write made for a zero or negative count would show.
    Vector3f untouched = Vector3f(9, 9, 9);
    TransformPoints3x4(m, points, &untouched, 0);
    TransformPoints3x4(m, points, &untouched, -3);
    EXPECT_EQ(untouched, Vector3f(9, 9, 9));
}

TEST(Matrix4x4fApply, InverseAffineForRotation)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(4, 5, 6), EulerToQuaternion(Vector3f(1.0f, 2.0f, 0.5f)));
    const Vector3f p(1, -2, 3);
    // The point must come back through both translation and rotation; the vector below never had
    // the translation added, so its inverse must not subtract it.
    EXPECT_TRUE(CompareApproximately(m.InverseMultiplyPoint3Affine(m.MultiplyPoint3(p)), p, 1e-5f));
    EXPECT_TRUE(CompareApproximately(m.InverseMultiplyVector3Affine(m.MultiplyVector3(p)), p, 1e-5f));
}
