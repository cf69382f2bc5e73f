// The runtime manager's debug textures: one system's albedo, emission,
// atlas rectangles or input lighting points as a texture of its own, and the
// key that tells the debug view when to make it again.

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include "Compat/Enlighten/EnlightenKit.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectDefines.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Debug images larger than an atlas are refused before anything is made.
const int kMaxDebugTextureSide = 16384;
// The point count comes from a file: past this many points (1024 x 1025
// texels) the input lighting is not read.
const size_t kMaxInputLightingPoints = size_t(1) << 20;

// The values callers pass as the type. The outputs are read from the atlas textures, the other
// images from the system's own data. A value not listed, such as 6, gets no size and so no
// texture.
enum
{
    kDebugNone = 0,
    kDebugAlbedo = 1,
    kDebugEmission = 2,
    kDebugOutput0 = 3,
    kDebugOutput1 = 4,
    kDebugInputLighting = 7,
};

const EnlightenSceneMapping* DebugSceneMapping()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
}

// Both sides within the limit also bound the memory: 16384 * 16384 * 4 bytes is 2^30, so later
// size products cannot overflow.
bool DebugSizeIsSane(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxDebugTextureSide && height <= kMaxDebugTextureSide;
}

uint8_t LitChannelToByte(float value)
{
    // NaN clamps to 0 as well.
    const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding a half rounds to nearest, since the cast truncates: 0.5 gives 127.5 + 0.5 = 128, and
    // 1.0 gives 255.5, cut to 255.
    return uint8_t(clamped * 255.0f + 0.5f);
}

// The chunk record whose first system is the mapping's system index.
const EnlightenTerrainChunksInformation* FirstDebugChunkRecordOf(const EnlightenSceneMapping& mapping, int systemIndex)
{
    for (const EnlightenTerrainChunksInformation& chunks : mapping.GetTerrainChunks())
        if (chunks.firstSystemId == systemIndex)
            return &chunks;
    return nullptr;
}
} // namespace

// Lays the points out as a near square. The width is the whole part of the root, and the added row
// makes the area larger than the point count in every case: 10 points give 3 x 4 = 12 texels, 16
// points give 4 x 5 = 20. The outputs are written only on success.
bool GetInputLightingDebugSize(size_t pointCount, int& width, int& height)
{
    if (pointCount == 0 || pointCount > kMaxInputLightingPoints)
        return false;
    width = std::max(1, int(std::sqrt(double(pointCount))));
    height = int(pointCount / size_t(width) + 1);
    return true;
}

// Point i becomes texel i, row by row. pixelCount counts texels, not bytes, and has to match the
// computed size exactly.
bool FillInputLightingDebugTexels(const dynamic_array<GIInputLightingPoint>& points, uint8_t* pixels, size_t pixelCount)
{
    int width = 0, height = 0;
    if (pixels == nullptr || !GetInputLightingDebugSize(points.size(), width, height) ||
        pixelCount != size_t(width) * size_t(height))
        return false;
    // There are always more texels than points; the ones left over stay zero, with zero alpha,
    // while each point's texel gets full alpha.
    std::memset(pixels, 0, pixelCount * 4);
    for (size_t i = 0; i < points.size(); ++i)
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + size_t(c)] = LitChannelToByte(c < 3 ? points[i].lit[c] : 1.0f);
    return true;
}

// Each hash call takes the key so far as its seed and replaces it, so guid, type and revision all
// count. Only the revision that belongs to the type is mixed in: a new output does not make an
// albedo texture stale, and the reverse. Types with no revision keep one key per system.
Hash128 EnlightenRuntimeManager::GetDebugTextureKey(const Hash128& systemGuid, int type) const
{
    Hash128 key = systemGuid;
    const int32_t type32 = type;
    SpookyHash128(&type32, sizeof(type32), key);
    if (type == kDebugAlbedo || type == kDebugEmission)
        SpookyHash128(&m_AlbedoRevision, sizeof(m_AlbedoRevision), key);
    else if (type == kDebugOutput0 || type == kDebugOutput1 || type == kDebugInputLighting)
        SpookyHash128(&m_OutputRevision, sizeof(m_OutputRevision), key);
    return key;
}

// Goes from the system's guid to its data hash and then to the record, and writes the outputs only
// once every check has passed.
bool EnlightenRuntimeManager::GetDebugTextureSize(const Hash128& systemGuid, int type, int& width, int& height)
{
    auto dataHash = m_GuidToDataHash.find(systemGuid);
    RadiosityData* data = dataHash != m_GuidToDataHash.end() ? m_DataStore.FindSystemData(dataHash->second) : nullptr;
    if (data == nullptr || data->systemCore == nullptr)
        return false;
    int w = 0, h = 0;
    switch (type)
    {
    case kDebugNone:
    case kDebugOutput0:
    case kDebugOutput1:
        if (!Enlighten::GetTextureSize(data->systemCore, Enlighten::kOutputTexture, &w, &h))
            return false;
        break;
    case kDebugAlbedo:
    case kDebugEmission:
        // Looks at the members directly instead of the getters, so asking for a debug size never
        // builds the albedo workspaces.
        if ((type == kDebugAlbedo ? data->albedoTextureData : data->emissiveTextureData) == nullptr ||
            !data->GetAlbedoTextureSize(w, h))
            return false;
        break;
    case kDebugInputLighting:
        // A negative count turns into a huge size_t here and is refused by the point limit.
        if (!GetInputLightingDebugSize(size_t(Enlighten::GetNumberOfPointsInInputWorkspace(data->inputWorkspace)), w,
                                       h))
            return false;
        break;
    default:
        return false;
    }
    if (!DebugSizeIsSane(w, h))
        return false;
    width = w;
    height = h;
    return true;
}

// pixelCount is in texels and must equal the size reported for the type; the buffer holds four
// bytes for each.
bool EnlightenRuntimeManager::GetDebugTextureData(const Hash128& systemGuid, int type, uint8_t* pixels,
                                                  size_t pixelCount)
{
    int width = 0, height = 0;
    if (pixels == nullptr || !GetDebugTextureSize(systemGuid, type, width, height) ||
        pixelCount != size_t(width) * size_t(height))
        return false;
    // Neither lookup can miss, because GetDebugTextureSize has just found the same record.
    RadiosityData* data = m_DataStore.FindSystemData(m_GuidToDataHash.find(systemGuid)->second);
    switch (type)
    {
    case kDebugAlbedo:
        std::memcpy(pixels, data->albedoTextureData, pixelCount * 4);
        return true;
    case kDebugEmission:
        std::memcpy(pixels, data->emissiveTextureData, pixelCount * 4);
        return true;
    case kDebugInputLighting:
    {
        dynamic_array<GIInputLightingPoint> points(kMemTempAlloc);
        // A successful read returns one point for each point of the workspace, so the fill
        // computes the same size as the check above.
        return GetInputLightingPoints(systemGuid, points) && FillInputLightingDebugTexels(points, pixels, pixelCount);
    }
    default:
        // The atlas types are read from the atlas textures themselves.
        return false;
    }
}

// Combines the workspace's fixed points with the light the solver currently holds for them. The
// output is empty after any failure, never partly filled.
bool EnlightenRuntimeManager::GetInputLightingPoints(const Hash128& systemGuid,
                                                     dynamic_array<GIInputLightingPoint>& out)
{
    out.clear();
    auto dataHash = m_GuidToDataHash.find(systemGuid);
    RadiosityData* data = dataHash != m_GuidToDataHash.end() ? m_DataStore.FindSystemData(dataHash->second) : nullptr;
    if (data == nullptr || m_UpdateManager == nullptr || data->inputWorkspace == nullptr)
        return false;
    const Enlighten::InputWorkspace* workspace = data->inputWorkspace;
    const int count = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
    int width = 0, height = 0;
    // Refuses a count that is zero or too large before the lighting buffer is allocated.
    if (!GetInputLightingDebugSize(size_t(count), width, height))
        return false;
    // A copy of the system's input lighting, made by the worker between its
    // passes.
    const size_t size = Enlighten::CalcInputLightingBufferSize(workspace);
    dynamic_array<float> lighting(size / sizeof(float), 0.0f, kMemTempAlloc);
    const Geo::GeoGuid kitGuid = Hash128ToGuid(systemGuid);
    bool copied = false;
    // The command writes through references to locals of this function, so the flush below has to
    // complete it before the function can return. copied stays false when the solver does not hold
    // the system or the copy is refused.
    m_UpdateManager->EnqueueCommand(
        [kitGuid, &lighting, size, &copied](Enlighten::MultithreadCpuUpdateManager& manager)
        {
            const Enlighten::CpuSystem* system = manager.FindSystem(kitGuid);
            copied = system != nullptr && system->CopyInputLighting(lighting.data(), size);
        });
    m_UpdateManager->FlushCommands();
    if (!copied)
        return false;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        Enlighten::InputWorkspaceDebugPoint point;
        float lit[4];
        if (!Enlighten::GetInputWorkspaceDebugPoint(workspace, &point, i) ||
            !Enlighten::GetInputWorkspaceLitDebugPoint(workspace, lit, i, lighting.data()))
        {
            // One unreadable point discards the list, since a texel's place in the image is the
            // point's index.
            out.clear();
            return false;
        }
        GIInputLightingPoint record;
        record.flags[0] = point.m_Flags[0];
        record.flags[1] = point.m_Flags[1];
        record.flags[2] = point.m_Flags[2];
        record.flags[3] = 1;
        record.lit[0] = lit[0];
        record.lit[1] = lit[1];
        record.lit[2] = lit[2];
        record.lit[3] = 1.0f;
        std::memcpy(record.position, point.m_Position, sizeof(record.position));
        std::memcpy(record.normal, point.m_Normal, sizeof(record.normal));
        out.push_back(record);
    }
    return true;
}

// Builds the image in one of three ways: a rectangle cut from an output atlas, a terrain's chunks
// put together, or one system's own texels. The texture object is made only after the pixels are
// complete, so a failure up to there leaves no object behind.
Texture2D* EnlightenRuntimeManager::CreateDebugTexture(const Hash128& systemGuid, int type)
{
    int width = 0, height = 0;
    const EnlightenSceneMapping* mapping = DebugSceneMapping();
    if (!GetDebugTextureSize(systemGuid, type, width, height) || mapping == nullptr)
        return nullptr;
    const int systemIndex = mapping->FindSystemIndex(systemGuid);
    // kDebugNone has a size but no image, so it stops here.
    if (systemIndex < 0 || type == kDebugNone)
        return nullptr;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(systemIndex)];
    // Found only for the first system of a terrain, which then shows the whole terrain; any other
    // chunk is treated as a system of its own.
    const EnlightenTerrainChunksInformation* chunks = FirstDebugChunkRecordOf(*mapping, systemIndex);
    const int chunksX = chunks != nullptr ? chunks->numChunksInX : 1;
    const int chunksY = chunks != nullptr ? chunks->numChunksInY : 1;
    // With both counts at most 16384 the product is at most 2^28, so the int loop bound further
    // down cannot overflow.
    if (chunks != nullptr &&
        (chunksX <= 0 || chunksY <= 0 || chunksX > kMaxDebugTextureSide || chunksY > kMaxDebugTextureSide))
        return nullptr;

    dynamic_array<uint8_t> pixels(kMemTempAlloc);
    if (type == kDebugOutput0 || type == kDebugOutput1)
    {
        Texture2D* atlas = GetSystemOutputTexture(system.radiositySystemHash, type == kDebugOutput0 ? 0 : 1);
        if (atlas == nullptr)
            return nullptr;
        // Neighbouring chunks share their border texels.
        if (chunks != nullptr)
        {
            // Four chunks 33 texels wide cover 32 * 4 + 1 = 129 texels. A larger result is cut to
            // one past the limit, which fits an int and is still refused by the size check below.
            width = int(std::min<int64_t>(int64_t(width - 1) * chunksX + 1, kMaxDebugTextureSide + 1));
            height = int(std::min<int64_t>(int64_t(height - 1) * chunksY + 1, kMaxDebugTextureSide + 1));
        }
        const uint8_t* source = atlas->GetImageData(0);
        const int atlasWidth = atlas->GetDataWidth(), atlasHeight = atlas->GetDataHeight();
        // The rectangle is read only where it lies inside the atlas.
        if (!DebugSizeIsSane(width, height) || source == nullptr || system.atlasOffsetX < 0 ||
            system.atlasOffsetY < 0 || int64_t(system.atlasOffsetX) + width > atlasWidth ||
            int64_t(system.atlasOffsetY) + height > atlasHeight || atlas->GetTextureFormat() != kTexFormatRGBA32)
            return nullptr;
        pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
        // Copied row by row because an atlas row is as wide as the atlas, not as the rectangle.
        for (int y = 0; y < height; ++y)
            std::memcpy(&pixels[size_t(y) * size_t(width) * 4],
                        source +
                            (size_t(system.atlasOffsetY + y) * size_t(atlasWidth) + size_t(system.atlasOffsetX)) * 4,
                        size_t(width) * 4);
    }
    else if (chunks != nullptr)
    {
        // The sides are plain multiples here, without the shared border of the outputs: 4 chunks
        // of 16 texels make 64.
        const int64_t fullWidth = int64_t(width) * chunksX, fullHeight = int64_t(height) * chunksY;
        // The chunks' systems are read at consecutive indices from systemIndex, so the whole run
        // has to lie within the system list.
        if (fullWidth > kMaxDebugTextureSide || fullHeight > kMaxDebugTextureSide ||
            int64_t(systemIndex) + int64_t(chunksX) * chunksY > int64_t(mapping->GetSystems().size()))
            return nullptr;
        const EnlightenRendererInformation* terrainRecord = mapping->GetRenderersOfSystem(systemIndex);
        const int terrainID = terrainRecord != nullptr ? terrainRecord->renderer.GetInstanceID() : 0;
        // Zeroed because each chunk is placed by its own offset; a cell that no chunk lands on
        // would otherwise show stale memory.
        pixels.resize_initialized(size_t(fullWidth) * size_t(fullHeight) * 4, 0);
        dynamic_array<uint8_t> chunk(kMemTempAlloc);
        chunk.resize_uninitialized(size_t(width) * size_t(height) * 4);
        for (int k = 0; k < chunksX * chunksY; ++k)
        {
            const Hash128& chunkGuid = mapping->GetSystems()[size_t(systemIndex + k)].inputSystemHash;
            Vector4f st;
            // The buffer has the first chunk's size, so a chunk with another texel count is
            // refused. The scale tests are written as negations to catch NaN as well as zero
            // before the divisions.
            if (!GetDebugTextureData(chunkGuid, type, chunk.data(), size_t(width) * size_t(height)) ||
                !mapping->GetTerrainChunkLightmapST(terrainID, chunkGuid, st) || !(st.x > 0.0f) || !(st.y > 0.0f))
                return nullptr;
            // The offset divided by the scale is the chunk's cell: scale 0.25 and offset 0.5 give
            // column 2. Rounding absorbs small errors, so an offset of 0.4999 still gives 2.
            const float columnF = std::floor(st.z / st.x + 0.5f), rowF = std::floor(st.w / st.y + 0.5f);
            // Tested while still floats, since converting a negative or NaN value to size_t is
            // undefined.
            if (!(columnF >= 0.0f && columnF < float(chunksX) && rowF >= 0.0f && rowF < float(chunksY)))
                return nullptr;
            const size_t column = size_t(columnF), row = size_t(rowF);
            // With 16 x 16 chunks, four to a row, the chunk at column 2 of row 1 starts at texel
            // 16 * 64 + 32 = 1056, byte 4224.
            for (int y = 0; y < height; ++y)
                std::memcpy(
                    &pixels[((row * size_t(height) + size_t(y)) * size_t(fullWidth) + column * size_t(width)) * 4],
                    &chunk[size_t(y) * size_t(width) * 4], size_t(width) * 4);
        }
        // Changed only after the loop, which needs the size of a single chunk.
        width = int(fullWidth);
        height = int(fullHeight);
    }
    else
    {
        pixels.resize_uninitialized(size_t(width) * size_t(height) * 4);
        if (!GetDebugTextureData(systemGuid, type, pixels.data(), size_t(width) * size_t(height)))
            return nullptr;
    }

    Texture2D* texture = CreateTexture2DObject(kAwakeCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->SetHideFlags(kHideAndDontSave);
    if (!texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0))
    {
        // The object already exists when its initialisation fails, so it has to be destroyed here.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName(Format("Quelt GI textype:%d (%dx%d)", type, width, height).c_str());
    // This condition and the next one must name the same types: a type gets either usage mode 2 or
    // stored colour space 1.
    texture->SetUsageMode(type == kDebugEmission || type == kDebugOutput0 ? 2 : 0);
    if (type != kDebugEmission && type != kDebugOutput0)
        texture->SetStoredColorSpaceNoDirtyNoApply(1);
    // Comes before the write so that the texels go into data this texture does not share; the
    // upload follows once they are in place.
    texture->UnshareTextureData();
    // The byte counts agree because width and height were updated together with pixels in the
    // atlas and terrain cases.
    if (uint8_t* texels = texture->GetWritableImageData(0))
        std::memcpy(texels, pixels.data(), pixels.size());
    texture->UpdateImageDataDontTouchMipmap();
    // The two output types keep the filter mode the texture was created with.
    if (type == kDebugNone || type == kDebugAlbedo || type == kDebugEmission || type == kDebugInputLighting)
        texture->SetFilterMode(0);
    return texture;
}
