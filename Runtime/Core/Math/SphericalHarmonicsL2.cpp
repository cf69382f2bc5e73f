/*
 * Accumulates light into a 27-float probe. Each Add method sums onto what is already there, so a
 * probe starts from its zeroing constructor or SetZero and can gather several sources in any
 * order, apart from rounding. Directional lights are scaled by a table of constants that is shared
 * by all probes and not changed after it is built.
 */
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"

#include "Runtime/Core/Math/MathConstants.h"

#include <cmath>

namespace
{
struct Normalization
{
    float k[9];

    Normalization()
    {
        const float sqrtPi = std::sqrt(kPI);
        const float sqrt3 = std::sqrt(3.0f);
        k[0] = 1.0f / (2.0f * sqrtPi);
        k[1] = -sqrt3 / (3.0f * sqrtPi);
        k[2] = sqrt3 / (3.0f * sqrtPi);
        k[3] = -sqrt3 / (3.0f * sqrtPi);
        k[4] = std::sqrt(15.0f) / (8.0f * sqrtPi);
        // The odd signs of k match those of the basis in AddDirectionalLight, so they cancel in
        // the product.
        k[5] = -k[4];
        k[6] = std::sqrt(5.0f) / (16.0f * sqrtPi);
        k[7] = -k[4];
        k[8] = k[4] / 2.0f;
    }
};
} // namespace

const float* GetSphericalHarmonicsNormalization()
{
    // Built on first use, thread-safely; usable from other static initialisers.
    static const Normalization normalization;
    return normalization.k;
}

void SphericalHarmonicsL2::SetZero()
{
    for (float& f : m_Coefficients)
        f = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        m_Coefficients[i] += other.m_Coefficients[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        m_Coefficients[i] += weight * other.m_Coefficients[i];
}

void SphericalHarmonicsL2::AddConstantTerm(const ColorRGBAf& colour)
{
    // Stops after r, g and b, so alpha is never read.
    for (int c = 0; c < kColorChannelCount; ++c)
        GetCoefficient(c, 0) += colour[c];
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& d, const ColorRGBAf& colour)
{
    // The basis evaluated at d, which must be unit length because nothing normalises it here. For
    // d = (0, 1, 0) and a channel of 1, coefficient 1 gains -0.4886 * 2.9568 * -0.3257, about
    // 0.47.
    const float basis[kCoefficientCount] = {
        0.2820948f,
        -0.48860252f * d.y,
        0.48860252f * d.z,
        -0.48860252f * d.x,
        1.0925485f * d.x * d.y,
        -1.0925485f * d.y * d.z,
        0.9461747f * (d.z * d.z - 0.33333334f),
        -1.0925485f * d.x * d.z,
        0.54627424f * (d.x * d.x - d.y * d.y),
    };
    const float* k = GetSphericalHarmonicsNormalization();
    for (int c = 0; c < kColorChannelCount; ++c)
    {
        // 16π/17.
        const float e = colour[c] * 2.956793f;
        for (int i = 0; i < kCoefficientCount; ++i)
            GetCoefficient(c, i) += basis[i] * e * k[i];
    }
}

void SphericalHarmonicsL2::AddWeightedFirstOrder(const float* firstOrder, float weight)
{
    // Starts at zero, so the quadratic coefficients 4 to 8 add nothing to the probe.
    SphericalHarmonicsL2 widened;
    for (int c = 0; c < kColorChannelCount; ++c)
    {
        const float* f = firstOrder + 4 * c;
        widened.GetCoefficient(c, 0) = f[0];
        // The input holds its linear terms in the order x, y, z, while the probe stores y, z, x,
        // hence the shifted indices.
        widened.GetCoefficient(c, 1) = 2.0f * f[2];
        widened.GetCoefficient(c, 2) = 2.0f * f[3];
        widened.GetCoefficient(c, 3) = 2.0f * f[1];
    }
    AddWeighted(widened, weight);
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& o) const
{
    // Exact comparison: a NaN coefficient makes a probe unequal even to itself, while 0 and -0 are
    // equal.
    for (int i = 0; i < kFloatCount; ++i)
        if (m_Coefficients[i] != o.m_Coefficients[i])
            return false;
    return true;
}
