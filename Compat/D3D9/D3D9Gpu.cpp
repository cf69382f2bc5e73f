// The Direct3D 9 device stand-in's resources and draws over the Direct3D 11
// layer (Compat/D3D11): images are the layer's textures, buffers its
// buffers, programs its DXBC programs; reads go through staging textures.
#include "Compat/D3D9/D3D9Gpu.h"

#include "Compat/D3D11/D3D11.h"
#include "Compat/D3D11/D3D11SwapChain.h"
#include "Tools/DxbcAssembler/DxbcAssembler.h"

#include <cstring>
#include <map>
#include <strings.h>

namespace d3d9_gpu
{
// A texture together with the views made of it so far. Nothing is released by a destructor:
// DestroyImage releases the views and the resource, so deleting an Image directly would leak both.
class Image
{
public:
    ImageDesc desc;
    ID3D11Resource* resource = nullptr;
    // May be the typeless relative of desc.format. Read gives its resolve and staging textures
    // this same format, because a copy needs formats of one family on both sides.
    DXGI_FORMAT resourceFormat = DXGI_FORMAT_UNKNOWN;
    // The kind sits from bit 40 up (1 render target, 2 depth, 3 sampled), sRGB in bit 32 and the
    // subresource in the low 32 bits. An sRGB target view of subresource 5 has the key
    // 0x10100000005. Rtv, Dsv and Srv cast what they find without a check, so a new kind of view
    // needs a number of its own.
    std::map<uint64_t, ID3D11View*> views; // keyed by kind, subresource and sRGB
    // An autoMips image's first level changed since its levels were filtered.
    bool mipsStale = false;
};
class Buffer
{
public:
    ID3D11Buffer* buffer = nullptr;
    // The size asked for, not the rounded size of the layer's buffer; WriteBuffer checks its range
    // against this one.
    uint32_t size = 0;
};
// An input a vertex program reads, from its input signature.
struct ProgramInput
{
    // Layout hands this string's characters to the layer, so the Shader that owns it has to
    // outlive that call.
    std::string semantic;
    uint32_t index = 0;
    // The second flag is set only together with the first. Layout picks a float, unsigned or
    // signed default from the pair.
    bool integer = false, signedInteger = false;
};
class Shader
{
public:
    // Counted up from 1 and not given out twice; 0 means that no program of this class is bound.
    // Layout keys begin with it.
    uint64_t id = 0;
    bool vertex = true;
    // Kept after creation because Layout needs the input signature each time it makes an input
    // layout, which happens at draw time.
    std::vector<uint8_t> code;
    // A vertex or a pixel shader, by the flag above. Draw casts it by the role the program is
    // passed in and does not look at the flag, so a program must be used in the stage it was
    // created for.
    ID3D11DeviceChild* object = nullptr;
    std::vector<ProgramInput> inputs; // vertex programs only
};

// Gives the bytes of one block and the edge of that block in texels; plain formats count as blocks
// of 1 x 1. A BC1 image 64 texels wide has 64 / 4 = 16 blocks of 8 bytes, or 128 bytes a row. sRGB
// and typeless formats are not listed, so callers pass the image's desc.format and not its
// resourceFormat.
bool FormatLayout(uint32_t dxgiFormat, uint32_t* blockBytes, uint32_t* blockEdge)
{
    uint32_t bytes = 0, edge = 1;
    switch (static_cast<DXGI_FORMAT>(dxgiFormat))
    {
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        bytes = 16;
        break;
    case DXGI_FORMAT_R16G16B16A16_FLOAT:
    case DXGI_FORMAT_R16G16B16A16_UNORM:
    case DXGI_FORMAT_R32G32_FLOAT:
        bytes = 8;
        break;
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_R10G10B10A2_UNORM:
    case DXGI_FORMAT_R16G16_FLOAT:
    case DXGI_FORMAT_R16G16_UNORM:
    case DXGI_FORMAT_R32_FLOAT:
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
    case DXGI_FORMAT_D32_FLOAT:
    case DXGI_FORMAT_R32_UINT:
        bytes = 4;
        break;
    case DXGI_FORMAT_B5G6R5_UNORM:
    case DXGI_FORMAT_B5G5R5A1_UNORM:
    case DXGI_FORMAT_B4G4R4A4_UNORM:
    case DXGI_FORMAT_R8G8_UNORM:
    case DXGI_FORMAT_R16_UNORM:
    case DXGI_FORMAT_R16_FLOAT:
    case DXGI_FORMAT_D16_UNORM:
    case DXGI_FORMAT_R16_UINT:
        bytes = 2;
        break;
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_A8_UNORM:
        bytes = 1;
        break;
    case DXGI_FORMAT_BC1_UNORM:
        bytes = 8;
        edge = 4;
        break;
    case DXGI_FORMAT_BC2_UNORM:
    case DXGI_FORMAT_BC3_UNORM:
        bytes = 16;
        edge = 4;
        break;
    default:
        // Both outputs are left as they were, so a caller that ignores the result works on with
        // the values it set beforehand, as Read does.
        return false;
    }
    *blockBytes = bytes;
    *blockEdge = edge;
    return true;
}

namespace
{
// Copied byte by byte because offsets inside a container come from its data and need not be
// aligned for a direct 32-bit read.
uint32_t ReadWord(const uint8_t* at)
{
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

// The inputs of a DXBC container's input signature ("ISGN"), without the
// ones the device makes itself (system values); empty when there is none.
std::vector<ProgramInput> ReadProgramInputs(const uint8_t* code, size_t size)
{
    std::vector<ProgramInput> inputs;
    // The header takes 32 bytes, the last four of them the chunk count. The subtractions of 32 and
    // 8 from size below rely on this check to stay above zero.
    if (size < 32 || std::memcmp(code, "DXBC", 4) != 0)
        return inputs;
    // The count is compared with how many offsets fit after the header, by division, so that a
    // huge count cannot overflow a product. A container of 52 bytes has room for (52 - 32) / 4 = 5
    // offsets.
    const uint32_t chunks = ReadWord(code + 28);
    if (chunks > (size - 32) / 4)
        return inputs;
    for (uint32_t c = 0; c < chunks; ++c)
    {
        // Offsets count from the container's start. Eight bytes must remain there for the chunk's
        // tag and its length before either is read.
        const uint32_t at = ReadWord(code + 32 + 4 * c);
        if (at > size - 8 || std::memcmp(code + at, "ISGN", 4) != 0)
            continue;
        // The length excludes the tag and itself. The chunk has to lie inside the container and
        // hold at least the two words read next.
        const uint32_t bytes = ReadWord(code + at + 4);
        if (bytes > size - at - 8 || bytes < 8)
            return inputs;
        const uint8_t* chunk = code + at + 8;
        // The number of elements and the offset of the first. That offset, like the name offsets
        // further down, counts from the chunk's data and not from the container.
        const uint32_t count = ReadWord(chunk), first = ReadWord(chunk + 4);
        // An element takes 24 bytes. The division again keeps a large count from overflowing: 100
        // bytes with the first element at 8 hold (100 - 8) / 24 = 3 elements.
        if (first > bytes || count > (bytes - first) / 24)
            return inputs;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* element = chunk + first + 24 * i;
            // The words of an element used here are the name's offset at 0, the semantic index at
            // 4, the system value at 8 and the component type at 12.
            const uint32_t name = ReadWord(element), systemValue = ReadWord(element + 8), type = ReadWord(element + 12);
            // System values come from the device and not from a vertex buffer, so a default
            // element for one would be wrong. A name that starts outside the chunk drops just this
            // element.
            if (systemValue != 0 || name >= bytes)
                continue;
            const char* text = reinterpret_cast<const char*>(chunk + name);
            ProgramInput input;
            // The length is bounded by the chunk's end, so a name without a terminator is cut
            // there instead of being read beyond it.
            input.semantic.assign(text, strnlen(text, bytes - name));
            input.index = ReadWord(element + 4);
            input.integer = type == 1 || type == 2; // uint, sint
            input.signedInteger = type == 2;
            inputs.push_back(std::move(input));
        }
        // Only the first input signature counts; the chunks after it are not looked at.
        break;
    }
    return inputs;
}

// Direct3D 9 gives a vertex program's input that the declaration leaves
// out (0, 0, 0, 1): the elements for those read one vertex of that value
// from a slot past Direct3D 9's sixteen streams, with a stride of 0.
constexpr UINT kDefaultInputSlot = 16;
const float kDefaultInputFloats[4] = {0.0f, 0.0f, 0.0f, 1.0f};
// Integer inputs get a set of their own because the vertex fetch does not convert: the bits of the
// float 1.0 would arrive as 0x3F800000 instead of 1.
const uint32_t kDefaultInputIntegers[4] = {0, 0, 0, 1};

// Takes the pointer by reference and clears it, so a second call on the same pointer does nothing.
template <typename T> void SafeRelease(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// Formats a result for error messages, such as 0x80070057. Ten characters and the terminator fit
// the array.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The resource format that lets both plain and sRGB views (colour) or
// depth and sampled views (depth) be made.
DXGI_FORMAT ResourceFormat(const ImageDesc& desc)
{
    // The formats compared below are the ones the image was described with; views name their own
    // typed format later.
    const DXGI_FORMAT format = static_cast<DXGI_FORMAT>(desc.format);
    // Multisampled images stay typed: lavapipe's resolves of typeless ones fail.
    if (desc.samples > 1)
        return format;
    // Typeless, so that Rtv and Srv can make either the plain or the sRGB view, whichever
    // SampledFormat names.
    if (format == DXGI_FORMAT_B8G8R8A8_UNORM)
        return DXGI_FORMAT_B8G8R8A8_TYPELESS;
    if (format == DXGI_FORMAT_R8G8B8A8_UNORM)
        return DXGI_FORMAT_R8G8B8A8_TYPELESS;
    // The same texture needs a depth view for drawing and a colour-like view for sampling. A D24S8
    // image becomes R24G8: Dsv then views it as D24S8 and Srv as R24_UNORM_X8. A depth image that
    // is not sampled keeps its typed format.
    if (desc.depthStencil && desc.sampled)
    {
        if (format == DXGI_FORMAT_D24_UNORM_S8_UINT)
            return DXGI_FORMAT_R24G8_TYPELESS;
        if (format == DXGI_FORMAT_D16_UNORM)
            return DXGI_FORMAT_R16_TYPELESS;
        if (format == DXGI_FORMAT_D32_FLOAT)
            return DXGI_FORMAT_R32_TYPELESS;
    }
    return format;
}

// The typed format to view an image with. Rtv uses it as well as Srv, and resolves take it too,
// since they need a typed format where the resource may be typeless. The sRGB wish is ignored for
// formats without such a counterpart.
DXGI_FORMAT SampledFormat(const ImageDesc& desc, bool srgb)
{
    const DXGI_FORMAT format = static_cast<DXGI_FORMAT>(desc.format);
    switch (format)
    {
    case DXGI_FORMAT_B8G8R8A8_UNORM:
        return srgb ? DXGI_FORMAT_B8G8R8A8_UNORM_SRGB : format;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
        return srgb ? DXGI_FORMAT_R8G8B8A8_UNORM_SRGB : format;
    case DXGI_FORMAT_BC1_UNORM:
        return srgb ? DXGI_FORMAT_BC1_UNORM_SRGB : format;
    case DXGI_FORMAT_BC2_UNORM:
        return srgb ? DXGI_FORMAT_BC2_UNORM_SRGB : format;
    case DXGI_FORMAT_BC3_UNORM:
        return srgb ? DXGI_FORMAT_BC3_UNORM_SRGB : format;
    // The three depth formats turn into formats that give the depth in the red channel. Stencil
    // values cannot be read through these views.
    case DXGI_FORMAT_D24_UNORM_S8_UINT:
        return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
    case DXGI_FORMAT_D16_UNORM:
        return DXGI_FORMAT_R16_UNORM;
    case DXGI_FORMAT_D32_FLOAT:
        return DXGI_FORMAT_R32_FLOAT;
    default:
        return format;
    }
}

// Carries out the Gpu interface on one device and its immediate context. State objects, input
// layouts and views are made on first use and cached. The helper draws for presents and partial
// depth clears leave their own state on the context, which works because Draw sets the pipeline
// again each time; whoever adds state to a helper has to make sure Draw sets it as well.
class LayerGpu final : public Gpu
{
public:
    // Works also on an object whose Init failed halfway, as unset pointers are skipped. Images,
    // buffers and programs handed out to callers are not tracked here, so their owners must
    // destroy them while this object still lives.
    ~LayerGpu() override
    {
        ReleaseWindows();
        // A copy is a value of this map and not one of its keys, so DestroyImage erases nothing
        // from the map while the loop walks it. A copy that could not be created is stored as
        // null, which DestroyImage ignores.
        for (auto& entry : m_SampledCopies)
            DestroyImage(entry.second);
        m_SampledCopies.clear();
        // Unbinds everything first, so that the context holds no references to the objects
        // released next.
        if (m_Context != nullptr)
            m_Context->ClearState();
        for (auto& entry : m_States)
            entry.second->Release();
        for (auto& entry : m_Layouts)
            entry.second->Release();
        for (int stage = 0; stage < 2; ++stage)
            SafeRelease(m_Constants[stage]);
        SafeRelease(m_UpBuffer);
        SafeRelease(m_DefaultInputs);
        SafeRelease(m_AreaVs);
        SafeRelease(m_AreaLayout);
        SafeRelease(m_AreaTriangle);
        SafeRelease(m_TexelPs);
        for (auto& entry : m_Queries)
            entry.second->Release();
        SafeRelease(m_Context);
        SafeRelease(m_Device);
    }
    // Makes the device and the buffers that Draw takes for granted. After a failure the object can
    // only be destroyed; what was made up to then goes with it.
    bool Init(std::string* error)
    {
        // The one level asked for: a device that cannot give 11_0 makes the creation fail, with no
        // fallback to a lower level.
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        const HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1,
                                             D3D11_SDK_VERSION, &m_Device, nullptr, &m_Context);
        if (FAILED(hr))
        {
            *error = "no Direct3D 11 device (" + Hex(hr) + ")";
            return false;
        }
        // Index 0 is the vertex stage and index 1 the pixel stage, the same order as in Draw.
        for (int stage = 0; stage < 2; ++stage)
        {
            // The translated programs read all three files from one buffer.
            D3D11_BUFFER_DESC desc{
                UINT(sizeof(ConstantFiles)), D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
            if (FAILED(m_Device->CreateBuffer(&desc, nullptr, &m_Constants[stage])))
            {
                *error = "no constant buffers";
                return false;
            }
        }
        // Floats in bytes 0 to 15, integers in bytes 16 to 31. Layout names these offsets in its
        // default elements, so both places must change together.
        uint8_t defaults[32];
        std::memcpy(defaults, kDefaultInputFloats, 16);
        std::memcpy(defaults + 16, kDefaultInputIntegers, 16);
        const D3D11_BUFFER_DESC desc{sizeof(defaults), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial{defaults, 0, 0};
        if (FAILED(m_Device->CreateBuffer(&desc, &initial, &m_DefaultInputs)))
        {
            *error = "no buffer of default vertex inputs";
            return false;
        }
        return true;
    }

    // Makes the texture without initial data, so its contents are undefined until something is
    // written. The level count must be the real one: Direct3D takes 0 as a full chain, but Read,
    // Rtv and Dsv divide by it to split a subresource number.
    Image* CreateImage(const ImageDesc& in, std::string* error) override
    {
        // Held by a unique_ptr so that the refused case frees it; no view exists at that point.
        auto image = std::make_unique<Image>();
        image->desc = in;
        image->resourceFormat = ResourceFormat(in);
        UINT bind = in.sampled ? UINT(D3D11_BIND_SHADER_RESOURCE) : 0u;
        bind |= in.renderTarget ? UINT(D3D11_BIND_RENDER_TARGET) : 0u;
        bind |= in.depthStencil ? UINT(D3D11_BIND_DEPTH_STENCIL) : 0u;
        // Mips are generated through a view of a sampled render target.
        if (in.autoMips)
            bind |= UINT(D3D11_BIND_SHADER_RESOURCE) | UINT(D3D11_BIND_RENDER_TARGET);
        const UINT misc = (in.cube ? UINT(D3D11_RESOURCE_MISC_TEXTURECUBE) : 0u) |
                          (in.autoMips ? UINT(D3D11_RESOURCE_MISC_GENERATE_MIPS) : 0u);
        HRESULT hr;
        if (in.volume)
        {
            D3D11_TEXTURE3D_DESC desc{
                in.width, in.height, in.depth, in.mips, image->resourceFormat, D3D11_USAGE_DEFAULT, bind, 0, 0};
            ID3D11Texture3D* texture = nullptr;
            hr = m_Device->CreateTexture3D(&desc, nullptr, &texture);
            image->resource = texture;
        }
        else
        {
            // Plain, multisampled and cube images all come through here. A cube is an array of its
            // faces, so the layer count has to be a multiple of six for the cube flag to be
            // accepted.
            D3D11_TEXTURE2D_DESC desc{in.width,        in.height,           in.mips, in.layers, image->resourceFormat,
                                      {in.samples, 0}, D3D11_USAGE_DEFAULT, bind,    0,         misc};
            ID3D11Texture2D* texture = nullptr;
            hr = m_Device->CreateTexture2D(&desc, nullptr, &texture);
            image->resource = texture;
        }
        if (FAILED(hr))
        {
            *error = "the layer refused the texture (" + Hex(hr) + ")";
            return nullptr;
        }
        // The caller owns the image from here and gives it back through DestroyImage.
        return image.release();
    }
    // Takes the image's copy for sampling along. That map is keyed by address: an entry left
    // behind would later serve the old copy to a new image allocated at the same place.
    void DestroyImage(Image* image) override
    {
        if (image == nullptr)
            return;
        const auto copy = m_SampledCopies.find(image);
        if (copy != m_SampledCopies.end())
        {
            // Read before the erase, which ends the iterator. The entry is gone by the time of the
            // nested call, which then finds no copy of the copy and ends there.
            Image* own = copy->second;
            m_SampledCopies.erase(copy);
            DestroyImage(own);
        }
        for (auto& entry : image->views)
            entry.second->Release();
        SafeRelease(image->resource);
        delete image;
    }
    const ImageDesc& Describe(const Image* image) const override { return image->desc; }

    // Uploads texels through the context. The box is in texels, while both pitches describe the
    // caller's data. The update gives no result, so true means it was issued and not that the
    // layer accepted it.
    bool Write(Image* image, uint32_t sub, const Box& box, const void* data, uint32_t rowPitch,
               uint32_t slicePitch) override
    {
        const D3D11_BOX b{box.left, box.top, box.front, box.right, box.bottom, box.back};
        m_Context->UpdateSubresource(image->resource, sub, &b, data, rowPitch, slicePitch);
        // Set for a write to any level, not only the first; it has an effect only on autoMips
        // images.
        image->mipsStale = true;
        return true;
    }
    // Resolves a multisampled image first, copies the subresource to a staging texture, then
    // copies the box out of the mapped memory row by row. The processor waits for the device here,
    // so this is slow in the middle of a frame. The caller's data receives the box from its own
    // start, laid out by the caller's pitches.
    bool Read(Image* image, uint32_t sub, const Box& box, void* data, uint32_t rowPitch, uint32_t slicePitch) override
    {
        const ImageDesc& d = image->desc;
        // Subresources run through the levels of one layer before the next layer begins: with 4
        // levels, number 6 is level 6 % 4 = 2 of layer 1.
        const uint32_t mip = sub % d.mips;
        const uint32_t width = std::max(1u, d.width >> mip), height = std::max(1u, d.height >> mip),
                       depth = d.volume ? std::max(1u, d.depth >> mip) : 1u;
        (void)depth;
        ID3D11Resource* source = image->resource;
        uint32_t sourceSub = sub;
        ID3D11Texture2D* resolved = nullptr;
        // Samples cannot be mapped for reading, so they are averaged into a one-level texture of
        // this level's size, whose only subresource is 0.
        if (d.samples > 1)
        {
            D3D11_TEXTURE2D_DESC desc{width, height, 1, 1, image->resourceFormat, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
            if (FAILED(m_Device->CreateTexture2D(&desc, nullptr, &resolved)))
                return false;
            m_Context->ResolveSubresource(resolved, 0, source, sub, SampledFormat(d, false));
            source = resolved;
            sourceSub = 0;
        }
        // The staging copy has the resource's whole shape (block-compressed
        // levels below 4 x 4 cannot stand alone), or the resolved level's.
        const bool whole = resolved == nullptr;
        // In a full-shaped staging texture the subresource keeps its number, so source and
        // destination indices agree.
        const uint32_t stagingSub = whole ? sub : 0;
        ID3D11Resource* staging = nullptr;
        HRESULT hr;
        if (d.volume)
        {
            D3D11_TEXTURE3D_DESC desc{d.width,
                                      d.height,
                                      d.depth,
                                      d.mips,
                                      image->resourceFormat,
                                      D3D11_USAGE_STAGING,
                                      0,
                                      D3D11_CPU_ACCESS_READ,
                                      0};
            ID3D11Texture3D* texture = nullptr;
            hr = m_Device->CreateTexture3D(&desc, nullptr, &texture);
            staging = texture;
        }
        else
        {
            // A cube is staged as a plain array of its faces, without the cube flag; the
            // subresource numbers stay the same.
            D3D11_TEXTURE2D_DESC desc{whole ? d.width : width, whole ? d.height : height,
                                      whole ? d.mips : 1u,     whole ? d.layers : 1u,
                                      image->resourceFormat,   {1, 0},
                                      D3D11_USAGE_STAGING,     0,
                                      D3D11_CPU_ACCESS_READ,   0};
            ID3D11Texture2D* texture = nullptr;
            hr = m_Device->CreateTexture2D(&desc, nullptr, &texture);
            staging = texture;
        }
        if (FAILED(hr))
        {
            SafeRelease(resolved);
            return false;
        }
        // The null box copies the whole subresource even when a part is asked for. Depth-stencil
        // resources may only be copied whole, and the texels then sit at their usual places in the
        // staging texture.
        m_Context->CopySubresourceRegion(staging, stagingSub, 0, 0, 0, source, sourceSub, nullptr);
        SafeRelease(resolved);
        D3D11_MAPPED_SUBRESOURCE mapped;
        // With flags of 0 the map blocks until the device has finished the copy.
        bool ok = SUCCEEDED(m_Context->Map(staging, stagingSub, D3D11_MAP_READ, 0, &mapped));
        if (ok)
        {
            // These values stay in force for a format that FormatLayout does not list.
            uint32_t blockBytes = 4, edge = 1;
            FormatLayout(d.format, &blockBytes, &edge);
            // Rounded up to whole blocks: a BC1 box 10 texels wide takes (10 + 3) / 4 = 3 blocks
            // of 8 bytes, so 24 bytes a row. The count of rows below is one of block rows in the
            // same way.
            const uint32_t rowBytes = (box.right - box.left + edge - 1) / edge * blockBytes;
            const uint32_t rows = (box.bottom - box.top + edge - 1) / edge;
            // A 2D image needs a box with front 0 and back 1; with equal ends no row would be
            // copied.
            for (uint32_t z = box.front; z < box.back; ++z)
                for (uint32_t row = 0; row < rows; ++row)
                {
                    // The mapped pitches belong to the device and may be wider than the row, so
                    // they are used for the source only. Left and top must be multiples of the
                    // block edge: in BC1, left 8 and top 4 start one block row down and 8 / 4 * 8
                    // = 16 bytes in.
                    const uint8_t* from = static_cast<const uint8_t*>(mapped.pData) + z * mapped.DepthPitch +
                                          (box.top / edge + row) * mapped.RowPitch + box.left / edge * blockBytes;
                    std::memcpy(static_cast<uint8_t*>(data) + (z - box.front) * slicePitch + row * rowPitch, from,
                                rowBytes);
                }
            m_Context->Unmap(staging, stagingSub);
        }
        staging->Release();
        return ok;
    }
    // Copies texels without scaling or converting them. Going from many samples to one becomes a
    // resolve; all other differences in sample count are refused.
    bool Copy(Image* dst, uint32_t dstSub, uint32_t x, uint32_t y, Image* src, uint32_t srcSub, const Box& box) override
    {
        if (src->desc.samples > 1 && dst->desc.samples == 1)
        {
            const uint32_t mip = srcSub % src->desc.mips;
            // A resolve takes no box, so only a whole level placed at the origin can be served. On
            // a 256 x 256 image, level 1 must be asked for as exactly 128 x 128.
            if (box.left != 0 || box.top != 0 || x != 0 || y != 0 ||
                box.right != std::max(1u, src->desc.width >> mip) ||
                box.bottom != std::max(1u, src->desc.height >> mip))
                return false;
            m_Context->ResolveSubresource(dst->resource, dstSub, src->resource, srcSub,
                                          SampledFormat(src->desc, false));
            dst->mipsStale = true;
            return true;
        }
        if (src->desc.samples != dst->desc.samples)
            return false;
        // The size of the box is also the size written at x, y in the destination, always from
        // depth slice 0 there.
        const D3D11_BOX b{box.left, box.top, box.front, box.right, box.bottom, box.back};
        m_Context->CopySubresourceRegion(dst->resource, dstSub, x, y, 0, src->resource, srcSub, &b);
        dst->mipsStale = true;
        return true;
    }
    // Clears the whole subresource the target names, since a view clear heeds neither scissor nor
    // viewport. Through an sRGB view the given colour is taken as linear and encoded.
    bool ClearColor(const Target& target, const float rgba[4]) override
    {
        ID3D11RenderTargetView* view = Rtv(target);
        if (view == nullptr)
            return false;
        m_Context->ClearRenderTargetView(view, rgba);
        target.image->mipsStale = true;
        return true;
    }
    // Filters the lower levels from the first one and marks them current. Draw calls this just
    // before stale images are sampled, so several writes in a row cost one filtering.
    bool GenerateMips(Image* image) override
    {
        if (image == nullptr || !image->desc.autoMips)
            return false;
        // The plain view, so the averages are taken of the stored values, without sRGB decoding.
        ID3D11ShaderResourceView* view = Srv(image, false);
        if (view == nullptr)
            return false;
        m_Context->GenerateMips(view);
        image->mipsStale = false;
        return true;
    }
    // Uses the device's clear when the area is missing or covers the surface, and a scissored
    // triangle otherwise, as the clear call takes no rectangle. On a 1024 x 768 surface an area of
    // 0, 0, 1024, 768 is a plain clear, while one with right at 512 goes to ClearDepthArea.
    bool ClearDepth(Image* image, bool depth, bool stencil, float z, uint8_t s, const Box* area) override
    {
        ID3D11DepthStencilView* view = Dsv(image, 0);
        if (view == nullptr)
            return false;
        const ImageDesc& d = image->desc;
        if (area == nullptr ||
            (area->left == 0 && area->top == 0 && area->right >= d.width && area->bottom >= d.height))
        {
            m_Context->ClearDepthStencilView(
                view, (depth ? UINT(D3D11_CLEAR_DEPTH) : 0u) | (stencil ? UINT(D3D11_CLEAR_STENCIL) : 0u), z, s);
            return true;
        }
        return ClearDepthArea(view, d, depth, stencil, z, s, *area);
    }

    Buffer* CreateBuffer(uint32_t size, bool index) override
    {
        // Rounded up to whole 32-bit words: a size of 10 makes a buffer of (10 + 3) & ~3 = 12
        // bytes.
        D3D11_BUFFER_DESC desc{(size + 3u) & ~3u,
                               D3D11_USAGE_DEFAULT,
                               index ? UINT(D3D11_BIND_INDEX_BUFFER) : UINT(D3D11_BIND_VERTEX_BUFFER),
                               0,
                               0,
                               0};
        ID3D11Buffer* buffer = nullptr;
        // A size of 0 is turned down before the layer is asked, since Direct3D 11 has no empty
        // buffers.
        if (size == 0 || FAILED(m_Device->CreateBuffer(&desc, nullptr, &buffer)))
            return nullptr;
        Buffer* out = new Buffer;
        out->buffer = buffer;
        out->size = size;
        return out;
    }
    void DestroyBuffer(Buffer* buffer) override
    {
        if (buffer == nullptr)
            return;
        SafeRelease(buffer->buffer);
        delete buffer;
    }
    // Writes a byte range of the buffer. An empty write succeeds whatever its offset, since the
    // size is looked at first.
    bool WriteBuffer(Buffer* buffer, uint32_t offset, const void* data, uint32_t size) override
    {
        if (size == 0)
            return true;
        // Compared by subtraction because offset + size could wrap around 32 bits. With a size of
        // 100, writing 20 bytes at 90 fails: 20 is more than the 10 that remain.
        if (offset > buffer->size || size > buffer->size - offset)
            return false;
        // For a buffer the box counts bytes from left to right, and the other two directions must
        // span exactly 0 to 1, or the box would be empty.
        const D3D11_BOX box{offset, 0, 0, offset + size, 1, 1};
        m_Context->UpdateSubresource(buffer->buffer, 0, &box, data, 0, 0);
        return true;
    }

    // Makes the layer's shader and keeps what later steps need: the code for input layouts and,
    // for vertex programs, the list of inputs. The caller owns the result and returns it through
    // DestroyShader.
    Shader* CreateShader(bool vertex, const void* dxbc, size_t size, std::string* error) override
    {
        auto shader = std::make_unique<Shader>();
        shader->vertex = vertex;
        // A refused program uses up a number too. Since numbers do not come back, a cached layout
        // cannot be taken for one of a newer program.
        shader->id = ++m_NextShaderId;
        shader->code.assign(static_cast<const uint8_t*>(dxbc), static_cast<const uint8_t*>(dxbc) + size);
        HRESULT hr;
        if (vertex)
        {
            ID3D11VertexShader* object = nullptr;
            hr = m_Device->CreateVertexShader(dxbc, size, nullptr, &object);
            shader->object = object;
            shader->inputs = ReadProgramInputs(shader->code.data(), shader->code.size());
        }
        else
        {
            ID3D11PixelShader* object = nullptr;
            hr = m_Device->CreatePixelShader(dxbc, size, nullptr, &object);
            shader->object = object;
        }
        if (FAILED(hr))
        {
            *error = "the layer refused the program (" + Hex(hr) + "): " + TakeD3D11DebugLogForTests();
            return nullptr;
        }
        return shader.release();
    }
    // Unbinds the program if it is still set, then drops the input layouts made for it, then the
    // shader itself.
    void DestroyShader(Shader* shader) override
    {
        if (shader == nullptr)
            return;
        // Both stages are cleared even if only one of them matches, which costs nothing: the next
        // Draw sets both again.
        if (m_BoundVs == shader->id || m_BoundPs == shader->id)
        {
            m_Context->VSSetShader(nullptr, nullptr, 0);
            m_Context->PSSetShader(nullptr, nullptr, 0);
            m_BoundVs = m_BoundPs = 0;
        }
        for (auto it = m_Layouts.begin(); it != m_Layouts.end();)
        {
            // Layout keys start with the eight raw bytes of the program's id, so comparing that
            // prefix finds every layout made for this program, whichever declaration it was for.
            if (it->first.compare(0, sizeof(uint64_t), reinterpret_cast<const char*>(&shader->id), sizeof(uint64_t)) ==
                0)
            {
                it->second->Release();
                it = m_Layouts.erase(it);
            }
            else
                ++it;
        }
        SafeRelease(shader->object);
        delete shader;
    }

    // Sets targets, fixed state, geometry, programs, constants and textures from the description,
    // then draws. Between draws only the contents of the constant buffers carry over. The count is
    // one of vertices or indices, not of primitives, and baseVertex matters only with indices.
    // False means that nothing was drawn, though part of the state may already be set.
    bool Draw(const DrawState& s, uint32_t count, uint32_t start, int32_t baseVertex, bool indexed,
              std::string* error) override
    {
        if (s.vs == nullptr || s.ps == nullptr)
        {
            *error = "no vertex or pixel program";
            return false;
        }
        ID3D11RenderTargetView* rtvs[4] = {};
        UINT rtvCount = 0;
        for (UINT i = 0; i < 4; ++i)
            if (s.colors[i].image != nullptr)
            {
                rtvs[i] = Rtv(s.colors[i]);
                // One more than the highest slot in use, with null in the gaps: targets in slots 0
                // and 2 give a count of 3 with slot 1 empty.
                rtvCount = i + 1;
            }
        ID3D11DepthStencilView* dsv = s.depth.image != nullptr ? Dsv(s.depth.image, s.depth.sub) : nullptr;
        // Render-target writes the draw does not see are none.
        m_Context->OMSetRenderTargets(rtvCount, rtvs, dsv);

        D3D11_BLEND_DESC blend{};
        // Slots past the four Direct3D 9 targets get slot 0's write mask, and the blend factors
        // are the same in all eight.
        for (UINT i = 0; i < 8; ++i)
        {
            D3D11_RENDER_TARGET_BLEND_DESC& rt = blend.RenderTarget[i];
            rt.BlendEnable = s.blendEnable ? TRUE : FALSE;
            // The description's numbers are cast as they are, here and for the other states, so
            // whoever fills a DrawState must already have translated them to Direct3D 11's values.
            rt.SrcBlend = D3D11_BLEND(s.srcBlend);
            rt.DestBlend = D3D11_BLEND(s.destBlend);
            rt.BlendOp = D3D11_BLEND_OP(s.blendOp);
            rt.SrcBlendAlpha = D3D11_BLEND(s.srcBlendAlpha);
            rt.DestBlendAlpha = D3D11_BLEND(s.destBlendAlpha);
            rt.BlendOpAlpha = D3D11_BLEND_OP(s.blendOpAlpha);
            rt.RenderTargetWriteMask = UINT8(s.writeMask[i < 4 ? i : 0]);
        }
        // Without this the device would apply slot 0's write mask to every target.
        blend.IndependentBlendEnable = TRUE;
        D3D11_DEPTH_STENCIL_DESC depth{};
        // Tests are switched off when there is no depth view, so a missing surface behaves like a
        // disabled test.
        depth.DepthEnable = s.depthEnable && dsv != nullptr ? TRUE : FALSE;
        depth.DepthWriteMask = s.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        depth.DepthFunc = D3D11_COMPARISON_FUNC(s.depthFunc);
        depth.StencilEnable = s.stencilEnable && dsv != nullptr ? TRUE : FALSE;
        depth.StencilReadMask = UINT8(s.stencilRead);
        depth.StencilWriteMask = UINT8(s.stencilWrite);
        // The four entries are, in order, the operations for stencil fail, depth fail and pass,
        // then the comparison function.
        depth.FrontFace = {D3D11_STENCIL_OP(s.frontOps[0]), D3D11_STENCIL_OP(s.frontOps[1]),
                           D3D11_STENCIL_OP(s.frontOps[2]), D3D11_COMPARISON_FUNC(s.frontOps[3])};
        depth.BackFace = {D3D11_STENCIL_OP(s.backOps[0]), D3D11_STENCIL_OP(s.backOps[1]),
                          D3D11_STENCIL_OP(s.backOps[2]), D3D11_COMPARISON_FUNC(s.backOps[3])};
        D3D11_RASTERIZER_DESC raster{};
        raster.FillMode = D3D11_FILL_MODE(s.fill);
        raster.CullMode = D3D11_CULL_MODE(s.cull);
        raster.DepthBias = s.depthBias;
        raster.SlopeScaledDepthBias = s.slopeBias;
        raster.DepthClipEnable = TRUE;
        raster.ScissorEnable = s.scissorEnable ? TRUE : FALSE;
        // The letter separates the kinds of state in the shared cache. The cache owns the object,
        // so nothing is released here.
        ID3D11BlendState* blendState = State<ID3D11BlendState>(
            'b', blend, [&](ID3D11BlendState** out) { return m_Device->CreateBlendState(&blend, out); });
        ID3D11DepthStencilState* depthState = State<ID3D11DepthStencilState>(
            'd', depth, [&](ID3D11DepthStencilState** out) { return m_Device->CreateDepthStencilState(&depth, out); });
        ID3D11RasterizerState* rasterState = State<ID3D11RasterizerState>(
            'r', raster, [&](ID3D11RasterizerState** out) { return m_Device->CreateRasterizerState(&raster, out); });
        if (blendState == nullptr || depthState == nullptr || rasterState == nullptr)
        {
            *error = "the layer refused a state description: " + TakeD3D11DebugLogForTests();
            return false;
        }
        m_Context->OMSetBlendState(blendState, s.blendFactor, 0xFFFFFFFFu);
        m_Context->OMSetDepthStencilState(depthState, s.stencilRef);
        m_Context->RSSetState(rasterState);
        // In the order x, y, width, height, nearest depth, farthest depth.
        const D3D11_VIEWPORT viewport{s.viewport[0], s.viewport[1], s.viewport[2],
                                      s.viewport[3], s.viewport[4], s.viewport[5]};
        m_Context->RSSetViewports(1, &viewport);
        const D3D11_RECT scissor{s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]};
        m_Context->RSSetScissorRects(1, &scissor);

        // Null is a normal answer when the program reads no inputs and the declaration is empty,
        // so it counts as a failure only when there are elements.
        ID3D11InputLayout* layout = Layout(*s.vs, s.elements, error);
        if (layout == nullptr && !s.elements.empty())
            return false;
        m_Context->IASetInputLayout(layout);
        // All sixteen streams are set, with null where the draw has none, so that no buffer from
        // an earlier draw stays bound.
        for (UINT i = 0; i < 16; ++i)
        {
            ID3D11Buffer* buffer = s.streams[i].buffer != nullptr ? s.streams[i].buffer->buffer : nullptr;
            m_Context->IASetVertexBuffers(i, 1, &buffer, &s.streams[i].stride, &s.streams[i].offset);
        }
        const UINT defaultStride = 0, defaultOffset = 0;
        // The stride of 0 makes every vertex read the same bytes, so this small buffer serves
        // draws of any length.
        m_Context->IASetVertexBuffers(kDefaultInputSlot, 1, &m_DefaultInputs, &defaultStride, &defaultOffset);
        m_Context->IASetIndexBuffer(s.indices != nullptr ? s.indices->buffer : nullptr, DXGI_FORMAT(s.indexFormat), 0);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY(s.topology));
        m_Context->VSSetShader(static_cast<ID3D11VertexShader*>(s.vs->object), nullptr, 0);
        m_Context->PSSetShader(static_cast<ID3D11PixelShader*>(s.ps->object), nullptr, 0);
        // Remembered so that DestroyShader knows whether it has to unbind first.
        m_BoundVs = s.vs->id;
        m_BoundPs = s.ps->id;

        const ConstantFiles* files[2] = {s.vsConstants, s.psConstants};
        const bool changed[2] = {s.vsConstantsChanged, s.psConstantsChanged};
        for (int stage = 0; stage < 2; ++stage)
        {
            // Uploaded only when the caller flags a change. Otherwise the buffer keeps what the
            // last flagged draw put there, so a change left unflagged would go unseen. An upload
            // replaces the whole buffer, not just the registers that differ.
            if (files[stage] != nullptr && changed[stage])
            {
                m_Context->UpdateSubresource(m_Constants[stage], 0, nullptr, files[stage], 0, 0);
            }
        }
        m_Context->VSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &m_Constants[0]);
        m_Context->PSSetConstantBuffers(kD3D9ConstantBufferSlot, 1, &m_Constants[1]);
        // Textures whose first level changed get their levels filtered
        // before they are sampled; the draw's targets change theirs.
        for (const TextureBinding& binding : s.psTextures)
            if (binding.image != nullptr && binding.image->desc.autoMips && binding.image->mipsStale)
                GenerateMips(binding.image);
        // Vertex textures get the same treatment. An image bound to both stages is filtered once,
        // because GenerateMips clears its stale mark.
        for (const TextureBinding& binding : s.vsTextures)
            if (binding.image != nullptr && binding.image->desc.autoMips && binding.image->mipsStale)
                GenerateMips(binding.image);
        // Has to come after the filtering above, which clears the mark. An image that is both
        // sampled and drawn to gets levels from its contents before the draw and is stale again
        // afterwards.
        for (const Target& target : s.colors)
            if (target.image != nullptr)
                target.image->mipsStale = true;
        // Comes after the filtering, so that a copy made in here for a sampled target carries the
        // fresh levels. The counts must not exceed the 16 entries of the arrays in BindTextures.
        BindTextures(s.psTextures, 16, false, s);
        BindTextures(s.vsTextures, 4, true, s);

        if (indexed)
            m_Context->DrawIndexed(count, start, baseVertex);
        else
            m_Context->Draw(count, start);
        return true;
    }

    // Returns a handle of 1 or more, or -1 for an unknown kind or a refused query.
    int CreateQuery(int kind) override
    {
        // Indexed by kind, so the order has to match the numbers of the query constants, of which
        // kDisjointQuery is the highest allowed.
        const D3D11_QUERY kinds[] = {D3D11_QUERY_EVENT, D3D11_QUERY_OCCLUSION, D3D11_QUERY_TIMESTAMP,
                                     D3D11_QUERY_TIMESTAMP_DISJOINT};
        if (kind < 0 || kind > kDisjointQuery)
            return -1;
        D3D11_QUERY_DESC desc{kinds[kind], 0};
        ID3D11Query* query = nullptr;
        if (FAILED(m_Device->CreateQuery(&desc, &query)))
            return -1;
        const int id = ++m_NextQuery;
        m_Queries[id] = query;
        return id;
    }
    void DestroyQuery(int query) override
    {
        auto it = m_Queries.find(query);
        if (it == m_Queries.end())
            return;
        it->second->Release();
        m_Queries.erase(it);
    }
    void BeginQuery(int query) override
    {
        auto it = m_Queries.find(query);
        if (it != m_Queries.end())
            m_Context->Begin(it->second);
    }
    // Event and timestamp queries are only ended; occlusion and disjoint queries measure the span
    // between BeginQuery and this call. Handles that are not known are ignored in both.
    void EndQuery(int query) override
    {
        auto it = m_Queries.find(query);
        if (it != m_Queries.end())
            m_Context->End(it->second);
    }
    // Returns 1 with the outputs filled, 0 while the device is not done, and -1 for an unknown
    // handle or an error. The outputs are written only when it returns 1.
    int QueryResult(int query, bool flush, uint64_t* value, bool* disjoint = nullptr) override
    {
        auto it = m_Queries.find(query);
        if (it == m_Queries.end())
            return -1;
        D3D11_QUERY_DESC desc;
        it->second->GetDesc(&desc);
        // With 0 the device may flush its queued commands while asking. A caller that polls
        // without a flush can wait for an end marker that has not been submitted yet.
        const UINT flags = flush ? 0u : 1u;
        UINT64 number = 0;
        BOOL done = FALSE;
        D3D11_QUERY_DATA_TIMESTAMP_DISJOINT clock{};
        HRESULT hr;
        if (desc.Query == D3D11_QUERY_OCCLUSION || desc.Query == D3D11_QUERY_TIMESTAMP)
            hr = m_Context->GetData(it->second, &number, sizeof(number), flags);
        else if (desc.Query == D3D11_QUERY_TIMESTAMP_DISJOINT)
        {
            hr = m_Context->GetData(it->second, &clock, sizeof(clock), flags);
            // A disjoint query reports its clock's frequency as the value, which turns timestamp
            // differences into seconds: 5000 ticks at 1000000 a second are 5 milliseconds.
            number = clock.Frequency;
        }
        else
            hr = m_Context->GetData(it->second, &done, sizeof(done), flags);
        // S_FALSE counts as a success code, so FAILED would let it through; it must be caught
        // first or an unfinished query would look finished.
        if (hr == S_FALSE)
            return 0;
        if (FAILED(hr))
            return -1;
        // For an event query the number is still 0; only the return value tells anything.
        if (value != nullptr)
            *value = number;
        // The clock structure stays zeroed for the other kinds, so they report false here.
        if (disjoint != nullptr)
            *disjoint = clock.Disjoint != FALSE;
        return 1;
    }
    void Flush() override { m_Context->Flush(); }
    // Finds or makes the window's swap chain, fills its buffer from the image and presents it. The
    // chain is kept for the next present and made anew when the image's size or the chosen channel
    // order changes.
    bool PresentToWindow(Image* image, void* display, unsigned long window, uint32_t syncInterval,
                         std::string* error) override
    {
        const ImageDesc& d = image->desc;
        uint32_t blockBytes = 0, edge = 1;
        // The copy through the processor in FillChainBuffer counts on four bytes a pixel. A BC1
        // image fails here by its block edge of 4, a B5G6R5 one by its 2 bytes.
        if (!FormatLayout(d.format, &blockBytes, &edge) || blockBytes != 4 || edge != 1)
        {
            *error = "a back buffer the window cannot show";
            return false;
        }
        // The chain's buffers in the back buffer's own order where it has one,
        // so that a present is a plain copy.
        const DXGI_FORMAT format =
            d.format == DXGI_FORMAT_B8G8R8A8_UNORM ? DXGI_FORMAT_B8G8R8A8_UNORM : DXGI_FORMAT_R8G8B8A8_UNORM;
        // This lookup adds an empty entry for a new window, which is why the failure path below
        // erases it again.
        WindowChain& chain = m_Windows[window];
        if (chain.chain != nullptr && (chain.width != d.width || chain.height != d.height || chain.format != format))
            chain.Release();
        if (chain.chain == nullptr)
        {
            DXGI_SWAP_CHAIN_DESC1 desc;
            std::memset(&desc, 0, sizeof(desc));
            desc.Width = d.width;
            desc.Height = d.height;
            desc.Format = format;
            desc.SampleDesc.Count = 1;
            desc.BufferUsage = 0x20;
            desc.BufferCount = 1;
            const HRESULT hr = CreateD3D11LayerSwapChainForWindow(m_Device, display, window, &desc, &chain.chain);
            if (FAILED(hr))
            {
                // The erase also ends the reference held in chain, so nothing may touch that after
                // this line.
                m_Windows.erase(window);
                *error = "no swap chain on the window (" + Hex(hr) + ")";
                return false;
            }
            chain.width = d.width;
            chain.height = d.height;
            chain.format = format;
        }
        // On failure the chain stays in the map, and the next present tries it again.
        if (!FillChainBuffer(chain, image, error))
            return false;
        const HRESULT hr = chain.chain->Present(syncInterval, 0);
        if (FAILED(hr))
        {
            // Released by hand before the erase, because WindowChain has no destructor to do it.
            // The next present to this window starts with a new chain.
            chain.Release();
            m_Windows.erase(window);
            *error = "the window's chain did not present (" + Hex(hr) + ")";
            return false;
        }
        return true;
    }
    void ReleaseWindows() override
    {
        for (auto& entry : m_Windows)
            entry.second.Release();
        m_Windows.clear();
    }
    // Ends an event query and polls until the device reaches it, which means that everything
    // issued earlier is done. The flush makes sure the marker is submitted. If the query cannot be
    // made its handle is -1, QueryResult answers -1 as well, and the loop ends at once instead of
    // spinning forever.
    void WaitIdle() override
    {
        const int query = CreateQuery(kEventQuery);
        EndQuery(query);
        while (QueryResult(query, true, nullptr) == 0)
        {
        }
        DestroyQuery(query);
    }

private:
    // Looks a state object up by its kind and the raw bytes of its description, and makes it on a
    // miss. Without the kind, two descriptions with equal bytes could return an object of the
    // wrong type through the cast. Padding is part of the key, but a difference there would only
    // cost a second, equal object. Entries stay until the destructor; callers must not release
    // them.
    template <typename T, typename Desc, typename Make> T* State(char kind, const Desc& desc, Make make)
    {
        std::string key(1, kind);
        key.append(reinterpret_cast<const char*>(&desc), sizeof(desc));
        auto it = m_States.find(key);
        if (it != m_States.end())
            return static_cast<T*>(it->second);
        T* state = nullptr;
        // A refusal is not cached, so the same description is tried again the next time.
        if (FAILED(make(&state)))
            return nullptr;
        m_States[key] = state;
        return state;
    }
    // The render target view of one subresource, made on first use. The image owns it, and it is
    // gone after DestroyImage. Null means the layer refused the view.
    ID3D11RenderTargetView* Rtv(const Target& target)
    {
        Image* image = target.image;
        const uint64_t key = (uint64_t(1) << 40) | (uint64_t(target.srgb) << 32) | target.sub;
        auto it = image->views.find(key);
        if (it != image->views.end())
            return static_cast<ID3D11RenderTargetView*>(it->second);
        const ImageDesc& d = image->desc;
        D3D11_RENDER_TARGET_VIEW_DESC desc{};
        desc.Format = SampledFormat(d, target.srgb);
        // With 4 levels, subresource 6 is level 2 of layer 6 / 4 = 1, which for a cube is its
        // second face.
        const UINT mip = target.sub % d.mips, layer = target.sub / d.mips;
        if (d.samples > 1)
            desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        else if (d.layers > 1)
        {
            // Cube faces and array layers are drawn to one at a time, through an array view that
            // starts at the layer and holds just that one.
            desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            desc.Texture2DArray = {mip, layer, 1};
        }
        else
        {
            desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            desc.Texture2D.MipSlice = mip;
        }
        ID3D11RenderTargetView* view = nullptr;
        if (FAILED(m_Device->CreateRenderTargetView(image->resource, &desc, &view)))
            return nullptr;
        image->views[key] = view;
        return view;
    }
    ID3D11DepthStencilView* Dsv(Image* image, uint32_t sub)
    {
        const uint64_t key = (uint64_t(2) << 40) | sub;
        auto it = image->views.find(key);
        if (it != image->views.end())
            return static_cast<ID3D11DepthStencilView*>(it->second);
        D3D11_DEPTH_STENCIL_VIEW_DESC desc{};
        // The typed depth format from the description, needed because the resource itself is
        // typeless when the image can also be sampled.
        desc.Format = DXGI_FORMAT(image->desc.format);
        desc.ViewDimension = image->desc.samples > 1 ? D3D11_DSV_DIMENSION_TEXTURE2DMS : D3D11_DSV_DIMENSION_TEXTURE2D;
        desc.Texture2D.MipSlice = sub % image->desc.mips;
        ID3D11DepthStencilView* view = nullptr;
        if (FAILED(m_Device->CreateDepthStencilView(image->resource, &desc, &view)))
            return nullptr;
        image->views[key] = view;
        return view;
    }
    // Unlike the target views this one spans all levels, and all faces of a cube, so its key has
    // no subresource. GenerateMips depends on that: the device filters the levels the view covers.
    ID3D11ShaderResourceView* Srv(Image* image, bool srgb)
    {
        const uint64_t key = (uint64_t(3) << 40) | (uint64_t(srgb) << 32);
        auto it = image->views.find(key);
        if (it != image->views.end())
            return static_cast<ID3D11ShaderResourceView*>(it->second);
        const ImageDesc& d = image->desc;
        D3D11_SHADER_RESOURCE_VIEW_DESC desc{};
        desc.Format = SampledFormat(d, srgb);
        if (d.volume)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE3D;
            desc.Texture3D = {0, d.mips};
        }
        else if (d.cube)
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURECUBE;
            desc.TextureCube = {0, d.mips};
        }
        else if (d.samples > 1)
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2DMS;
        else
        {
            desc.ViewDimension = D3D11_SRV_DIMENSION_TEXTURE2D;
            desc.Texture2D = {0, d.mips};
        }
        ID3D11ShaderResourceView* view = nullptr;
        if (FAILED(m_Device->CreateShaderResourceView(image->resource, &desc, &view)))
            return nullptr;
        image->views[key] = view;
        return view;
    }
    // The layer's image cannot be in its target and its sampled layout at
    // once (a texture set for an earlier draw stays set on its stage, and a
    // camera may see a quad showing its own target). A colour target is
    // sampled as it was before the draw, through a copy, and so is a depth
    // target the draw only tests against (INTZ under the light passes: the
    // device's views of a depth image name the sampled layout, its read-only
    // depth test another); a depth target the draw writes is not bound
    // (Direct3D 9 leaves what it samples undefined).
    static bool IsColourTarget(const DrawState& s, const Image* image)
    {
        // Compares images and not subresources, so drawing to one level while sampling another
        // counts as a conflict too.
        for (const Target& target : s.colors)
            if (target.image == image)
                return true;
        return false;
    }
    Image* SampledCopyOf(Image* image)
    {
        const ImageDesc& d = image->desc;
        if (d.samples != 1 || d.volume || d.cube || d.layers != 1)
            return nullptr;
        // A reference into the map, so a new copy is stored by the assignment below. After a
        // failed creation the entry stays null and is tried again on the next call.
        Image*& copy = m_SampledCopies[image];
        if (copy == nullptr)
        {
            ImageDesc desc = d;
            // The copy is only copied into and sampled. Its depthStencil flag stays as it was,
            // because ResourceFormat chooses the typeless depth format by it and BindTextures the
            // point filter.
            desc.renderTarget = false;
            desc.autoMips = false;
            std::string error;
            copy = CreateImage(desc, &error);
            if (copy == nullptr)
                return nullptr;
        }
        // Done on every call, since the original may have changed with each draw in between. An
        // image bound to two slots is therefore copied twice.
        for (uint32_t mip = 0; mip < d.mips; ++mip)
            m_Context->CopySubresourceRegion(copy->resource, mip, 0, 0, 0, image->resource, mip, nullptr);
        return copy;
    }
    // Sets the views and samplers of one stage. Slots that are skipped are set to null, which also
    // removes what an earlier draw left there.
    void BindTextures(const TextureBinding* bindings, UINT count, bool vertex, const DrawState& s)
    {
        ID3D11ShaderResourceView* views[16] = {};
        ID3D11SamplerState* samplers[16] = {};
        for (UINT i = 0; i < count; ++i)
        {
            Image* image = bindings[i].image;
            if (image == nullptr || !image->desc.sampled || (image == s.depth.image && s.depthEnable && s.depthWrite))
                continue;
            // The condition replaces image with its copy, so the view, the format and the filter
            // below are all those of the copy.
            if ((IsColourTarget(s, image) || image == s.depth.image) && (image = SampledCopyOf(image)) == nullptr)
                continue;
            views[i] = Srv(image, bindings[i].srgb);
            // Hides the DrawState parameter of the same name; from here to the end of the loop
            // body s is the sampler.
            const SamplerState& s = bindings[i].sampler;
            D3D11_SAMPLER_DESC desc{};
            // Direct3D 11 numbers its comparison filters 0x80 above the plain ones: linear
            // filtering, 0x15, becomes 0x95.
            desc.Filter = D3D11_FILTER(s.compare ? s.filter | 0x80u : s.filter);
            // Depth read as values (INTZ) is not filtered by the device: its
            // depth formats have no linear filtering outside comparisons.
            if (image->desc.depthStencil && !s.compare)
                desc.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
            desc.AddressU = D3D11_TEXTURE_ADDRESS_MODE(s.addressU);
            desc.AddressV = D3D11_TEXTURE_ADDRESS_MODE(s.addressV);
            desc.AddressW = D3D11_TEXTURE_ADDRESS_MODE(s.addressW);
            desc.MipLODBias = s.lodBias;
            desc.MaxAnisotropy = s.maxAnisotropy;
            // Passes where the reference value is less than or equal to the stored depth.
            desc.ComparisonFunc = s.compare ? D3D11_COMPARISON_LESS_EQUAL : D3D11_COMPARISON_NEVER;
            std::memcpy(desc.BorderColor, s.border, sizeof(desc.BorderColor));
            desc.MinLOD = s.minLod;
            // Far beyond the number of levels a texture can have, so only the view and MinLOD
            // limit which level is used.
            desc.MaxLOD = 1000.0f;
            samplers[i] = State<ID3D11SamplerState>(
                's', desc, [&](ID3D11SamplerState** out) { return m_Device->CreateSamplerState(&desc, out); });
        }
        if (vertex)
        {
            m_Context->VSSetShaderResources(0, count, views);
            m_Context->VSSetSamplers(0, count, samplers);
        }
        else
        {
            m_Context->PSSetShaderResources(0, count, views);
            m_Context->PSSetSamplers(0, count, samplers);
        }
    }
    // Returns the cached input layout for a program and a declaration, or makes one in which the
    // program's missing inputs read the default vertex. The cache keeps ownership.
    ID3D11InputLayout* Layout(const Shader& vs, const std::vector<VertexElement>& elements, std::string* error)
    {
        if (elements.empty() && vs.inputs.empty())
            return nullptr;
        // The id has to come first: DestroyShader finds a program's layouts by this prefix.
        std::string key(reinterpret_cast<const char*>(&vs.id), sizeof(vs.id));
        for (const VertexElement& e : elements)
        {
            key += e.semantic;
            // Takes 16 bytes from index onward, so it relies on VertexElement holding four 32-bit
            // members in a row starting there. A member that affects the layout but lies outside
            // that run would have to be added to the key.
            key.append(reinterpret_cast<const char*>(&e.index), sizeof(uint32_t) * 4);
        }
        auto it = m_Layouts.find(key);
        if (it != m_Layouts.end())
            return it->second;
        std::vector<D3D11_INPUT_ELEMENT_DESC> descs;
        for (const VertexElement& e : elements)
            descs.push_back(
                {e.semantic, e.index, DXGI_FORMAT(e.format), e.slot, e.offset, D3D11_INPUT_PER_VERTEX_DATA, 0});
        for (const ProgramInput& input : vs.inputs)
        {
            bool given = false;
            // Semantic names match without regard to case, as in Direct3D, while the index must be
            // equal: TEXCOORD1 does not stand in for TEXCOORD0.
            for (const VertexElement& e : elements)
                given = given || (e.index == input.index && strcasecmp(e.semantic, input.semantic.c_str()) == 0);
            if (given)
                continue;
            const DXGI_FORMAT format = !input.integer        ? DXGI_FORMAT_R32G32B32A32_FLOAT
                                       : input.signedInteger ? DXGI_FORMAT_R32G32B32A32_SINT
                                                             : DXGI_FORMAT_R32G32B32A32_UINT;
            // The name points into the Shader's own list, which outlives the call below. Offset 16
            // is where Init put the integer defaults. A program reading COLOR0 under a declaration
            // without it gets a float element at slot 16, offset 0.
            descs.push_back({input.semantic.c_str(), input.index, format, kDefaultInputSlot, input.integer ? 16u : 0u,
                             D3D11_INPUT_PER_VERTEX_DATA, 0});
        }
        ID3D11InputLayout* layout = nullptr;
        // The program's code goes along because the layer checks the elements against its input
        // signature.
        const HRESULT hr =
            m_Device->CreateInputLayout(descs.data(), UINT(descs.size()), vs.code.data(), vs.code.size(), &layout);
        if (FAILED(hr))
        {
            *error = "the vertex declaration does not feed the vertex program: " + TakeD3D11DebugLogForTests();
            return nullptr;
        }
        m_Layouts[key] = layout;
        return layout;
    }

    // A window's swap chain with the size and format it was made for, which PresentToWindow
    // compares with the next image. It has no destructor, so Release must run before an entry
    // leaves the map.
    struct WindowChain
    {
        ID3D11LayerSwapChain* chain = nullptr;
        ID3D11RenderTargetView* view = nullptr; // of the chain's buffer
        uint32_t width = 0, height = 0;
        DXGI_FORMAT format = DXGI_FORMAT_R8G8B8A8_UNORM; // of the chain's buffer
        void Release()
        {
            // The view goes first, as it refers to a buffer of the chain.
            SafeRelease(view);
            SafeRelease(chain);
        }
    };
    // The chain's buffer is R8G8B8A8 or B8G8R8A8: an image of its format is
    // copied into it; a sampled image of another (B8G8R8X8) is drawn into
    // it, the texel at each pixel, so that the colours land in their
    // channels on the device. Only an image that cannot be sampled goes
    // through the processor.
    bool FillChainBuffer(WindowChain& chain, Image* image, std::string* error)
    {
        const ImageDesc& d = image->desc;
        ID3D11Texture2D* buffer = nullptr;
        // GetBuffer hands out a reference, so each way out after this point has to release it.
        if (FAILED(chain.chain->GetBuffer(0, IidOf<ID3D11Texture2D>(), reinterpret_cast<void**>(&buffer))))
        {
            *error = "no buffer of the window's chain";
            return false;
        }
        bool done = false;
        if (d.samples == 1 && d.format == chain.format && !d.volume)
        {
            const D3D11_BOX box{0, 0, 0, d.width, d.height, 1};
            m_Context->CopySubresourceRegion(buffer, 0, 0, 0, 0, image->resource, 0, &box);
            done = true;
        }
        else if (d.samples == 1 && d.sampled && !d.volume && !d.cube)
        {
            // Made at the first present that needs it and kept with the chain, which has a single
            // buffer, so one view serves them all.
            if (chain.view == nullptr)
            {
                D3D11_RENDER_TARGET_VIEW_DESC desc{};
                desc.Format = chain.format;
                desc.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
                m_Device->CreateRenderTargetView(buffer, &desc, &chain.view);
            }
            // If the view or the draw fails, done stays false and the path through the processor
            // takes over.
            done = chain.view != nullptr && DrawTexels(chain.view, image);
        }
        if (!done)
        {
            // Widened before multiplying, so that the product is not computed in 32 bits.
            std::vector<uint8_t> pixels(size_t(d.width) * d.height * 4);
            if (!Read(image, 0, {0, 0, 0, d.width, d.height, 1}, pixels.data(), d.width * 4, d.width * d.height * 4))
            {
                buffer->Release();
                *error = "the back buffer cannot be read";
                return false;
            }
            const bool blueFirst = d.format == DXGI_FORMAT_B8G8R8A8_UNORM || d.format == DXGI_FORMAT_B8G8R8X8_UNORM;
            // Red and blue trade places only when the two orders differ. A B8G8R8X8 image goes to
            // an R8G8B8A8 chain, so its bytes B, G, R, X become R, G, B, X; a multisampled
            // B8G8R8A8 image has a chain of its own order and stays as it is.
            if (blueFirst != (chain.format == DXGI_FORMAT_B8G8R8A8_UNORM))
                for (size_t i = 0; i < pixels.size(); i += 4)
                    std::swap(pixels[i], pixels[i + 2]);
            m_Context->UpdateSubresource(buffer, 0, nullptr, pixels.data(), d.width * 4, 0);
        }
        buffer->Release();
        return true;
    }
    // The full-target triangle with a pixel program that loads the source's
    // texel at its pixel; the next Draw sets every state anew.
    bool DrawTexels(ID3D11RenderTargetView* target, Image* source)
    {
        if (!MakeAreaTriangle())
            return false;
        // Assembled on first use and kept. After a failure the pointer is still null, so the next
        // present tries again.
        if (m_TexelPs == nullptr)
        {
            // Pixel positions lie at centres, so 10.5 is cut to texel 10 by the conversion. The
            // zeros put in the last two components make the load read level 0.
            static const char* const kTexelPixelProgram = "ps_5_0\n"
                                                          "input SV_Position 0 v0 xyzw\n"
                                                          "output SV_Target 0 o0 xyzw\n"
                                                          "dcl_resource_texture2d t0\n"
                                                          "dcl_input_ps_siv linear_noperspective v0.xy, position\n"
                                                          "dcl_output o0.xyzw\n"
                                                          "dcl_temps 1\n"
                                                          "ftou r0.xy, v0.xyyy\n"
                                                          "mov r0.zw, l(0, 0, 0, 0)\n"
                                                          "ld o0.xyzw, r0.xyzw, t0.xyzw\n"
                                                          "ret\n";
            std::vector<uint8_t> code;
            std::string error;
            if (!AssembleDxbc("texel copy", kTexelPixelProgram, &code, &error) ||
                FAILED(m_Device->CreatePixelShader(code.data(), code.size(), nullptr, &m_TexelPs)))
                return false;
        }
        // The plain view: the stored values go to the chain's buffer without an sRGB conversion.
        ID3D11ShaderResourceView* view = Srv(source, false);
        if (view == nullptr)
            return false;
        // The depth test is left disabled, as no depth surface is bound.
        D3D11_DEPTH_STENCIL_DESC depthDesc{};
        depthDesc.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ZERO;
        depthDesc.DepthFunc = D3D11_COMPARISON_ALWAYS;
        D3D11_RASTERIZER_DESC raster{};
        raster.FillMode = D3D11_FILL_SOLID;
        // Without culling, the order of the triangle's corners does not matter.
        raster.CullMode = D3D11_CULL_NONE;
        raster.DepthClipEnable = TRUE;
        // Blending is left off, so the texel replaces what was in the buffer.
        D3D11_BLEND_DESC blend{};
        blend.RenderTarget[0].SrcBlend = blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
        blend.RenderTarget[0].DestBlend = blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
        blend.RenderTarget[0].BlendOp = blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
        blend.RenderTarget[0].RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
        ID3D11DepthStencilState* depthState = State<ID3D11DepthStencilState>(
            'd', depthDesc,
            [&](ID3D11DepthStencilState** out) { return m_Device->CreateDepthStencilState(&depthDesc, out); });
        ID3D11RasterizerState* rasterState = State<ID3D11RasterizerState>(
            'r', raster, [&](ID3D11RasterizerState** out) { return m_Device->CreateRasterizerState(&raster, out); });
        ID3D11BlendState* blendState = State<ID3D11BlendState>(
            'b', blend, [&](ID3D11BlendState** out) { return m_Device->CreateBlendState(&blend, out); });
        if (depthState == nullptr || rasterState == nullptr || blendState == nullptr)
            return false;
        const ImageDesc& d = source->desc;
        m_Context->OMSetRenderTargets(1, &target, nullptr);
        m_Context->OMSetBlendState(blendState, nullptr, 0xFFFFFFFFu);
        m_Context->OMSetDepthStencilState(depthState, 0);
        m_Context->RSSetState(rasterState);
        // The chain was made with the image's size, so each pixel finds the texel of the same
        // position and nothing is scaled.
        const D3D11_VIEWPORT viewport{0.0f, 0.0f, float(d.width), float(d.height), 0.0f, 1.0f};
        m_Context->RSSetViewports(1, &viewport);
        // The size of one vertex of the area triangle, four floats.
        const UINT stride = 16, offset = 0;
        m_Context->IASetInputLayout(m_AreaLayout);
        m_Context->IASetVertexBuffers(0, 1, &m_AreaTriangle, &stride, &offset);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_Context->VSSetShader(m_AreaVs, nullptr, 0);
        m_Context->PSSetShader(m_TexelPs, nullptr, 0);
        m_Context->PSSetShaderResources(0, 1, &view);
        // The programs set here are not Shader objects, so no Shader counts as bound any more.
        m_BoundVs = m_BoundPs = 0;
        m_Context->Draw(3, 0);
        // The source may be a target of the next draw.
        ID3D11ShaderResourceView* none = nullptr;
        m_Context->PSSetShaderResources(0, 1, &none);
        ID3D11RenderTargetView* noTarget = nullptr;
        // Lets go of the chain's buffer before it is presented.
        m_Context->OMSetRenderTargets(1, &noTarget, nullptr);
        return true;
    }
    ID3D11Device* m_Device = nullptr;
    ID3D11DeviceContext* m_Context = nullptr;
    // Keyed by the window's number, with one chain for each window presented to.
    std::map<unsigned long, WindowChain> m_Windows;
    ID3D11Buffer* m_Constants[2] = {}; // per stage: the register files as one buffer
    ID3D11Buffer* m_UpBuffer = nullptr;
    ID3D11Buffer* m_DefaultInputs = nullptr;  // kDefaultInputFloats, then kDefaultInputIntegers
    std::map<Image*, Image*> m_SampledCopies; // of colour targets a draw also samples
    // Keys are built by State: a letter for the kind, then the bytes of the description.
    std::map<std::string, IUnknown*> m_States;
    // Keys are built by Layout: the program's id, then the declaration's elements.
    std::map<std::string, ID3D11InputLayout*> m_Layouts;
    std::map<int, ID3D11Query*> m_Queries;
    int m_NextQuery = 0;
    // A part of a depth surface: a triangle over the whole target, cut to
    // the area by the scissor rectangle, written at depth z (a viewport of
    // that one depth) and with the stencil value, always passing. No
    // colour target, no pixel program. The next Draw sets every state anew.
    ID3D11VertexShader* m_AreaVs = nullptr;
    ID3D11InputLayout* m_AreaLayout = nullptr;
    ID3D11Buffer* m_AreaTriangle = nullptr;
    ID3D11PixelShader* m_TexelPs = nullptr;
    // Makes the vertex program, layout and buffer shared by ClearDepthArea and DrawTexels, on the
    // first call. Nothing is made twice: once the vertex program exists, later calls only tell
    // whether the other two exist as well.
    bool MakeAreaTriangle()
    {
        if (m_AreaVs != nullptr)
            return m_AreaLayout != nullptr && m_AreaTriangle != nullptr;
        // Passes the position through unchanged, so the corners are given directly in clip space.
        static const char* const kAreaVertexProgram = "vs_5_0\n"
                                                      "input POSITION 0 v0 xyzw\n"
                                                      "output SV_Position 0 o0 xyzw\n"
                                                      "dcl_input v0.xyzw\n"
                                                      "dcl_output_siv o0.xyzw, position\n"
                                                      "mov o0.xyzw, v0.xyzw\n"
                                                      "ret\n";
        std::vector<uint8_t> code;
        std::string error;
        if (!AssembleDxbc("depth area clear", kAreaVertexProgram, &code, &error) ||
            FAILED(m_Device->CreateVertexShader(code.data(), code.size(), nullptr, &m_AreaVs)))
            return false;
        const D3D11_INPUT_ELEMENT_DESC element = {
            "POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
        // Corners at (-1, -1), (-1, 3) and (3, -1). The long side runs through (1, 1), so the
        // visible square from -1 to 1 is covered exactly by one triangle, without the inner edge
        // that two would have.
        const float triangle[12] = {-1, -1, 0, 1, -1, 3, 0, 1, 3, -1, 0, 1};
        const D3D11_BUFFER_DESC bufferDesc{sizeof(triangle), D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_SUBRESOURCE_DATA initial{triangle, 0, 0};
        if (FAILED(m_Device->CreateInputLayout(&element, 1, code.data(), code.size(), &m_AreaLayout)) ||
            FAILED(m_Device->CreateBuffer(&bufferDesc, &initial, &m_AreaTriangle)))
            return false;
        return true;
    }
    // Writes depth, stencil or both inside a rectangle by drawing. What is not asked for keeps its
    // value, because its writes are masked or its test is disabled.
    bool ClearDepthArea(ID3D11DepthStencilView* view, const ImageDesc& d, bool depth, bool stencil, float z, uint8_t s,
                        const Box& area)
    {
        if (!MakeAreaTriangle())
            return false;
        D3D11_DEPTH_STENCIL_DESC depthDesc{};
        // Enabled even when only the stencil is cleared: the depth test then always passes and
        // writes nothing, and the stencil takes the pass operation.
        depthDesc.DepthEnable = TRUE;
        depthDesc.DepthWriteMask = depth ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO;
        depthDesc.DepthFunc = D3D11_COMPARISON_ALWAYS;
        depthDesc.StencilEnable = stencil ? TRUE : FALSE;
        depthDesc.StencilReadMask = depthDesc.StencilWriteMask = 0xFF;
        // Replace writes the reference value, which is the clear value s set further down. As the
        // comparison always passes, the old stencil value plays no part.
        depthDesc.FrontFace = depthDesc.BackFace = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                    D3D11_STENCIL_OP_REPLACE, D3D11_COMPARISON_ALWAYS};
        D3D11_RASTERIZER_DESC raster{};
        raster.FillMode = D3D11_FILL_SOLID;
        raster.CullMode = D3D11_CULL_NONE;
        raster.DepthClipEnable = TRUE;
        // The scissor is what limits the clear to the area; the triangle itself covers the whole
        // surface.
        raster.ScissorEnable = TRUE;
        // The write mask stays zero, as there is no colour target to write to.
        D3D11_BLEND_DESC blend{};
        blend.RenderTarget[0].SrcBlend = blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
        blend.RenderTarget[0].DestBlend = blend.RenderTarget[0].DestBlendAlpha = D3D11_BLEND_ZERO;
        blend.RenderTarget[0].BlendOp = blend.RenderTarget[0].BlendOpAlpha = D3D11_BLEND_OP_ADD;
        ID3D11DepthStencilState* depthState = State<ID3D11DepthStencilState>(
            'd', depthDesc,
            [&](ID3D11DepthStencilState** out) { return m_Device->CreateDepthStencilState(&depthDesc, out); });
        ID3D11RasterizerState* rasterState = State<ID3D11RasterizerState>(
            'r', raster, [&](ID3D11RasterizerState** out) { return m_Device->CreateRasterizerState(&raster, out); });
        ID3D11BlendState* blendState = State<ID3D11BlendState>(
            'b', blend, [&](ID3D11BlendState** out) { return m_Device->CreateBlendState(&blend, out); });
        if (depthState == nullptr || rasterState == nullptr || blendState == nullptr)
            return false;
        m_Context->OMSetRenderTargets(0, nullptr, view);
        m_Context->OMSetBlendState(blendState, nullptr, 0xFFFFFFFFu);
        m_Context->OMSetDepthStencilState(depthState, s);
        m_Context->RSSetState(rasterState);
        // Both ends of the depth range are z, so each pixel gets z whatever depth the vertices
        // have: for 0.5 that is 0.5 + 0 * (0.5 - 0.5) = 0.5. Viewport depths have to lie between 0
        // and 1.
        const D3D11_VIEWPORT viewport{0.0f, 0.0f, float(d.width), float(d.height), z, z};
        m_Context->RSSetViewports(1, &viewport);
        const D3D11_RECT scissor{LONG(area.left), LONG(area.top), LONG(area.right), LONG(area.bottom)};
        m_Context->RSSetScissorRects(1, &scissor);
        const UINT stride = 16, offset = 0;
        m_Context->IASetInputLayout(m_AreaLayout);
        m_Context->IASetVertexBuffers(0, 1, &m_AreaTriangle, &stride, &offset);
        m_Context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        m_Context->VSSetShader(m_AreaVs, nullptr, 0);
        // Depth and stencil are written without a pixel program.
        m_Context->PSSetShader(nullptr, nullptr, 0);
        m_BoundVs = m_BoundPs = 0;
        m_Context->Draw(3, 0);
        return true;
    }
    uint64_t m_NextShaderId = 0;
    // Ids of the Shader objects on the context, 0 for none. Code that sets other programs must
    // reset both, as the two helper draws do.
    uint64_t m_BoundVs = 0, m_BoundPs = 0;
};
} // namespace

// The description of the adapter behind a default hardware device, or an empty string when no
// device can be made. The first result is kept for the life of the process, including an empty
// one.
std::string LayerAdapterName()
{
    // Asked once: it takes a device of the layer, and the adapter stays.
    static const std::string name = []
    {
        std::string out;
        const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
        ID3D11Device* device = nullptr;
        if (FAILED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, &level, 1, D3D11_SDK_VERSION,
                                     &device, nullptr, nullptr)) ||
            device == nullptr)
            return out;
        IDXGIDevice* dxgiDevice = nullptr;
        IDXGIAdapter* adapter = nullptr;
        DXGI_ADAPTER_DESC1 desc;
        // Zeroed so that the description reads as empty when one of the queries below fails.
        std::memset(&desc, 0, sizeof(desc));
        // Each step runs only if the one before it succeeded; pointers that were not reached stay
        // null and are skipped by SafeRelease.
        if (SUCCEEDED(device->QueryInterface(IidOf<IDXGIDevice>(), reinterpret_cast<void**>(&dxgiDevice))) &&
            dxgiDevice != nullptr && SUCCEEDED(dxgiDevice->GetAdapter(&adapter)) && adapter != nullptr)
            adapter->GetDesc1(&desc);
        SafeRelease(adapter);
        SafeRelease(dxgiDevice);
        SafeRelease(device);
        // The device names are ASCII.
        for (size_t i = 0; i < 128 && desc.Description[i] != 0; ++i)
            out += desc.Description[i] < 0x80 ? char(desc.Description[i]) : '?';
        return out;
    }();
    return name;
}

// Returns a device that is ready for use, or null with the reason in error, which must point to a
// string.
std::unique_ptr<Gpu> Gpu::Create(std::string* error)
{
    auto gpu = std::make_unique<LayerGpu>();
    // When this fails, the unique_ptr destroys the half-made object, and its destructor releases
    // what Init had created.
    if (!gpu->Init(error))
        return nullptr;
    return gpu;
}
} // namespace d3d9_gpu
