// The immediate context: bindings recorded and reference counted, copies,
// uploads, maps, clears and resolves recorded on the core's command list.
#include "Compat/D3D11/D3D11Layer.h"
#include "Compat/D3D12/D3D12BufferDesc.h"

#include <algorithm>
#include <cmath>

namespace d3d11_layer
{
namespace
{
// The layer's record behind a bound object, found once when it is bound
// (a draw reads the records of everything bound: no cast of each at each).
template <typename T> struct RecordOf
{
    using Type = void;
    // Types without a specialization, such as samplers and the blend, depth and rasteriser states,
    // have no record here. Their slots keep a null record, and users read the item itself.
    static void* Of(T*) { return nullptr; }
};
template <> struct RecordOf<ID3D11Buffer>
{
    using Type = ResourceBase;
    static ResourceBase* Of(ID3D11Buffer* item) { return GetResource(item); }
};
// The four kinds of view share one lookup, so their specializations below only inherit it.
template <typename View> struct ViewRecordOf
{
    using Type = ViewBase;
    static ViewBase* Of(View* item) { return GetView(item); }
};
template <> struct RecordOf<ID3D11ShaderResourceView> : ViewRecordOf<ID3D11ShaderResourceView>
{
};
template <> struct RecordOf<ID3D11RenderTargetView> : ViewRecordOf<ID3D11RenderTargetView>
{
};
template <> struct RecordOf<ID3D11DepthStencilView> : ViewRecordOf<ID3D11DepthStencilView>
{
};
template <> struct RecordOf<ID3D11UnorderedAccessView> : ViewRecordOf<ID3D11UnorderedAccessView>
{
};
// The stages hold their programs under this common base type, so in these bindings a device child
// means a shader.
template <> struct RecordOf<ID3D11DeviceChild>
{
    using Type = ShaderRecord;
    static ShaderRecord* Of(ID3D11DeviceChild* item) { return GetShader(item); }
};
template <> struct RecordOf<ID3D11InputLayout>
{
    using Type = InputLayoutRecord;
    static InputLayoutRecord* Of(ID3D11InputLayout* item) { return GetInputLayout(item); }
};

// A row of binding slots that owns one reference for each non-null item. `records[i]` belongs to
// `items[i]` and is valid for as long as that reference is held, so the two arrays must change
// together.
template <typename T, UINT N> struct Slots
{
    T* items[N] = {};
    typename RecordOf<T>::Type* records[N] = {};
    ~Slots() { Clear(); }
    // Binds `count` items from slot `start` on. A null array empties those slots, and slots past
    // the end of the row are left out without a message.
    void Set(UINT start, UINT count, T* const* in)
    {
        for (UINT i = 0; i < count && start + i < N; ++i)
        {
            T* next = in != nullptr ? in[i] : nullptr;
            // The new item gains its reference before the old one loses its own. When the same
            // object is bound again and the slot holds its last reference, the opposite order
            // would destroy it in between.
            if (next != nullptr)
                next->AddRef();
            if (items[start + i] != nullptr)
                items[start + i]->Release();
            items[start + i] = next;
            records[start + i] = next != nullptr ? RecordOf<T>::Of(next) : nullptr;
        }
    }
    // Hands out a reference with each non-null item, which the caller must release. Slots past the
    // end of the row read as null, so the caller's whole array is filled.
    void Get(UINT start, UINT count, T** out) const
    {
        if (out == nullptr)
            return;
        for (UINT i = 0; i < count; ++i)
        {
            out[i] = start + i < N ? items[start + i] : nullptr;
            if (out[i] != nullptr)
                out[i]->AddRef();
        }
    }
    void Clear() { Set(0, N, nullptr); }
};

// One held pointer.
template <typename T> struct Held
{
    T* item = nullptr;
    typename RecordOf<T>::Type* record = nullptr;
    ~Held() { Reset(nullptr); }
    void Reset(T* next)
    {
        // Reference first and release second, as in Slots::Set, so that resetting to the object
        // already held keeps it alive.
        if (next != nullptr)
            next->AddRef();
        if (item != nullptr)
            item->Release();
        item = next;
        record = next != nullptr ? RecordOf<T>::Of(next) : nullptr;
    }
    void Get(T** out) const
    {
        if (out == nullptr)
            return;
        *out = item;
        if (item != nullptr)
            item->AddRef();
    }
};

// The values index m_Stages, the dirty flags and the table handles. Draw code loops from 0 to kPS
// and leaves compute out, so the graphics stages must stay numbered before it.
enum Stage
{
    kVS = kStageVertex,
    kHS = kStageHull,
    kDS = kStageDomain,
    kGS = kStageGeometry,
    kPS = kStagePixel,
    kCS = kStageCompute
};

struct StageBindings
{
    Slots<ID3D11ShaderResourceView, D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT> views;
    Slots<ID3D11SamplerState, D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT> samplers;
    Slots<ID3D11Buffer, D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT> constants;
    // Held under the common base because each stage has its own shader type. GetShader casts it
    // back, which is valid since that stage's SetShader is what stores it.
    Held<ID3D11DeviceChild> shader;
    // Drops the references but marks no table dirty; ClearState does that for the stages together.
    void Clear()
    {
        views.Clear();
        samplers.Clear();
        constants.Clear();
        shader.Reset(nullptr);
    }
};

void Complain(const char* call, const char* why)
{
    DebugLog("%s: %s", call, why);
}

// Tells whether bytes can be copied between two formats without conversion. A format the table
// does not know matches itself only.
bool SameFamily(DXGI_FORMAT a, DXGI_FORMAT b)
{
    FormatInfo fa, fb;
    if (!GetFormatInfo(a, &fa) || !GetFormatInfo(b, &fb))
        return a == b;
    return fa.family == fb.family && fa.blockBytes == fb.blockBytes;
}

// Resources in CPU-visible heaps keep their one state; a global barrier
// orders copies through them. The device never writes those of the upload
// heap (dynamic and write-only staging resources): their reads need none.
bool FixedState(const ResourceBase& r)
{
    // The CPU pointer kept for a resource is what marks it as living in such a heap.
    return r.mapped != nullptr;
}

// Must run before the command that uses the resource is recorded, since it puts the barrier into
// the open list. It also marks the resource as used by that list, which is what WaitForResource
// later relies on.
void Prepare(Core& core, ResourceBase& r, UINT sub, D3D12_RESOURCE_STATES state)
{
    // The generic-read state belongs to upload-heap resources. They need no barrier, but the use
    // is still noted so that a map knows to wait or to rename.
    if (FixedState(r) && r.states[0] == D3D12_RESOURCE_STATE_GENERIC_READ)
    {
        r.Touch(core);
        return;
    }
    if (FixedState(r))
    {
        D3D12_RESOURCE_BARRIER barrier{};
        barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
        // A null resource makes the barrier cover unordered-access work on whichever resource it
        // touched.
        barrier.UAV.pResource = nullptr;
        core.List()->ResourceBarrier(1, &barrier);
        // UpdateTables compares this count to learn whether a barrier was recorded since it last
        // moved the bound resources.
        ++core.barriers;
        r.Touch(core);
        return;
    }
    r.Transition(core, sub, state);
}

// The formats GenerateMips filters: 8-bit UNORM or 32-bit float channels.
struct MipFormat
{
    // The defaults describe four 8-bit linear channels; GetMipFormat changes what differs from
    // that. `bytesPerTexel` must equal `channels` for UNORM and four times `channels` for float
    // formats, because Load and Store step by channel.
    UINT channels = 4;
    UINT bytesPerTexel = 4;
    bool floats = false;
    bool srgb = false;
    // Channel `i` of a row, as a float in linear light.
    float Load(const uint8_t* row, UINT i) const
    {
        if (floats)
        {
            float value;
            std::memcpy(&value, row + i * 4, 4);
            return value;
        }
        const float value = row[i] / 255.0f;
        // Alpha is stored linearly even in sRGB formats, so the curve must skip every fourth
        // channel.
        const bool alpha = channels == 4 && i % 4 == 3;
        if (!srgb || alpha)
            return value;
        // The sRGB decoding curve, with a straight part near black. Byte 128 is 0.502 as stored
        // and about 0.216 in linear light.
        return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
    }
    // The inverse of Load: encodes a linear value and writes it as channel `i` of the row.
    // Averaging black and white in linear light gives 0.5, which is stored as 188 in an sRGB
    // format and as 128 in a plain one.
    void Store(uint8_t* row, UINT i, float value) const
    {
        if (floats)
        {
            std::memcpy(row + i * 4, &value, 4);
            return;
        }
        const bool alpha = channels == 4 && i % 4 == 3;
        if (srgb && !alpha)
            value = value <= 0.0031308f ? value * 12.92f : 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
        // Clamped before the conversion, since casting a float outside the byte's range is
        // undefined. Adding 0.5 then rounds to the nearest step.
        value = std::min(1.0f, std::max(0.0f, value));
        row[i] = static_cast<uint8_t>(value * 255.0f + 0.5f);
    }
};

// Fills `out` and returns true for the formats the CPU filter handles. For others it returns false
// and leaves `out` as it was.
bool GetMipFormat(DXGI_FORMAT format, MipFormat* out)
{
    MipFormat f;
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
    case DXGI_FORMAT_B8G8R8A8_UNORM_SRGB:
        f.srgb = true;
        break;
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        break;
    case DXGI_FORMAT_R8G8_UNORM:
        f.channels = 2;
        f.bytesPerTexel = 2;
        break;
    case DXGI_FORMAT_R8_UNORM:
    case DXGI_FORMAT_A8_UNORM:
        f.channels = 1;
        f.bytesPerTexel = 1;
        break;
    // The channel count stays at its default of 4, which gives 16 bytes a texel.
    case DXGI_FORMAT_R32G32B32A32_FLOAT:
        f.floats = true;
        f.bytesPerTexel = 16;
        break;
    case DXGI_FORMAT_R32G32_FLOAT:
        f.floats = true;
        f.channels = 2;
        f.bytesPerTexel = 8;
        break;
    case DXGI_FORMAT_R32_FLOAT:
        f.floats = true;
        f.channels = 1;
        f.bytesPerTexel = 4;
        break;
    default:
        return false;
    }
    *out = f;
    return true;
}

// Bindings are only remembered when they are set. PrepareDraw and PrepareDispatch turn them into
// descriptor tables, barriers and list state just before the work is recorded, while copies,
// clears and queries go on the open list directly. Much of the state therefore exists to avoid
// repeated work: dirty flags for tables, m_Bound for what the list already holds, and m_LastKey
// for the pipeline.
class Context final : public Child<ID3D11DeviceContext>
{
public:
    Context(const std::shared_ptr<Core>& core, ID3D11Device* device)
        : Child(core, "DeviceContext"), m_Device(device), m_Pipelines(*core)
    {
        // The context lives and dies with its device: no child of its own.
        m_Core->Unregister(this);
    }

    // Context and device share one reference count, so a context held by the application keeps its
    // device alive. m_Device takes no reference, because that would form a cycle that never
    // reaches 0.
    ULONG STDMETHODCALLTYPE AddRef() override { return m_Device->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_Device->Release(); }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override
    {
        if (device == nullptr)
            return;
        m_Device->AddRef();
        *device = m_Device;
    }

    // ---- Stage bindings ----
#define QUELT_D3D11_STAGE(prefix, stage, ShaderType)                                                                   \
    void STDMETHODCALLTYPE prefix##SetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView* const* views)  \
        override                                                                                                       \
    {                                                                                                                  \
        m_Stages[stage].views.Set(start, count, views);                                                                \
        m_Dirty[stage] = true;                                                                                         \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##SetSamplers(UINT start, UINT count, ID3D11SamplerState* const* samplers) override   \
    {                                                                                                                  \
        m_Stages[stage].samplers.Set(start, count, samplers);                                                          \
        m_SamplersDirty[stage] = true;                                                                                 \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##SetConstantBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers) override   \
    {                                                                                                                  \
        m_Stages[stage].constants.Set(start, count, buffers);                                                          \
        m_Dirty[stage] = true;                                                                                         \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##SetShader(ShaderType* shader, ID3D11ClassInstance* const*, UINT) override           \
    {                                                                                                                  \
        m_Stages[stage].shader.Reset(shader);                                                                          \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##GetShaderResources(UINT start, UINT count, ID3D11ShaderResourceView** views)        \
        override                                                                                                       \
    {                                                                                                                  \
        m_Stages[stage].views.Get(start, count, views);                                                                \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##GetSamplers(UINT start, UINT count, ID3D11SamplerState** samplers) override         \
    {                                                                                                                  \
        m_Stages[stage].samplers.Get(start, count, samplers);                                                          \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##GetConstantBuffers(UINT start, UINT count, ID3D11Buffer** buffers) override         \
    {                                                                                                                  \
        m_Stages[stage].constants.Get(start, count, buffers);                                                          \
    }                                                                                                                  \
    void STDMETHODCALLTYPE prefix##GetShader(ShaderType** shader, ID3D11ClassInstance**, UINT* instanceCount) override \
    {                                                                                                                  \
        if (instanceCount != nullptr)                                                                                  \
            *instanceCount = 0;                                                                                        \
        if (shader == nullptr)                                                                                         \
            return;                                                                                                    \
        *shader = static_cast<ShaderType*>(m_Stages[stage].shader.item);                                               \
        if (*shader != nullptr)                                                                                        \
            (*shader)->AddRef();                                                                                       \
    }
    // Each use defines the eight binding calls of one stage. Views and constant buffers share a
    // table and hence a flag, while samplers have their own. SetShader marks nothing dirty,
    // because tables are laid out by slot and not by program, and the bound program is read at
    // each draw or dispatch. Class instances are ignored, and GetShader reports 0 of them.
    QUELT_D3D11_STAGE(VS, kVS, ID3D11VertexShader)
    QUELT_D3D11_STAGE(HS, kHS, ID3D11HullShader)
    QUELT_D3D11_STAGE(DS, kDS, ID3D11DomainShader)
    QUELT_D3D11_STAGE(GS, kGS, ID3D11GeometryShader)
    QUELT_D3D11_STAGE(PS, kPS, ID3D11PixelShader)
    QUELT_D3D11_STAGE(CS, kCS, ID3D11ComputeShader)
#undef QUELT_D3D11_STAGE

    void STDMETHODCALLTYPE CSSetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView* const* views,
                                                     const UINT* initialCounts) override
    {
        // The call is refused as a whole, with the old bindings kept: start 6 with count 3 would
        // reach slot 8, one past the last.
        if (start + count > D3D11_PS_CS_UAV_REGISTER_COUNT)
        {
            Complain("CSSetUnorderedAccessViews", "slots past the eighth (the layer offers level 11_0's 8)");
            return;
        }
        m_ComputeUavs.Set(start, count, views);
        // The compute stage's view table holds these views after its shader resources, so it must
        // be written again.
        m_Dirty[kCS] = true;
        // An initial count other than -1 sets an append or counter view's
        // counter; -1 keeps it.
        for (UINT i = 0; i < count && views != nullptr && initialCounts != nullptr; ++i)
            if (ViewBase* view = GetView(views[i]); view != nullptr && initialCounts[i] != UINT(-1))
                WriteUavCounter(*m_Core, *view, initialCounts[i]);
    }
    void STDMETHODCALLTYPE CSGetUnorderedAccessViews(UINT start, UINT count, ID3D11UnorderedAccessView** views) override
    {
        m_ComputeUavs.Get(start, count, views);
    }

    // ---- Input assembly ----
    void STDMETHODCALLTYPE IASetInputLayout(ID3D11InputLayout* layout) override
    {
        m_Layout.Reset(layout);
    }
    void STDMETHODCALLTYPE IAGetInputLayout(ID3D11InputLayout** layout) override
    {
        m_Layout.Get(layout);
    }
    void STDMETHODCALLTYPE IASetVertexBuffers(UINT start, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                                              const UINT* offsets) override
    {
        // No dirty flag is needed: PrepareDraw builds the vertex buffer views for each draw and
        // compares them with those the list holds.
        m_VertexBuffers.Set(start, count, buffers);
        for (UINT i = 0; i < count && start + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i)
        {
            m_Strides[start + i] = strides != nullptr ? strides[i] : 0;
            m_Offsets[start + i] = offsets != nullptr ? offsets[i] : 0;
        }
    }
    void STDMETHODCALLTYPE IAGetVertexBuffers(UINT start, UINT count, ID3D11Buffer** buffers, UINT* strides,
                                              UINT* offsets) override
    {
        m_VertexBuffers.Get(start, count, buffers);
        for (UINT i = 0; i < count; ++i)
        {
            // Slots past the last report stride and offset 0, in line with the null buffers that
            // Slots::Get gives for them.
            const bool in = start + i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT;
            if (strides != nullptr)
                strides[i] = in ? m_Strides[start + i] : 0;
            if (offsets != nullptr)
                offsets[i] = in ? m_Offsets[start + i] : 0;
        }
    }
    void STDMETHODCALLTYPE IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override
    {
        // The format is stored as given. PrepareDraw refuses an indexed draw unless it is one of
        // 16- or 32-bit unsigned indices.
        m_IndexBuffer.Reset(buffer);
        m_IndexFormat = format;
        m_IndexOffset = offset;
    }
    void STDMETHODCALLTYPE IAGetIndexBuffer(ID3D11Buffer** buffer, DXGI_FORMAT* format, UINT* offset) override
    {
        m_IndexBuffer.Get(buffer);
        if (format != nullptr)
            *format = m_IndexFormat;
        if (offset != nullptr)
            *offset = m_IndexOffset;
    }
    void STDMETHODCALLTYPE IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override
    {
        m_Topology = topology;
    }
    void STDMETHODCALLTYPE IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) override
    {
        if (topology != nullptr)
            *topology = m_Topology;
    }

    // ---- Output merger, rasteriser and stream output ----
    void STDMETHODCALLTYPE OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views,
                                              ID3D11DepthStencilView* depth) override
    {
        if (count > D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT)
        {
            Complain("OMSetRenderTargets", "more than 8 render targets");
            return;
        }
        // Set touches only the slots it is given, so the rest must be emptied first. With three
        // targets bound, a call with count 1 leaves slots 1 and 2 null.
        m_Targets.Clear();
        m_Targets.Set(0, count, views);
        m_Depth.Reset(depth);
    }
    void STDMETHODCALLTYPE OMSetRenderTargetsAndUnorderedAccessViews(
        UINT colorCount, ID3D11RenderTargetView* const* colors, ID3D11DepthStencilView* depth, UINT uavStart,
        UINT uavCount, ID3D11UnorderedAccessView* const* uavs, const UINT* initialCounts) override
    {
        // The two special counts keep one half of the output bindings while the other half
        // changes.
        if (colorCount != D3D11_KEEP_RENDER_TARGETS_AND_DEPTH_STENCIL)
            OMSetRenderTargets(colorCount, colors, depth);
        if (uavCount != D3D11_KEEP_UNORDERED_ACCESS_VIEWS)
        {
            if (uavStart + uavCount > D3D11_PS_CS_UAV_REGISTER_COUNT)
            {
                Complain("OMSetRenderTargetsAndUnorderedAccessViews",
                         "random-write slots past the eighth (the layer offers level 11_0's 8)");
                return;
            }
            m_PixelUavs.Clear();
            m_PixelUavs.Set(uavStart, uavCount, uavs);
            // WriteViewTable puts these views into the pixel stage's table, so that table is out
            // of date now.
            m_Dirty[kPS] = true;
            for (UINT i = 0; i < uavCount && uavs != nullptr && initialCounts != nullptr; ++i)
                if (ViewBase* view = GetView(uavs[i]); view != nullptr && initialCounts[i] != UINT(-1))
                    WriteUavCounter(*m_Core, *view, initialCounts[i]);
        }
    }
    void STDMETHODCALLTYPE OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views,
                                              ID3D11DepthStencilView** depth) override
    {
        m_Targets.Get(0, count, views);
        m_Depth.Get(depth);
    }
    void STDMETHODCALLTYPE OMGetRenderTargetsAndUnorderedAccessViews(UINT colorCount, ID3D11RenderTargetView** colors,
                                                                     ID3D11DepthStencilView** depth, UINT uavStart,
                                                                     UINT uavCount,
                                                                     ID3D11UnorderedAccessView** uavs) override
    {
        OMGetRenderTargets(colorCount, colors, depth);
        m_PixelUavs.Get(uavStart, uavCount, uavs);
    }
    void STDMETHODCALLTYPE OMSetBlendState(ID3D11BlendState* state, const FLOAT factor[4], UINT mask) override
    {
        m_Blend.Reset(state);
        // A null factor stands for 1 in all four channels, the same as the state after ClearState.
        for (int i = 0; i < 4; ++i)
            m_BlendFactor[i] = factor != nullptr ? factor[i] : 1.0f;
        m_SampleMask = mask;
    }
    void STDMETHODCALLTYPE OMGetBlendState(ID3D11BlendState** state, FLOAT factor[4], UINT* mask) override
    {
        m_Blend.Get(state);
        if (factor != nullptr)
            std::copy(m_BlendFactor, m_BlendFactor + 4, factor);
        if (mask != nullptr)
            *mask = m_SampleMask;
    }
    void STDMETHODCALLTYPE OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT ref) override
    {
        m_DepthState.Reset(state);
        m_StencilRef = ref;
    }
    void STDMETHODCALLTYPE OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* ref) override
    {
        m_DepthState.Get(state);
        if (ref != nullptr)
            *ref = m_StencilRef;
    }
    void STDMETHODCALLTYPE RSSetState(ID3D11RasterizerState* state) override
    {
        m_Raster.Reset(state);
    }
    void STDMETHODCALLTYPE RSGetState(ID3D11RasterizerState** state) override
    {
        m_Raster.Get(state);
    }
    void STDMETHODCALLTYPE RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override
    {
        m_ViewportCount = std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
        if (viewports != nullptr)
            std::copy(viewports, viewports + m_ViewportCount, m_Viewports);
    }
    void STDMETHODCALLTYPE RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) override
    {
        // `count` works both ways: it comes in as the room in the caller's array and goes out as
        // the number bound. With room for 4 and 2 bound, two are copied and `count` becomes 2;
        // with a null array only the number is returned.
        if (count == nullptr)
            return;
        if (viewports != nullptr)
            std::copy(m_Viewports, m_Viewports + std::min(*count, m_ViewportCount), viewports);
        *count = m_ViewportCount;
    }
    void STDMETHODCALLTYPE RSSetScissorRects(UINT count, const D3D11_RECT* rects) override
    {
        // Rectangles may be fewer than viewports. PrepareDraw gives the viewports without one an
        // empty scissor when the scissor test is on.
        m_ScissorCount = std::min<UINT>(count, D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE);
        if (rects != nullptr)
            std::copy(rects, rects + m_ScissorCount, m_Scissors);
    }
    void STDMETHODCALLTYPE RSGetScissorRects(UINT* count, D3D11_RECT* rects) override
    {
        if (count == nullptr)
            return;
        if (rects != nullptr)
            std::copy(m_Scissors, m_Scissors + std::min(*count, m_ScissorCount), rects);
        *count = m_ScissorCount;
    }
    void STDMETHODCALLTYPE SOSetTargets(UINT count, ID3D11Buffer* const* buffers, const UINT* offsets) override
    {
        m_StreamOut.Clear();
        m_StreamOut.Set(0, count, buffers);
        // Runs over the row in full and not just `count`, so slots that were not named go back to
        // offset 0 too.
        for (UINT i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i)
        {
            // An offset of -1 appends after what the target holds already.
            const UINT offset = i < count && offsets != nullptr ? offsets[i] : 0;
            // PrepareStreamOutput writes the filled size for slots flagged here. An offset of 64
            // starts writing at byte 64, while -1 leaves the flag clear and so keeps the size the
            // device has counted.
            m_SoReset[i] = offset != UINT(-1);
            m_SoOffsets[i] = offset != UINT(-1) ? offset : 0;
        }
    }
    void STDMETHODCALLTYPE SOGetTargets(UINT count, ID3D11Buffer** buffers) override
    {
        m_StreamOut.Get(0, count, buffers);
    }
    void STDMETHODCALLTYPE SetPredication(ID3D11Predicate* predicate, BOOL value) override
    {
        m_Predicate.Reset(predicate);
        m_PredicateValue = value;
    }
    void STDMETHODCALLTYPE GetPredication(ID3D11Predicate** predicate, BOOL* value) override
    {
        m_Predicate.Get(predicate);
        if (value != nullptr)
            *value = m_PredicateValue;
    }

    // ---- Drawing and dispatch ----
    void STDMETHODCALLTYPE DrawIndexed(UINT indexCount, UINT startIndex, INT baseVertex) override
    {
        // The draw is recorded only if PrepareDraw has put the complete state on the open list.
        // The list is fetched afterwards, because preparing may submit the old one and start
        // another.
        if (PrepareDraw("DrawIndexed", true))
            m_Core->List()->DrawIndexedInstanced(indexCount, 1, startIndex, baseVertex, 0);
    }
    void STDMETHODCALLTYPE Draw(UINT vertexCount, UINT startVertex) override
    {
        if (PrepareDraw("Draw", false))
            m_Core->List()->DrawInstanced(vertexCount, 1, startVertex, 0);
    }
    void STDMETHODCALLTYPE DrawIndexedInstanced(UINT indexCount, UINT instanceCount, UINT startIndex, INT baseVertex,
                                                UINT startInstance) override
    {
        if (PrepareDraw("DrawIndexedInstanced", true))
            m_Core->List()->DrawIndexedInstanced(indexCount, instanceCount, startIndex, baseVertex, startInstance);
    }
    void STDMETHODCALLTYPE DrawInstanced(UINT vertexCount, UINT instanceCount, UINT startVertex,
                                         UINT startInstance) override
    {
        if (PrepareDraw("DrawInstanced", false))
            m_Core->List()->DrawInstanced(vertexCount, instanceCount, startVertex, startInstance);
    }
    void STDMETHODCALLTYPE DrawAuto() override
    {
        Skip("DrawAuto", "stream output is not offered (nothing drawn)");
    }
    void STDMETHODCALLTYPE DrawIndexedInstancedIndirect(ID3D11Buffer* args, UINT offset) override
    {
        // The last number is the size of one argument record: five 32-bit values for an indexed
        // draw. A plain draw takes four values, 16 bytes, and a dispatch three, 12 bytes.
        Indirect("DrawIndexedInstancedIndirect", args, offset, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED, 20);
    }
    void STDMETHODCALLTYPE DrawInstancedIndirect(ID3D11Buffer* args, UINT offset) override
    {
        Indirect("DrawInstancedIndirect", args, offset, D3D12_INDIRECT_ARGUMENT_TYPE_DRAW, 16);
    }
    void STDMETHODCALLTYPE Dispatch(UINT x, UINT y, UINT z) override
    {
        constexpr UINT kMaxGroups = 65535; // a dimension's most thread groups
        if (x > kMaxGroups || y > kMaxGroups || z > kMaxGroups)
        {
            Skip("Dispatch", "more than 65535 groups in a dimension");
            return;
        }
        if (PrepareDispatch("Dispatch"))
            m_Core->List()->Dispatch(x, y, z);
    }
    void STDMETHODCALLTYPE DispatchIndirect(ID3D11Buffer* args, UINT offset) override
    {
        Indirect("DispatchIndirect", args, offset, D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH, 12);
    }
    void STDMETHODCALLTYPE CopyStructureCount(ID3D11Buffer* destination, UINT offset,
                                              ID3D11UnorderedAccessView* source) override
    {
        CopyUavCounter(*m_Core, destination, offset, source);
    }
    void STDMETHODCALLTYPE ExecuteCommandList(ID3D11CommandList*, BOOL) override
    {
        Complain("ExecuteCommandList", "the layer makes no deferred contexts");
    }
    HRESULT STDMETHODCALLTYPE FinishCommandList(BOOL, ID3D11CommandList** list) override
    {
        // The caller's pointer is cleared even though the call fails, so nothing stale is released
        // later.
        if (list != nullptr)
            *list = nullptr;
        return DXGI_ERROR_INVALID_CALL; // an immediate context
    }

    // ---- Maps ----
    HRESULT STDMETHODCALLTYPE Map(ID3D11Resource* resource, UINT sub, D3D11_MAP type, UINT flags,
                                  D3D11_MAPPED_SUBRESOURCE* mapped) override
    {
        const char* call = "Map";
        // Cleared before the checks, so a refused map leaves a null data pointer behind and not an
        // old one.
        if (mapped != nullptr)
            std::memset(mapped, 0, sizeof(*mapped));
        ResourceBase* r = GetResource(resource);
        if (r == nullptr || mapped == nullptr)
            return Refuse(call, "no resource of this device or no record to fill");
        const ResourceInfo& info = r->info;
        if (sub >= info.Subresources())
            return Refuse(call, "a subresource past the resource's");
        if (info.usage != D3D11_USAGE_DYNAMIC && info.usage != D3D11_USAGE_STAGING)
            return Refuse(call, "the resource has no CPU access (default or immutable usage)");
        // Read-write counts as both. The discard and no-overwrite types count as writes, so they
        // need write access alone.
        const bool reads = type == D3D11_MAP_READ || type == D3D11_MAP_READ_WRITE;
        const bool writes = type != D3D11_MAP_READ;
        if (type < D3D11_MAP_READ || type > D3D11_MAP_WRITE_NO_OVERWRITE)
            return Refuse(call, "an unknown map type");
        if ((reads && (info.cpuAccess & D3D11_CPU_ACCESS_READ) == 0) ||
            (writes && (info.cpuAccess & D3D11_CPU_ACCESS_WRITE) == 0))
            return Refuse(call, "the map type asks for CPU access the resource was not made with");
        const bool dynamicType = type == D3D11_MAP_WRITE_DISCARD || type == D3D11_MAP_WRITE_NO_OVERWRITE;
        // Both sides are booleans, so this catches the two wrong pairings at once: a discard of a
        // staging resource and a plain read or write map of a dynamic one.
        if (dynamicType != (info.usage == D3D11_USAGE_DYNAMIC))
            return Refuse(call, "discard and no-overwrite maps are for dynamic resources, the others for staging");
        if (r->mappedSubresources[sub])
            return Refuse(call, "the subresource is mapped already");
        if ((flags & ~UINT(D3D11_MAP_FLAG_DO_NOT_WAIT)) != 0)
            return Refuse(call, "unknown map flags");

        if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            // Dynamic buffers live in the upload heap. A discard while the
            // device may still read the bytes gives the buffer fresh ones of
            // the upload ring (a view holding the resource, or a buffer too
            // big for the ring, waits instead); no-overwrite promises not to
            // touch what the device reads.
            const bool busy = r->lastUse != 0 && m_Core->CompletedFenceValue() < r->lastUse;
            // The order of the conditions matters: new bytes are taken from the ring only for a
            // discard of a busy buffer that may be renamed. When any of this fails, the wait below
            // takes over.
            const bool renamed = type == D3D11_MAP_WRITE_DISCARD && busy && r->Renameable() && m_Core->Rename(*r);
            if (!renamed && type != D3D11_MAP_WRITE_NO_OVERWRITE && !WaitForResource(*r, flags))
                return DXGI_ERROR_WAS_STILL_DRAWING;
            // Read after the possible rename, since that changes which bytes are current. Taking
            // the pointer earlier would hand out memory the device may still be reading.
            mapped->pData = r->CurrentData();
            mapped->RowPitch = info.width;
            mapped->DepthPitch = info.width;
        }
        else if (info.usage == D3D11_USAGE_DYNAMIC)
        {
            // Dynamic textures hand out a copy that Unmap uploads.
            const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = r->footprints[sub];
            // The size of one depth slice: a row pitch of 256 with 64 rows gives 16384 bytes,
            // which is also the depth pitch. The multiplication is done in 64 bits. No wait is
            // needed, because the device does not read this CPU copy.
            const UINT64 slice = UINT64(fp.Footprint.RowPitch) * r->rows[sub];
            r->shadow[sub].resize(slice * fp.Footprint.Depth);
            mapped->pData = r->shadow[sub].data();
            mapped->RowPitch = fp.Footprint.RowPitch;
            mapped->DepthPitch = static_cast<UINT>(slice);
        }
        else
        {
            if (!WaitForResource(*r, flags))
                return DXGI_ERROR_WAS_STILL_DRAWING;
            const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = r->footprints[sub];
            // The subresources of a staging texture lie one after another in a single buffer, so
            // the pointer starts at this one's offset.
            mapped->pData = r->mapped + fp.Offset;
            mapped->RowPitch = fp.Footprint.RowPitch;
            mapped->DepthPitch = fp.Footprint.RowPitch * r->rows[sub];
        }
        // Set last, so that a refused or still-drawing map does not count as mapped.
        // CheckCopyTarget reads the flag to refuse copies from or to a mapped resource.
        r->mappedSubresources[sub] = true;
        return S_OK;
    }
    void STDMETHODCALLTYPE Unmap(ID3D11Resource* resource, UINT sub) override
    {
        ResourceBase* r = GetResource(resource);
        if (r == nullptr || sub >= r->mappedSubresources.size() || !r->mappedSubresources[sub])
        {
            Complain("Unmap", "the subresource is not mapped");
            return;
        }
        r->mappedSubresources[sub] = false;
        // Buffers and staging textures were written in place, so only dynamic textures have bytes
        // left to send. The pitches must be those Map handed out, as the caller laid its rows out
        // by them.
        if (r->info.usage == D3D11_USAGE_DYNAMIC && r->info.dimension != D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& fp = r->footprints[sub];
            UploadSubresource(*m_Core, *r, sub, nullptr, r->shadow[sub].data(), fp.Footprint.RowPitch,
                              fp.Footprint.RowPitch * r->rows[sub]);
        }
    }

    // ---- Copies and uploads ----
    void STDMETHODCALLTYPE UpdateSubresource(ID3D11Resource* resource, UINT sub, const D3D11_BOX* box, const void* data,
                                             UINT rowPitch, UINT depthPitch) override
    {
        const char* call = "UpdateSubresource";
        ResourceBase* r = GetResource(resource);
        if (r == nullptr || data == nullptr)
            return Complain(call, "no resource of this device or no data");
        const ResourceInfo& info = r->info;
        if (sub >= info.Subresources())
            return Complain(call, "a subresource past the resource's");
        // Dynamic and staging resources are written through Map, and immutable ones keep their
        // first contents.
        if (info.usage != D3D11_USAGE_DEFAULT || info.samples > 1 || (info.bindFlags & D3D11_BIND_DEPTH_STENCIL) != 0)
            return Complain(call, "only default, single-sampled, non-depth resources take updates");
        if (box != nullptr && (box->left >= box->right || box->top >= box->bottom || box->front >= box->back))
            return; // an empty box writes nothing
        if (!UploadSubresource(*m_Core, *r, sub, box, data, rowPitch, depthPitch))
            Complain(call, "the box lies outside the subresource, is not block aligned or the rows are short");
    }
    void STDMETHODCALLTYPE CopyResource(ID3D11Resource* dstResource, ID3D11Resource* srcResource) override
    {
        const char* call = "CopyResource";
        ResourceBase* dst = GetResource(dstResource);
        ResourceBase* src = GetResource(srcResource);
        if (dst == nullptr || src == nullptr || dst == src)
            return Complain(call, "no resources of this device, or the same one twice");
        const ResourceInfo& a = dst->info;
        const ResourceInfo& b = src->info;
        if (a.dimension != b.dimension || a.width != b.width || a.height != b.height || a.depth != b.depth ||
            a.mipLevels != b.mipLevels || a.arraySize != b.arraySize || a.samples != b.samples ||
            !SameFamily(a.format, b.format))
            return Complain(call, "the resources differ in kind, size, mips, slices, samples or format family");
        if (!CheckCopyTarget(call, *dst, *src))
            return;
        // The descriptions match at this point, so subresource numbers mean the same mip and slice
        // in both, and a null box copies each one whole.
        for (UINT sub = 0; sub < a.Subresources(); ++sub)
            CopyRegion(*dst, sub, 0, 0, 0, *src, sub, nullptr);
    }
    void STDMETHODCALLTYPE CopySubresourceRegion(ID3D11Resource* dstResource, UINT dstSub, UINT x, UINT y, UINT z,
                                                 ID3D11Resource* srcResource, UINT srcSub,
                                                 const D3D11_BOX* box) override
    {
        const char* call = "CopySubresourceRegion";
        ResourceBase* dst = GetResource(dstResource);
        ResourceBase* src = GetResource(srcResource);
        if (dst == nullptr || src == nullptr)
            return Complain(call, "no resources of this device");
        if (dstSub >= dst->info.Subresources() || srcSub >= src->info.Subresources())
            return Complain(call, "a subresource past the resource's");
        // Comparing the two booleans refuses a copy between a buffer and a texture in either
        // direction.
        if ((dst->info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) !=
                (src->info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER) ||
            dst->info.samples != src->info.samples || !SameFamily(dst->info.format, src->info.format))
            return Complain(call, "the resources differ in kind, samples or format family");
        if (!CheckCopyTarget(call, *dst, *src))
            return;
        if (box != nullptr && (box->left >= box->right || box->top >= box->bottom || box->front >= box->back))
            return; // an empty box copies nothing
        // Both regions lie inside their subresources.
        const UINT srcMip = srcSub % src->info.mipLevels, dstMip = dstSub % dst->info.mipLevels;
        // The extent of the source mip serves both as the default box and as the limit for a given
        // one.
        const D3D11_BOX whole{
            0, 0, 0, src->info.MipWidth(srcMip), src->info.MipHeight(srcMip), src->info.MipDepth(srcMip)};
        const D3D11_BOX b = box != nullptr ? *box : whole;
        // Empty and reversed boxes have been turned away above, so checking the far edges is
        // enough to bound the near ones.
        if (b.right > whole.right || b.bottom > whole.bottom || b.back > whole.back)
            return Complain(call, "the source box lies outside the source subresource");
        // Summed in 64 bits: an `x` of 4294967295 plus a width of 2 would wrap to 1 in 32 bits and
        // pass the test.
        if (UINT64(x) + (b.right - b.left) > dst->info.MipWidth(dstMip) ||
            UINT64(y) + (b.bottom - b.top) > dst->info.MipHeight(dstMip) ||
            UINT64(z) + (b.back - b.front) > dst->info.MipDepth(dstMip))
            return Complain(call, "the copy reaches past the destination subresource");
        FormatInfo f;
        // Formats of 4 x 4 blocks copy whole blocks, so the box and the destination must start on
        // one: x = 8 passes and x = 6 is refused.
        if (GetFormatInfo(src->info.format, &f) && f.blockWidth > 1 &&
            (b.left % f.blockWidth != 0 || b.top % f.blockHeight != 0 || x % f.blockWidth != 0 ||
             y % f.blockHeight != 0))
            return Complain(call, "a block-compressed copy off the block grid");
        if (src->info.samples > 1 && box != nullptr)
            return Complain(call, "a multisampled copy takes no box");
        CopyRegion(*dst, dstSub, x, y, z, *src, srcSub, box);
    }
    void STDMETHODCALLTYPE ResolveSubresource(ID3D11Resource* dstResource, UINT dstSub, ID3D11Resource* srcResource,
                                              UINT srcSub, DXGI_FORMAT format) override
    {
        const char* call = "ResolveSubresource";
        ResourceBase* dst = GetResource(dstResource);
        ResourceBase* src = GetResource(srcResource);
        // Buffer-backed textures have no image that a resolve could read or write.
        if (dst == nullptr || src == nullptr || dst->bufferBacked || src->bufferBacked)
            return Complain(call, "two textures of this device are needed");
        if (src->info.samples <= 1 || dst->info.samples != 1)
            return Complain(call, "the source must be multisampled and the destination not");
        if (dstSub >= dst->info.Subresources() || srcSub >= src->info.Subresources())
            return Complain(call, "a subresource past the resource's");
        const UINT dstMip = dstSub % dst->info.mipLevels;
        // The source has a single mip, as multisampled textures do, so its full size is compared
        // with the chosen mip of the destination.
        if (dst->info.MipWidth(dstMip) != src->info.width || dst->info.MipHeight(dstMip) != src->info.height)
            return Complain(call, "the sizes differ");
        if (!ViewFormatFits(src->info.format, format) || !ViewFormatFits(dst->info.format, format))
            return Complain(call, "the format fits one of the textures not");
        // Mesa's software Vulkan device crashes resolving an image drawn into
        // earlier in the same command buffer: what was drawn is submitted first.
        if (m_Core->HasWork())
            m_Core->Submit();
        // The barriers come after the submission above, because they must lie in the same list as
        // the resolve and ahead of it.
        Prepare(*m_Core, *src, srcSub, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        Prepare(*m_Core, *dst, dstSub, D3D12_RESOURCE_STATE_RESOLVE_DEST);
        m_Core->List()->ResolveSubresource(dst->resource, dstSub, src->resource, srcSub, format);
    }

    // ---- Clears ----
    void STDMETHODCALLTYPE ClearRenderTargetView(ID3D11RenderTargetView* target, const FLOAT color[4]) override
    {
        ViewBase* view = GetView(target);
        if (view == nullptr || color == nullptr)
            return Complain("ClearRenderTargetView", "no view of this device or no colour");
        // A view may span several slices, and each is a subresource with a state of its own.
        for (UINT sub : view->Subresources())
            Prepare(*m_Core, *view->record, sub, D3D12_RESOURCE_STATE_RENDER_TARGET);
        m_Core->List()->ClearRenderTargetView(view->Handle(), color, 0, nullptr);
    }
    void STDMETHODCALLTYPE ClearDepthStencilView(ID3D11DepthStencilView* target, UINT flags, FLOAT depth,
                                                 UINT8 stencil) override
    {
        ViewBase* view = GetView(target);
        if (view == nullptr || (flags & ~UINT(D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL)) != 0)
            return Complain("ClearDepthStencilView", "no view of this device or unknown flags");
        if (flags == 0)
            return;
        for (UINT sub : view->Subresources())
            Prepare(*m_Core, *view->record, sub, D3D12_RESOURCE_STATE_DEPTH_WRITE);
        // The cast works because the depth and stencil clear bits have the same values in both
        // versions of Direct3D.
        m_Core->List()->ClearDepthStencilView(view->Handle(), static_cast<D3D12_CLEAR_FLAGS>(flags), depth, stencil, 0,
                                              nullptr);
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewUint(ID3D11UnorderedAccessView* target,
                                                        const UINT values[4]) override
    {
        D3D12_GPU_DESCRIPTOR_HANDLE gpu;
        ViewBase* view = PrepareUavClear("ClearUnorderedAccessViewUint", target, values != nullptr, &gpu);
        // The command takes two descriptors of the same view: the shader-visible copy made by
        // PrepareUavClear and the view's own CPU handle.
        if (view != nullptr)
            m_Core->List()->ClearUnorderedAccessViewUint(gpu, view->Handle(), view->record->resource, values, 0,
                                                         nullptr);
    }
    void STDMETHODCALLTYPE ClearUnorderedAccessViewFloat(ID3D11UnorderedAccessView* target,
                                                         const FLOAT values[4]) override
    {
        D3D12_GPU_DESCRIPTOR_HANDLE gpu;
        ViewBase* view = PrepareUavClear("ClearUnorderedAccessViewFloat", target, values != nullptr, &gpu);
        if (view != nullptr)
            m_Core->List()->ClearUnorderedAccessViewFloat(gpu, view->Handle(), view->record->resource, values, 0,
                                                          nullptr);
    }
    void STDMETHODCALLTYPE GenerateMips(ID3D11ShaderResourceView* target) override
    {
        ViewBase* view = GetView(target);
        if (view == nullptr || (view->record->info.miscFlags & D3D11_RESOURCE_MISC_GENERATE_MIPS) == 0)
            return Complain("GenerateMips", "no view of a texture made with the mip-generation flag");
        MipFormat format;
        if (!GetMipFormat(view->format, &format) || view->record->info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D)
            return Complain("GenerateMips",
                            "the layer filters 2D textures of 8-bit UNORM and 32-bit float formats only");
        // Array slices are filtered one after another, and each reads its own top mip back.
        for (UINT slice = view->firstSlice; slice < view->firstSlice + view->sliceCount; ++slice)
            FilterMips(*view->record, slice, view->firstMip, view->mipCount, format);
    }
    void STDMETHODCALLTYPE SetResourceMinLOD(ID3D11Resource* resource, FLOAT minLod) override
    {
        if (GetResource(resource) != nullptr)
            m_MinLod[resource] = minLod;
    }
    FLOAT STDMETHODCALLTYPE GetResourceMinLOD(ID3D11Resource* resource) override
    {
        auto found = m_MinLod.find(resource);
        return found != m_MinLod.end() ? found->second : 0.0f;
    }

    // ---- Queries ----
    void STDMETHODCALLTYPE Begin(ID3D11Asynchronous* async) override
    {
        QueryRecord* query = GetQuery(async);
        if (query == nullptr)
            return Complain("Begin", "no query of this device");
        // These two kinds have no beginning: they mark a single point in the work.
        if (query->type != D3D11_QUERY_TIMESTAMP_DISJOINT && query->type != D3D11_QUERY_OCCLUSION)
            return Complain("Begin", "event and timestamp queries only end");
        if (query->type == D3D11_QUERY_OCCLUSION)
        {
            if (query->begun)
                m_Core->List()->EndQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
            else
                ++m_OcclusionQueriesBegun;
            m_Core->List()->BeginQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
            query->begun = true;
            // The fence value names the open list. End compares it to see whether the list was
            // submitted in between.
            query->begunIn = m_Core->NextFenceValue();
        }
        query->ended = false;
    }
    void STDMETHODCALLTYPE End(ID3D11Asynchronous* async) override
    {
        QueryRecord* query = GetQuery(async);
        if (query == nullptr)
            return Complain("End", "no query of this device");
        ID3D12GraphicsCommandList* list = m_Core->List();
        if (query->type == D3D11_QUERY_TIMESTAMP)
        {
            list->EndQuery(query->heap, D3D12_QUERY_TYPE_TIMESTAMP, 0);
            // The result is copied to CPU-readable memory in the same list, so it is there once
            // the fence has passed this work.
            list->ResolveQueryData(query->heap, D3D12_QUERY_TYPE_TIMESTAMP, 0, 1, query->readback, 0);
        }
        else if (query->type == D3D11_QUERY_OCCLUSION)
        {
            // Refusing here also keeps m_OcclusionQueriesBegun from being lowered twice for one
            // query.
            if (!query->begun)
                return Complain("End", "an occlusion query that was not begun");
            if (query->begunIn != m_Core->NextFenceValue())
            {
                // A Direct3D 12 query lives in one command list: work was
                // submitted since Begin (a map that waited, a flush), so the
                // count covers only the draws after that.
                Complain("End", "the occlusion query spans a submission: it counts the draws since then");
                // Begun anew because the EndQuery that follows needs its BeginQuery in the same
                // list.
                list->BeginQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
            }
            list->EndQuery(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0);
            list->ResolveQueryData(query->heap, D3D12_QUERY_TYPE_OCCLUSION, 0, 1, query->readback, 0);
            query->begun = false;
            // At 0, PrepareDraw may again submit a long list in the middle of a frame.
            --m_OcclusionQueriesBegun;
        }
        // Done when the fence passes the work recorded so far.
        query->fenceValue = m_Core->NextFenceValue();
        // Event and disjoint queries record no command at all; for them the fence value alone
        // tells when they are done.
        query->ended = true;
    }
    HRESULT STDMETHODCALLTYPE GetData(ID3D11Asynchronous* async, void* data, UINT size, UINT flags) override
    {
        QueryRecord* query = GetQuery(async);
        if (query == nullptr)
            return Refuse("GetData", "no query of this device");
        if (!query->ended)
            return DXGI_ERROR_INVALID_CALL;
        // A null `data` asks only whether the result is ready, so the size is not looked at then.
        if (data != nullptr && size != async->GetDataSize())
            return Refuse("GetData", "a record of the wrong size");
        // If the query's commands still sit in the open list, nothing would ever finish them and a
        // caller polling in a loop would not get out. Submitting here breaks that, unless the
        // caller asked for no flush.
        if ((flags & D3D11_ASYNC_GETDATA_DONOTFLUSH) == 0 && query->fenceValue == m_Core->NextFenceValue() &&
            m_Core->HasWork())
            m_Core->Submit();
        if (m_Core->CompletedFenceValue() < query->fenceValue)
            return S_FALSE;
        if (data == nullptr)
            return S_OK;
        if (query->type == D3D11_QUERY_EVENT)
        {
            *static_cast<BOOL*>(data) = TRUE;
        }
        else if (query->type == D3D11_QUERY_TIMESTAMP || query->type == D3D11_QUERY_OCCLUSION)
        {
            // Both kinds give one 64-bit number, which the resolve in End put into the readback
            // memory.
            std::memcpy(data, query->readbackData, sizeof(UINT64));
        }
        else
        {
            D3D11_QUERY_DATA_TIMESTAMP_DISJOINT disjoint{};
            // The frequency turns timestamp differences into seconds: at 1000000 ticks a second, a
            // difference of 2500 is 2.5 milliseconds.
            m_Core->queue->GetTimestampFrequency(&disjoint.Frequency);
            disjoint.Disjoint = FALSE;
            std::memcpy(data, &disjoint, sizeof(disjoint));
        }
        return S_OK;
    }

    // ---- The rest ----
    void STDMETHODCALLTYPE ClearState() override
    {
        for (StageBindings& stage : m_Stages)
            stage.Clear();
        m_ComputeUavs.Clear();
        m_PixelUavs.Clear();
        m_Targets.Clear();
        m_Depth.Reset(nullptr);
        m_Layout.Reset(nullptr);
        m_VertexBuffers.Clear();
        std::fill(m_Strides, m_Strides + D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, 0u);
        std::fill(m_Offsets, m_Offsets + D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT, 0u);
        m_IndexBuffer.Reset(nullptr);
        m_IndexFormat = DXGI_FORMAT_UNKNOWN;
        m_IndexOffset = 0;
        m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        m_Blend.Reset(nullptr);
        std::fill(m_BlendFactor, m_BlendFactor + 4, 1.0f);
        m_SampleMask = D3D11_DEFAULT_SAMPLE_MASK;
        m_DepthState.Reset(nullptr);
        m_StencilRef = 0;
        m_Raster.Reset(nullptr);
        m_ViewportCount = 0;
        m_ScissorCount = 0;
        m_StreamOut.Clear();
        m_Predicate.Reset(nullptr);
        m_PredicateValue = FALSE;
        m_MinLod.clear();
        // The tables on the ring still hold descriptors of what was just released. Marking the
        // stages dirty makes the next draw or dispatch write null descriptors instead.
        std::fill(m_Dirty, m_Dirty + kStageCount, true);
        std::fill(m_SamplersDirty, m_SamplersDirty + kStageCount, true);
    }
    void STDMETHODCALLTYPE Flush() override
    {
        m_Core->Submit();
    }
    D3D11_DEVICE_CONTEXT_TYPE STDMETHODCALLTYPE GetType() override
    {
        return D3D11_DEVICE_CONTEXT_IMMEDIATE;
    }
    UINT STDMETHODCALLTYPE GetContextFlags() override
    {
        return 0;
    }

protected:
    void* Cast(REFIID iid) override
    {
        if (SameGuid(iid, IidOf<ID3D11DeviceContext>()))
            return static_cast<ID3D11DeviceContext*>(this);
        return CastChild(iid); // ID3D11DeviceContext1 and 2 are not offered
    }

private:
    // Logs the reason and gives the error code, so a check can refuse in one return statement.
    static HRESULT Refuse(const char* call, const char* why)
    {
        Complain(call, why);
        return E_INVALIDARG;
    }
    // Logs why a call records nothing, once for a reason repeated without a
    // call recorded in between.
    void Skip(const char* call, const char* why)
    {
        // Compares pointers and not text, which works as the reasons are string literals. A draw
        // that fails the same way a thousand times in a row logs one line, and a successful one
        // sets m_LastSkip back to null so that the next failure is logged again.
        if (m_LastSkip != why)
            Complain(call, why);
        m_LastSkip = why;
    }

    // The pipeline needs only the class of primitive, while the exact topology is set on the list.
    // A value outside the known ranges gives UNDEFINED, which PrepareDraw refuses.
    static D3D12_PRIMITIVE_TOPOLOGY_TYPE TopologyType(D3D11_PRIMITIVE_TOPOLOGY topology)
    {
        switch (topology)
        {
        case D3D_PRIMITIVE_TOPOLOGY_POINTLIST:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
        case D3D_PRIMITIVE_TOPOLOGY_LINELIST:
        case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP:
        case D3D_PRIMITIVE_TOPOLOGY_LINELIST_ADJ:
        case D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
        case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST:
        case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP:
        case D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST_ADJ:
        case D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ:
            return D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        default:
            // Patch topologies run without gaps from 1 to 32 control points, so a range test
            // covers them.
            return topology >= D3D_PRIMITIVE_TOPOLOGY_1_CONTROL_POINT_PATCHLIST &&
                           topology <= D3D_PRIMITIVE_TOPOLOGY_32_CONTROL_POINT_PATCHLIST
                       ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH
                       : D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
        }
    }
    // Decides in PrepareDraw whether the highest index value cuts the strip. Lists have no such
    // index.
    static bool Strip(D3D11_PRIMITIVE_TOPOLOGY topology)
    {
        return topology == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP || topology == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP ||
               topology == D3D_PRIMITIVE_TOPOLOGY_LINESTRIP_ADJ || topology == D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP_ADJ;
    }

    void PrepareView(ID3D11View* item, D3D12_RESOURCE_STATES state)
    {
        PrepareView(GetView(item), state);
    }
    void PrepareView(ViewBase* view, D3D12_RESOURCE_STATES state)
    {
        if (view == nullptr || view->record == nullptr)
            return;
        const ResourceInfo& info = view->record->info;
        if (info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
            return Prepare(*m_Core, *view->record, 0, state);
        // The slices of a 3D texture are not subresources, so one mip of it is a single
        // subresource whatever the slice count says.
        if (view->mipCount == 1 && (view->sliceCount == 1 || info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D))
        {
            // One subresource (the most common view): no list of them.
            const UINT slice = info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 0 : view->firstSlice;
            // Mips of a slice are numbered together: mip 2 of slice 3 in a texture with 5 mips is
            // 2 + 3 * 5 = 17.
            return Prepare(*m_Core, *view->record, view->firstMip + slice * info.mipLevels, state);
        }
        for (UINT sub : view->Subresources())
            Prepare(*m_Core, *view->record, sub, state);
    }
    void PrepareBuffer(ID3D11Buffer* buffer, D3D12_RESOURCE_STATES state)
    {
        PrepareBuffer(GetResource(buffer), state);
    }
    void PrepareBuffer(ResourceBase* r, D3D12_RESOURCE_STATES state)
    {
        if (r != nullptr)
            Prepare(*m_Core, *r, 0, state);
    }

    // The stage's views and constant buffers (then `uavs`, when given) at
    // `slot` of the shader-visible ring.
    void WriteViewTable(Stage stage, UINT slot, Slots<ID3D11UnorderedAccessView, 8>* uavs)
    {
        // The table lies in the order of the root signature: constant buffers first, then shader
        // resources, then the random-write views of the stages that have them. The caller must
        // have reserved Table(stage) slots from `slot` on.
        Core& core = *m_Core;
        Pipelines& p = m_Pipelines;
        StageBindings& bindings = m_Stages[stage];
        for (UINT i = 0; i < Pipelines::kConstants; ++i)
        {
            ResourceBase* r = bindings.constants.records[i];
            D3D12_CONSTANT_BUFFER_VIEW_DESC cbv{};
            // An empty slot gets a view of address 0 with the smallest legal size, so the
            // descriptor is defined even where nothing is bound.
            cbv.SizeInBytes = 256;
            m_ConstantAddress[stage][i] = 0;
            if (r != nullptr && r->resource != nullptr)
            {
                cbv.BufferLocation = r->Address();
                // Remembered so that UpdateTables can see when a renamed dynamic buffer no longer
                // lies where the table says.
                m_ConstantAddress[stage][i] = cbv.BufferLocation;
                // View sizes must be multiples of 256 and end at 65536. A buffer of 100 bytes
                // gives 256, and one of 70000 rounds to 70144 and is then cut to 65536.
                cbv.SizeInBytes = std::min<UINT>((r->info.width + 255) / 256 * 256, 65536);
            }
            core.device->CreateConstantBufferView(&cbv, p.views.Cpu(slot + i));
        }
        // Sized by the pixel stage's table, so no stage may have more shader resources and
        // random-write views than that.
        D3D12_CPU_DESCRIPTOR_HANDLE sources[Pipelines::Table(kPS)];
        UINT ones[Pipelines::Table(kPS)];
        UINT count = 0;
        for (UINT i = 0; i < Pipelines::Views(stage); ++i, ++count)
        {
            ViewBase* view = bindings.views.records[i];
            // Unbound slots take a null descriptor, since no entry of the table may stay
            // unwritten.
            sources[count] = view != nullptr ? view->Handle() : p.NullSrv();
            ones[count] = 1;
        }
        if (uavs != nullptr)
            for (UINT i = 0; i < Pipelines::kUavs; ++i, ++count)
            {
                ViewBase* view = GetView(uavs->items[i]);
                sources[count] = view != nullptr ? view->Handle() : p.NullUav();
                ones[count] = 1;
            }
        const D3D12_CPU_DESCRIPTOR_HANDLE target = p.views.Cpu(slot + Pipelines::kConstants);
        // One call gathers `count` scattered source descriptors, each a range of length 1, into
        // one unbroken range behind the constant buffers.
        core.device->CopyDescriptors(1, &target, &count, count, sources, ones, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    }
    // The stage's samplers at `samplerSlot` of the shader-visible ring.
    void WriteSamplerTable(Stage stage, UINT samplerSlot)
    {
        Pipelines& p = m_Pipelines;
        StageBindings& bindings = m_Stages[stage];
        for (UINT i = 0; i < Pipelines::kSamplers; ++i)
        {
            D3D11_SAMPLER_DESC desc;
            ID3D11SamplerState* sampler = bindings.samplers.items[i];
            if (sampler != nullptr)
                sampler->GetDesc(&desc);
            // The description is filled only for a bound sampler, so an empty slot passes null and
            // does not hand over uninitialised bytes.
            m_Core->device->CopyDescriptorsSimple(1, p.samplers.Cpu(samplerSlot + i),
                                                  p.SamplerFor(sampler != nullptr ? &desc : nullptr),
                                                  D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
        }
    }

    // Rewrites the tables of the dirty stages among `stages` (each at once,
    // so a wrap of a ring rewrites them all) and moves the views they hold
    // into the states the programs read them in.
    void UpdateTables(const bool* stages)
    {
        // Compared first because it is cheap: the addresses below are looked at only when some
        // buffer has moved since the last time.
        if (m_SeenAddressChanges != m_Core->addressChanges)
        {
            // A bound dynamic buffer moved: the constant-buffer views holding
            // its old address are rewritten.
            m_SeenAddressChanges = m_Core->addressChanges;
            // Stages outside this draw or dispatch are checked too, because the change count is
            // marked as seen for them as well. The inner loop stops as soon as a stage is dirty.
            // It leaves out slot 0 where that buffer is bound through the root signature.
            for (int s = 0; s < kStageCount; ++s)
                for (UINT i = Pipelines::RootConstants(s) ? 1 : 0; i < Pipelines::kConstants && !m_Dirty[s]; ++i)
                {
                    ID3D11Buffer* buffer = m_Stages[s].constants.items[i];
                    if (buffer == nullptr)
                        continue;
                    ResourceBase* r = GetResource(buffer);
                    if (r != nullptr && r->resource != nullptr && r->Address() != m_ConstantAddress[s][i])
                        m_Dirty[s] = true;
                }
        }
        // Worked out before the flags are cleared below, since the decision about moving resources
        // needs to know it later.
        bool rebound = false;
        for (int s = 0; s < kStageCount; ++s)
            rebound = rebound || (stages[s] && m_Dirty[s]);
        UINT views = 0, samplers = 0;
        // Counts the slots to reserve for the stages that take part and are dirty. It runs a
        // second time after a wrap, when more of them are.
        auto need = [&]()
        {
            views = samplers = 0;
            for (int s = 0; s < kStageCount; ++s)
            {
                if (stages[s] && m_Dirty[s])
                    views += Pipelines::Table(s);
                if (stages[s] && m_SamplersDirty[s])
                    samplers += Pipelines::kSamplers;
            }
        };
        // View and sampler tables are written apart: constants that move
        // leave the samplers' table as it is.
        need();
        bool viewsWrapped = false, samplersWrapped = false;
        // One reservation covers the tables of every dirty stage, and the loop below hands it out
        // piece by piece.
        UINT viewSlot = m_Pipelines.ViewSlots(views, &viewsWrapped);
        UINT samplerSlot = m_Pipelines.SamplerSlots(samplers, &samplersWrapped);
        if (viewsWrapped || samplersWrapped)
        {
            // A wrapped ring reuses slots that older tables lie in, so those tables are given up.
            // Stages outside this call stay marked and are written again at their next draw or
            // dispatch.
            if (viewsWrapped)
                std::fill(m_Dirty, m_Dirty + kStageCount, true);
            if (samplersWrapped)
                std::fill(m_SamplersDirty, m_SamplersDirty + kStageCount, true);
            need();
            bool again = false;
            // The first reservation counted only the stages dirty before the wrap, so it may be
            // too small and a new one is made.
            viewSlot = m_Pipelines.ViewSlots(views, &again);
            samplerSlot = m_Pipelines.SamplerSlots(samplers, &again);
        }
        for (int s = 0; s < kStageCount; ++s)
        {
            if (stages[s] && m_Dirty[s])
            {
                Slots<ID3D11UnorderedAccessView, 8>* uavs = s == kPS   ? &m_PixelUavs
                                                            : s == kCS ? &m_ComputeUavs
                                                                       : nullptr;
                WriteViewTable(static_cast<Stage>(s), viewSlot, uavs);
                // The GPU handle is kept, because a later draw with a clean stage goes on using
                // this table.
                m_ViewTable[s] = m_Pipelines.views.Gpu(viewSlot);
                viewSlot += Pipelines::Table(s);
                m_Dirty[s] = false;
            }
            if (stages[s] && m_SamplersDirty[s])
            {
                WriteSamplerTable(static_cast<Stage>(s), samplerSlot);
                m_SamplerTable[s] = m_Pipelines.samplers.Gpu(samplerSlot);
                samplerSlot += Pipelines::kSamplers;
                m_SamplersDirty[s] = false;
            }
        }
        // The bound views and buffers are moved into their states and
        // marked as used by the open list; again only when the list, the
        // bindings or the stages changed, or a barrier was recorded since
        // (it may have moved one of them). Random-write views always are.
        bool writes = false;
        // Compute and pixel work have separate random-write views, and one call prepares only one
        // of the two kinds.
        for (ID3D11UnorderedAccessView* view : (stages[kCS] ? m_ComputeUavs : m_PixelUavs).items)
            writes = writes || view != nullptr;
        uint32_t mask = 0;
        // One bit for each stage taking part, so a dispatch after a draw is not taken for the same
        // set.
        for (int s = 0; s < kStageCount; ++s)
            mask |= stages[s] ? 1u << s : 0u;
        // When nothing has changed, the walk over the bound views and buffers is skipped, which is
        // the usual case for many draws in a row.
        const bool same = !rebound && !writes && m_Moved.list == m_Core->NextFenceValue() &&
                          m_Moved.barriers == m_Core->barriers && m_Moved.stages == mask;
        for (int s = 0; s < kStageCount && !same; ++s)
        {
            if (!stages[s])
                continue;
            // Both read states at once, so a texture read by the vertex and the pixel program
            // needs no barrier between them.
            const D3D12_RESOURCE_STATES read =
                D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
            for (ViewBase* view : m_Stages[s].views.records)
                PrepareView(view, read);
            for (ResourceBase* buffer : m_Stages[s].constants.records)
                PrepareBuffer(buffer, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
        }
        // Comes after the read states: a resource bound both ways ends in the state for writing.
        for (ID3D11UnorderedAccessView* view : (stages[kCS] ? m_ComputeUavs : m_PixelUavs).items)
            if (view != nullptr)
                PrepareView(view, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        // Direct3D 11 orders work that writes random-write views; Direct3D 12
        // does not while the views stay in their state, so earlier writes are
        // made visible before the next work that may read or write them.
        if (writes && m_UavWritesPending)
        {
            // A null resource covers whatever views the earlier work wrote, which need not be the
            // ones bound now.
            D3D12_RESOURCE_BARRIER barrier{};
            barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
            barrier.UAV.pResource = nullptr;
            m_Core->List()->ResourceBarrier(1, &barrier);
        }
        // Once set, the flag stays set. The barrier is recorded only ahead of work that binds
        // random-write views itself, so there are new writes to wait for straight afterwards.
        m_UavWritesPending = m_UavWritesPending || writes;
        // Taken after the moves above, whose own barriers raise the count. An earlier value would
        // make the next draw look changed.
        m_Moved = {m_Core->NextFenceValue(), m_Core->barriers, mask};
    }

    // Checks the bindings, finds or builds the pipeline, moves resources into their states and
    // sets on the open list what it does not hold yet. It returns false, with the reason logged,
    // when nothing can be drawn, and the caller must then record no draw. The submission comes
    // first and the barriers before the list state, so that everything lands in the list the draw
    // goes to.
    bool PrepareDraw(const char* call, bool indexed)
    {
        Core& core = *m_Core;
        // A list of many draws goes to the device while the next is
        // recorded: the software device runs it on a thread of its own
        // meanwhile. Not while an occlusion query counts (it lives in one list).
        if (m_ListDraws.list != core.NextFenceValue() || !core.HasWork())
            m_ListDraws = {core.NextFenceValue(), 0};
        // After 1024 counted draws the next one submits the list and begins at 1 in a new one.
        // Changing lists is harmless to the bindings, as m_Bound notices the new fence value and
        // sets everything again.
        if (m_ListDraws.count >= kDrawsPerList && m_OcclusionQueriesBegun == 0)
        {
            core.Submit();
            m_ListDraws = {core.NextFenceValue(), 0};
        }
        ++m_ListDraws.count;
        ShaderRecord* shaders[kPS + 1];
        // The records were looked up when the programs were bound, so this loop costs no cast.
        for (int s = 0; s <= kPS; ++s)
            shaders[s] = m_Stages[s].shader.record;
        if (shaders[kVS] == nullptr)
            return Skip(call, "no vertex program bound (nothing drawn)"), false;
        const D3D12_PRIMITIVE_TOPOLOGY_TYPE type = TopologyType(m_Topology);
        if (type == D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED)
            return Skip(call, "no primitive topology set (nothing drawn)"), false;
        // The hull program, the domain program and a patch topology must be present together or
        // absent together. The first test ties the hull program to patches and the second ties it
        // to the domain program.
        if ((shaders[kHS] != nullptr) != (type == D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH) ||
            (shaders[kHS] != nullptr) != (shaders[kDS] != nullptr))
            return Skip(call, "patches need a hull and a domain program and they need patches (nothing drawn)"), false;
        // A geometry program that only writes to buffers rasterises nothing, so it may run without
        // a viewport.
        const bool captureOnly = shaders[kGS] != nullptr && shaders[kGS]->streamOutput &&
                                 shaders[kGS]->rasterizedStream == D3D11_SO_NO_RASTERIZED_STREAM;
        if (m_ViewportCount == 0 && !captureOnly)
            return Skip(call, "no viewport set (nothing drawn)"), false;
        InputLayoutRecord* layout = m_Layout.record;
        if (layout == nullptr)
            for (const SignatureElement& input : shaders[kVS]->inputs)
                if (input.systemValue == 0)
                    return Skip(call, "the vertex program reads inputs and no input layout is bound (nothing drawn)"),
                           false;
        ResourceBase* indices = m_IndexBuffer.record;
        if (indexed &&
            (indices == nullptr || (m_IndexFormat != DXGI_FORMAT_R16_UINT && m_IndexFormat != DXGI_FORMAT_R32_UINT)))
            return Skip(call, "no index buffer of 16- or 32-bit indices bound (nothing drawn)"), false;

        GraphicsKey key;
        // Keys are compared as bytes, so the padding between fields has to be zero as well.
        // Without this, equal states could look different and pipelines would be looked up again
        // at each draw.
        std::memset(&key, 0, sizeof(key));
        for (int s = 0; s <= kPS; ++s)
            key.shaders[s] = shaders[s] != nullptr ? shaders[s]->id : 0;
        key.layout = layout != nullptr ? layout->id : 0;
        D3D12_CPU_DESCRIPTOR_HANDLE targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT];
        key.samples = 1;
        for (UINT i = 0; i < D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT; ++i)
        {
            ViewBase* view = m_Targets.records[i];
            // Targets after a gap are not used: with slots 0 and 2 bound, only slot 0 is drawn to.
            if (view == nullptr)
                break; // the bound targets from the first on
            targets[i] = view->Handle();
            key.targets[i] = view->format;
            key.samples = view->record->info.samples;
            key.targetCount = i + 1;
        }
        ViewBase* depth = m_Depth.record;
        if (depth != nullptr)
        {
            key.depthFormat = depth->format;
            // The depth view has the last word on the sample count, which also serves draws
            // without a colour target.
            key.samples = depth->record->info.samples;
        }
        if (m_Blend.item != nullptr)
            m_Blend.item->GetDesc(&key.blend);
        else
            for (D3D11_RENDER_TARGET_BLEND_DESC& target : key.blend.RenderTarget)
            {
                // With no state object bound, the Direct3D 11 defaults apply: the source replaces
                // the target and every channel is written.
                target.SrcBlend = target.SrcBlendAlpha = D3D11_BLEND_ONE;
                target.DestBlend = target.DestBlendAlpha = D3D11_BLEND_ZERO;
                target.BlendOp = target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
                target.RenderTargetWriteMask = D3D11_COLOR_WRITE_ENABLE_ALL;
            }
        if (m_DepthState.item != nullptr)
            m_DepthState.item->GetDesc(&key.depth);
        else
        {
            // The default depth state tests with LESS and writes depth, and its stencil operations
            // keep what is there.
            key.depth.DepthEnable = TRUE;
            key.depth.DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
            key.depth.DepthFunc = D3D11_COMPARISON_LESS;
            key.depth.StencilReadMask = key.depth.StencilWriteMask = 0xFF;
            const D3D11_DEPTH_STENCILOP_DESC keep = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                                     D3D11_STENCIL_OP_KEEP, D3D11_COMPARISON_ALWAYS};
            key.depth.FrontFace = key.depth.BackFace = keep;
        }
        if (depth == nullptr)
        {
            // Without a depth target every fragment passes, as in Direct3D 11.
            key.depth.DepthEnable = FALSE;
            key.depth.StencilEnable = FALSE;
        }
        if (m_Raster.item != nullptr)
            m_Raster.item->GetDesc(&key.raster);
        else
        {
            // The default rasteriser fills solid, culls back faces and clips by depth.
            key.raster.FillMode = D3D11_FILL_SOLID;
            key.raster.CullMode = D3D11_CULL_BACK;
            key.raster.DepthClipEnable = TRUE;
        }
        // The vertex and pixel stages' first constant buffer as root
        // constants when the program declares a small one and the bound
        // buffer's bytes are in CPU memory (or none is bound), the vertex
        // stage first within the shared budget.
        UINT budget = Pipelines::kRootConstantWords;
        // A vector is four 32-bit words. With a budget of 16 words, say, a vertex program
        // declaring 3 vectors takes 12, and the pixel program then fits only with a single vector.
        for (int s : {kVS, kPS})
        {
            const ShaderRecord* shader = shaders[s];
            const ResourceBase* r = m_Stages[s].constants.records[0];
            // Root constants are copied by the CPU, so a buffer without CPU bytes has to be bound
            // by address.
            const bool readable = r == nullptr || r->resource == nullptr || r->CurrentData() != nullptr;
            const UINT vectors = shader != nullptr ? shader->slots.firstConstants : 0;
            if (readable && vectors > 0 && vectors <= budget / 4)
            {
                key.rootConstants[s == kVS ? 0 : 1] = 4 * vectors;
                budget -= 4 * vectors;
            }
        }
        key.sampleMask = m_SampleMask;
        key.topologyType = type;
        key.stripCut = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
        // The cut value depends on the index width: 0xFFFF restarts a strip of 16-bit indices, but
        // is an ordinary index among 32-bit ones.
        if (indexed && Strip(m_Topology))
            key.stripCut = m_IndexFormat == DXGI_FORMAT_R16_UINT ? D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF
                                                                 : D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF;
        // Draws mostly keep the pipeline of the draw before.
        const Pipelines::GraphicsRoot* root = m_LastRoot;
        ID3D12PipelineState* state = m_LastState;
        // A null state also leads here, so a pipeline that could not be made is asked for again at
        // the next draw.
        if (state == nullptr || std::memcmp(&key, &m_LastKey, sizeof(key)) != 0)
        {
            state = m_Pipelines.Graphics(key, shaders, layout, &root);
            m_LastKey = key;
            m_LastState = state;
            m_LastRoot = root;
        }
        if (state == nullptr)
            return Skip(call, "no pipeline state for the bound programs and states (nothing drawn)"), false;

        for (UINT i = 0; i < key.targetCount; ++i)
            PrepareView(m_Targets.records[i], D3D12_RESOURCE_STATE_RENDER_TARGET);
        // A draw that writes neither depth nor stencil binds the read-only
        // view in the depth-read state: vkd3d runs its render pass in the
        // read-only depth layout.
        const bool readOnlyDepth =
            depth != nullptr && (depth->readOnlyDepth ||
                                 !((key.depth.DepthEnable && key.depth.DepthWriteMask != D3D11_DEPTH_WRITE_MASK_ZERO) ||
                                   (key.depth.StencilEnable && key.depth.StencilWriteMask != 0)));
        // Depth bound for reading can stay in the read state from draw to draw. The same flag
        // later picks the matching handle, and the two must agree.
        if (depth != nullptr)
            PrepareView(depth, readOnlyDepth ? D3D12_RESOURCE_STATE_DEPTH_READ : D3D12_RESOURCE_STATE_DEPTH_WRITE);
        D3D12_VERTEX_BUFFER_VIEW vertices[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
        UINT vertexCount = 0;
        for (UINT i = 0; i < D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT; ++i)
        {
            ResourceBase* r = m_VertexBuffers.records[i];
            // A buffer whose offset lies at or past its end counts as empty. The test also keeps
            // the size below from wrapping around.
            if (r == nullptr || m_Offsets[i] >= r->info.width)
                continue;
            PrepareBuffer(r, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER);
            vertices[i].BufferLocation = r->Address() + m_Offsets[i];
            vertices[i].SizeInBytes = r->info.width - m_Offsets[i];
            vertices[i].StrideInBytes = m_Strides[i];
            // The highest used slot plus one, with empty views in the gaps: slots 0 and 3 give a
            // count of 4.
            vertexCount = i + 1;
        }
        if (indexed)
            PrepareBuffer(indices, D3D12_RESOURCE_STATE_INDEX_BUFFER);
        if (shaders[kGS] != nullptr && shaders[kGS]->streamOutput && !PrepareStreamOutput(call))
            return false;
        // Every table of the root signature is set: vkd3d leaves the
        // descriptors of an unset table unwritten, and the software device
        // reads every descriptor of the set it binds.
        bool tables[kStageCount] = {true, true, true, true, true, false};
        UpdateTables(tables);

        ID3D12GraphicsCommandList* list = core.List();
        // What the list holds already is not set again: vkd3d rewrites a
        // whole descriptor set when any of its tables is set.
        if (m_Bound.list != core.NextFenceValue())
        {
            // A new list starts without any state, so the memory of the old one is thrown away and
            // the descriptor heaps are set first. The tables set below point into those heaps.
            m_Bound = BoundGraphics{};
            m_Bound.list = core.NextFenceValue();
            ID3D12DescriptorHeap* heaps[] = {m_Pipelines.views.heap, m_Pipelines.samplers.heap};
            list->SetDescriptorHeaps(2, heaps);
        }
        if (m_Bound.root != root)
        {
            // Another root signature: its parameters are all unset.
            list->SetGraphicsRootSignature(root->signature);
            m_Bound.root = root;
            std::fill(std::begin(m_Bound.tables), std::end(m_Bound.tables), 0);
            std::fill(std::begin(m_Bound.constants), std::end(m_Bound.constants), 0);
            std::fill(std::begin(m_Bound.rootConstantsSet), std::end(m_Bound.rootConstantsSet), false);
        }
        if (m_Bound.state != state)
            list->SetPipelineState(state);
        m_Bound.state = state;
        for (int s = 0; s <= kPS; ++s)
        {
            // UINT_MAX marks a table this root signature does not have. Each stage has two entries
            // in `tables`: the views at 2 * s and the samplers at 2 * s + 1.
            if (root->viewTable[s] != UINT_MAX && m_Bound.tables[2 * s] != m_ViewTable[s].ptr)
            {
                list->SetGraphicsRootDescriptorTable(root->viewTable[s], m_ViewTable[s]);
                m_Bound.tables[2 * s] = m_ViewTable[s].ptr;
            }
            if (root->samplerTable[s] != UINT_MAX && m_Bound.tables[2 * s + 1] != m_SamplerTable[s].ptr)
            {
                list->SetGraphicsRootDescriptorTable(root->samplerTable[s], m_SamplerTable[s]);
                m_Bound.tables[2 * s + 1] = m_SamplerTable[s].ptr;
            }
        }
        for (int s : {kVS, kPS})
        {
            // Only these two stages have their first constant buffer in the root signature itself,
            // so the arrays for them have two entries, vertex first.
            const int i = s == kVS ? 0 : 1;
            ResourceBase* r = m_Stages[s].constants.records[0];
            const bool bound = r != nullptr && r->resource != nullptr;
            if (const UINT words = root->constantWords[i]; words > 0)
            {
                // The buffer's bytes now, zeros past its end (reads past a
                // bound buffer give 0), set again only when they changed.
                uint32_t values[Pipelines::kRootConstantWords] = {};
                // Copies the smaller of buffer and declared size. A 20-byte buffer behind 32
                // declared bytes fills five words, and the other three stay 0.
                if (bound)
                    std::memcpy(values, r->CurrentData(), std::min<UINT64>(r->info.width, words * 4));
                // The flag is needed beside the comparison: after a change of list or root
                // signature the remembered words may be equal while the list holds none.
                if (!m_Bound.rootConstantsSet[i] || std::memcmp(m_Bound.rootConstants[i], values, words * 4) != 0)
                {
                    list->SetGraphicsRoot32BitConstants(root->constants[i], words, values, 0);
                    std::memcpy(m_Bound.rootConstants[i], values, words * 4);
                    m_Bound.rootConstantsSet[i] = true;
                }
                continue;
            }
            // The address is taken at each draw, so a dynamic buffer that was renamed is followed
            // here without rewriting a table. An empty slot gets a stand-by buffer's address.
            const D3D12_GPU_VIRTUAL_ADDRESS address = bound ? r->Address() : m_Pipelines.NullConstants();
            if (m_Bound.constants[i] != address)
                list->SetGraphicsRootConstantBufferView(root->constants[i], address);
            m_Bound.constants[i] = address;
        }
        if (m_Bound.topology != UINT(m_Topology))
            list->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(m_Topology));
        m_Bound.topology = UINT(m_Topology);
        // Vertex and index buffers, viewports and scissors are compared as
        // bytes with those the list holds: the software device applies each
        // set anew for the draws after it.
        if (vertexCount > 0 && (m_Bound.vertexCount != vertexCount ||
                                std::memcmp(m_Bound.vertices, vertices, vertexCount * sizeof(vertices[0])) != 0))
        {
            list->IASetVertexBuffers(0, vertexCount, vertices);
            std::memcpy(m_Bound.vertices, vertices, vertexCount * sizeof(vertices[0]));
            m_Bound.vertexCount = vertexCount;
        }
        if (indexed)
        {
            D3D12_INDEX_BUFFER_VIEW view{};
            // An offset at or past the end leaves the view with address 0 and size 0.
            if (m_IndexOffset < indices->info.width)
            {
                view.BufferLocation = indices->Address() + m_IndexOffset;
                view.SizeInBytes = indices->info.width - m_IndexOffset;
            }
            view.Format = m_IndexFormat;
            if (!m_Bound.indicesSet || std::memcmp(&m_Bound.indices, &view, sizeof(view)) != 0)
                list->IASetIndexBuffer(&view);
            m_Bound.indices = view;
            m_Bound.indicesSet = true;
        }
        // Stream output without rasterising needs no viewport: one pixel's.
        const D3D12_VIEWPORT pixel = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        // The pipeline needs at least one viewport, so the count does not fall to 0 even when none
        // was set.
        const UINT viewportCount = m_ViewportCount > 0 ? m_ViewportCount : 1;
        const D3D12_VIEWPORT* viewports =
            m_ViewportCount > 0 ? reinterpret_cast<const D3D12_VIEWPORT*>(m_Viewports) : &pixel;
        if (m_Bound.viewportCount != viewportCount ||
            std::memcmp(m_Bound.viewports, viewports, viewportCount * sizeof(viewports[0])) != 0)
        {
            list->RSSetViewports(viewportCount, viewports);
            std::memcpy(m_Bound.viewports, viewports, viewportCount * sizeof(viewports[0]));
            m_Bound.viewportCount = viewportCount;
        }
        // Scissors stay inside the targets (vkd3d hands them to Vulkan as
        // they are, and the software device does not clip them); without the
        // rasteriser's scissor test, the targets' own size.
        LONG width = D3D12_VIEWPORT_BOUNDS_MAX, height = D3D12_VIEWPORT_BOUNDS_MAX;
        // Starts from the largest legal bounds and shrinks to the mip sizes of the first target
        // and the depth view. With neither bound, the bounds stay.
        for (ViewBase* view : {m_Targets.records[0], depth})
            if (view != nullptr)
            {
                width = std::min<LONG>(width, view->record->info.MipWidth(view->firstMip));
                height = std::min<LONG>(height, view->record->info.MipHeight(view->firstMip));
            }
        D3D12_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
        for (UINT i = 0; i < viewportCount; ++i)
        {
            D3D12_RECT r = {0, 0, width, height};
            if (key.raster.ScissorEnable)
                r = i < m_ScissorCount
                        ? D3D12_RECT{m_Scissors[i].left, m_Scissors[i].top, m_Scissors[i].right, m_Scissors[i].bottom}
                        : D3D12_RECT{0, 0, 0, 0};
            // Left and top are clamped first, since they are the lower limits for right and
            // bottom. On a 640 x 480 target the rectangle (-10, 20, 700, 10) becomes (0, 20, 640,
            // 20), which is empty but never reversed.
            r.left = std::clamp<LONG>(r.left, 0, width);
            r.top = std::clamp<LONG>(r.top, 0, height);
            r.right = std::clamp<LONG>(r.right, r.left, width);
            r.bottom = std::clamp<LONG>(r.bottom, r.top, height);
            scissors[i] = r;
        }
        if (m_Bound.scissorCount != viewportCount ||
            std::memcmp(m_Bound.scissors, scissors, viewportCount * sizeof(scissors[0])) != 0)
        {
            list->RSSetScissorRects(viewportCount, scissors);
            std::memcpy(m_Bound.scissors, scissors, viewportCount * sizeof(scissors[0]));
            m_Bound.scissorCount = viewportCount;
        }
        const D3D12_CPU_DESCRIPTOR_HANDLE depthHandle =
            depth == nullptr ? D3D12_CPU_DESCRIPTOR_HANDLE{}
                             : (readOnlyDepth ? depth->ReadOnlyHandle() : depth->Handle());
        // Setting targets ends vkd3d's render pass: the same ones are kept
        // (a handle names the same view while no target slot was freed).
        const uint64_t frees = core.rtv.frees + core.dsv.frees;
        // The freed-slot count guards against a reused descriptor slot: the handle would be the
        // same number and yet name another view.
        if (!m_Bound.targetsSet || m_Bound.targetFrees != frees || m_Bound.targetCount != key.targetCount ||
            m_Bound.depth.ptr != depthHandle.ptr ||
            !std::equal(targets, targets + key.targetCount, m_Bound.targets,
                        [](const D3D12_CPU_DESCRIPTOR_HANDLE& a, const D3D12_CPU_DESCRIPTOR_HANDLE& b)
                        { return a.ptr == b.ptr; }))
        {
            list->OMSetRenderTargets(key.targetCount, targets, FALSE, depth != nullptr ? &depthHandle : nullptr);
            m_Bound.targetsSet = true;
            m_Bound.targetFrees = frees;
            m_Bound.targetCount = key.targetCount;
            m_Bound.depth = depthHandle;
            std::copy(targets, targets + key.targetCount, m_Bound.targets);
        }
        // Blend factor and stencil reference are not part of the pipeline and are set together
        // when either changes. The flag covers a new list, where the remembered zeros were never
        // set.
        if (!m_Bound.factorsSet || std::memcmp(m_Bound.blendFactor, m_BlendFactor, sizeof(m_BlendFactor)) != 0 ||
            m_Bound.stencilRef != m_StencilRef)
        {
            list->OMSetBlendFactor(m_BlendFactor);
            list->OMSetStencilRef(m_StencilRef);
            m_Bound.factorsSet = true;
            std::memcpy(m_Bound.blendFactor, m_BlendFactor, sizeof(m_BlendFactor));
            m_Bound.stencilRef = m_StencilRef;
        }
        // Something is about to be recorded, so the next refusal is logged even if its reason is
        // the same as before.
        m_LastSkip = nullptr;
        return true;
    }

    // The stream-output targets, each with its filled size in the layer's
    // counter buffer (set to the offset SOSetTargets gave, unless appending).
    bool PrepareStreamOutput(const char* call)
    {
        Core& core = *m_Core;
        ID3D12Resource* counters = m_Pipelines.StreamOutCounters();
        if (counters == nullptr)
            return Skip(call, "no filled-size buffer for stream output (nothing drawn)"), false;
        // Without a slot to reset, the counters are not written at all and the device goes on from
        // its own sizes.
        bool reset = false;
        for (bool r : m_SoReset)
            reset = reset || r;
        ID3D12GraphicsCommandList* list = core.List();
        auto move = [&](D3D12_RESOURCE_STATES to)
        {
            // The state is kept with the counter buffer and not with the list, so it stays right
            // across submissions. Asking for the present state records nothing.
            if (m_Pipelines.countersState == to)
                return;
            D3D12_RESOURCE_BARRIER barrier{};
            barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
            barrier.Transition.pResource = counters;
            barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
            barrier.Transition.StateBefore = m_Pipelines.countersState;
            barrier.Transition.StateAfter = to;
            list->ResourceBarrier(1, &barrier);
            m_Pipelines.countersState = to;
        };
        if (reset)
        {
            UploadSpan span = core.AllocateUpload(4 * D3D11_SO_BUFFER_SLOT_COUNT, 4);
            if (span.data == nullptr)
                return Skip(call, "no upload space for the stream-output offsets (nothing drawn)"), false;
            // The offsets of all slots go up in one block, four bytes apart, though only the
            // flagged ones are copied out of it.
            std::memcpy(span.data, m_SoOffsets, sizeof(m_SoOffsets));
            move(D3D12_RESOURCE_STATE_COPY_DEST);
            // Counters lie 16 bytes apart in their buffer: slot 2 is copied from byte 8 of the
            // upload to byte 32.
            for (UINT i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i)
                if (m_SoReset[i])
                    list->CopyBufferRegion(counters, 16 * i, span.buffer, span.offset + 4 * i, 4);
            // Cleared so that the next draw with the same targets continues after this one's
            // output and does not start over.
            std::fill(m_SoReset, m_SoReset + D3D11_SO_BUFFER_SLOT_COUNT, false);
        }
        // The counters have to be back in the stream-output state before the draw, as the device
        // updates them while it writes.
        move(D3D12_RESOURCE_STATE_STREAM_OUT);
        D3D12_STREAM_OUTPUT_BUFFER_VIEW views[D3D11_SO_BUFFER_SLOT_COUNT] = {};
        UINT count = 0; // vkd3d binds no empty slot past the last target
        for (UINT i = 0; i < D3D11_SO_BUFFER_SLOT_COUNT; ++i)
        {
            ResourceBase* r = GetResource(m_StreamOut.items[i]);
            // A slot that is empty or not made for stream output leaves a zeroed view and does not
            // raise the count by itself.
            if (r == nullptr || (r->info.bindFlags & D3D11_BIND_STREAM_OUTPUT) == 0)
                continue;
            PrepareBuffer(m_StreamOut.items[i], D3D12_RESOURCE_STATE_STREAM_OUT);
            views[i].BufferLocation = r->resource->GetGPUVirtualAddress();
            views[i].SizeInBytes = r->info.width;
            views[i].BufferFilledSizeLocation = counters->GetGPUVirtualAddress() + 16 * i;
            count = i + 1;
        }
        if (count == 0)
            return Skip(call, "stream output with no stream-output buffer bound (nothing drawn)"), false;
        list->SOSetTargets(0, count, views);
        return true;
    }

    bool PrepareDispatch(const char* call)
    {
        ShaderRecord* shader = m_Stages[kCS].shader.record;
        if (shader == nullptr)
            return Skip(call, "no compute program bound (nothing dispatched)"), false;
        ID3D12PipelineState* state = m_Pipelines.Compute(*shader);
        if (state == nullptr)
            return Skip(call, "no pipeline state for the compute program (nothing dispatched)"), false;
        bool stages[kStageCount] = {};
        stages[kCS] = true;
        // Done before the list is fetched and the tables are set, because it decides the handles
        // used below and records the barriers the dispatch needs.
        UpdateTables(stages);
        ID3D12GraphicsCommandList* list = m_Core->List();
        ID3D12DescriptorHeap* heaps[] = {m_Pipelines.views.heap, m_Pipelines.samplers.heap};
        // Heaps, root signature and pipeline are set for each dispatch without a comparison. The
        // graphics root signature is a separate binding, so what m_Bound knows of it stays true.
        list->SetDescriptorHeaps(2, heaps);
        list->SetComputeRootSignature(m_Pipelines.ComputeRoot());
        list->SetPipelineState(state);
        m_Bound.state = state; // the next draw sets its own
        list->SetComputeRootDescriptorTable(0, m_ViewTable[kCS]);
        list->SetComputeRootDescriptorTable(1, m_SamplerTable[kCS]);
        m_LastSkip = nullptr;
        return true;
    }

    void Indirect(const char* call, ID3D11Buffer* args, UINT offset, D3D12_INDIRECT_ARGUMENT_TYPE type, UINT bytes)
    {
        ResourceBase* r = GetResource(args);
        // The offset is compared with the width before the subtraction, which would otherwise
        // wrap. In a 32-byte buffer, offset 16 leaves 16 bytes: enough for a plain draw, too few
        // for the 20 of an indexed one.
        if (r == nullptr || (r->info.miscFlags & D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS) == 0 || offset % 4 != 0 ||
            offset > r->info.width || r->info.width - offset < bytes)
        {
            Skip(call, "no buffer of indirect arguments, or arguments past its end (nothing recorded)");
            return;
        }
        ID3D12CommandSignature* signature = m_Pipelines.Indirect(type);
        if (signature == nullptr)
            return;
        // The same preparation as for a direct call, so the same refusals apply.
        const bool ready = type == D3D12_INDIRECT_ARGUMENT_TYPE_DISPATCH
                               ? PrepareDispatch(call)
                               : PrepareDraw(call, type == D3D12_INDIRECT_ARGUMENT_TYPE_DRAW_INDEXED);
        if (!ready)
            return;
        // Comes after the preparation, which may have submitted the list or moved this buffer into
        // another state.
        PrepareBuffer(args, D3D12_RESOURCE_STATE_INDIRECT_ARGUMENT);
        // The current buffer and offset are used because a dynamic buffer's bytes may lie in the
        // upload ring. The caller's offset counts from there.
        m_Core->List()->ExecuteIndirect(signature, 1, r->Current(), r->CurrentOffset() + offset, nullptr, 0);
    }
    // Waits for the work that touches the resource; false when asked not
    // to wait and it is still running.
    bool WaitForResource(ResourceBase& r, UINT flags)
    {
        // A last use of 0 means no work has touched the resource.
        if (r.lastUse == 0 || m_Core->CompletedFenceValue() >= r.lastUse)
            return true;
        // The work is still in the open list, whose fence value is not signalled until it is
        // submitted. Waiting without this would never end.
        if (r.lastUse == m_Core->NextFenceValue())
            m_Core->Submit();
        // The submission above happens even when the caller will not wait, so a later try can
        // succeed.
        if ((flags & D3D11_MAP_FLAG_DO_NOT_WAIT) != 0 && m_Core->CompletedFenceValue() < r.lastUse)
            return false;
        return m_Core->WaitFor(r.lastUse);
    }
    // Logs the first reason why the pair cannot be copied and returns false. Both copy calls ask
    // it before they record anything.
    bool CheckCopyTarget(const char* call, ResourceBase& dst, ResourceBase& src)
    {
        if (dst.info.usage == D3D11_USAGE_IMMUTABLE || dst.info.usage == D3D11_USAGE_DYNAMIC)
        {
            Complain(call, "the destination is immutable or dynamic");
            return false;
        }
        for (bool m : dst.mappedSubresources)
            if (m)
            {
                Complain(call, "the destination is mapped");
                return false;
            }
        for (bool m : src.mappedSubresources)
            if (m)
            {
                Complain(call, "the source is mapped");
                return false;
            }
        // Copies between two staging resources are done by the CPU, so a write-only destination
        // can still take those.
        if (dst.info.usage == D3D11_USAGE_STAGING && (dst.info.cpuAccess & D3D11_CPU_ACCESS_READ) == 0 &&
            src.info.usage != D3D11_USAGE_STAGING)
        {
            // An upload-heap buffer cannot take the device's writes.
            Complain(call, "a write-only staging destination takes copies only from staging resources");
            return false;
        }
        return true;
    }
    // Takes one of three ways: buffers are copied as byte ranges, two buffer-backed textures by
    // the CPU, and the rest by a texture copy on the list. It trusts its arguments, so callers
    // check ranges and formats first. A null box means the source subresource as a whole.
    void CopyRegion(ResourceBase& dst, UINT dstSub, UINT x, UINT y, UINT z, ResourceBase& src, UINT srcSub,
                    const D3D11_BOX* box)
    {
        Core& core = *m_Core;
        if (dst.info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
        {
            const UINT left = box != nullptr ? box->left : 0;
            const UINT right = box != nullptr ? box->right : src.info.width;
            if (dst.mapped != nullptr && src.mapped != nullptr)
            {
                // Both sides are waited for: the device may still write the source or read the
                // destination.
                WaitForResource(dst, 0);
                WaitForResource(src, 0);
                // The ranges may overlap when a buffer is copied within itself, which memcpy does
                // not allow.
                std::memmove(dst.mapped + x, src.CurrentData() + left, right - left);
                return;
            }
            Prepare(core, src, 0, D3D12_RESOURCE_STATE_COPY_SOURCE);
            Prepare(core, dst, 0, D3D12_RESOURCE_STATE_COPY_DEST);
            // The source goes through its current buffer and offset, because a dynamic source may
            // have been renamed. Dynamic destinations were refused before, so the destination
            // needs no such step.
            core.List()->CopyBufferRegion(dst.resource, x, src.Current(), src.CurrentOffset() + left, right - left);
            return;
        }
        if (dst.bufferBacked && src.bufferBacked)
        {
            CpuCopy(dst, dstSub, x, y, z, src, srcSub, box);
            return;
        }
        D3D12_TEXTURE_COPY_LOCATION to{}, from{};
        Location(dst, dstSub, &to);
        Location(src, srcSub, &from);
        Prepare(core, src, srcSub, D3D12_RESOURCE_STATE_COPY_SOURCE);
        Prepare(core, dst, dstSub, D3D12_RESOURCE_STATE_COPY_DEST);
        D3D12_BOX region;
        if (box != nullptr)
        {
            region = {box->left, box->top, box->front, box->right, box->bottom, box->back};
        }
        else if (src.bufferBacked)
        {
            // A whole footprint: the copy covers the texel extent of the mip.
            const UINT mip = srcSub % src.info.mipLevels;
            // A placed footprint describes rows and pitches, so the texel extent is spelled out
            // instead of passing no box.
            region = {0, 0, 0, src.info.MipWidth(mip), src.info.MipHeight(mip), src.info.MipDepth(mip)};
        }
        core.List()->CopyTextureRegion(&to, x, y, z, &from, box != nullptr || src.bufferBacked ? &region : nullptr);
    }
    // Names one subresource for a copy: by the layout of its rows when it lies in a buffer, by its
    // index when it is a real texture.
    static void Location(ResourceBase& r, UINT sub, D3D12_TEXTURE_COPY_LOCATION* out)
    {
        out->pResource = r.resource;
        if (r.bufferBacked)
        {
            out->Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
            out->PlacedFootprint = r.footprints[sub];
        }
        else
        {
            out->Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
            out->SubresourceIndex = sub;
        }
    }
    // Staging to staging: both are CPU memory.
    void CpuCopy(ResourceBase& dst, UINT dstSub, UINT x, UINT y, UINT z, ResourceBase& src, UINT srcSub,
                 const D3D11_BOX* box)
    {
        WaitForResource(dst, 0);
        WaitForResource(src, 0);
        FormatInfo f;
        GetFormatInfo(src.info.format, &f);
        const UINT mip = srcSub % src.info.mipLevels;
        const D3D11_BOX b =
            box != nullptr
                ? *box
                : D3D11_BOX{0, 0, 0, src.info.MipWidth(mip), src.info.MipHeight(mip), src.info.MipDepth(mip)};
        const auto& sf = src.footprints[srcSub];
        const auto& df = dst.footprints[dstSub];
        // Sizes are counted in blocks and rounded up, since the small mips of block formats still
        // fill whole ones. With 4 x 4 blocks of 8 bytes, a width of 10 texels is 3 blocks or 24
        // bytes, and a height of 8 is 2 rows.
        const UINT64 rowBytes = UINT64((b.right - b.left + f.blockWidth - 1) / f.blockWidth) * f.blockBytes;
        const UINT rows = (b.bottom - b.top + f.blockHeight - 1) / f.blockHeight;
        for (UINT slice = 0; slice < b.back - b.front; ++slice)
            for (UINT row = 0; row < rows; ++row)
                std::memmove(dst.mapped + df.Offset + UINT64(z + slice) * df.Footprint.RowPitch * dst.rows[dstSub] +
                                 UINT64(y / f.blockHeight + row) * df.Footprint.RowPitch +
                                 UINT64(x / f.blockWidth) * f.blockBytes,
                             src.mapped + sf.Offset +
                                 UINT64(b.front + slice) * sf.Footprint.RowPitch * src.rows[srcSub] +
                                 UINT64(b.top / f.blockHeight + row) * sf.Footprint.RowPitch +
                                 UINT64(b.left / f.blockWidth) * f.blockBytes,
                             rowBytes);
    }
    // Mips made on the CPU: the top mip read back once, each next mip the
    // 2 x 2 box average of the one above (in linear light for sRGB),
    // uploaded. No rasteriser of the layer's own draws them.
    void FilterMips(ResourceBase& r, UINT slice, UINT firstMip, UINT mipCount, const MipFormat& format)
    {
        Core& core = *m_Core;
        const UINT top = firstMip + slice * r.info.mipLevels;
        D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = r.footprints[top];
        // The readback buffer holds this one subresource, so it starts at 0 and not at its place
        // among the texture's footprints.
        footprint.Offset = 0;
        const UINT64 size = UINT64(footprint.Footprint.RowPitch) * r.rows[top];
        D3D12_HEAP_PROPERTIES heap{};
        heap.Type = D3D12_HEAP_TYPE_READBACK;
        D3D12_RESOURCE_DESC desc = D3D12BufferDesc(size);
        ID3D12Resource* readback = nullptr;
        if (FAILED(core.device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                        D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                        IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&readback))))
            return Complain("GenerateMips", "no memory to read the top mip back");
        D3D12_TEXTURE_COPY_LOCATION to{}, from{};
        to.pResource = readback;
        to.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        to.PlacedFootprint = footprint;
        Location(r, top, &from);
        Prepare(core, r, top, D3D12_RESOURCE_STATE_COPY_SOURCE);
        core.List()->CopyTextureRegion(&to, 0, 0, 0, &from, nullptr);
        // The bytes are valid only once the device has run the copy, so this call stalls the CPU
        // until then, once for each slice.
        core.WaitIdle();
        const uint8_t* bytes = nullptr;
        readback->Map(0, nullptr, reinterpret_cast<void**>(const_cast<uint8_t**>(&bytes)));
        UINT width = r.info.MipWidth(firstMip), height = r.info.MipHeight(firstMip);
        const UINT channels = format.channels;
        // Rows are packed without padding here, in contrast to the readback buffer, where they lie
        // a row pitch apart.
        std::vector<float> level(size_t(width) * height * channels);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width * channels; ++x)
                level[size_t(y) * width * channels + x] =
                    format.Load(bytes + size_t(y) * footprint.Footprint.RowPitch, x);
        // The pixels are in `level` by now, and `bytes` must not be used after this.
        readback->Release();
        // Starts below the view's first mip, which is the source and stays unchanged. A view of
        // one mip therefore makes nothing.
        for (UINT mip = firstMip + 1; mip < firstMip + mipCount; ++mip)
        {
            // Sizes halve and stop at 1: a mip of 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
            const UINT w = std::max(1u, width / 2), h = std::max(1u, height / 2);
            std::vector<float> next(size_t(w) * h * channels);
            for (UINT y = 0; y < h; ++y)
                for (UINT x = 0; x < w; ++x)
                    for (UINT c = 0; c < channels; ++c)
                    {
                        // The clamp matters when a side is 1 texel long: both samples are then
                        // texel 0, and the average runs along the other side only.
                        const UINT x0 = std::min(2 * x, width - 1), x1 = std::min(2 * x + 1, width - 1);
                        const UINT y0 = std::min(2 * y, height - 1), y1 = std::min(2 * y + 1, height - 1);
                        auto at = [&](UINT px, UINT py) { return level[(size_t(py) * width + px) * channels + c]; };
                        next[(size_t(y) * w + x) * channels + c] =
                            (at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1)) * 0.25f;
                    }
            const UINT rowBytes = w * format.bytesPerTexel;
            std::vector<uint8_t> out(size_t(rowBytes) * h);
            // The output has no padding between rows, so the whole mip is stored as one long row.
            // The channel index modulo 4 still finds alpha.
            for (UINT i = 0; i < w * h * channels; ++i)
                format.Store(out.data(), i, next[i]);
            UploadSubresource(core, r, mip + slice * r.info.mipLevels, nullptr, out.data(), rowBytes, 0);
            // The next round averages the unrounded floats, so the rounding of stored bytes does
            // not add up from mip to mip.
            level.swap(next);
            width = w;
            height = h;
        }
    }
    // Checks the view, copies its descriptor into a shader-visible slot and moves its subresources
    // into the state for random writes. Null means the clear is off and the reason is logged, and
    // `gpu` is not set then.
    ViewBase* PrepareUavClear(const char* call, ID3D11UnorderedAccessView* target, bool haveValues,
                              D3D12_GPU_DESCRIPTOR_HANDLE* gpu)
    {
        ViewBase* view = GetView(target);
        if (view == nullptr || !haveValues)
        {
            Complain(call, "no view of this device or no values");
            return nullptr;
        }
        Core& core = *m_Core;
        // Slots are handed out in a line and taken from the start again only when they run out.
        // The wait comes first because submitted clears still read their descriptors.
        if (core.shaderVisibleNext >= core.shaderVisible.capacity)
        {
            // The shader-visible slots are reused once the work using them is done.
            core.WaitIdle();
            core.shaderVisibleNext = 0;
        }
        const UINT slot = core.shaderVisibleNext++;
        core.device->CopyDescriptorsSimple(1, core.shaderVisible.Cpu(slot), view->Handle(),
                                           D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
        for (UINT sub : view->Subresources())
            Prepare(core, *view->record, sub, D3D12_RESOURCE_STATE_UNORDERED_ACCESS);
        *gpu = core.shaderVisible.Gpu(slot);
        return view;
    }

    // Held without a reference, as explained at the shared count: the device owns the context and
    // outlives it.
    ID3D11Device* m_Device;
    StageBindings m_Stages[kStageCount];
    Slots<ID3D11UnorderedAccessView, D3D11_PS_CS_UAV_REGISTER_COUNT> m_ComputeUavs;
    Slots<ID3D11UnorderedAccessView, D3D11_PS_CS_UAV_REGISTER_COUNT> m_PixelUavs;
    Slots<ID3D11RenderTargetView, D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT> m_Targets;
    Held<ID3D11DepthStencilView> m_Depth;
    Held<ID3D11InputLayout> m_Layout;
    Slots<ID3D11Buffer, D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT> m_VertexBuffers;
    UINT m_Strides[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    UINT m_Offsets[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
    Held<ID3D11Buffer> m_IndexBuffer;
    DXGI_FORMAT m_IndexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_IndexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_Topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    Held<ID3D11BlendState> m_Blend;
    FLOAT m_BlendFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    UINT m_SampleMask = D3D11_DEFAULT_SAMPLE_MASK;
    Held<ID3D11DepthStencilState> m_DepthState;
    UINT m_StencilRef = 0;
    Held<ID3D11RasterizerState> m_Raster;
    D3D11_VIEWPORT m_Viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT m_ViewportCount = 0;
    D3D11_RECT m_Scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    UINT m_ScissorCount = 0;
    Slots<ID3D11Buffer, D3D11_SO_BUFFER_SLOT_COUNT> m_StreamOut;
    UINT m_SoOffsets[D3D11_SO_BUFFER_SLOT_COUNT] = {};
    // Set by SOSetTargets and cleared by the first draw that writes the offsets, so one offset
    // takes effect once.
    bool m_SoReset[D3D11_SO_BUFFER_SLOT_COUNT] = {};
    Held<ID3D11Predicate> m_Predicate;
    BOOL m_PredicateValue = FALSE;
    std::map<ID3D11Resource*, FLOAT> m_MinLod;
    Pipelines m_Pipelines;
    // The graphics bindings set on the open list (`list`: its fence value).
    struct BoundGraphics
    {
        uint64_t list = 0;
        const Pipelines::GraphicsRoot* root = nullptr;
        ID3D12PipelineState* state = nullptr;
        // Views and samplers of the graphics stages in pairs, stored as handle addresses; 0 means
        // not set.
        UINT64 tables[2 * (kPS + 1)] = {};
        D3D12_GPU_VIRTUAL_ADDRESS constants[2] = {};
        bool rootConstantsSet[2] = {};
        uint32_t rootConstants[2][Pipelines::kRootConstantWords] = {};
        // No real topology has this value, so the first draw on a list sets its own.
        UINT topology = UINT_MAX;
        bool targetsSet = false, factorsSet = false;
        // The sum of freed colour and depth slots when the targets were set. A different sum makes
        // the remembered handles worthless.
        uint64_t targetFrees = 0;
        UINT targetCount = 0;
        D3D12_CPU_DESCRIPTOR_HANDLE targets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
        D3D12_CPU_DESCRIPTOR_HANDLE depth{};
        FLOAT blendFactor[4] = {};
        UINT stencilRef = 0;
        UINT vertexCount = 0, viewportCount = 0, scissorCount = 0;
        D3D12_VERTEX_BUFFER_VIEW vertices[D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT] = {};
        bool indicesSet = false;
        D3D12_INDEX_BUFFER_VIEW indices{};
        D3D12_VIEWPORT viewports[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
        D3D12_RECT scissors[D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE] = {};
    };
    BoundGraphics m_Bound;
    // The draws recorded on the open list (`list`: its fence value).
    static constexpr UINT kDrawsPerList = 1024;
    struct ListDraws
    {
        uint64_t list = 0;
        UINT count = 0;
    };
    ListDraws m_ListDraws;
    int m_OcclusionQueriesBegun = 0; // begun and not ended: their draws stay in one list
    // The pipeline of the last draw and what it was made of (null: none).
    GraphicsKey m_LastKey{};
    ID3D12PipelineState* m_LastState = nullptr;
    const Pipelines::GraphicsRoot* m_LastRoot = nullptr;
    bool m_Dirty[kStageCount] = {true, true, true, true, true, true};         // views and constants
    bool m_SamplersDirty[kStageCount] = {true, true, true, true, true, true}; // samplers
    // The addresses the constant-buffer views of each stage's table hold.
    D3D12_GPU_VIRTUAL_ADDRESS m_ConstantAddress[kStageCount][Pipelines::kConstants] = {};
    // The core's count of moved buffers at the last look. While it is unchanged, the addresses in
    // m_ConstantAddress still hold.
    uint64_t m_SeenAddressChanges = 0;
    // Where the last written tables of each stage lie. A stage that is not dirty goes on using
    // them, until a ring wraps.
    D3D12_GPU_DESCRIPTOR_HANDLE m_ViewTable[kStageCount] = {};
    D3D12_GPU_DESCRIPTOR_HANDLE m_SamplerTable[kStageCount] = {};
    const char* m_LastSkip = nullptr;
    bool m_UavWritesPending = false; // work since the last barrier wrote random-write views
    // When the bound views and buffers were last moved into their states:
    // the list, the core's barrier count after, the stages.
    struct Moved
    {
        uint64_t list = 0, barriers = 0;
        uint32_t stages = 0;
    };
    // Starts with list 0, so the first draw or dispatch moves its resources as long as open lists
    // count from 1 up.
    Moved m_Moved;
};
} // namespace

ID3D11DeviceContext* CreateImmediateContext(const std::shared_ptr<Core>& core, ID3D11Device* device)
{
    return new Context(core, device);
}

void ClearContextState(ID3D11DeviceContext* context)
{
    context->ClearState();
}

void DestroyImmediateContext(ID3D11DeviceContext* context)
{
    // Deletes the object and does not release it: Release would lower the device's count and leave
    // the context in place. The device has to be alive still while the bindings drop their
    // references.
    delete static_cast<Context*>(context);
}
} // namespace d3d11_layer
