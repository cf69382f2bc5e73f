// Downloads against servers the tests start on 127.0.0.1; each download
// runs on a std::thread of its own ("WWWCurl") while the test reads it.
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WWWCurl.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace
{
WWWCurl* Download(const std::string& url, const char* post = nullptr, const WWWHeaderList& headers = {})
{
    WWWCurl* www = CreateWWW(url.c_str(), post, post ? int(std::strlen(post)) : -1, headers);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!www->IsDone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(www->IsDone());
    return www;
}

std::string Body(WWWCurl* www)
{
    www->Lock();
    std::string body(reinterpret_cast<const char*>(www->GetData()), www->GetSize());
    www->Unlock();
    return body;
}
} // namespace

TEST(WWWCurl, GetsWithTheVersionHeaderAndKeepsEveryHeaderLine)
{
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c)
                         { c.Respond(200, "www body", "X-One: 1\r\n"); });
    WWWCurl* www = Download(server.Url("/file"));
    EXPECT_EQ(Body(www), "www body");
    EXPECT_EQ(www->GetError(), nullptr);
    EXPECT_FLOAT_EQ(www->GetProgress(), 1.0f);
    EXPECT_EQ(www->GetETA(), 0.0f);
    const std::string headers = www->GetResponseHeaders();
    EXPECT_NE(headers.find("X-One: 1\r\n\r\n"), std::string::npos) << "each line is followed by an empty one";
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("x-quelt-version"), "5.3.1p2");
    EXPECT_EQ(seen[0].Header("user-agent").rfind("QueltPlayer/5.3.1p2 (", 0), 0u);
    // Cancelling a finished download still sets the error.
    EXPECT_FALSE(www->Cancel());
    EXPECT_STREQ(www->GetError(), "WWW request was cancelled");
    www->Release();
}

TEST(WWWCurl, OnlyHttpUrlsGetTheVersionHeaderAndFilesReadBeforeDone)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("wwwcurl-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream(folder / "local.txt") << "local bytes";
    }
    const std::string url = "file://" + (folder / "local.txt").string();
    WWWCurl* www = CreateWWW(url.c_str(), nullptr, -1, {});
    EXPECT_EQ(www->GetRequestHeaders().count("X-Quelt-Version"), 0u);
    EXPECT_TRUE(www->HasDownloadedOrMayBlock()) << "a file URL may be read at once";
    www->BlockUntilDone();
    EXPECT_EQ(Body(www), "local bytes");
    www->Release();
    std::filesystem::remove_all(folder);

    WWWCurl* web = CreateWWW("http://127.0.0.1:1/", nullptr, -1, {});
    EXPECT_EQ(web->GetRequestHeaders().at("X-Quelt-Version"), "5.3.1p2");
    web->Release();
}

TEST(WWWCurl, PostsWithItsLengthAndNoExpect)
{
    WebTestServer server([](const WebTestServer::Request& r, WebTestServer::Connection& c) { c.Respond(200, r.body); });
    WWWCurl* www = Download(server.Url("/post"), "hello", {{"X-Custom", "yes"}});
    EXPECT_EQ(Body(www), "hello");
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].Header("content-length"), "5");
    EXPECT_FALSE(seen[0].HasHeader("expect"));
    EXPECT_EQ(seen[0].Header("x-custom"), "yes");
    www->Release();
}

TEST(WWWCurl, TheLastResponseOfARedirectChainDecidesTheError)
{
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/moved")
                c.Respond(302, "", "Location: /missing\r\n", "Found");
            else if (r.target == "/missing")
                c.Respond(404, "not here", "", "Not Found");
            else
                c.Respond(500, "", "Location: /fine\r\n", "Oops");
        });
    WWWCurl* www = Download(server.Url("/moved"));
    ASSERT_NE(www->GetError(), nullptr);
    EXPECT_STREQ(www->GetError(), "404 Not Found\r");
    EXPECT_EQ(Body(www), "not here") << "the body still arrives";
    LogCapture log;
    EXPECT_FALSE(www->HasDownloadedOrMayBlock());
    EXPECT_TRUE(log.Contains("had the following error when downloading.\n404 Not Found"));
    www->Release();

    const struct
    {
        const char* headers;
        const char* error;
    } cases[] = {
        {"HTTP/1.1 302 Found\r\n\r\nHTTP/1.1 404 Not Found\r\n\r\n", "404 Not Found\r"},
        {"HTTP/1.1 500 Oops\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", ""},
        {"HTTP/1.1 200 OK\r\n\r\n", ""},
        {"HTTP/1.1 404\r\n", "404\r"},
        {"HTTP/2 503 Busy", "503 Busy"},
        {"garbage\r\n", ""},
        {"HTTPX\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HttpErrorOfLastStatusLine(c.headers), c.error) << c.headers;
}

TEST(WWWCurl, CreationErrorsAndHeadersThatWouldSplitTheRequest)
{
    WWWCurl* noData = CreateWWW("http://127.0.0.1:1/", nullptr, 5, {});
    EXPECT_TRUE(noData->IsDone());
    EXPECT_STREQ(noData->GetError(),
                 "Internal error when creating request. Post data is NULL but length is larger than 0");
    noData->Release();
    WWWCurl* empty = CreateWWW("http://127.0.0.1:1/", "", 0, {});
    EXPECT_STREQ(empty->GetError(),
                 "Error when creating request. POST request with a zero-sized post buffer is not supported.");
    empty->Release();

    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, "ok"); });
    LogCapture log;
    WWWCurl* www = Download(server.Url("/"), nullptr,
                            {{"X-Good", "fine"}, {"X-Bad", "a\r\nX-Injected: 1"}, {"Bad Name", "v"}, {"X-Lf", "a\nb"}});
    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Header("x-good"), "fine");
    EXPECT_FALSE(seen[0].HasHeader("x-injected"));
    EXPECT_FALSE(seen[0].HasHeader("x-bad"));
    EXPECT_FALSE(seen[0].HasHeader("x-lf"));
    EXPECT_TRUE(log.Contains("X-Bad"));
    www->Release();
}

TEST(WWWCurl, ProxiesComeFromTheVariableOrTheSystemTextAndAreLoggedWithoutPasswords)
{
    const struct
    {
        const char* variable;
        const char* system;
        const char* proxy;
    } cases[] = {
        {"proxy.test:3128", "http=other:1", "proxy.test:3128"},
        {nullptr, "http=web.proxy:8080;https=secure.proxy:8443", "web.proxy:8080"},
        {nullptr, "https=secure.proxy:8443;http=web.proxy:8080", "web.proxy:8080"},
        {nullptr, "bare.proxy:3128", "bare.proxy:3128"},
        {nullptr, "bare.proxy:3128;other:1", "bare.proxy:3128"},
        {nullptr, "https=secure.proxy:8443", ""},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseWWWProxy(c.variable, c.system), c.proxy) << (c.system ? c.system : "(none)");

    const struct
    {
        const char* proxy;
        const char* logged;
    } redactions[] = {
        {"http://user:secret@proxy.test:3128", "http://user:***@proxy.test:3128"},
        {"user:secret@proxy.test:3128", "user:***@proxy.test:3128"},
        {"http://user@proxy.test:3128", "http://user@proxy.test:3128"},
        {"proxy.test:3128", "proxy.test:3128"},
        {"http://u:p@ss@proxy.test", "http://u:***@proxy.test"},
    };
    for (const auto& r : redactions)
        EXPECT_EQ(RedactProxyCredentials(r.proxy), r.logged) << r.proxy;
}

TEST(WWWCurl, ReleasingARunningDownloadAbortsAndJoins)
{
    WebTestServer server(
        [](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\nstart");
            c.WaitForClose(10000);
        });
    WWWCurl* www = CreateWWW(server.Url("/slow").c_str(), nullptr, -1, {});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;)
    {
        www->Lock();
        const size_t size = www->GetSize();
        www->Unlock();
        if (size > 0 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(www->IsDone());
    const auto start = std::chrono::steady_clock::now();
    www->Release();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(WWWCurl, ARedirectLoopStopsAtTheLimitWebRequestsShare)
{
    WebTestServer server([](const WebTestServer::Request&, WebTestServer::Connection& c)
                         { c.Respond(302, "", "Location: /again\r\n", "Found"); });
    WWWCurl* www = Download(server.Url("/again"));
    ASSERT_NE(www->GetError(), nullptr);
    EXPECT_NE(std::string(www->GetError()).find("redirect"), std::string::npos) << www->GetError();
    // The first request and one for each redirect followed.
    EXPECT_EQ(server.RequestCount(), int(kWebRedirectLimit) + 1);
    www->Release();
}

TEST(WWWCurl, ABodyPastTheDownloadLimitIsRefusedWithAnError)
{
    const size_t limit = 64 * 1024;
    SetWebBodyLimit(limit);
    WebTestServer server(
        [limit](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            const std::string body(limit + 1, 'b');
            if (r.target == "/announced")
                c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\nsome");
            else if (r.target == "/chunked")
            {
                c.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
                for (int i = 0; i < 64 && c.Send("1000\r\n" + std::string(0x1000, 'c') + "\r\n"); ++i)
                {
                }
                c.Send("0\r\n\r\n");
            }
            else
                c.Respond(200, std::string(limit, 'f'));
        });
    for (const char* path : {"/announced", "/chunked"})
    {
        WWWCurl* www = Download(server.Url(path));
        ASSERT_NE(www->GetError(), nullptr) << path;
        EXPECT_EQ(std::string(www->GetError()), WebBodyLimitError(limit)) << path;
        EXPECT_EQ(www->GetSize(), 0u) << path << ": what came is dropped";
        www->Release();
    }
    WWWCurl* fits = Download(server.Url("/fits"));
    EXPECT_EQ(fits->GetError(), nullptr);
    EXPECT_EQ(Body(fits), std::string(limit, 'f'));
    fits->Release();
    SetWebBodyLimit(0);
}

// A header past what a response may send, in one line (libcurl refuses it
// as out of memory) or in many (the header callback refuses them), fails
// with one error, as a body past the limit does.
TEST(WWWCurl, AResponseHeaderTooLargeFailsWithItsOwnError)
{
    WebTestServer server(
        [](const WebTestServer::Request& r, WebTestServer::Connection& c)
        {
            if (r.target == "/longline")
                c.Send("HTTP/1.1 200 OK\r\nX-Long: " + std::string(1 << 20, 'l') + "\r\nContent-Length: 2\r\n\r\nok");
            else
            {
                c.Send("HTTP/1.1 200 OK\r\n");
                const std::string line = "X-Filler: " + std::string(1000, 'f') + "\r\n";
                while (!c.Stopping() && c.Send(line))
                {
                }
            }
        });
    for (const char* path : {"/longline", "/manylines"})
    {
        WWWCurl* www = Download(server.Url(path));
        ASSERT_NE(www->GetError(), nullptr) << path;
        EXPECT_STREQ(www->GetError(), GetWebRequestErrorText(kWebErrorHeaderTooLarge)) << path;
        EXPECT_EQ(www->GetSize(), 0u) << path;
        www->Release();
    }
}
