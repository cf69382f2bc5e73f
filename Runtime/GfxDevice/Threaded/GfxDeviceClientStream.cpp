// How the device client writes commands and their data into the stream.
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <cstdint>
#include <cstring>

void GfxDeviceClient::WriteF32(float value)
{
    if (void* p = m_CurrentStream->GetWritePointer(4, 4))
        std::memcpy(p, &value, 4);
}

void GfxDeviceClient::WritePointer(const void* pointer)
{
    if (void* p = m_CurrentStream->GetWritePointer(8, 8))
        std::memcpy(p, &pointer, 8);
}

void GfxDeviceClient::WriteBlock(const void* bytes, uint32_t size, uint32_t alignment)
{
    if (void* p = m_CurrentStream->GetWritePointer((size + 3) & ~3u, alignment))
        std::memcpy(p, bytes, size);
}

void GfxDeviceClient::WriteInline(const void* bytes, uint32_t size)
{
    WriteBlock(bytes, size, 4);
}

void GfxDeviceClient::Publish()
{
    m_CurrentStream->PublishWritePosition();
}

bool GfxDeviceClient::SubmitAndWait()
{
    if (m_IsRecording)
    {
        // The worker would see the command only when the list is called.
        ErrorString("A device call that waits for its answer was made while a display list was recorded.");
        return false;
    }
    Publish();
    return m_Worker != nullptr ? m_Worker->WaitForSignal() : false;
}

void GfxDeviceClient::WriteBufferData(const void* data, size_t size, bool byPointer)
{
    if (byPointer)
    {
        WritePointer(data);
        Publish();
        return;
    }
    if (size > m_CurrentStream->GetMaxDirectWriteSize() && !m_IsRecording)
    {
        m_CurrentStream->WriteStreamingData(data, uint32_t(size), 4, kGfxStreamChunkSize);
        return;
    }
    // The worker runs what came before while the block is copied.
    Publish();
    WriteInline(data, uint32_t(size));
    Publish();
}

// The stream carries block sizes in 32 bits: a larger block is refused
// before anything of its command is written.
bool GfxDeviceClient::RefuseOversizedBlock(size_t size, bool byPointer) const
{
    if (byPointer || size <= UINT32_MAX)
        return false;
    ErrorString(
        Format("A data block of %zu bytes is larger than the graphics command stream carries; it is dropped.", size)
            .c_str());
    return true;
}
