#pragma once
// WWWCurl: the older download object, one GET or POST on a thread of its own
// ("WWWCurl") over a libcurl easy handle that follows redirects itself. The
// thread appends the body and the response header text under the partial-
// data lock; the main thread reads them between Lock and Unlock, and the
// rest (progress, error, done) at any time. The last Release aborts a
// transfer still running and waits for its thread.
//
// When the first bytes begin an asset bundle archive, every byte is also fed
// into a WWWAssetBundleStream on the download's thread; such a download is
// done once the stream has finished and the frame's update has taken it off
// the stream list (or something waited for it).

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Web/WebBodyBuffer.h"
#include "Runtime/Web/WebCurlSetup.h"
#include "Runtime/Web/WebWWW.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> WWWHeaderList;

class WWWCurl : public WebWWW
{
public:
    // Use CreateWWW.
    WWWCurl(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
            const std::string& caFile, bool storeInCache = false, const Hash128& hash = Hash128(), uint32_t crc = 0);

    void Lock() override { m_PartialLock.lock(); }
    void Unlock() override { m_PartialLock.unlock(); }
    const uint8_t* GetData() override { return m_Data.empty() ? nullptr : m_Data.data(); }
    size_t GetSize() override { return m_Data.size(); }
    bool IsDone() override;
    float GetProgress() override { return m_Progress.load(std::memory_order_relaxed); }
    float GetETA() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    void SetAudioClip(AudioClip* clip) override { m_AudioClip = clip; }
    int GetSecurityPolicy() override { return 1; }

    float GetUploadProgress() const override { return m_UploadProgress.load(std::memory_order_relaxed); }
    bool IsDownloadingDone() override { return !m_Running.load(std::memory_order_acquire); }
    const char* GetError() override;
    bool Cancel() override;
    std::string GetResponseHeaders() override;
    // Waits for the transfer, then for its asset bundle stream.
    void BlockUntilDone() override;
    bool HasDownloadedOrMayBlock() override;
    int GetType() const override { return kTypePlain; }
    WWWAssetBundleStream* GetAssetBundleStream() override { return m_Stream.load(std::memory_order_acquire); }
    bool IsStoredInCache() override;
    void SetThreadPriority(int priority) override;
    // The streamed bundle; null when the bytes were none.
    AssetBundle* GetAssetBundle() override;
    // The request headers as they are sent (names compare exactly).
    const std::map<std::string, std::string>& GetRequestHeaders() const { return m_RequestHeaders; }

protected:
    ~WWWCurl() override;

private:
    friend struct WWWCurlCallbacks;
    friend WWWCurl* CreateWWW(const char*, const void*, int, const WWWHeaderList&, bool, const Hash128&, uint32_t,
                              const std::string&);
    void Start();
    int Perform();
    size_t AppendData(const char* bytes, size_t n);
    void CheckHttpStatus();
    // The download's thread, after each append and once at the end.
    void FeedAssetBundleStream(bool finished);
    // The download's thread: a stream that will get no more bytes fails.
    void AbandonAssetBundleStream();

    std::mutex m_PartialLock;
    WebBodyBuffer m_Data;
    std::string m_ResponseHeaders;
    std::string m_Error;
    // A body over the download limit; no later status line clears it.
    std::string m_LimitError;
    WebHeaderWatch m_HeaderWatch;
    char m_CurlErrorBuffer[256] = {};
    std::string m_ErrorCopy;
    std::atomic<uint8_t> m_Abort{0};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<double> m_ETA;
    uint64_t m_ExpectedLength = 0;
    double m_StartTime = 0.0;
    std::vector<uint8_t> m_PostData;
    int m_PostLength = -1;
    size_t m_PostPosition = 0;
    std::map<std::string, std::string> m_RequestHeaders;
    std::string m_Url;
    std::string m_CAFile;
    std::atomic<bool> m_Running{false};
    std::thread m_Thread;
    int m_CurlResult = 0;
    AudioClip* m_AudioClip = nullptr;
    bool m_StoreInCache;
    Hash128 m_Hash;
    uint32_t m_CRC;
    // Set once by the download's thread; the stream is retained until the end.
    std::atomic<WWWAssetBundleStream*> m_Stream{nullptr};
    bool m_StreamChecked = false;
    std::string m_StreamError;
};

// A download; "X-Quelt-Version" goes with URLs that begin with "http". A
// header whose name is not a token or whose value holds a line break is
// dropped with an error: it would split the request. Post length -1: a GET.
// A CA file, when given, is trusted beside the system's authorities.
WWWCurl* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
                   const std::string& caFile = std::string());
// The same, for an asset bundle download: with storeInCache a streamed bundle
// is also written into the asset cache under the URL and hash; a non-zero
// CRC is checked against the bundle's data.
WWWCurl* CreateWWW(const char* url, const void* postData, int postLength, const WWWHeaderList& headers,
                   bool storeInCache, const Hash128& hash, uint32_t crc, const std::string& caFile = std::string());

// The web address in parentheses after "QueltPlayer/<version>" in the user
// agent of downloads.
void SetWWWProductAddress(const std::string& address);

// The proxy: the variable's value when set, else the system text's "http="
// entry or its bare host and port; empty for none.
std::string ChooseWWWProxy(const char* variable, const char* systemText);
// The proxy URL with any password replaced by "***", for the log.
std::string RedactProxyCredentials(const std::string& proxy);
// The error of the last status line of a header text (a redirect chain's
// final response): its text from the code on when the code is above 399.
std::string HttpErrorOfLastStatusLine(const std::string& headerText);

// A download of a WWW that a coroutine can wait for; holds a reference.
class WWWDownload;
WWWDownload* CreateWWWDownload(WebWWW* www);
