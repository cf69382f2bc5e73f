/*
 * Runs web requests as jobs on worker threads with libcurl and reports their end on the main
 * thread. Begin schedules one job, which prepares the handlers, performs one transfer per hop,
 * follows redirects itself and then publishes the final state; the getters for results answer only
 * after that. Finished operations wait in a locked list until UpdateWebRequests runs their
 * callbacks. Reference counts keep a request alive while its job or operation needs it. Shut-down
 * aborts what is running and waits for the jobs for a limited time.
 */
#include "Runtime/Web/QueltWebRequest.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Web/DownloadHandlerScript.h"
#include "Runtime/Web/WebCurlSetup.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

const char* const QueltWebRequest::kUserAgent =
    "QueltPlayer/" QUELT_ENGINE_VERSION " (QueltWebRequest/1.0, libcurl/7.38.0-DEV)";
const char* const QueltWebRequest::kVersionHeader = "X-Quelt-Version";
const char* const QueltWebRequest::kVersion = QUELT_ENGINE_VERSION;

namespace
{
// The state that requests, jobs and the main thread share. The lock guards the two lists and the
// counters are atomic, while initialized and queue are plain fields used outside the lock.
struct WebRequestModule
{
    bool initialized = false;
    JobQueue* queue = nullptr;
    std::mutex lock;
    // Every constructed request, for shut-down's abort.
    std::vector<QueltWebRequest*> live;
    // Operations of finished jobs, each holding the job's reference, for the
    // main thread to complete.
    std::vector<WebRequestAsyncOperation*> completions;
    // Raised before a job is scheduled and lowered as the job's very last step, so 0 means that no
    // job still touches a request.
    std::atomic<int32_t> jobsInFlight{0};
    std::atomic<int32_t> shutdownWaitMs{10000};
};

WebRequestModule gWebRequests;

std::mutex gCurlGlobalLock;
std::atomic<int32_t> gCurlReferences{0};
} // namespace

void AcquireCurlGlobal()
{
    // The lock orders the first init against the last clean-up.
    std::lock_guard<std::mutex> guard(gCurlGlobalLock);
    // curl_global_init runs only for the first reference, and the count rises only when it
    // succeeded.
    if (gCurlReferences.load(std::memory_order_relaxed) == 0 && curl_global_init(CURL_GLOBAL_SSL) != CURLE_OK)
    {
        ErrorString("Unable to initialize curl");
        return;
    }
    gCurlReferences.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseCurlGlobal()
{
    std::lock_guard<std::mutex> guard(gCurlGlobalLock);
    // A release with no reference held does nothing, so the count cannot go below zero.
    if (gCurlReferences.load(std::memory_order_relaxed) <= 0)
        return;
    // fetch_sub returns the count before the step, so 1 means that the last reference has just
    // gone.
    if (gCurlReferences.fetch_sub(1, std::memory_order_relaxed) == 1)
        curl_global_cleanup();
}

// Several libcurl codes share one result, and a code not listed becomes kWebErrorUnknown. Perform
// looks at the handler's own error, at oversized headers and at one special reply first, because
// this table cannot tell those apart.
int32_t MapCurlResult(int code)
{
    switch (code)
    {
    case CURLE_OK:
        return kWebErrorOK;
    case CURLE_FAILED_INIT:
        return kWebErrorSDKError;
    case CURLE_URL_MALFORMAT:
        return kWebErrorMalformattedUrl;
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kWebErrorCannotResolveProxy;
    case CURLE_COULDNT_RESOLVE_HOST:
        return kWebErrorCannotResolveHost;
    case CURLE_COULDNT_CONNECT:
        return kWebErrorCannotConnectToHost;
    case CURLE_REMOTE_ACCESS_DENIED:
        return kWebErrorAccessDenied;
    case CURLE_HTTP_RETURNED_ERROR:
        return kWebErrorGenericHttpError;
    case CURLE_WRITE_ERROR:
        return kWebErrorWriteError;
    case CURLE_READ_ERROR:
        return kWebErrorReadError;
    case CURLE_OUT_OF_MEMORY:
        return kWebErrorOutOfMemory;
    case CURLE_OPERATION_TIMEDOUT:
        return kWebErrorTimeout;
    case CURLE_HTTP_POST_ERROR:
        return kWebErrorHTTPPostError;
    case CURLE_SSL_CONNECT_ERROR:
        return kWebErrorSSLCannotConnect;
    case CURLE_ABORTED_BY_CALLBACK:
        return kWebErrorAborted;
    case CURLE_TOO_MANY_REDIRECTS:
        return kWebErrorTooManyRedirects;
    case CURLE_GOT_NOTHING:
        return kWebErrorReceivedNoData;
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return kWebErrorSSLNotSupported;
    case CURLE_SEND_ERROR:
        return kWebErrorFailedToSendData;
    case CURLE_RECV_ERROR:
        return kWebErrorFailedToReceiveData;
    case CURLE_SSL_CERTPROBLEM:
        return kWebErrorSSLCertificateError;
    case CURLE_SSL_CIPHER:
        return kWebErrorSSLCipherNotAvailable;
    // 7.38's CA result (60) is 7.88's peer verification failure.
    case CURLE_PEER_FAILED_VERIFICATION:
        return kWebErrorSSLCACertError;
    case CURLE_BAD_CONTENT_ENCODING:
        return kWebErrorUnrecognizedContentEncoding;
    case CURLE_LOGIN_DENIED:
        return kWebErrorLoginFailed;
    case CURLE_SSL_SHUTDOWN_FAILED:
        return kWebErrorSSLShutdownFailed;
    default:
        return kWebErrorUnknown;
    }
}

namespace
{
struct UrlParts
{
    std::string scheme, host, port;
};

// Changes only A to Z, whatever the locale, and leaves bytes above ASCII alone.
std::string HttpLowerCase(const char* text)
{
    std::string lower = text;
    for (char& c : lower)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return lower;
}

bool GetUrlParts(CURLU* url, UrlParts& parts)
{
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // The chain stops at the first failure, so the later pointers may still be null when they are
    // freed, which curl_free accepts. CURLU_DEFAULT_PORT fills in a missing port: an https URL
    // without one compares equal to one that says 443.
    bool ok = curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK;
    if (ok)
    {
        parts.scheme = HttpLowerCase(scheme);
        parts.host = HttpLowerCase(host);
        parts.port = port;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return ok;
}
} // namespace

// Setting the URL of a handle a second time resolves the new text against the first, so a relative
// location works: from path /a/b, "c" leads to /a/c. The outputs next and sameOrigin are written
// only when the result is kWebErrorOK.
int32_t ResolveRedirectLocation(const std::string& current, const std::string& location, std::string& next,
                                bool& sameOrigin)
{
    CURLU* url = curl_url();
    if (url == nullptr)
        return kWebErrorOutOfMemory;
    // Also serves as "not decided yet": the host is looked at below only while this value still
    // stands after the scheme check.
    int32_t result = kWebErrorInvalidRedirect;
    UrlParts from, to;
    char* scheme = nullptr;
    const bool located = curl_url_set(url, CURLUPART_URL, current.c_str(), 0) == CURLUE_OK && GetUrlParts(url, from) &&
                         curl_url_set(url, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
                         curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK;
    if (located)
    {
        // Checked before the host: a file URL has none.
        const std::string lower = HttpLowerCase(scheme);
        if (lower != "http" && lower != "https")
            result = kWebErrorUnsupportedProtocol;
    }
    curl_free(scheme);
    if (located && result == kWebErrorInvalidRedirect && GetUrlParts(url, to))
    {
        char* text = nullptr;
        // Going from https down to http is refused. The way up is allowed, but it counts as
        // another origin because the schemes differ.
        if (from.scheme == "https" && to.scheme == "http")
            result = kWebErrorUnsupportedProtocol;
        else if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
        {
            next = text;
            sameOrigin = from.scheme == to.scheme && from.host == to.host && from.port == to.port;
            result = kWebErrorOK;
        }
        curl_free(text);
    }
    curl_url_cleanup(url);
    return result;
}

// ---------------------------------------------------------------------------
// Transport

WebRequestTransport::WebRequestTransport()
{
    // Global init has to come before the easy handle. The handle may still be null, which Perform
    // reports as kWebErrorSDKError.
    AcquireCurlGlobal();
    easy = curl_easy_init();
}

WebRequestTransport::~WebRequestTransport()
{
    if (headerList != nullptr)
        curl_slist_free_all(headerList);
    // Cleaned up before the global reference goes, since that release may shut libcurl down.
    if (easy != nullptr)
        curl_easy_cleanup(easy);
    ReleaseCurlGlobal();
}

namespace
{
// libcurl also calls this while no data flows, so an abort is noticed on a silent connection. A
// non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK, which maps to
// kWebErrorAborted.
int WebRequestProgressCallback(void* userData, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t)
{
    WebRequestTransport* transport = static_cast<WebRequestTransport*>(userData);
    if (transport->abort.load(std::memory_order_relaxed))
        return 1;
    // This runs many times in a transfer, so only a total above what the handler already reports
    // is passed on. An unknown total arrives as 0 and is skipped.
    if (transport->download != nullptr && downloadTotal > 0 &&
        uint64_t(downloadTotal) > transport->download->GetContentLength())
        transport->download->ReceiveContentLength(uint64_t(downloadTotal));
    // A length the handler refused ends the transfer before its body.
    if (transport->download != nullptr && transport->download->GetReceiveError() != kWebErrorOK)
        return 1;
    return 0;
}

// libcurl takes any return other than the given length as a failed write and ends the transfer.
// Bodies that nobody wants therefore still return their full length.
size_t WebRequestWriteCallback(char* bytes, size_t size, size_t count, void* userData)
{
    WebRequestTransport* transport = static_cast<WebRequestTransport*>(userData);
    if (transport->abort.load(std::memory_order_relaxed))
        return 0;
    const size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transport->easy, CURLINFO_RESPONSE_CODE, &status);
    // The job follows redirects itself; their bodies go nowhere.
    if (IsRedirectStatus(int32_t(status)))
        return length;
    if (transport->download == nullptr)
        return length;
    // A short body may end before libcurl's throttled progress callback has
    // seen its total: the length goes to the handler before its first bytes.
    if (!transport->lengthAnnounced)
    {
        transport->lengthAnnounced = true;
        // libcurl answers -1 when the length is unknown. The test for > 0 must come before the
        // cast, which would turn -1 into a huge length.
        curl_off_t total = -1;
        curl_easy_getinfo(transport->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        if (total > 0 && uint64_t(total) > transport->download->GetContentLength())
            transport->download->ReceiveContentLength(uint64_t(total));
    }
    return transport->download->ReceiveData(bytes, length);
}

size_t WebRequestReadCallback(char* buffer, size_t size, size_t count, void* userData)
{
    WebRequestTransport* transport = static_cast<WebRequestTransport*>(userData);
    if (transport->abort.load(std::memory_order_relaxed) || transport->upload == nullptr)
        return CURL_READFUNC_ABORT;
    // The handler's own abort value is translated for libcurl; a plain 0 would only mean the end
    // of the body.
    const uint32_t n = transport->upload->Read(buffer, size, count);
    return n == UploadHandler::kReadAbort ? size_t(CURL_READFUNC_ABORT) : size_t(n);
}

size_t WebRequestHeaderCallback(char* bytes, size_t size, size_t count, void* userData)
{
    WebRequestTransport* transport = static_cast<WebRequestTransport*>(userData);
    const size_t length = size * count;
    if (length == 0 || transport->response == nullptr)
        return 0;
    // The sum belongs to one WebResponse, so each redirect hop starts again from zero, while all
    // header lines within a hop count together.
    transport->response->headerBytes += length;
    if (transport->response->headerBytes > kWebMaxResponseHeaderBytes)
    {
        // Returning 0 alone would look like a write error. Perform asks the same object through
        // TooLarge afterwards and reports kWebErrorHeaderTooLarge.
        transport->headers.Refuse();
        return 0;
    }
    transport->headers.Line(bytes, length);
    transport->response->headers.ParseLines(bytes, length);
    return length;
}
} // namespace

// libcurl is given only a pointer to this buffer and no size, so a shorter one would be overrun.
static_assert(sizeof(WebRequestTransport::curlError) >= CURL_ERROR_SIZE, "libcurl's error buffer size");

// The worker's side of a request. Execute is the entry: it calls Prepare once, then Perform and
// HandleResponse for each hop, and Complete at the end, whatever the outcome.
struct WebRequestJob
{
    static int32_t Perform(QueltWebRequest& request, WebResponse& response);
    static int32_t Prepare(QueltWebRequest& request);
    static int32_t HandleResponse(QueltWebRequest& request);
    static void Complete(QueltWebRequest& request);
    static void Execute(void* userData);
};

int32_t WebRequestJob::Perform(QueltWebRequest& request, WebResponse& response)
{
    WebRequestTransport& t = request.m_Transport;
    if (t.abort.load(std::memory_order_relaxed))
        return kWebErrorAborted;
    if (t.easy == nullptr)
        return kWebErrorSDKError;
    t.upload = request.m_UploadHandler;
    t.download = request.m_DownloadHandler;
    CURL* easy = t.easy;
    // Drops the options of the hop before but keeps open connections for reuse. This is why
    // everything below is set again for each hop.
    curl_easy_reset(easy);
    const std::string url = request.GetUrl();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Progress is off by default in libcurl, and then the callback that polls the abort flag would
    // not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WebRequestProgressCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestWriteCallback);
    ApplyWebCurlOptions(easy, url, std::string(), kWebRedirectsByCaller);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, QueltWebRequest::kUserAgent);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestHeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    // libcurl does not write the buffer for each transfer, so text from an earlier hop could
    // otherwise match the comparison at the end.
    t.curlError[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, t.curlError);

    // libcurl does not copy a header list, so it lives in the transport for as long as the
    // transfer needs it. The reset above has already made the handle forget the old one.
    if (t.headerList != nullptr)
    {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    // Taken after Execute has rewound the body, so a repeated hop announces the full size again.
    const curl_off_t uploadSize = t.upload != nullptr ? curl_off_t(t.upload->GetRemainingSize()) : 0;
    switch (request.m_Method)
    {
    case kWebRequestMethodGet:
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        break;
    case kWebRequestMethodPost:
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // With null fields libcurl fetches the body through the read callback instead.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        // An empty body goes with its length of 0: announced as chunked, the
        // server would wait for a terminating chunk that libcurl never sends.
        t.headerList = curl_slist_append(t.headerList, request.m_ChunkedTransfer && uploadSize > 0
                                                           ? "Transfer-Encoding: chunked"
                                                           : "Transfer-Encoding: identity");
        if (t.upload != nullptr)
        {
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &WebRequestReadCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, &t);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, uploadSize);
        }
        else
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
        break;
    case kWebRequestMethodCustom:
        if (request.m_CustomMethod.empty())
            return kWebErrorInvalidMethod;
        // Replaces only the verb; the body is then sent just as for PUT, hence the fall-through.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.m_CustomMethod.c_str());
        [[fallthrough]];
    case kWebRequestMethodPut:
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &WebRequestReadCallback);
        curl_easy_setopt(easy, CURLOPT_READDATA, &t);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, uploadSize);
        break;
    case kWebRequestMethodHead:
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        break;
    default:
        return kWebErrorInvalidMethod;
    }
    // A header with nothing after its colon tells libcurl to leave that header out. Without
    // "Expect" it does not hold the body back for a 100 reply, and an empty body never needs that
    // wait.
    if (!request.m_UseHttpContinue || uploadSize == 0)
        t.headerList = curl_slist_append(t.headerList, "Expect:");
    // curl_slist_append copies its text, so the temporary strings may go at once.
    for (const auto& header : request.m_RequestHeaders)
        t.headerList = curl_slist_append(t.headerList, (header.first + ": " + header.second).c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, t.headerList);
    if (t.abort.load(std::memory_order_relaxed))
        return kWebErrorAborted;

    // Set only while the transfer runs; the header callback refuses lines without it. The
    // reference points into m_Responses and stays valid because Execute adds the next entry only
    // after this returns.
    t.response = &response;
    t.lengthAnnounced = false;
    t.headers.Reset();
    const CURLcode code = curl_easy_perform(easy);
    t.response = nullptr;
    // The handler's reason comes first, because libcurl sees only the callback's refusal: a write
    // error from the write callback, an abort from the progress callback.
    if (code != CURLE_OK && t.download != nullptr && t.download->GetReceiveError() != kWebErrorOK)
        return t.download->GetReceiveError();
    if (t.headers.TooLarge(easy, code))
        return kWebErrorHeaderTooLarge;
    // The one weird reply that WWW names in libcurl's words gets its own code.
    if (code == CURLE_WEIRD_SERVER_REPLY && std::strcmp(t.curlError, "Header without colon") == 0)
        return kWebErrorHeaderWithoutColon;
    return MapCurlResult(code);
}

int32_t WebRequestJob::Prepare(QueltWebRequest& request)
{
    if (UploadHandler* upload = request.m_UploadHandler)
    {
        upload->Rewind();
        // A type set by the caller wins, then the handler's own, then the general binary type. A
        // value that fails validation is left out and the request goes on without it.
        if (request.m_RequestHeaders.Find("Content-Type") == nullptr)
        {
            const std::string& type = upload->GetContentType();
            const std::string value = type.empty() ? "application/octet-stream" : type;
            if (ValidateHeaderValue(value))
                request.m_RequestHeaders.Set("Content-Type", value);
        }
    }
    // Written straight into the map, since SetRequestHeader refuses changes once the request has
    // left its new state.
    request.m_RequestHeaders.Set(QueltWebRequest::kVersionHeader, QueltWebRequest::kVersion);
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        const int32_t e = download->Prepare();
        if (e != kWebErrorOK)
            return e;
    }
    return request.m_Transport.abort.load(std::memory_order_relaxed) ? kWebErrorAborted : kWebErrorOK;
}

int32_t WebRequestJob::HandleResponse(QueltWebRequest& request)
{
    WebResponse& response = request.m_Responses.back();
    long status = 0;
    curl_easy_getinfo(request.m_Transport.easy, CURLINFO_RESPONSE_CODE, &status);
    response.status = int32_t(status);
    if (IsRedirectStatus(response.status))
    {
        // Counted before Location is read, so a redirect beyond the limit reports the limit's
        // error even when its Location is missing.
        const int32_t e = request.m_RedirectLimit.Count(response.status);
        if (e != kWebErrorOK)
            return e;
        const std::string* location = response.headers.Find("Location");
        if (location == nullptr || location->empty())
            return kWebErrorInvalidRedirect;
        std::string next;
        bool sameOrigin = true;
        // A relative Location is resolved against the URL of this hop, not against the first one.
        const int32_t resolved = ResolveRedirectLocation(request.GetUrl(), *location, next, sameOrigin);
        if (resolved != kWebErrorOK)
            return resolved;
        // Credentials stay with the origin they were meant for.
        if (!sameOrigin)
        {
            // Erased from the request itself, so they stay away on all later hops, even if a
            // redirect leads back to the first origin.
            request.m_RequestHeaders.Erase("Authorization");
            request.m_RequestHeaders.Erase("Cookie");
        }
        // The worker changes the URL while another thread may be copying it in GetUrl.
        std::lock_guard<std::mutex> guard(request.m_UrlLock);
        request.m_Url = next;
    }
    WebRequestTransport& t = request.m_Transport;
    if (t.headerList != nullptr)
    {
        curl_slist_free_all(t.headerList);
        t.headerList = nullptr;
    }
    return kWebErrorOK;
}

// The order matters: the handler's data is drained, the handler is told of the end, the state is
// published, and only then is the operation handed over.
void WebRequestJob::Complete(QueltWebRequest& request)
{
    int32_t error = request.m_Error.load(std::memory_order_relaxed);
    bool ok = error == kWebErrorOK || error == kWebErrorOKCached;
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        // Another thread has to take the queued data out, so this worker polls. An abort ends the
        // wait, as nobody may be left to do it.
        while (download->HasUnprocessedData() && !request.m_Transport.abort.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (ok)
            download->CompleteContent();
        else
            download->OnAbort();
        // A body the handler could not finish (bytes that are no bundle)
        // fails the request.
        if (ok && download->GetReceiveError() != kWebErrorOK)
        {
            error = download->GetReceiveError();
            request.m_Error.store(error, std::memory_order_relaxed);
            ok = false;
        }
    }
    // Readers take this state as the sign that the result is final, so error and handler must be
    // settled before it. The release order makes the relaxed store of m_Error visible along with
    // it.
    request.m_State.store(ok ? kWebRequestStateDone : kWebRequestStateFailed, std::memory_order_release);
    // The job's reference on the operation goes to the main thread, which
    // runs its completion and then releases it: no worker waits on the main
    // thread, so shut-down can always join them.
    if (WebRequestAsyncOperation* operation = request.m_AsyncOperation)
    {
        // Once in the list, the operation may be completed and released by the main thread at any
        // moment, so it is not touched again. The request itself lives on through the job's own
        // reference.
        std::lock_guard<std::mutex> guard(gWebRequests.lock);
        gWebRequests.completions.push_back(operation);
    }
}

void WebRequestJob::Execute(void* userData)
{
    QueltWebRequest& request = *static_cast<QueltWebRequest*>(userData);
    int32_t e = Prepare(request);
    request.m_Error.store(e, std::memory_order_relaxed);
    // A redirect followed by a final status takes two transfers: the first pass moves the URL on,
    // the second stores the final reply, and the check at the top of the third pass leaves the
    // loop. m_Responses then holds both replies.
    while (e == kWebErrorOK)
    {
        if (!request.m_Responses.empty() && IsFinalStatus(request.m_Responses.back().status))
            break;
        // The previous hop may have read the body to its end; without this the next one would send
        // nothing.
        if (request.m_UploadHandler != nullptr)
            request.m_UploadHandler->Rewind();
        request.m_Responses.emplace_back();
        e = Perform(request, request.m_Responses.back());
        request.m_Error.store(e, std::memory_order_relaxed);
        if (e != kWebErrorOK && e != kWebErrorOKCached)
            break;
        e = HandleResponse(request);
        request.m_Error.store(e, std::memory_order_relaxed);
    }
    Complete(request);
    // May destroy the request, so nothing of it is used below. The counter falls last, because
    // shut-down deletes the queue once it reaches 0.
    request.Release();
    gWebRequests.jobsInFlight.fetch_sub(1, std::memory_order_acq_rel);
}

// ---------------------------------------------------------------------------
// Request

QueltWebRequest::QueltWebRequest()
{
    std::lock_guard<std::mutex> guard(gWebRequests.lock);
    gWebRequests.live.push_back(this);
    // Runs with the module lock held, so the curl lock is the inner one here. AcquireCurlGlobal
    // must therefore never take the module lock.
    AcquireCurlGlobal();
}

QueltWebRequest::~QueltWebRequest()
{
    {
        // The lock covers only the list, so it is free again when the handlers below are released.
        std::lock_guard<std::mutex> guard(gWebRequests.lock);
        auto it = std::find(gWebRequests.live.begin(), gWebRequests.live.end(), this);
        if (it != gWebRequests.live.end())
            gWebRequests.live.erase(it);
    }
    // The transport holds a reference of its own, so this cannot shut libcurl down while its easy
    // handle still exists.
    ReleaseCurlGlobal();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
}

void QueltWebRequest::Release()
{
    // fetch_sub returns the old count, so only the caller that gave up the last reference goes on.
    // A running job holds one, so the deletion cannot happen under it.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    QUELT_DELETE(this, kMemWebRequest);
}

void QueltWebRequest::AbortAndDropBody()
{
    Abort();
    // A finished body is the script's, read through its handler later.
    const int32_t state = GetState();
    if (m_DownloadHandler != nullptr && (state == kWebRequestStateInProgress || state == kWebRequestStateFailed))
        m_DownloadHandler->ReleaseBody();
}

// Gives up the caller's reference. A job that is still running keeps the object until it has seen
// the abort and ended.
void QueltWebRequest::Destroy()
{
    AbortAndDropBody();
    Release();
}

void QueltWebRequest::SetMethod(WebRequestMethod method)
{
    m_Method = method;
    m_CustomMethod.clear();
}

void QueltWebRequest::SetCustomMethod(const std::string& verb)
{
    m_CustomMethod = verb;
    m_Method = kWebRequestMethodCustom;
}

void QueltWebRequest::SetUrl(const std::string& url)
{
    std::lock_guard<std::mutex> guard(m_UrlLock);
    m_Url = url;
}

std::string QueltWebRequest::GetUrl() const
{
    std::lock_guard<std::mutex> guard(m_UrlLock);
    return m_Url;
}

// Allowed only before Begin, because from then on the worker reads and changes the map without a
// lock. The first check that fails picks the error: name, then value, then the reserved headers.
int32_t QueltWebRequest::SetRequestHeader(const std::string& name, const std::string& value)
{
    if (GetState() != kWebRequestStateNew)
        return kWebErrorCannotModifyRequest;
    if (name.empty() || !ValidateHeaderName(name))
        return kWebErrorHeaderNameContainsInvalidCharacters;
    if (!ValidateHeaderValue(value))
        return kWebErrorHeaderValueContainsInvalidCharacters;
    if (IsForbiddenRequestHeader(name))
        return kWebErrorCannotOverrideSystemHeaders;
    return m_RequestHeaders.Set(name, value);
}

int32_t QueltWebRequest::SetRedirectLimit(uint32_t limit)
{
    return m_RedirectLimit.SetLimit(limit);
}

void QueltWebRequest::SetUploadHandler(UploadHandler* handler)
{
    // Retained before the old one is released: setting the same handler again could otherwise drop
    // its last reference.
    if (handler != nullptr)
        handler->Retain();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
}

void QueltWebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    // The new handler is retained first, for the same reason as in SetUploadHandler.
    if (handler != nullptr)
        handler->Retain();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
}

// Works once per request: a second call finds another state and returns null.
WebRequestAsyncOperation* QueltWebRequest::Begin()
{
    if (GetState() != kWebRequestStateNew)
        return nullptr;
    if (gWebRequests.queue == nullptr)
        CreateWebRequestJobQueue();
    // Stored before scheduling, since a fast job may finish before this method returns and its
    // final state would be overwritten. The operation is created ahead of the job too, because its
    // constructor sets the pointer that Complete reads.
    m_State.store(kWebRequestStateInProgress, std::memory_order_release);
    WebRequestAsyncOperation* operation = QUELT_NEW(WebRequestAsyncOperation, kMemWebRequest)(this);
    // One reference for the caller, one that the job hands to the main thread.
    operation->Retain();
    // The job's own reference on the request, given back at the end of Execute.
    Retain();
    gWebRequests.jobsInFlight.fetch_add(1, std::memory_order_acq_rel);
    gWebRequests.queue->ScheduleJob(&WebRequestJob::Execute, this, JobGroupID(), kNormalJobPriority);
    return operation;
}

// While the job runs, m_Error changes from hop to hop; callers see kWebErrorOK until the request
// has failed.
int32_t QueltWebRequest::GetError() const
{
    return IsError() ? m_Error.load(std::memory_order_relaxed) : kWebErrorOK;
}

const char* QueltWebRequest::GetErrorText() const
{
    return IsError() ? GetWebRequestErrorText(m_Error.load(std::memory_order_relaxed)) : nullptr;
}

// -1 means not finished, 0 finished without any response entry, as when Prepare fails. Otherwise
// it is the status of the last hop; earlier redirects are not shown.
int64_t QueltWebRequest::GetResponseCode() const
{
    if (!IsDone())
        return -1;
    return m_Responses.empty() ? 0 : m_Responses.back().status;
}

const std::string* QueltWebRequest::GetResponseHeader(const std::string& name) const
{
    // Not before the end, because the worker may still be adding responses. The pointer leads into
    // the last response's map, so it must not outlive the request.
    if (!IsDone() || m_Responses.empty())
        return nullptr;
    return m_Responses.back().headers.Find(name);
}

std::vector<std::string> QueltWebRequest::GetResponseHeaderNames() const
{
    if (!IsDone() || m_Responses.empty())
        return std::vector<std::string>();
    return m_Responses.back().headers.Names();
}

// -1 before the start, then whatever the handler reports. Without a handler it jumps from 0 to 1
// when the request ends.
float QueltWebRequest::GetUploadProgress() const
{
    const int32_t state = GetState();
    if (state == kWebRequestStateNew)
        return -1.0f;
    if (m_UploadHandler != nullptr)
        return m_UploadHandler->GetProgress();
    return state >= kWebRequestStateDone ? 1.0f : 0.0f;
}

float QueltWebRequest::GetDownloadProgress() const
{
    const int32_t state = GetState();
    if (state == kWebRequestStateNew)
        return -1.0f;
    if (m_DownloadHandler != nullptr)
        return m_DownloadHandler->GetProgress();
    return state >= kWebRequestStateDone ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Asynchronous operation

WebRequestAsyncOperation::WebRequestAsyncOperation(QueltWebRequest* request) : m_Request(request)
{
    request->Retain();
    // The operation retains the request, but the request points back without a reference, so the
    // two do not keep each other alive.
    request->m_AsyncOperation = this;
}

WebRequestAsyncOperation::~WebRequestAsyncOperation()
{
    // Cleared before the release, which may delete the request.
    m_Request->m_AsyncOperation = nullptr;
    m_Request->Release();
}

bool WebRequestAsyncOperation::IsDone()
{
    return m_Request->IsDone();
}

float WebRequestAsyncOperation::GetProgress()
{
    if (DownloadHandler* download = m_Request->GetDownloadHandler())
        return download->GetProgress();
    return m_Request->IsDone() ? 1.0f : 0.0f;
}

// ---------------------------------------------------------------------------
// Module

QueltWebRequest* CreateWebRequest()
{
    if (!gWebRequests.initialized)
    {
        ErrorString("Cannot create web request without initializing the system");
        return nullptr;
    }
    return QUELT_NEW(QueltWebRequest, kMemWebRequest)();
}

bool IsWebRequestSystemInitialized()
{
    return gWebRequests.initialized;
}

size_t GetLiveWebRequestCount()
{
    std::lock_guard<std::mutex> guard(gWebRequests.lock);
    return gWebRequests.live.size();
}

void SetWebRequestStallTimeout(int seconds)
{
    SetWebStallTimeout(seconds);
}

void SetWebRequestShutdownWait(int milliseconds)
{
    gWebRequests.shutdownWaitMs.store(milliseconds, std::memory_order_relaxed);
}

void InitializeWebRequestSystem()
{
    if (gWebRequests.initialized)
        return;
    // The module's own reference keeps libcurl initialized between requests, so it is not set up
    // and torn down for each of them.
    AcquireCurlGlobal();
    gWebRequests.initialized = true;
}

// Begin calls this for the first request. It may also be called earlier, since a second call finds
// the queue and returns.
void CreateWebRequestJobQueue()
{
    if (gWebRequests.queue != nullptr)
        return;
    gWebRequests.queue = QUELT_NEW(JobQueue, kMemWebRequest)(16, -1, JobQueue::kJobQueueFlagsDefault,
                                                             "QueltWebRequestJobs", "Worker Thread", kNormalPriority);
}

namespace
{
// Swaps the list out under the lock, so the callbacks run without it. A callback that creates or
// deletes a request needs the same mutex and would otherwise block itself.
std::vector<WebRequestAsyncOperation*> TakeCompletions()
{
    std::vector<WebRequestAsyncOperation*> taken;
    std::lock_guard<std::mutex> guard(gWebRequests.lock);
    taken.swap(gWebRequests.completions);
    return taken;
}
} // namespace

void UpdateWebRequests()
{
    // Pumped first, because a finished transfer waits in Complete until its handler's data is
    // taken out. An operation that is queued during the loop below waits for the next update.
    PumpBoundScriptHandlers();
    for (WebRequestAsyncOperation* operation : TakeCompletions())
    {
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

// Aborts, waits, then takes the queue down. The steps must keep this order, since the queue may be
// deleted only when no job runs any more.
void ShutdownWebRequestSystem()
{
    if (!gWebRequests.initialized)
        return;
    {
        // Holding the lock keeps the list still: a request destroyed on another thread has to wait
        // here before it can take itself off.
        std::lock_guard<std::mutex> guard(gWebRequests.lock);
        for (QueltWebRequest* request : gWebRequests.live)
            if (request->GetState() == kWebRequestStateInProgress)
                request->Abort();
    }
    // A script handler's writer may wait for room the pump will not make.
    StopBoundScriptHandlers();
    // Aborted transfers end at their next callback (libcurl calls the
    // progress callback at least once a second); the wait is bounded all
    // the same, and a queue whose jobs do not end is left behind rather
    // than joined for ever.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(gWebRequests.shutdownWaitMs.load());
    while (gWebRequests.jobsInFlight.load(std::memory_order_acquire) > 0 && std::chrono::steady_clock::now() < deadline)
    {
        // A texture download finishes its texture in a main-thread job.
        if (!ExecuteOneMainThreadJob())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (gWebRequests.queue != nullptr)
    {
        // The loop may also have ended by its deadline, so the count is read again before the
        // queue is deleted.
        if (gWebRequests.jobsInFlight.load(std::memory_order_acquire) == 0)
        {
            gWebRequests.queue->Shutdown(JobQueue::kShutdownWhenIdle);
            QUELT_DELETE(gWebRequests.queue, kMemWebRequest);
        }
        else
            ErrorString("Web requests did not end in time; their workers are left running");
        gWebRequests.queue = nullptr;
    }
    // Nobody runs completions any more: drop them.
    for (WebRequestAsyncOperation* operation : TakeCompletions())
    {
        // Cleared before the release, so that no callback can run once the system is down; the
        // release still gives back the job's reference.
        operation->ClearCompletionCallback();
        operation->Release();
    }
    // Gives up only the module's reference. Requests that are still alive hold their own and keep
    // libcurl initialized until they go.
    ReleaseCurlGlobal();
    gWebRequests.initialized = false;
}
