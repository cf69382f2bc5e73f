/*
 * Sends execute, present and signal requests to a target, either directly or through a ring buffer
 * that a worker thread drains. A null m_Stream selects the direct route in each posting method. In
 * threaded mode a record is a command id followed by its fields, and RunOne has to read them in
 * the order and widths they were written. The expected order is construct, Start, post work, Quit,
 * destroy; records posted before Start wait in the stream.
 */
#include "Runtime/GfxDevice/D3D12/D3D12SubmissionQueue.h"

#include "Runtime/Core/Threads/CrossThreadRingBuffer.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
constexpr uint32_t kStreamBytes = 65536;
} // namespace

D3D12SubmissionQueue::D3D12SubmissionQueue(D3D12SubmissionTarget* target, bool threaded)
    : m_Threaded(threaded ? 1u : 0u), m_Target(target)
{
    // Inline mode leaves m_Stream and m_Thread null, which the other methods test.
    if (!threaded)
        return;
    m_Stream = new CrossThreadRingBuffer(CrossThreadRingBuffer::kModeThreaded, kStreamBytes);
    m_Thread = new Thread();
    m_Thread->SetName("D3D12 Submission Thread");
}

D3D12SubmissionQueue::~D3D12SubmissionQueue()
{
    if (m_Thread != nullptr)
    {
        // The join comes before both deletes because the worker reads m_Stream until it gets
        // kQuit. A thread that never started has nothing to wait for.
        if (m_Started)
            m_Thread->WaitForExit(false);
        delete m_Thread;
    }
    delete m_Stream;
}

void D3D12SubmissionQueue::Start()
{
    if (m_Thread == nullptr || m_Started)
        return;
    m_Started = true;
    m_Thread->Run(&WorkerEntry, this);
}

void D3D12SubmissionQueue::Submit(uint64_t fenceValue, D3D12CommandListContext* context, bool recycle)
{
    if (m_Stream == nullptr)
    {
        m_Target->ExecuteCommandListContext(fenceValue, context, recycle);
        return;
    }
    m_Stream->WriteValue<uint32_t>(kExecute);
    m_Stream->WriteValue<uint64_t>(fenceValue);
    // Only the address travels, so the context has to stay alive until the worker has executed it.
    m_Stream->WriteValue<uint64_t>(uint64_t(reinterpret_cast<uintptr_t>(context)));
    m_Stream->WriteValue<uint32_t>(recycle ? 1u : 0u);
    // Published once the record is whole, so the worker does not meet an id without its fields.
    m_Stream->PublishWritePosition();
}

void D3D12SubmissionQueue::Present(void* swapChain, uint32_t word0, uint32_t word1)
{
    if (m_Stream == nullptr)
    {
        m_Target->PresentSwapChain(swapChain, word0, word1);
        return;
    }
    m_Stream->WriteValue<uint32_t>(kPresent);
    m_Stream->WriteValue<uint64_t>(uint64_t(reinterpret_cast<uintptr_t>(swapChain)));
    m_Stream->WriteValue<uint32_t>(0);
    m_Stream->WriteValue<uint32_t>(0);
    m_Stream->PublishWritePosition();
}

void D3D12SubmissionQueue::Signal(uint64_t fenceValue)
{
    if (m_Stream == nullptr)
    {
        m_Target->SignalFrameFence(fenceValue);
        return;
    }
    m_Stream->WriteValue<uint32_t>(kSignal);
    m_Stream->WriteValue<uint64_t>(fenceValue);
    m_Stream->PublishWritePosition();
}

void D3D12SubmissionQueue::Quit()
{
    if (m_Stream == nullptr)
        return;
    m_Stream->WriteValue<uint32_t>(kQuit);
    m_Stream->PublishWritePosition();
}

void* D3D12SubmissionQueue::WorkerEntry(void* queue)
{
    D3D12SubmissionQueue* self = static_cast<D3D12SubmissionQueue*>(queue);
    while (self->RunOne())
    {
    }
    return nullptr;
}

bool D3D12SubmissionQueue::RunOne()
{
    switch (m_Stream->ReadValue<uint32_t>())
    {
    case kExecute:
    {
        const uint64_t fenceValue = m_Stream->ReadValue<uint64_t>();
        auto* context = reinterpret_cast<D3D12CommandListContext*>(uintptr_t(m_Stream->ReadValue<uint64_t>()));
        const bool recycle = m_Stream->ReadValue<uint32_t>() != 0;
        // The fields are in locals by now, so their space can go back to the writer before the
        // call into the target, however long that takes.
        m_Stream->PublishReadPosition();
        m_Target->ExecuteCommandListContext(fenceValue, context, recycle);
        return true;
    }
    case kPresent:
    {
        void* swapChain = reinterpret_cast<void*>(uintptr_t(m_Stream->ReadValue<uint64_t>()));
        const uint32_t word0 = m_Stream->ReadValue<uint32_t>();
        const uint32_t word1 = m_Stream->ReadValue<uint32_t>();
        m_Stream->PublishReadPosition();
        m_Target->PresentSwapChain(swapChain, word0, word1);
        return true;
    }
    case kSignal:
        // Its space goes back with the next record's publication.
        m_Target->SignalFrameFence(m_Stream->ReadValue<uint64_t>());
        return true;
    default:
        // Quit (or a stream that cannot be read any more).
        return false;
    }
}
