#pragma once
// Packing 2D textures into one atlas texture: the atlas size is chosen, each
// distinct texture placed with a binary space-partition tree, the pixels
// (or the DXT blocks, when every texture shares a DXT kind) copied in, and
// each input's rectangle returned in normalised atlas coordinates. Main
// thread (the atlas is uploaded).

#include "Runtime/Core/Math/Rect.h"

class Texture2D;

struct AtlasNode
{
    AtlasNode* left = nullptr;
    AtlasNode* right = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    bool used = false;

    // The node that received a w x h rectangle, or null.
    AtlasNode* Insert(float w, float h, float padding, bool alignTo4);
    // Frees both subtrees (the node itself is the caller's).
    void FreeChildren();
};

bool PackTextureAtlasSimple(Texture2D* atlas, int maximumAtlasSize, int textureCount, Texture2D* const* textures,
                            Rectf* outRects, int padding, bool upload, bool makeNoLongerReadable);
bool PackTexturesIntoAtlas(Texture2D& atlas, int maximumAtlasSize, int count, Texture2D* const* textures,
                           Rectf* outRects, int padding, int extraCreationFlags);
// Mip levels rebuilt (uncompressed formats), optionally unreadable, then
// uploaded.
void RebuildMipMapAndUpload(Texture2D& texture, bool makeNoLongerReadable);
