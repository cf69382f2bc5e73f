/*
 * Checks the probe against values computed independently in double precision, and against small
 * hand-made probes whose sums are exact in float. One directional light is worked out by hand, and
 * fifty random ones are compared coefficient by coefficient.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(SphericalHarmonicsL2, NormalizationConstants)
{
    const double sqrtPi = std::sqrt(3.14159265358979323846);
    const double expected[9] = {
        1.0 / (2.0 * sqrtPi),
        -std::sqrt(3.0) / (3.0 * sqrtPi),
        std::sqrt(3.0) / (3.0 * sqrtPi),
        -std::sqrt(3.0) / (3.0 * sqrtPi),
        std::sqrt(15.0) / (8.0 * sqrtPi),
        -std::sqrt(15.0) / (8.0 * sqrtPi),
        std::sqrt(5.0) / (16.0 * sqrtPi),
        -std::sqrt(15.0) / (8.0 * sqrtPi),
        std::sqrt(15.0) / (16.0 * sqrtPi),
    };
    const float* k = GetSphericalHarmonicsNormalization();
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(k[i], expected[i], 1e-7) << i;
    // Literal values guard against an error made alike in the table above and in the code.
    EXPECT_NEAR(k[0], 0.2820948f, 1e-7f);
    EXPECT_NEAR(k[6], 0.0788479f, 1e-7f);
}

TEST(SphericalHarmonicsL2, DirectionalLightWorkedValue)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    // With d along y, the only linear term left is coefficient 1; those for z and x are multiplied
    // by 0.
    sh.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(1, 1, 1, 1));
    const float k1 = GetSphericalHarmonicsNormalization()[1];
    for (int c = 0; c < 3; ++c)
    {
        // Exact equality holds because this repeats the code's float multiplications in the same
        // order, with a colour of 1.
        EXPECT_EQ(sh.GetCoefficient(c, 1), -0.48860252f * 2.956793f * k1);
        // Basis and constant are both negative, so light from +y raises the coefficient.
        EXPECT_GT(sh.GetCoefficient(c, 1), 0.0f);
        EXPECT_EQ(sh.GetCoefficient(c, 2), 0.0f);
        EXPECT_EQ(sh.GetCoefficient(c, 3), 0.0f);
    }
}

TEST(SphericalHarmonicsL2, DirectionalLightMatchesDoubleReference)
{
    const double sqrtPi = std::sqrt(3.14159265358979323846);
    const double s3 = std::sqrt(3.0), s15 = std::sqrt(15.0), s5 = std::sqrt(5.0);
    const double k[9] = {1 / (2 * sqrtPi),   -s3 / (3 * sqrtPi),  s3 / (3 * sqrtPi),
                         -s3 / (3 * sqrtPi), s15 / (8 * sqrtPi),  -s15 / (8 * sqrtPi),
                         s5 / (16 * sqrtPi), -s15 / (8 * sqrtPi), s15 / (16 * sqrtPi)};
    // The real basis of order 2.
    const double c0 = 0.5 / sqrtPi, c1 = s3 / (2 * sqrtPi), c2 = s15 / (2 * sqrtPi), c3 = s5 / (4 * sqrtPi),
                 c4 = s15 / (4 * sqrtPi);
    std::mt19937 rng(4);
    std::normal_distribution<double> n(0.0, 1.0);
    for (int i = 0; i < 50; ++i)
    {
        // Three normal samples scaled to unit length give directions spread evenly over the
        // sphere, with no bias towards the corners of a cube.
        double x = n(rng), y = n(rng), z = n(rng);
        const double len = std::sqrt(x * x + y * y + z * z);
        x /= len, y /= len, z /= len;
        const double basis[9] = {c0,
                                 -c1 * y,
                                 c1 * z,
                                 -c1 * x,
                                 c2 * x * y,
                                 -c2 * y * z,
                                 c3 * (3 * z * z - 1),
                                 -c2 * x * z,
                                 c4 * (x * x - y * y)};
        // The channels differ so that a mix-up between them shows, and the large alpha would stand
        // out if it leaked into a result.
        const ColorRGBAf colour(0.5f, 1.0f, 2.0f, 123.0f);
        SphericalHarmonicsL2 sh;
        sh.AddDirectionalLight(Vector3f(float(x), float(y), float(z)), colour);
        for (int c = 0; c < 3; ++c)
            for (int j = 0; j < 9; ++j)
            {
                const double expected = basis[j] * colour[c] * 16.0 * 3.14159265358979323846 / 17.0 * k[j];
                // The tolerance covers float rounding in the code and the narrowing of the
                // direction to float.
                EXPECT_NEAR(sh.GetCoefficient(c, j), expected, 2e-6) << "channel " << c << " coefficient " << j;
            }
    }
}

TEST(SphericalHarmonicsL2, AddingTermsAndFirstOrderProbes)
{
    SphericalHarmonicsL2 sh;
    sh.AddConstantTerm(ColorRGBAf(1, 2, 3, 4));
    EXPECT_EQ(sh.GetCoefficient(0, 0), 1.0f);
    EXPECT_EQ(sh.GetCoefficient(2, 0), 3.0f);
    EXPECT_EQ(sh[9], 2.0f); // channel g starts at element 9

    // Counting up from 1 gives every slot its own value, so a wrong stride or order cannot pass
    // unnoticed.
    const float firstOrder[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    SphericalHarmonicsL2 widened;
    widened.AddWeightedFirstOrder(firstOrder, 0.5f);
    // Channel g reads 5, 6, 7, 8 as f0 to f3. At weight 0.5 the doubling cancels, which leaves
    // 2.5, then 7, 8, 6 in the probe's y, z, x order.
    const float expectedG[9] = {0.5f * 5, 0.5f * 2 * 7, 0.5f * 2 * 8, 0.5f * 2 * 6, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(widened.GetCoefficient(1, i), expectedG[i]) << i;

    SphericalHarmonicsL2 sum = sh;
    sum.Add(widened);
    // All values are small multiples of 0.5, so taking the probe away again restores sh exactly.
    sum.AddWeighted(widened, -1.0f);
    EXPECT_EQ(sum, sh);
    sum.SetZero();
    EXPECT_EQ(sum, SphericalHarmonicsL2());
}
