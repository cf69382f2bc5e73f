// The cloud request and the file downloads: status lines, response headers,
// what counts as success, ETags, the queue, and the files written.
#include "Runtime/Web/Cloud/CloudForTests.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

namespace CloudWebRequestTests
{
using namespace CloudForTests;

TEST(CloudResponseHeaders, TheLastStatusLineAndItsHeadersDecide)
{
    const struct
    {
        const char* text;
        const char* error;
        int status;
        const char* header; // NAME=value of one header, or empty
    } rows[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n", nullptr, 200, "CONTENT-LENGTH=5"},
        // A redirect: the answer is the last response, with its headers.
        {"HTTP/1.1 301 Moved\r\nETag: old\r\n\r\nHTTP/1.1 200 OK\r\nX-A: 1\r\n", nullptr, 200, "X-A=1"},
        {"HTTP/1.1 200 OK\r\n\r\nHTTP/1.1 404 Not Found\r\n", nullptr, 404, ""},
        // No status line and no error: no answer at all.
        {"Content-Length: 5\r\n", nullptr, 0, "CONTENT-LENGTH=5"},
        {"HTTP/1.1 200 OK\r\n", "503 Service Unavailable", 503, ""},
        {"", "Couldn't connect to server", 0, ""},
        {"HTTP/1.1 200 OK\r\nno colon here\r\nA:b\r\nKey: v: w\r\n", nullptr, 200, "KEY=v: w"},
    };
    for (const auto& row : rows)
    {
        QueltStr text(row.text);
        CloudHeaderMap headers;
        EXPECT_EQ(ParseResponseHeaders(text, headers, row.error), row.status) << row.text;
        EXPECT_TRUE(text.empty());
        const std::string header = row.header;
        // Rows with an empty header field check only the status and the emptied text.
        if (!header.empty())
        {
            const std::string name = header.substr(0, header.find('='));
            // Checked before the lookup below, because operator[] would insert an empty entry for
            // a missing name.
            ASSERT_EQ(headers.count(QueltStr(name.c_str())), 1u) << row.text;
            EXPECT_EQ(headers[QueltStr(name.c_str())], header.substr(header.find('=') + 1).c_str());
        }
        // The "ETag: old" of the 301 must be gone: the second status line clears the headers
        // gathered up to then.
        if (std::string(row.text).find("301") != std::string::npos)
        {
            EXPECT_EQ(headers.count(QueltStr("ETAG")), 0u);
        }
    }
}

// Flattens each finished download to "name|etag|changed or same|status", so a test can compare
// content and order of the reports in one vector.
struct DownloadRecorder : CloudServiceListener
{
    void OnFileDownloaded(const QueltStr& name, const QueltStr& etag, bool changed, int status) override
    {
        results.push_back(std::string(name.c_str()) + "|" + etag.c_str() + "|" + (changed ? "changed" : "same") + "|" +
                          std::to_string(status));
    }
    void OnFileRestored(const QueltStr&, const QueltStr&, bool) override {}
    std::vector<std::string> results;
};

// Gives each test a local HTTP server and an initialized service handler that reports to the
// recorder. Downloads need the services to be updated in order to finish, so tests queue them and
// then call PumpUntilDone.
class CloudDownloadTest : public CloudTest
{
protected:
    void SetUp() override
    {
        CloudTest::SetUp();
        server = std::make_unique<WebTestServer>(
            [](const WebTestServer::Request& r, WebTestServer::Connection& c)
            {
                if (r.target == "/file")
                {
                    // The conditional answer: a matching tag gives 304 without a body, anything
                    // else the full file. Both carry the same ETag, which the downloads compare
                    // with the one they sent.
                    if (r.Header("if-none-match") == "\"v1\"")
                        c.Respond(304, "", "ETag: \"v1\"\r\n", "Not Modified");
                    else
                        c.Respond(200, "file body", "ETag: \"v1\"\r\n");
                }
                else if (r.target == "/204")
                    c.Respond(204, "", "", "No Content");
                else if (r.target == "/205")
                    c.Respond(205, "reset", "", "Reset Content");
                else
                    c.Respond(404, "none", "", "Not Found");
            });
        handler = manager->GetOrCreateServiceHandler(1);
        handler->SetListener(&recorder);
        ASSERT_TRUE(handler->Initialize(QueltStr("project")));
    }
    void TearDown() override
    {
        // The handler goes first, so its downloads are dropped while the server they talk to and
        // the recorder they report to still exist.
        handler->Shutdown();
        server.reset();
        CloudTest::TearDown();
    }
    // True means only that the download was accepted; its outcome arrives in the recorder once the
    // services are pumped.
    bool Download(const char* name, const char* path, const CloudHeaderMap& headers = CloudHeaderMap())
    {
        return handler->SaveFileFromServer(QueltStr(name), QueltStr(server->Url(path).c_str()), headers);
    }
    bool PumpUntilDone()
    {
        // Each check runs one update of the services and then counts what is still pending, so the
        // updates themselves drive the queue forward.
        return WaitUntil(
            [&]
            {
                CloudWebServicesManager::UpdateAllServices();
                return handler->GetPendingDownloadCount() == 0;
            });
    }
    std::string File(const char* name) const { return ReadText(ServiceFolder() + "/" + name); }

    std::unique_ptr<WebTestServer> server;
    CloudServiceHandler* handler = nullptr;
    DownloadRecorder recorder;
};

TEST_F(CloudDownloadTest, ADownloadReplacesTheFileAndAMatchingETagGives304)
{
    // Longer than the 9 bytes of "file body", so leftovers would show if the file were not
    // truncated before writing.
    WriteText(ServiceFolder() + "/config", "an older and longer content");
    ASSERT_TRUE(Download("config", "/file"));
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(File("config"), "file body");
    // 304 lies outside 200 to 204 and takes the failure path, so the body is never written. The
    // headers are parsed all the same, and the equal tags give "same".
    ASSERT_TRUE(Download("config", "/file", CloudHeaderMap{{QueltStr("If-None-Match"), QueltStr("\"v1\"")}}));
    ASSERT_TRUE(PumpUntilDone());
    // The 304 leaves the file as it was.
    EXPECT_EQ(File("config"), "file body");
    // The exact name is looked up: another spelling counts as changed.
    ASSERT_TRUE(Download("other", "/file", CloudHeaderMap{{QueltStr("if-none-match"), QueltStr("\"v0\"")}}));
    ASSERT_TRUE(PumpUntilDone());
    // In the third result the header was sent as "if-none-match". The map lookup for
    // "If-None-Match" is case-sensitive and finds nothing, so the download stays "changed".
    EXPECT_EQ(recorder.results, (std::vector<std::string>{"config|\"v1\"|changed|200", "config|\"v1\"|same|304",
                                                          "other|\"v1\"|changed|200"}));
}

TEST_F(CloudDownloadTest, Status204SucceedsAnd205Fails)
{
    WriteText(ServiceFolder() + "/b", "kept");
    ASSERT_TRUE(Download("a", "/204"));
    ASSERT_TRUE(Download("b", "/205"));
    ASSERT_TRUE(Download("c", "/missing"));
    ASSERT_TRUE(PumpUntilDone());
    // None of these answers has an ETag, so the tag field is empty and each download keeps the
    // default "changed", the failed ones too.
    EXPECT_EQ(recorder.results, (std::vector<std::string>{"a||changed|204", "b||changed|205", "c||changed|404"}));
    EXPECT_EQ(File("a"), "");
    // The 205 did send the body "reset", but a status above 204 is a failure and its body is not
    // delivered.
    EXPECT_EQ(File("b"), "kept");
    // A failed download leaves the file it created empty.
    EXPECT_TRUE(std::filesystem::exists(ServiceFolder() + "/c"));
    EXPECT_EQ(File("c"), "");
}

TEST_F(CloudDownloadTest, DownloadsOfOneServiceRunOneAtATimeInOrder)
{
    ASSERT_TRUE(Download("one", "/file"));
    ASSERT_TRUE(Download("two", "/204"));
    // Only the first is on its way before any frame.
    WaitUntil([&] { return server->RequestCount() >= 1; });
    // Gives a wrongly started second request time to reach the server. No update runs here, so the
    // count must still be 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server->RequestCount(), 1);
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(server->RequestCount(), 2);
    ASSERT_EQ(recorder.results.size(), 2u);
    // The results are recorded in the order of completion, so "one" in front shows that the queue
    // kept its order.
    EXPECT_EQ(recorder.results[0].substr(0, 4), "one|");
}

TEST_F(CloudDownloadTest, FileNamesThatLeaveTheServiceFolderAreRefused)
{
    LogCapture log;
    // A parent path, an absolute path, a subfolder, the parent itself and an empty name: each is
    // turned down at once, so nothing is queued and the server sees no request.
    for (const char* name : {"../x", "/tmp/x", "a/b", "..", ""})
        EXPECT_FALSE(Download(name, "/file")) << name;
    EXPECT_EQ(handler->GetPendingDownloadCount(), 0u);
    EXPECT_EQ(server->RequestCount(), 0);
    // A folder in the way: the download runs, writes nothing, and reports.
    std::filesystem::create_directories(ServiceFolder() + "/dir");
    ASSERT_TRUE(Download("dir", "/file"));
    ASSERT_TRUE(PumpUntilDone());
    // The reported status is that of the server's answer and not of the writing: opening a folder
    // for writing fails, yet the 200 is passed on.
    EXPECT_EQ(recorder.results, (std::vector<std::string>{"dir|\"v1\"|changed|200"}));
    EXPECT_TRUE(std::filesystem::is_directory(ServiceFolder() + "/dir"));
}

TEST_F(CloudDownloadTest, ShutdownDropsQueuedDownloads)
{
    ASSERT_TRUE(Download("one", "/file"));
    ASSERT_TRUE(Download("two", "/file"));
    // No update has run since the two calls above, so both downloads are still pending when the
    // handler shuts down.
    EXPECT_TRUE(handler->Shutdown());
    EXPECT_EQ(handler->GetPendingDownloadCount(), 0u);
    EXPECT_FALSE(Download("three", "/file"));
    // Shows that a handler can be initialized again after a shutdown, and leaves it initialized
    // for the Shutdown in TearDown.
    ASSERT_TRUE(handler->Initialize(QueltStr("project")));
}
} // namespace CloudWebRequestTests
