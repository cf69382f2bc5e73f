/*
 * Backs the device calls with plain heap objects, so that a test can drive code written against
 * D3D11ResourceApi and then inspect what it did. RecordingApi hands out FakeObject addresses
 * disguised as D3D11Object pointers, and its methods cast them back to reach the reference count,
 * descriptors and bytes. Counters set by the test make texture, view and map calls fail, while
 * bind, copy, update and tile calls append to public vectors in call order. Objects stay allocated
 * until the RecordingApi itself is destroyed, so recorded pointers can still be read after the
 * last release.
 */
#pragma once
// A recording stand-in of the Direct3D 11 calls the texture parts make
// (D3D11ResourceApi): objects count their references, textures keep bytes
// per subresource that maps, copies and updates move, and every call the
// tests look at is recorded. Tests only.

#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStore.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace d3d11test
{
enum FakeKind
{
    kFakeTexture,
    kFakeView,
    kFakeSampler,
    kFakePool,
};

// One mip level of one array slice, or one level of a volume with all its depth slices. For block
// formats rows counts rows of 4x4 blocks, and pitch is the byte distance from one such row to the
// next, padding included.
struct FakeSubresource
{
    uint32_t width = 0, height = 0, rows = 0, pitch = 0;
    std::vector<uint8_t> bytes;
};

// One struct serves all kinds; kind tells which descriptor is filled in. Only views set resource,
// and they hold a reference on it. refs starts at 1 for the reference the creator receives.
struct FakeObject
{
    FakeKind kind;
    int refs = 1;
    D3D11TextureDesc texture;
    D3D11ViewDesc view;
    D3D11SamplerDesc sampler;
    FakeObject* resource = nullptr;
    uint64_t poolBytes = 0;
    std::string name;
    std::vector<FakeSubresource> subresources;
};

// The pointer is merely reinterpreted, so null stays null, and only handles that came from Obj may
// be passed in.
inline FakeObject* Fake(D3D11Object* object)
{
    return reinterpret_cast<FakeObject*>(object);
}
inline D3D11Object* Obj(FakeObject* object)
{
    return reinterpret_cast<D3D11Object*>(object);
}

// Bytes of a texel (or of a 4x4 block, with block set) of the formats tests use.
inline uint32_t FormatBytes(uint32_t format, bool& block)
{
    block = false;
    switch (format)
    {
    case 71:
    case 72:
        block = true;
        return 8;
    case 74:
    case 75:
    case 77:
    case 78:
        block = true;
        return 16;
    case 2:
    case 1:
    case 4:
        return 16;
    case 10:
    case 9:
    case 11:
    case 16:
    case 15:
        return 8;
    case 53:
    case 54:
    case 55:
    case 56:
        return 2;
    case 60:
    case 61:
    case 65:
        return 1;
    // Formats not listed count as 4 bytes per texel; the 28 used by MakeOutsideTexture lands here.
    default:
        return 4;
    }
}

struct CopyCall
{
    FakeObject* destination;
    uint32_t destinationSubresource;
    FakeObject* source;
    uint32_t sourceSubresource;
    bool hasBox;
    D3D11Box box;
};

struct UpdateCall
{
    FakeObject* destination;
    uint32_t subresource;
    bool hasBox;
    D3D11Box box;
    uint32_t rowPitch;
    uint32_t depthPitch;
    std::vector<uint8_t> firstRow;
};

// Also records UpdateTiles, which has no pool or range and leaves those members false, null or
// zero.
struct TileMappingCall
{
    FakeObject* texture;
    int x, y, mip;
    bool whole;
    FakeObject* pool;
    uint32_t rangeFlags;
    uint64_t offset;
    uint32_t flags;
};

struct TargetsCall
{
    std::vector<FakeObject*> targets;
    FakeObject* depth;
    int uavStart;
    std::vector<FakeObject*> uavs;
};

class RecordingApi : public D3D11ResourceApi
{
public:
    // Objects with references left (all kinds).
    int LiveCount() const
    {
        int n = 0;
        for (const auto& object : m_All)
            n += object->refs > 0;
        return n;
    }
    std::vector<FakeObject*> Live(FakeKind kind) const
    {
        std::vector<FakeObject*> out;
        for (const auto& object : m_All)
            if (object->refs > 0 && object->kind == kind)
                out.push_back(object.get());
        return out;
    }
    // Goes through CreateTexture, so the texture appears in textureDescs too and uses up a pending
    // failTextures failure, in which case the result is null. The caller owns the one reference.
    FakeObject* MakeOutsideTexture()
    {
        D3D11TextureDesc desc;
        desc.width = desc.height = 4;
        desc.format = 28;
        D3D11Object* texture = nullptr;
        CreateTexture(desc, &texture);
        return Fake(texture);
    }

    uint32_t AddRef(D3D11Object* object) override { return uint32_t(++Fake(object)->refs); }
    // Dropping the last reference of a view also drops the one it took on its resource. The test
    // is for exactly zero, so a surplus release, which takes refs from 0 to -1, is counted in
    // overReleases but does not release the resource a second time.
    uint32_t Release(D3D11Object* object) override
    {
        FakeObject* fake = Fake(object);
        if (fake->refs <= 0)
            ++overReleases;
        if (--fake->refs == 0 && fake->resource)
            Release(Obj(fake->resource));
        return uint32_t(std::max(fake->refs, 0));
    }
    void SetDebugName(D3D11Object* object, const char* name) override { Fake(object)->name = name; }

    int32_t CreateTexture(const D3D11TextureDesc& desc, D3D11Object** texture) override
    {
        // Recorded ahead of the failure check, so attempts that fail are listed as well.
        textureDescs.push_back(desc);
        if (failTextures > 0)
        {
            --failTextures;
            // Negative once signed, as failing HRESULTs are.
            return int32_t(0x80070057u);
        }
        FakeObject* object = New(kFakeTexture);
        object->texture = desc;
        const uint32_t slices = desc.dimension == 3 ? 1 : desc.arraySize;
        // Slices outside, levels inside gives the Direct3D order, index = level + slice *
        // mipLevels. With 3 levels, level 2 of slice 1 is subresource 5.
        for (uint32_t slice = 0; slice < slices; ++slice)
            for (uint32_t level = 0; level < desc.mipLevels; ++level)
            {
                FakeSubresource sub;
                // Levels never shrink below one texel: a width of 5 gives 5, 2, 1, 1.
                sub.width = std::max(desc.width >> level, 1u);
                sub.height = std::max(desc.height >> level, 1u);
                bool block;
                const uint32_t bytes = FormatBytes(desc.format, block);
                // Partial blocks count as whole ones, so a height of 6 makes (6 + 3) / 4 = 2 block
                // rows.
                sub.rows = block ? (sub.height + 3) / 4 : sub.height;
                // Row pitches padded as drivers do, so that row-by-row
                // copies are exercised.
                sub.pitch = (block ? (sub.width + 3) / 4 : sub.width) * bytes + pitchPadding;
                const uint32_t depth = desc.dimension == 3 ? std::max(desc.depth >> level, 1u) : 1u;
                // Other textures only get their layout, which keeps big ones cheap. The 0xEE fill
                // makes bytes that nobody has written stand out from zeros.
                if (desc.usage == d3d11api::kUsageStaging || keepBytes)
                    sub.bytes.assign(size_t(sub.pitch) * sub.rows * depth, 0xEE);
                object->subresources.push_back(std::move(sub));
            }
        *texture = Obj(object);
        return 0;
    }
    int32_t CreateView(D3D11Object* resource, const D3D11ViewDesc& desc, D3D11Object** view) override
    {
        if (failViews > 0)
        {
            --failViews;
            return int32_t(0x80070057u);
        }
        FakeObject* object = New(kFakeView);
        object->view = desc;
        object->resource = Fake(resource);
        // Keeps the resource alive for as long as the view, matched by the nested call in Release.
        AddRef(resource);
        *view = Obj(object);
        return 0;
    }
    int32_t CreateSamplerState(const D3D11SamplerDesc& desc, D3D11Object** sampler) override
    {
        FakeObject* object = New(kFakeSampler);
        object->sampler = desc;
        *sampler = Obj(object);
        return 0;
    }
    // Ignores the format. With maxSamples at 8, a count of 4 reports one quality level and 16
    // reports none.
    int32_t CheckMultisampleQualityLevels(uint32_t, uint32_t sampleCount, uint32_t* levels) override
    {
        *levels = sampleCount <= maxSamples ? 1 : 0;
        return 0;
    }
    // Returns a new reference that the caller has to release, as the Direct3D call does.
    D3D11Object* GetViewResource(D3D11Object* view) override
    {
        FakeObject* resource = Fake(view)->resource;
        if (!resource)
            return nullptr;
        AddRef(Obj(resource));
        return Obj(resource);
    }
    uint32_t GetResourceDimension(D3D11Object* resource) override
    {
        return Fake(resource)->texture.dimension == 3 ? 4 : 3;
    }

    int32_t Map(D3D11Object* resource, uint32_t subresource, uint32_t, D3D11MappedRows* rows) override
    {
        FakeObject* object = Fake(resource);
        if (failMaps > 0)
        {
            --failMaps;
            return int32_t(0x887A0001u);
        }
        // Only successful maps get here. An index out of range makes at() below throw instead of
        // returning an error.
        mapped.push_back({object, subresource});
        FakeSubresource& sub = object->subresources.at(subresource);
        rows->data = sub.bytes.data();
        rows->rowPitch = sub.pitch;
        rows->depthPitch = sub.pitch * sub.rows;
        return 0;
    }
    void Unmap(D3D11Object* resource, uint32_t subresource) override
    {
        ++unmaps;
        const std::vector<uint8_t>& bytes = Fake(resource)->subresources.at(subresource).bytes;
        // Takes a snapshot, because later writes to the subresource would change what a test sees.
        unmapped.emplace_back(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 16));
    }
    // Destination offset and box do not steer the byte move: it starts at the first row of both
    // subresources, and the box is just recorded.
    void CopySubresourceRegion(D3D11Object* destination, uint32_t destinationSubresource, uint32_t, uint32_t, uint32_t,
                               D3D11Object* source, uint32_t sourceSubresource, const D3D11Box* box) override
    {
        CopyCall call = {Fake(destination), destinationSubresource, Fake(source),
                         sourceSubresource, box != nullptr,         box ? *box : D3D11Box{}};
        copies.push_back(call);
        FakeSubresource& to = Fake(destination)->subresources.at(destinationSubresource);
        const FakeSubresource& from = Fake(source)->subresources.at(sourceSubresource);
        if (!to.bytes.empty() && !from.bytes.empty())
        {
            const uint32_t rows = std::min(to.rows, from.rows);
            // Leaves the padding at the row ends alone. Pitches of 40 and 72 with a padding of 8
            // move 32 bytes per row.
            const uint32_t rowBytes = std::min(to.pitch, from.pitch) - pitchPadding;
            for (uint32_t y = 0; y < rows; ++y)
                std::memcpy(&to.bytes[size_t(y) * to.pitch], &from.bytes[size_t(y) * from.pitch], rowBytes);
        }
    }
    void UpdateSubresource(D3D11Object* destination, uint32_t subresource, const D3D11Box* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch) override
    {
        UpdateCall call = {Fake(destination), subresource, box != nullptr, box ? *box : D3D11Box{}, rowPitch,
                           depthPitch,        {}};
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // Copied because the caller's memory need not outlive the call; data must hold at least
        // rowPitch bytes. The destination's own bytes are not changed.
        call.firstRow.assign(bytes, bytes + rowPitch);
        updates.push_back(std::move(call));
    }

    void SetShaderResource(int stage, int slot, D3D11Object* view) override
    {
        shaderResources.push_back({stage, slot, Fake(view)});
    }
    void SetSampler(int stage, int slot, D3D11Object* sampler) override
    {
        samplerBinds.push_back({stage, slot, Fake(sampler)});
    }
    // The arrays are copied element by element, with null entries kept, so slot positions can be
    // checked afterwards.
    void SetRenderTargets(int count, D3D11Object* const* targets, D3D11Object* depth, int uavStart, int uavCount,
                          D3D11Object* const* uavs) override
    {
        TargetsCall call;
        for (int i = 0; i < count; ++i)
            call.targets.push_back(Fake(targets[i]));
        call.depth = Fake(depth);
        call.uavStart = uavStart;
        for (int i = 0; i < uavCount; ++i)
            call.uavs.push_back(Fake(uavs[i]));
        targetCalls.push_back(std::move(call));
    }
    void GenerateMips(D3D11Object* view) override { generatedMips.push_back(Fake(view)); }
    void Flush() override { ++flushes; }

    int32_t CreateTilePool(uint64_t bytes, D3D11Object** pool) override
    {
        FakeObject* object = New(kFakePool);
        object->poolBytes = bytes;
        *pool = Obj(object);
        return 0;
    }
    int32_t ResizeTilePool(D3D11Object* pool, uint64_t bytes) override
    {
        Fake(pool)->poolBytes = bytes;
        ++poolResizes;
        return 0;
    }
    // The same answer for every texture, taken from the tiling field.
    D3D11ResourceTiling GetResourceTiling(D3D11Object*) override { return tiling; }
    int32_t UpdateTileMappings(D3D11Object* texture, int tileX, int tileY, int mip, bool wholeResource,
                               D3D11Object* pool, uint32_t rangeFlags, uint64_t poolOffset, uint32_t flags) override
    {
        tileMappings.push_back(
            {Fake(texture), tileX, tileY, mip, wholeResource, Fake(pool), rangeFlags, poolOffset, flags});
        return 0;
    }
    void UpdateTiles(D3D11Object* texture, int tileX, int tileY, int mip, const void* data) override
    {
        tileUpdates.push_back({Fake(texture), tileX, tileY, mip, false, nullptr, 0, 0, 0});
        // Only the first byte is kept, enough to tell which data arrived last.
        lastTileData = static_cast<const uint8_t*>(data)[0];
    }

    struct Bind
    {
        int stage, slot;
        FakeObject* object;
    };
    struct MapCall
    {
        FakeObject* resource;
        uint32_t subresource;
    };

    // Failure injection and behaviour.
    int failTextures = 0;
    // Number of upcoming calls that fail, one used up per call; zero means success.
    int failViews = 0;
    int failMaps = 0;
    uint32_t maxSamples = 8;
    // Set it before creating textures and leave it: pitches store the value of that moment, while
    // copies subtract the current one.
    uint32_t pitchPadding = 0;
    // Gives non-staging textures contents too, so that copies into them can be checked.
    bool keepBytes = false;
    D3D11ResourceTiling tiling = {128, 128, 1};

    int overReleases = 0;
    std::vector<D3D11TextureDesc> textureDescs;
    std::vector<MapCall> mapped;
    int unmaps = 0;
    // The first 16 bytes of each mapped subresource when it was unmapped.
    std::vector<std::vector<uint8_t>> unmapped;
    std::vector<CopyCall> copies;
    std::vector<UpdateCall> updates;
    std::vector<Bind> shaderResources;
    std::vector<Bind> samplerBinds;
    std::vector<TargetsCall> targetCalls;
    std::vector<FakeObject*> generatedMips;
    int poolResizes = 0;
    int flushes = 0;
    std::vector<TileMappingCall> tileMappings;
    std::vector<TileMappingCall> tileUpdates;
    uint8_t lastTileData = 0;

private:
    FakeObject* New(FakeKind kind)
    {
        m_All.push_back(std::make_unique<FakeObject>());
        m_All.back()->kind = kind;
        return m_All.back().get();
    }
    // Owns every object ever made. Holding them by pointer keeps their addresses stable while the
    // vector grows.
    std::vector<std::unique_ptr<FakeObject>> m_All;
};
} // namespace d3d11test
