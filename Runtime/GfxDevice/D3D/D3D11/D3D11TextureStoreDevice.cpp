/*
 * Carries out the texture store's resource calls on Direct3D 11. The store's opaque object
 * pointers are COM pointers under another type, so a call casts them back, copies the plain
 * description into the D3D11 struct and forwards it. Creation goes through the device; mapping,
 * copying and binding go through the context. A creation call returns its HRESULT and leaves the
 * out pointer null on failure, while on success the caller owns one reference and gives it back
 * through Release. The tiled-resource calls depend on two newer interfaces that the constructor
 * asks for once.
 */
#include "Runtime/GfxDevice/D3D/D3D11/D3D11TextureStoreDevice.h"

#include <cstring>

namespace
{
// The downcast is unchecked, so the object must really be a resource; passing a view or a sampler
// here is undefined behaviour.
ID3D11Resource* AsResource(D3D11Object* object)
{
    return static_cast<ID3D11Resource*>(AsD3D11Child(object));
}

// Unchecked like AsResource: the caller names the interface the object has. Null passes through as
// null, which the binding calls rely on to clear a slot.
template <typename T> T* As(D3D11Object* object)
{
    return static_cast<T*>(AsD3D11Child(object));
}

// The value of E_NOINTERFACE. It is negative as a signed number, so callers that test the result
// with FAILED see a failure.
constexpr int32_t kNoInterface = int32_t(0x80004002u);

// Owns a reference on every interface it stores, so the device and context outlive it even if the
// creator lets go of its own references first.
class DeviceResourceApi final : public D3D11ResourceApi
{
public:
    // Neither pointer may be null here, because both are used at once; CreateD3D11ResourceApi
    // checks them beforehand.
    DeviceResourceApi(ID3D11Device* device, ID3D11DeviceContext* context) : m_Device(device), m_Context(context)
    {
        m_Device->AddRef();
        m_Context->AddRef();
        void* out = nullptr;
        // A successful QueryInterface adds a reference that this object now owns. On failure the
        // member stays null, and that null is what the tiled calls test later.
        if (SUCCEEDED(m_Device->QueryInterface(IidOf<ID3D11Device2>(), &out)))
            m_Device2 = static_cast<ID3D11Device2*>(out);
        out = nullptr;
        if (SUCCEEDED(m_Context->QueryInterface(IidOf<ID3D11DeviceContext2>(), &out)))
            m_Context2 = static_cast<ID3D11DeviceContext2*>(out);
    }
    ~DeviceResourceApi() override
    {
        // The optional interfaces hold a reference only if their query succeeded, so they are
        // released only then; the base pair was always referenced.
        if (m_Context2)
            m_Context2->Release();
        if (m_Device2)
            m_Device2->Release();
        m_Context->Release();
        m_Device->Release();
    }

    uint32_t AddRef(D3D11Object* object) override { return AsD3D11Child(object)->AddRef(); }
    uint32_t Release(D3D11Object* object) override { return AsD3D11Child(object)->Release(); }
    void SetDebugName(D3D11Object* object, const char* name) override
    {
        // The length leaves out the terminating zero, as the debug name is stored by size. The
        // name itself must not be null, since strlen reads it.
        AsD3D11Child(object)->SetPrivateData(WKPDID_D3DDebugObjectName, UINT(std::strlen(name)), name);
    }

    // Dimension 3 makes a volume texture; any other value makes a 2D texture, where cubes and
    // arrays are told apart by arraySize and miscFlags. The texture starts without initial data,
    // so its texels have to be written afterwards.
    int32_t CreateTexture(const D3D11TextureDesc& desc, D3D11Object** texture) override
    {
        *texture = nullptr;
        // A volume has neither array slices nor samples, so arraySize and sampleCount are ignored
        // on this path.
        if (desc.dimension == 3)
        {
            D3D11_TEXTURE3D_DESC d = {};
            d.Width = desc.width;
            d.Height = desc.height;
            d.Depth = desc.depth;
            d.MipLevels = desc.mipLevels;
            d.Format = DXGI_FORMAT(desc.format);
            d.Usage = D3D11_USAGE(desc.usage);
            d.BindFlags = desc.bindFlags;
            d.CPUAccessFlags = desc.cpuAccess;
            d.MiscFlags = desc.miscFlags;
            ID3D11Texture3D* out = nullptr;
            const HRESULT hr = m_Device->CreateTexture3D(&d, nullptr, &out);
            if (SUCCEEDED(hr))
                *texture = AsD3D11Object(out);
            return hr;
        }
        D3D11_TEXTURE2D_DESC d = {};
        d.Width = desc.width;
        d.Height = desc.height;
        d.MipLevels = desc.mipLevels;
        d.ArraySize = desc.arraySize;
        d.Format = DXGI_FORMAT(desc.format);
        d.SampleDesc.Count = desc.sampleCount;
        // Quality level 0 exists for each sample count the device supports for the format, so only
        // the count has to be checked before coming here.
        d.SampleDesc.Quality = 0;
        d.Usage = D3D11_USAGE(desc.usage);
        d.BindFlags = desc.bindFlags;
        d.CPUAccessFlags = desc.cpuAccess;
        d.MiscFlags = desc.miscFlags;
        ID3D11Texture2D* out = nullptr;
        const HRESULT hr = m_Device->CreateTexture2D(&d, nullptr, &out);
        if (SUCCEEDED(hr))
            *texture = AsD3D11Object(out);
        return hr;
    }

    // desc.kind picks the view type, and desc.dimension is then read as a number of that type's
    // own D3D11 enumeration. The numbers differ between them: a plain 2D texture is 4 for a shader
    // resource view but 3 for a depth-stencil view, so a dimension can't be carried over from one
    // kind to another.
    int32_t CreateView(D3D11Object* resource, const D3D11ViewDesc& desc, D3D11Object** view) override
    {
        *view = nullptr;
        // Stays the result when desc.kind matches no case, so an unknown kind reports failure with
        // a null view.
        HRESULT hr = E_FAIL;
        switch (desc.kind)
        {
        case kD3D11ShaderResourceView:
        {
            D3D11_SHADER_RESOURCE_VIEW_DESC d = {};
            d.Format = DXGI_FORMAT(desc.format);
            d.ViewDimension = D3D11_SRV_DIMENSION(desc.dimension);
            // The description holds a union, so only the member that belongs to the dimension may
            // be filled in; writing another one would overwrite the same bytes.
            switch (desc.dimension)
            {
            case D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY:
                d.Texture2DMSArray.FirstArraySlice = desc.firstSlice;
                d.Texture2DMSArray.ArraySize = desc.sliceCount;
                break;
            // A multisampled texture has a single level and this view covers it whole, so there is
            // nothing to select.
            case D3D11_SRV_DIMENSION_TEXTURE2DMS:
                break;
            default:
                // Texture2D, Texture3D and TextureCube share the layout.
                d.Texture2D.MostDetailedMip = desc.mip;
                d.Texture2D.MipLevels = desc.mipLevels;
                break;
            }
            ID3D11ShaderResourceView* out = nullptr;
            hr = m_Device->CreateShaderResourceView(AsResource(resource), &d, &out);
            if (SUCCEEDED(hr))
                *view = AsD3D11Object(out);
            break;
        }
        case kD3D11RenderTargetView:
        {
            D3D11_RENDER_TARGET_VIEW_DESC d = {};
            d.Format = DXGI_FORMAT(desc.format);
            d.ViewDimension = D3D11_RTV_DIMENSION(desc.dimension);
            switch (desc.dimension)
            {
            // Cube faces are slices of a 2D array here: firstSlice 3 with sliceCount 1 renders to
            // the fourth face alone, at the level given by mip.
            case D3D11_RTV_DIMENSION_TEXTURE2DARRAY:
                d.Texture2DArray.MipSlice = desc.mip;
                d.Texture2DArray.FirstArraySlice = desc.firstSlice;
                d.Texture2DArray.ArraySize = desc.sliceCount;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DMSARRAY:
                d.Texture2DMSArray.FirstArraySlice = desc.firstSlice;
                d.Texture2DMSArray.ArraySize = desc.sliceCount;
                break;
            // W slices are depth slices of the chosen level, and depth halves with each level. A
            // volume 16 deep has only 4 slices at mip 2, so the range must fit those.
            case D3D11_RTV_DIMENSION_TEXTURE3D:
                d.Texture3D.MipSlice = desc.mip;
                d.Texture3D.FirstWSlice = desc.firstSlice;
                d.Texture3D.WSize = desc.sliceCount;
                break;
            case D3D11_RTV_DIMENSION_TEXTURE2DMS:
                break;
            default:
                d.Texture2D.MipSlice = desc.mip;
                break;
            }
            ID3D11RenderTargetView* out = nullptr;
            hr = m_Device->CreateRenderTargetView(AsResource(resource), &d, &out);
            if (SUCCEEDED(hr))
                *view = AsD3D11Object(out);
            break;
        }
        case kD3D11DepthStencilView:
        {
            D3D11_DEPTH_STENCIL_VIEW_DESC d = {};
            d.Format = DXGI_FORMAT(desc.format);
            d.ViewDimension = D3D11_DSV_DIMENSION(desc.dimension);
            // Only the plain 2D view selects a level. A multisampled depth view has none to select
            // and keeps the zeroed description.
            if (desc.dimension == D3D11_DSV_DIMENSION_TEXTURE2D)
                d.Texture2D.MipSlice = desc.mip;
            ID3D11DepthStencilView* out = nullptr;
            hr = m_Device->CreateDepthStencilView(AsResource(resource), &d, &out);
            if (SUCCEEDED(hr))
                *view = AsD3D11Object(out);
            break;
        }
        case kD3D11UnorderedAccessView:
        {
            D3D11_UNORDERED_ACCESS_VIEW_DESC d = {};
            d.Format = DXGI_FORMAT(desc.format);
            d.ViewDimension = D3D11_UAV_DIMENSION(desc.dimension);
            // A volume is written through a range of depth slices, so that one dispatch can reach
            // several of them; a 2D view needs just the level.
            if (desc.dimension == D3D11_UAV_DIMENSION_TEXTURE3D)
            {
                d.Texture3D.MipSlice = desc.mip;
                d.Texture3D.FirstWSlice = desc.firstSlice;
                d.Texture3D.WSize = desc.sliceCount;
            }
            else
                d.Texture2D.MipSlice = desc.mip;
            ID3D11UnorderedAccessView* out = nullptr;
            hr = m_Device->CreateUnorderedAccessView(AsResource(resource), &d, &out);
            if (SUCCEEDED(hr))
                *view = AsD3D11Object(out);
            break;
        }
        }
        return hr;
    }

    int32_t CreateSamplerState(const D3D11SamplerDesc& desc, D3D11Object** sampler) override
    {
        D3D11_SAMPLER_DESC d = {};
        d.Filter = D3D11_FILTER(desc.filter);
        d.AddressU = D3D11_TEXTURE_ADDRESS_MODE(desc.addressU);
        d.AddressV = D3D11_TEXTURE_ADDRESS_MODE(desc.addressV);
        d.AddressW = D3D11_TEXTURE_ADDRESS_MODE(desc.addressW);
        d.MipLODBias = desc.mipLODBias;
        d.MaxAnisotropy = desc.maxAnisotropy;
        d.ComparisonFunc = D3D11_COMPARISON_FUNC(desc.comparisonFunc);
        for (int i = 0; i < 4; ++i)
            d.BorderColor[i] = desc.borderColor[i];
        d.MinLOD = desc.minLOD;
        d.MaxLOD = desc.maxLOD;
        ID3D11SamplerState* out = nullptr;
        const HRESULT hr = m_Device->CreateSamplerState(&d, &out);
        *sampler = SUCCEEDED(hr) ? AsD3D11Object(out) : nullptr;
        return hr;
    }

    // Zero levels means that the format can't be used with this sample count. A failed query is
    // turned into zero as well, so a caller may look at levels alone.
    int32_t CheckMultisampleQualityLevels(uint32_t format, uint32_t sampleCount, uint32_t* levels) override
    {
        UINT quality = 0;
        const HRESULT hr = m_Device->CheckMultisampleQualityLevels(DXGI_FORMAT(format), sampleCount, &quality);
        *levels = SUCCEEDED(hr) ? quality : 0;
        return hr;
    }

    // The returned resource carries a reference added by GetResource, which the caller must
    // release. An object that is not a view gives null.
    D3D11Object* GetViewResource(D3D11Object* view) override
    {
        void* out = nullptr;
        ID3D11DeviceChild* child = AsD3D11Child(view);
        // The pointer is only known to be a device child, so the view interface is asked for
        // rather than cast to; a wrong object then fails here instead of being misused.
        if (FAILED(child->QueryInterface(IidOf<ID3D11View>(), &out)) || !out)
            return nullptr;
        ID3D11View* asView = static_cast<ID3D11View*>(out);
        ID3D11Resource* resource = nullptr;
        asView->GetResource(&resource);
        // Gives back the reference from QueryInterface. The resource has its own by now, so it
        // stays valid.
        asView->Release();
        return resource ? AsD3D11Object(resource) : nullptr;
    }
    // Returns D3D11's own numbering, which is not that of D3D11TextureDesc: a volume texture gives
    // 4 here although its description says 3, and a 2D texture gives 3.
    uint32_t GetResourceDimension(D3D11Object* resource) override
    {
        D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
        AsResource(resource)->GetType(&dimension);
        return uint32_t(dimension);
    }

    // Rows are written only on success, so a caller must check the result before reading them.
    // Each successful call needs an Unmap of the same subresource before the device uses it again.
    int32_t Map(D3D11Object* resource, uint32_t subresource, uint32_t mapType, D3D11MappedRows* rows) override
    {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        // With flags of 0 a read or write map waits until the device has finished with the
        // resource, rather than returning a still-drawing error.
        const HRESULT hr = m_Context->Map(AsResource(resource), subresource, D3D11_MAP(mapType), 0, &mapped);
        if (SUCCEEDED(hr))
        {
            rows->data = static_cast<uint8_t*>(mapped.pData);
            rows->rowPitch = mapped.RowPitch;
            rows->depthPitch = mapped.DepthPitch;
        }
        return hr;
    }
    void Unmap(D3D11Object* resource, uint32_t subresource) override
    {
        m_Context->Unmap(AsResource(resource), subresource);
    }
    void CopySubresourceRegion(D3D11Object* destination, uint32_t destinationSubresource, uint32_t x, uint32_t y,
                               uint32_t z, D3D11Object* source, uint32_t sourceSubresource,
                               const D3D11Box* box) override
    {
        D3D11_BOX b = {};
        if (box)
            b = {box->left, box->top, box->front, box->right, box->bottom, box->back};
        // Null, not the zeroed box, stands for the whole subresource: a box whose edges are equal
        // is empty and would copy nothing. Right, bottom and back are exclusive, so left 0 and
        // right 4 copy four texels.
        m_Context->CopySubresourceRegion(AsResource(destination), destinationSubresource, x, y, z, AsResource(source),
                                         sourceSubresource, box ? &b : nullptr);
    }
    // The data pointer addresses the first texel of the box, not of the whole level. For
    // block-compressed formats rowPitch is the size of one row of blocks, and depthPitch matters
    // only for volumes.
    void UpdateSubresource(D3D11Object* destination, uint32_t subresource, const D3D11Box* box, const void* data,
                           uint32_t rowPitch, uint32_t depthPitch) override
    {
        D3D11_BOX b = {};
        if (box)
            b = {box->left, box->top, box->front, box->right, box->bottom, box->back};
        m_Context->UpdateSubresource(AsResource(destination), subresource, box ? &b : nullptr, data, rowPitch,
                                     depthPitch);
    }

    // Stage numbers are 0 compute, 1 vertex, 2 pixel, 3 geometry, 4 hull and 5 domain, the same as
    // in SetSampler; the two switches must stay in step. Other numbers do nothing. A null view
    // clears the slot.
    void SetShaderResource(int stage, int slot, D3D11Object* view) override
    {
        ID3D11ShaderResourceView* views[1] = {As<ID3D11ShaderResourceView>(view)};
        switch (stage)
        {
        case 0:
            m_Context->CSSetShaderResources(UINT(slot), 1, views);
            break;
        case 1:
            m_Context->VSSetShaderResources(UINT(slot), 1, views);
            break;
        case 2:
            m_Context->PSSetShaderResources(UINT(slot), 1, views);
            break;
        case 3:
            m_Context->GSSetShaderResources(UINT(slot), 1, views);
            break;
        case 4:
            m_Context->HSSetShaderResources(UINT(slot), 1, views);
            break;
        case 5:
            m_Context->DSSetShaderResources(UINT(slot), 1, views);
            break;
        default:
            break;
        }
    }
    // A null sampler puts the slot back to Direct3D's default sampling state.
    void SetSampler(int stage, int slot, D3D11Object* sampler) override
    {
        ID3D11SamplerState* samplers[1] = {As<ID3D11SamplerState>(sampler)};
        switch (stage)
        {
        case 0:
            m_Context->CSSetSamplers(UINT(slot), 1, samplers);
            break;
        case 1:
            m_Context->VSSetSamplers(UINT(slot), 1, samplers);
            break;
        case 2:
            m_Context->PSSetSamplers(UINT(slot), 1, samplers);
            break;
        case 3:
            m_Context->GSSetSamplers(UINT(slot), 1, samplers);
            break;
        case 4:
            m_Context->HSSetSamplers(UINT(slot), 1, samplers);
            break;
        case 5:
            m_Context->DSSetSamplers(UINT(slot), 1, samplers);
            break;
        default:
            break;
        }
    }
    // Render targets and output-merger UAVs share one range of slots, so uavStart must not lie
    // below count: with two targets, the first UAV goes to slot 2 or later.
    void SetRenderTargets(int count, D3D11Object* const* targets, D3D11Object* depth, int uavStart, int uavCount,
                          D3D11Object* const* uavs) override
    {
        ID3D11RenderTargetView* views[8] = {};
        for (int i = 0; i < count && i < 8; ++i)
            views[i] = As<ID3D11RenderTargetView>(targets[i]);
        ID3D11DepthStencilView* depthView = As<ID3D11DepthStencilView>(depth);
        if (uavCount <= 0)
        {
            m_Context->OMSetRenderTargets(UINT(count), views, depthView);
            return;
        }
        ID3D11UnorderedAccessView* unordered[8] = {};
        // Initial counts matter only to append and counter buffers, so zeros do for the texture
        // views that CreateView makes.
        const UINT counts[8] = {};
        for (int i = 0; i < uavCount && i < 8; ++i)
            unordered[i] = As<ID3D11UnorderedAccessView>(uavs[i]);
        m_Context->OMSetRenderTargetsAndUnorderedAccessViews(UINT(count), views, depthView, UINT(uavStart),
                                                             UINT(uavCount), unordered, counts);
    }
    // The texture behind the view must have been created with the generate-mips flag and be
    // bindable both as a render target and as a shader resource.
    void GenerateMips(D3D11Object* view) override { m_Context->GenerateMips(As<ID3D11ShaderResourceView>(view)); }
    void Flush() override { m_Context->Flush(); }

    // A tile is 64 KB, so the size has to be a multiple of 65536 bytes; 131072 makes a pool of two
    // tiles.
    int32_t CreateTilePool(uint64_t bytes, D3D11Object** pool) override
    {
        *pool = nullptr;
        // Having the interface only shows that the runtime knows tiled resources. The hardware may
        // still lack them, in which case the creation below returns its own error.
        if (!m_Device2)
            return kNoInterface;
        D3D11_BUFFER_DESC d = {};
        d.ByteWidth = UINT(bytes);
        d.Usage = D3D11_USAGE_DEFAULT;
        d.MiscFlags = D3D11_RESOURCE_MISC_TILE_POOL;
        ID3D11Buffer* out = nullptr;
        const HRESULT hr = m_Device2->CreateBuffer(&d, nullptr, &out);
        if (SUCCEEDED(hr))
            *pool = AsD3D11Object(out);
        return hr;
    }
    int32_t ResizeTilePool(D3D11Object* pool, uint64_t bytes) override
    {
        if (!m_Context2)
            return kNoInterface;
        return m_Context2->ResizeTilePool(As<ID3D11Buffer>(pool), bytes);
    }
    // Without ID3D11Device2 the result is a default-built D3D11ResourceTiling.
    D3D11ResourceTiling GetResourceTiling(D3D11Object* texture) override
    {
        D3D11ResourceTiling tiling;
        if (!m_Device2)
            return tiling;
        UINT tileCount = 0;
        D3D11_PACKED_MIP_DESC packed = {};
        D3D11_TILE_SHAPE shape = {};
        UINT subresources = 0;
        // The count of 0 and the null array ask for no per-subresource tilings. Tile sizes come
        // back in texels: a 2D texture of 4-byte texels has 128x128 tiles, as 128 * 128 * 4 is
        // 65536. Levels past the standard ones are packed together and can't be mapped tile by
        // tile.
        m_Device2->GetResourceTiling(AsResource(texture), &tileCount, &packed, &shape, &subresources, 0, nullptr);
        tiling.tileWidth = shape.WidthInTexels;
        tiling.tileHeight = shape.HeightInTexels;
        tiling.standardMipCount = packed.NumStandardMips;
        return tiling;
    }
    // Maps one region of the texture to one range of the pool, either the whole texture or a
    // single tile.
    int32_t UpdateTileMappings(D3D11Object* texture, int tileX, int tileY, int mip, bool wholeResource,
                               D3D11Object* pool, uint32_t rangeFlags, uint64_t poolOffset, uint32_t flags) override
    {
        if (!m_Context2)
            return kNoInterface;
        D3D11_TILED_RESOURCE_COORDINATE start = {};
        D3D11_TILE_REGION_SIZE size = {};
        // The region and the range must cover the same number of tiles. A texture of 100 tiles
        // uses 100 for both; a single tile uses 1 for both.
        UINT rangeTiles = 1;
        if (wholeResource)
        {
            UINT tileCount = 0;
            // Only the total is wanted, so the other outputs are null. The start coordinate stays
            // zero, and the region then runs through the tiles of the entire resource in order.
            if (m_Device2)
                m_Device2->GetResourceTiling(AsResource(texture), &tileCount, nullptr, nullptr, nullptr, 0, nullptr);
            size.NumTiles = tileCount;
            rangeTiles = tileCount;
        }
        else
        {
            // Coordinates count tiles, not texels: with 128x128 tiles, texel (300, 130) lies in
            // tile (2, 1). The mip serves directly as the subresource index, which holds for the
            // first array slice.
            start.X = UINT(tileX);
            start.Y = UINT(tileY);
            start.Subresource = UINT(mip);
            size.NumTiles = 1;
        }
        // Direct3D takes the start in the pool in tiles, so poolOffset is a tile index and not a
        // byte offset.
        const UINT offset = UINT(poolOffset);
        return m_Context2->UpdateTileMappings(AsResource(texture), 1, &start, &size, As<ID3D11Buffer>(pool), 1,
                                              &rangeFlags, &offset, &rangeTiles, flags);
    }
    // Fills a single tile that must already be mapped to the pool. The data must hold a full tile
    // of 65536 bytes. Having no result to return, it quietly does nothing without
    // ID3D11DeviceContext2.
    void UpdateTiles(D3D11Object* texture, int tileX, int tileY, int mip, const void* data) override
    {
        if (!m_Context2)
            return;
        D3D11_TILED_RESOURCE_COORDINATE start = {};
        start.X = UINT(tileX);
        start.Y = UINT(tileY);
        start.Subresource = UINT(mip);
        D3D11_TILE_REGION_SIZE size = {};
        size.NumTiles = 1;
        m_Context2->UpdateTiles(AsResource(texture), &start, &size, data, 0);
    }

private:
    ID3D11Device* m_Device;
    ID3D11DeviceContext* m_Context;
    // Null when the runtime lacks the interface. The two are queried separately, so each tiled
    // call tests the one it uses.
    ID3D11Device2* m_Device2 = nullptr;
    ID3D11DeviceContext2* m_Context2 = nullptr;
};
} // namespace

// Returns null if either pointer is missing. The object takes its own references, so the caller
// keeps those it had and still has to release them.
std::unique_ptr<D3D11ResourceApi> CreateD3D11ResourceApi(ID3D11Device* device, ID3D11DeviceContext* context)
{
    if (!device || !context)
        return nullptr;
    return std::make_unique<DeviceResourceApi>(device, context);
}
