/*
 * Turns parameter values into one weight per child, from thresholds on a line or positions around
 * the origin, and measures the angle between two vectors. The functions share no state and write
 * only to the caller's array, which needs room for count entries.
 */
#include "Runtime/Animator/StateMachine/BlendTreeWeights.h"

#include "Runtime/Core/Math/MathConstants.h"

#include <algorithm>
#include <cmath>

namespace animator
{

void GetWeights1D(const float* thresholds, uint32_t count, float* weights, float x)
{
    if (count == 0)
        return;
    // Beyond the range the end child holds: 7 over 0, 1, 2 becomes 2.
    x = std::max(x, thresholds[0]);
    x = std::min(x, thresholds[count - 1]);
    for (uint32_t i = 0; i < count; ++i)
    {
        const float d = thresholds[i];
        float w;
        if (x >= d)
        {
            if (i == count - 1)
                w = 1.0f;
            else
            {
                const float f = thresholds[i + 1];
                // Falls from 1 at d to 0 at the next threshold f: x = 0.25 between 0 and 1 gives
                // -0.75 / -1 = 0.75. Equal thresholds give 1 instead of 0 / 0.
                w = x > f ? 0.0f : (d - f == 0.0f ? 1.0f : (x - f) / (d - f));
            }
        }
        else if (i == 0)
            w = 1.0f;
        else
        {
            const float f = thresholds[i - 1];
            w = f > x ? 0.0f : (d - f == 0.0f ? 1.0f : (x - f) / (d - f));
        }
        weights[i] = w;
    }
}

void GetWeightsSimpleDirectional2D(const Vector2f* positions, uint32_t count, float* weights, float x, float y)
{
    // Later steps may write only the chosen children, and one early return relies on these zeros.
    for (uint32_t i = 0; i < count; ++i)
        weights[i] = 0.0f;
    if (count == 0)
        return;
    if (count == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    if (x == 0.0f && y == 0.0f)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (BlendTreeIsOrigin(positions[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        for (uint32_t i = 0; i < count; ++i)
            weights[i] = 1.0f / float(count);
        return;
    }

    int32_t centre = -1, a = -1, b = -1;
    float bestA = -100000.0f, bestB = -100000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        const Vector2f& p = positions[i];
        if (BlendTreeIsOrigin(p))
        {
            if (centre >= 0)
                return; // two children at the origin: all weights 0
            centre = int32_t(i);
            continue;
        }
        const float length = std::sqrt(p.x * p.x + p.y * p.y);
        const float dx = p.x / length, dy = p.y / length;
        const float cross = dx * y - dy * x;
        const float dot = dx * x + dy * y;
        // Picks the best aligned child on each side of the input; a cross product of 0 counts for
        // b.
        if (cross > 0.0f)
        {
            if (dot > bestA)
            {
                bestA = dot;
                a = int32_t(i);
            }
        }
        else if (dot > bestB)
        {
            bestB = dot;
            b = int32_t(i);
        }
    }

    float c = 1.0f;
    if (a >= 0 && b >= 0)
    {
        const Vector2f& pa = positions[a];
        const Vector2f& pb = positions[b];
        // Solves input = wa * pa + wb * pb; the centre gets the rest. (0.25, 0.25) between (1, 0)
        // and (0, 1) gives 0.25, 0.25 and c = 0.5.
        const float det = pa.x * pb.y - pa.y * pb.x;
        const float wa = (pb.y * x - pb.x * y) / det;
        const float wb = (pa.x * y - pa.y * x) / det;
        c = 1.0f - wa - wb;
        // The input lies beyond the line through both children, so their shares are scaled to sum
        // to 1.
        if (c < 0.0f)
        {
            weights[a] = wa / (wa + wb);
            weights[b] = wb / (wa + wb);
            c = 0.0f;
        }
        else if (c > 1.0f)
            c = 1.0f;
        else
        {
            weights[a] = wa;
            weights[b] = wb;
        }
    }
    // Without a centre child c is spread over all children, on top of what a and b already hold.
    if (centre >= 0)
        weights[centre] = c;
    else
        for (uint32_t i = 0; i < count; ++i)
            weights[i] += c / float(count);
}

float AngleBetween2D(const Vector2f& a, const Vector2f& b)
{
    const float lengths = std::sqrt(a.x * a.x + a.y * a.y) * std::sqrt(b.x * b.x + b.y * b.y);
    const float cosine = (a.x * b.x + a.y * b.y) / lengths;
    if (std::isnan(cosine))
        return kPI;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    return std::acos(std::clamp(cosine, -1.0f, 1.0f));
}
} // namespace animator
