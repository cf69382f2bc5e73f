// 64 parallel GETs of 1 MiB each from a server on 127.0.0.1: through
// QueltWebRequest (the module's 16 workers, one easy handle each, bodies into
// buffer handlers) beside one libcurl multi handle driving 64 easy handles
// into strings. "ratio" is engine time / peer time; aim: at most 1.3.
// One GET of 100 MB into a buffer handler beside one libcurl easy handle
// that drops the bytes, as "curl -o /dev/null" does; aim: at most 1.5.
// The same GET into a script handler with a 64 KiB buffer, pumped by frames
// at 60 a second as the player does, beside the buffer handler pumped by the
// same frames (a game sees either finish only at a frame); aim: at most 3.
// Against the buffer handler waited on without frames it swung 1.7 to 3.4
// between runs: the script's data reaches it once a frame, at most 16 MiB
// queued, so 100 MB takes seven frames or more whatever the loopback's pace,
// while the unpaced buffer handler took 35 to 100 ms with the machine's load.
// Paced by the same frames the buffer handler ends in three to five of them
// on the loopback, so the ratio is one of a few fractions of whole frames:
// 1.7 to 2.6 in whole runs of the table. The frame's delivery is the
// handler's own; the queue's bound (the handler's ring is 64 KiB) keeps a
// slow script from holding the whole body twice. Hence 3.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WebTestServer.h"
#include "Tests/Benchmark/BenchmarkPeer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kRequests = 64;
constexpr size_t kBodySize = 1 << 20;
constexpr double kAim = 1.3;

size_t AppendToString(char* bytes, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(bytes, size * count);
    return size * count;
}

bool GetThroughEngine(const std::string& url)
{
    std::vector<QueltWebRequest*> requests;
    std::vector<WebRequestAsyncOperation*> operations;
    for (int i = 0; i < kRequests; ++i)
    {
        QueltWebRequest* request = CreateWebRequest();
        request->SetUrl(url);
        DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
        request->SetDownloadHandler(buffer);
        buffer->Release();
        requests.push_back(request);
        operations.push_back(request->Begin());
    }
    bool ok = true;
    for (size_t i = 0; i < requests.size(); ++i)
    {
        while (!operations[i]->IsDone())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ok = ok && requests[i]->GetDownloadHandler()->GetDataSize() == kBodySize;
    }
    UpdateWebRequests();
    for (size_t i = 0; i < requests.size(); ++i)
    {
        operations[i]->Release();
        requests[i]->Destroy();
    }
    return ok;
}

bool GetThroughMultiHandle(const std::string& url)
{
    CURLM* multi = curl_multi_init();
    std::vector<CURL*> handles;
    std::vector<std::string> bodies(kRequests);
    for (int i = 0; i < kRequests; ++i)
    {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToString);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[size_t(i)]);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_multi_add_handle(multi, easy);
        handles.push_back(easy);
    }
    int running = 1;
    while (running > 0)
    {
        curl_multi_perform(multi, &running);
        if (running > 0)
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    bool ok = true;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        ok = ok && bodies[i].size() == kBodySize;
        curl_multi_remove_handle(multi, handles[i]);
        curl_easy_cleanup(handles[i]);
    }
    curl_multi_cleanup(multi);
    return ok;
}

void BM_WebRequestParallelGets(benchmark::State& state)
{
    const std::string body(kBodySize, 'b');
    WebTestServer server([&](const WebTestServer::Request&, WebTestServer::Connection& c) { c.Respond(200, body); });
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    const std::string url = server.Url("/megabyte");
    bool ok = true;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { ok = GetThroughEngine(url) && ok; }, [&] { ok = GetThroughMultiHandle(url) && ok; });
    ShutdownWebRequestSystem();
    if (!ok)
        state.SkipWithError("a body did not arrive whole");
    bench::ReportRatio(state, seconds, "libcurl multi handle, 64 easy handles", kAim);
    state.SetBytesProcessed(int64_t(state.iterations()) * kRequests * int64_t(kBodySize));
}
BENCHMARK(BM_WebRequestParallelGets)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr size_t kLargeBodySize = 100u * 1000 * 1000;

size_t DropBytes(char*, size_t size, size_t count, void*)
{
    return size * count;
}

// Frames at 60 a second, each pumping the requests as the player's frame
// does, until `operation` is done.
void PumpFramesUntilDone(WebRequestAsyncOperation* operation)
{
    const auto frame = std::chrono::microseconds(16667);
    auto next = std::chrono::steady_clock::now();
    while (!operation->IsDone())
    {
        UpdateWebRequests();
        next += frame;
        std::this_thread::sleep_until(next);
    }
    UpdateWebRequests();
}

bool GetLargeThroughEngineAt(const std::string& url, bool frames)
{
    QueltWebRequest* request = CreateWebRequest();
    request->SetUrl(url);
    DownloadHandlerBuffer* buffer = QUELT_NEW(DownloadHandlerBuffer, kMemWebRequest)();
    request->SetDownloadHandler(buffer);
    buffer->Release();
    WebRequestAsyncOperation* operation = request->Begin();
    if (frames)
        PumpFramesUntilDone(operation);
    while (!operation->IsDone())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const bool ok = request->GetDownloadHandler()->GetDataSize() == kLargeBodySize;
    UpdateWebRequests();
    operation->Release();
    request->Destroy();
    return ok;
}

bool GetLargeThroughEngine(const std::string& url)
{
    return GetLargeThroughEngineAt(url, false);
}

bool GetLargeThroughEngineAtFrames(const std::string& url)
{
    return GetLargeThroughEngineAt(url, true);
}

bool GetLargeThroughCurl(const std::string& url)
{
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DropBytes);
    // The buffer the curl program reads with.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 100L * 1024);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    const bool ok = curl_easy_perform(easy) == CURLE_OK;
    curl_off_t size = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &size);
    curl_easy_cleanup(easy);
    return ok && size_t(size) == kLargeBodySize;
}

// 100 MB from a server on 127.0.0.1, the engine's way beside the peer's.
template <typename Engine, typename Peer>
void LargeDownloadBeside(benchmark::State& state, Engine engine, Peer peer, const char* peerName, double aim)
{
    const std::string body(kLargeBodySize, 'l');
    WebTestServer server(
        [&](const WebTestServer::Request&, WebTestServer::Connection& c)
        {
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\nConnection: close\r\n\r\n");
            c.Send(body);
        });
    InitializeWebRequestSystem();
    CreateWebRequestJobQueue();
    const std::string url = server.Url("/large");
    bool ok = true;
    const bench::BesideSeconds seconds = bench::TimeBeside(
        state, [&] { ok = engine(url) && ok; }, [&] { ok = peer(url) && ok; });
    ShutdownWebRequestSystem();
    if (!ok)
        state.SkipWithError("the body did not arrive whole");
    bench::ReportRatio(state, seconds, peerName, aim);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBodySize));
}

void BM_WebRequestLargeDownloadVersusCurl(benchmark::State& state)
{
    LargeDownloadBeside(state, &GetLargeThroughEngine, &GetLargeThroughCurl,
                        "libcurl easy handle into nothing (curl -o /dev/null)", 1.5);
}
BENCHMARK(BM_WebRequestLargeDownloadVersusCurl)->Unit(benchmark::kMillisecond)->UseRealTime();

// A script's side of the handler: each piece copied into its buffer, as the
// bindings copy into the script's array.
struct CountingScriptSink : DownloadScriptSink
{
    std::vector<uint8_t> buffer = std::vector<uint8_t>(64 * 1024);
    uint64_t received = 0;
    bool ReceiveData(const uint8_t* bytes, int length) override
    {
        std::memcpy(buffer.data(), bytes, size_t(length));
        received += uint64_t(length);
        return true;
    }
    bool ReceiveContentLength(int) override { return true; }
    void CompleteContent() override {}
    float GetProgress() override { return 0.0f; }
};

bool GetLargeThroughScriptHandler(const std::string& url)
{
    QueltWebRequest* request = CreateWebRequest();
    request->SetUrl(url);
    CountingScriptSink* sink = new CountingScriptSink;
    DownloadHandlerScript* handler = QUELT_NEW(DownloadHandlerScript, kMemWebRequest)(sink);
    handler->SetPreallocatedLength(int(sink->buffer.size()));
    AddBoundScriptHandler(handler);
    request->SetDownloadHandler(handler);
    WebRequestAsyncOperation* operation = request->Begin();
    PumpFramesUntilDone(operation);
    const bool ok = sink->received == kLargeBodySize;
    RemoveBoundScriptHandler(handler);
    handler->Release();
    operation->Release();
    request->Destroy();
    return ok;
}

void BM_WebRequestLargeDownloadScriptVersusBuffer(benchmark::State& state)
{
    LargeDownloadBeside(state, &GetLargeThroughScriptHandler, &GetLargeThroughEngineAtFrames,
                        "the buffer handler, the same frames", 3.0);
}
BENCHMARK(BM_WebRequestLargeDownloadScriptVersusBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
