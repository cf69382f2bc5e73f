/*
 * Wraps a native download in a script-facing object that owns one reference of it and passes calls
 * straight through, and gives the script bindings a factory that makes such objects. A wrapper
 * destroyed on the main thread releases its download at once; destroyed elsewhere, it parks the
 * pointer in a locked list that the frame hook drains. Uninstalling takes the factory away first
 * and then drains the list, so whatever was parked before that is released too.
 */
#include "Runtime/Web/WWWScripting.h"

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ScriptBindings/WWWBindings.h"
#include "Runtime/Web/WWWAssetBundleStream.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WWWCurl.h"

#include <mutex>
#include <vector>

namespace
{
// Downloads let go by the managed finaliser's thread: a download's count and
// a cached download's clean-up belong to the main thread, which releases
// them at the next frame.
std::mutex gFinalizedLock;
std::vector<WebWWW*> gFinalized;

// Owns one reference of the download; coroutines waiting for it hold this
// object, so the download lives as long as they do.
class WebScriptingWWW : public ScriptingWWW
{
public:
    explicit WebScriptingWWW(WebWWW* download) : m_Download(download) {}
    ~WebScriptingWWW() override
    {
        if (Thread::CurrentThreadIsMainThread())
        {
            m_Download->Release();
            return;
        }
        std::lock_guard<std::mutex> hold(gFinalizedLock);
        gFinalized.push_back(m_Download);
    }

    bool IsDone() const override { return m_Download->IsDone(); }
    WWW& GetDownload() override { return *m_Download; }
    float GetUploadProgress() override { return m_Download->GetUploadProgress(); }
    const char* GetError() override { return m_Download->GetError(); }
    std::string GetResponseHeaders() override { return m_Download->GetResponseHeaders(); }
    bool HasDownloadedOrMayBlock() override { return m_Download->HasDownloadedOrMayBlock(); }
    void BlockUntilDone() override { m_Download->BlockUntilDone(); }
    int GetKind() override { return m_Download->GetType(); }
    void Cancel() override { m_Download->Cancel(); }
    int GetThreadPriority() override { return m_Download->GetThreadPriority(); }
    void SetThreadPriority(int priority) override { m_Download->SetThreadPriority(priority); }
    AssetBundle* GetAssetBundle() override { return m_Download->GetAssetBundle(); }

private:
    WebWWW* m_Download;
};

ScriptingWWW* CreateForScript(const char* url, const void* postData, int postLength, const WWWRequestHeaders& headers)
{
    WWWHeaderList list(headers.begin(), headers.end());
    return NewScriptingWWW(CreateWWW(url, postData, postLength, list));
}

ScriptingWWW* CreateCachedForScript(const char* url, const Hash128& hash, uint32_t crc)
{
    return NewScriptingWWW(CreateWWWCached(url, hash, crc));
}

// Has static lifetime because the bindings are given its address, not a copy.
const WWWScriptingFactory kFactory = {&CreateForScript, &CreateCachedForScript};
} // namespace

void ReleaseFinalizedWWWDownloads()
{
    // The list is swapped out under the lock and released after it, so a thread parking another
    // download waits only for the swap and not for the releases.
    std::vector<WebWWW*> finalized;
    {
        std::lock_guard<std::mutex> hold(gFinalizedLock);
        finalized.swap(gFinalized);
    }
    for (WebWWW* download : finalized)
        download->Release();
}

void UpdateWWWDownloads()
{
    ReleaseFinalizedWWWDownloads();
    UpdateWWWAssetBundleStreams();
}

ScriptingWWW* NewScriptingWWW(WebWWW* download)
{
    // Null in gives null out, so a wrapper made here has a download and its methods can use
    // m_Download unchecked.
    return download ? new WebScriptingWWW(download) : nullptr;
}

void InstallWWWScripting()
{
    SetWWWScriptingFactory(&kFactory);
}

void UninstallWWWScripting()
{
    SetWWWScriptingFactory(nullptr);
    ReleaseFinalizedWWWDownloads();
}
