#pragma once
// What the Direct3D 9 device stand-in asks of the Direct3D 11 layer, in
// plain types: D3D9.h lives in the Win32 stand-in's type world and D3D11.h
// in vkd3d's, and no source file meets both. D3D9Gpu.cpp implements it
// over the layer; D3D9Device.cpp calls it. Formats are DXGI_FORMAT values,
// state values Direct3D 11's (the device translates). One thread at a time,
// as the device is.

#include "Compat/D3D9/D3D9ShaderTranslator.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace d3d9_gpu
{
struct ImageDesc
{
    uint32_t format = 0; // DXGI_FORMAT of the resource
    uint32_t width = 1, height = 1, depth = 1, mips = 1, layers = 1, samples = 1;
    bool volume = false, cube = false;
    bool renderTarget = false, depthStencil = false, sampled = true;
    // Levels below the first are filtered from it (GenerateMips), before
    // the image is next sampled after the first changed.
    bool autoMips = false;
};

struct Box
{
    uint32_t left, top, front, right, bottom, back;
};

class Image;
class Buffer;
class Shader;

struct Target
{
    Image* image = nullptr;
    uint32_t sub = 0;
    bool srgb = false;
};

struct SamplerState
{
    uint32_t filter = 0; // D3D11_FILTER
    uint32_t addressU = 1, addressV = 1, addressW = 1;
    uint32_t maxAnisotropy = 1;
    float lodBias = 0.0f;
    float border[4] = {0, 0, 0, 0};
    float minLod = 0.0f;
    // A comparison sampler (the program compares a depth texture's depth
    // with its reference): the filter's comparison form, passing where the
    // reference is at most the depth.
    bool compare = false;
};

struct TextureBinding
{
    Image* image = nullptr;
    bool srgb = false;
    SamplerState sampler;
};

struct VertexElement
{
    const char* semantic;
    uint32_t index, format, slot, offset;
};

struct Stream
{
    Buffer* buffer = nullptr;
    uint32_t offset = 0, stride = 0;
};

// The register files as the translated programs read them: one constant
// buffer of 288 vectors, floats at 0, integers at 256, booleans at 272 (one
// per vector's x).
struct ConstantFiles
{
    float floats[256][4];
    int32_t ints[16][4];
    uint32_t bools[16][4];
};
static_assert(sizeof(ConstantFiles) == kD3D9ConstantBufferVectors * 16, "the translator's constant buffer layout");
static_assert(offsetof(ConstantFiles, ints) == kD3D9IntegerConstantBase * 16 &&
                  offsetof(ConstantFiles, bools) == kD3D9BoolConstantBase * 16,
              "the translator's constant buffer layout");

struct DrawState
{
    Target colors[4];
    Target depth;
    float viewport[6] = {0, 0, 1, 1, 0, 1}; // x, y, width, height, min z, max z
    int32_t scissor[4] = {0, 0, 0, 0};      // left, top, right, bottom
    // Direct3D 11 descriptions in bytes: blend, depth-stencil, rasterizer.
    bool blendEnable = false;
    uint32_t srcBlend = 2, destBlend = 1, blendOp = 1, srcBlendAlpha = 2, destBlendAlpha = 1, blendOpAlpha = 1;
    uint32_t writeMask[4] = {15, 15, 15, 15};
    float blendFactor[4] = {1, 1, 1, 1};
    bool depthEnable = false, depthWrite = true;
    uint32_t depthFunc = 4;
    bool stencilEnable = false;
    uint32_t stencilRead = 0xFF, stencilWrite = 0xFF, stencilRef = 0;
    uint32_t frontOps[4] = {1, 1, 1, 8}; // fail, depth fail, pass, function
    uint32_t backOps[4] = {1, 1, 1, 8};
    uint32_t fill = 3, cull = 1;
    int32_t depthBias = 0;
    float slopeBias = 0.0f;
    bool scissorEnable = false;
    Shader* vs = nullptr;
    Shader* ps = nullptr;
    std::vector<VertexElement> elements;
    Stream streams[16];
    Buffer* indices = nullptr;
    uint32_t indexFormat = 57; // DXGI_FORMAT_R16_UINT
    uint32_t topology = 4;
    TextureBinding psTextures[16];
    TextureBinding vsTextures[4];
    const ConstantFiles* vsConstants = nullptr;
    const ConstantFiles* psConstants = nullptr;
    bool vsConstantsChanged = true, psConstantsChanged = true;
};

enum QueryKind : int
{
    kEventQuery = 0,
    kOcclusionQuery = 1,
    kTimestampQuery = 2,
    kDisjointQuery = 3,
};

class Gpu
{
public:
    // The layer's device on the first adapter; null with `error`.
    static std::unique_ptr<Gpu> Create(std::string* error);
    virtual ~Gpu() = default;

    virtual Image* CreateImage(const ImageDesc& desc, std::string* error) = 0;
    virtual void DestroyImage(Image* image) = 0;
    virtual const ImageDesc& Describe(const Image* image) const = 0;
    // Rows of `rowPitch`, slices of `slicePitch`, of the box of subresource `sub`.
    virtual bool Write(Image* image, uint32_t sub, const Box& box, const void* data, uint32_t rowPitch,
                       uint32_t slicePitch) = 0;
    virtual bool Read(Image* image, uint32_t sub, const Box& box, void* data, uint32_t rowPitch,
                      uint32_t slicePitch) = 0;
    // A region between images of one format (a resolve when only the source has samples).
    virtual bool Copy(Image* dst, uint32_t dstSub, uint32_t x, uint32_t y, Image* src, uint32_t srcSub,
                      const Box& box) = 0;
    virtual bool ClearColor(const Target& target, const float rgba[4]) = 0;
    // The levels below the first of an autoMips image, filtered from it.
    virtual bool GenerateMips(Image* image) = 0;
    // The whole depth surface, or the area (left, top, right, bottom) of it.
    virtual bool ClearDepth(Image* image, bool depth, bool stencil, float z, uint8_t s, const Box* area = nullptr) = 0;

    virtual Buffer* CreateBuffer(uint32_t size, bool index) = 0;
    virtual void DestroyBuffer(Buffer* buffer) = 0;
    virtual bool WriteBuffer(Buffer* buffer, uint32_t offset, const void* data, uint32_t size) = 0;

    // A DXBC container of the vertex (true) or pixel stage.
    virtual Shader* CreateShader(bool vertex, const void* dxbc, size_t size, std::string* error) = 0;
    virtual void DestroyShader(Shader* shader) = 0;

    // False with `error` when the state cannot be drawn (nothing is drawn).
    virtual bool Draw(const DrawState& state, uint32_t count, uint32_t start, int32_t baseVertex, bool indexed,
                      std::string* error) = 0;

    // Queries (a QueryKind): event (finished with the work before it),
    // occlusion (samples passed), timestamp (the GPU's clock when reached)
    // and disjoint (between its begin and end: the clock's frequency, and
    // whether it stayed steady).
    virtual int CreateQuery(int kind) = 0;
    virtual void DestroyQuery(int query) = 0;
    virtual void BeginQuery(int query) = 0;
    virtual void EndQuery(int query) = 0;
    // 1 done (with `value`: the samples, the timestamp or the frequency; and
    // `disjoint` of a disjoint query), 0 not yet, -1 failed.
    virtual int QueryResult(int query, bool flush, uint64_t* value, bool* disjoint = nullptr) = 0;
    virtual void Flush() = 0;
    // Shows subresource 0 of `image` (a 4-byte colour format, any sample
    // count) on the X11 window `window` of the Xlib connection `display`,
    // through a swap chain of the layer made at the image's size on first
    // use and again when the size changes; false with `error` when it
    // cannot be (a window that is gone).
    virtual bool PresentToWindow(Image* image, void* display, unsigned long window, uint32_t syncInterval,
                                 std::string* error) = 0;
    // Lets every window's chain go (a reset, the device's end).
    virtual void ReleaseWindows() = 0;
    virtual void WaitIdle() = 0;
};

// The name of the layer's adapter (the Vulkan device's), empty without one.
std::string LayerAdapterName();

// Bytes of a block (texel for uncompressed formats) and the block edge (1 or 4); false for unknown formats.
bool FormatLayout(uint32_t dxgiFormat, uint32_t* blockBytes, uint32_t* blockEdge);
} // namespace d3d9_gpu
