// The event handler and its blocks: when blocks close, what they store,
// how stored blocks read back, and what is refused.
#include "Runtime/Web/Cloud/CloudBlockFiles.h"
#include "Runtime/Web/Cloud/CloudForTests.h"
#include "Tests/Support/LogCapture.h"

#include <algorithm>

namespace CloudEventHandlerTests
{
using namespace CloudForTests;

struct BlockRecorder : CloudBlockListener
{
    void OnBlockStarted(CloudDataBlock& block) override { started.push_back(block.name.c_str()); }
    void OnBlockReady(CloudDataBlock& block) override
    {
        std::string lines;
        for (size_t i = 0; i < block.events.size(); ++i)
            lines += std::string(block.events.Text(i)) + ";";
        ready.push_back(lines);
        names.push_back(block.name.c_str());
    }
    // Worker only, read after the worker is drained.
    std::vector<std::string> started, ready, names;
};

class CloudEventHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetCloudPlatform(&platform);
        archived = folder.path + "/ArchivedEvents";
        std::filesystem::create_directories(archived);
        scheduler.Start();
        ASSERT_TRUE(handler.Init(QueltStr(archived.c_str()), &scheduler));
        handler.SetListener(&recorder);
    }
    void TearDown() override
    {
        scheduler.Stop();
        SetCloudPlatform(nullptr);
    }
    bool Queue(const char* text, uint32_t flags = 0, const char* key = "")
    {
        CloudEvent* event = CloudEvent::Create(text, std::strlen(text), flags, QueltStr(key));
        const bool queued = handler.QueueEvent(event);
        event->Release();
        return queued;
    }
    void Drain() { scheduler.WaitForScheduledJobs(); }
    std::string Stored(const std::string& name, const char* file) const
    {
        return ReadText(archived + "/" + name + "/" + file);
    }

    TemporaryFolder folder;
    TestPlatform platform;
    std::string archived;
    CloudJobScheduler scheduler;
    CloudEventHandler handler;
    BlockRecorder recorder;
};

TEST_F(CloudEventHandlerTest, EventsAreRefusedOutsideRunningAndPaused)
{
    EXPECT_FALSE(Queue("{}"));
    ASSERT_TRUE(handler.Start(QueltStr("{\"s\":1}"), 3, 100));
    EXPECT_TRUE(Queue("{}"));
    ASSERT_TRUE(handler.Pause(false));
    EXPECT_TRUE(Queue("{}"));
    ASSERT_TRUE(handler.Stop());
    EXPECT_FALSE(Queue("{}"));
    EXPECT_FALSE(handler.Pause(false));
    EXPECT_FALSE(handler.Stop());
}

TEST_F(CloudEventHandlerTest, TheThirdEventClosesABlockOfThree)
{
    ASSERT_TRUE(handler.Start(QueltStr("{\"session\":7}"), 3, 100));
    for (const char* text : {"{\"a\":1}", "{\"a\":2}", "{\"a\":3}", "{\"a\":4}"})
        EXPECT_TRUE(Queue(text));
    Drain();
    ASSERT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(recorder.ready[0], "{\"a\":1};{\"a\":2};{\"a\":3};");
    const std::string name = recorder.names[0];
    EXPECT_EQ(Stored(name, "e"), "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n");
    EXPECT_EQ(Stored(name, "s"), "{\"session\":7}");
    EXPECT_FALSE(std::filesystem::exists(archived + "/" + name + "/g"));
    // The name is the id, a point and the header's hash.
    const QueltStr expected = BlockFolderName(std::stoull(name.substr(0, name.find('.'))), QueltStr("{\"session\":7}"));
    EXPECT_EQ(name, expected.c_str());
    EXPECT_EQ(name.size() - name.find('.'), 9u);
    // The fourth event is in the next block, still open.
    EXPECT_NE(handler.GetCurrentIndex(), CloudEventHandler::kBlockCount);
}

TEST_F(CloudEventHandlerTest, FlagsDecideWhenABlockIsStoredOrClosed)
{
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 100));
    // Flags 2 store at once and tell the listener the block's name.
    ASSERT_TRUE(Queue("{\"b\":1}", kEventFlagStoreImmediately));
    Drain();
    ASSERT_EQ(recorder.started.size(), 1u);
    EXPECT_TRUE(recorder.ready.empty());
    EXPECT_EQ(Stored(recorder.started[0], "e"), "(2){\"b\":1}\n");
    // Flags 1 close the block whatever its count; 5 is stored with its text.
    ASSERT_TRUE(Queue("{\"b\":2}", 5));
    Drain();
    ASSERT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(Stored(recorder.names[0], "e"), "(2){\"b\":1}\n(5){\"b\":2}\n");
    EXPECT_EQ(recorder.names[0], recorder.started[0]);
}

TEST_F(CloudEventHandlerTest, StoredLinesReadBackWithTheirFlags)
{
    std::filesystem::create_directories(archived + "/1.0");
    WriteText(archived + "/1.0/e", "(7)abc\n(x)abc\nplain\n\n(3)\n(12)(9)x\ntail without feed");
    WriteText(archived + "/1.0/s", "{\"h\":1}");
    WriteText(archived + "/1.0/g", "key");
    CloudDataBlock block;
    block.folder = QueltStr(archived.c_str());
    // A buffer smaller than the lines, so that lines span chunks.
    char buffer[4];
    ASSERT_TRUE(block.Load(QueltStr("1.0"), buffer, sizeof(buffer)));
    const struct
    {
        uint32_t flags;
        const char* text;
    } expected[] = {{7, "abc"}, {0, "(x)abc"}, {0, "plain"}, {3, ""}, {12, "(9)x"}};
    ASSERT_EQ(block.events.size(), std::size(expected));
    for (size_t i = 0; i < block.events.size(); ++i)
    {
        EXPECT_EQ(block.events.Flags(i), expected[i].flags) << i;
        EXPECT_EQ(block.events.Text(i), expected[i].text) << i;
    }
    EXPECT_EQ(block.header, "{\"h\":1}");
    EXPECT_EQ(block.key, "key");
    EXPECT_FALSE(block.dirty);
}

TEST_F(CloudEventHandlerTest, AnEventWithALineFeedIsRefused)
{
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 100));
    LogCapture log;
    EXPECT_FALSE(Queue("{\"a\":\n1}"));
    EXPECT_TRUE(log.Contains("line feed"));
    EXPECT_EQ(handler.GetPendingEvents(), 0);
}

TEST_F(CloudEventHandlerTest, RewritingWithFewerEventsLeavesNoStaleLines)
{
    CloudDataBlock block;
    block.folder = QueltStr(archived.c_str());
    block.header = "{}";
    for (const char* text : {"{\"long\":\"aaaaaaaaaaaaaaaa\"}", "{\"b\":2}", "{\"c\":3}"})
        block.AppendEvent(text, 0);
    ASSERT_TRUE(block.Write());
    const std::string name = block.name.c_str();
    block.RemoveFirstEvents(2);
    EXPECT_TRUE(block.dirty);
    ASSERT_TRUE(block.Write());
    EXPECT_EQ(Stored(name, "e"), "{\"c\":3}\n");
    block.Reset();
}

TEST(CloudBlockEvents, TextsFlagsAndLinesStayExactAcrossRemovals)
{
    const struct
    {
        const char* text;
        uint32_t flags;
        const char* line;
    } rows[] = {{"{\"a\":1}", 0, "{\"a\":1}\n"},           {"", 3, "(3)\n"}, {"(x)abc", 0, "(x)abc\n"},
                {"abc", 4294967295u, "(4294967295)abc\n"}, {"", 0, "\n"},    {"{\"z\":2}", 5, "(5){\"z\":2}\n"}};
    CloudBlockEvents events;
    for (int round = 0; round < 2; ++round)
    {
        std::string all;
        for (const auto& row : rows)
        {
            events.Append(row.text, row.flags);
            all += row.line;
        }
        ASSERT_EQ(events.size(), std::size(rows));
        EXPECT_EQ(events.Lines(), all);
        for (size_t removed = 0; removed < std::size(rows); ++removed)
        {
            std::string rest;
            for (size_t i = removed; i < std::size(rows); ++i)
            {
                EXPECT_EQ(events.Text(i - removed), rows[i].text) << removed << " " << i;
                EXPECT_EQ(events.Flags(i - removed), rows[i].flags) << removed << " " << i;
                rest += rows[i].line;
            }
            EXPECT_EQ(events.Lines(), rest) << removed;
            events.RemoveFirst(1);
        }
        EXPECT_TRUE(events.empty());
        EXPECT_TRUE(events.Lines().empty());
        // Removing more than is held empties it; it fills again from scratch.
        events.Append("x", 0);
        events.RemoveFirst(10);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(CloudEventHandlerTest, StopWithEventsPendingLetsTheLastOneCloseTheBlock)
{
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 100));
    // Hold the worker so that both events are still queued at Stop.
    std::atomic<bool> release{false};
    scheduler.Schedule([](void* data) { WaitUntil([data] { return static_cast<std::atomic<bool>*>(data)->load(); }); },
                       &release);
    ASSERT_TRUE(Queue("{\"p\":1}"));
    ASSERT_TRUE(Queue("{\"p\":2}"));
    ASSERT_TRUE(handler.Stop());
    release.store(true);
    Drain();
    // Stopped: written and freed, not handed on.
    EXPECT_TRUE(recorder.ready.empty());
    EXPECT_EQ(handler.GetCurrentIndex(), CloudEventHandler::kBlockCount);
    std::vector<std::string> stored;
    for (const auto& entry : std::filesystem::directory_iterator(archived))
        stored.push_back(ReadText(entry.path().string() + "/e"));
    EXPECT_EQ(stored, (std::vector<std::string>{"{\"p\":1}\n{\"p\":2}\n"}));
}

TEST_F(CloudEventHandlerTest, PauseKeepsTheBlockOpenAndStopsTheTimer)
{
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 5));
    ASSERT_TRUE(Queue("{\"t\":1}"));
    Drain();
    handler.Tick(); // the timer starts at the first frame after the event
    ASSERT_TRUE(handler.Pause(false));
    platform.startup.store(platform.startup.load() + 100);
    handler.Tick();
    Drain();
    EXPECT_TRUE(recorder.ready.empty());
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 5));
    // Start clears the timer; the next event arms it again.
    ASSERT_TRUE(Queue("{\"t\":2}"));
    Drain();
    handler.Tick();
    platform.startup.store(platform.startup.load() + 4.9);
    handler.Tick();
    Drain();
    EXPECT_TRUE(recorder.ready.empty());
    platform.startup.store(platform.startup.load() + 0.2);
    handler.Tick();
    Drain();
    ASSERT_EQ(recorder.ready.size(), 1u);
    EXPECT_EQ(recorder.ready[0], "{\"t\":1};{\"t\":2};");
}

TEST_F(CloudEventHandlerTest, PauseWithFlushClosesTheCurrentBlock)
{
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 10, 100));
    ASSERT_TRUE(Queue("{\"f\":1}"));
    ASSERT_TRUE(handler.Pause(true));
    Drain();
    ASSERT_EQ(recorder.ready.size(), 1u);
}

// A listener that keeps every block it is given.
struct KeepingRecorder : BlockRecorder
{
    void OnBlockReady(CloudDataBlock& block) override
    {
        block.inDispatch = true;
        BlockRecorder::OnBlockReady(block);
    }
};

TEST_F(CloudEventHandlerTest, WithFourBlocksBusyANewEventIsDroppedAndLogged)
{
    KeepingRecorder keeping;
    handler.SetListener(&keeping);
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 1, 100));
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Queue("{}"));
    Drain();
    EXPECT_EQ(keeping.ready.size(), 4u);
    LogCapture log;
    ASSERT_TRUE(Queue("{\"fifth\":1}"));
    Drain();
    EXPECT_EQ(keeping.ready.size(), 4u);
    EXPECT_EQ(handler.GetDroppedEvents(), 1u);
    EXPECT_TRUE(log.Contains("dropped"));
    for (int i = 0; i < CloudEventHandler::kBlockCount; ++i)
        handler.GetBlock(i).Reset();
}

TEST_F(CloudEventHandlerTest, DeleteFolderReportsFilesThatStay)
{
    CloudDataBlock block;
    block.folder = QueltStr(archived.c_str());
    WriteText(archived + "/9.0/e", "{}\n");
    WriteText(archived + "/9.0/s", "{}");
    platform.RefuseDeletion("9.0");
    platform.RefuseDeletion("e");
    platform.MarkLocked("e");
    // The folder stays, though its session file goes.
    EXPECT_FALSE(block.DeleteFolder(QueltStr("9.0")));
    EXPECT_TRUE(block.folderLocked);
    EXPECT_FALSE(block.eventsFileDeleted);
    EXPECT_TRUE(block.eventsFileLocked);
    EXPECT_TRUE(block.sessionFileDeleted);
    EXPECT_FALSE(block.sessionFileLocked);
    // A file that could not be deleted is left exactly as it was.
    EXPECT_EQ(ReadText(archived + "/9.0/e"), "{}\n");
    platform.RefuseDeletion("s");
    platform.AllowDeletion();
    EXPECT_TRUE(block.DeleteFolder(QueltStr("9.0")));
    EXPECT_FALSE(std::filesystem::exists(archived + "/9.0"));
}

TEST_F(CloudEventHandlerTest, DeleteFolderFailsWhenTheFirstDeletionFailsEvenIfBothFilesGo)
{
    CloudDataBlock block;
    block.folder = QueltStr(archived.c_str());
    WriteText(archived + "/8.0/e", "{}\n");
    WriteText(archived + "/8.0/s", "{}");
    platform.RefuseDeletion("8.0");
    EXPECT_FALSE(block.DeleteFolder(QueltStr("8.0")));
    EXPECT_TRUE(block.eventsFileDeleted);
    EXPECT_TRUE(block.sessionFileDeleted);
}

TEST_F(CloudEventHandlerTest, BadStoredBlocksAreErrorsNotCrashes)
{
    CloudDataBlock block;
    block.folder = QueltStr(archived.c_str());
    char buffer[2048];
    // An events file that is a link is not read, nor is its target touched.
    WriteText(folder.path + "/outside", "{\"secret\":1}\n");
    std::filesystem::create_directories(archived + "/link.0");
    std::filesystem::create_symlink(folder.path + "/outside", archived + "/link.0/e");
    EXPECT_FALSE(block.Load(QueltStr("link.0"), buffer, sizeof(buffer)));
    EXPECT_TRUE(block.events.empty());
    // An empty block, a folder where "e" should be, a missing block.
    std::filesystem::create_directories(archived + "/empty.0");
    WriteText(archived + "/empty.0/e", "");
    EXPECT_FALSE(block.Load(QueltStr("empty.0"), buffer, sizeof(buffer)));
    std::filesystem::create_directories(archived + "/dir.0/e");
    EXPECT_FALSE(block.Load(QueltStr("dir.0"), buffer, sizeof(buffer)));
    EXPECT_FALSE(block.Load(QueltStr("missing.0"), buffer, sizeof(buffer)));
    EXPECT_FALSE(block.Load(QueltStr("missing.0"), nullptr, 0));
    // A huge events file is refused before anything is read.
    std::filesystem::create_directories(archived + "/huge.0");
    {
        std::ofstream huge(archived + "/huge.0/e", std::ios::binary);
        huge.seekp((65ll << 20) - 1);
        huge.put('\n');
    }
    LogCapture log;
    EXPECT_FALSE(block.Load(QueltStr("huge.0"), buffer, sizeof(buffer)));
    EXPECT_TRUE(log.Contains("too large"));
    // A truncated last line is dropped; the rest reads.
    std::filesystem::create_directories(archived + "/cut.0");
    WriteText(archived + "/cut.0/e", "{\"a\":1}\n{\"b\":");
    EXPECT_TRUE(block.Load(QueltStr("cut.0"), buffer, sizeof(buffer)));
    EXPECT_EQ(block.events.size(), 1u);
    // A block folder that is a link is removed as a link.
    std::filesystem::create_directories(folder.path + "/target");
    WriteText(folder.path + "/target/keep", "x");
    std::filesystem::create_directory_symlink(folder.path + "/target", archived + "/linked.0");
    EXPECT_TRUE(block.DeleteFolder(QueltStr("linked.0")));
    EXPECT_EQ(ReadText(folder.path + "/target/keep"), "x");
    block.Reset();
}

TEST_F(CloudEventHandlerTest, EventsOfEverySizeAreStoredExactlyWhenTheirMemoryIsReused)
{
    // Sizes on both sides of each reused size class and beyond the largest;
    // three rounds, so that later events take memory freed by earlier ones.
    ASSERT_TRUE(handler.Start(QueltStr("{}"), 50, 100));
    std::string expected;
    int count = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t size : {0u, 1u, 7u, 20u, 63u, 64u, 65u, 200u, 447u, 448u, 449u, 600u, 5000u})
        {
            std::string text(size, char('a' + count % 26));
            text += std::to_string(count++);
            const uint32_t flags = count % 4 == 0 ? 4u : 0u;
            CloudEvent* event = CloudEvent::Create(text.data(), text.size(), flags);
            ASSERT_TRUE(handler.QueueEvent(event));
            event->Release();
            expected += (flags != 0 ? "(4)" : "") + text + "\n";
        }
    ASSERT_TRUE(handler.Stop());
    Drain();
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(archived))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string stored;
    for (const std::string& name : names)
        stored += Stored(name, "e");
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(handler.GetPendingEvents(), 0);
}

TEST_F(CloudEventHandlerTest, StopRightAfterQueueingStoresEveryEvent)
{
    // Stop races the worker adding the last events; whichever wins, the
    // block is closed and nothing stays in memory.
    for (int round = 0; round < 20; ++round)
    {
        ASSERT_TRUE(handler.Start(QueltStr("{}"), 1000, 100));
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(Queue("{\"r\":1}"));
        ASSERT_TRUE(handler.Stop());
        Drain();
        EXPECT_EQ(handler.GetCurrentIndex(), CloudEventHandler::kBlockCount) << round;
        EXPECT_EQ(handler.GetPendingEvents(), 0) << round;
    }
    size_t lines = 0;
    for (const auto& entry : std::filesystem::directory_iterator(archived))
    {
        const std::string text = ReadText(entry.path().string() + "/e");
        lines += size_t(std::count(text.begin(), text.end(), '\n'));
    }
    EXPECT_EQ(lines, 20u * 50u);
}
} // namespace CloudEventHandlerTests
