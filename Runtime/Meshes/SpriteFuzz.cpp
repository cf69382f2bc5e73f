// Feeds arbitrary bytes to the sprite code. A first byte below 128 makes the
// rest a sprite's stored form (reader picked as for every object: 0 native,
// 1 byte-swapping, 2 tolerant), which is then awakened, its texture
// coordinates and outline made and written back. From 128 on, the next two
// bytes give a mask's width and height (1 to 64) and the rest its alpha
// values, which are traced, reduced and triangulated.
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Serialization/MemorySerialization.h"
#include "Tests/Support/ObjectFuzzing.h"

#include <cstdint>
#include <vector>

namespace
{
void Use(Sprite& sprite)
{
    sprite.AwakeFromLoad(kAwakeDefault);
    sprite.GetRenderData().RefreshUVs(true);
    (void)sprite.GetBounds();
    (void)sprite.GetInnerUV();
    SpritePaths paths;
    sprite.GeneratePhysicsOutline(0.5f, 0, true, paths, -1);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToBuffer(sprite, again, 0);
}

void TraceMask(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    const int w = 1 + data[1] % 64, h = 1 + data[2] % 64;
    const float reduction = data[3] < 16 ? -1.0f : float(data[3]) / 255.0f;
    std::vector<ColorRGBA32> pixels(size_t(w * h), ColorRGBA32(0, 0, 0, 0));
    for (size_t i = 0; i < pixels.size() && 4 + i < size; ++i)
        pixels[i].a = data[4 + i];
    OutlineSet set;
    TraceOutlines(set, pixels.data(), w, h, reduction, data[0] & 0x7F, (data[0] & 1) != 0, data[3] % 4, 1.0f);
    dynamic_array<Vector2f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    TriangulateOutlines(set, vertices, indices, true);
    for (uint16_t i : indices)
        if (i >= vertices.size())
            __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::SetUpObjectProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0 && data[0] >= 128)
        TraceMask(data, size);
    else
        fuzzing::ReadAndUseObject<Sprite>(data, size, Use);
    return 0;
}
