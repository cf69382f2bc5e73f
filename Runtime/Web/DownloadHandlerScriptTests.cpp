// The script handler's hand-over: the request's worker writes the queue on a
// std::thread of its own here, the test thread pumps it as the frame hook.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Web/DownloadHandlerScript.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Keeps the pieces apart rather than joined, so a test can check where each cut fell. The tests
// read the sink only before they release the handler.
struct RecordingSink : DownloadScriptSink
{
    std::vector<std::string> pieces;
    std::vector<int> lengths;
    int completes = 0;
    int refuseAfter = -1;
    bool ReceiveData(const uint8_t* bytes, int length) override
    {
        pieces.emplace_back(reinterpret_cast<const char*>(bytes), size_t(length));
        // The piece is stored before the count is compared. With refuseAfter 1 the first piece
        // gives 1 <= 1 and true, the second 2 <= 1 and false, so a refused piece is in the list
        // too.
        return refuseAfter < 0 || int(pieces.size()) <= refuseAfter;
    }
    bool ReceiveContentLength(int length) override
    {
        lengths.push_back(length);
        return true;
    }
    void CompleteContent() override { ++completes; }
    float GetProgress() override { return 7.0f; }
};
} // namespace

TEST(DownloadHandlerScript, APreallocatedBufferOfFiveCutsAThirteenByteRecordIntoFiveFiveAndThree)
{
    RecordingSink* sink = new RecordingSink;
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(sink);
    handler->SetPreallocatedLength(5);
    handler->ReceiveContentLength(15);
    EXPECT_EQ(handler->ReceiveData("abcdefghijklm", 13), 13u);
    EXPECT_EQ(handler->ReceiveData("no", 2), 2u);
    EXPECT_TRUE(handler->HasUnprocessedData());
    handler->CompleteContent();
    EXPECT_TRUE(handler->Pump()) << "all data, then the completion";
    // "klm" leaves two bytes of the five free and "no" would fit, yet it comes as a piece of its
    // own: a piece never joins two receives.
    const std::vector<std::string> expected = {"abcde", "fghij", "klm", "no"};
    EXPECT_EQ(sink->pieces, expected) << "the next record starts at the right place";
    EXPECT_EQ(sink->lengths, std::vector<int>{15});
    EXPECT_EQ(sink->completes, 1);
    EXPECT_EQ(handler->GetReceivedBytes(), 15u);
    EXPECT_FLOAT_EQ(handler->GetProgress(), 1.0f) << "clamped";
    handler->Release();
}

TEST(DownloadHandlerScript, AFullQueueSlowsTheWriterAndFalseStopsIt)
{
    RecordingSink* sink = new RecordingSink;
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(sink);
    const std::string chunk(size_t(1) << 20, 'x');
    // The division rounds down, so four more chunks of 1 MiB exceed kMaxQueuedBytes whatever its
    // value.
    const size_t chunks = DownloadHandlerScript::kMaxQueuedBytes / chunk.size() + 4;
    // A plain integer is enough: only the worker writes it, and the test reads it after join().
    size_t accepted = 0;
    std::thread worker(
        [&]
        {
            // More than the queue holds: the writer waits for the pump.
            for (size_t i = 0; i < chunks; ++i)
                accepted += handler->ReceiveData(chunk.data(), chunk.size());
            handler->CompleteContent();
        });
    // The pump loop has to come before join(): the worker cannot finish until this thread makes
    // room, so joining first would wait for ever.
    while (!handler->Pump())
        std::this_thread::yield();
    worker.join();
    EXPECT_EQ(accepted, chunks * chunk.size());
    size_t delivered = 0;
    for (const std::string& piece : sink->pieces)
        delivered += piece.size();
    EXPECT_EQ(delivered, accepted);
    EXPECT_EQ(sink->completes, 1);
    handler->Release();

    RecordingSink* refusing = new RecordingSink;
    refusing->refuseAfter = 1;
    DownloadHandlerScript* stopped = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(refusing);
    stopped->ReceiveData("one", 3);
    stopped->ReceiveData("two", 3);
    // Both records were queued before this pump. The sink takes "one" and refuses "two", which
    // ends the handler without a CompleteContent call.
    EXPECT_TRUE(stopped->Pump()) << "a false from the script finishes it";
    EXPECT_TRUE(stopped->IsStopped());
    EXPECT_EQ(stopped->ReceiveData("three", 5), 0u) << "and the transfer stops";
    EXPECT_EQ(refusing->completes, 0);
    stopped->Release();
}

TEST(DownloadHandlerScript, StoppingWakesAWriterThatWaitsForRoom)
{
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(new RecordingSink);
    const std::string chunk(size_t(1) << 20, 'y');
    const size_t chunks = DownloadHandlerScript::kMaxQueuedBytes / chunk.size() + 4;
    size_t accepted = 0;
    std::thread worker(
        [&]
        {
            for (size_t i = 0; i < chunks; ++i)
                accepted += handler->ReceiveData(chunk.data(), chunk.size());
        });
    // Stop() must not come before the first chunk is in. Whether the worker already waits or still
    // writes does not matter, since without a pump it can never place all its chunks.
    while (handler->HasUnprocessedData() == false)
        std::this_thread::yield();
    handler->Stop();
    worker.join();
    // Only an upper bound can be checked, because the number of chunks taken depends on when
    // Stop() came.
    EXPECT_LT(accepted, chunks * chunk.size());
    handler->Release();
}

// One pump hands the script everything that has arrived, in pieces of its
// buffer: a frame is no limit on how much reaches it.
TEST(DownloadHandlerScript, OnePumpDeliversAllThatArrivedInPiecesOfTheBuffer)
{
    RecordingSink* sink = new RecordingSink;
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(sink);
    handler->SetPreallocatedLength(4096);
    const std::string chunk(100000, 'z');
    // These 4,000,000 bytes are written on the thread that also pumps, so they must fit below
    // kMaxQueuedBytes; otherwise ReceiveData would wait for a pump that cannot come.
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(handler->ReceiveData(chunk.data(), chunk.size()), chunk.size());
    // False although everything was delivered: the pump reports the end only after
    // CompleteContent, as the second pump below shows.
    EXPECT_FALSE(handler->Pump());
    EXPECT_FALSE(handler->HasUnprocessedData());
    EXPECT_EQ(handler->GetReceivedBytes(), 40u * chunk.size());
    // Each receive in pieces of the buffer: 24 whole ones and 1696 bytes.
    ASSERT_EQ(sink->pieces.size(), 40u * 25);
    EXPECT_EQ(sink->pieces[0].size(), 4096u);
    EXPECT_EQ(sink->pieces[24].size(), 100000u - 24 * 4096);
    handler->CompleteContent();
    EXPECT_TRUE(handler->Pump());
    EXPECT_EQ(sink->completes, 1);
    handler->Release();
}
