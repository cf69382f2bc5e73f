/*
 * Defines the change flags and the plain records in which terrain data keeps its splat, detail and
 * tree lists. Each record carries its defaults and one Transfer template that lists its stored
 * fields, so reading and writing share one order. That order and the alignment calls are the
 * stored format: moving a line breaks existing data. Scratch fields stay out of Transfer.
 */
#pragma once
// Records shared by the terrain data's databases: the change flags its
// users receive and the stored elements of the splat, detail and tree
// lists.

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/ColorRGBA.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/PPtrSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"
#include "Runtime/Textures/Texture2D.h"

#include <cstdint>
#include <vector>

// What changed, the argument of every change notification (and of the
// script message "OnTerrainChanged").
enum TerrainChangedFlags : uint32_t
{
    // Each flag is a bit of its own, so changes can be combined: kRebuildAll | kHeightsChanged is
    // 9, and a receiver tests the bits one by one.
    kHeightsChanged = 1,
    kTreesChanged = 2,
    kHeightsChangedDelayed = 4,
    kRebuildAll = 8,
    kDetailsChanged = 16,
    kAssetDestroyed = 256,
};

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize{15, 15};
    Vector2f tileOffset{0, 0};
    Vector4f specularMetallic{0, 0, 0, 0};
    float smoothness = 0;

    static const char* GetTypeString() { return "SplatPrototype"; }
    // The answer has to follow the fields: true here because two of them are references, false in
    // DetailPatch, which holds only bounds and bytes.
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(texture);
        TRANSFER(normalMap);
        TRANSFER(tileSize);
        TRANSFER(tileOffset);
        TRANSFER(specularMetallic);
        TRANSFER(smoothness);
    }
};

struct DetailPatch
{
    AABB bounds;
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;
    // Not stored: a count changed in the write being announced.
    bool dirty = false;

    static const char* GetTypeString() { return "DetailPatch"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(bounds);
        TRANSFER(layerIndices);
        // The byte list can have any length, so padding follows it to align what comes next. The
        // same holds after the second list.
        transfer.Align();
        TRANSFER(numberOfObjects);
        transfer.Align();
    }
};

struct DetailPrototype
{
    PPtr<Quelt::GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1;
    float maxWidth = 2;
    float minHeight = 1;
    float maxHeight = 2;
    float noiseSpread = 10;
    float bendFactor = 1;
    // Byte colours scaled to the range 0 to 1: 67 / 255 is about 0.26.
    ColorRGBAf healthyColor{67 / 255.0f, 249 / 255.0f, 42 / 255.0f, 1};
    ColorRGBAf dryColor{205 / 255.0f, 188 / 255.0f, 26 / 255.0f, 1};
    float lightmapFactor = 1;
    int renderMode = 2;
    int usePrototypeMesh = 0;

    static const char* GetTypeString() { return "DetailPrototype"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        // Has to be read before the version check at the end, which resolves this reference to
        // fill in the flag that version 1 lacked.
        TRANSFER(prototype);
        TRANSFER(prototypeTexture);
        TRANSFER(minWidth);
        TRANSFER(maxWidth);
        TRANSFER(minHeight);
        TRANSFER(maxHeight);
        TRANSFER(noiseSpread);
        TRANSFER(bendFactor);
        TRANSFER(healthyColor);
        TRANSFER(dryColor);
        TRANSFER(lightmapFactor);
        TRANSFER(renderMode);
        TRANSFER(usePrototypeMesh);
        // Version 1 had no flag: a prototype object meant a mesh.
        if (transfer.IsVersionSmallerOrEqual(1))
            usePrototypeMesh = prototype.Get() != nullptr ? 1 : 0;
    }
};

// Also the managed TreeInstance's layout, byte for byte.
struct TreeInstance
{
    Vector3f position{0, 0, 0};
    // The scales start at 0, so a new instance has no size until its maker sets them.
    float widthScale = 0;
    float heightScale = 0;
    float rotation = 0;
    ColorRGBA32 color{0, 0, 0, 0};
    ColorRGBA32 lightmapColor{0, 0, 0, 0};
    int32_t index = 0;
    // Not stored: the renderer's scratch.
    float sortDistance = 0;

    static const char* GetTypeString() { return "TreeInstance"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(position);
        TRANSFER(widthScale);
        TRANSFER(heightScale);
        TRANSFER(rotation);
        TRANSFER(color);
        TRANSFER(lightmapColor);
        TRANSFER(index);
    }
};
// Position 12, three floats 12, two colours 8, index 4 and sortDistance 4 make 40. The scratch
// field is part of the managed layout although it is not stored, so it cannot be dropped or moved.
static_assert(sizeof(TreeInstance) == 40, "a tree instance is the managed struct's 40 bytes");

struct TreePrototype
{
    PPtr<Quelt::GameObject> prefab;
    float bendFactor = 1;

    static const char* GetTypeString() { return "TreePrototype"; }
    static bool MightContainPPtr() { return true; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(prefab);
        TRANSFER(bendFactor);
    }
};
