/*
 * Drives the raw upload handler and the in-memory download handler on a single thread, making the
 * calls a transport would make, with no request or network behind them. Each test starts with a
 * handler whose reference count is 1, feeds or reads it, checks what it reports, and gives up the
 * last reference with Release. Together they pin down short reads, the download limit, the
 * reservation of an announced length, and progress that never falls.
 */
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebRequestHandlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(UploadHandlerRaw, ReadsItsCopyInPiecesAndRewinds)
{
    const char text[] = "0123456789";
    // Length 10 leaves out the literal's closing zero byte.
    UploadHandlerRaw* upload = QUELT_NEW(UploadHandlerRaw, kMemWebRequest)(text, 10);
    EXPECT_EQ(upload->GetRemainingSize(), 10u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 0.0f);
    char buffer[8];
    EXPECT_EQ(upload->Read(buffer, 1, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Asks for 2 * 4 = 8 bytes with 4 of the 10 gone, so the read is cut to the 6 that are left.
    EXPECT_EQ(upload->Read(buffer, 2, 4), 6u);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(upload->Read(buffer, 1, 8), 0u) << "the end reads as 0";
    EXPECT_EQ(upload->GetRemainingSize(), 0u);
    EXPECT_EQ(upload->GetBytesSent(), 10u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 1.0f);
    upload->Rewind();
    EXPECT_EQ(upload->GetRemainingSize(), 10u);
    upload->Release();
}

TEST(UploadHandlerRaw, WithoutPayloadReadsAbortAndReportsDone)
{
    UploadHandlerRaw* upload = QUELT_NEW(UploadHandlerRaw, kMemWebRequest)(nullptr, 0);
    char buffer[4];
    // A body without bytes gives kReadAbort on the first Read, not the 0 that marks the end of a
    // body that had some.
    EXPECT_EQ(upload->Read(buffer, 1, 4), UploadHandler::kReadAbort);
    EXPECT_EQ(upload->GetRemainingSize(), 0u);
    EXPECT_FLOAT_EQ(upload->GetProgress(), 1.0f);
    EXPECT_EQ(upload->GetData(), nullptr);
    upload->Release();
}

TEST(DownloadHandlerBuffer, ProgressFollowsTheReservation)
{
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 0.5f) << "no length known yet";
    buffer->ReceiveContentLength(1000);
    // An ASSERT, because the expected ratio below divides by this length.
    ASSERT_GE(buffer->GetContentLength(), 1000u);
    const std::string half(500, 'x');
    EXPECT_EQ(buffer->ReceiveData(half.data(), half.size()), 500u);
    EXPECT_FLOAT_EQ(buffer->GetProgress(), float(500.0 / double(buffer->GetContentLength())));
    EXPECT_EQ(buffer->GetReceivedBytes(), 500u);
    EXPECT_FALSE(buffer->IsDone());
    buffer->CompleteContent();
    EXPECT_TRUE(buffer->IsDone());
    // Done outranks the ratio: 500 of the announced 1000 bytes came, yet progress is 1.
    EXPECT_FLOAT_EQ(buffer->GetProgress(), 1.0f);
    EXPECT_EQ(buffer->GetText(), half);
    buffer->Release();
}

TEST(DownloadHandlerBuffer, ALengthPastTheLimitIsRefusedBeforeAnythingIsAllocated)
{
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    // 2^40 bytes is 1 TiB; the test relies on the limit in force being lower.
    buffer->ReceiveContentLength(uint64_t(1) << 40);
    EXPECT_EQ(buffer->GetReceiveError(), kWebErrorBodyTooLarge);
    EXPECT_EQ(buffer->GetContentLength(), 0u);
    EXPECT_EQ(buffer->ReceiveData("abc", 3), 0u) << "the transfer stops";
    EXPECT_EQ(buffer->GetDataSize(), 0u);
    buffer->Release();
}

TEST(DownloadHandlerBuffer, AnAnnouncedLengthIsReservedWholeAndFilledWithoutRegrowth)
{
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    const size_t length = 40u << 20;
    buffer->ReceiveContentLength(length);
    const std::string piece(16 * 1024, 'z');
    buffer->ReceiveData(piece.data(), piece.size());
    // Taken after the first piece, because GetData is null while the array is empty.
    const uint8_t* first = buffer->GetData();
    float last = buffer->GetProgress();
    // 40 MiB in pieces of 16 KiB makes 2560 pieces; one is already in, so the loop adds 2559 and
    // ends exactly on the announced length.
    for (size_t sent = piece.size(); sent < length; sent += piece.size())
    {
        ASSERT_EQ(buffer->ReceiveData(piece.data(), piece.size()), piece.size());
        const float progress = buffer->GetProgress();
        ASSERT_GE(progress, last) << "at " << sent;
        last = progress;
    }
    EXPECT_EQ(buffer->GetData(), first) << "the array never moved";
    EXPECT_FLOAT_EQ(last, 1.0f);
    buffer->Release();
}

TEST(DownloadHandlerBuffer, ProgressWithoutALengthNeverGoesBack)
{
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    const std::string piece(100 * 1000, 'q');
    float last = buffer->GetProgress();
    for (int i = 0; i < 100; ++i)
    {
        buffer->ReceiveData(piece.data(), piece.size());
        // Without an announced length the content length is the array's capacity, so size over
        // capacity would drop at a regrowth; the reported value has to hold instead.
        const float progress = buffer->GetProgress();
        ASSERT_GE(progress, last) << "piece " << i;
        last = progress;
    }
    EXPECT_EQ(buffer->GetDataSize(), 100u * piece.size());
    buffer->Release();
}

TEST(DownloadHandlerBuffer, ABodyGrowingPastTheLimitIsDropped)
{
    SetWebBodyLimit(10000);
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    const std::string part(1000, 'y');
    size_t taken = 0;
    for (int i = 0; i < 11; ++i)
        taken += buffer->ReceiveData(part.data(), part.size());
    // Ten parts of 1000 fill the limit exactly and are taken; the eleventh returns 0 and drops
    // what was stored.
    EXPECT_EQ(taken, 10000u);
    EXPECT_EQ(buffer->GetReceiveError(), kWebErrorBodyTooLarge);
    EXPECT_EQ(buffer->GetDataSize(), 0u);
    // The limit is not the handler's own, so it is set again here rather than left at 10000 for
    // later tests.
    SetWebBodyLimit(0);
    buffer->Release();
}

TEST(DownloadHandlerBuffer, IsSharedByReferenceCount)
{
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    // The count goes from 1 to 2, so the first Release leaves the body readable.
    buffer->Retain();
    buffer->ReceiveData("ab", 2);
    buffer->Release();
    EXPECT_EQ(buffer->GetText(), "ab") << "one holder is left";
    buffer->Release();
}
