#include "Runtime/Web/WWWCurl.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Player/AssetBundle/AssetBundleLoadOperation.h"
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WebRequestHandlers.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebRequestTypes.h"

#include <curl/curl.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
std::mutex gProductAddressLock;
std::string gProductAddress = "https://quelt.invalid/player";

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

void SetWWWProductAddress(const std::string& address)
{
    std::lock_guard<std::mutex> guard(gProductAddressLock);
    gProductAddress = address;
}

std::string RedactProxyCredentials(const std::string& proxy)
{
    const size_t at = proxy.rfind('@');
    if (at == std::string::npos)
        return proxy;
    const size_t scheme = proxy.find("://");
    const size_t userStart = scheme != std::string::npos && scheme < at ? scheme + 3 : 0;
    const size_t colon = proxy.find(':', userStart);
    if (colon == std::string::npos || colon > at)
        return proxy;
    return proxy.substr(0, colon + 1) + "***" + proxy.substr(at);
}

std::string ChooseWWWProxy(const char* variable, const char* systemText)
{
    if (variable != nullptr)
        return variable;
    if (systemText == nullptr)
        return std::string();
    const std::string text = systemText;
    const size_t http = text.find("http=");
    if (http != std::string::npos)
    {
        const size_t start = http + 5;
        const size_t end = text.find(';', start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    if (text.find('=') == std::string::npos)
        return text.substr(0, text.find(';'));
    return std::string();
}

std::string HttpErrorOfLastStatusLine(const std::string& headerText)
{
    // libcurl follows redirects: every response of the chain is in the text,
    // and the one that counts is the last.
    size_t last = std::string::npos;
    for (size_t at = 0; at < headerText.size(); at = headerText.find('\n', at) + 1)
    {
        if (headerText.compare(at, 4, "HTTP") == 0)
            last = at;
        if (headerText.find('\n', at) == std::string::npos)
            break;
    }
    if (last == std::string::npos)
        return std::string();
    const size_t end = headerText.find('\n', last);
    const std::string line = headerText.substr(last, end == std::string::npos ? std::string::npos : end - last);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos)
        return std::string();
    const std::string rest = line.substr(blank + 1);
    int code = 0;
    if (std::sscanf(rest.c_str(), "%d", &code) == 1 && code > 399)
        return rest;
    return std::string();
}

struct WWWCurlCallbacks
{
    static size_t Write(char* bytes, size_t size, size_t count, void* user)
    {
        WWWCurl* www = static_cast<WWWCurl*>(user);
        if (www->m_Abort.load(std::memory_order_relaxed))
            return 0;
        const size_t appended = www->AppendData(bytes, size * count);
        www->FeedAssetBundleStream(false);
        return appended;
    }

    static size_t Read(char* buffer, size_t size, size_t count, void* user)
    {
        WWWCurl* www = static_cast<WWWCurl*>(user);
        if (www->m_Abort.load(std::memory_order_relaxed))
            return CURL_READFUNC_ABORT;
        const size_t left = size_t(www->m_PostLength) - www->m_PostPosition;
        const size_t n = std::min(size * count, left);
        std::memcpy(buffer, www->m_PostData.data() + www->m_PostPosition, n);
        www->m_PostPosition += n;
        return n;
    }

    static int Progress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                        curl_off_t uploaded)
    {
        WWWCurl* www = static_cast<WWWCurl*>(user);
        if (www->m_Abort.load(std::memory_order_relaxed))
            return 1;
        if (downloadTotal > 0)
        {
            www->m_Progress.store(float(double(downloaded) / double(downloadTotal)), std::memory_order_relaxed);
            www->m_UploadProgress.store(1.0f, std::memory_order_relaxed);
            const double remaining = std::max(0.0, double(downloadTotal - downloaded));
            const double elapsed = std::max(0.1, Now() - www->m_StartTime);
            const double rate = double(downloaded) / elapsed;
            www->m_ETA.store(rate > 0.0 ? remaining / rate : std::numeric_limits<double>::infinity(),
                             std::memory_order_relaxed);
        }
        else if (uploadTotal > 0)
            www->m_UploadProgress.store(float(double(uploaded) / double(uploadTotal)), std::memory_order_relaxed);
        return 0;
    }

    static size_t Header(char* bytes, size_t size, size_t count, void* user)
    {
        WWWCurl* www = static_cast<WWWCurl*>(user);
        const size_t n = size * count;
        if (www->m_Abort.load(std::memory_order_relaxed))
            return 0;
        const std::string line(bytes, n);
        unsigned long length = 0;
        if (std::sscanf(line.c_str(), "Content-Length:%lu", &length) == 1)
        {
            std::lock_guard<std::mutex> guard(www->m_PartialLock);
            const uint64_t limit = GetWebBodyLimit();
            if (length > limit)
            {
                www->m_LimitError = WebBodyLimitError(limit);
                return 0;
            }
            www->m_ExpectedLength = length;
            // The whole announced body at once: no regrowth while it comes.
            www->m_Data.reserve(size_t(length)); // room only, no memory yet
        }
        {
            std::lock_guard<std::mutex> guard(www->m_PartialLock);
            if (www->m_ResponseHeaders.size() + n > kWebMaxResponseHeaderBytes)
            {
                www->m_HeaderWatch.Refuse();
                return 0;
            }
            www->m_HeaderWatch.Line(bytes, n);
            www->m_ResponseHeaders += line;
            www->m_ResponseHeaders += "\r\n";
        }
        www->CheckHttpStatus();
        return n;
    }
};

WWWCurl::WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
                 const std::string& caFile, bool storeInCache, const Hash128& hash, uint32_t crc)
    : m_ETA(std::numeric_limits<double>::infinity()), m_Url(url != nullptr ? url : ""), m_CAFile(caFile),
      m_StoreInCache(storeInCache), m_Hash(hash), m_CRC(crc)
{
    m_StartTime = Now();
    if (postData == nullptr && postLength > 0)
    {
        m_Error = "Internal error when creating request. Post data is NULL but length is larger than 0";
        m_CurlResult = -1;
        m_Progress.store(1.0f);
        return;
    }
    if (postData != nullptr && postLength == 0)
    {
        m_Error = "Error when creating request. POST request with a zero-sized post buffer is not supported.";
        m_CurlResult = -1;
        m_Progress.store(1.0f);
        return;
    }
    for (const auto& header : headers)
    {
        // A line break would end the header and start one of the caller's
        // making on the wire.
        if (header.first.empty() || !ValidateHeaderName(header.first) ||
            header.second.find_first_of("\r\n") != std::string::npos)
        {
            ErrorString(
                ("WWW: the request header \"" + header.first + "\" is not sent: it holds invalid characters").c_str());
            continue;
        }
        m_RequestHeaders[header.first] = header.second;
    }
    if (postData != nullptr && postLength > 0)
    {
        const uint8_t* p = static_cast<const uint8_t*>(postData);
        m_PostData.assign(p, p + postLength);
        m_PostLength = postLength;
    }
}

void WWWCurl::Start()
{
    if (m_CurlResult == -1)
        return;
    m_Running.store(true, std::memory_order_release);
    m_Thread = std::thread(
        [this]
        {
            pthread_setname_np(pthread_self(), "WWWCurl");
            m_CurlResult = Perform();
            bool failed = m_Abort.load(std::memory_order_relaxed) || m_CurlResult != 0;
            {
                std::lock_guard<std::mutex> guard(m_PartialLock);
                failed = failed || !m_Error.empty();
            }
            if (failed)
                AbandonAssetBundleStream();
            else
                FeedAssetBundleStream(true);
            m_Running.store(false, std::memory_order_release);
        });
}

WWWCurl::~WWWCurl()
{
    m_Abort.store(1, std::memory_order_relaxed);
    if (m_Thread.joinable())
        m_Thread.join();
    if (WWWAssetBundleStream* stream = m_Stream.exchange(nullptr))
        stream->Release();
}

int WWWCurl::Perform()
{
    AcquireCurlGlobal();
    CURL* easy = curl_easy_init();
    if (easy == nullptr)
    {
        m_Progress.store(1.0f);
        m_UploadProgress.store(1.0f);
        m_ETA.store(0.0);
        ReleaseCurlGlobal();
        return CURLE_UNSUPPORTED_PROTOCOL;
    }
    curl_easy_setopt(easy, CURLOPT_URL, m_Url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WWWCurlCallbacks::Write);
    ApplyWebCurlOptions(easy, m_Url, m_CAFile, kWebRedirectsByLibcurl);
    std::map<std::string, std::string> headers = m_RequestHeaders;
    if (m_PostLength >= 0)
    {
        m_PostPosition = 0;
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, long(m_PostLength));
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &WWWCurlCallbacks::Read);
        headers["Content-Length"] = std::to_string(m_PostLength);
        headers["Expect"] = "";
    }
    curl_slist* list = nullptr;
    for (const auto& header : headers)
        list = curl_slist_append(list, (header.first + ": " + header.second).c_str());
    if (list != nullptr)
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WWWCurlCallbacks::Progress);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_CurlErrorBuffer);
    std::string userAgent;
    {
        std::lock_guard<std::mutex> guard(gProductAddressLock);
        userAgent = "QueltPlayer/" QUELT_ENGINE_VERSION " (" + gProductAddress + ")";
    }
    curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WWWCurlCallbacks::Header);
    const CURLcode result = curl_easy_perform(easy);
    if (m_HeaderWatch.TooLarge(easy, result))
    {
        std::lock_guard<std::mutex> guard(m_PartialLock);
        m_LimitError = GetWebRequestErrorText(kWebErrorHeaderTooLarge);
    }
    curl_easy_cleanup(easy);
    curl_slist_free_all(list);
    ReleaseCurlGlobal();
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_ETA.store(0.0);
    return int(result);
}

size_t WWWCurl::AppendData(const char* bytes, size_t n)
{
    std::lock_guard<std::mutex> guard(m_PartialLock);
    const size_t needed = m_Data.size() + n;
    const uint64_t limit = GetWebBodyLimit();
    if (needed > limit)
    {
        // What came so far goes at once; the error says why.
        m_LimitError = WebBodyLimitError(limit);
        m_Data.Free();
        return 0;
    }
    if (needed > m_Data.capacity())
    {
        uint64_t expected = m_ExpectedLength;
        if (expected == 0)
            if (WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_relaxed))
                expected = stream->GetExpectedSize();
        // A bundle's own size is the sender's claim too: take it only within
        // the limit, and grow geometrically without one.
        size_t next = std::max(needed, m_Data.capacity() * 2);
        if (expected >= needed)
            next = size_t(expected);
        if (!m_Data.reserve(size_t(std::min<uint64_t>(next, limit))) && !m_Data.reserve(needed))
            return 0;
    }
    m_Data.append(bytes, n);
    return n;
}

void WWWCurl::FeedAssetBundleStream(bool finished)
{
    // Only this thread changes the data, so it reads it here without the
    // lock; the main thread's readers take it.
    if (!m_StreamChecked)
    {
        if (m_Data.size() < kAssetBundleSignatureBytes && !finished)
            return;
        m_StreamChecked = true;
        if (!BeginsAssetBundleArchive(m_Data.data(), m_Data.size()))
            return;
        WWWAssetBundleStream* stream =
            QUELT_NEW(WWWAssetBundleStream, kMemFile)(m_Url.c_str(), m_Hash, m_CRC, m_StoreInCache);
        stream->SetPriority(GetThreadPriority());
        stream->Retain();
        m_Stream.store(stream, std::memory_order_release);
    }
    WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_relaxed);
    if (stream == nullptr)
        return;
    const uint64_t fed = uint64_t(stream->GetFedCount());
    stream->Feed(m_Data.data() + fed, m_Data.size() - fed, finished);
}

void WWWCurl::AbandonAssetBundleStream()
{
    WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_relaxed);
    if (stream == nullptr)
        return;
    std::string error;
    {
        std::lock_guard<std::mutex> guard(m_PartialLock);
        error = !m_Error.empty() ? m_Error : std::string(m_CurlErrorBuffer);
    }
    if (error.empty())
        error = "The download of the asset bundle ended early";
    stream->Abandon(error);
}

void WWWCurl::CheckHttpStatus()
{
    std::string text;
    {
        std::lock_guard<std::mutex> guard(m_PartialLock);
        text = m_ResponseHeaders;
    }
    const std::string error = HttpErrorOfLastStatusLine(text);
    std::lock_guard<std::mutex> guard(m_PartialLock);
    // A later response of the chain that is fine clears an earlier one's.
    m_Error = error;
}

float WWWCurl::GetETA()
{
    return IsDownloadingDone() ? 0.0f : float(m_ETA.load(std::memory_order_relaxed));
}

bool WWWCurl::IsDone()
{
    // The transfer first: once it has ended, the stream pointer is final.
    const bool downloadingDone = IsDownloadingDone();
    if (WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire))
        return stream->HasError() || (stream->IsFinished() && stream->IsRemoved());
    return downloadingDone;
}

bool WWWCurl::IsStoredInCache()
{
    if (WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire))
        return stream->WillBeCached();
    return m_StoreInCache;
}

void WWWCurl::SetThreadPriority(int priority)
{
    WebWWW::SetThreadPriority(priority);
    if (WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire))
        stream->SetPriority(priority);
}

AssetBundle* WWWCurl::GetAssetBundle()
{
    BlockUntilDone();
    WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return nullptr;
    return GetAssetBundleFromInstanceID(stream->GetAssetBundleInstanceID());
}

const char* WWWCurl::GetError()
{
    std::lock_guard<std::mutex> guard(m_PartialLock);
    // A stream that failed on bytes that arrived well; a failed transfer
    // reports its own error.
    WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire);
    if (m_Error.empty() && m_CurlErrorBuffer[0] == '\0' && stream != nullptr && stream->HasError())
        m_Error = stream->GetErrorText() + " URL: " + m_Url;
    if (!m_LimitError.empty())
        m_ErrorCopy = m_LimitError;
    else if (!m_Error.empty())
        m_ErrorCopy = m_Error;
    else if (IsDownloadingDone() && m_CurlErrorBuffer[0] != '\0')
        m_ErrorCopy = m_CurlErrorBuffer;
    // libcurl leaves its buffer empty for some failures (running out of
    // memory among them): a failed transfer still says so.
    else if (IsDownloadingDone() && m_CurlResult > 0)
        m_ErrorCopy = curl_easy_strerror(CURLcode(m_CurlResult));
    else
        return nullptr;
    return m_ErrorCopy.c_str();
}

bool WWWCurl::Cancel()
{
    {
        std::lock_guard<std::mutex> guard(m_PartialLock);
        m_Error = "WWW request was cancelled";
    }
    const bool running = !IsDownloadingDone();
    if (running)
        m_Abort.store(1, std::memory_order_relaxed);
    return running;
}

std::string WWWCurl::GetResponseHeaders()
{
    std::lock_guard<std::mutex> guard(m_PartialLock);
    return m_ResponseHeaders;
}

void WWWCurl::BlockUntilDone()
{
    while (!IsDownloadingDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (WWWAssetBundleStream* stream = m_Stream.load(std::memory_order_acquire))
        stream->WaitUntilFinished();
}

bool WWWCurl::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        ErrorString((std::string("You are trying to load data from a www stream which had the following error when "
                                 "downloading.\n") +
                     error)
                        .c_str());
        return false;
    }
    if (IsDone() || strncasecmp(m_Url.c_str(), "file://", 7) == 0)
        return true;
    ErrorString("You are trying to load data from a www stream which has not completed the download yet.\nYou need to "
                "yield the download or wait until isDone returns true.");
    return false;
}

WWWCurl* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
                   bool storeInCache, const Hash128& hash, uint32_t crc, const std::string& caFile)
{
    WWWHeaderList all = headers;
    if (url != nullptr && std::strlen(url) > 3 && std::strncmp(url, "http", 4) == 0)
        all.emplace_back(QueltWebRequest::kVersionHeader, QueltWebRequest::kVersion);
    WWWCurl* www = new WWWCurl(url, postData, postLength, all, caFile, storeInCache, hash, crc);
    www->Start();
    return www;
}

WWWCurl* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
                   const std::string& caFile)
{
    return CreateWWW(url, postData, postLength, headers, false, Hash128(), 0, caFile);
}

namespace
{
// The coroutine side's view of a download: done as the download says, so
// that a streamed bundle is waited for until the frame has taken it.
class WWWCurlDownload : public WWWDownload
{
public:
    explicit WWWCurlDownload(WebWWW* www) : m_WWW(www) { m_WWW->Retain(); }
    ~WWWCurlDownload() override { m_WWW->Release(); }
    bool IsDone() const override { return m_WWW->IsDone(); }

private:
    WebWWW* m_WWW;
};
} // namespace

WWWDownload* CreateWWWDownload(WebWWW* www)
{
    return new WWWCurlDownload(www);
}
