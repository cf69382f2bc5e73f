/*
 * Records Direct3D 11 work into one Direct3D 12 command list, numbers each submission with a fence
 * value, and compares those numbers with the fence to decide when allocators, upload memory and
 * released objects can be reused. Recording opens on demand and closes at a submission. Uploads
 * are carved from a mapped ring, and entering another of its chunks submits, waits for that
 * chunk's earlier work and moves renamed buffers out. Resource states become barriers on the same
 * list. Mutexes guard the log, the live-object set and private data, but not the recording, ring
 * or descriptor state.
 */
#include "Compat/D3D11/D3D11Layer.h"

#include "Compat/D3D12/D3D12BufferDesc.h"
#include "Compat/D3D12/D3D12FenceWait.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

const GUID WKPDID_D3DDebugObjectName = {0x429b8c22, 0x9188, 0x4b0c, {0x87, 0x42, 0xac, 0xb0, 0xbf, 0x85, 0xc2, 0x00}};

namespace
{
std::mutex gLogMutex;
std::string gLog;
std::atomic<int> gLiveObjects{0};
std::atomic<int> gSubmissions{0};

// The upload ring, in chunks: the device copies out of one while the next fills.
constexpr UINT64 kRingSize = 32u << 20;
// Also the largest request the ring takes: AllocateUpload gives anything bigger its own buffer,
// and Rename refuses it.
constexpr UINT64 kRingChunk = kRingSize / d3d11_layer::kRingChunks;
// Bounds the submissions in flight: with eight allocators still in use by the device, List waits
// instead of making a ninth.
constexpr int kMaxAllocators = 8;
} // namespace

int GetLiveD3D11ObjectCountForTests()
{
    return gLiveObjects.load();
}

int GetD3D11SubmissionsForTests()
{
    return gSubmissions.load();
}

// Drains the log: the swap leaves it empty, so a second call returns only lines written after the
// first.
std::string TakeD3D11DebugLogForTests()
{
    std::lock_guard<std::mutex> lock(gLogMutex);
    std::string out;
    out.swap(gLog);
    return out;
}

namespace d3d11_layer
{
// Cuts a message at 511 characters, the size of the stack buffer less its terminator. The lock is
// taken only for the append, after the formatting and the write to stderr.
void DebugLog(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    std::fprintf(stderr, "d3d11: %s\n", line);
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLog += line;
    gLog += '\n';
}

void CountLiveObject(int delta)
{
    gLiveObjects += delta;
}

bool SameGuid(const GUID& a, const GUID& b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// ---- Formats ----

namespace
{
// One run of consecutive DXGI numbers with the same block layout. Runs must not overlap, since
// GetFormatInfo stops at the first that holds the number.
struct FormatRow
{
    UINT first, last; // DXGI format numbers of one family, the typeless one first
    // Bytes per block and the block's size in texels. Plain formats use 1x1 blocks, so blockBytes
    // is then the size of one texel.
    UINT blockBytes, blockWidth, blockHeight;
    // False for runs with no typeless member, whose first number is an ordinary format.
    bool typelessFirst;
};
// DXGI numbers its formats in families that share a bit layout.
const FormatRow kFormats[] = {
    {1, 4, 16, 1, 1, true},     {5, 8, 12, 1, 1, true},   {9, 14, 8, 1, 1, true},   {15, 18, 8, 1, 1, true},
    {19, 22, 8, 1, 1, true},    {23, 25, 4, 1, 1, true},  {26, 26, 4, 1, 1, false}, {27, 32, 4, 1, 1, true},
    {33, 38, 4, 1, 1, true},    {39, 43, 4, 1, 1, true},  {44, 47, 4, 1, 1, true},  {48, 52, 2, 1, 1, true},
    {53, 59, 2, 1, 1, true},    {60, 64, 1, 1, 1, true},  {65, 65, 1, 1, 1, false}, {67, 67, 4, 1, 1, false},
    {68, 68, 4, 2, 1, false},   {69, 69, 4, 2, 1, false}, {70, 72, 8, 4, 4, true},  {73, 75, 16, 4, 4, true},
    {76, 78, 16, 4, 4, true},   {79, 81, 8, 4, 4, true},  {82, 84, 16, 4, 4, true}, {85, 85, 2, 1, 1, false},
    {86, 86, 2, 1, 1, false},   {87, 87, 4, 1, 1, false}, {88, 88, 4, 1, 1, false}, {89, 89, 4, 1, 1, false},
    {90, 91, 4, 1, 1, true},    {92, 93, 4, 1, 1, true},  {94, 96, 16, 4, 4, true}, {97, 99, 16, 4, 4, true},
    {115, 115, 2, 1, 1, false},
};
} // namespace

// Returns false and leaves info untouched for a format outside the table. For example, 71
// (BC1_UNORM) falls in the run 70 to 72, giving 8 bytes per 4x4 block, family 70 and not typeless.
bool GetFormatInfo(DXGI_FORMAT format, FormatInfo* info)
{
    const UINT f = static_cast<UINT>(format);
    for (const FormatRow& row : kFormats)
    {
        if (f < row.first || f > row.last)
            continue;
        info->blockBytes = row.blockBytes;
        info->blockWidth = row.blockWidth;
        info->blockHeight = row.blockHeight;
        info->family = static_cast<DXGI_FORMAT>(row.first);
        // B8G8R8A8_UNORM and B8G8R8X8_UNORM are numbered apart from their
        // typeless members but copy to and from them.
        if (format == DXGI_FORMAT_B8G8R8A8_UNORM)
            info->family = DXGI_FORMAT_B8G8R8A8_TYPELESS;
        else if (format == DXGI_FORMAT_B8G8R8X8_UNORM)
            info->family = DXGI_FORMAT_B8G8R8X8_TYPELESS;
        info->typeless = row.typelessFirst && f == row.first;
        info->depth = format == DXGI_FORMAT_D32_FLOAT_S8X24_UINT || format == DXGI_FORMAT_D32_FLOAT ||
                      format == DXGI_FORMAT_D24_UNORM_S8_UINT || format == DXGI_FORMAT_D16_UNORM;
        return true;
    }
    return false;
}

// A typed resource takes only a view of its exact format, while a typeless one takes the typed
// members of its family. A resource of format 27 accepts views 28 and 29, but a resource of format
// 28 refuses 29. A typeless view never fits.
bool ViewFormatFits(DXGI_FORMAT resource, DXGI_FORMAT view)
{
    FormatInfo r, v;
    if (!GetFormatInfo(resource, &r) || !GetFormatInfo(view, &v) || v.typeless)
        return false;
    if (!r.typeless)
        return resource == view;
    // The B8G8R8A8 and B8G8R8X8 families hold their typeless member apart.
    if (resource == DXGI_FORMAT_B8G8R8A8_TYPELESS)
        return view == DXGI_FORMAT_B8G8R8A8_UNORM || view == DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
    if (resource == DXGI_FORMAT_B8G8R8X8_TYPELESS)
        return view == DXGI_FORMAT_B8G8R8X8_UNORM || view == DXGI_FORMAT_B8G8R8X8_UNORM_SRGB;
    return v.family == r.family;
}

// ---- Descriptor heaps ----

bool CpuDescriptorHeap::Create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count, bool shaderVisible)
{
    D3D12_DESCRIPTOR_HEAP_DESC desc{};
    desc.Type = type;
    desc.NumDescriptors = count;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    if (FAILED(device->CreateDescriptorHeap(&desc, IidOf<ID3D12DescriptorHeap>(), reinterpret_cast<void**>(&heap))))
        return false;
    increment = device->GetDescriptorHandleIncrementSize(type);
    capacity = count;
    return true;
}

// Reuses the most recently freed slot first and only then extends into untouched ones. Returns
// UINT32_MAX when the heap is full, so callers must check before turning the index into a handle.
UINT CpuDescriptorHeap::Allocate()
{
    if (!free.empty())
    {
        const UINT index = free.back();
        free.pop_back();
        return index;
    }
    if (next >= capacity)
        return UINT32_MAX;
    return next++;
}

// The slot can be handed out again by the very next Allocate. UINT32_MAX, the result of a failed
// Allocate, is accepted and adds no slot.
void CpuDescriptorHeap::Free(UINT index)
{
    if (index != UINT32_MAX)
        free.push_back(index);
    ++frees;
}

// Handles are byte offsets from the heap's start: with an increment of 32, index 3 lies 96 bytes
// in. The index is not checked against capacity.
D3D12_CPU_DESCRIPTOR_HANDLE CpuDescriptorHeap::Cpu(UINT index) const
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    heap->GetCPUDescriptorHandleForHeapStart(&handle);
    handle.ptr += static_cast<SIZE_T>(index) * increment;
    return handle;
}

// Only meaningful for a heap created with shaderVisible set, as other heaps have no GPU address.
D3D12_GPU_DESCRIPTOR_HANDLE CpuDescriptorHeap::Gpu(UINT index) const
{
    D3D12_GPU_DESCRIPTOR_HANDLE handle;
    heap->GetGPUDescriptorHandleForHeapStart(&handle);
    handle.ptr += static_cast<UINT64>(index) * increment;
    return handle;
}

// ---- Core ----

bool Core::Init(ID3D12Device* d3d12)
{
    device = d3d12;
    D3D12_COMMAND_QUEUE_DESC queueDesc{};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (FAILED(device->CreateCommandQueue(&queueDesc, IidOf<ID3D12CommandQueue>(), reinterpret_cast<void**>(&queue))))
        return false;
    if (FAILED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IidOf<ID3D12Fence>(), reinterpret_cast<void**>(&m_Fence))))
        return false;
    if (!rtv.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 4096, false) ||
        !dsv.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1024, false) ||
        !views.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 16384, false) ||
        !shaderVisible.Create(device, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, 1024, true))
        return false;
    D3D12_HEAP_PROPERTIES heap{};
    heap.Type = D3D12_HEAP_TYPE_UPLOAD;
    D3D12_RESOURCE_DESC desc = D3D12BufferDesc(kRingSize);
    // Upload heap resources must stay in GENERIC_READ, so the ring never gets a barrier.
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ,
                                               nullptr, IidOf<ID3D12Resource>(), reinterpret_cast<void**>(&m_Ring))))
        return false;
    D3D12_RANGE none{0, 0};
    // Mapped once and left mapped, because each ring span carries a pointer into this mapping.
    if (FAILED(m_Ring->Map(0, &none, reinterpret_cast<void**>(&m_RingData))))
        return false;
    m_RingSize = kRingSize;
    return true;
}

Core::~Core()
{
    // Either can be null after a failed Init, and then there is nothing to submit or wait for.
    if (queue != nullptr && m_Fence != nullptr)
    {
        if (m_Open)
            Submit();
        WaitIdle();
    }
    // The wait comes first because the device may still be using these objects. Whatever is left
    // goes now, without looking at its fence value.
    for (auto& deferred : m_Deferred)
        deferred.first->Release();
    if (m_List != nullptr)
        m_List->Release();
    for (Allocator& allocator : m_Allocators)
        allocator.allocator->Release();
    if (m_Ring != nullptr)
        m_Ring->Release();
    for (CpuDescriptorHeap* heap : {&rtv, &dsv, &views, &shaderVisible})
        if (heap->heap != nullptr)
            heap->heap->Release();
    if (m_Fence != nullptr)
        m_Fence->Release();
    if (queue != nullptr)
        queue->Release();
    if (device != nullptr)
        device->Release();
}

// Returns the open command list, opening one if needed. Fetch it anew for each use rather than
// keeping it, since a Submit in between closes it. Returns null if an allocator or the list can't
// be created.
ID3D12GraphicsCommandList* Core::List()
{
    if (m_Open)
        return m_List;
    Recycle();
    m_Current = -1;
    const uint64_t done = CompletedFenceValue();
    for (size_t i = 0; i < m_Allocators.size(); ++i)
    {
        // An allocator's memory backs the commands recorded with it, so it may be reset only once
        // the fence has reached the submission that used it.
        if (m_Allocators[i].fenceValue <= done)
        {
            m_Current = static_cast<int>(i);
            break;
        }
    }
    if (m_Current < 0 && m_Allocators.size() < kMaxAllocators)
    {
        ID3D12CommandAllocator* allocator = nullptr;
        if (FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IidOf<ID3D12CommandAllocator>(),
                                                  reinterpret_cast<void**>(&allocator))))
            return nullptr;
        // Fence value 0 marks it as never submitted; Submit later writes the real value.
        m_Allocators.push_back({allocator, 0});
        m_Current = static_cast<int>(m_Allocators.size() - 1);
    }
    if (m_Current < 0)
    {
        // All allocators busy: wait for the oldest.
        WaitIdle();
        m_Current = 0;
    }
    ID3D12CommandAllocator* allocator = m_Allocators[m_Current].allocator;
    allocator->Reset();
    if (m_List == nullptr)
    {
        // A new list is created already open for recording, so only later rounds need the Reset
        // below, which requires the list to have been closed by Submit.
        if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                             IidOf<ID3D12GraphicsCommandList>(), reinterpret_cast<void**>(&m_List))))
            return nullptr;
    }
    else
    {
        m_List->Reset(allocator, nullptr);
    }
    ID3D12DescriptorHeap* heaps[] = {shaderVisible.heap};
    // A reset list forgets its bound heaps, so they are set again for each recording.
    m_List->SetDescriptorHeaps(1, heaps);
    m_Open = true;
    return m_List;
}

// The returned value is both the submission's number and the fence value it signals. The first
// submission gives 1, and work still being recorded will complete at m_Submitted + 1. With no list
// open, nothing is sent and the last number comes back.
uint64_t Core::Submit()
{
    if (!m_Open)
        return m_Submitted;
    m_List->Close();
    ID3D12CommandList* lists[] = {m_List};
    queue->ExecuteCommandLists(1, lists);
    ++m_Submitted;
    ++gSubmissions;
    queue->Signal(m_Fence, m_Submitted);
    // Keeps List from resetting this allocator before the device has passed the signal just
    // queued.
    m_Allocators[m_Current].fenceValue = m_Submitted;
    m_Open = false;
    return m_Submitted;
}

uint64_t Core::CompletedFenceValue() const
{
    return m_Fence->GetCompletedValue();
}

// Waits until the fence reaches value, submitting first if the value belongs to the open list.
// With 7 submitted and a list open, waiting for 8 submits it as 8; with no list open, the wait is
// for 7. Returns false if the fence does not get there, and then nothing is recycled.
bool Core::WaitFor(uint64_t value)
{
    if (value > m_Submitted)
        Submit();
    // Nothing recorded since: the last submission is all there is to wait for.
    if (value > m_Submitted)
        value = m_Submitted;
    uint64_t completed = 0;
    if (!WaitForD3D12Fence(
            m_Fence, value, queue, [this] { return m_Submitted; }, std::chrono::seconds(60), &completed))
    {
        DebugLog("the device's fence stopped at %llu before %llu", static_cast<unsigned long long>(completed),
                 static_cast<unsigned long long>(value));
        return false;
    }
    Recycle();
    return true;
}

void Core::WaitIdle()
{
    Submit();
    WaitFor(m_Submitted);
}

// Takes over the caller's reference and drops it when the device can no longer be using the
// object. With 7 submitted and a list open, the object is held until 8, because the open list may
// refer to it. It is released at once only when no list is open and the fence has caught up.
void Core::ReleaseLater(IUnknown* object)
{
    if (object == nullptr)
        return;
    if (!m_Open && CompletedFenceValue() >= m_Submitted)
    {
        object->Release();
        return;
    }
    m_Deferred.push_back({object, m_Open ? m_Submitted + 1 : m_Submitted});
}

void Core::Recycle()
{
    const uint64_t done = CompletedFenceValue();
    // remove_if calls the predicate exactly once per entry, so the Release inside it runs once for
    // each object removed.
    auto keep = std::remove_if(m_Deferred.begin(), m_Deferred.end(),
                               [done](const std::pair<IUnknown*, uint64_t>& d)
                               {
                                   if (d.second > done)
                                       return false;
                                   d.first->Release();
                                   return true;
                               });
    m_Deferred.erase(keep, m_Deferred.end());
}

// Returns writable memory plus the buffer and offset to copy from. A null data pointer means
// failure. The copy must be recorded before another call that could submit, because the span is
// only protected up to the list now open.
UploadSpan Core::AllocateUpload(UINT64 size, UINT64 alignment)
{
    UploadSpan span{nullptr, 0, nullptr};
    if (size > kRingChunk)
    {
        // Too big for the ring: a buffer of its own, released after the copy.
        D3D12_HEAP_PROPERTIES heap{};
        heap.Type = D3D12_HEAP_TYPE_UPLOAD;
        D3D12_RESOURCE_DESC desc = D3D12BufferDesc(size);
        ID3D12Resource* buffer = nullptr;
        if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                   D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IidOf<ID3D12Resource>(),
                                                   reinterpret_cast<void**>(&buffer))))
            return span;
        D3D12_RANGE none{0, 0};
        void* data = nullptr;
        if (FAILED(buffer->Map(0, &none, &data)))
        {
            buffer->Release();
            return span;
        }
        // A list must be open before ReleaseLater: on an idle device with none open, the buffer
        // would be released at once and the span would point at freed memory. Open, it lasts until
        // the submission holding the copy is done.
        List();
        ReleaseLater(buffer);
        span.buffer = buffer;
        span.data = static_cast<uint8_t*>(data);
        return span;
    }
    // Rounds the head up to the alignment: with the head at 300 and an alignment of 256, start is
    // 512.
    UINT64 start = (m_RingHead + alignment - 1) / alignment * alignment;
    // A span never straddles two chunks.
    if (start / kRingChunk != (start + size - 1) / kRingChunk)
        start = (start / kRingChunk + 1) * kRingChunk;
    // The tail of the ring is too short, so the span wraps to chunk 0, which is then entered like
    // any other chunk below.
    if (start + size > m_RingSize)
        start = 0;
    const int chunk = static_cast<int>(start / kRingChunk);
    if (chunk != m_RingChunk)
    {
        // The copies out of the chunk just filled start on the device; the
        // chunk entered must be done with its last copies.
        Submit();
        WaitFor(m_ChunkFence[chunk]);
        m_RingChunk = chunk;
        // Must run before the span is handed out, as the caller's writes could overwrite bytes
        // that renamed buffers still read.
        ReturnRenamed(chunk);
    }
    List();
    // The number the open list will get when submitted. Taken after any Submit above, so it names
    // the list that will hold this span's copy.
    m_ChunkFence[chunk] = m_Submitted + 1;
    m_RingHead = start + size;
    span.buffer = m_Ring;
    span.offset = start;
    span.data = m_RingData + start;
    return span;
}

// Points a buffer at fresh ring space, so new contents can be written while the device still reads
// the old. The old bytes are not copied over, so the caller must write all it needs. Returns false
// if the rounded size exceeds a chunk, there is no ring, or no span was obtained.
bool Core::Rename(ResourceBase& buffer)
{
    // Rounded up to a multiple of 256: a width of 100 takes 256 bytes, and 257 takes 512.
    const UINT64 size = (UINT64(buffer.info.width) + 255) / 256 * 256;
    if (size > kRingChunk || m_Ring == nullptr)
        return false;
    // The span left behind is read by the work up to the buffer's last use,
    // perhaps after the chunk's last copy: the chunk waits for that too.
    if (buffer.renamed.buffer != nullptr)
    {
        uint64_t& fence = m_ChunkFence[buffer.renamed.offset / kRingChunk];
        fence = std::max(fence, buffer.lastUse);
    }
    const UploadSpan span = AllocateUpload(size, 256);
    if (span.data == nullptr || span.buffer != m_Ring)
        return false;
    // Entering a chunk may have returned the buffer's last span.
    if (buffer.renamed.buffer == nullptr)
        m_Renamed.push_back(&buffer);
    buffer.renamed = span;
    ++addressChanges;
    return true;
}

// m_Renamed holds raw pointers, so a buffer must be taken out before it is destroyed, or
// ReturnRenamed would follow a dangling one. A buffer not in the list is ignored.
void Core::ForgetRenamed(ResourceBase* buffer)
{
    auto found = std::find(m_Renamed.begin(), m_Renamed.end(), buffer);
    if (found != m_Renamed.end())
        m_Renamed.erase(found);
}

void Core::ReturnRenamed(int chunk)
{
    // A buffer not discarded since it was renamed still reads its span: its
    // bytes go back to its own memory before the ring writes over them, once
    // the device is done with both (the buffer's last use covers each).
    for (size_t i = 0; i < m_Renamed.size();)
    {
        ResourceBase& buffer = *m_Renamed[i];
        if (static_cast<int>(buffer.renamed.offset / kRingChunk) != chunk)
        {
            ++i;
            continue;
        }
        if (buffer.lastUse > CompletedFenceValue())
            WaitFor(buffer.lastUse);
        if (!buffer.mappedSubresources.empty() && buffer.mappedSubresources[0])
            DebugLog("Map: a mapped dynamic buffer's bytes were moved out of the upload ring; writes made through "
                     "its pointer from now on are lost");
        // Copies the real width, not the rounded size of the span, since the buffer's own memory
        // need only hold the width.
        std::memcpy(buffer.mapped, buffer.renamed.data, buffer.info.width);
        buffer.renamed = UploadSpan{nullptr, 0, nullptr};
        ++addressChanges;
        // The last entry fills the gap, so i stays put and the moved entry is examined next.
        m_Renamed[i] = m_Renamed.back();
        m_Renamed.pop_back();
    }
}

void Core::Register(ObjectBase* object)
{
    std::lock_guard<std::mutex> lock(m_LiveMutex);
    m_Live.insert(object);
}

void Core::Unregister(ObjectBase* object)
{
    std::lock_guard<std::mutex> lock(m_LiveMutex);
    m_Live.erase(object);
}

// Logs each object still registered and returns how many there are. It releases nothing.
int Core::AuditLeaks()
{
    std::lock_guard<std::mutex> lock(m_LiveMutex);
    for (ObjectBase* object : m_Live)
    {
        const std::string name = object->DebugName();
        DebugLog("leak: %s \"%s\" still has %u reference(s) at the device's release", object->Kind(), name.c_str(),
                 static_cast<unsigned>(object->RefCount()));
    }
    return static_cast<int>(m_Live.size());
}

// ---- Objects ----

ObjectBase::ObjectBase(std::shared_ptr<Core> core, const char* kind) : m_Core(std::move(core)), m_Kind(kind)
{
    CountLiveObject(1);
    m_Core->Register(this);
}

ObjectBase::~ObjectBase()
{
    for (auto& entry : m_PrivateInterfaces)
        entry.second->Release();
    m_Core->Unregister(this);
    CountLiveObject(-1);
}

std::string ObjectBase::DebugName() const
{
    // The name is the stored bytes at their stored length; a terminator is part of it if the
    // caller's size included one.
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(m_PrivateMutex));
    for (const auto& entry : m_Private)
        if (SameGuid(entry.first, WKPDID_D3DDebugObjectName))
            return std::string(entry.second.begin(), entry.second.end());
    return std::string();
}

HRESULT ObjectBase::GetPrivate(REFGUID guid, UINT* size, void* data)
{
    if (size == nullptr)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_PrivateMutex);
    for (const auto& entry : m_Private)
    {
        if (!SameGuid(entry.first, guid))
            continue;
        const UINT have = static_cast<UINT>(entry.second.size());
        // A null data pointer asks for the size alone. A buffer that is too small also gets the
        // needed size back, with nothing copied.
        if (data == nullptr)
        {
            *size = have;
            return S_OK;
        }
        if (*size < have)
        {
            *size = have;
            return DXGI_ERROR_MORE_DATA;
        }
        std::memcpy(data, entry.second.data(), have);
        *size = have;
        return S_OK;
    }
    *size = 0;
    return DXGI_ERROR_NOT_FOUND;
}

HRESULT ObjectBase::SetPrivate(REFGUID guid, UINT size, const void* data)
{
    std::lock_guard<std::mutex> lock(m_PrivateMutex);
    // The old entry goes first, so each GUID has at most one and a clearing call needs no code of
    // its own.
    for (size_t i = 0; i < m_Private.size(); ++i)
    {
        if (SameGuid(m_Private[i].first, guid))
        {
            m_Private.erase(m_Private.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    // Size 0 or no data clears the entry.
    if (size == 0 || data == nullptr)
        return S_OK;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_Private.push_back({guid, std::vector<uint8_t>(bytes, bytes + size)});
    return S_OK;
}

// Holds a reference to the interface until it is replaced, cleared with null or the object is
// destroyed.
HRESULT ObjectBase::SetPrivateInterface(REFGUID guid, const IUnknown* data)
{
    std::lock_guard<std::mutex> lock(m_PrivateMutex);
    for (size_t i = 0; i < m_PrivateInterfaces.size(); ++i)
    {
        if (SameGuid(m_PrivateInterfaces[i].first, guid))
        {
            m_PrivateInterfaces[i].second->Release();
            m_PrivateInterfaces.erase(m_PrivateInterfaces.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    if (data != nullptr)
    {
        IUnknown* held = const_cast<IUnknown*>(data);
        held->AddRef();
        m_PrivateInterfaces.push_back({guid, held});
    }
    return S_OK;
}

// ---- Resource state ----

ResourceBase::~ResourceBase() = default;

void ResourceBase::Transition(Core& c, UINT subresource, D3D12_RESOURCE_STATES state)
{
    // Comes before the early return, so a use that needs no barrier is touched as well.
    Touch(c);
    if (states[subresource] == state)
        return;
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Transition.pResource = resource;
    // A buffer-backed resource is one buffer in Direct3D 12, whose subresources share a single
    // state. The barrier covers it whole and every entry of states is updated, so TransitionAll
    // issues at most one barrier for it.
    barrier.Transition.Subresource = bufferBacked ? D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES : subresource;
    barrier.Transition.StateBefore = states[subresource];
    barrier.Transition.StateAfter = state;
    c.List()->ResourceBarrier(1, &barrier);
    ++c.barriers;
    if (bufferBacked)
        std::fill(states.begin(), states.end(), state);
    else
        states[subresource] = state;
}

void ResourceBase::TransitionAll(Core& c, D3D12_RESOURCE_STATES state)
{
    for (UINT sub = 0; sub < states.size(); ++sub)
        Transition(c, sub, state);
}

ViewBase::~ViewBase() = default;

// Lists the Direct3D 12 subresource indices the view covers, or none if it has no record. With 4
// mips in the texture, a view of slice 2 and mips 1 and 2 gives 1 + 2 * 4 = 9 and then 10.
std::vector<UINT> ViewBase::Subresources() const
{
    std::vector<UINT> out;
    if (record == nullptr)
        return out;
    if (record->info.dimension == D3D11_RESOURCE_DIMENSION_BUFFER)
    {
        out.push_back(0);
        return out;
    }
    const UINT mips = record->info.mipLevels;
    // A 3D texture has one slice per mip in Direct3D 12's numbering.
    const UINT slices = record->info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 1 : sliceCount;
    const UINT first = record->info.dimension == D3D11_RESOURCE_DIMENSION_TEXTURE3D ? 0 : firstSlice;
    for (UINT slice = first; slice < first + slices; ++slice)
        for (UINT mip = firstMip; mip < firstMip + mipCount; ++mip)
            out.push_back(mip + slice * mips);
    return out;
}
} // namespace d3d11_layer
