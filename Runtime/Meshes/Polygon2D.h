#pragma once
// Polygon2D: closed 2D point paths, as a 2D polygon collider stores them
// ("m_Paths") and scripts edit them; filled from a sprite's outline or as a
// regular polygon. Main thread only.

#include "Runtime/Meshes/SpriteMeshGeneration.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

class Sprite;

class Polygon2D
{
public:
    // One square path (-1, -1), (-1, 1), (1, 1), (1, -1).
    Polygon2D() { Reset(); }

    void Reset();
    void SetPathCount(int count);
    // Index 0 on an empty list makes the first path; other indices outside
    // the list are refused with an error.
    void SetPath(int index, const Vector2f* points, size_t count);
    void SetPoints(const Vector2f* points, size_t count);
    void CreatePrimitive(int sides, const Vector2f& radius, const Vector2f& centre);
    void GenerateFromSprite(const Sprite& sprite, const Vector2f& offset, float detail, uint8_t alphaThreshold,
                            bool keepHoles);

    size_t GetPathCount() const { return m_Paths.size(); }
    const SpritePath& GetPath(size_t index) const { return m_Paths[index]; }
    SpritePaths& GetPaths() { return m_Paths; }
    const SpritePaths& GetPaths() const { return m_Paths; }

    static const char* GetTypeString() { return "Polygon2D"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_Paths); }

private:
    SpritePaths m_Paths;
};
