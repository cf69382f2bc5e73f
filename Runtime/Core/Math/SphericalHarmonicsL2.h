#pragma once
// Order-2 spherical-harmonics probe: three colour channels (r, g, b) of nine
// coefficients each, channel after channel. Within a channel: 0 the constant
// term; 1, 2, 3 the linear terms in y, z, x; 4 to 8 the quadratic terms xy,
// yz, 3z² - 1, xz, x² - y². Plain value type, any thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector3f.h"

class SphericalHarmonicsL2
{
public:
    enum
    {
        kCoefficientCount = 9,
        kColorChannelCount = 3,
        kFloatCount = kCoefficientCount * kColorChannelCount
    };

    // Coefficient i of channel c is element 9c + i.
    float m_Coefficients[kFloatCount];

    SphericalHarmonicsL2() : m_Coefficients{} {}

    float& GetCoefficient(int channel, int index) { return m_Coefficients[channel * kCoefficientCount + index]; }
    float GetCoefficient(int channel, int index) const { return m_Coefficients[channel * kCoefficientCount + index]; }
    float& operator[](int i) { return m_Coefficients[i]; }
    float operator[](int i) const { return m_Coefficients[i]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // colour.r, .g, .b to the constant term of each channel, unscaled.
    void AddConstantTerm(const ColorRGBAf& colour);
    // A light from the unit direction; alpha is not used.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& colour);
    // A first-order probe: 12 floats, three channels of f0 to f3, widened to
    // this order (0 = f0, 1 = 2·f2, 2 = 2·f3, 3 = 2·f1, the rest 0) and added
    // with the weight.
    void AddWeightedFirstOrder(const float* firstOrder, float weight);

    bool operator==(const SphericalHarmonicsL2& o) const;
    bool operator!=(const SphericalHarmonicsL2& o) const { return !(*this == o); }
};

// The normalisation constants k0 to k8, computed once in float from √π.
const float* GetSphericalHarmonicsNormalization();
