/*
 * Lets the audio kit open, read, seek and close a WWW download as if it were a file. Open
 * allocates a read-position record and hands it out as user data; Read and Seek need both that
 * record and the handle, and Close frees the record. The reported size is an estimate fixed at the
 * open, while reads are bounded by the bytes present at each call.
 */
#include "Runtime/Audio/Download/DownloadStreamReader.h"

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Objects/WWW.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Unlocks on every way out.
class DownloadStreamLock
{
public:
    explicit DownloadStreamLock(WWW& download) : m_Download(download) { m_Download.Lock(); }
    ~DownloadStreamLock() { m_Download.Unlock(); }
    DownloadStreamLock(const DownloadStreamLock&) = delete;
    DownloadStreamLock& operator=(const DownloadStreamLock&) = delete;

private:
    WWW& m_Download;
};
} // namespace

uint32_t EstimateDownloadSize(uint64_t received, float progress)
{
    // A progress of 0 (or a broken one) would divide by zero.
    if (!(progress > 0.0f))
        return uint32_t(std::min<uint64_t>(received, 0xFFFFFFFFu));
    // 40000 bytes at a progress of 0.25 give 40000 * 4 = 160000.
    const double estimate = double(received) * (1.0 / double(progress));
    // Tested before the cast, because converting a double outside the 32-bit range is undefined.
    if (!(estimate < 4294967295.0))
        return 0xFFFFFFFFu;
    return uint32_t(estimate);
}

int DownloadStreamOpen(const char* name, int, unsigned* fileSize, void** handle, void** userData)
{
    WWW* download = reinterpret_cast<WWW*>(const_cast<char*>(name));
    if (download == nullptr)
        return AudioKit::ERR_INVALID_PARAM;
    DownloadStreamLock lock(*download);
    const size_t received = download->GetSize();
    if (received == 0)
        return AudioKit::ERR_NOTREADY;
    auto* record = new DownloadReadPosition();
    record->download = download;
    record->estimatedSize = EstimateDownloadSize(received, download->GetProgress());
    if (fileSize != nullptr)
        *fileSize = record->estimatedSize;
    if (handle != nullptr)
        *handle = download;
    // A caller that takes no user data could never pass the record to Close, so it is freed here.
    if (userData != nullptr)
        *userData = record;
    else
        delete record;
    return AudioKit::OK;
}

int DownloadStreamClose(void* handle, void* userData)
{
    if (handle == nullptr)
        return AudioKit::ERR_INVALID_PARAM;
    delete static_cast<DownloadReadPosition*>(userData);
    return AudioKit::OK;
}

int DownloadStreamRead(void* handle, void* buffer, unsigned size, unsigned* read, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return AudioKit::ERR_INVALID_PARAM;
    auto* download = static_cast<WWW*>(handle);
    auto* record = static_cast<DownloadReadPosition*>(userData);
    DownloadStreamLock lock(*download);
    const size_t received = download->GetSize();
    // Keeps the unsigned subtraction below from wrapping when the download holds fewer bytes than
    // the position.
    if (record->position > received)
        return AudioKit::ERR_NOTREADY;
    const unsigned count = unsigned(std::min<uint64_t>(received - record->position, size));
    if (count > 0)
        std::memcpy(buffer, download->GetData() + record->position, count);
    if (read != nullptr)
        *read = count;
    record->position += count;
    // A short read reports end of file even when it delivered bytes: size 4096 at position 39000
    // of 40000 copies 1000. The position still advances, so a later read goes on if more has
    // arrived.
    return count < size ? AudioKit::ERR_FILE_EOF : AudioKit::OK;
}

int DownloadStreamSeek(void* handle, unsigned position, void* userData)
{
    if (handle == nullptr || userData == nullptr)
        return AudioKit::ERR_INVALID_PARAM;
    auto* download = static_cast<WWW*>(handle);
    auto* record = static_cast<DownloadReadPosition*>(userData);
    DownloadStreamLock lock(*download);
    // A position equal to the received size is accepted; a read there delivers nothing until more
    // bytes come.
    if (position > download->GetSize() || position > record->estimatedSize)
        return AudioKit::ERR_FILE_COULDNOTSEEK;
    record->position = position;
    return AudioKit::OK;
}
