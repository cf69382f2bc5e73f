#pragma once
// The Direct3D 11 back-end's texture store: one record per texture ID in the
// shared texture ID map, the sampler-state cache and the per-stage sampler
// slots, the staging textures of uploads, the compute buffers by ID and the
// tile pools of sparse textures.
//
// The store reaches Direct3D 11 through D3D11ResourceApi, the few device and
// immediate-context calls it makes, with the API's own enumeration values;
// the back-end hands in the one over the device, tests a recording one.
// Objects behind the API are counted: the store holds one reference on what
// it owns and releases it. Used only by the thread that owns the device.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// An object of the Direct3D 11 API: resource, view, sampler state or buffer.
struct D3D11Object;

// The values of the API's enumerations that the store uses.
namespace d3d11api
{
constexpr uint32_t kFormatUnknown = 0;
constexpr uint32_t kFormatR32G32B32A32Float = 2;
constexpr uint32_t kFormatR16G16B16A16Float = 10;
constexpr uint32_t kFormatR10G10B10A2Unorm = 24;
constexpr uint32_t kFormatR8G8B8A8Typeless = 27;
constexpr uint32_t kFormatR8G8B8A8Unorm = 28;
constexpr uint32_t kFormatR8G8B8A8UnormSrgb = 29;
constexpr uint32_t kFormatR32Float = 41;
constexpr uint32_t kFormatR24G8Typeless = 44;
constexpr uint32_t kFormatD24UnormS8Uint = 45;
constexpr uint32_t kFormatR24UnormX8Typeless = 46;
constexpr uint32_t kFormatR16Typeless = 53;
constexpr uint32_t kFormatD16Unorm = 55;
constexpr uint32_t kFormatR16Unorm = 56;
constexpr uint32_t kFormatA8Unorm = 65;
constexpr uint32_t kFormatBC1Unorm = 71;
constexpr uint32_t kFormatBC1UnormSrgb = 72;
constexpr uint32_t kFormatBC2Unorm = 74;
constexpr uint32_t kFormatBC2UnormSrgb = 75;
constexpr uint32_t kFormatBC3Unorm = 77;
constexpr uint32_t kFormatBC3UnormSrgb = 78;
constexpr uint32_t kFormatB8G8R8A8Unorm = 87;
constexpr uint32_t kFormatB8G8R8A8UnormSrgb = 91;

constexpr uint32_t kUsageDefault = 0;
constexpr uint32_t kUsageStaging = 3;
constexpr uint32_t kBindShaderResource = 0x8;
constexpr uint32_t kBindRenderTarget = 0x20;
constexpr uint32_t kBindDepthStencil = 0x40;
constexpr uint32_t kBindUnorderedAccess = 0x80;
constexpr uint32_t kCpuAccessWrite = 0x10000;
constexpr uint32_t kCpuAccessRead = 0x20000;
constexpr uint32_t kMiscGenerateMips = 0x1;
constexpr uint32_t kMiscTextureCube = 0x4;
constexpr uint32_t kMiscGdiCompatible = 0x200;
constexpr uint32_t kMiscTilePool = 0x20000;
constexpr uint32_t kMiscTiled = 0x40000;
constexpr uint32_t kMapRead = 1;
constexpr uint32_t kMapWrite = 2;

constexpr uint32_t kFilterMinMagMipPoint = 0;
constexpr uint32_t kFilterMinMagLinearMipPoint = 0x14;
constexpr uint32_t kFilterMinMagMipLinear = 0x15;
constexpr uint32_t kFilterAnisotropic = 0x55;
constexpr uint32_t kFilterComparisonMinMagMipPoint = 0x80;
constexpr uint32_t kFilterComparisonMinMagLinearMipPoint = 0x94;
constexpr uint32_t kAddressWrap = 1;
constexpr uint32_t kAddressClamp = 3;
constexpr uint32_t kComparisonLess = 2;
constexpr uint32_t kComparisonLessEqual = 4;

constexpr uint32_t kTileRangeNull = 1;
constexpr uint32_t kTileRangeReuseSingleTile = 4;
constexpr uint32_t kTileMappingNoOverwrite = 1;

// View dimensions, one numbering per view kind as in the API.
constexpr uint32_t kSrvTexture2D = 4;
constexpr uint32_t kSrvTexture2DMS = 6;
constexpr uint32_t kSrvTexture2DMSArray = 7;
constexpr uint32_t kSrvTexture3D = 8;
constexpr uint32_t kSrvTextureCube = 9;
constexpr uint32_t kRtvTexture2D = 4;
constexpr uint32_t kRtvTexture2DArray = 5;
constexpr uint32_t kRtvTexture2DMS = 6;
constexpr uint32_t kRtvTexture2DMSArray = 7;
constexpr uint32_t kRtvTexture3D = 8;
constexpr uint32_t kDsvTexture2D = 3;
constexpr uint32_t kDsvTexture2DMS = 5;
constexpr uint32_t kUavTexture2D = 4;
constexpr uint32_t kUavTexture3D = 8;
} // namespace d3d11api

// D3D11_TEXTURE2D_DESC and D3D11_TEXTURE3D_DESC in one: 2D textures use the
// array size, volumes the depth.
struct D3D11TextureDesc
{
    int dimension = 2; // 2 or 3
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t arraySize = 1;
    uint32_t mipLevels = 1;
    uint32_t format = 0;
    uint32_t sampleCount = 1;
    uint32_t usage = d3d11api::kUsageDefault;
    uint32_t bindFlags = 0;
    uint32_t cpuAccess = 0;
    uint32_t miscFlags = 0;
};

enum D3D11ViewKind
{
    kD3D11ShaderResourceView,
    kD3D11RenderTargetView,
    kD3D11DepthStencilView,
    kD3D11UnorderedAccessView,
};

// A view's format, dimension and subresource range (mips from mostDetailedMip,
// or the one mip of a target view; array slices from firstSlice).
struct D3D11ViewDesc
{
    D3D11ViewKind kind = kD3D11ShaderResourceView;
    uint32_t format = 0;
    uint32_t dimension = 0;
    uint32_t mip = 0;
    uint32_t mipLevels = 1;
    uint32_t firstSlice = 0;
    uint32_t sliceCount = 1;
};

// D3D11_SAMPLER_DESC.
struct D3D11SamplerDesc
{
    uint32_t filter = 0;
    uint32_t addressU = 0;
    uint32_t addressV = 0;
    uint32_t addressW = 0;
    float mipLODBias = 0.0f;
    uint32_t maxAnisotropy = 0;
    uint32_t comparisonFunc = 0;
    float borderColor[4] = {0, 0, 0, 0};
    float minLOD = 0.0f;
    float maxLOD = 0.0f;
};

struct D3D11MappedRows
{
    uint8_t* data = nullptr;
    uint32_t rowPitch = 0;
    uint32_t depthPitch = 0;
};

struct D3D11Box
{
    uint32_t left, top, front, right, bottom, back;
};

// A tiled texture's standard tile shape and its packed mips.
struct D3D11ResourceTiling
{
    uint32_t tileWidth = 1;
    uint32_t tileHeight = 1;
    uint32_t standardMipCount = 0;
};

// The device calls of the texture parts of the back-end. HRESULT values as
// the API gives them (negative: failure).
class D3D11ResourceApi
{
public:
    virtual ~D3D11ResourceApi() = default;

    virtual uint32_t AddRef(D3D11Object* object) = 0;
    virtual uint32_t Release(D3D11Object* object) = 0;
    virtual void SetDebugName(D3D11Object* object, const char* name) = 0;

    virtual int32_t CreateTexture(const D3D11TextureDesc& desc, D3D11Object** texture) = 0;
    virtual int32_t CreateView(D3D11Object* resource, const D3D11ViewDesc& desc, D3D11Object** view) = 0;
    virtual int32_t CreateSamplerState(const D3D11SamplerDesc& desc, D3D11Object** sampler) = 0;
    virtual int32_t CheckMultisampleQualityLevels(uint32_t format, uint32_t sampleCount, uint32_t* levels) = 0;
    // The resource behind a view (one reference taken), its dimension
    // (D3D11_RESOURCE_DIMENSION: 3 for 2D) and whether it is a 2D texture.
    virtual D3D11Object* GetViewResource(D3D11Object* view) = 0;
    virtual uint32_t GetResourceDimension(D3D11Object* resource) = 0;

    virtual int32_t Map(D3D11Object* resource, uint32_t subresource, uint32_t mapType, D3D11MappedRows* rows) = 0;
    virtual void Unmap(D3D11Object* resource, uint32_t subresource) = 0;
    virtual void CopySubresourceRegion(D3D11Object* destination, uint32_t destinationSubresource, uint32_t x,
                                       uint32_t y, uint32_t z, D3D11Object* source, uint32_t sourceSubresource,
                                       const D3D11Box* box) = 0;
    virtual void UpdateSubresource(D3D11Object* destination, uint32_t subresource, const D3D11Box* box,
                                   const void* data, uint32_t rowPitch, uint32_t depthPitch) = 0;

    // Shader stages 1 to 5 (vertex, pixel, geometry, hull, domain); 0 is
    // compute.
    virtual void SetShaderResource(int stage, int slot, D3D11Object* view) = 0;
    virtual void SetSampler(int stage, int slot, D3D11Object* sampler) = 0;
    virtual void SetRenderTargets(int count, D3D11Object* const* targets, D3D11Object* depth, int uavStart,
                                  int uavCount, D3D11Object* const* uavs) = 0;
    virtual void GenerateMips(D3D11Object* view) = 0;
    // Hands the recorded work to the device without waiting for it.
    virtual void Flush() = 0;

    // Tiled resources (ID3D11Device2, ID3D11DeviceContext2).
    virtual int32_t CreateTilePool(uint64_t bytes, D3D11Object** pool) = 0;
    virtual int32_t ResizeTilePool(D3D11Object* pool, uint64_t bytes) = 0;
    virtual D3D11ResourceTiling GetResourceTiling(D3D11Object* texture) = 0;
    // A whole-resource mapping (tile < 0) or of one tile at (x, y, mip); one
    // range with the range flags at the pool offset.
    virtual int32_t UpdateTileMappings(D3D11Object* texture, int tileX, int tileY, int mip, bool wholeResource,
                                       D3D11Object* pool, uint32_t rangeFlags, uint64_t poolOffset, uint32_t flags) = 0;
    virtual void UpdateTiles(D3D11Object* texture, int tileX, int tileY, int mip, const void* data) = 0;
};

// The sampler a texture asks for; compared bytewise.
struct SamplerKeyD3D11
{
    float m_MipBias;
    uint8_t m_Filter;     // 0 point, 1 bilinear, 2 trilinear
    uint8_t m_Wrap;       // 0 repeat, 1 clamp
    uint8_t m_AnisoLevel; //
    uint8_t m_Flags;      // bit 0 mips, bit 1 comparison, bit 2 raw depth
};
static_assert(sizeof(SamplerKeyD3D11) == 8, "SamplerKeyD3D11 is compared bytewise");
bool operator<(const SamplerKeyD3D11& a, const SamplerKeyD3D11& b);
bool operator==(const SamplerKeyD3D11& a, const SamplerKeyD3D11& b);

enum
{
    kSamplerKeyHasMips = 1,
    kSamplerKeyComparison = 2,
    kSamplerKeyRawDepth = 4,
};

struct TextureRecordD3D11
{
    D3D11Object* m_Texture;
    D3D11Object* m_ShaderResourceView;
    D3D11Object* m_UnorderedAccessView;
    SamplerKeyD3D11 m_Sampler;
    // Whether the record holds a reference on the texture and view (created
    // or adopted textures) or not (render surfaces own theirs).
    bool m_Owned;
    // What an upload made: dimension (2, 3 or 4 for cube), size, levels and
    // the texture's DXGI format, so that a later upload of the ID in another
    // shape makes a new texture.
    uint8_t m_Dimension;
    uint32_t m_Width;
    uint32_t m_Height;
    uint32_t m_Depth;
    uint32_t m_MipCount;
    uint32_t m_Format;
};

// Blocks of 255 record slots in a singly linked list; a free slot's first
// byte holds the next free slot. Blocks are freed only with the pool.
class TextureRecordPool
{
public:
    static const int kSlotsPerBlock = 255;

    TextureRecordPool() = default;
    ~TextureRecordPool();
    TextureRecordPool(const TextureRecordPool&) = delete;
    TextureRecordPool& operator=(const TextureRecordPool&) = delete;

    TextureRecordD3D11* Allocate();
    // Null is ignored.
    void Free(TextureRecordD3D11* record);

    int GetBlockCount() const;
    // The block (0 the first) a record lives in, or -1.
    int FindBlockIndex(const TextureRecordD3D11* record) const;

private:
    struct Block;
    Block* FindBlock(const TextureRecordD3D11* record) const;

    Block* m_Head = nullptr;
    Block* m_AllocateFrom = nullptr;
    Block* m_LastFreedInto = nullptr;
};

// The process-wide pool, made by the static start-up registry.
TextureRecordPool& GetTextureRecordPoolD3D11();

// A compute buffer known by ID.
struct ComputeBufferD3D11
{
    D3D11Object* buffer = nullptr;
    D3D11Object* view = nullptr;
    D3D11Object* unorderedView = nullptr;
};

// The device capabilities the store reads (from GraphicsCaps; the device
// level, 0 = 9.1 ... 5 = 11.0, is read there as the format tables do, and
// so are the caps of the decompression rule every back-end shares).
struct D3D11TextureLimits
{
    int maxTextureSize = 16384;
    int maxCubeMapSize = 16384;
    bool noCubeMipMaps = false;
    bool noVolumeMipMaps = false;
    bool supportsRenderTextures = true;
    bool supportsRenderTextureFormat[22] = {true, true, true, true, false, false, false, false, true, false, true,
                                            true, true, true, true, true,  true,  true,  true,  true, true,  false};
};

struct GraphicsCaps;
// The limits of a filled capabilities record: cube and volume mips from the
// broken-mip flags, render textures always (every Direct3D 11 level has them).
D3D11TextureLimits MakeTextureLimitsD3D11(const GraphicsCaps& caps);

struct TilePoolD3D11;

class TextureStoreD3D11
{
public:
    TextureStoreD3D11(D3D11ResourceApi& api, const D3D11TextureLimits& limits);
    ~TextureStoreD3D11();
    TextureStoreD3D11(const TextureStoreD3D11&) = delete;
    TextureStoreD3D11& operator=(const TextureStoreD3D11&) = delete;

    D3D11ResourceApi& GetApi() { return m_Api; }
    static int GetDeviceLevel();
    const D3D11TextureLimits& GetLimits() const { return m_Limits; }
    void SetLimits(const D3D11TextureLimits& limits) { m_Limits = limits; }

    // Records. A record added here does not own its objects (render
    // surfaces); uploads and adoption make owning ones.
    void AddTexture(TextureID id, D3D11Object* texture, D3D11Object* view, D3D11Object* unorderedView, bool comparison);
    void RemoveTexture(TextureID id);
    void DeleteTexture(TextureID id);
    TextureRecordD3D11* FindRecord(TextureID id) const;
    // Records this store put in the map and has not removed.
    size_t GetRecordCount() const { return m_Ids.size(); }

    void SetTextureParams(TextureID id, int filter, int wrap, int anisoLevel, float mipBias, bool hasMipMap,
                          int shadowSamplingMode);

    // Samplers (D3D11Samplers.cpp).
    D3D11Object* GetSamplerState(const SamplerKeyD3D11& key);
    D3D11Object* GetBuiltinSampler(int kind);
    size_t GetSamplerCount() const { return m_Samplers.size(); }
    // Binds the texture's view and sampler to a stage; false when the ID has
    // no record, or the texture is the first bound colour target's and has
    // no unordered access view.
    bool SetTexture(int stage, int textureSlot, int samplerSlot, TextureID id);
    void ResetSamplerSlots();
    // The texture the first bound colour target shows (render targets).
    void SetActiveColorTexture(D3D11Object* texture) { m_ActiveColorTexture = texture; }

    // Textures a native plug-in owns: the record holds one reference on the
    // view and the texture until it is unregistered.
    bool RegisterNativeTexture(TextureID id, D3D11Object* view);
    bool UpdateNativeTexture(TextureID id, D3D11Object* view);
    void UnregisterNativeTexture(TextureID id);

    void AddComputeBuffer(ComputeBufferID id, D3D11Object* buffer, D3D11Object* view, D3D11Object* unorderedView);
    void RemoveComputeBuffer(ComputeBufferID id);
    const ComputeBufferD3D11* FindComputeBuffer(ComputeBufferID id) const;

    // Uploads (D3D11TextureUpload.cpp): the data is dataSize bytes; data that
    // is too short for the size, mips and format is refused with a message.
    void UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t dataSize, int width, int height,
                         int format, int mipCount, uint32_t uploadFlags, int usageMode, int colorSpace);
    void UploadTextureCube(TextureID id, const uint8_t* data, size_t dataSize, size_t faceDataSize, int edge,
                           int format, int mipCount, int colorSpace);
    void UploadTexture3D(TextureID id, const uint8_t* data, size_t dataSize, int width, int height, int depth,
                         int format, int mipCount);
    void UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t dataSize, int mip, int x, int y, int width,
                                int height, int format);
    // Staging textures made, all keys and ring places.
    size_t GetStagingTextureCount() const;
    // Each staging key holds up to this many textures, used in turn, so that
    // writing one does not wait for the copy out of the one written last.
    static const int kStagingRing = 3;

    // Sparse textures (D3D11TilePools.cpp); (1, 1) when nothing was made.
    void CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount, int colorSpace,
                             int& tileWidth, int& tileHeight);
    void UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data, size_t dataSize,
                                 int rowPitch);
    void CreateTilePool(TextureID id, D3D11Object* texture, int format, uint32_t uploadFormat, int& tileWidth,
                        int& tileHeight);
    void RemoveTilePool(TextureID id, D3D11Object* texture);
    void ClearTilePools();
    const TilePoolD3D11* FindTilePool(TextureID id) const;

    void ReleaseAll();

private:
    struct UploadFormats;
    void StoreRecord(TextureID id, TextureRecordD3D11* record);
    void ReleaseRecordObjects(TextureRecordD3D11* record);
    D3D11Object* CreateSampler(const SamplerKeyD3D11& key);
    // What the creation of a texture prints and names: its kind ("2D",
    // "Cube", "3D"), its size in the creation failure, and in the texture's
    // and in the view's debug name.
    struct NewTextureTexts
    {
        const char* kind;
        const char* size;
        const char* dims;
        const char* viewDims;
    };
    // Creates the texture and a shader resource view over all its levels in
    // its format (each named; a failure printed, leaving that object null)
    // and stores a record of them under the ID, even when creation failed.
    TextureRecordD3D11* CreateTextureRecord(TextureID id, const D3D11TextureDesc& desc, uint32_t viewDimension,
                                            uint8_t recordDimension, const NewTextureTexts& texts);
    bool UploadMipThroughStaging(const uint8_t* data, int format, int width, int height, bool decompress,
                                 D3D11Object* target, uint32_t stagingFormat, int usageMode, int colorSpace,
                                 bool gdiCompatible, uint32_t subresource);
    D3D11Object* FindOrCreateStaging(uint32_t width, uint32_t height, uint32_t format, uint32_t levels, int mipWidth,
                                     int mipHeight);

    D3D11ResourceApi& m_Api;
    D3D11TextureLimits m_Limits;
    std::map<TextureID, bool> m_Ids;
    std::map<SamplerKeyD3D11, D3D11Object*> m_Samplers;
    D3D11Object* m_BoundSamplers[6][32] = {};
    struct StagingRing
    {
        D3D11Object* textures[kStagingRing] = {};
        int next = 0;
    };
    std::map<uint64_t, StagingRing> m_Staging;
    std::map<ComputeBufferID, ComputeBufferD3D11> m_ComputeBuffers;
    std::map<TextureID, TilePoolD3D11*> m_TilePools;
    D3D11Object* m_ActiveColorTexture = nullptr;
};
