#pragma once
// QueltWebRequest: the HTTP request that scripts build, send once and read
// back, and the module that runs it: libcurl's global state, the job queue
// "QueltWebRequestJobs" whose workers drive one easy handle per request
// through its redirects, and the frame hook that hands completions to the
// main thread. Configuration and reading are main-thread calls; the worker
// owns the transfer and writes the responses, URL, error and state.
// Reference counts and Abort work from any thread.

#include "Runtime/Serialization/AsyncOperation.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebRequestTypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

typedef void CURL;
struct curl_slist;
class QueltWebRequest;

// The operation scripts wait on; keeps its request alive.
class WebRequestAsyncOperation : public AsyncOperation
{
public:
    explicit WebRequestAsyncOperation(QueltWebRequest* request);
    ~WebRequestAsyncOperation() override;
    bool IsDone() override;
    float GetProgress() override;
    QueltWebRequest* GetRequest() const { return m_Request; }

private:
    QueltWebRequest* m_Request;
};

// The libcurl side of one request: its easy handle, the abort flag that
// every callback polls, and what the running transfer writes to.
struct WebRequestTransport
{
    WebRequestTransport();
    ~WebRequestTransport();
    WebRequestTransport(const WebRequestTransport&) = delete;
    WebRequestTransport& operator=(const WebRequestTransport&) = delete;

    std::atomic<uint8_t> abort{0};
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    WebResponse* response = nullptr;
    UploadHandler* upload = nullptr;
    DownloadHandler* download = nullptr;
    // Whether this transfer told the handler its length from the headers.
    bool lengthAnnounced = false;
    WebHeaderWatch headers;
    // libcurl's words on the last failure, to tell its weird replies apart.
    char curlError[256] = {};
};

class QueltWebRequest
{
public:
    static const char* const kUserAgent;
    static const char* const kVersionHeader;
    static const char* const kVersion;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release aborts a running transfer and frees the request.
    void Release();
    // The script object lets go: abort, drop its reference.
    void Destroy();

    // Configuration, state 1 only (the bindings check and refuse first).
    void SetMethod(WebRequestMethod method);
    void SetCustomMethod(const std::string& verb);
    void SetUrl(const std::string& url);
    int32_t SetRequestHeader(const std::string& name, const std::string& value);
    int32_t SetRedirectLimit(uint32_t limit);
    void SetChunkedTransfer(bool on) { m_ChunkedTransfer = on; }
    void SetUseHttpContinue(bool on) { m_UseHttpContinue = on; }
    void SetUploadHandler(UploadHandler* handler);
    void SetDownloadHandler(DownloadHandler* handler);

    // Sends the request: null unless in state 1. The caller owns one
    // reference on the operation.
    WebRequestAsyncOperation* Begin();
    void Abort() { m_Transport.abort.store(1, std::memory_order_relaxed); }
    // A script's Abort: also frees the body a running or failed request
    // kept, at once rather than when the handler is collected.
    void AbortAndDropBody();

    WebRequestMethod GetMethod() const { return m_Method; }
    const std::string& GetCustomMethod() const { return m_CustomMethod; }
    std::string GetUrl() const;
    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    bool IsModifiable() const { return GetState() == kWebRequestStateNew; }
    bool IsDone() const { return GetState() >= kWebRequestStateDone; }
    bool IsError() const { return GetState() == kWebRequestStateFailed; }
    int32_t GetError() const;
    const char* GetErrorText() const;
    int64_t GetResponseCode() const;
    const std::string* GetRequestHeader(const std::string& name) const { return m_RequestHeaders.Find(name); }
    const std::string* GetResponseHeader(const std::string& name) const;
    // Empty unless done with a response that has headers.
    std::vector<std::string> GetResponseHeaderNames() const;
    size_t GetResponseCount() const { return IsDone() ? m_Responses.size() : 0; }
    float GetUploadProgress() const;
    float GetDownloadProgress() const;
    uint64_t GetUploadedBytes() const { return m_UploadHandler ? m_UploadHandler->GetBytesSent() : 0; }
    uint64_t GetDownloadedBytes() const { return m_DownloadHandler ? m_DownloadHandler->GetReceivedBytes() : 0; }
    uint32_t GetRedirectLimit() const { return m_RedirectLimit.limit; }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    WebRequestAsyncOperation* GetAsyncOperation() const { return m_AsyncOperation; }

private:
    friend QueltWebRequest* CreateWebRequest();
    friend class WebRequestAsyncOperation;
    friend struct WebRequestJob;
    QueltWebRequest();

public:
    // Only the last Release destroys a request.
    ~QueltWebRequest();

private:
    std::atomic<int32_t> m_RefCount{1};
    WebRequestTransport m_Transport;
    RedirectLimit m_RedirectLimit;
    HttpHeaderMap m_RequestHeaders;
    std::vector<WebResponse> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    mutable std::mutex m_UrlLock;
    std::string m_Url;
    WebRequestMethod m_Method = kWebRequestMethodGet;
    std::string m_CustomMethod;
    std::atomic<int32_t> m_Error{kWebErrorOK};
    std::atomic<int32_t> m_State{kWebRequestStateNew};
    WebRequestAsyncOperation* m_AsyncOperation = nullptr;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
};

// Null (with an error logged) before the module's set-up.
QueltWebRequest* CreateWebRequest();

// Module set-up and clean-up (RegisterModule_QueltWebRequest installs them).
void InitializeWebRequestSystem();
void CreateWebRequestJobQueue();
// Aborts what runs, waits a bounded time for the jobs, drops completions
// nobody will run any more.
void ShutdownWebRequestSystem();
// Main thread, once a frame: runs the completions that finished jobs left.
void UpdateWebRequests();
bool IsWebRequestSystemInitialized();
size_t GetLiveWebRequestCount();

// A transfer that receives nothing for this long fails with error 14
// (0: never). Default 300 s; tests shorten it.
void SetWebRequestStallTimeout(int seconds);
// How long shut-down waits for the jobs before it leaves them behind.
void SetWebRequestShutdownWait(int milliseconds);

int32_t MapCurlResult(int code);
// The next URL of a redirect: Location resolved against the current URL;
// http and https only, never from https down to http. Error 30 or 4.
int32_t ResolveRedirectLocation(const std::string& current, const std::string& location, std::string& next,
                                bool& sameOrigin);

void AcquireCurlGlobal();
void ReleaseCurlGlobal();
