/*
 * Evaluates a baked gradient once, through a sampler built for that call.
 */
#include "Runtime/Particles/MinMaxGradient.h"

ColorRGBA32 EvaluateOptimizedGradient(const OptimizedGradient& gradient, float t)
{
    return OptimizedGradientSampler(gradient)(t);
}
