#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Core/SanitizerBuild.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Storage/Async/AutoResetEvent.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
class AsyncReadManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateAsyncReadManager(); }
    void TearDown() override { DestroyAsyncReadManager(); }

    std::string MakeFile(const std::string& name, const std::string& text)
    {
        const std::string path = m_Folder / name;
        TestFolder::WriteText(path, text);
        return path;
    }

    // Queues a read and waits for it; returns the status.
    int ReadNow(const std::string& path, uint64_t offset, uint64_t size, std::string& out)
    {
        out.assign(size_t(size), '\0');
        AutoResetEvent event;
        AsyncReadCommand request;
        request.path = path.c_str();
        request.buffer = &out[0];
        request.size = size;
        request.offset = offset;
        request.event = &event;
        GetAsyncReadManager()->QueueRequest(request);
        WaitForAsyncRead(request);
        return request.status;
    }

    std::vector<std::string> CachedPaths()
    {
        std::vector<std::string> paths;
        for (int i = 0; i < AsyncReadManager::kCachedFileCount; ++i)
            paths.push_back(GetAsyncReadManager()->GetCachedPath(i).c_str());
        return paths;
    }

    TestFolder m_Folder;
};

TEST_F(AsyncReadManagerTest, TheThreadIsNamedAndReadsARange)
{
    EXPECT_STREQ("AsyncReadManager", GetAsyncReadManager()->GetThread().GetName());
    const std::string path = MakeFile("a.bin", "0123456789");
    std::string bytes;
    EXPECT_EQ(kAsyncReadDone, ReadNow(path, 3, 4, bytes));
    EXPECT_EQ("3456", bytes);
}

TEST_F(AsyncReadManagerTest, ManyRequestsAreServedInTheOrderQueued)
{
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text += char('a' + i % 26);
    const std::string path = MakeFile("order.bin", text);

    const int kCount = 300;
    std::vector<std::unique_ptr<AsyncReadCommand>> requests;
    std::vector<char> bytes(kCount);
    for (int i = 0; i < kCount; ++i)
    {
        requests.emplace_back(new AsyncReadCommand);
        AsyncReadCommand& r = *requests.back();
        r.path = path.c_str();
        r.buffer = &bytes[i];
        r.size = 1;
        r.offset = uint64_t(i * 13 % 4096);
        // One that fails in the middle must not stop or reorder the rest.
        if (i == 150)
            r.offset = 5000;
    }
    for (auto& r : requests)
        GetAsyncReadManager()->QueueRequest(*r);

    // Looking from the last request to the first: once a later request is
    // seen finished, every earlier one (looked at afterwards) must be too.
    for (bool allDone = false; !allDone;)
    {
        allDone = true;
        int laterDone = -1;
        for (int i = kCount - 1; i >= 0; --i)
        {
            if (requests[i]->status != kAsyncReadQueued)
            {
                if (laterDone < 0)
                    laterDone = i;
                continue;
            }
            allDone = false;
            ASSERT_LT(laterDone, 0) << "request " << laterDone << " finished before " << i;
        }
    }
    for (int i = 0; i < kCount; ++i)
    {
        if (i == 150)
        {
            EXPECT_EQ(kAsyncReadFailed, requests[i]->status.load());
            continue;
        }
        EXPECT_EQ(kAsyncReadDone, requests[i]->status.load()) << i;
        EXPECT_EQ(text[size_t(i * 13 % 4096)], bytes[i]) << i;
    }
}

TEST_F(AsyncReadManagerTest, FilesStayOpenUntilASixthPathEvictsTheLeastRecentlyUsed)
{
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i)
        paths.push_back(MakeFile("f" + std::to_string(i), "file" + std::to_string(i)));

    std::string bytes;
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(kAsyncReadDone, ReadNow(paths[i], 0, 5, bytes));
    ASSERT_EQ(kAsyncReadDone, ReadNow(paths[0], 0, 5, bytes)) << "the same file twice reuses its slot";
    EXPECT_EQ((std::vector<std::string>{paths[0], paths[1], paths[2], paths[3], paths[4]}), CachedPaths());

    // The kept file is read even after its name is gone from the disk.
    ASSERT_EQ(0, unlink(paths[0].c_str()));
    EXPECT_EQ(kAsyncReadDone, ReadNow(paths[0], 0, 5, bytes));
    EXPECT_EQ("file0", bytes);

    // The sixth path takes the slot of f1, the least recently used.
    ASSERT_EQ(kAsyncReadDone, ReadNow(paths[5], 0, 5, bytes));
    EXPECT_EQ((std::vector<std::string>{paths[0], paths[5], paths[2], paths[3], paths[4]}), CachedPaths());

    // Four more paths push f0 out; then it is opened again and is missing.
    for (int i = 1; i <= 4; ++i)
        ASSERT_EQ(kAsyncReadDone, ReadNow(paths[i], 0, 5, bytes));
    LogCapture log;
    EXPECT_EQ(kAsyncReadFailed, ReadNow(paths[0], 0, 5, bytes));
    EXPECT_TRUE(log.Contains("Could not open file " + paths[0] + " for read"));
}

TEST_F(AsyncReadManagerTest, AShortReadFailsWithTheBytesItGot)
{
    const std::string path = MakeFile("short.bin", "abcdef");
    std::string bytes;
    EXPECT_EQ(kAsyncReadFailed, ReadNow(path, 4, 10, bytes));
    EXPECT_EQ("ef", bytes.substr(0, 2));
    EXPECT_EQ(kAsyncReadFailed, ReadNow(path, 6, 1, bytes)) << "at the end";
    EXPECT_EQ(kAsyncReadDone, ReadNow(path, 0, 6, bytes)) << "exactly to the end";
}

TEST_F(AsyncReadManagerTest, AMissingFileFailsAndLogsAndLeavesTheSlotFree)
{
    LogCapture log;
    std::string bytes;
    const std::string path = m_Folder / "missing.bin";
    EXPECT_EQ(kAsyncReadFailed, ReadNow(path, 0, 1, bytes));
    EXPECT_TRUE(log.Contains("Could not open file " + path + " for read"));
    EXPECT_EQ(std::vector<std::string>(5), CachedPaths());
}

TEST_F(AsyncReadManagerTest, CloseRequestsEmptyTheCache)
{
    const std::string a = MakeFile("a", "aaaa"), b = MakeFile("b", "bbbb");
    std::string bytes;
    ASSERT_EQ(kAsyncReadDone, ReadNow(a, 0, 4, bytes));
    ASSERT_EQ(kAsyncReadDone, ReadNow(b, 0, 4, bytes));

    CloseCachedFile(a.c_str());
    EXPECT_EQ((std::vector<std::string>{"", b, "", "", ""}), CachedPaths());
    CloseCachedFile((m_Folder / "never-read").c_str()); // not cached: still finishes

    AutoResetEvent event;
    AsyncReadCommand all;
    all.kind = kAsyncReadCloseAll;
    all.event = &event;
    GetAsyncReadManager()->QueueRequest(all);
    WaitForAsyncRead(all);
    EXPECT_EQ(kAsyncReadDone, all.status.load());
    EXPECT_EQ(std::vector<std::string>(5), CachedPaths());

    AsyncReadCommand unknown;
    unknown.kind = 7;
    unknown.event = &event;
    GetAsyncReadManager()->QueueRequest(unknown);
    WaitForAsyncRead(unknown);
    EXPECT_EQ(kAsyncReadFailed, unknown.status.load());
}

TEST_F(AsyncReadManagerTest, WaitingReturnsAtOnceForRequestsNotQueued)
{
    AsyncReadCommand prepared; // never queued, no event
    WaitForAsyncRead(prepared);
    EXPECT_EQ(kAsyncReadNotQueued, prepared.status.load());

    const std::string path = MakeFile("done.bin", "xy");
    char two[2];
    AutoResetEvent event;
    AsyncReadCommand request;
    request.path = path.c_str();
    request.buffer = two;
    request.size = 0;
    request.event = &event;
    GetAsyncReadManager()->QueueRequest(request);
    WaitForAsyncRead(request);
    WaitForAsyncRead(request); // finished: no second wait on the event
    EXPECT_EQ(kAsyncReadDone, request.status.load());

    // Without an event the wait still ends.
    AsyncReadCommand polled;
    polled.path = path.c_str();
    polled.buffer = two;
    polled.size = 2;
    GetAsyncReadManager()->QueueRequest(polled);
    WaitForAsyncRead(polled);
    EXPECT_EQ(kAsyncReadDone, polled.status.load());
}
TEST_F(AsyncReadManagerTest, WaitsThatOutlastTheSpinsEndOnTheEventOrThePoll)
{
    // A read of 16 MiB keeps the thread busy far longer than a waiter spins.
    std::string text(size_t(16) << 20, 'x');
    text.replace(text.size() - 4, 4, "tail");
    const std::string path = MakeFile("large.bin", text);
    std::string large(text.size(), '\0');
    char small[4];
    char polledBytes[4];
    AutoResetEvent largeEvent, smallEvent;
    AsyncReadCommand first, behind, polled;
    first.path = behind.path = polled.path = path.c_str();
    first.buffer = &large[0];
    first.size = text.size();
    first.event = &largeEvent;
    behind.buffer = small;
    behind.size = polled.size = 4;
    behind.offset = polled.offset = text.size() - 4;
    behind.event = &smallEvent;
    polled.buffer = polledBytes;

    for (int round = 0; round < 3; ++round)
    {
        GetAsyncReadManager()->QueueRequest(first);
        GetAsyncReadManager()->QueueRequest(behind);
        GetAsyncReadManager()->QueueRequest(polled);
        WaitForAsyncRead(behind);
        EXPECT_EQ(kAsyncReadDone, behind.status.load());
        EXPECT_EQ(kAsyncReadDone, first.status.load()) << "served in order";
        WaitForAsyncRead(polled);
        EXPECT_EQ(kAsyncReadDone, polled.status.load());
        EXPECT_EQ("tail", std::string(small, 4));
        EXPECT_EQ("tail", std::string(polledBytes, 4));
        WaitForAsyncRead(first);
        EXPECT_TRUE(large == text);

        // The thread has given up spinning and sleeps: a new request still
        // wakes it.
        Thread::Sleep(0.01);
        std::string bytes;
        EXPECT_EQ(kAsyncReadDone, ReadNow(path, 0, 2, bytes));
        EXPECT_EQ("xx", bytes);
    }
}

// A reader that parses each block before it asks for the next leaves the
// thread idle between requests: the thread's spins for the next request
// must shrink to a sliver of that time, not hold a core for the whole read.
TEST_F(AsyncReadManagerTest, SpinsBetweenRequestsFarApartUseLittleOfTheThreadsTime)
{
#if defined(QUELT_ADDRESS_SANITIZER) || defined(QUELT_THREAD_SANITIZER)
    // The sanitizers' instrumentation of each read, not the spin, fills the
    // thread's time there (28 ms for 100 reads seen): a measure of nothing.
    GTEST_SKIP() << "the thread's time measures the sanitizer";
#endif
    const std::string path = MakeFile("blocks.bin", std::string(4096, 'b'));
    const Thread::ThreadID thread = GetAsyncReadManager()->GetThread().GetThread().GetThreadID();
    ASSERT_NE(thread, 0u);
    std::string bytes;
    std::string ahead(4096, '\0');
    AutoResetEvent aheadEvent;
    AsyncReadCommand readAhead;
    readAhead.path = path.c_str();
    readAhead.buffer = &ahead[0];
    readAhead.size = ahead.size();
    readAhead.event = &aheadEvent;
    // As a block reader does: the block it needs and the next one ahead,
    // two requests served in one batch, then a pause while it parses.
    const auto step = [&]
    {
        GetAsyncReadManager()->QueueRequest(readAhead);
        const int status = ReadNow(path, 0, 4096, bytes);
        WaitForAsyncRead(readAhead);
        Thread::Sleep(0.002);
        return status;
    };
    // Enough steps for the spin to settle, then the measured ones.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(kAsyncReadDone, step());
    const double cpuBefore = Thread::GetThreadRunningTime(thread);
    const auto start = std::chrono::steady_clock::now();
    const int kRequests = 100;
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ(kAsyncReadDone, step());
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = Thread::GetThreadRunningTime(thread) - cpuBefore;
    // A full spin per gap would be at least kRequests x 0.5 ms of CPU time
    // whenever the thread gets a core; the floor's spins and the reads
    // themselves come to a few percent of the elapsed time.
    EXPECT_LT(cpu, 0.1 * elapsed) << "the read thread used " << cpu << " s of " << elapsed << " s";
    EXPECT_LT(cpu, kRequests * AsyncReadManager::kThreadSpinSeconds / 2);
}
} // namespace

TEST_F(AsyncReadManagerTest, TheAfterReadStepSeesAWholeReadOnTheThreadBeforeItIsDone)
{
    struct Seen
    {
        int calls = 0;
        std::string bytes;
        bool onThread = false;
        int statusThen = -1;
    };
    struct Case
    {
        const char* name;
        uint64_t offset, size;
        int status;
        int calls;
    };
    const Case cases[] = {
        {"a whole read", 2, 5, kAsyncReadDone, 1},
        {"a short read", 4, 10, kAsyncReadFailed, 0},
        {"past the end", 12, 1, kAsyncReadFailed, 0},
    };
    const std::string path = MakeFile("after.bin", "0123456789");
    for (const Case& c : cases)
    {
        Seen seen;
        std::string out(size_t(c.size), '\0');
        AutoResetEvent event;
        AsyncReadCommand request;
        request.path = path.c_str();
        request.buffer = &out[0];
        request.size = c.size;
        request.offset = c.offset;
        request.event = &event;
        request.afterReadContext = &seen;
        request.afterRead = [](AsyncReadCommand& read)
        {
            Seen& into = *static_cast<Seen*>(read.afterReadContext);
            ++into.calls;
            into.bytes.assign(static_cast<const char*>(read.buffer), size_t(read.size));
            into.onThread = Thread::EqualsCurrentThreadID(GetAsyncReadManager()->GetThread().GetThread().GetThreadID());
            into.statusThen = read.status.load();
        };
        GetAsyncReadManager()->QueueRequest(request);
        WaitForAsyncRead(request);
        EXPECT_EQ(request.status.load(), c.status) << c.name;
        ASSERT_EQ(seen.calls, c.calls) << c.name;
        if (c.calls == 0)
            continue;
        EXPECT_EQ(seen.bytes, "23456") << c.name;
        EXPECT_TRUE(seen.onThread) << c.name;
        EXPECT_EQ(seen.statusThen, int(kAsyncReadQueued)) << c.name;
    }
}
