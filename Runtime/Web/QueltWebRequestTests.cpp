// The request end to end against servers the tests start on 127.0.0.1: the
// job queue "QueltWebRequestJobs" runs the transfers on its worker threads
// while the test thread plays the main thread's frame hook.
#include "Runtime/Core/SanitizerBuild.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Textures/ImageFilesForTests.h"
#include "Runtime/Textures/TextureDeviceForTests.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Fixture for the tests that talk to a local server. It brings the web request system up before
// each test and down after it, and its static helpers build a request, play it to its end and read
// the buffered body.
class QueltWebRequestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // CreateWebRequest returns null until this has run, so Make and the tests that create a
        // request themselves depend on it. The job queue is created second, in the same order as
        // in the texture fixture below.
        InitializeWebRequestSystem();
        CreateWebRequestJobQueue();
        // Servers that go quiet are part of these tests, so the stall timeout is cut to 2. One
        // test lowers it further to 1; TearDown sets 300 whichever value was in force.
        SetWebRequestStallTimeout(2);
    }
    void TearDown() override
    {
        // Shutdown comes before the count below, so requests still held by unfinished transfers
        // have been dealt with by then. One test has already called it in its body, so a second
        // call in a row has to work.
        ShutdownWebRequestSystem();
        // Both settings outlive a single test, so they are written back here and not left to the
        // next SetUp, which sets the stall timeout but not the shutdown wait.
        SetWebRequestStallTimeout(300);
        SetWebRequestShutdownWait(10000);
        // The leak check for every test of this fixture: a request that was not destroyed, or an
        // operation from Begin that was not released, shows up here as a count above zero.
        EXPECT_EQ(GetLiveWebRequestCount(), 0u);
    }

    // A request with a buffer handler, for the given URL.
    static QueltWebRequest* Make(const std::string& url, WebRequestMethod method = kWebRequestMethodGet)
    {
        // The caller owns the result and ends it with Destroy. The pointer is used without a null
        // check, which relies on SetUp having initialised the system.
        QueltWebRequest* request = CreateWebRequest();
        request->SetUrl(url);
        request->SetMethod(method);
        DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        request->SetDownloadHandler(buffer);
        // Gives up the reference from creation. The request holds its own from SetDownloadHandler
        // on, so the buffer lives as long as the request needs it; a test that wants it for longer
        // has to Retain it first.
        buffer->Release();
        return request;
    }

    // Sends and plays frames until the completion has run on this thread.
    static void Run(QueltWebRequest* request)
    {
        // Begin hands the caller a reference to the operation, which is released at the end of
        // this helper. Tests that must act in the middle of a transfer call Begin themselves,
        // since Run does not return before the end.
        WebRequestAsyncOperation* operation = request->Begin();
        // A failed ASSERT leaves Run only, and the calling test goes on with its next line. These
        // macros also need a function returning void, which is why Run has no result.
        ASSERT_NE(operation, nullptr);
        bool completed = false;
        // The flag is set by the second function, which gets &completed as its data; the first one
        // does nothing. A plain bool is enough because the loop below, on this same thread, is
        // what makes the callback run.
        operation->SetCompletionCallback([](Object*, void*) {}, 0, [](void* done) { *static_cast<bool*>(done) = true; },
                                         &completed);
        // An upper bound, so that a completion that does not arrive fails the test instead of
        // hanging the whole run.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!completed && std::chrono::steady_clock::now() < deadline)
        {
            // One frame: the module's hook, then a main-thread job.
            UpdateWebRequests();
            // Sleeps only when no job was waiting, so a backlog of main-thread jobs is worked off
            // without a pause between them.
            if (!ExecuteOneMainThreadJob())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(completed) << request->GetUrl();
        ASSERT_TRUE(request->IsDone());
        operation->Release();
    }

    static std::string Body(QueltWebRequest* request)
    {
        // The cast is unchecked: it holds for requests from Make, whose handler is a
        // DownloadHandlerBuffer, and not for one with a texture handler.
        return static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler())->GetText();
    }
};
} // namespace

// Nothing is sent here. Response code and both progress values read -1 before a request is sent,
// which is distinct from the response code 0 that a refused connection leaves behind.
TEST_F(QueltWebRequestTest, ANewRequestReportsItsDefaults)
{
    QueltWebRequest* request = CreateWebRequest();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->GetState(), kWebRequestStateNew);
    EXPECT_TRUE(request->IsModifiable());
    EXPECT_FALSE(request->IsDone());
    EXPECT_EQ(request->GetError(), 0);
    EXPECT_EQ(request->GetErrorText(), nullptr);
    EXPECT_EQ(request->GetResponseCode(), -1);
    EXPECT_FLOAT_EQ(request->GetUploadProgress(), -1.0f);
    EXPECT_FLOAT_EQ(request->GetDownloadProgress(), -1.0f);
    EXPECT_EQ(request->GetRedirectLimit(), 32u);
    EXPECT_TRUE(request->GetChunkedTransfer());
    EXPECT_TRUE(request->GetUseHttpContinue());
    EXPECT_EQ(request->GetMethod(), kWebRequestMethodGet);

    // The method and the custom name are tied together: setting "PATCH" switches the method to
    // custom, and going back to POST clears the name again, so no stale "PATCH" can be read or
    // sent.
    request->SetCustomMethod("PATCH");
    EXPECT_EQ(request->GetMethod(), kWebRequestMethodCustom);
    request->SetMethod(kWebRequestMethodPost);
    EXPECT_EQ(request->GetCustomMethod(), "");
    // The count is taken directly after Destroy, with no frame or job in between, because no
    // operation exists that could still hold the request.
    request->Destroy();
    EXPECT_EQ(GetLiveWebRequestCount(), 0u) << "a request never sent frees itself at once";
}

// A plain TEST without the fixture, as SetUp would initialise the system. The fixtures shut it
// down again after each of their tests, so running after them does not change the result.
TEST(QueltWebRequestModule, NoRequestBeforeTheSetUp)
{
    // Captures the log from here on, so it has to exist before the call that writes the message.
    LogCapture log;
    EXPECT_EQ(CreateWebRequest(), nullptr);
    EXPECT_TRUE(log.Contains("Cannot create web request without initializing the system"));
}

// The rows run in order on one request, and the later checks build on that: "x-custom" replaces
// the value of "X-Custom", so a lookup of "X-CUSTOM" finds "2". The errors tell a bad name (32), a
// bad value (33) and a forbidden name (34) apart. The value with CR LF has to be refused because
// it would otherwise start a header line of its own.
TEST_F(QueltWebRequestTest, RequestHeadersAreCheckedAndForbiddenNamesRefusedInAnyCase)
{
    QueltWebRequest* request = CreateWebRequest();
    const struct
    {
        const char* name;
        const char* value;
        int32_t error;
    } cases[] = {
        {"X-Custom", "1", 0},
        {"x-custom", "2", 0},
        {"", "v", 32},
        {"Bad Name", "v", 32},
        {"X-Value", "a\r\nb", 33},
        {"Content-Length", "5", 34},
        // Servers read header names without regard to case: these are the
        // same forbidden headers.
        {"content-length", "5", 34},
        {"HOST", "evil.test", 34},
        {"x-quelt-version", "0", 34},
        {"Transfer-encoding", "gzip", 34},
    };
    for (const auto& c : cases)
        EXPECT_EQ(request->SetRequestHeader(c.name, c.value), c.error) << c.name;
    ASSERT_NE(request->GetRequestHeader("X-CUSTOM"), nullptr);
    EXPECT_EQ(*request->GetRequestHeader("X-CUSTOM"), "2");
    // A refused header leaves no entry behind: "HOST" was turned down above, so the lookup finds
    // nothing.
    EXPECT_EQ(request->GetRequestHeader("Host"), nullptr);
    request->Destroy();
}

TEST_F(QueltWebRequestTest, GetSendsTheUserAgentAndVersionAndReadsTheResponse)
{
    // The answer carries the same header twice in different case, 42 and then 43, to show that
    // response names are matched without case as well and that the later line wins.
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c)
                         { c.Respond(200, "hello", "X-Answer: 42\r\nx-answer: 43\r\n"); });
    QueltWebRequest* request = Make(server.Url("/greeting"));
    ASSERT_EQ(request->SetRequestHeader("X-Game", "test"), 0);
    Run(request);
    EXPECT_EQ(request->GetState(), kWebRequestStateDone);
    EXPECT_EQ(request->GetResponseCode(), 200);
    EXPECT_EQ(Body(request), "hello");
    EXPECT_EQ(request->GetDownloadedBytes(), 5u);
    EXPECT_FLOAT_EQ(request->GetDownloadProgress(), 1.0f);
    // A missing header gives a null pointer, so this has to be an ASSERT before the next line
    // dereferences it.
    ASSERT_NE(request->GetResponseHeader("x-answer"), nullptr);
    EXPECT_EQ(*request->GetResponseHeader("X-ANSWER"), "43") << "a repeated header keeps its last value";

    const std::vector<WebTestServer::Request> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // A direct request names just the path on its request line. The proxy test below expects the
    // whole URL in the same field.
    EXPECT_EQ(seen[0].target, "/greeting");
    EXPECT_EQ(seen[0].Header("user-agent"), "QueltPlayer/5.3.1p2 (QueltWebRequest/1.0, libcurl/7.38.0-DEV)");
    EXPECT_EQ(seen[0].Header("x-quelt-version"), "5.3.1p2");
    EXPECT_EQ(seen[0].Header("x-game"), "test");
    // "identity" asks the server not to compress, so the byte count checked above is the length of
    // the body itself.
    EXPECT_EQ(seen[0].Header("accept-encoding"), "identity");
    request->Destroy();
}

// One server plays both ends: /from/<code>/<kind> answers with a redirect, and any other target
// echoes the method and body it received. The final body "final:GET:" therefore proves in one
// comparison that the second request was a GET without a body and that "redirect body" did not get
// into the buffer.
TEST_F(QueltWebRequestTest, RedirectsAreFollowedByTheJobAndTheirBodiesDropped)
{
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target.rfind("/from/", 0) == 0)
            {
                // For "/from/301/rel", six characters of "/from/" are skipped, the next three are
                // the code "301", and position 10 starts "rel". Codes must have three digits for
                // this to work.
                const std::string code = r.target.substr(6, 3);
                const std::string where = r.target.substr(10);
                // "rel" sends a relative location, "abs" an absolute one.
                const std::string location = where == "rel"
                                                 ? "../../to/final?via=" + code
                                                 : "http://127.0.0.1:" + r.Header("host").substr(10) + "/to/final";
                c.Respond(std::stoi(code), "redirect body", "Location: " + location + "\r\n", "Moved");
            }
            else
                c.Respond(200, "final:" + r.method + ":" + r.body);
        });
    for (const char* code : {"301", "302", "303", "307"})
        for (const char* where : {"abs", "rel"})
        {
            SCOPED_TRACE(std::string(code) + " " + where);
            QueltWebRequest* request = Make(server.Url(std::string("/from/") + code + "/" + where));
            Run(request);
            EXPECT_EQ(request->GetState(), kWebRequestStateDone);
            EXPECT_EQ(request->GetResponseCode(), 200);
            // The redirect and the final answer are both counted, while code, headers and body
            // come from the last one.
            EXPECT_EQ(request->GetResponseCount(), 2u);
            EXPECT_EQ(Body(request), "final:GET:");
            EXPECT_EQ(request->GetResponseHeader("Location"), nullptr) << "headers of the last response only";
            request->Destroy();
        }
    // The relative one resolved against the request's URL.
    const std::vector<WebTestServer::Request> seen = server.Requests();
    // Each request adds two entries, in loop order: 0 and 1 belong to 301 with "abs", 2 and 3 to
    // 301 with "rel". Index 3 is therefore the resolved target of the first relative redirect.
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen[3].target, "/to/final?via=301");
}

// Each row gives the redirect limit, the expected error and how many requests the server sees. The
// first request does not count against the limit: with limit 2, /loop is fetched once and followed
// twice, which makes 3 requests before error 18. A redirect without a location or to ftp fails
// after the first response.
TEST_F(QueltWebRequestTest, RedirectFailuresEndTheRequest)
{
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/nolocation")
                c.Respond(302, "", "", "Found");
            else if (r.target == "/ftp")
                c.Respond(302, "", "Location: ftp://127.0.0.1/x\r\n", "Found");
            else
                c.Respond(302, "", "Location: /loop\r\n", "Found");
        });
    const struct
    {
        const char* path;
        int32_t limit;
        int32_t error;
        int requests;
    } cases[] = {
        {"/nolocation", 32, 30, 1},
        {"/ftp", 32, 4, 1},
        {"/loop", 2, 18, 3},
        // The default, the one WWW downloads stop at too.
        {"/loop", int32_t(kWebRedirectLimit), 18, int(kWebRedirectLimit) + 1},
        // No limit: a loop still ends, after the ceiling of 128 hops.
        {"/loop", 0, 18, 129},
        {"/loop", -1, 18, 129},
    };
    // The rows share one server, so its count keeps growing; the difference to the value after the
    // previous row is what this row caused.
    int before = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.limit));
        QueltWebRequest* request = Make(server.Url(c.path));
        // The -1 row turns into 4294967295 by this conversion. Like 0, it ends at 129 requests,
        // the first one plus the ceiling of 128.
        ASSERT_EQ(request->SetRedirectLimit(uint32_t(c.limit)), 0);
        Run(request);
        EXPECT_EQ(request->GetState(), kWebRequestStateFailed);
        EXPECT_EQ(request->GetError(), c.error);
        // Compares the text and not the pointer, so both calls may return different storage.
        EXPECT_STREQ(request->GetErrorText(), GetWebRequestErrorText(c.error));
        EXPECT_EQ(server.RequestCount() - before, c.requests);
        EXPECT_EQ(Body(request), "") << "no redirect body reaches the handler";
        before = server.RequestCount();
        request->Destroy();
    }
}

TEST_F(QueltWebRequestTest, CredentialsStayWithTheirOrigin)
{
    WebTestServer other([](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, "other"); });
    // Declared before the server whose handler refers to it. Locals are destroyed in reverse
    // order, so the string outlives the server that may still be using it.
    const std::string otherUrl = other.Url("/landing");
    WebTestServer server(
        [&](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/away")
                c.Respond(302, "", "Location: " + otherUrl + "\r\n", "Found");
            else if (r.target == "/near")
                c.Respond(302, "", "Location: /landing\r\n", "Found");
            else
                c.Respond(200, "same");
        });
    for (const char* path : {"/near", "/away"})
    {
        QueltWebRequest* request = Make(server.Url(path));
        request->SetRequestHeader("Authorization", "Bearer secret");
        request->SetRequestHeader("Cookie", "id=1");
        request->SetRequestHeader("X-Other", "kept");
        Run(request);
        EXPECT_EQ(request->GetState(), kWebRequestStateDone) << path;
        request->Destroy();
    }
    const auto near = server.Requests();
    // Three requests in order: /near, the /landing it led to, and /away. The landing of /away went
    // to the other server, so index 1 is the followed request on the same origin.
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[1].target, "/landing");
    EXPECT_EQ(near[1].Header("authorization"), "Bearer secret");
    EXPECT_EQ(near[1].Header("cookie"), "id=1");
    const auto far = other.Requests();
    ASSERT_EQ(far.size(), 1u);
    EXPECT_FALSE(far[0].HasHeader("authorization"));
    EXPECT_FALSE(far[0].HasHeader("cookie"));
    EXPECT_EQ(far[0].Header("x-other"), "kept");
}

// The server echoes the body, so a correct upload comes back as the download. The rows vary
// method, chunked transfer, data and the continue setting; the checks at the end of the loop apply
// only to rows whose settings make them meaningful.
TEST_F(QueltWebRequestTest, UploadsGoChunkedOrWithTheirLength)
{
    WebTestServer server([](const WebTestServer::Request& r, WebTestServer::Connection& c) { c.Respond(200, r.body); });
    const std::string payload(3000, 'p');
    const struct
    {
        WebRequestMethod method;
        const char* custom;
        bool chunked;
        bool withData;
        bool useContinue;
    } cases[] = {
        {kWebRequestMethodPost, nullptr, true, true, true},   {kWebRequestMethodPost, nullptr, false, true, false},
        {kWebRequestMethodPost, nullptr, true, false, true},  {kWebRequestMethodPut, nullptr, true, true, false},
        {kWebRequestMethodCustom, "PATCH", true, true, true},
    };
    for (const auto& c : cases)
    {
        const int before = server.RequestCount();
        QueltWebRequest* request = Make(server.Url("/upload"), c.method);
        if (c.custom)
            request->SetCustomMethod(c.custom);
        request->SetChunkedTransfer(c.chunked);
        request->SetUseHttpContinue(c.useContinue);
        // Without data the handler gets null and size 0. Such a request still has an upload
        // handler, and the checks below expect it to be sent with the default content type and an
        // empty body.
        UploadHandlerRaw* upload = QUELT_NEW(UploadHandlerRaw, kMemWebRequest)(c.withData ? payload.data() : nullptr,
                                                                               c.withData ? payload.size() : 0);
        if (c.withData)
            upload->SetContentType("text/plain");
        request->SetUploadHandler(upload);
        // The request keeps its own reference from the line above, so the one from creation can
        // go, as in Make.
        upload->Release();
        Run(request);
        SCOPED_TRACE(std::to_string(int(c.method)) + (c.chunked ? " chunked" : " identity"));
        EXPECT_EQ(request->GetState(), kWebRequestStateDone) << request->GetErrorText();
        EXPECT_EQ(Body(request), c.withData ? payload : "");
        // The server's list is never cleared between rows, so the count taken before this request
        // is also the index of its entry.
        const WebTestServer::Request seen = server.Requests()[before];
        EXPECT_EQ(seen.method, c.custom ? c.custom : (c.method == kWebRequestMethodPut ? "PUT" : "POST"));
        // No content type is set for the row without data, so it shows the fallback
        // application/octet-stream.
        EXPECT_EQ(seen.Header("content-type"), c.withData ? "text/plain" : "application/octet-stream");
        if (c.method == kWebRequestMethodPost && c.chunked && c.withData)
        {
            EXPECT_EQ(seen.Header("transfer-encoding"), "chunked");
        }
        if (!c.chunked)
        {
            // The one row that is not chunked carries the payload of 3000 bytes, so the length can
            // be written as a fixed number.
            EXPECT_EQ(seen.Header("content-length"), "3000");
        }
        // An Expect header makes sense only if there is a body to hold back and the setting is on.
        // If either is lacking, it must be absent; for the other rows its presence is not checked.
        if (!c.withData || !c.useContinue)
        {
            EXPECT_FALSE(seen.HasHeader("expect"));
        }
        if (c.withData)
        {
            EXPECT_EQ(request->GetUploadedBytes(), payload.size());
            EXPECT_FLOAT_EQ(request->GetUploadProgress(), 1.0f);
        }
        request->Destroy();
    }
}

// The setter is not where the error shows: the request begins and completes as usual, and then
// carries error 36. The server's count of 0 proves that the name was checked before a connection
// delivered anything.
TEST_F(QueltWebRequestTest, AnEmptyCustomMethodFailsBeforeAnythingIsSent)
{
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, ""); });
    QueltWebRequest* request = Make(server.Url("/"));
    request->SetCustomMethod("");
    Run(request);
    EXPECT_EQ(request->GetError(), 36);
    EXPECT_EQ(server.RequestCount(), 0);
    request->Destroy();
}

TEST_F(QueltWebRequestTest, AbortsEndTheRequestAsFailed)
{
    WebTestServer server(
        [](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            // Announces 100000 bytes but sends the 4 of "some", so the transfer cannot complete by
            // itself. The server then holds the connection until the player closes it.
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\nsome");
            c.WaitForClose(10000);
        });
    // Before the job runs: the preparation step sees it.
    QueltWebRequest* early = Make(server.Url("/slow"));
    // Aborting comes before Begin here. Run still gets an operation and a completion, and the
    // failure is reported the same way as for a request that was sent.
    early->Abort();
    Run(early);
    EXPECT_EQ(early->GetError(), 17);
    early->Destroy();

    // During the transfer: the next callback sees it.
    QueltWebRequest* late = Make(server.Url("/slow"));
    // Begun by hand, since the abort must fall in the middle of the transfer. Neither loop below
    // calls UpdateWebRequests, so the operation has to become done without help from the main
    // thread.
    WebRequestAsyncOperation* operation = late->Begin();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for the first body byte, which shows that the transfer is really running before it is
    // aborted.
    while (late->GetDownloadedBytes() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    late->Abort();
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(operation->IsDone());
    // An abort during the transfer may end with either of two codes, unlike the early one, which
    // gives exactly 17.
    EXPECT_TRUE(late->GetError() == 17 || late->GetError() == 11) << late->GetError();
    EXPECT_FALSE(late->GetDownloadHandler()->IsDone()) << "only a transfer without error completes the handler";
    UpdateWebRequests();
    operation->Release();
    late->Destroy();
}

TEST_F(QueltWebRequestTest, DisposingWhileInProgressAbortsAndFreesWhenTheJobEnds)
{
    WebTestServer server(
        [](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx");
            c.WaitForClose(10000);
        });
    QueltWebRequest* request = Make(server.Url("/slow"));
    WebRequestAsyncOperation* operation = request->Begin();
    // From here on the test watches the operation alone; its reference is what keeps the request
    // counted as live until Release below.
    request->Destroy();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(operation->IsDone());
    EXPECT_EQ(GetLiveWebRequestCount(), 1u) << "the operation keeps it";
    UpdateWebRequests();
    operation->Release();
    // The last reference goes with the operation, so the request must be gone now and not just
    // after the shutdown in TearDown.
    EXPECT_EQ(GetLiveWebRequestCount(), 0u);
}

TEST_F(QueltWebRequestTest, ARefusedConnectionIsError8)
{
    int port = 0;
    {
        // A port that was free a moment ago and has nobody listening now.
        WebTestServer gone([](const WebTestServer::Request&, WebTestServer::Connection&) {});
        // The port is read while the server lives; the closing brace then destroys the server, and
        // with it the listener.
        port = gone.Port();
    }
    QueltWebRequest* request = Make("http://127.0.0.1:" + std::to_string(port) + "/");
    Run(request);
    EXPECT_EQ(request->GetError(), 8);
    EXPECT_STREQ(request->GetErrorText(), "Cannot connect to destination host");
    // The request was sent but got no answer, so the code is 0 and no longer the -1 of a new
    // request.
    EXPECT_EQ(request->GetResponseCode(), 0);
    request->Destroy();
}

// One server that misbehaves differently per path, and one expected error for each. Every row has
// to end as failed through the normal completion path, and a length claimed by the server must not
// turn into an allocation.
TEST_F(QueltWebRequestTest, BrokenServersGiveAnErrorAndNoHugeBuffer)
{
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/status")
                c.Send("HTTQ/9 banana\r\n\r\n");
            else if (r.target == "/length")
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\nonly this");
            else if (r.target == "/headers")
            {
                c.Send("HTTP/1.1 200 OK\r\n");
                const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
                // Feeds header lines of about 1000 bytes without end. The loop stops when the
                // player closes the connection and Send fails, or when the server itself is being
                // stopped.
                while (!c.Stopping() && c.Send(line))
                {
                }
            }
            else if (r.target == "/longline")
                c.Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(1 << 20, 'l') + "\r\nContent-Length: 2\r\n\r\nok");
            else if (r.target == "/stall")
            {
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc");
                c.WaitForClose(10000);
            }
            else if (r.target == "/chunks")
                c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nnot hex\r\n");
            else if (r.target == "/nothing")
                return;
        });
    const struct
    {
        const char* path;
        int32_t error;
    } cases[] = {
        {"/status", 2},                         // libcurl's weird server reply has no code of its own
        {"/length", 38},                        // a length past the download limit is refused before its body
        {"/headers", kWebErrorHeaderTooLarge},  // the header callback stops taking them
        {"/longline", kWebErrorHeaderTooLarge}, // libcurl stops a line at 100 KiB, as out of memory
        {"/stall", 14},                         // nothing arrives within the stall time
        {"/chunks", 22},                        // a bad chunk size fails the receive
        {"/nothing", 19},
    };
    // Shorter than the fixture's 2, so the /stall row, which gets 3 of its 100 bytes and then
    // silence, ends sooner.
    SetWebRequestStallTimeout(1);
    for (const auto& c : cases)
    {
        QueltWebRequest* request = Make(server.Url(c.path));
        Run(request);
        EXPECT_EQ(request->GetState(), kWebRequestStateFailed) << c.path;
        EXPECT_EQ(request->GetError(), c.error) << c.path;
        // Matters most for /length: its announced 1099511627776 bytes are 1 TiB, and that number
        // must not be taken over as the handler's content length.
        EXPECT_LE(request->GetDownloadHandler()->GetContentLength(), GetWebBodyLimit()) << c.path;
        request->Destroy();
    }
}

// All twenty servers' answers stay unfinished, so shutdown cannot just wait for the bodies to
// arrive; it has to bring the transfers to an end within 8 seconds.
TEST_F(QueltWebRequestTest, ShutdownWithTwentyRequestsInFlightEnds)
{
    WebTestServer server(
        [](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nx");
            c.WaitForClose(20000);
        });
    std::vector<QueltWebRequest*> requests;
    std::vector<WebRequestAsyncOperation*> operations;
    for (int i = 0; i < 20; ++i)
    {
        requests.push_back(Make(server.Url("/slow/" + std::to_string(i))));
        operations.push_back(requests.back()->Begin());
    }
    const auto start = std::chrono::steady_clock::now();
    ShutdownWebRequestSystem();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    for (size_t i = 0; i < requests.size(); ++i)
    {
        // Holds for every request, whether its transfer had started or was still queued when the
        // shutdown began.
        EXPECT_TRUE(requests[i]->IsDone());
        EXPECT_TRUE(requests[i]->IsError());
        EXPECT_FALSE(operations[i]->HasCompletionCallback());
        // Shutdown ends the requests but does not take over the test's references. Both are still
        // given back here, after the system is down, and TearDown's count depends on it.
        operations[i]->Release();
        requests[i]->Destroy();
    }
}

namespace
{
// Fixture for bodies that become textures. It adds the web request system and a job queue with 2
// workers to the texture device of its base class.
class WebTextureDownloadTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        CreateJobQueueWithWorkers(2);
        InitializeWebRequestSystem();
        CreateWebRequestJobQueue();
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: first the requests, then the textures they
        // produced, then the workers, and the device last, so each step still has what it was
        // built on.
        ShutdownWebRequestSystem();
        for (Texture2D* texture : m_Taken)
            DestroySingleObject(texture);
        DestroyJobQueue();
        TextureDeviceTest::TearDown();
    }
    // Textures a handler has given out. The test owns them from then on, and TearDown destroys
    // them while the device still exists.
    std::vector<Texture2D*> m_Taken;
};
} // namespace

// The images are built in memory with unequal sides, 7 by 5 and 24 by 8, so swapped dimensions
// would be noticed. The HTML page shows that an undecodable body is not a failed request: it ends
// as done, with no texture.
TEST_F(WebTextureDownloadTest, PNGAndJPEGBodiesBecomeTexturesAndOthersNone)
{
    using namespace ImageFilesForTests;
    PNGLayout pngLayout;
    pngLayout.width = 7;
    pngLayout.height = 5;
    JPEGLayout jpegLayout;
    jpegLayout.width = 24;
    jpegLayout.height = 8;
    const Bytes png = MakePNG(pngLayout);
    const Bytes jpeg = MakeJPEG(jpegLayout);
    WebTestServer server(
        [&](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/a.png")
                c.Respond(200, std::string(png.begin(), png.end()), "Content-Type: image/png\r\n");
            else if (r.target == "/a.jpg")
                c.Respond(200, std::string(jpeg.begin(), jpeg.end()), "Content-Type: image/jpeg\r\n");
            else
                c.Respond(200, "<html>not a picture</html>");
        });
    const struct
    {
        const char* path;
        int width, height;
    } cases[] = {{"/a.png", 7, 5}, {"/a.jpg", 24, 8}, {"/page.html", 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        QueltWebRequest* request = CreateWebRequest();
        request->SetUrl(server.Url(c.path));
        // Unlike Make, the test keeps the creation reference until the end of the round, because
        // it asks the handler for the texture after the transfer.
        DownloadHandlerTexture* handler = QUELT_NEW(DownloadHandlerTexture, kMemWebRequest)(true);
        request->SetDownloadHandler(handler);
        EXPECT_EQ(handler->GetTexture(), nullptr) << "nothing before it is done";
        WebRequestAsyncOperation* operation = request->Begin();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Main-thread jobs are played while waiting, as in Run; here the end is read from the
        // operation instead of a callback.
        while (!operation->IsDone() && std::chrono::steady_clock::now() < deadline)
        {
            UpdateWebRequests();
            if (!ExecuteOneMainThreadJob())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(operation->IsDone());
        EXPECT_EQ(request->GetState(), kWebRequestStateDone);
        EXPECT_TRUE(handler->IsDone());
        Texture2D* texture = handler->GetTexture();
        // A width of 0 marks the row that expects no texture.
        if (c.width == 0)
            EXPECT_EQ(texture, nullptr);
        else
        {
            ASSERT_NE(texture, nullptr);
            m_Taken.push_back(texture);
            EXPECT_EQ(texture->GetDataWidth(), c.width);
            EXPECT_EQ(texture->GetDataHeight(), c.height);
            EXPECT_NE(texture->GetInstanceID(), 0);
        }
        UpdateWebRequests();
        operation->Release();
        request->Destroy();
        handler->Release();
    }
}

// Tests the limit from both sides: 262145 announced bytes fail, exactly 262144 pass. For the
// failed rows the handler must hold 0 bytes, not the part that had already arrived.
TEST_F(QueltWebRequestTest, ABodyPastTheDownloadLimitFailsTheRequestAndKeepsNothing)
{
    const size_t limit = 256 * 1024;
    SetWebBodyLimit(limit);
    WebTestServer server(
        [limit](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/announced")
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(limit + 1) + "\r\n\r\n" +
                       std::string(limit + 1, 'a'));
            else if (r.target == "/chunked")
            {
                c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                // The size "1000" is hexadecimal, 4096 bytes, matching the 0x1000 of the data.
                // After 64 chunks exactly 262144 bytes have come, so the 65th crosses the limit;
                // the loop would send up to 1024 and ends early once Send fails.
                for (int i = 0; i < 1024 && c.Send("1000\r\n" + std::string(0x1000, 'c') + "\r\n"); ++i)
                {
                }
                c.Send("0\r\n\r\n");
            }
            else
                c.Respond(200, std::string(limit, 'f'));
        });
    const struct
    {
        const char* path;
        int32_t error;
        uint64_t size;
    } cases[] = {
        {"/announced", kWebErrorBodyTooLarge, 0},
        {"/chunked", kWebErrorBodyTooLarge, 0},
        {"/fits", kWebErrorOK, limit},
    };
    for (const auto& c : cases)
    {
        QueltWebRequest* request = Make(server.Url(c.path));
        Run(request);
        EXPECT_EQ(request->GetError(), c.error) << c.path;
        if (c.error != kWebErrorOK)
        {
            EXPECT_STREQ(request->GetErrorText(), "Response body is larger than the download limit") << c.path;
        }
        EXPECT_EQ(request->GetDownloadHandler()->GetDataSize(), c.size) << c.path;
        request->Destroy();
    }
    // The fixture does not touch the body limit, so a test that sets it has to put it back to 0
    // itself.
    SetWebBodyLimit(0);
}

// Runs once with an abort and once with Destroy. In both cases the received body must be gone when
// the call returns, even though the transfer may still be running on a worker.
TEST_F(QueltWebRequestTest, AnAbortedOrDisposedRequestFreesItsBodyAtOnce)
{
    WebTestServer server(
        [](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
            const std::string piece(64 * 1024, 'p');
            // Sends at most 64 pieces of 65536 bytes, 4194304 in all. That is above the 1000000
            // the test waits for and far below the announced 100000000, so the transfer is still
            // open when the test acts.
            for (int i = 0; i < 64 && c.Send(piece); ++i)
            {
            }
            c.WaitForClose(10000);
        });
    for (const bool dispose : {false, true})
    {
        QueltWebRequest* request = Make(server.Url("/big"));
        DownloadHandler* handler = request->GetDownloadHandler();
        // Without this reference the handler could go away with the disposed request, and its size
        // could not be read afterwards.
        handler->Retain(); // as the script's handler object would
        WebRequestAsyncOperation* operation = request->Begin();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (handler->GetDataSize() < 1000000 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GE(handler->GetDataSize(), 1000000u);
        if (dispose)
            request->Destroy();
        else
            request->AbortAndDropBody();
        // Read with no frame in between, so the drop has to happen inside the call and not later
        // in the job.
        EXPECT_EQ(handler->GetDataSize(), 0u) << "dispose " << dispose;
        EXPECT_EQ(handler->GetData(), nullptr);
        // Only the aborted request is waited for. The size is then read again, to show that bytes
        // arriving after the drop were not stored.
        while (!request->IsDone() && !dispose && std::chrono::steady_clock::now() < deadline)
        {
            UpdateWebRequests();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(handler->GetDataSize(), 0u) << "no byte is kept after the drop";
        operation->Release();
        // The dispose round has already called Destroy above, so it must not happen a second time.
        if (!dispose)
            request->Destroy();
        handler->Release();
    }
}

namespace
{
// Resident bytes of this process, from /proc/self/statm.
size_t ResidentBytes()
{
    // The second number in statm is the resident size in pages, so it is multiplied by the page
    // size. If the file cannot be opened or parsed, the result is 0.
    FILE* file = fopen("/proc/self/statm", "r");
    unsigned long pages = 0, resident = 0;
    if (file != nullptr)
    {
        if (fscanf(file, "%lu %lu", &pages, &resident) != 2)
            resident = 0;
        fclose(file);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

// The highest resident size seen while it lives, sampled every millisecond.
class PeakResidentSampler
{
public:
    PeakResidentSampler() : m_Thread([this] { Sample(); }) {}
    // Destroying a std::thread that is still joinable ends the process. Stopping here covers a
    // test that leaves early through an ASSERT and does not reach its own Stop.
    ~PeakResidentSampler() { Stop(); }
    // May be called more than once: the second call finds the thread no longer joinable and just
    // returns the peak, which is final after the join.
    size_t Stop()
    {
        m_Stop.store(true);
        if (m_Thread.joinable())
            m_Thread.join();
        return m_Peak.load();
    }

private:
    void Sample()
    {
        while (!m_Stop.load())
        {
            const size_t now = ResidentBytes();
            // Comparing and storing in two steps is enough, because the sampling thread is the
            // only one that writes the peak.
            if (now > m_Peak.load())
                m_Peak.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<bool> m_Stop{false};
    std::atomic<size_t> m_Peak{0};
    // Must stay the last member. Members are initialised in the order of declaration, and the
    // thread starts reading m_Stop and m_Peak as soon as it is constructed.
    std::thread m_Thread;
};
} // namespace

TEST_F(QueltWebRequestTest, AServerThatNeverStopsSendingCostsNoMoreMemoryThanTheLimit)
{
#if defined(QUELT_THREAD_SANITIZER)
    // The resident size counts the sanitizer's shadow of every page touched,
    // several times the bytes the bodies take.
    GTEST_SKIP() << "resident memory is not the body's under ThreadSanitizer";
#endif
    // 64 MiB, to be compared with the two bounds at the end of the loop.
    const size_t limit = 64u << 20;
    SetWebBodyLimit(limit);
    // A 10 GB body announced, and a chunked one without end: both are sent
    // until the player lets go.
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            // The server lives in the same process, so its buffers count in the measured size as
            // well. It therefore sends one piece of 1 MiB over and over instead of building a
            // large body.
            const std::string piece(1 << 20, 'm');
            if (r.target == "/announced")
            {
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: 10000000000\r\n\r\n");
                while (c.Send(piece))
                {
                }
            }
            else
            {
                c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                // The hexadecimal size 100000 is 1048576, exactly the length of the piece; the two
                // have to change together.
                const std::string chunk = "100000\r\n" + piece + "\r\n";
                while (c.Send(chunk))
                {
                }
            }
        });
    for (const char* path : {"/announced", "/chunked"})
    {
        for (const bool www : {false, true})
        {
            SCOPED_TRACE(std::string(path) + (www ? " through WWW" : " through a web request"));
            // Measured anew for each of the four rounds, so memory kept from an earlier round does
            // not count against this one.
            const size_t before = ResidentBytes();
            PeakResidentSampler sampler;
            if (www)
            {
                WWWCurl* download = CreateWWW(server.Url(path).c_str(), nullptr, -1, {});
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!download->IsDone() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Also checks the wait above: a download that ran into the deadline without an
                // error fails here, before the text is read.
                ASSERT_NE(download->GetError(), nullptr);
                EXPECT_EQ(std::string(download->GetError()), WebBodyLimitError(limit));
                download->Release();
            }
            else
            {
                QueltWebRequest* request = Make(server.Url(path));
                Run(request);
                EXPECT_EQ(request->GetError(), kWebErrorBodyTooLarge);
                request->Destroy();
            }
            // Stopped before the comparisons, so the peak covers the whole transfer and the
            // sampler no longer runs while the remaining size is read.
            const size_t peak = sampler.Stop();
            // The limit of 64 MiB plus 36 MiB of room for everything else in the process. A body
            // growing past its limit, or held twice at full size, would go over.
            EXPECT_LT(peak, before + (100u << 20)) << "peak " << (peak >> 20) << " MiB, before " << (before >> 20);
            // Half the limit, so a full body of 64 MiB still resident after the release would be
            // noticed.
            EXPECT_LT(ResidentBytes(), before + (32u << 20)) << "what came is freed";
        }
    }
    SetWebBodyLimit(0);
}

TEST_F(QueltWebRequestTest, WebRequestsAndWWWGoThroughTheSameProxy)
{
    // The proxy is a server of the test's own: a request through it names
    // the whole URL on its request line.
    WebTestServer proxy([](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, "proxied"); });
    const char* previous = getenv("QUELT_PROXYSERVER");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string kept = previous != nullptr ? previous : "";
    setenv("QUELT_PROXYSERVER", ("127.0.0.1:" + std::to_string(proxy.Port())).c_str(), 1);
    // Names under .invalid are reserved and do not resolve, so an answer can only have come
    // through the proxy.
    QueltWebRequest* request = Make("http://quelt.invalid/request");
    Run(request);
    EXPECT_EQ(request->GetError(), kWebErrorOK);
    EXPECT_EQ(Body(request), "proxied");
    request->Destroy();
    WWWCurl* www = CreateWWW("http://quelt.invalid/www", nullptr, -1, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!www->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(www->GetError(), nullptr);
    www->Release();
    // Restored only after both downloads are over. A variable that was not set before is removed,
    // since an empty value is not the same as none.
    if (previous != nullptr)
        setenv("QUELT_PROXYSERVER", kept.c_str(), 1);
    else
        unsetenv("QUELT_PROXYSERVER");
    std::vector<std::string> targets;
    for (const WebTestServer::Request& r : proxy.Requests())
        targets.push_back(r.target);
    // The two run one after the other, so the order is fixed. Both targets are whole URLs, and the
    // exact match also rules out any additional request.
    EXPECT_EQ(targets, (std::vector<std::string>{"http://quelt.invalid/request", "http://quelt.invalid/www"}));
}

// libcurl refuses a response with a header line that has no colon; both
// script APIs name that, the web request with a code of its own.
TEST_F(QueltWebRequestTest, AHeaderLineWithoutAColonIsNamedByBothAPIs)
{
    // Everything but the third line is a valid response, including the 2 bytes of body, so the
    // line without a colon is the sole cause of the failure.
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c)
                         { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nno colon here\r\n\r\nok"); });
    QueltWebRequest* request = Make(server.Url("/nocolon"));
    Run(request);
    EXPECT_EQ(request->GetState(), kWebRequestStateFailed);
    EXPECT_EQ(request->GetError(), kWebErrorHeaderWithoutColon);
    EXPECT_STREQ(GetWebRequestErrorText(request->GetError()), "Header without colon");
    request->Destroy();

    // The same response through the other API, which has no numeric code here: its error text is
    // compared and has to equal the one of the web request.
    WWWCurl* www = CreateWWW(server.Url("/nocolon").c_str(), nullptr, -1, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!www->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(www->IsDone());
    ASSERT_NE(www->GetError(), nullptr);
    EXPECT_STREQ(www->GetError(), "Header without colon");
    www->Release();
}
