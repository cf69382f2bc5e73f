// The event dispatcher against a server the tests start, with the clocks
// and deletions in the tests' hands: batches, raw posts, retries, pauses,
// expiry, the sent marker, the folder being written and failed deletions.
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Web/Cloud/CloudForTests.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace CloudEventDispatcherTests
{
using namespace CloudForTests;

std::string BodyHash(const std::string& body)
{
    Hash128 hash;
    SpookyHash::Hash128(body.data(), body.size(), &hash.u64[0], &hash.u64[1]);
    return Hash128ToString(hash).c_str();
}

class CloudEventDispatcherTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        server = std::make_unique<WebTestServer>(
            [this](const WebTestServer::Request&, WebTestServer::Connection& c)
            {
                const int n = answered.fetch_add(1);
                c.Respond(n < failures.load() ? 500 : 200, "{}");
            });
        handler = manager->GetOrCreateServiceHandler(1);
        ASSERT_TRUE(handler->Initialize(QueltStr("project")));
        config.eventUrl = server->Url("/events").c_str();
    }
    void TearDown() override
    {
        handler->Shutdown();
        server.reset();
        CloudTest::TearDown();
    }
    void Store(const std::string& name, const std::string& events, const std::string& header = "{\"h\":1}")
    {
        WriteText(Archived() + "/" + name + "/e", events);
        WriteText(Archived() + "/" + name + "/s", header);
    }
    bool Pump(const std::function<bool()>& condition, int seconds = 20)
    {
        return WaitUntil(
            [&]
            {
                CloudWebServicesManager::UpdateAllServices();
                return condition();
            },
            seconds);
    }
    // Frames for a while, so that nothing that should not happen is missed.
    void PumpFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            CloudWebServicesManager::UpdateAllServices();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Archived() + "/" + name); }
    void Advance(double seconds) { platform.startup.store(platform.startup.load() + seconds); }

    std::atomic<int> answered{0};
    std::atomic<int> failures{0};
    std::unique_ptr<WebTestServer> server;
    CloudServiceHandler* handler = nullptr;
    CloudServiceConfig config;
};

TEST_F(CloudEventDispatcherTest, AStoredBlockGoesInBatchesAndIsDeletedAfterwards)
{
    Store("100.0", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n");
    config.maxEventsPerRequest = 2;
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap{{QueltStr("X-Game"), QueltStr("7")}}));
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2 && !Exists("100.0"); }));
    const std::vector<WebTestServer::Request> requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/events");
    EXPECT_EQ(requests[0].body, "{\"header\":{\"h\":1},\"events\":[{\"a\":1},{\"a\":2}]}");
    EXPECT_EQ(requests[1].body, "{\"header\":{\"h\":1},\"events\":[{\"a\":3}]}");
    EXPECT_EQ(requests[0].Header("event_count"), "2");
    EXPECT_EQ(requests[1].Header("event_count"), "1");
    for (const WebTestServer::Request& r : requests)
    {
        EXPECT_EQ(r.Header("data_retry_count"), "1");
        EXPECT_EQ(r.Header("data_block_id"), BodyHash(r.body));
        EXPECT_EQ(r.Header("expired_session_dropped"), "0");
        EXPECT_EQ(r.Header("content-type"), "application/json");
        EXPECT_EQ(r.Header("accept"), "*/*");
        EXPECT_EQ(r.Header("x-game"), "7");
    }
    EXPECT_EQ(requests[0].Header("continuous_request"), "1");
    EXPECT_EQ(requests[1].Header("continuous_request"), "2");
}

TEST_F(CloudEventDispatcherTest, RawModePostsEachEventAloneAndDropsEmptyOnes)
{
    WriteText(Archived() + "/200.0/g", "level");
    Store("200.0", "{\"r\":1}\n(4)\n{\"r\":2}\n", "");
    config.eventsKey = "";
    config.maxEventsPerRequest = 0;
    LogCapture log;
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2 && !Exists("200.0"); }));
    const std::vector<WebTestServer::Request> requests = server->Requests();
    EXPECT_EQ(requests[0].target, "/events/level");
    EXPECT_EQ(requests[0].body, "{\"r\":1}");
    EXPECT_EQ(requests[1].body, "{\"r\":2}");
    EXPECT_TRUE(log.Contains("empty cloud events"));
}

TEST_F(CloudEventDispatcherTest, FailuresWaitForTheNextDelayOfTheList)
{
    Store("300.0", "{\"x\":1}\n");
    config.retryDelays = {5, 10, 30};
    failures.store(3);
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    CloudEventDispatcher& dispatcher = handler->GetEventDispatcher();
    // Each failure moves one entry on, and stops at the last.
    for (uint32_t expected : {10u, 30u, 30u})
    {
        ASSERT_TRUE(Pump([&] { return dispatcher.GetDelay() != 0; }));
        EXPECT_EQ(dispatcher.GetDelay(), expected);
        const int before = server->RequestCount();
        Advance(expected - 0.5);
        PumpFor(30);
        EXPECT_EQ(server->RequestCount(), before);
        Advance(0.5);
        ASSERT_TRUE(Pump([&] { return server->RequestCount() == before + 1; }));
    }
    ASSERT_TRUE(Pump([&] { return !Exists("300.0"); }));
    const std::vector<WebTestServer::Request> requests = server->Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i)
    {
        EXPECT_EQ(requests[i].Header("data_retry_count"), std::to_string(i + 1));
        EXPECT_EQ(requests[i].body, requests[0].body);
        EXPECT_EQ(requests[i].Header("data_block_id"), requests[0].Header("data_block_id"));
    }
}

TEST_F(CloudEventDispatcherTest, ResetDuringAWaitTakesTheFirstDelayAndAnEmptyListWaitsSixty)
{
    Store("310.0", "{\"x\":1}\n");
    config.retryDelays = {5, 10, 30};
    failures.store(100);
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    CloudEventDispatcher& dispatcher = handler->GetEventDispatcher();
    ASSERT_TRUE(Pump([&] { return dispatcher.GetDelay() != 0; }));
    handler->ResetNetworkRetryIndex();
    EXPECT_EQ(dispatcher.GetDelay(), 5u);
    EXPECT_EQ(dispatcher.GetRetryIndex(), 0u);
    Advance(5);
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2; }));

    handler->StopEventDispatcher();
    config.retryDelays.clear();
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    // Whatever wait the last failure set ends; the next failure waits 60 s.
    Advance(100);
    ASSERT_TRUE(Pump([&] { return dispatcher.GetDelay() == 60; }));
    handler->ResetNetworkRetryIndex();
    EXPECT_EQ(dispatcher.GetDelay(), 60u);
}

TEST_F(CloudEventDispatcherTest, LongRunsOfRequestsPause)
{
    Store("320.0", "{\"c\":1}\n{\"c\":2}\n{\"c\":3}\n");
    config.maxContinuousRequests = 2;
    config.continuousRequestPause = 60;
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2 && handler->GetEventDispatcher().GetDelay() == 60; }));
    Advance(59);
    PumpFor(30);
    EXPECT_EQ(server->RequestCount(), 2);
    Advance(1);
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 3; }));
    EXPECT_EQ(server->Requests()[2].Header("continuous_request"), "1");
}

TEST_F(CloudEventDispatcherTest, OldBlocksAndSentBlocksAreDeletedUnsent)
{
    platform.wall.store(uint64_t(std::time(nullptr)));
    Store("400.0", "{\"old\":1}\n");
    Store("401.0", "{\"sent\":1}\n");
    WriteText(Archived() + "/401.0/d", "");
    Store("402.0", "{\"fresh\":1}\n");
    const timespec times[2] = {{std::time(nullptr) - 31 * 86400, 0}, {std::time(nullptr) - 31 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (Archived() + "/400.0").c_str(), times, 0), 0);
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 1 && !Exists("402.0"); }));
    EXPECT_FALSE(Exists("400.0"));
    EXPECT_FALSE(Exists("401.0"));
    const WebTestServer::Request r = server->Requests()[0];
    EXPECT_EQ(r.body, "{\"header\":{\"h\":1},\"events\":[{\"fresh\":1}]}");
    EXPECT_EQ(r.Header("expired_session_dropped"), "1");
}

TEST_F(CloudEventDispatcherTest, TheScanStopsAtTheBlockBeingWritten)
{
    ASSERT_TRUE(handler->StartEventHandler(QueltStr("{}"), 10, 1000));
    CloudEvent* event = CloudEvent::Create("{\"w\":1}", 7, kEventFlagStoreImmediately);
    ASSERT_TRUE(handler->QueueEvent(event));
    event->Release();
    handler->GetScheduler().WaitForScheduledJobs();
    // Names sort by their text: the block being filled comes first.
    Store("9000.0", "{\"later\":1}\n");
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    handler->GetScheduler().WaitForScheduledJobs();
    PumpFor(100);
    EXPECT_EQ(server->RequestCount(), 0);
    EXPECT_TRUE(Exists("9000.0"));
}

TEST_F(CloudEventDispatcherTest, AFolderThatCannotBeDeletedIsMarkedReportedAndNeverSentAgain)
{
    Store("500.0", "{\"z\":1}\n");
    for (const char* part : {"500.0", "e", "s"})
        platform.RefuseDeletion(part);
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2; }));
    const std::vector<WebTestServer::Request> requests = server->Requests();
    EXPECT_EQ(requests[0].body, "{\"header\":{\"h\":1},\"events\":[{\"z\":1}]}");
    EXPECT_EQ(requests[1].body,
              "{\"header\":{\"h\":1},\"events\":[{\"type\":\"error\",\"name\":\"delete_failed\",\"custom_params\":{"
              "\"path\":\"500.0\",\"folder\":\"500.0\",\"files\":[{\"name\":\"e\",\"result\":0,\"locked\":0},{"
              "\"name\":\"s\",\"result\":0,\"locked\":0}]}}]}");
    EXPECT_EQ(requests[1].Header("event_count"), "1");
    EXPECT_TRUE(std::filesystem::exists(Archived() + "/500.0/d"));
    // After the report's success the scan tries the deletion again, and
    // sends nothing.
    ASSERT_TRUE(Pump([&] { return handler->GetEventDispatcher().GetFailedDeletions()[QueltStr("500.0")] >= 2; }));
    PumpFor(50);
    EXPECT_EQ(server->RequestCount(), 2);
    // A restart does not send it either, and deletes it once it can.
    handler->Shutdown();
    platform.AllowDeletion();
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    ASSERT_TRUE(Pump([&] { return !Exists("500.0"); }));
    EXPECT_EQ(server->RequestCount(), 2);
}

TEST_F(CloudEventDispatcherTest, AnEmptyStoredBlockThatCannotBeDeletedEndsTheScan)
{
    Store("600.0", "", "{}");
    platform.RefuseDeletion("600.0");
    platform.RefuseDeletion("s");
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    handler->GetScheduler().WaitForScheduledJobs();
    EXPECT_TRUE(handler->GetEventDispatcher().IsIdle());
    EXPECT_TRUE(Exists("600.0"));
    EXPECT_EQ(server->RequestCount(), 0);
}

TEST_F(CloudEventDispatcherTest, FlushedBlocksGoStraightFromMemory)
{
    ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
    handler->GetScheduler().WaitForScheduledJobs();
    ASSERT_TRUE(handler->StartEventHandler(QueltStr("{\"session\":\"s1\"}"), 2, 1000));
    for (const char* text : {"{\"m\":1}", "{\"m\":2}"})
    {
        CloudEvent* event = CloudEvent::Create(text, std::strlen(text), 0);
        ASSERT_TRUE(handler->QueueEvent(event));
        event->Release();
    }
    ASSERT_TRUE(Pump([&] { return server->RequestCount() == 2 && handler->GetEventDispatcher().IsIdle(); }));
    EXPECT_EQ(server->Requests()[0].body, "{\"header\":{\"session\":\"s1\"},\"events\":[{\"m\":1}]}");
    EXPECT_EQ(server->Requests()[1].body, "{\"header\":{\"session\":\"s1\"},\"events\":[{\"m\":2}]}");
    handler->GetScheduler().WaitForScheduledJobs();
    EXPECT_TRUE(std::filesystem::is_empty(Archived()));
}

TEST_F(CloudEventDispatcherTest, BrokenServerAnswersAreFailuresThatWaitAndKeepTheBlock)
{
    const char* answers[] = {"garbage without a status line\r\n\r\n", "HTTP/1.1 abc Broken\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort", ""};
    for (const char* answer : answers)
    {
        WebTestServer broken([answer](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Send(answer); });
        Store("700.0", "{\"b\":1}\n");
        config.eventUrl = broken.Url("/events").c_str();
        ASSERT_TRUE(handler->StartEventDispatcher(config, CloudHeaderMap()));
        ASSERT_TRUE(Pump([&] { return handler->GetEventDispatcher().GetDelay() == 60; })) << answer;
        EXPECT_TRUE(Exists("700.0")) << answer;
        handler->Shutdown();
        ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    }
}

TEST(CloudEventBodies, TextsAreParsedAndBadOnesLeftOut)
{
    CloudDataBlock block;
    CloudServiceConfig config;
    for (const char* text : {"{\"a\":\"x\\\"y\"}", "", "not json", "[1,2]"})
        block.AppendEvent(text, 0);
    LogCapture log;
    EXPECT_EQ(CloudEventDispatcher::BuildEventsBody(block, 4, config), "{\"events\":[{\"a\":\"x\\\"y\"},[1,2]]}");
    EXPECT_TRUE(log.Contains("no JSON"));
    block.header = "{broken";
    config.eventsKey = "list";
    EXPECT_EQ(CloudEventDispatcher::BuildEventsBody(block, 1, config), "{\"list\":[{\"a\":\"x\\\"y\"}]}");
    // Names are escaped in the report.
    block.name = "a\"b";
    block.header = "{}";
    const QueltStr report = CloudEventDispatcher::BuildDeleteFailedBody(block, config);
    EXPECT_NE(report.find("\"folder\":\"a\\\"b\""), QueltStr::npos) << report.c_str();
    block.Reset();
}
} // namespace CloudEventDispatcherTests
