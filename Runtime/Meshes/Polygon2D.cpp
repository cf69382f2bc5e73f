/*
 * Fills and edits the list of paths that makes up a polygon, either from given points, as a
 * regular shape or from a sprite's outline. The whole-polygon setters replace what was there,
 * while SetPath changes one entry and leaves the others alone.
 */
#include "Runtime/Meshes/Polygon2D.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/MathConstants.h"
#include "Runtime/Meshes/Sprite.h"

#include <cmath>

void Polygon2D::Reset()
{
    m_Paths.assign(1, SpritePath(kMemDynamicArray));
    m_Paths[0] = SpritePath({Vector2f(-1, -1), Vector2f(-1, 1), Vector2f(1, 1), Vector2f(1, -1)}, kMemDynamicArray);
}

void Polygon2D::SetPathCount(int count)
{
    // A negative count is taken for none.
    m_Paths.resize(size_t(count > 0 ? count : 0), SpritePath(kMemDynamicArray));
}

void Polygon2D::SetPath(int index, const Vector2f* points, size_t count)
{
    if (index == 0 && m_Paths.empty())
        m_Paths.resize(1, SpritePath(kMemDynamicArray));
    // The negative test comes first, because the cast would turn -1 into a huge index.
    if (index < 0 || size_t(index) >= m_Paths.size())
    {
        ErrorString("Failed setting path. Index is out of bounds.");
        return;
    }
    m_Paths[size_t(index)].assign(points, points + count);
}

void Polygon2D::SetPoints(const Vector2f* points, size_t count)
{
    if (m_Paths.empty())
        m_Paths.resize(1, SpritePath(kMemDynamicArray));
    // Drops any further paths, so the given points become the whole polygon.
    m_Paths.resize(1);
    m_Paths[0].assign(points, points + count);
}

// Starts at the top and goes clockwise with y up: four sides of radius 1 give (0, 1), (1, 0), (0,
// -1), (-1, 0). Zero or fewer sides leave one empty path.
void Polygon2D::CreatePrimitive(int sides, const Vector2f& radius, const Vector2f& centre)
{
    m_Paths.assign(1, SpritePath(kMemDynamicArray));
    const float step = kTwoPI / float(sides);
    float angle = 0.0f;
    for (int k = 0; k < sides; ++k)
    {
        m_Paths[0].push_back(Vector2f(std::sin(angle) * radius.x + centre.x, std::cos(angle) * radius.y + centre.y));
        angle += step;
    }
}

void Polygon2D::GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaThreshold,
                                   bool keepHoles)
{
    m_Paths.clear();
    sprite.GeneratePhysicsOutline(detail, alphaThreshold, keepHoles, m_Paths, 0);
    if (offset.x == 0.0f && offset.y == 0.0f)
        return;
    for (SpritePath& path : m_Paths)
        for (Vector2f& p : path)
            p = Vector2f(p.x + offset.x, p.y + offset.y);
}
