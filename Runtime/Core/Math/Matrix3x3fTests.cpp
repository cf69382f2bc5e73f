/*
 * Checks the 3x3 matrix for storage order, inversion, rotation building and in-place arithmetic.
 * Exact comparisons are used where small integers or fixed branches leave no rounding, and
 * tolerances where roots, sines or divisions come in.
 */
#include "Runtime/Core/Math/Matrix3x3f.h"

#include "Runtime/Core/Math/Matrix4x4f.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Matrix3x3fLayout, RowByRowConstructorStoresColumnMajor)
{
    const Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    // Index 1 holds 4, the element below the first, because storage runs down the columns although
    // the arguments run along the rows.
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[1], 4.0f);
    EXPECT_EQ(m[2], 7.0f);
    EXPECT_EQ(m.Get(0, 2), 3.0f);
    EXPECT_EQ(m.MultiplyVector3Transpose(Vector3f(1, 0, 0)), Vector3f(1, 2, 3));
    EXPECT_EQ(m.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(1, 4, 7));
    EXPECT_EQ(m.GetColumn(1), Vector3f(2, 5, 8));
    // Both halves of the formula sum to 225: 45 + 84 + 96 and 105 + 72 + 48.
    EXPECT_FLOAT_EQ(m.GetDeterminant(), 0.0f);
}

TEST(Matrix3x3fInverse, SingularGivesFalseAndZeros)
{
    // The second row is twice the first, and elimination cancels it to an exact zero pivot, which
    // is what Invert tests for.
    Matrix3x3f singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
    EXPECT_FALSE(singular.Invert());
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(singular[i], 0.0f);

    Matrix3x3f invertible(2, 0, 0, 0, 4, 0, 1, 0, 1);
    Matrix3x3f copy = invertible;
    ASSERT_TRUE(copy.Invert());
    Matrix3x3f product = invertible;
    product *= copy;
    EXPECT_TRUE(product.IsIdentity(1e-6f));
    EXPECT_FLOAT_EQ(invertible.GetDeterminant(), 8.0f);
}

// The inverse of a rotation is its transpose, so transposing the inverse leads back to the start.
TEST(Matrix3x3fInverse, InvertTransposeOfRotationIsItself)
{
    Matrix3x3f r;
    r.SetAxisAngle(Normalize(Vector3f(1, 2, 3)), 0.8f);
    Matrix3x3f it = r;
    it.InvertTranspose();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(it[i], r[i], 1e-6f);
}

TEST(Matrix3x3fBuild, AxisAngleRotatesAboutTheAxis)
{
    Matrix3x3f m;
    m.SetAxisAngle(Vector3f::zAxis, 3.14159265f / 2.0f);
    const Vector3f v = m.MultiplyVector3(Vector3f::xAxis);
    // The float nearest to a quarter turn has a cosine slightly off zero, hence a tolerance.
    EXPECT_NEAR(v.x, 0.0f, 1e-7f);
    EXPECT_NEAR(v.y, 1.0f, 1e-7f);
    EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-6f);
}

TEST(Matrix3x3fBuild, FromToRotation)
{
    Matrix3x3f m;
    // from lies along x, so the first perpendicular candidate has zero length and the fallback is
    // exercised.
    m.SetFromToRotation(Vector3f(1, 0, 0), Vector3f(-1, 0, 0));
    // Opposite vectors: the half turn about y.
    const Matrix3x3f halfTurnY(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m[i], halfTurnY[i]) << i;

    // A dot product of exactly 1 takes the identity branch, so zero tolerance holds.
    m.SetFromToRotation(Vector3f(0, 0, 1), Vector3f(0, 0, 1));
    EXPECT_TRUE(m.IsIdentity(0.0f));

    // The second pair has a dot product of about -0.99995: close to opposite, yet still handled by
    // the general formula. The third is perpendicular, with a dot product of 0.
    const Vector3f pairs[][2] = {
        {Normalize(Vector3f(1, 2, 3)), Normalize(Vector3f(-3, 1, 0.5f))},
        {Vector3f(0, 1, 0), Normalize(Vector3f(0.01f, -1, 0))},
        {Normalize(Vector3f(1, 1, 0)), Vector3f(0, 0, 1)},
    };
    for (const auto& p : pairs)
    {
        m.SetFromToRotation(p[0], p[1]);
        EXPECT_TRUE(CompareApproximately(m.MultiplyVector3(p[0]), p[1], 1e-5f));
        EXPECT_NEAR(m.GetDeterminant(), 1.0f, 1e-5f);
    }

    // Within 0.000001 of opposite the half turn is used, even if not quite exact.
    const Vector3f nearlyOpposite = Normalize(Vector3f(0.001f, -1, 0));
    // Here the dot product is about -0.9999995, past the limit of -0.999999, so y lands exactly on
    // -y and not on nearlyOpposite.
    m.SetFromToRotation(Vector3f::yAxis, nearlyOpposite);
    EXPECT_EQ(m.MultiplyVector3(Vector3f::yAxis), Vector3f(0, -1, 0));
}

TEST(Matrix3x3fInPlace, ScaleTransposeAndMultiply)
{
    Matrix3x3f m(1, 2, 3, 4, 5, 6, 7, 8, 10);
    Matrix3x3f scaled = m;
    scaled.Scale(Vector3f(2, 3, 4));
    EXPECT_EQ(scaled.GetColumn(1), m.GetColumn(1) * 3.0f);
    Matrix3x3f t = m;
    t.Transpose();
    EXPECT_EQ(t.Get(0, 2), 7.0f);

    // Scale must match a product with a diagonal matrix on the right, element for element.
    Matrix3x3f s;
    s.SetScale(Vector3f(2, 3, 4));
    Matrix3x3f product = m;
    product *= s;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(product[i], scaled[i]);

    // The large translation must leave no trace in the 3x3 product.
    Matrix4x4f big(s);
    big.SetPosition(Vector3f(100, 100, 100));
    Matrix3x3f viaBig = m;
    viaBig *= big;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(viaBig[i], scaled[i]);

    Matrix3x3f divided = m;
    divided /= 2.0f;
    EXPECT_EQ(divided[8], 5.0f);
}

TEST(Matrix3x3fBuild, OrthoNormalizeColumns)
{
    Matrix3x3f m(2, 1, 0, 0, 3, 1, 0.1f, 0, 4);
    OrthoNormalize(m);
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            EXPECT_NEAR(Dot(m.GetColumn(a), m.GetColumn(b)), a == b ? 1.0f : 0.0f, 1e-6f);
    // The first column keeps its direction and is only normalised; the other two are adjusted to
    // it.
    EXPECT_TRUE(CompareApproximately(m.GetColumn(0), Normalize(Vector3f(2, 0, 0.1f)), 1e-6f));
}
