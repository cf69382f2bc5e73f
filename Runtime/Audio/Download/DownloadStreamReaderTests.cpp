#include "Runtime/Audio/Download/DownloadStreamReader.h"

#include "Compat/AudioKit/AudioKit.h"
#include "Runtime/Audio/Video/MovieForTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using namespace AudioKit;

ScriptedDownloadPtr DownloadReaderBytes(size_t bytes, float progress)
{
    ScriptedDownloadPtr download(new ScriptedDownload());
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = uint8_t(i * 7 + 3);
    download->Arrive(data.data(), data.size(), progress);
    return download;
}

const char* DownloadReaderName(WWW* download)
{
    return reinterpret_cast<const char*>(download);
}

TEST(DownloadStreamReader, OpenEstimatesTheSizeFromTheProgressAndRefusesWhatCannotOpen)
{
    struct Case
    {
        size_t received;
        float progress;
        int result;
        unsigned size;
    } cases[] = {
        {40000, 0.25f, OK, 160000},
        {40000, 1.0f, OK, 40000},
        {0, 0.5f, ERR_NOTREADY, 0},
        // A download that does not know its length reports what it has.
        {40000, 0.0f, OK, 40000},
        // An estimate beyond 32 bits is held at the largest size.
        {40000, 1e-9f, OK, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.received << " bytes at " << c.progress);
        ScriptedDownloadPtr download = DownloadReaderBytes(c.received, c.progress);
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        EXPECT_EQ(DownloadStreamOpen(DownloadReaderName(download.get()), 0, &size, &handle, &user), c.result);
        EXPECT_EQ(download->GetLockDepth(), 0);
        if (c.result != OK)
        {
            EXPECT_EQ(user, nullptr);
            continue;
        }
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(handle, download.get());
        auto* record = static_cast<DownloadReadPosition*>(user);
        EXPECT_EQ(record->position, 0u);
        EXPECT_EQ(record->download, download.get());
        EXPECT_EQ(DownloadStreamClose(handle, user), OK);
    }
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    EXPECT_EQ(DownloadStreamOpen(nullptr, 0, &size, &handle, &user), ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamClose(nullptr, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamRead(nullptr, nullptr, 4, nullptr, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(DownloadStreamSeek(nullptr, 0, nullptr), ERR_INVALID_PARAM);
}

TEST(DownloadStreamReader, ReadsAndSeeksStayWithinTheBytesReceivedSoFar)
{
    ScriptedDownloadPtr download = DownloadReaderBytes(40000, 0.25f);
    unsigned size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    ASSERT_EQ(DownloadStreamOpen(DownloadReaderName(download.get()), 0, &size, &handle, &user), OK);
    auto* record = static_cast<DownloadReadPosition*>(user);
    std::vector<uint8_t> buffer(4096, 0);
    unsigned read = 0;

    EXPECT_EQ(DownloadStreamSeek(handle, 39000, user), OK);
    EXPECT_EQ(DownloadStreamRead(handle, buffer.data(), 4096, &read, user), ERR_FILE_EOF);
    EXPECT_EQ(read, 1000u);
    EXPECT_EQ(record->position, 40000u);
    for (unsigned i = 0; i < read; ++i)
        ASSERT_EQ(buffer[i], uint8_t((39000 + i) * 7 + 3));
    // At the end of what arrived: nothing, and the end of file.
    EXPECT_EQ(DownloadStreamRead(handle, buffer.data(), 16, &read, user), ERR_FILE_EOF);
    EXPECT_EQ(read, 0u);

    // A seek beyond the bytes received is refused and keeps the position.
    EXPECT_EQ(DownloadStreamSeek(handle, 40001, user), ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(record->position, 40000u);
    EXPECT_EQ(DownloadStreamSeek(handle, 100, user), OK);
    EXPECT_EQ(DownloadStreamRead(handle, buffer.data(), 64, &read, user), OK);
    EXPECT_EQ(read, 64u);
    EXPECT_EQ(buffer[0], uint8_t(100 * 7 + 3));

    // More bytes arrive: the next read goes on into them.
    std::vector<uint8_t> more(5000, 0x42);
    download->Arrive(more.data(), more.size(), 0.3f);
    EXPECT_EQ(DownloadStreamSeek(handle, 40000, user), OK);
    EXPECT_EQ(DownloadStreamRead(handle, buffer.data(), 4096, &read, user), OK);
    EXPECT_EQ(read, 4096u);
    EXPECT_EQ(buffer[4095], 0x42);
    // Beyond the estimate made at the open the seek is refused too.
    EXPECT_EQ(DownloadStreamSeek(handle, 160001, user), ERR_FILE_COULDNOTSEEK);
    // A position past what arrived (the download restarted smaller) reads
    // nothing yet.
    record->position = 50000;
    EXPECT_EQ(DownloadStreamRead(handle, buffer.data(), 16, &read, user), ERR_NOTREADY);
    EXPECT_EQ(download->GetLockDepth(), 0);
    EXPECT_EQ(download->GetUnlockedReads(), 0);

    // Closing frees the record only; the download lives on.
    const int references = download->GetRefCount();
    EXPECT_EQ(DownloadStreamClose(handle, user), OK);
    EXPECT_EQ(download->GetRefCount(), references);
}
} // namespace
