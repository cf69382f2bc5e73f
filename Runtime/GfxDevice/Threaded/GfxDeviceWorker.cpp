/*
 * Replays a stream of graphics commands on the real device, usually on a thread of its own. Run
 * takes one command after another from the current stream, and RunCommand reads the id, then the
 * fields in the order they were written, and calls the device. Display lists are replayed by
 * switching the current stream to a list's bytes and back, one level for each nested call. Objects
 * made by the client are passed as records whose real member is filled here, so a record's create
 * command has to come before its uses. Semaphores carry replies, presents, fences and device
 * ownership back to the waiting threads. An unknown command stops the replay for good, since the
 * length of its fields is not known.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include "Runtime/GfxDevice/Threaded/GfxClientDisplayList.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/GfxRenderTargetSetup.h"
#include "Runtime/GfxDevice/Threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Core/Utilities/StringFormat.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace
{
// Kept only for the error about an unhandled command, which is why relaxed ordering is enough. It
// is one value for the process, not one for each worker.
std::atomic<uint32_t> gLastGfxCommand{0};
// The read bytes of batched meshes after which their room goes back to the
// client (the client publishes its meshes as often).
constexpr uint32_t kBatchMeshPublishBytes = 4096;

// Readers of the fields the client wrote, in the same sizes and alignments.
// Inlined: every command reads its id through it.
[[gnu::always_inline]] inline uint32_t ReadU32(CrossThreadRingBuffer& s)
{
    uint32_t value = 0;
    if (const void* p = s.GetReadPointer(4, 4))
        std::memcpy(&value, p, 4);
    return value;
}

float ReadF32(CrossThreadRingBuffer& s)
{
    float value = 0;
    if (const void* p = s.GetReadPointer(4, 4))
        std::memcpy(&value, p, 4);
    return value;
}

// Only the address crosses the stream, in eight bytes aligned to eight, so the object must stay
// alive until the command has been replayed. A stream with nothing more to give yields null.
template <class T> T* ReadPointer(CrossThreadRingBuffer& s)
{
    void* value = nullptr;
    if (const void* p = s.GetReadPointer(8, 8))
        std::memcpy(&value, p, 8);
    return static_cast<T*>(value);
}

// A copy of a record; zeros when the stream has no more.
template <class T> T ReadRecord(CrossThreadRingBuffer& s, uint32_t alignment = 4)
{
    T value;
    std::memset(static_cast<void*>(&value), 0, sizeof(T));
    // The size is rounded up to whole words, as the stream moves in steps of four bytes: a record
    // of 5 bytes consumes 8. The copy still takes only sizeof(T), so T must be a type that may be
    // filled byte by byte.
    if (const void* p = s.GetReadPointer((sizeof(T) + 3) & ~3u, alignment))
        std::memcpy(static_cast<void*>(&value), p, sizeof(T));
    return value;
}

// The result points into the stream itself and holds only until the read position is published
// past it. The size is rounded up to a multiple of four, so 6 bytes consume 8 and the next field
// starts on a word.
const void* ReadInline(CrossThreadRingBuffer& s, uint32_t size, uint32_t alignment = 4)
{
    return s.GetReadPointer((size + 3) & ~3u, alignment);
}

// The record is followed to its real surface at replay time, not when the command was written,
// because the real surface may only have been made by a command in between. A null record gives an
// invalid handle.
RenderSurfaceHandle RealHandle(const void* record)
{
    return RenderSurfaceHandle(record != nullptr ? static_cast<const GfxClientRenderSurface*>(record)->real : nullptr);
}

// The same late lookup for the state records: real is filled by the create command earlier in the
// stream. A null record passes a null state on to the device.
template <class Record, class Device> const Device* RealStateOf(const void* record)
{
    return record != nullptr ? static_cast<const Record*>(record)->real : nullptr;
}
} // namespace

// The command queue is borrowed and the destructor leaves it alone; the streams for display lists
// are owned. Each nesting level gets its own stream, so a caller's read position survives while
// the list it called is replayed.
GfxDeviceWorker::GfxDeviceWorker(int maxCallDepth, CrossThreadRingBuffer* commandQueue)
    : m_MainStream(commandQueue), m_CurrentStream(commandQueue), m_MaxCallDepth(maxCallDepth)
{
    for (int i = 0; i < maxCallDepth; ++i)
        m_CallStreams.push_back(QUELT_NEW(CrossThreadRingBuffer, kMemGfxThread)());
    m_CallLists.assign(size_t(maxCallDepth), nullptr);
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        // The flag is set before the reader is woken. A thread blocked on an empty stream would
        // otherwise wake, find no reason to leave and block again, and the wait for its exit below
        // would not end.
        m_Quit.store(true, std::memory_order_release);
        if (m_MainStream != nullptr)
            m_MainStream->WakeReader();
        m_Thread->WaitForExit(true);
        QUELT_DELETE(m_Thread, kMemGfxThread);
        m_Thread = nullptr;
    }
    if (m_Device != nullptr)
    {
        // The client took the device to this thread after the worker quit.
        // The device is this worker's own, whichever device the process
        // calls its real one now.
        SetRealGfxDeviceThreadOwnership();
        // The process may have made another device its real one by now; that registration must
        // stay, so it is cleared only when it still names this device.
        if (IsRealGfxDevice(m_Device))
            SetRealGfxDevice(nullptr);
        QUELT_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    // Levels a stopped replay left open hold their lists' references.
    while (m_CallDepth > 0)
        PopDisplayList();
    for (CrossThreadRingBuffer* stream : m_CallStreams)
        QUELT_DELETE(stream, kMemGfxThread);
}

// Returns null when the device cannot be created, and then no thread is started. Without threading
// the device stays with the calling thread; with it, the device is handed to the new thread.
GfxDevice* GfxDeviceWorker::Startup(int renderer, bool threaded, uint32_t flags)
{
    // Direct3D 12 may run one more frame ahead.
    if (renderer == kGfxRendererD3D12)
        m_PresentSemaphore.release();
    GfxDevice* device = CreateGfxDeviceOfType(renderer, (flags & kGfxCreateReferenceRasterizer) != 0, flags);
    if (device == nullptr)
        return nullptr;
    m_Device = device;
    SetRealGfxDevice(device);
    if (!threaded)
        return device;
    m_Thread = QUELT_NEW(Thread, kMemGfxThread)();
    m_Thread->SetName("QueltGfxDeviceWorker");
    // The calling thread has to let go of the device before the worker starts, because taking
    // ownership is the first thing RunGfxDeviceWorker does with it.
    device->ReleaseThreadOwnership();
    m_Thread->Run(&GfxDeviceWorker::RunGfxDeviceWorker, this, 0, -1);
    m_Thread->SetPriority(kNormalPriority);
    return device;
}

// The entry point of the thread. Ownership is taken before any other use of the device, and the
// creation callback runs before the first command is replayed.
void* GfxDeviceWorker::RunGfxDeviceWorker(void* data)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(data);
    worker->m_Device->AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership();
    if (worker->m_Device->IsThreadable())
        static_cast<GfxThreadableDevice*>(worker->m_Device)->OnDeviceCreated(true);
    worker->Run();
    return nullptr;
}

// The current stream is looked up anew for each command, because the previous one may have entered
// or left a display list. The quit flag is checked only between commands, so a command in progress
// is finished first.
void GfxDeviceWorker::Run()
{
    while (!m_Quit.load(std::memory_order_acquire))
    {
        if (!HasStopped())
        {
            RunCommand(*m_CurrentStream);
            continue;
        }
        // Stopped: what arrives cannot be parsed any more, but the writer
        // must never wait for room; drop it word by word (both sides wrap
        // at the end of the buffer, so the positions stay the same).
        if (m_MainStream->HasDataToRead())
        {
            m_MainStream->GetReadPointer(4, 4);
            m_MainStream->PublishReadPosition();
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives up on parsing and returns to the main stream, which Run then drains without interpreting
// it. Threads inside Wait notice the stop and return false instead of waiting for a signal that no
// command will send.
void GfxDeviceWorker::Stop()
{
    m_Stopped.store(true, std::memory_order_release);
    m_CallDepth = 0;
    m_CurrentStream = m_MainStream;
}

void GfxDeviceWorker::Signal(std::counting_semaphore<>& semaphore)
{
    semaphore.release();
}

// The platform's alertable waits come back early when interrupted; these
// wake up now and then instead, to notice a worker that stopped.
bool GfxDeviceWorker::Wait(std::counting_semaphore<>& semaphore, const char* what)
{
    for (;;)
    {
        if (semaphore.try_acquire_for(std::chrono::milliseconds(5)))
            return true;
        if (HasStopped())
        {
            ErrorString(
                Format("The graphics worker stopped on a command it does not know; no longer waiting for %s.", what)
                    .c_str());
            return false;
        }
    }
}

// Ends the wait in the kGfxCmd_ReleaseThreadOwnership case. The caller must have released the
// device itself before, since the worker takes it as soon as this signal arrives. Without a worker
// thread nobody waits, so nothing is signalled.
void GfxDeviceWorker::ReturnDeviceOwnership()
{
    if (m_Thread != nullptr)
        m_OwnershipReturned.release();
}

bool GfxDeviceWorker::WaitForSignal()
{
    return Wait(m_ReplySemaphore, "its reply");
}

bool GfxDeviceWorker::WaitForPresent()
{
    return Wait(m_PresentSemaphore, "the present");
}

// The signed difference keeps the comparison right when the counter wraps. With fence 2 and a
// passed count of 0xFFFFFFFF the difference is 3, so it waits; with fence 5 and a count of 7 it is
// -2, so it returns at once. The condition is tested again after each wake, as the semaphore may
// still hold signals from earlier fences.
bool GfxDeviceWorker::WaitOnCPUFence(uint32_t fence)
{
    while (int32_t(fence - m_PassedFences.load(std::memory_order_acquire)) > 0)
        if (!Wait(m_FenceSemaphore, "a CPU fence"))
            return false;
    return true;
}

// Copies the snapshot that the kGfxCmd_SynchronizeStats case stores under the same lock, so a
// caller gets the numbers of one synchronization and not a mixture of two.
void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& stats)
{
    MutexAutoLock lock(m_StatsLock);
    stats = m_FrameStats;
}

void GfxDeviceWorker::ReportUnhandledCommand(uint32_t previous, uint32_t command)
{
    ErrorString(Format("Gfx command not handled: %d (Last command: %d)", int(command), int(previous)).c_str());
}

// Finds a command's data in one of three ways: through a pointer, streamed into the temporary
// buffer, or in place in the stream. The choice has to match how the data was written. The result
// is borrowed: use it before the stream is next published and before ReleaseTempBuffer is called.
const void* GfxDeviceWorker::ReadBufferData(CrossThreadRingBuffer& stream, size_t size, bool byPointer)
{
    if (byPointer)
    {
        const void* pointer = ReadPointer<const void>(stream);
        stream.PublishReadPosition();
        return pointer;
    }
    // A block larger than the direct write limit does not lie in the ring in one piece, so it is
    // gathered chunk by chunk. During the replay of a display list the bytes are already in memory
    // as a whole, and a block of the same size is read in place.
    if (!IsReplaying() && size > stream.GetMaxDirectWriteSize())
    {
        m_TempBuffer.resize(size);
        stream.ReadStreamingData(m_TempBuffer.data(), uint32_t(size), 4, kGfxStreamChunkSize);
        return m_TempBuffer.data();
    }
    // Gives back the room of the fields read so far before asking for the block, which may need
    // much of the ring. The block itself stays until the caller publishes after its device call.
    stream.PublishReadPosition();
    return ReadInline(stream, uint32_t(size));
}

void GfxDeviceWorker::ReleaseTempBuffer()
{
    // Swapping with an empty vector frees the memory; clear would keep the capacity, and one large
    // upload would hold its memory from then on. Call it only after the device has used the data.
    std::vector<uint8_t>().swap(m_TempBuffer);
}

// Takes over one reference to the list: PopDisplayList releases it later, or it is released here
// when the list is refused. With a limit of 2, a call at depth 0 or 1 is accepted and one at depth
// 2 is refused, which also ends a list that calls itself. The size test is there because the
// stream takes a 32-bit size.
bool GfxDeviceWorker::PushDisplayList(GfxClientDisplayList* list)
{
    if (m_CallDepth >= m_MaxCallDepth || list->GetSize() > UINT32_MAX)
    {
        ErrorString("Display lists nest deeper than the device allows; the list is not replayed.");
        list->Release();
        return false;
    }
    CrossThreadRingBuffer* stream = m_CallStreams[size_t(m_CallDepth)];
    stream->CreateReadOnlyMemory(list->GetBytes(), uint32_t(list->GetSize()));
    m_CallLists[size_t(m_CallDepth)] = list;
    ++m_CallDepth;
    m_CurrentStream = stream;
    return true;
}

// Leaves the innermost list and does nothing at depth 0, so a stray end command is harmless to the
// depth count.
void GfxDeviceWorker::PopDisplayList()
{
    if (m_CallDepth == 0)
        return;
    --m_CallDepth;
    GfxClientDisplayList* list = m_CallLists[size_t(m_CallDepth)];
    m_CallLists[size_t(m_CallDepth)] = nullptr;
    // The stream of level n has index n - 1. Leaving depth 2 gives depth 1 and goes back to stream
    // 0; leaving depth 1 goes back to the main stream. The caller's stream kept its position, so
    // the replay goes on right after the call.
    m_CurrentStream = m_CallDepth > 0 ? m_CallStreams[size_t(m_CallDepth - 1)] : m_MainStream;
    if (list != nullptr)
        list->Release();
}

// Replays a list to its end on the calling thread before returning. The reference added here is
// the one PushDisplayList consumes, so the caller keeps its own, even when the list is refused.
void GfxDeviceWorker::CallImmediate(GfxClientDisplayList& list)
{
    CrossThreadRingBuffer* const saved = m_CurrentStream;
    const int depth = m_CallDepth;
    list.AddRef();
    if (!PushDisplayList(&list))
        return;
    // Nested calls raise the depth further and their ends lower it again. Starting at depth 0, a
    // list that calls another goes 1, 2, 1, 0, and only the return to 0 ends the loop.
    while (m_CallDepth > depth && !HasStopped())
        RunCommand(*m_CurrentStream);
    // A stopped replay leaves its levels open: close them, dropping their
    // references.
    while (m_CallDepth > depth)
        PopDisplayList();
    m_CurrentStream = saved;
}

// Each case must consume exactly the bytes written for its command, even when it then has nothing
// to do, or the next id is read from the wrong place. Data read in place must be used before the
// read position is published. Cases that do not publish leave their room taken until a later one
// does. False means an unknown command or a quit while the device was lent out; the loops here
// ignore it and check the quit and stop flags instead.
bool GfxDeviceWorker::RunCommand(CrossThreadRingBuffer& s)
{
    GfxDevice& device = *m_Device;
    const uint32_t command = ReadU32(s);
    switch (command)
    {
    case kGfxCmd_InvalidateState:
        device.InvalidateState();
        break;
    case kGfxCmd_SetMaxBufferedFrames:
        device.SetMaxBufferedFrames(int(ReadU32(s)));
        break;
    case kGfxCmd_Clear:
    {
        // The struct mirrors the fields as they lie in the stream: 4 + 16 + 4 + 4 = 28 bytes. The
        // other local structs in this switch do the same, so their member order and sizes are part
        // of the format.
        struct
        {
            uint32_t flags;
            float color[4];
            float depth;
            uint32_t stencil;
        } p = ReadRecord<decltype(p)>(s);
        device.Clear(p.flags, ColorRGBAf(p.color[0], p.color[1], p.color[2], p.color[3]), p.depth, p.stencil);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_SetUserBackfaceMode:
        device.SetUserBackfaceMode(ReadU32(s) != 0);
        break;
    case kGfxCmd_SetForceCullMode:
        device.SetForceCullMode(int(ReadU32(s)));
        break;
    case kGfxCmd_SetInvertProjectionMatrix:
        device.SetInvertProjectionMatrix(ReadU32(s) != 0);
        break;
    case kGfxCmd_BlendBarrier:
        device.BlendBarrier();
        break;
    case kGfxCmd_CreateBlendState:
    {
        GfxClientBlendState* r = ReadPointer<GfxClientBlendState>(s);
        // The result goes into the client's record, where the set commands later in the stream
        // find it through RealStateOf.
        r->real = device.CreateBlendState(r->desc);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_CreateDepthState:
    {
        GfxClientDepthState* r = ReadPointer<GfxClientDepthState>(s);
        r->real = device.CreateDepthState(r->desc);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_CreateStencilState:
    {
        GfxClientStencilState* r = ReadPointer<GfxClientStencilState>(s);
        r->real = device.CreateStencilState(r->desc);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_CreateRasterState:
    {
        GfxClientRasterState* r = ReadPointer<GfxClientRasterState>(s);
        r->real = device.CreateRasterState(r->desc);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_SetBlendState:
        device.SetBlendState(RealStateOf<GfxClientBlendState, DeviceBlendState>(ReadPointer<void>(s)));
        break;
    case kGfxCmd_SetDepthState:
        device.SetDepthState(RealStateOf<GfxClientDepthState, DeviceDepthState>(ReadPointer<void>(s)));
        break;
    case kGfxCmd_SetStencilState:
    {
        // The pointer is read in a statement of its own because C++ does not fix the order in
        // which call arguments are evaluated. Two reads in one call could take the fields in the
        // wrong order.
        const DeviceStencilState* state = RealStateOf<GfxClientStencilState, DeviceStencilState>(ReadPointer<void>(s));
        device.SetStencilState(state, int(ReadU32(s)));
        break;
    }
    case kGfxCmd_SetRasterState:
        device.SetRasterState(RealStateOf<GfxClientRasterState, DeviceRasterState>(ReadPointer<void>(s)));
        break;
    case kGfxCmd_SetSRGBWrite:
        device.SetSRGBWrite(ReadU32(s) != 0);
        break;
    case kGfxCmd_SetWorldMatrix:
        // Read in place: one matrix a draw, and the bytes stay until the next
        // publish of the read position.
        if (const void* p = s.GetReadPointer(sizeof(Matrix4x4f)))
            device.SetWorldMatrix(*static_cast<const Matrix4x4f*>(p));
        else
            device.SetWorldMatrix(Matrix4x4f());
        break;
    case kGfxCmd_SetViewMatrix:
        device.SetViewMatrix(ReadRecord<Matrix4x4f>(s));
        break;
    case kGfxCmd_SetProjectionMatrix:
        device.SetProjectionMatrix(ReadRecord<Matrix4x4f>(s));
        break;
    case kGfxCmd_SetLODFade:
        device.SetLODFade(ReadF32(s));
        break;
    case kGfxCmd_SetOddNegativeScale:
        // Only the low byte carries the flag: 0x00000001 is true, while 0x00000100 counts as
        // false.
        device.SetOddNegativeScale((ReadU32(s) & 0xFF) != 0);
        break;
    case kGfxCmd_SetViewport:
        device.SetViewport(ReadRecord<RectT<int>>(s));
        break;
    case kGfxCmd_SetScissorRect:
        device.SetScissorRect(ReadRecord<RectT<int>>(s));
        break;
    case kGfxCmd_DisableScissor:
        device.DisableScissor();
        break;
    case kGfxCmd_SetTextures:
    {
        const int stage = int(ReadU32(s));
        const uint32_t count = ReadU32(s);
        // The bindings are used where they lie in the stream, and nothing is published before the
        // device call. With a count of 0 no bytes follow and the device gets null.
        const void* bindings = count > 0 ? ReadInline(s, count * uint32_t(sizeof(GfxTextureBinding))) : nullptr;
        device.SetTextures(stage, int(count), static_cast<const GfxTextureBinding*>(bindings));
        break;
    }
    case kGfxCmd_SetTextureParams:
    {
        uint32_t f[9];
        if (const void* p = s.GetReadPointer(sizeof(f), 4))
            std::memcpy(f, p, sizeof(f));
        // The bias travels as the bits of a float among integers, so it is copied and not
        // converted: 0x3F800000 becomes 1.0, where a conversion would give 1065353216.
        float bias;
        std::memcpy(&bias, &f[5], 4);
        device.SetTextureParams(f[0], int(f[1]), int(f[2]), int(f[3]), int(f[4]), bias, (f[6] & 0xFF) != 0, int(f[7]),
                                int(f[8]));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_SetShaderPropertiesCopied:
    {
        // A 64-bit size comes first, then that many bytes rounded up to whole words. The sheet is
        // attached to the bytes in the stream, so the position is not published before the device
        // has had the sheet.
        uint64_t size = 0;
        if (const void* p = s.GetReadPointer(8, 8))
            std::memcpy(&size, p, 8);
        const void* bytes = ReadInline(s, uint32_t(size));
        ShaderPropertySheet sheet(kMemTempAlloc);
        if (bytes != nullptr)
            sheet.AttachFlattened(static_cast<const uint8_t*>(bytes), size_t(size));
        device.SetShaderPropertiesCopied(sheet);
        break;
    }
    case kGfxCmd_SetShaders:
    {
        void* addresses[12] = {};
        if (const void* p = s.GetReadPointer(sizeof(addresses), 8))
            std::memcpy(addresses, p, sizeof(addresses));
        GpuProgram* programs[kGfxStageCount];
        const GpuProgramParameters* params[kGfxStageCount];
        const uint8_t* values[kGfxStageCount] = {};
        // The first kGfxStageCount addresses are the programs and the next kGfxStageCount their
        // parameters, both indexed by stage.
        for (int stage = 0; stage < kGfxStageCount; ++stage)
        {
            programs[stage] = static_cast<GpuProgram*>(addresses[stage]);
            params[stage] = static_cast<const GpuProgramParameters*>(addresses[kGfxStageCount + stage]);
        }
        // Only stages with a program have a size word in the stream, followed by their values if
        // the size is not 0. This loop runs before the device is asked whether it is threadable,
        // so the bytes are consumed either way.
        for (int stage = 0; stage < kGfxStageCount; ++stage)
        {
            if (programs[stage] == nullptr)
                continue;
            const uint32_t size = ReadU32(s);
            if (size > 0)
                values[stage] = static_cast<const uint8_t*>(ReadInline(s, size));
        }
        if (device.IsThreadable())
            static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, values);
        break;
    }
    case kGfxCmd_DestroySubProgram:
        device.DestroySubProgram(ReadPointer<ShaderLang::SubProgram>(s));
        break;
    case kGfxCmd_RegisterConstantBuffer:
    {
        // The name is read first in its own statement, since the order of two reads inside one
        // argument list would be open.
        const int name = int(ReadU32(s));
        device.RegisterConstantBuffer(name, int(ReadU32(s)));
        break;
    }
    case kGfxCmd_AddDrawCallStats:
    {
        uint32_t f[3] = {};
        if (const void* p = s.GetReadPointer(12, 4))
            std::memcpy(f, p, 12);
        device.AddDrawCallStats(int(f[0]), int(f[1]), int(f[2]));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_AddDynamicBatchStats:
    {
        uint32_t f[3] = {};
        if (const void* p = s.GetReadPointer(12, 4))
            std::memcpy(f, p, 12);
        device.AddDynamicBatchStats(int(f[0]), int(f[1]), int(f[2]));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_BeginDynamicBatching:
    {
        const GfxDynamicBatchBeginRecord p = ReadRecord<GfxDynamicBatchBeginRecord>(s, 8);
        // The channels are stored as raw bytes in the record and copied into a real object here;
        // the record is read with alignment 8.
        ChannelAssigns channels;
        std::memcpy(static_cast<void*>(&channels), p.channels, sizeof(ChannelAssigns));
        device.BeginDynamicBatching(channels, p.channelMask, p.stride, RealDeclaration(p.declaration),
                                    size_t(p.maxVertices), size_t(p.maxIndices), GfxPrimitiveType(p.topology));
        break;
    }
    case kGfxCmd_DynamicBatchMesh:
    {
        // Read in place: the record is consumed before the read position moves.
        const auto* p = static_cast<const GfxDynamicBatchMeshRecord*>(
            s.GetReadPointer((sizeof(GfxDynamicBatchMeshRecord) + 3) & ~3u, 8));
        if (p != nullptr)
            device.DynamicBatchMesh(p->matrix, &p->data, p->firstVertex, p->vertexCount, p->indices, p->indexCount,
                                    int(p->transformFlags));
        // Published in runs of meshes, as the client writes them: the full
        // fence after each mesh waited for the stores of its transformed
        // vertices, 6 to 10% of a batch's time.
        s.PublishReadPositionAfter(kBatchMeshPublishBytes);
        break;
    }
    case kGfxCmd_EndDynamicBatching:
        device.EndDynamicBatching(int(ReadU32(s)));
        // Also gives back what is left of the batch: the meshes publish only in runs, so the last
        // of them may still hold their room.
        s.PublishReadPosition();
        break;
    case kGfxCmd_ReleaseSharedVertexData:
        // The real device has nothing of it in flight: the reference goes now.
        device.ReleaseSharedVertexData(ReadPointer<SharedMeshData>(s));
        break;
    case kGfxCmd_CountSetPassCall:
        device.CountSetPassCall();
        break;
    case kGfxCmd_CreateColorSurfacePlatform:
    case kGfxCmd_CreateDepthSurfacePlatform:
    {
        GfxClientRenderSurface* record = ReadPointer<GfxClientRenderSurface>(s);
        const uint32_t flags = ReadU32(s);
        bool created = false;
        // The real surface must exist already; the kGfxCmd_AllocRenderSurface case makes it. The
        // description the client filled in its record is copied over the base part of the real
        // surface, because the device creates from the real one.
        if (record != nullptr && record->real != nullptr)
        {
            std::memcpy(record->real, static_cast<RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
            created = command == kGfxCmd_CreateColorSurfacePlatform
                          ? device.CreateColorSurfacePlatform(record->real, flags)
                          : device.CreateDepthSurfacePlatform(record->real, flags);
        }
        // A failure is marked on the client's record and on the real surface, so both sides can
        // tell. A record without a real surface counts as failed too.
        if (!created && record != nullptr)
        {
            record->flags |= kSurfaceCreateFailed;
            if (record->real != nullptr)
                record->real->flags |= kSurfaceCreateFailed;
        }
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DestroyRenderSurfacePlatform:
    {
        // Only the platform part is destroyed. The record lives on until the
        // kGfxCmd_DeallocRenderSurface case frees it, so that command has to come later.
        GfxClientRenderSurface* record = ReadPointer<GfxClientRenderSurface>(s);
        if (record != nullptr && record->real != nullptr)
            device.DestroyRenderSurfacePlatform(record->real);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DiscardContents:
    {
        RenderSurfaceHandle real = RealHandle(ReadPointer<void>(s));
        device.DiscardContents(real);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_SetRenderTargets:
    {
        GfxRenderTargetSetup setup = ReadRecord<GfxRenderTargetSetup>(s, 8);
        // The count is held within 0 to 8 before it indexes the color array: -1 becomes 0 and 12
        // becomes 8.
        const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > 8 ? 8 : setup.colorCount);
        RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
        RenderSurfaceHandle backDepth = device.GetBackBufferDepthSurface();
        for (int i = 0; i < count; ++i)
        {
            // The setup arrives with client records in place of surfaces, and each is swapped for
            // its real surface. One that has none, such as a null record, stands for the back
            // buffer of the real device.
            RenderSurfaceHandle real = RealHandle(setup.color[i].object);
            setup.color[i] = real.IsValid() ? real : backColor;
        }
        RenderSurfaceHandle depth = RealHandle(setup.depth.object);
        setup.depth = depth.IsValid() ? depth : backDepth;
        device.SetRenderTargets(setup);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ResolveColorSurface:
    {
        // The source comes first in the stream, so it is read before the call whose argument reads
        // the destination.
        RenderSurfaceHandle source = RealHandle(ReadPointer<void>(s));
        device.ResolveColorSurface(source, RealHandle(ReadPointer<void>(s)));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ResolveDepthIntoTexture:
    {
        struct
        {
            void* color;
            void* depth;
        } p = ReadRecord<decltype(p)>(s, 8);
        device.ResolveDepthIntoTexture(RealHandle(p.color), RealHandle(p.depth));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_SetSurfaceFlags:
    {
        struct
        {
            void* surface;
            uint32_t flags;
            uint32_t keepMask;
        } p = ReadRecord<decltype(p)>(s, 8);
        device.SetSurfaceFlags(RealHandle(p.surface), p.flags, p.keepMask);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_RegisterNativeTexture:
    {
        uint64_t f[3] = {};
        if (const void* p = s.GetReadPointer(24, 8))
            std::memcpy(f, p, 24);
        // The fields are 64 bits wide so that the native handle fits; the texture id is narrowed
        // back to its own type. The third field is consumed and not used.
        device.RegisterNativeTexture(TextureID(f[0]), intptr_t(f[1]));
        break;
    }
    case kGfxCmd_UnregisterNativeTexture:
        device.UnregisterNativeTexture(ReadU32(s));
        break;
    case kGfxCmd_UploadTexture2D:
    {
        uint32_t f[10] = {};
        if (const void* p = s.GetReadPointer(40, 4))
            std::memcpy(f, p, 40);
        // Field 2 is the byte count, and bit 0 of field 7 says that a pointer follows instead of
        // the bytes.
        const uint8_t* data = static_cast<const uint8_t*>(ReadBufferData(s, f[2], (f[7] & 1) != 0));
        device.UploadTexture2D(f[0], int(f[1]), data, f[2], int(f[3]), int(f[4]), int(f[5]), int(f[6]), f[7], int(f[8]),
                               int(f[9]));
        // Released and published only after the upload, because data may point into the temporary
        // buffer or into the stream. The other uploads keep the same order.
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_UploadTextureSubData2D:
    {
        uint32_t f[9] = {};
        if (const void* p = s.GetReadPointer(36, 4))
            std::memcpy(f, p, 36);
        // Sub-uploads have no flags, so the data is always read as bytes and not through a
        // pointer.
        const uint8_t* data = static_cast<const uint8_t*>(ReadBufferData(s, f[1], false));
        device.UploadTextureSubData2D(f[0], data, f[1], int(f[2]), int(f[3]), int(f[4]), int(f[5]), int(f[6]),
                                      int(f[7]), int(f[8]));
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_UploadTextureCube:
    {
        uint32_t f[8] = {};
        if (const void* p = s.GetReadPointer(32, 4))
            std::memcpy(f, p, 32);
        // The flags are field 6 here; the byte count is field 1 and the size of one face is field
        // 2.
        const uint8_t* data = static_cast<const uint8_t*>(ReadBufferData(s, f[1], (f[6] & 1) != 0));
        device.UploadTextureCube(f[0], data, f[1], f[2], int(f[3]), int(f[4]), int(f[5]), f[6], int(f[7]));
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_UploadTexture3D:
    {
        uint32_t f[8] = {};
        if (const void* p = s.GetReadPointer(32, 4))
            std::memcpy(f, p, 32);
        // The byte count is field 1 and the flags, whose bit 0 selects the pointer, are field 7.
        const uint8_t* data = static_cast<const uint8_t*>(ReadBufferData(s, f[1], (f[7] & 1) != 0));
        device.UploadTexture3D(f[0], data, f[1], int(f[2]), int(f[3]), int(f[4]), int(f[5]), int(f[6]), f[7]);
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DeleteTexture:
        device.DeleteTexture(ReadU32(s));
        s.PublishReadPosition();
        break;
    case kGfxCmd_BeginFrame:
        device.BeginFrame();
        break;
    case kGfxCmd_EndFrame:
        device.EndFrame();
        break;
    case kGfxCmd_PresentFrame:
    {
        // Two bytes of the header are used: byte 1 says that channels follow and picks
        // PresentFrame over PresentBuffers, and byte 0 asks for a signal. The channels are read
        // only when byte 1 is set.
        uint8_t header[8] = {};
        if (const void* p = s.GetReadPointer(8, 4))
            std::memcpy(header, p, 8);
        if (header[1])
        {
            ChannelAssigns channels = ReadRecord<ChannelAssigns>(s);
            device.PresentFrame(&channels);
        }
        else
            device.PresentBuffers();
        s.PublishReadPosition();
        // Signalled after the present, so a thread in WaitForPresent is held until the device call
        // has returned. The signal is sent only on request, which keeps the semaphore from
        // gathering counts nobody waits for.
        if (header[0])
            Signal(m_PresentSemaphore);
        break;
    }
    case kGfxCmd_FinishRendering:
        device.FinishRendering();
        s.PublishReadPosition();
        // The reply comes after the device has finished and the position is published, so the
        // thread that WaitForSignal wakes finds both done.
        Signal(m_ReplySemaphore);
        break;
    case kGfxCmd_InsertCPUFence:
        s.PublishReadPosition();
        // The count goes up before the signal. The other way round, a thread in WaitOnCPUFence
        // could wake, still see the old count and go back to waiting with the signal already used
        // up.
        m_PassedFences.fetch_add(1, std::memory_order_acq_rel);
        Signal(m_FenceSemaphore);
        break;
    case kGfxCmd_ImmediateVertex:
    case kGfxCmd_ImmediateNormal:
    case kGfxCmd_ImmediateTexCoordAll:
    {
        float v[3] = {};
        if (const void* p = s.GetReadPointer(12, 4))
            std::memcpy(v, p, 12);
        if (command == kGfxCmd_ImmediateVertex)
            device.ImmediateVertex(v[0], v[1], v[2]);
        else if (command == kGfxCmd_ImmediateNormal)
            device.ImmediateNormal(v[0], v[1], v[2]);
        else
            device.ImmediateTexCoordAll(v[0], v[1], v[2]);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ImmediateColor:
    {
        float v[4] = {};
        if (const void* p = s.GetReadPointer(16, 4))
            std::memcpy(v, p, 16);
        device.ImmediateColor(v[0], v[1], v[2], v[3]);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ImmediateTexCoord:
    {
        // The unit is a word of its own before the three floats, so it is read first.
        const int unit = int(ReadU32(s));
        float v[3] = {};
        if (const void* p = s.GetReadPointer(12, 4))
            std::memcpy(v, p, 12);
        device.ImmediateTexCoord(unit, v[0], v[1], v[2]);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ImmediateBegin:
    {
        const GfxPrimitiveType type = GfxPrimitiveType(ReadU32(s));
        // A flag in the low byte tells whether channels follow in the stream. Without them the
        // device gets null.
        if (ReadU32(s) & 0xFF)
        {
            ChannelAssigns channels = ReadRecord<ChannelAssigns>(s);
            device.ImmediateBegin(type, &channels);
        }
        else
            device.ImmediateBegin(type, nullptr);
        break;
    }
    case kGfxCmd_ImmediateEnd:
        device.ImmediateEnd();
        s.PublishReadPosition();
        break;
    case kGfxCmd_CaptureScreenshot:
    {
        // The destination and the result belong to the requesting thread and are written directly,
        // so both must stay alive until the reply. The signal comes last, when the result has been
        // stored.
        struct
        {
            int32_t rect[4];
            uint8_t* destination;
            bool* result;
        } p = ReadRecord<decltype(p)>(s, 8);
        *p.result = device.CaptureScreenshot(p.rect[0], p.rect[1], p.rect[2], p.rect[3], p.destination);
        s.PublishReadPosition();
        Signal(m_ReplySemaphore);
        break;
    }
    case kGfxCmd_ReadbackImage:
    {
        // As with the screenshot, the image and the result are the requester's own objects. They
        // are filled before the signal, and the requester must not touch them until then.
        struct
        {
            ImageReference* image;
            int32_t args[6];
            bool* result;
        } p = ReadRecord<decltype(p)>(s, 8);
        *p.result = device.ReadbackImage(*p.image, p.args[0], p.args[1], p.args[2], p.args[3], p.args[4], p.args[5]);
        s.PublishReadPosition();
        Signal(m_ReplySemaphore);
        break;
    }
    case kGfxCmd_GrabIntoRenderTexture:
    {
        struct
        {
            void* color;
            void* depth;
            int32_t args[4];
        } p = ReadRecord<decltype(p)>(s, 8);
        device.GrabIntoRenderTexture(RealHandle(p.color), RealHandle(p.depth), p.args[0], p.args[1], p.args[2],
                                     p.args[3]);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_ResetFrameStats:
        device.ResetFrameStats();
        break;
    case kGfxCmd_StartStatsTimer:
        device.GetFrameStats().BeginTimer();
        // Remembers how long the reader had waited for commands up to now, so that the stop
        // command can take out the waiting done in between.
        m_ReaderWaitAtTimerStart = m_MainStream != nullptr ? m_MainStream->GetTotalReaderWaitTime() : 0.0;
        break;
    case kGfxCmd_StopStatsTimer:
    {
        GfxDeviceStats& stats = device.GetFrameStats();
        stats.EndTimer();
        const double idle =
            m_MainStream != nullptr ? m_MainStream->GetTotalReaderWaitTime() - m_ReaderWaitAtTimerStart : 0.0;
        // The timer also ran while the worker sat idle, so that time is subtracted: 0.016 measured
        // with 0.005 of waiting adds only 0.011.
        stats.accumulatedTime = float(double(stats.accumulatedTime) - idle);
        break;
    }
    case kGfxCmd_SaveStats:
        device.SaveStats();
        break;
    case kGfxCmd_RestoreStats:
        device.RestoreStats();
        break;
    case kGfxCmd_SynchronizeStats:
    {
        // The lock covers the synchronization and the copy, so GetLastFrameStats cannot read the
        // snapshot while it is being replaced.
        MutexAutoLock lock(m_StatsLock);
        device.SynchronizeStats();
        m_FrameStats = device.GetFrameStats();
        break;
    }
    case kGfxCmd_SetGlobalDepthBias:
    {
        const float bias = ReadF32(s);
        device.SetGlobalDepthBias(bias, ReadF32(s));
        break;
    }
    case kGfxCmd_SetWireframe:
        device.SetWireframe(ReadU32(s) != 0);
        break;
    case kGfxCmd_Quit:
        // The client takes the device to its own thread next: this thread
        // lets go of it (a GL context still current here would never be
        // freed once the thread ends).
        device.ReleaseThreadOwnership();
        // The quit flag is set before the reply. Run sees it when this command returns and leaves
        // its loop without reading further.
        m_Quit.store(true, std::memory_order_release);
        s.PublishReadPosition();
        Signal(m_ReplySemaphore);
        break;
    case kGfxCmd_CreateIndexBuffer:
    case kGfxCmd_CreateVertexBuffer:
    {
        GfxClientBuffer* record = ReadPointer<GfxClientBuffer>(s);
        // Later commands name the buffer by its record and find the real one through this member.
        record->real = command == kGfxCmd_CreateIndexBuffer ? device.CreateIndexBuffer() : device.CreateVertexBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DeleteBuffer:
    {
        GfxClientBuffer* record = ReadPointer<GfxClientBuffer>(s);
        if (record->real != nullptr)
            device.DeleteBuffer(record->real);
        // The record is deleted here and not by the client, because commands written earlier may
        // still refer to it until this point in the stream. No later command may name it.
        QUELT_DELETE(record, kMemGfxThread);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_UpdateBuffer:
    {
        struct
        {
            GfxClientBuffer* buffer;
            uint32_t usage;
            uint32_t target;
            uint64_t size;
            uint32_t flags;
            uint32_t hasData;
        } p = ReadRecord<decltype(p)>(s, 8);
        // Data follows in the stream only when hasData is set. Without it the device gets the size
        // and a null pointer.
        const void* data = p.hasData ? ReadBufferData(s, size_t(p.size), (p.flags & 1) != 0) : nullptr;
        device.UpdateBuffer(p.buffer->real, int(p.usage), int(p.target), size_t(p.size), data, p.flags);
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_WriteBuffer:
    {
        struct
        {
            GfxClientBuffer* buffer;
            uint64_t offset;
            uint64_t size;
        } p = ReadRecord<decltype(p)>(s, 8);
        // Read before the range is checked, because the bytes are in the stream even when the
        // write is refused.
        const void* data = ReadBufferData(s, size_t(p.size), false);
        GfxBuffer* real = p.buffer->real;
        const uint64_t bufferSize = real != nullptr ? real->GetBufferSize() : 0;
        // The offset and the size are each checked alone before their sum, which could wrap. In a
        // buffer of 100 bytes, offset 80 with size 40 fails on the sum of 120; an offset close to
        // the 64-bit limit could wrap to a small sum, but it fails on its own.
        if (real == nullptr || bufferSize < p.offset || bufferSize < p.size || bufferSize < p.offset + p.size)
            ErrorString("Illegal offset/size in BeginBufferWrite()");
        else if (void* mapped = device.BeginBufferWrite(real, size_t(p.offset), size_t(p.size)))
        {
            std::memcpy(mapped, data, size_t(p.size));
            device.EndBufferWrite(real, size_t(p.size));
        }
        ReleaseTempBuffer();
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_GetVertexDeclaration:
    {
        GfxClientVertexDeclaration* record = ReadPointer<GfxClientVertexDeclaration>(s);
        record->real = device.GetVertexDeclaration(ReadRecord<ChannelLayout>(s));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DrawBuffers:
    {
        struct
        {
            GfxBuffer* index;
            uint32_t streamCount;
            uint32_t rangeCount;
            VertexDeclaration* declaration;
            uint8_t channels[sizeof(ChannelAssigns)];
        } p = ReadRecord<decltype(p)>(s, 8);
        // Only the streams the draw has are filled: clearing all eight cost
        // the worker more than the rest of the draw.
        alignas(VertexStreamSource) unsigned char storage[8 * sizeof(VertexStreamSource)];
        VertexStreamSource* streams = reinterpret_cast<VertexStreamSource*>(storage);
        const uint32_t count = p.streamCount < 8 ? p.streamCount : 8;
        if (p.streamCount > 0)
        {
            // The read covers all the streams that were written, while only up to 8 are used. With
            // 10 streams the last 2 are skipped, and the ranges behind them are still found.
            const VertexStreamSource* written = static_cast<const VertexStreamSource*>(
                s.GetReadPointer(p.streamCount * uint32_t(sizeof(VertexStreamSource)), 8));
            for (uint32_t i = 0; i < count; ++i)
                new (&streams[i]) VertexStreamSource{written != nullptr ? RealBuffer(written[i].buffer) : nullptr,
                                                     written != nullptr ? written[i].stride : 0u};
        }
        // The ranges follow the streams directly and are used in place, so the position is
        // published only after the draw.
        const DrawBuffersRange* ranges =
            p.rangeCount > 0
                ? static_cast<const DrawBuffersRange*>(ReadInline(s, p.rangeCount * uint32_t(sizeof(DrawBuffersRange))))
                : nullptr;
        ChannelAssigns channels;
        std::memcpy(static_cast<void*>(&channels), p.channels, sizeof(ChannelAssigns));
        device.DrawBuffers(RealBuffer(p.index), streams, int(count), ranges, int(p.rangeCount),
                           RealDeclaration(p.declaration), channels);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DynamicGeometryChunkRelease:
    {
        const GfxDynamicChunkReleaseRecord p = ReadRecord<GfxDynamicChunkReleaseRecord>(s, 8);
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        DynamicGeometryChunkHandle real;
        // The chunk is taken from the real device's own buffer with the same layout, so the data
        // can be streamed straight into it without a copy in between.
        const bool got = buffer != nullptr &&
                         buffer->GetChunk(p.stride, p.vertexCount, p.indexCount, GfxPrimitiveType(p.topology), real);
        // A refused chunk's data is still read, and dropped.
        if (p.vertexCount != 0)
            s.ReadStreamingData(got ? real.vertexData : nullptr, p.vertexCount * p.stride, 4, kGfxStreamChunkSize);
        // Indices are two bytes each: 300 of them make 600 bytes.
        if (p.indexCount != 0)
            s.ReadStreamingData(got ? real.indexData : nullptr, p.indexCount * 2, 4, kGfxStreamChunkSize);
        if (got)
        {
            buffer->ReleaseChunk(real, p.vertexCount, p.indexCount);
            // Draws name a chunk by the client's id, and this map leads from the id to the real
            // chunk. It is filled only after the chunk's data has been released to the buffer.
            m_DynamicChunks[p.chunk.chunkId] = real;
        }
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DynamicGeometryChunkDraw:
    {
        GfxDynamicChunkDrawRecord p = {};
        if (const void* bytes = s.GetReadPointer(sizeof(p), 8))
            std::memcpy(static_cast<void*>(&p), bytes, sizeof(p));
        DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
        auto found = m_DynamicChunks.find(p.chunk.chunkId);
        // A chunk that was refused when its data arrived has no entry in the map, so its draws are
        // skipped.
        if (buffer != nullptr && found != m_DynamicChunks.end())
        {
            ChannelAssigns channels;
            std::memcpy(static_cast<void*>(&channels), p.channels, sizeof(ChannelAssigns));
            buffer->DrawChunk(found->second, channels, p.channelMask, RealDeclaration(p.declaration),
                              p.hasSubRange ? &p.subRange : nullptr);
        }
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_EndDynamicGeometryFrame:
        // Chunks live for one frame.
        m_DynamicChunks.clear();
        device.EndDynamicGeometryFrame(ReadU32(s));
        s.PublishReadPosition();
        break;
    case kGfxCmd_CallDisplayList:
    {
        GfxClientDisplayList* list = ReadPointer<GfxClientDisplayList>(s);
        if (list == nullptr)
        {
            ErrorString("A display list call names no list; the stream is not replayed further.");
            Stop();
            break;
        }
        // Each call carries its own values: copied into the bytes just
        // before they replay.
        const bool read = list->GetPatches().ReadPatchValues(s, list->GetBytes(), list->GetSize());
        s.PublishReadPosition();
        if (!read)
        {
            ErrorString("A display list call carries fewer patch values than the list has patches.");
            // At depth 0 the call from the main stream brought a reference of its own, which is
            // dropped here. Inside a list the reference belongs to the list that holds the call
            // and must stay.
            if (m_CallDepth == 0)
                list->Release();
            Stop();
            break;
        }
        // Read from a list's bytes, the call's reference is that list's:
        // this replay takes one of its own.
        if (m_CallDepth > 0)
            list->AddRef();
        // Only the current stream changes here. The list's commands run when the loop that called
        // RunCommand takes its next ones, and PopDisplayList releases the reference.
        PushDisplayList(list);
        break;
    }
    case kGfxCmd_EndDisplayList:
        PopDisplayList();
        break;
    case kGfxCmd_AllocRenderSurface:
    {
        GfxClientRenderSurface* record = ReadPointer<GfxClientRenderSurface>(s);
        // Only the surface object is made here; the create commands fill it in later through the
        // same record.
        record->real = device.AllocRenderSurface((ReadU32(s) & 0xFF) != 0).object;
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_CopyRenderSurfaceDesc:
    {
        // The destination comes first in the stream and is read in its own statement to keep the
        // order fixed.
        RenderSurfaceHandle destination = RealHandle(ReadPointer<void>(s));
        device.CopyRenderSurfaceDesc(destination, RealHandle(ReadPointer<void>(s)));
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_DeallocRenderSurface:
    {
        GfxClientRenderSurface* record = ReadPointer<GfxClientRenderSurface>(s);
        // The real surface goes before the record that leads to it. The record is freed at this
        // point in the stream, when the earlier commands that name it have been replayed.
        if (record->real != nullptr)
            device.DeallocRenderSurface(RenderSurfaceHandle(record->real));
        QUELT_FREE(kMemGfxDevice, record);
        s.PublishReadPosition();
        break;
    }
    case kGfxCmd_AcquireThreadOwnership:
        // The device came back when the client let go of it (below).
        s.PublishReadPosition();
        Signal(m_ReplySemaphore);
        break;
    case kGfxCmd_ReleaseThreadOwnership:
        // The device is released before the reply, because the waiting thread may take it as soon
        // as it wakes.
        device.ReleaseThreadOwnership();
        s.PublishReadPosition();
        Signal(m_ReplySemaphore);
        // The calling thread owns the device until it gives it back: the
        // worker touches nothing meanwhile, not even the commands that are
        // written into the stream in between.
        while (!m_OwnershipReturned.try_acquire_for(std::chrono::milliseconds(5)))
            if (m_Quit.load(std::memory_order_acquire))
                return false;
        device.AcquireThreadOwnership();
        SetRealGfxDeviceThreadOwnership();
        break;
    case kGfxCmd_IssuePluginEvent:
        device.IssuePluginEvent(int(ReadU32(s)));
        break;
    case kGfxCmd_DrawNullGeometry:
    {
        const GfxPrimitiveType topology = GfxPrimitiveType(ReadU32(s));
        const int vertices = int(ReadU32(s));
        device.DrawNullGeometry(topology, vertices, int(ReadU32(s)));
        break;
    }
    case kGfxCmd_DestroyGpuProgram:
        device.DestroyGpuProgram(ReadPointer<GpuProgram>(s));
        break;
    case kGfxCmd_SetStereoTarget:
        device.SetStereoTarget(int(ReadU32(s)));
        break;
    case kGfxCmd_IssueVREvent:
        device.IssueVREvent(int(ReadU32(s)));
        break;
    case kGfxCmd_SubmitVRFrame:
        device.SubmitVRFrame(int(ReadU32(s)));
        break;
    case kGfxCmd_QueryVRDevice:
        device.QueryVRDevice(int(ReadU32(s)));
        break;
    case kGfxCmd_SetTextureName:
    {
        // The length counts the closing zero: "wood" has length 5 and takes 8 bytes in the stream.
        // The name is used in place as a C string, so one that does not end in zero is dropped,
        // though its bytes have been consumed.
        const TextureID texture = ReadU32(s);
        const uint32_t length = ReadU32(s);
        const char* name = static_cast<const char*>(ReadInline(s, length));
        if (name != nullptr && length > 0 && name[length - 1] == 0)
            device.SetTextureName(texture, name);
        break;
    }
    case kGfxCmd_SetRenderSurfaceName:
    case kGfxCmd_SetBufferName:
    {
        struct
        {
            void* object;
            uint64_t length;
        } p = ReadRecord<decltype(p)>(s, 8);
        const uint32_t length = uint32_t(p.length);
        const char* name = static_cast<const char*>(ReadInline(s, length));
        // Reached after the whole command has been read, so a name without its closing zero is
        // skipped and the next command still starts at the right place.
        if (name == nullptr || length == 0 || name[length - 1] != 0)
            break;
        // Both commands share one layout, and the id decides whether the object is a buffer or a
        // surface record.
        if (command == kGfxCmd_SetBufferName)
            device.SetBufferName(RealBuffer(static_cast<GfxBuffer*>(p.object)), name);
        else
            device.SetRenderSurfaceName(RealHandle(p.object), name);
        break;
    }
    case kGfxCmd_SetActiveDisplay:
        device.SetActiveDisplay(ReadU32(s));
        break;
    case kGfxCmd_SetBackBufferColorDepthSurface:
    {
        // The color surface is read first, then the depth surface inside the call.
        RenderSurfaceHandle color = RealHandle(ReadPointer<void>(s));
        device.SetBackBufferColorDepthSurface(color, RealHandle(ReadPointer<void>(s)));
        s.PublishReadPosition();
        break;
    }
    default:
        // The rest of the stream cannot be read: stop instead of replaying
        // payload bytes as commands.
        ReportUnhandledCommand(gLastGfxCommand.load(std::memory_order_relaxed), command);
        gLastGfxCommand.store(command, std::memory_order_relaxed);
        Stop();
        return false;
    }
    // Stored after the command has run, so a nested CallImmediate or a failure reports the last
    // command that was completed before it.
    gLastGfxCommand.store(command, std::memory_order_relaxed);
    return true;
}
