// The cloud web services manager and its handlers: types, references,
// folders, the per-frame update, and the files a script keeps.
#include "Runtime/Web/Cloud/CloudForTests.h"
#include "Tests/Support/LogCapture.h"

#include <sys/stat.h>

namespace CloudServiceHandlerTests
{
using namespace CloudForTests;

// The empty subclass only gives these tests a suite name of their own.
class CloudServiceHandlerTest : public CloudTest
{
};

TEST_F(CloudServiceHandlerTest, OnlyAnalyticsAndEditorAnalyticsHaveHandlers)
{
    // 0 is the unknown type, -1 lies below the known range, and 3, 4 and 1000 lie above it.
    for (int type : {0, 3, -1, 4, 1000})
        EXPECT_EQ(manager->GetOrCreateServiceHandler(type), nullptr) << type;
    CloudServiceHandler* analytics = manager->GetOrCreateServiceHandler(1);
    ASSERT_NE(analytics, nullptr);
    // Two script objects of one type share the handler.
    EXPECT_EQ(manager->GetOrCreateServiceHandler(1), analytics);
    // Still 1 after two lookups: the count is the table's own reference, and a lookup adds none.
    EXPECT_EQ(analytics->GetRefCount(), 1);
    EXPECT_NE(manager->GetOrCreateServiceHandler(2), analytics);
}

TEST_F(CloudServiceHandlerTest, TheLastReleaseDestroysTheHandlerAndItsTableEntry)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    // The count goes to 2, then back through 1 to 0. The second Release spends the manager's own
    // reference while the service is still initialized, so the destructor has to shut it down and
    // clear both the table and the active list.
    handler->AddRef();
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    handler->Release();
    handler->Release();
    // A new one stands in its place.
    CloudServiceHandler* next = manager->GetOrCreateServiceHandler(1);
    ASSERT_NE(next, nullptr);
    // The address would prove nothing, since the allocator may hand out the old one again; a fresh
    // count and an empty active list do.
    EXPECT_EQ(next->GetRefCount(), 1);
    EXPECT_EQ(manager->GetActiveHandlerCount(), 0u);
}

TEST_F(CloudServiceHandlerTest, AHandlerThatOutlivesItsManagerGoesSafely)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    handler->AddRef(); // a script object's reference
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    // The manager shuts the handler down and gives back its reference, taking the count from 2 to
    // 1, so the handler itself survives.
    DestroySingleObject(manager);
    EXPECT_FALSE(handler->IsInitialized());
    EXPECT_EQ(GetCloudWebServicesManagerPtr(), nullptr);
    // The last reference goes while no manager exists; the destructor must skip the table instead
    // of reaching into the freed one.
    handler->Release();
    // A manager for the fixture to take down.
    manager = static_cast<CloudWebServicesManager*>(
        Object::Produce(ClassID(CloudWebServicesManager), 0, kMemBaseObject, kCreateObjectDefault));
    // Puts the new manager into the slot that GetCloudWebServicesManagerPtr reads.
    SetManagerInContext(ManagerContext::kCloudWebServicesManager, manager);
}

TEST_F(CloudServiceHandlerTest, InitializeBuildsTheFoldersOnceAndAgainAfterShutdown)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    EXPECT_TRUE(std::filesystem::is_directory(Archived()));
    EXPECT_EQ(std::string(handler->GetServiceFolder().c_str()), ServiceFolder());
    EXPECT_TRUE(handler->GetScheduler().IsStarted());
    // Refused because the service already runs, although the id is valid; the missing folder shows
    // that nothing was built for it.
    EXPECT_FALSE(handler->Initialize(QueltStr("other")));
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/Quelt/other"));
    EXPECT_EQ(manager->GetActiveHandlerCount(), 1u);

    EXPECT_TRUE(handler->Shutdown());
    // The second call finds nothing to shut down and says so with false.
    EXPECT_FALSE(handler->Shutdown());
    EXPECT_FALSE(handler->GetScheduler().IsStarted());
    EXPECT_EQ(manager->GetActiveHandlerCount(), 0u);
    EXPECT_TRUE(handler->Initialize(QueltStr("project")));
    EXPECT_TRUE(handler->GetScheduler().IsStarted());
    // Initialize does not start the event handler; that takes StartEventHandler.
    EXPECT_EQ(handler->GetEventHandler().GetState(), CloudEventHandler::kStopped);
}

TEST_F(CloudServiceHandlerTest, TheEarlierLayoutMovesUnlessArchivedEventsExists)
{
    WriteText(folder.path + "/Quelt/project/Cloud/Analytics/ArchivedEvents/1.00000000/e", "{}\n");
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    EXPECT_EQ(ReadText(Archived() + "/1.00000000/e"), "{}\n");
    // The earlier folder is renamed as a whole, not copied, so nothing of it remains.
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/Quelt/project/Cloud/Analytics"));
    handler->Shutdown();

    // Now ArchivedEvents exists from the first Initialize, so BuildServiceFolders returns before
    // the rename and the file stays where it is.
    WriteText(folder.path + "/Quelt/project/Cloud/Analytics/old", "x");
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    EXPECT_TRUE(std::filesystem::exists(folder.path + "/Quelt/project/Cloud/Analytics/old"));
}

TEST_F(CloudServiceHandlerTest, ProjectIdsThatWouldLeaveThePersistentFolderAreRefused)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    LogCapture log;
    // Among these, ".." and "../x" climb out, "/tmp" is absolute, and "a/b" names two folders
    // where one is required.
    for (const char* id : {"..", "../x", "/tmp", "a/b", ""})
        EXPECT_FALSE(handler->Initialize(QueltStr(id))) << id;
    EXPECT_TRUE(log.Contains("refused the project id"));
    EXPECT_FALSE(handler->IsInitialized());
}

TEST_F(CloudServiceHandlerTest, EditorAnalyticsLeavesTheActiveListAndSurvivesShutdownAll)
{
    CloudServiceHandler* editor = manager->GetOrCreateServiceHandler(2);
    CloudServiceHandler* analytics = manager->GetOrCreateServiceHandler(1);
    ASSERT_TRUE(editor->Initialize(QueltStr("project")));
    ASSERT_TRUE(analytics->Initialize(QueltStr("project")));
    EXPECT_EQ(manager->GetActiveHandlerCount(), 2u);
    // One update is enough: editor analytics answers true and is erased, analytics answers false
    // and stays, so 2 becomes 1.
    CloudWebServicesManager::UpdateAllServices();
    EXPECT_EQ(manager->GetActiveHandlerCount(), 1u);
    // Shuts down type 1 but passes over type 2, even though that one is no longer on the active
    // list: the loop runs over the table of handlers.
    CloudWebServicesManager::ShutdownAllServices();
    EXPECT_TRUE(editor->IsInitialized());
    EXPECT_FALSE(analytics->IsInitialized());
}

TEST_F(CloudServiceHandlerTest, SaveAndRestoreFollowTheirTable)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    QueltStr content("untouched");
    // Created but not initialized: every file call fails.
    EXPECT_FALSE(handler->SaveFile(QueltStr("a"), QueltStr("x")));
    EXPECT_FALSE(handler->RestoreFile(QueltStr("a"), content));
    EXPECT_FALSE(handler->RestoreFileAsync(QueltStr("a")));
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));

    // Where saved is null the save is skipped and saveResult is not looked at. The row named
    // "empty" expects a save that succeeds and a restore that fails.
    const struct
    {
        const char* name;
        const char* saved; // null: nothing saved
        bool saveResult;
        bool restoreResult;
        const char* restored;
    } rows[] = {
        {"text", "hello", true, true, "hello"},
        {"empty", "", true, false, "untouched"},
        {"missing", nullptr, false, false, "untouched"},
        {"ArchivedEvents", "x", false, false, "untouched"}, // a folder stands there
        {"../escape", "x", false, false, "untouched"},
        {"/tmp/absolute", "x", false, false, "untouched"},
        {"a\\b", "x", false, false, "untouched"},
        {"..", "x", false, false, "untouched"},
    };
    for (const auto& row : rows)
    {
        // Set again for each row, so that "untouched" after a failed restore shows that
        // RestoreFile left its output alone.
        content = "untouched";
        if (row.saved != nullptr)
        {
            EXPECT_EQ(handler->SaveFile(QueltStr(row.name), QueltStr(row.saved)), row.saveResult) << row.name;
        }
        EXPECT_EQ(handler->RestoreFile(QueltStr(row.name), content), row.restoreResult) << row.name;
        EXPECT_EQ(std::string(content.c_str()), row.restored) << row.name;
    }
    // From Quelt/project/Analytics the name "../escape" would land in Quelt/project, so that is
    // where a leak would show.
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/Quelt/project/escape"));

    // A shorter save replaces the whole file.
    ASSERT_TRUE(handler->SaveFile(QueltStr("text"), QueltStr("hi")));
    // The file held the five bytes of "hello"; writing over its start without truncating would
    // leave "hillo".
    EXPECT_EQ(ReadText(ServiceFolder() + "/text"), "hi");
    // A null pointer is accepted together with a count of 0 and leaves an empty file.
    ASSERT_TRUE(handler->SaveFile(QueltStr("text"), nullptr, 0));
    EXPECT_EQ(std::filesystem::file_size(ServiceFolder() + "/text"), 0u);
}

TEST_F(CloudServiceHandlerTest, LinksInTheServiceFolderAreNotFollowed)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    WriteText(folder.path + "/outside", "secret");
    // The name "link" is plain in itself; only what it points to lies outside the service folder.
    std::filesystem::create_symlink(folder.path + "/outside", ServiceFolder() + "/link");
    QueltStr content;
    EXPECT_FALSE(handler->RestoreFile(QueltStr("link"), content));
    EXPECT_FALSE(handler->SaveFile(QueltStr("link"), QueltStr("overwritten")));
    // Read through the real path, to show that the refused save did not write through the link
    // either.
    EXPECT_EQ(ReadText(folder.path + "/outside"), "secret");
}

TEST_F(CloudServiceHandlerTest, ShutdownStoresTheEventsOfTheBlockBeingFilled)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    // Two events neither fill a block of 10 nor wait out 1000 seconds, so only Shutdown can have
    // written them.
    ASSERT_TRUE(handler->StartEventHandler(QueltStr("{\"s\":1}"), 10, 1000));
    for (const char* text : {"{\"k\":1}", "{\"k\":2}"})
    {
        CloudEvent* event = CloudEvent::Create(text, std::strlen(text), 0);
        ASSERT_TRUE(handler->QueueEvent(event));
        // The test drops its reference at once; the queued event lives on through the event
        // handler.
        event->Release();
    }
    ASSERT_TRUE(handler->Shutdown());
    // The next start finds them on disk instead of losing them.
    std::vector<std::string> stored;
    // A stored block is a folder with the events, one per line, in "e" and the session info in
    // "s".
    for (const auto& entry : std::filesystem::directory_iterator(Archived()))
        stored.push_back(ReadText(entry.path().string() + "/e") + ReadText(entry.path().string() + "/s"));
    // A single element also shows that both events went into one block.
    EXPECT_EQ(stored, (std::vector<std::string>{"{\"k\":1}\n{\"k\":2}\n{\"s\":1}"}));
}

// The worker writes the results while the test reads them on the main thread, hence the lock.
struct RestoreRecorder : CloudServiceListener
{
    void OnFileDownloaded(const QueltStr&, const QueltStr&, bool, int) override {}
    void OnFileRestored(const QueltStr& name, const QueltStr& text, bool ok) override
    {
        std::lock_guard<std::mutex> guard(lock);
        results.push_back(std::string(name.c_str()) + "=" + text.c_str() + (ok ? ":ok" : ":failed"));
    }
    std::mutex lock;
    std::vector<std::string> results;
};

TEST_F(CloudServiceHandlerTest, RestoreFileAsyncReportsOnTheWorkerInOrder)
{
    CloudServiceHandler* handler = manager->GetOrCreateServiceHandler(1);
    RestoreRecorder recorder;
    handler->SetListener(&recorder);
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    ASSERT_TRUE(handler->SaveFile(QueltStr("one"), QueltStr("1")));
    EXPECT_TRUE(handler->RestoreFileAsync(QueltStr("one")));
    // Accepted although the file does not exist: the answer covers the scheduling, and the failure
    // arrives through the listener.
    EXPECT_TRUE(handler->RestoreFileAsync(QueltStr("none")));
    // Waits until both jobs have reported. The recorder is a local, so no job may call it after
    // the test returns.
    handler->GetScheduler().WaitForScheduledJobs();
    std::lock_guard<std::mutex> guard(recorder.lock);
    // The order matches the order of scheduling, and the failed restore comes with empty content.
    EXPECT_EQ(recorder.results, (std::vector<std::string>{"one=1:ok", "none=:failed"}));
}
} // namespace CloudServiceHandlerTests
