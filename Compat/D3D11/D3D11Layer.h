#pragma once
// The layer's insides, shared by its sources: the Direct3D 12 core every
// object of a device holds, the reference-counted base of the objects, the
// resource and view records and the format facts.

#include "Compat/D3D11/D3D11.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace d3d11_layer
{
constexpr int kRingChunks = 4;

// Logs one line of a debug check or the leak audit (stderr and the test log).
void DebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void CountLiveObject(int delta);
bool SameGuid(const GUID& a, const GUID& b);

// ---- Formats ----

struct FormatInfo
{
    UINT blockBytes;    // bytes per texel, or per block of block-compressed and packed formats
    UINT blockWidth;    // 1, 2 (packed 4:2:2) or 4 (block compressed)
    UINT blockHeight;   // 1 or 4
    DXGI_FORMAT family; // its typeless format (itself when it has none)
    bool typeless;
    bool depth;
};
// False for a format the layer does not know (DXGI_FORMAT_UNKNOWN included).
bool GetFormatInfo(DXGI_FORMAT format, FormatInfo* info);
// Whether a view of `view` may look at a resource of `resource` format.
bool ViewFormatFits(DXGI_FORMAT resource, DXGI_FORMAT view);

// ---- The Direct3D 12 side ----

class ObjectBase;

struct CpuDescriptorHeap
{
    ID3D12DescriptorHeap* heap = nullptr;
    UINT increment = 0;
    UINT capacity = 0;
    std::vector<UINT> free;
    UINT next = 0;
    uint64_t frees = 0; // a freed slot may come back with another view
    bool Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count, bool shaderVisible);
    // UINT_MAX when full.
    UINT Allocate();
    void Free(UINT index);
    D3D12_CPU_DESCRIPTOR_HANDLE Cpu(UINT index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE Gpu(UINT index) const;
};

struct UploadSpan
{
    ID3D12Resource* buffer;
    UINT64 offset;
    uint8_t* data;
};

class ResourceBase;

// What every object of one device shares: the Direct3D 12 device, one
// command list recorded between submissions, the fence, the descriptor heaps
// and the upload ring. Lives while the device or any of its children does.
struct Core
{
    ~Core();
    bool Init(ID3D12Device* device);

    // The open command list (opened on first use after a submission).
    ID3D12GraphicsCommandList* List();
    bool HasWork() const { return m_Open; }
    // Closes and executes the recorded work and signals the fence; returns
    // the fence value that marks it (the last one when nothing was recorded).
    uint64_t Submit();
    uint64_t NextFenceValue() const { return m_Submitted + 1; }
    uint64_t CompletedFenceValue() const;
    bool WaitFor(uint64_t value);
    void WaitIdle();
    // Releases a Direct3D 12 object once the work recorded so far is done.
    void ReleaseLater(IUnknown* object);

    // Bytes of the upload ring for one copy; null data when it cannot be had.
    UploadSpan AllocateUpload(UINT64 size, UINT64 alignment);
    // A discard map of a dynamic buffer the device may still read: fresh
    // bytes of the ring for its contents instead of a wait. False when the
    // buffer is too big for a ring chunk (the caller waits instead).
    bool Rename(ResourceBase& buffer);
    // The buffer is going: the ring no longer keeps its bytes.
    void ForgetRenamed(ResourceBase* buffer);
    // Counts the changes of a dynamic buffer's device address (renames and
    // returns to its own memory): views holding addresses are rewritten.
    uint64_t addressChanges = 0;
    // Counts the barriers recorded: a draw whose bindings, list and these
    // are unchanged since the last needs no state moved.
    uint64_t barriers = 0;

    void Register(ObjectBase* object);
    void Unregister(ObjectBase* object);
    // Logs each child still alive; returns their count.
    int AuditLeaks();

    ID3D12Device* device = nullptr;
    ID3D12CommandQueue* queue = nullptr;
    CpuDescriptorHeap rtv, dsv, views, shaderVisible;
    UINT shaderVisibleNext = 0;
    ID3D11Device* publicDevice = nullptr; // null once the device is gone
    D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;

private:
    struct Allocator
    {
        ID3D12CommandAllocator* allocator;
        uint64_t fenceValue;
    };
    void Recycle();

    ID3D12Fence* m_Fence = nullptr;
    ID3D12GraphicsCommandList* m_List = nullptr;
    std::vector<Allocator> m_Allocators;
    int m_Current = -1;
    bool m_Open = false;
    uint64_t m_Submitted = 0;
    std::vector<std::pair<IUnknown*, uint64_t>> m_Deferred;
    ID3D12Resource* m_Ring = nullptr;
    uint8_t* m_RingData = nullptr;
    UINT64 m_RingSize = 0;
    UINT64 m_RingHead = 0;
    int m_RingChunk = 0;
    uint64_t m_ChunkFence[kRingChunks] = {};
    // Renamed buffers whose bytes live in the ring; entering their chunk
    // moves the bytes back into each buffer's own memory.
    std::vector<ResourceBase*> m_Renamed;
    void ReturnRenamed(int chunk);
    std::mutex m_LiveMutex;
    std::set<ObjectBase*> m_Live;
};

// ---- Objects ----

// The counting and private data of every device child.
class ObjectBase
{
public:
    ObjectBase(std::shared_ptr<Core> core, const char* kind);
    virtual ~ObjectBase();
    const char* Kind() const { return m_Kind; }
    std::string DebugName() const;
    ULONG RefCount() const { return m_Refs.load(); }
    const std::shared_ptr<Core>& GetCore() const { return m_Core; }

protected:
    ULONG AddRefBase() { return ++m_Refs; }
    HRESULT GetPrivate(REFGUID guid, UINT* size, void* data);
    HRESULT SetPrivate(REFGUID guid, UINT size, const void* data);
    HRESULT SetPrivateInterface(REFGUID guid, const IUnknown* data);

    std::atomic<ULONG> m_Refs{1};
    std::shared_ptr<Core> m_Core;

private:
    const char* m_Kind;
    std::mutex m_PrivateMutex;
    std::vector<std::pair<GUID, std::vector<uint8_t>>> m_Private;
    std::vector<std::pair<GUID, IUnknown*>> m_PrivateInterfaces;
};

// IUnknown and ID3D11DeviceChild for an interface chain; `Cast` of the
// concrete class answers the IIDs it implements.
template <typename Interface> class Child : public Interface, public ObjectBase
{
public:
    Child(std::shared_ptr<Core> core, const char* kind) : ObjectBase(std::move(core), kind) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (out == nullptr)
            return E_POINTER;
        *out = Cast(iid);
        if (*out == nullptr)
            return E_NOINTERFACE;
        this->AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefBase(); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_Refs;
        if (left == 0)
            delete this;
        return left;
    }
    void STDMETHODCALLTYPE GetDevice(ID3D11Device** device) override
    {
        if (device == nullptr)
            return;
        *device = m_Core->publicDevice;
        if (*device != nullptr)
            (*device)->AddRef();
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override
    {
        return GetPrivate(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override
    {
        return SetPrivate(guid, size, data);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* data) override
    {
        return SetPrivateInterface(guid, data);
    }

protected:
    virtual void* Cast(REFIID iid) = 0;
    void* CastChild(REFIID iid)
    {
        if (SameGuid(iid, IidOf<IUnknown>()) || SameGuid(iid, IidOf<ID3D11DeviceChild>()))
            return static_cast<Interface*>(this);
        return nullptr;
    }
};

// What the layer keeps of every resource.
struct ResourceInfo
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_UNKNOWN;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT width = 0, height = 1, depth = 1, arraySize = 1, mipLevels = 1, samples = 1;
    D3D11_USAGE usage = D3D11_USAGE_DEFAULT;
    UINT bindFlags = 0, cpuAccess = 0, miscFlags = 0, stride = 0;
    UINT Subresources() const { return mipLevels * arraySize; }
    UINT MipWidth(UINT mip) const { return width >> mip ? width >> mip : 1; }
    UINT MipHeight(UINT mip) const { return height >> mip ? height >> mip : 1; }
    UINT MipDepth(UINT mip) const { return depth >> mip ? depth >> mip : 1; }
};

class ResourceBase
{
public:
    virtual ~ResourceBase();
    ResourceInfo info;
    // The resource on the device; a staging texture is a buffer laid out as
    // the texture's subresources would be copied (`footprints`).
    ID3D12Resource* resource = nullptr;
    bool bufferBacked = false;         // buffers and staging textures
    D3D12_RESOURCE_DESC textureDesc{}; // the texture (for a staging texture: the one it mirrors)
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> footprints;
    std::vector<UINT> rows;
    std::vector<uint64_t> rowBytes;
    std::vector<D3D12_RESOURCE_STATES> states; // per subresource
    uint8_t* mapped = nullptr;                 // persistently mapped CPU-visible memory
    uint64_t lastUse = 0;                      // the fence value of the last work that touched it
    std::vector<std::vector<uint8_t>> shadow;  // dynamic textures: the bytes Map hands out
    std::vector<bool> mappedSubresources;
    std::weak_ptr<Core> core;

    // A renameable dynamic buffer given fresh bytes by a discard map while
    // the device could still read the old: its contents live in this span of
    // the upload ring until the next discard (null buffer: in `resource`).
    UploadSpan renamed{nullptr, 0, nullptr};

    void Transition(Core& core, UINT subresource, D3D12_RESOURCE_STATES state);
    void TransitionAll(Core& core, D3D12_RESOURCE_STATES state);
    void Touch(Core& core) { lastUse = core.NextFenceValue(); }
    // Dynamic buffers bound only as vertex, index and constant buffers:
    // no view embeds their resource, so their contents may move.
    bool Renameable() const
    {
        return info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER && info.usage == D3D11_USAGE_DYNAMIC &&
               (info.bindFlags &
                ~UINT(D3D11_BIND_VERTEX_BUFFER | D3D11_BIND_INDEX_BUFFER | D3D11_BIND_CONSTANT_BUFFER)) == 0;
    }
    // Where the contents are now: the resource, the byte offset in it and
    // the CPU pointer.
    ID3D12Resource* Current() const { return renamed.buffer != nullptr ? renamed.buffer : resource; }
    UINT64 CurrentOffset() const { return renamed.buffer != nullptr ? renamed.offset : 0; }
    uint8_t* CurrentData() const { return renamed.buffer != nullptr ? renamed.data : mapped; }
    D3D12_GPU_VIRTUAL_ADDRESS Address() const { return Current()->GetGPUVirtualAddress() + CurrentOffset(); }
};
// The layer's record behind a Direct3D 11 resource; null for another's.
ResourceBase* GetResource(ID3D11Resource* resource);

class ViewBase
{
public:
    virtual ~ViewBase();
    ID3D11Resource* resource = nullptr; // one reference
    ResourceBase* record = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT firstMip = 0, mipCount = 1, firstSlice = 0, sliceCount = 1;
    CpuDescriptorHeap* heap = nullptr;
    UINT descriptor = UINT32_MAX;
    // The hidden counter of an append or counter view (4 bytes, kept in the
    // random-write state); null for other views.
    ID3D12Resource* counter = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE Handle() const { return heap->Cpu(descriptor); }
    // Depth-stencil views: the same view with depth and stencil read-only,
    // bound for draws that write neither (vkd3d runs their render pass in
    // the read-only depth layout, that of the depth-read state). A view made
    // read-only is its own.
    UINT readOnlyDescriptor = UINT32_MAX;
    bool readOnlyDepth = false;
    D3D12_CPU_DESCRIPTOR_HANDLE ReadOnlyHandle() const
    {
        return heap->Cpu(readOnlyDescriptor != UINT32_MAX ? readOnlyDescriptor : descriptor);
    }
    // Every subresource the view covers.
    std::vector<UINT> Subresources() const;
};
ViewBase* GetView(IUnknown* view);

// Creators used by the device.
HRESULT CreateBufferObject(const std::shared_ptr<Core>& core, const D3D11_BUFFER_DESC* desc,
                           const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** out);
HRESULT CreateTextureObject(const std::shared_ptr<Core>& core, const ResourceInfo& info,
                            const D3D11_SUBRESOURCE_DATA* data, ID3D11Resource** out);
HRESULT CreateSrv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_SHADER_RESOURCE_VIEW_DESC* desc, ID3D11ShaderResourceView** out);
HRESULT CreateRtv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_RENDER_TARGET_VIEW_DESC* desc, ID3D11RenderTargetView** out);
HRESULT CreateDsv(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_DEPTH_STENCIL_VIEW_DESC* desc, ID3D11DepthStencilView** out);
HRESULT CreateUav(const std::shared_ptr<Core>& core, ID3D11Resource* resource,
                  const D3D11_UNORDERED_ACCESS_VIEW_DESC* desc, ID3D11UnorderedAccessView** out);
HRESULT CreateSampler(const std::shared_ptr<Core>& core, const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** out);

// Compute pieces (D3D11Compute.cpp). A raw view: DXGI_FORMAT_R32_TYPELESS
// over a buffer made with D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS.
HRESULT CheckRawBufferView(const char* call, const ResourceInfo& info, DXGI_FORMAT format);
// An append or counter view (buffer view flags): of a structured buffer,
// not raw, one of the two.
HRESULT CheckCounterView(const char* call, const ResourceInfo& info, UINT flags, DXGI_FORMAT format);
// A zeroed counter for such a view (null, logged, when the device refuses).
ID3D12Resource* CreateUavCounter(Core& core);
// Sets the view's counter before the work recorded next (an initial count).
void WriteUavCounter(Core& core, ViewBase& view, UINT value);
// CopyStructureCount: the 4 bytes of the view's counter into the buffer.
void CopyUavCounter(Core& core, ID3D11Buffer* destination, UINT offset, ID3D11UnorderedAccessView* source);
HRESULT CreateBlend(const std::shared_ptr<Core>& core, const D3D11_BLEND_DESC* desc, ID3D11BlendState** out);
HRESULT CreateDepthStencil(const std::shared_ptr<Core>& core, const D3D11_DEPTH_STENCIL_DESC* desc,
                           ID3D11DepthStencilState** out);
HRESULT CreateRasterizer(const std::shared_ptr<Core>& core, const D3D11_RASTERIZER_DESC* desc,
                         ID3D11RasterizerState** out);
HRESULT CreateQueryObject(const std::shared_ptr<Core>& core, const D3D11_QUERY_DESC* desc, ID3D11Query** out);

// Query records the context needs.
struct QueryRecord
{
    D3D11_QUERY type = D3D11_QUERY_EVENT;
    uint64_t fenceValue = 0; // 0: never ended
    bool ended = false;
    bool begun = false;
    uint64_t begunIn = 0;               // occlusion: the fence value of the list it began in
    ID3D12QueryHeap* heap = nullptr;    // timestamps and occlusion
    ID3D12Resource* readback = nullptr; // timestamps
    uint8_t* readbackData = nullptr;
};
QueryRecord* GetQuery(ID3D11Asynchronous* query);

// ---- Shaders, input layouts and the pipeline ----

enum ShaderStage
{
    kStageVertex,
    kStageHull,
    kStageDomain,
    kStageGeometry,
    kStagePixel,
    kStageCompute,
    kStageCount
};

// One element of a program's input signature.
struct SignatureElement
{
    std::string name;
    UINT index = 0;
    UINT systemValue = 0; // 0: none (SV_VertexID and the like are fed by the device)
    UINT reg = 0;
    UINT mask = 0;
};

// One past the highest register of each kind a program declares.
struct ProgramSlots
{
    UINT constants = 0, views = 0, uavs = 0, samplers = 0;
    // The vectors the first constant buffer is declared with (0: none;
    // UINT_MAX: not known).
    UINT firstConstants = 0;
};
// The slots declared in a program chunk (the version token on); false, with
// `out` untouched, when its tokens cannot be walked to their end.
bool ReadDeclaredSlots(const uint8_t* program, size_t bytes, ProgramSlots* out);

// What the layer keeps of a program: its bytecode, unchanged, for vkd3d.
struct ShaderRecord
{
    virtual ~ShaderRecord() = default;
    ShaderStage stage = kStageVertex;
    uint64_t id = 0; // unique for the process: pipeline keys never meet a reused address
    std::vector<uint8_t> bytecode;
    std::vector<SignatureElement> inputs;
    // The registers it declares (all the layer offers when unreadable).
    ProgramSlots slots;
    // Stream output (a geometry stage made with it; its program may be a
    // vertex program, which then captures the vertex stage's output).
    bool streamOutput = false;
    bool vertexProgram = false;
    std::vector<std::string> soNames;
    std::vector<D3D12_SO_DECLARATION_ENTRY> soEntries; // names point into `soNames`
    std::vector<UINT> soStrides;
    UINT rasterizedStream = 0;
};
ShaderRecord* GetShader(IUnknown* shader);
// Checks the container (header, sizes, chunk offsets inside it, a program
// chunk of `stage`) and reads its input signature; false with `why`. With
// `signatureIsEnough` an input signature alone, without a program, passes.
bool ReadDxbc(const void* code, SIZE_T size, ShaderStage stage, std::vector<SignatureElement>* inputs, const char** why,
              bool signatureIsEnough = false);
// `out` receives the stage's interface (ID3D11VertexShader* for the vertex stage...).
HRESULT CreateShaderObject(const std::shared_ptr<Core>& core, ShaderStage stage, const void* code, SIZE_T size,
                           void** out);
HRESULT CreateStreamOutputShader(const std::shared_ptr<Core>& core, const void* code, SIZE_T size,
                                 const D3D11_SO_DECLARATION_ENTRY* entries, UINT count, const UINT* strides,
                                 UINT stridesCount, UINT rasterizedStream, ID3D11GeometryShader** out);

struct InputLayoutRecord
{
    virtual ~InputLayoutRecord() = default;
    uint64_t id = 0;
    std::vector<std::string> names;
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements; // names point into `names`
};
InputLayoutRecord* GetInputLayout(ID3D11InputLayout* layout);
HRESULT CreateInputLayoutObject(const std::shared_ptr<Core>& core, const D3D11_INPUT_ELEMENT_DESC* elements, UINT count,
                                const void* code, SIZE_T size, ID3D11InputLayout** out);

// What one graphics pipeline state is made of; compared as bytes.
struct GraphicsKey
{
    uint64_t shaders[kStagePixel + 1];
    uint64_t layout;
    D3D11_BLEND_DESC blend;
    D3D11_DEPTH_STENCIL_DESC depth;
    D3D11_RASTERIZER_DESC raster;
    UINT sampleMask;
    UINT topologyType; // D3D12_PRIMITIVE_TOPOLOGY_TYPE
    UINT stripCut;     // D3D12_INDEX_BUFFER_STRIP_CUT_VALUE
    UINT targetCount;
    DXGI_FORMAT targets[8];
    DXGI_FORMAT depthFormat;
    UINT samples;
    // The vertex and pixel stages' first constant buffer as this many root
    // constants (0: a root descriptor).
    UINT rootConstants[2];
};

// The root signatures (one for drawing, one for compute, covering Direct3D
// 11's slot ranges), the pipeline states built once per key, the
// shader-visible descriptor rings and the command signatures of indirect
// calls. One per device, owned by its immediate context.
class Pipelines
{
public:
    // The software Vulkan device gives a stage 128 resources and a
    // pipeline 256 sampled images, and vkd3d makes two (a buffer and an
    // image) of each view: 32 of Direct3D 11's 128 view slots for the
    // vertex, pixel and compute stages, 16 for the others.
    static constexpr UINT kConstants = 14, kSamplers = 16, kUavs = 8;
    static constexpr UINT Views(int stage) { return stage == kStageVertex || stage >= kStagePixel ? 32 : 16; }
    // Constant buffers, views, then random-write views for the pixel and compute stages.
    static constexpr UINT Table(int stage) { return kConstants + Views(stage) + (stage >= kStagePixel ? kUavs : 0); }
    explicit Pipelines(Core& core) : m_Core(core) {}
    ~Pipelines();
    // Whether a stage's first constant buffer is a root parameter (the
    // vertex and pixel stages': constants that move each draw rewrite no
    // table); the other stages keep it in their table. A small one the CPU
    // can read is given as root constants (vkd3d hands them to Vulkan as push
    // constants: no descriptor at each draw), the others as a root descriptor.
    static constexpr bool RootConstants(int stage) { return stage == kStageVertex || stage == kStagePixel; }
    // The root constants the two stages may share: Vulkan's least push
    // constant size, 128 bytes.
    static constexpr UINT kRootConstantWords = 32;
    // A graphics root signature and where its parameters are. Its tables
    // cover only the slots the programs of the pipeline declare (rounded up
    // to a power of two): the software device walks every descriptor of the
    // set vkd3d binds at each draw. The tables in the ring keep the full
    // layout (constant buffers, views, random-write views), so any root
    // signature reads a table written for another.
    struct GraphicsRoot
    {
        ID3D12RootSignature* signature = nullptr;
        UINT constants[2] = {UINT_MAX, UINT_MAX}; // the vertex and pixel stages' first constant buffers
        UINT constantWords[2] = {};               // their root constants (0: a root descriptor)
        UINT viewTable[kStagePixel + 1];          // UINT_MAX: the stage has no view table
        UINT samplerTable[kStagePixel + 1];
    };
    // 64 KB of zeros: the root constant buffer with none bound.
    D3D12_GPU_VIRTUAL_ADDRESS NullConstants() const { return m_NullConstants->GetGPUVirtualAddress(); }
    ID3D12RootSignature* ComputeRoot();
    // Null (logged) when the device refuses the description; `root` receives
    // the pipeline's root signature.
    ID3D12PipelineState* Graphics(const GraphicsKey& key, ShaderRecord* const* shaders, const InputLayoutRecord* layout,
                                  const GraphicsRoot** root);
    size_t GraphicsRootCount() const { return m_Roots.size(); }
    ID3D12PipelineState* Compute(const ShaderRecord& shader);
    ID3D12CommandSignature* Indirect(D3D12_INDIRECT_ARGUMENT_TYPE type);
    // `count` contiguous shader-visible slots; `wrapped` when the ring was
    // reused (the work using it finished), so every table must be rewritten.
    UINT ViewSlots(UINT count, bool* wrapped);
    UINT SamplerSlots(UINT count, bool* wrapped);
    // A CPU sampler descriptor for a description (null: the default sampler).
    D3D12_CPU_DESCRIPTOR_HANDLE SamplerFor(const D3D11_SAMPLER_DESC* desc);
    D3D12_CPU_DESCRIPTOR_HANDLE NullSrv();
    D3D12_CPU_DESCRIPTOR_HANDLE NullUav();
    // Where stream-output target `slot` keeps its filled size (null: none).
    ID3D12Resource* StreamOutCounters();
    CpuDescriptorHeap views, samplers;
    D3D12_RESOURCE_STATES countersState = D3D12_RESOURCE_STATE_STREAM_OUT;
    size_t GraphicsStateCount() const { return m_Graphics.size(); }

private:
    bool Ready();
    // The root signature for the slots of the programs (null when refused).
    const GraphicsRoot* RootFor(ShaderRecord* const* shaders, const UINT* rootConstants);
    Core& m_Core;
    bool m_Tried = false, m_Ready = false;
    ID3D12RootSignature* m_ComputeRoot = nullptr;
    std::map<std::string, std::unique_ptr<GraphicsRoot>> m_Roots;
    std::map<std::string, std::pair<ID3D12PipelineState*, const GraphicsRoot*>> m_Graphics;
    std::map<uint64_t, ID3D12PipelineState*> m_Compute;
    std::map<int, ID3D12CommandSignature*> m_Signatures;
    CpuDescriptorHeap m_CpuSamplers;
    std::map<std::string, UINT> m_SamplerSlots;
    UINT m_NullSrv = UINT32_MAX, m_NullUav = UINT32_MAX;
    UINT m_ViewNext = 0, m_SamplerNext = 0;
    ID3D12Resource* m_Counters = nullptr;
    ID3D12Resource* m_NullConstants = nullptr;
};

// The immediate context of a device; its reference count is the device's.
ID3D11DeviceContext* CreateImmediateContext(const std::shared_ptr<Core>& core, ID3D11Device* device);
void ClearContextState(ID3D11DeviceContext* context);
void DestroyImmediateContext(ID3D11DeviceContext* context);

// Writes the bytes of subresource `sub` (rows of `rowPitch`, slices of
// `slicePitch`) within `box` (null: all) through the upload ring.
bool UploadSubresource(Core& core, ResourceBase& resource, UINT sub, const D3D11_BOX* box, const void* data,
                       UINT rowPitch, UINT slicePitch);
} // namespace d3d11_layer
