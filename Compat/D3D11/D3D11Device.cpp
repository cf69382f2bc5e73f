// The device, its DXGI side and D3D11CreateDevice.
#include "Compat/D3D11/D3D11Layer.h"

#include <cstdio>

using namespace d3d11_layer;

namespace
{
// The order is the order of preference: D3D11CreateDevice takes the first entry that is not above
// what the device reaches. It stops at 11_0, so a caller that passes no list never gets 11_1 or
// higher, even where the device could do it.
const D3D_FEATURE_LEVEL kDefaultLevels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0,
                                            D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_1};

// A value outside these nine, a level newer than 12_1 included, counts as unknown, and one such
// entry makes D3D11CreateDevice refuse the whole list. A level added here also belongs in the
// array that D3D11CreateDevice passes to Direct3D 12, or it could never be found as the highest.
bool KnownLevel(D3D_FEATURE_LEVEL level)
{
    switch (level)
    {
    case D3D_FEATURE_LEVEL_9_1:
    case D3D_FEATURE_LEVEL_9_2:
    case D3D_FEATURE_LEVEL_9_3:
    case D3D_FEATURE_LEVEL_10_0:
    case D3D_FEATURE_LEVEL_10_1:
    case D3D_FEATURE_LEVEL_11_0:
    case D3D_FEATURE_LEVEL_11_1:
    case D3D_FEATURE_LEVEL_12_0:
    case D3D_FEATURE_LEVEL_12_1:
        return true;
    default:
        return false;
    }
}

// Answers one capability query. The size must match the structure exactly: for
// D3D11_FEATURE_DATA_THREADING, two BOOLs or 8 bytes, a size of 4 or 12 gives E_INVALIDARG and
// leaves the caller's memory untouched. T is deduced from the value, so the structure built at the
// call decides which size is accepted.
template <typename T> HRESULT FillFeature(void* data, UINT size, const T& value)
{
    if (data == nullptr || size != sizeof(T))
        return E_INVALIDARG;
    std::memcpy(data, &value, sizeof(T));
    return S_OK;
}

// What every texture description gives alike.
template <typename Desc> ResourceInfo TextureInfo(const Desc& desc, D3D11_RESOURCE_DIMENSION dimension)
{
    // Only fields that the 1D, 2D and 3D descriptions share are set here. Height, depth, array
    // size and sample count keep the defaults of ResourceInfo until the calling Create method
    // fills in those its dimension has.
    ResourceInfo info;
    info.dimension = dimension;
    info.width = desc.Width;
    info.mipLevels = desc.MipLevels;
    info.format = desc.Format;
    info.usage = desc.Usage;
    info.bindFlags = desc.BindFlags;
    info.cpuAccess = desc.CPUAccessFlags;
    info.miscFlags = desc.MiscFlags;
    return info;
}

// One object with one reference count stands behind ID3D11Device, IDXGIDevice and the references
// handed out for the immediate context. Creation calls go to free functions that receive the
// shared core; the class itself keeps the adapter, the private data and a few stored settings. It
// is final with a private destructor, so it ends only through Release and Destroy.
class Device final : public ID3D11Device, public IDXGIDevice
{
public:
    // Takes over the caller's reference to the adapter without adding one; the destructor gives it
    // back. The core parameter has been moved from by the time the body runs, so the body must use
    // m_Core.
    Device(std::shared_ptr<Core> core, IDXGIAdapter3* adapter, UINT flags)
        : m_Core(std::move(core)), m_Adapter(adapter), m_Flags(flags)
    {
        CountLiveObject(1);
        // A plain back pointer that holds no reference, since a counted one would keep the device
        // alive for ever. Destroy clears it before the object goes.
        m_Core->publicDevice = this;
        m_Context = CreateImmediateContext(m_Core, this);
    }

    // ---- IUnknown (shared with the DXGI side and the immediate context) ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = nullptr;
        // Both bases derive from IUnknown, so a cast has to name one of them. IUnknown is answered
        // through ID3D11Device whichever interface the caller asks from, which keeps the COM rule
        // that an object has a single IUnknown pointer.
        if (SameGuid(iid, IidOf<IUnknown>()) || SameGuid(iid, IidOf<ID3D11Device>()))
            *out = static_cast<ID3D11Device*>(this);
        else if (SameGuid(iid, IidOf<IDXGIDevice>()))
            *out = static_cast<IDXGIDevice*>(this);
        else
            return E_NOINTERFACE; // ID3D11Device1 and ID3D11Device2 are not offered
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_Refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The decrement and the read of the result are one atomic step, so just one caller sees 0.
        // The result is kept in a local because the object, and m_Refs with it, is gone once
        // Destroy returns.
        const ULONG left = --m_Refs;
        if (left == 0)
            Destroy();
        return left;
    }

    // ---- Resources ----
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                           ID3D11Buffer** buffer) override
    {
        return CreateBufferObject(m_Core, desc, data, buffer);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture1D** texture) override
    {
        // Cleared before the first check so that a refused call leaves null and not a stale
        // pointer. The 2D and 3D versions do the same.
        if (texture != nullptr)
            *texture = nullptr;
        if (desc == nullptr)
            return Refuse("CreateTexture1D", "no description");
        ResourceInfo info = TextureInfo(*desc, D3D11_RESOURCE_DIMENSION_TEXTURE1D);
        info.arraySize = desc->ArraySize;
        return Texture(info, data, texture);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture2D** texture) override
    {
        if (texture != nullptr)
            *texture = nullptr;
        if (desc == nullptr)
            return Refuse("CreateTexture2D", "no description");
        ResourceInfo info = TextureInfo(*desc, D3D11_RESOURCE_DIMENSION_TEXTURE2D);
        info.height = desc->Height;
        info.arraySize = desc->ArraySize;
        // The default of one sample is not assumed: the count is taken as given, and the checks
        // below refuse 0 before the texture is made.
        info.samples = desc->SampleDesc.Count;
        if (desc->SampleDesc.Count > 1)
        {
            UINT levels = 0;
            // Both tests are needed: the query can succeed and still report 0 levels, which is how
            // Direct3D 12 says that a format lacks this sample count.
            if (FAILED(CheckMultisampleQualityLevels(desc->Format, desc->SampleDesc.Count, &levels)) || levels == 0)
                return Refuse("CreateTexture2D", "the sample count is not supported for the format");
            // Qualities are numbered from 0, so with 1 level only quality 0 passes, and with 4
            // levels 0 to 3 pass.
            if (desc->SampleDesc.Quality >= levels)
                return Refuse("CreateTexture2D", "the sample quality is past the format's levels");
        }
        else if (desc->SampleDesc.Count == 0 || desc->SampleDesc.Quality != 0)
        {
            return Refuse("CreateTexture2D", "a sample count of 0 or a quality without samples");
        }
        return Texture(info, data, texture);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* desc, const D3D11_SUBRESOURCE_DATA* data,
                                              ID3D11Texture3D** texture) override
    {
        if (texture != nullptr)
            *texture = nullptr;
        if (desc == nullptr)
            return Refuse("CreateTexture3D", "no description");
        ResourceInfo info = TextureInfo(*desc, D3D11_RESOURCE_DIMENSION_TEXTURE3D);
        info.height = desc->Height;
        // A 3D texture has depth in place of array slices, so arraySize is left at its default.
        info.depth = desc->Depth;
        return Texture(info, data, texture);
    }

    // ---- Views and states ----
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* resource,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* desc,
                                                       ID3D11ShaderResourceView** view) override
    {
        return CreateSrv(m_Core, resource, desc, view);
    }
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* resource,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc,
                                                        ID3D11UnorderedAccessView** view) override
    {
        return CreateUav(m_Core, resource, desc, view);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* resource,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* desc,
                                                     ID3D11RenderTargetView** view) override
    {
        return CreateRtv(m_Core, resource, desc, view);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* resource,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* desc,
                                                     ID3D11DepthStencilView** view) override
    {
        return CreateDsv(m_Core, resource, desc, view);
    }
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override
    {
        return CreateSampler(m_Core, desc, state);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* desc, ID3D11Query** query) override
    {
        return CreateQueryObject(m_Core, desc, query);
    }

    // ---- The pipeline ----
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* code,
                                                SIZE_T size, ID3D11InputLayout** layout) override
    {
        return CreateInputLayoutObject(m_Core, elements, count, code, size, layout);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                                 ID3D11VertexShader** shader) override
    {
        // The stage constant alone tells CreateShaderObject what to make, and the cast to void**
        // drops the interface type. The compiler therefore cannot notice a stage that does not fit
        // the shader pointer; the two must be kept in step by hand in each of these methods. The
        // class linkage argument is ignored, and CreateClassLinkage below makes none.
        return CreateShaderObject(m_Core, kStageVertex, code, size, reinterpret_cast<void**>(shader));
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                                   ID3D11GeometryShader** shader) override
    {
        return CreateShaderObject(m_Core, kStageGeometry, code, size, reinterpret_cast<void**>(shader));
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(const void* code, SIZE_T size,
                                                                   const D3D11_SO_DECLARATION_ENTRY* entries,
                                                                   UINT count, const UINT* strides, UINT stridesCount,
                                                                   UINT rasterizedStream, ID3D11ClassLinkage*,
                                                                   ID3D11GeometryShader** shader) override
    {
        return CreateStreamOutputShader(m_Core, code, size, entries, count, strides, stridesCount, rasterizedStream,
                                        shader);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                                ID3D11PixelShader** shader) override
    {
        return CreateShaderObject(m_Core, kStagePixel, code, size, reinterpret_cast<void**>(shader));
    }
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                               ID3D11HullShader** shader) override
    {
        return CreateShaderObject(m_Core, kStageHull, code, size, reinterpret_cast<void**>(shader));
    }
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                                 ID3D11DomainShader** shader) override
    {
        return CreateShaderObject(m_Core, kStageDomain, code, size, reinterpret_cast<void**>(shader));
    }
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* code, SIZE_T size, ID3D11ClassLinkage*,
                                                  ID3D11ComputeShader** shader) override
    {
        return CreateShaderObject(m_Core, kStageCompute, code, size, reinterpret_cast<void**>(shader));
    }
    // Parts of the interface that the layer does not implement answer E_NOTIMPL through NotYet,
    // which also nulls the output so that a caller that skips the result does not use a stale
    // pointer.
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** linkage) override { return NotYet(linkage); }
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override
    {
        return CreateBlend(m_Core, desc, state);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc,
                                                      ID3D11DepthStencilState** state) override
    {
        return CreateDepthStencil(m_Core, desc, state);
    }
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc,
                                                    ID3D11RasterizerState** state) override
    {
        return CreateRasterizer(m_Core, desc, state);
    }
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC*, ID3D11Predicate** predicate) override
    {
        return NotYet(predicate);
    }
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC*, ID3D11Counter** counter) override
    {
        return NotYet(counter);
    }
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT, ID3D11DeviceContext** context) override
    {
        return NotYet(context);
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE, REFIID, void** out) override
    {
        if (out != nullptr)
            *out = nullptr;
        return E_NOTIMPL;
    }

    // ---- Capabilities ----
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT format, UINT* support) override
    {
        if (support == nullptr)
            return E_INVALIDARG;
        *support = 0;
        D3D12_FEATURE_DATA_FORMAT_SUPPORT data{};
        data.Format = format;
        // Asks the Direct3D 12 device each time; nothing is cached. A format without a single
        // support bit ends in E_FAIL below, whereas the same question put through
        // CheckFeatureSupport returns S_OK with 0 bits.
        if (FAILED(m_Core->device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &data, sizeof(data))))
            return E_FAIL;
        // Direct3D 12's first support bits are Direct3D 11's.
        *support = static_cast<UINT>(data.Support1);
        return *support != 0 ? S_OK : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT format, UINT sampleCount,
                                                            UINT* qualityLevels) override
    {
        if (qualityLevels == nullptr)
            return E_INVALIDARG;
        *qualityLevels = 0;
        // Counts of 0 or above the Direct3D 11 maximum of 32 never reach Direct3D 12. Counts in
        // between that are not usable, such as 3, are left for the device to judge.
        if (sampleCount == 0 || sampleCount > D3D11_MAX_MULTISAMPLE_SAMPLE_COUNT)
            return E_FAIL;
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS data{};
        data.Format = format;
        data.SampleCount = sampleCount;
        if (FAILED(m_Core->device->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &data, sizeof(data))))
            return E_FAIL;
        *qualityLevels = data.NumQualityLevels;
        // S_OK does not mean that the count is supported: callers must also look for 0 levels, as
        // CreateTexture2D does.
        return S_OK;
    }
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* info) override
    {
        // All zeros tells the caller that there are no device-dependent counters, in line with
        // CreateCounter and CheckCounter.
        if (info != nullptr)
            std::memset(info, 0, sizeof(*info));
    }
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC*, D3D11_COUNTER_TYPE*, UINT*, LPSTR, UINT*, LPSTR,
                                           UINT*, LPSTR, UINT*) override
    {
        return E_INVALIDARG; // no device-dependent counters
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE feature, void* data, UINT size) override
    {
        D3D12_FEATURE_DATA_D3D12_OPTIONS options{};
        // Asked before the switch because more than one case reads it. The result is not checked:
        // the structure starts zeroed, so if the query fails without writing to it, doubles and
        // logic operations are reported as absent.
        m_Core->device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof(options));
        switch (feature)
        {
        case D3D11_FEATURE_THREADING:
            // Creation records uploads on the one command list: no concurrent creates.
            return FillFeature(data, size, D3D11_FEATURE_DATA_THREADING{FALSE, FALSE});
        case D3D11_FEATURE_DOUBLES:
            return FillFeature(data, size, D3D11_FEATURE_DATA_DOUBLES{options.DoublePrecisionFloatShaderOps});
        case D3D11_FEATURE_FORMAT_SUPPORT:
        case D3D11_FEATURE_FORMAT_SUPPORT2:
        {
            // This query is both input and output: the format is read from the caller's structure,
            // so the pointer and size have to be checked before anything else. FillFeature does
            // not fit here because it would overwrite the whole structure.
            if (data == nullptr || size != sizeof(D3D11_FEATURE_DATA_FORMAT_SUPPORT))
                return E_INVALIDARG;
            // The structures for FORMAT_SUPPORT and FORMAT_SUPPORT2 have the same layout, a format
            // followed by a UINT of bits, so one cast serves both and only the source of the bits
            // differs.
            D3D11_FEATURE_DATA_FORMAT_SUPPORT* out = static_cast<D3D11_FEATURE_DATA_FORMAT_SUPPORT*>(data);
            D3D12_FEATURE_DATA_FORMAT_SUPPORT query{};
            query.Format = out->InFormat;
            if (FAILED(m_Core->device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &query, sizeof(query))))
                return E_FAIL;
            out->OutFormatSupport = feature == D3D11_FEATURE_FORMAT_SUPPORT ? static_cast<UINT>(query.Support1)
                                                                            : static_cast<UINT>(query.Support2);
            return S_OK;
        }
        case D3D11_FEATURE_D3D10_X_HARDWARE_OPTIONS:
            // The Direct3D 12 device under every level runs compute programs.
            return FillFeature(data, size, D3D11_FEATURE_DATA_D3D10_X_HARDWARE_OPTIONS{TRUE});
        case D3D11_FEATURE_D3D11_OPTIONS:
        {
            D3D11_FEATURE_DATA_D3D11_OPTIONS out{};
            out.OutputMergerLogicOp = options.OutputMergerLogicOp;
            out.MapNoOverwriteOnDynamicConstantBuffer = TRUE;
            out.MapNoOverwriteOnDynamicBufferSRV = TRUE;
            out.ExtendedDoublesShaderInstructions = options.DoublePrecisionFloatShaderOps;
            return FillFeature(data, size, out);
        }
        case D3D11_FEATURE_ARCHITECTURE_INFO:
            return FillFeature(data, size, D3D11_FEATURE_DATA_ARCHITECTURE_INFO{FALSE});
        case D3D11_FEATURE_D3D9_OPTIONS:
            return FillFeature(data, size, D3D11_FEATURE_DATA_D3D9_OPTIONS{TRUE});
        case D3D11_FEATURE_SHADER_MIN_PRECISION_SUPPORT:
            // Zero for both the pixel stage and the other stages means that programs run at full
            // 32-bit precision only.
            return FillFeature(data, size, D3D11_FEATURE_DATA_SHADER_MIN_PRECISION_SUPPORT{0, 0});
        case D3D11_FEATURE_D3D9_SHADOW_SUPPORT:
            return FillFeature(data, size, D3D11_FEATURE_DATA_D3D9_SHADOW_SUPPORT{TRUE});
        case D3D11_FEATURE_D3D11_OPTIONS1:
        {
            D3D11_FEATURE_DATA_D3D11_OPTIONS1 out{};
            // vkd3d 1.2 reports tier 0 on lavapipe (its tile mappings are
            // not implemented), and the layer offers no ID3D11Device2.
            out.TiledResourcesTier = D3D11_TILED_RESOURCES_NOT_SUPPORTED;
            return FillFeature(data, size, out);
        }
        case D3D11_FEATURE_D3D9_SIMPLE_INSTANCING_SUPPORT:
            return FillFeature(data, size, D3D11_FEATURE_DATA_D3D9_SIMPLE_INSTANCING_SUPPORT{TRUE});
        case D3D11_FEATURE_MARKER_SUPPORT:
            return FillFeature(data, size, D3D11_FEATURE_DATA_MARKER_SUPPORT{FALSE});
        case D3D11_FEATURE_D3D9_OPTIONS1:
            return FillFeature(data, size, D3D11_FEATURE_DATA_D3D9_OPTIONS1{TRUE, TRUE, TRUE, TRUE});
        default:
            return E_INVALIDARG;
        }
    }

    // ---- Private data and the rest ----
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override
    {
        // ID3D11Device and IDXGIDevice both declare the private data methods with the same
        // signatures, so this one override serves both and data set through one interface can be
        // read through the other.
        if (size == nullptr)
            return E_INVALIDARG;
        for (const auto& entry : m_Private)
        {
            if (!SameGuid(entry.first, guid))
                continue;
            const UINT have = static_cast<UINT>(entry.second.size());
            // On entry *size is the room in the caller's buffer, on return the size of the value.
            // For a stored value of 5 bytes, a buffer of 4 gets DXGI_ERROR_MORE_DATA with *size
            // set to 5 and nothing copied, a buffer of 16 gets the 5 bytes, and a null buffer gets
            // S_OK with the size alone.
            if (data != nullptr && *size < have)
            {
                *size = have;
                return DXGI_ERROR_MORE_DATA;
            }
            if (data != nullptr)
                std::memcpy(data, entry.second.data(), have);
            *size = have;
            return S_OK;
        }
        *size = 0;
        return DXGI_ERROR_NOT_FOUND;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        // The old value goes first, whatever comes next, so a GUID has at most one entry. That is
        // why the loop can stop at the first match, and stopping also avoids using the index after
        // the erase has shifted the entries.
        for (size_t i = 0; i < m_Private.size(); ++i)
        {
            if (SameGuid(m_Private[i].first, guid))
            {
                m_Private.erase(m_Private.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        // A size of 0 or null data stores nothing, which turns the call into a removal. It still
        // returns S_OK, also when there was nothing to remove. The bytes are copied, so the caller
        // may free its own afterwards.
        if (size != 0 && data != nullptr)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(data);
            m_Private.push_back({guid, std::vector<uint8_t>(bytes, bytes + size)});
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID, const IUnknown*) override { return E_NOTIMPL; }
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return m_Core->level; }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return m_Flags; }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return S_OK; }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** context) override
    {
        if (context == nullptr)
            return;
        *context = m_Context;
        // The reference handed out with the context is counted on the device. A caller that keeps
        // only the context therefore keeps the device alive too, which D3D11CreateDevice relies on
        // when just a context is asked for.
        AddRef();
    }
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT flags) override
    {
        // Kept so that GetExceptionMode can return it; nothing else in this class acts on it.
        m_ExceptionMode = flags;
        return S_OK;
    }
    UINT STDMETHODCALLTYPE GetExceptionMode() override { return m_ExceptionMode; }

    // ---- IDXGIDevice ----
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override
    {
        if (parent == nullptr)
            return E_INVALIDARG;
        // The parent of a DXGI device is its adapter, so the adapter answers for whichever
        // interface is asked, and the reference it adds belongs to the caller.
        return m_Adapter->QueryInterface(iid, parent);
    }
    HRESULT STDMETHODCALLTYPE GetAdapter(IDXGIAdapter** adapter) override
    {
        if (adapter == nullptr)
            return E_INVALIDARG;
        m_Adapter->AddRef();
        *adapter = m_Adapter;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetGPUThreadPriority(INT priority) override
    {
        // The range is that of DXGI, -7 to 7 with both ends allowed. A value outside it leaves the
        // stored priority as it was. The accepted value is only remembered for
        // GetGPUThreadPriority.
        if (priority < -7 || priority > 7)
            return E_INVALIDARG;
        m_Priority = priority;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGPUThreadPriority(INT* priority) override
    {
        if (priority == nullptr)
            return E_INVALIDARG;
        *priority = m_Priority;
        return S_OK;
    }

private:
    // Private so that nothing but Destroy can delete the device. The reference to the core is
    // dropped after this body, when the members go; the core itself lives on as long as another
    // shared_ptr holds it.
    ~Device()
    {
        m_Adapter->Release();
        CountLiveObject(-1);
    }
    // Runs with the count already at 0. Code called from here must not take and drop a reference
    // to the device: the count would go from 0 to 1 and back to 0, and Release would enter Destroy
    // a second time.
    void Destroy()
    {
        // The context's bindings go first; whatever else lives is a leak.
        ClearContextState(m_Context);
        // The order matters: the device finishes its submitted work before the audit and before
        // the context is torn down. Were the bindings not cleared ahead of the audit, objects held
        // only by the context would be reported as leaks.
        m_Core->WaitIdle();
        m_Core->AuditLeaks();
        DestroyImmediateContext(m_Context);
        // Objects that outlive the device still reach the core, so the pointer has to be null
        // before the delete; GetDevice on such an object then gives null instead of a dangling
        // device.
        m_Core->publicDevice = nullptr;
        delete this;
    }
    // Writes the name of the call and the reason to the debug log, since the caller gets the same
    // E_INVALIDARG for every refusal.
    static HRESULT Refuse(const char* call, const char* why)
    {
        DebugLog("%s: %s", call, why);
        return E_INVALIDARG;
    }
    template <typename T> static HRESULT NotYet(T** out)
    {
        if (out != nullptr)
            *out = nullptr;
        return E_NOTIMPL;
    }
    // The common end of the three texture methods. The dimension in info must belong to the
    // interface T, because the result of the QueryInterface below is not checked.
    template <typename T> HRESULT Texture(const ResourceInfo& info, const D3D11_SUBRESOURCE_DATA* data, T** out)
    {
        if (out != nullptr)
            *out = nullptr;
        ID3D11Resource* made = nullptr;
        // With a null out no object is requested: made stays null and the code from
        // CreateTextureObject is passed on as it is, so a description can be checked without
        // keeping a texture.
        const HRESULT hr = CreateTextureObject(m_Core, info, data, out != nullptr ? &made : nullptr);
        if (FAILED(hr) || made == nullptr)
            return hr;
        // QueryInterface adds a reference for the typed pointer and the Release drops the one from
        // creation, which leaves the caller with exactly one.
        made->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(out));
        made->Release();
        return S_OK;
    }

    // Starts at 1 for the creator, so D3D11CreateDevice can hand the new object out without an
    // AddRef.
    std::atomic<ULONG> m_Refs{1};
    std::shared_ptr<Core> m_Core;
    // An owned reference, taken over in the constructor and released in the destructor.
    IDXGIAdapter3* m_Adapter;
    ID3D11DeviceContext* m_Context = nullptr;
    UINT m_Flags;
    UINT m_ExceptionMode = 0;
    INT m_Priority = 0;
    std::vector<std::pair<GUID, std::vector<uint8_t>>> m_Private;
};

// On success *out carries a reference that the caller must release, whichever path found the
// adapter. An adapter given by the caller that lacks IDXGIAdapter3 is an invalid argument; failing
// to find one is E_FAIL.
HRESULT PickAdapter(IDXGIAdapter* given, D3D_DRIVER_TYPE type, IDXGIAdapter3** out)
{
    *out = nullptr;
    if (given != nullptr)
        return SUCCEEDED(given->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(out))) ? S_OK : E_INVALIDARG;
    IDXGIFactory4* factory = nullptr;
    if (FAILED(CreateDXGIFactory2Vulkan(0, IID_IDXGIFactory4, reinterpret_cast<void**>(&factory))))
        return E_FAIL;
    HRESULT hr = E_FAIL;
    if (type == D3D_DRIVER_TYPE_WARP)
    {
        hr = factory->EnumWarpAdapter(IID_IDXGIAdapter3, reinterpret_cast<void**>(out));
    }
    else
    {
        IDXGIAdapter* first = nullptr;
        // Any type other than WARP takes adapter 0, the first the factory lists. D3D11CreateDevice
        // lets only HARDWARE get here, because UNKNOWN always comes with an adapter and returns
        // above.
        hr = factory->EnumAdapters(0, &first);
        if (SUCCEEDED(hr))
        {
            hr = first->QueryInterface(IID_IDXGIAdapter3, reinterpret_cast<void**>(out));
            // The IDXGIAdapter3 pointer has a reference of its own, so this one is dropped whether
            // or not the query succeeded.
            first->Release();
        }
    }
    factory->Release();
    // Codes such as DXGI_ERROR_NOT_FOUND, for a machine without adapters, are folded into E_FAIL.
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}
} // namespace

HRESULT STDMETHODCALLTYPE D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software,
                                            UINT flags, const D3D_FEATURE_LEVEL* levels, UINT levelCount,
                                            UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* chosenLevel,
                                            ID3D11DeviceContext** context)
{
    // Every output is cleared before the first check, so an early return leaves null pointers and
    // a level of 0.
    if (device != nullptr)
        *device = nullptr;
    if (context != nullptr)
        *context = nullptr;
    if (chosenLevel != nullptr)
        *chosenLevel = D3D_FEATURE_LEVEL(0);
    if (sdkVersion != D3D11_SDK_VERSION || (levelCount != 0 && levels == nullptr))
        return E_INVALIDARG;
    // An adapter comes with driver type UNKNOWN, and only then.
    if ((adapter != nullptr) != (driverType == D3D_DRIVER_TYPE_UNKNOWN))
        return E_INVALIDARG;
    if (driverType == D3D_DRIVER_TYPE_SOFTWARE && software == nullptr)
        return E_INVALIDARG;
    // SOFTWARE without a module was already refused as an invalid argument; with a module it is a
    // valid request that ends here in E_FAIL, as REFERENCE and NULL do.
    if (driverType != D3D_DRIVER_TYPE_UNKNOWN && driverType != D3D_DRIVER_TYPE_HARDWARE &&
        driverType != D3D_DRIVER_TYPE_WARP)
        return E_FAIL; // no reference, null or plug-in rasteriser on this machine
    if (levelCount == 0)
    {
        levels = kDefaultLevels;
        levelCount = sizeof(kDefaultLevels) / sizeof(kDefaultLevels[0]);
    }
    // The whole list is checked before any device is made, so an unknown value is refused even
    // when it stands behind a level that would have been chosen.
    for (UINT i = 0; i < levelCount; ++i)
        if (!KnownLevel(levels[i]))
            return E_INVALIDARG;

    IDXGIAdapter3* chosen = nullptr;
    HRESULT hr = PickAdapter(adapter, driverType, &chosen);
    if (FAILED(hr))
        return hr;
    ID3D12Device* d3d12 = nullptr;
    // 11_0 is the minimum for the Direct3D 12 device, whatever the caller's list says. A caller
    // that asks only for 9_1 still gets a device of at least 11_0 underneath, and just the
    // reported level is lower.
    if (FAILED(CreateD3D12DeviceVulkan(chosen, D3D_FEATURE_LEVEL_11_0, IidOf<ID3D12Device>(),
                                       reinterpret_cast<void**>(&d3d12))))
    {
        chosen->Release();
        return E_FAIL;
    }
    // The first level of the list the device reaches.
    D3D_FEATURE_LEVEL all[] = {D3D_FEATURE_LEVEL_9_1,  D3D_FEATURE_LEVEL_9_2,  D3D_FEATURE_LEVEL_9_3,
                               D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_11_0,
                               D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
    D3D12_FEATURE_DATA_FEATURE_LEVELS reach{};
    reach.NumFeatureLevels = sizeof(all) / sizeof(all[0]);
    reach.pFeatureLevelsRequested = all;
    // If the query below fails, 11_0 still holds, because the device was created with that
    // minimum.
    D3D_FEATURE_LEVEL highest = D3D_FEATURE_LEVEL_11_0;
    if (SUCCEEDED(d3d12->CheckFeatureSupport(D3D12_FEATURE_FEATURE_LEVELS, &reach, sizeof(reach))))
        highest = reach.MaxSupportedFeatureLevel;
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL(0);
    // The enum values grow with the level, so a plain comparison works. The caller's order
    // decides, not the highest match: with 11_0 as the highest, the list 12_0, 10_1, 11_0 gives
    // 10_1. The level stays 0 when every entry is above the highest, for example a list of only
    // 12_1 on a device that reaches 12_0.
    for (UINT i = 0; i < levelCount && level == 0; ++i)
        if (levels[i] <= highest)
            level = levels[i];
    if (level == 0)
    {
        d3d12->Release();
        chosen->Release();
        return E_FAIL;
    }
    if (chosenLevel != nullptr)
        *chosenLevel = level;
    // With neither output wanted the call is a probe: the level has been written, both references
    // are given back, and S_FALSE tells the caller that the device could have been made.
    if (device == nullptr && context == nullptr)
    {
        d3d12->Release();
        chosen->Release();
        return S_FALSE;
    }
    std::shared_ptr<Core> core = std::make_shared<Core>();
    if (!core->Init(d3d12))
    {
        // The core releases the Direct3D 12 device with the rest.
        core.reset();
        chosen->Release();
        return E_FAIL;
    }
    // Set before the Device is constructed, because its constructor hands the core on to the
    // immediate context and GetFeatureLevel reads the level from there.
    core->level = level;
    // From here the Device owns the adapter reference and the core owns the Direct3D 12 device, so
    // neither is released on the way out.
    Device* made = new Device(core, chosen, flags);
    if (context != nullptr)
        made->GetImmediateContext(context);
    if (device != nullptr)
        *device = made;
    else
        made->Release();
    return S_OK;
}

// Looks up an entry point by its exact, case-sensitive name and returns null for a name it does
// not know. The name itself must not be null, since strcmp reads it straight away, and the caller
// has to cast the result back to the function's own type.
void* GetD3D11VulkanExport(const char* name)
{
    if (std::strcmp(name, "D3D11CreateDevice") == 0)
        return reinterpret_cast<void*>(&D3D11CreateDevice);
    return nullptr;
}
