#pragma once
// The sprite outline tracer and its simplification: corner grids of an alpha
// mask, closed contours around the opaque areas and their holes, and the
// straightening and vertex reduction that turn a pixel staircase into a
// short polygon that still encloses every opaque pixel. Pure computations on
// private buffers; any thread.

#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>
#include <vector>

// A packed bit grid; cell (x, y) is bit x + y * width, lowest bit first.
struct OutlineGrid
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> bits;

    bool Get(int x, int y) const
    {
        const uint32_t i = uint32_t(x + y * width);
        return (bits[i >> 5] >> (i & 31)) & 1u;
    }
    void Set(int x, int y)
    {
        const uint32_t i = uint32_t(x + y * width);
        bits[i >> 5] |= 1u << (i & 31);
    }
    void Clear(int x, int y)
    {
        const uint32_t i = uint32_t(x + y * width);
        bits[i >> 5] &= ~(1u << (i & 31));
    }
    void Toggle(int x, int y)
    {
        const uint32_t i = uint32_t(x + y * width);
        bits[i >> 5] ^= 1u << (i & 31);
    }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The field order is that of the tessellator's input stride (x and y
// first, 32 bytes a point).
struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;
    float normalX = 0.0f, normalY = 0.0f;
    int32_t convexity = 0;
    float error = 0.0f;
    float cost = 0.0f;
    float offset = 0.0f;
};
static_assert(sizeof(OutlinePoint) == 32, "outline points are 32 bytes");

const int32_t kOutlineOuter = '+';
const int32_t kOutlineHole = '-';

struct OutlineContour
{
    std::vector<OutlinePoint> points;
    int32_t width = 0;
    int32_t height = 0;
    int32_t kind = kOutlineOuter;
    float area = 0.0f;
    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    std::vector<OutlinePoint> referencePoints;
    std::vector<int32_t> candidates;
};

// The state of one outline generation: accepted contours, the grid as built
// and the working grid traced contours are erased from.
struct OutlineSet
{
    std::vector<OutlineContour> contours;
    OutlineGrid referenceGrid;
    OutlineGrid workingGrid;
};

// The number k of the neighbour offset Nk = (sign(p.x - q.x), sign(p.y - q.y))
// in the cyclic order (-1,1) (-1,0) (-1,-1) (0,-1) (1,-1) (1,0) (1,1) (0,1);
// -1 when p equals q.
int32_t GetDirectionCode(float px, float py, float qx, float qy);
inline int32_t GetDirectionCode(const OutlinePoint& p, const OutlinePoint& q)
{
    return GetDirectionCode(p.x, p.y, q.x, q.y);
}

// The (w + 1) x (h + 1) corner grid of the pixels whose alpha exceeds the
// threshold, after a city-block dilation by `dilation` pixels (0: none).
// Pixels are row-major, row 0 first.
OutlineGrid BuildOutlineGrid(const ColorRGBA32* pixels, int w, int h, uint8_t alphaThreshold, int dilation);

// Traces, erases and returns the next contour of the set's working grid;
// contours under 4 square pixels are dropped inside the call. kind is '+' or
// '-', area its absolute value. False when no set corner is left.
bool TraceNextContour(OutlineSet& set, std::vector<OutlinePoint>& points, int32_t& kind, float& area);

// Straightens the pixel staircase and moves every point by extrusion along
// its vertex normal. False (nothing changed) under 3 points.
bool StraightenContour(std::vector<OutlinePoint>& points, float extrusion);
void ComputeContourBounds(OutlineContour& contour);
// 1 - k * totalArea / S, clamped to [0, 1] (S from the contours' point counts).
float ComputeAutomaticReduction(const OutlineSet& set, float totalArea);
// Restarts from the reference points, removes vertices towards
// (1 - reduction) of them (at least 5), then clips an outer contour to its
// bounds.
void ReduceContour(OutlineContour& contour, float reduction);

// TraceOutlines: fills the set's contours from a w x h block; a negative
// reduction asks for the automatic one.
void TraceOutlines(OutlineSet& set, const ColorRGBA32* pixels, int w, int h, float reduction, uint8_t alphaThreshold,
                   bool keepHoles, int dilation, float extrusion);

// The number of real roots of a t^2 + b t + c = 0 (32-bit float).
int SolveQuadratic(float a, float b, float c, float& root1, float& root2);
