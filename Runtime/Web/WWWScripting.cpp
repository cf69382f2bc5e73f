#include "Runtime/Web/WWWScripting.h"

#include "Runtime/ScriptBindings/WWWBindings.h"
#include "Runtime/Web/WWWCached.h"
#include "Runtime/Web/WWWCurl.h"

namespace
{
// Owns one reference of the download; coroutines waiting for it hold this
// object, so the download lives as long as they do.
class WebScriptingWWW : public ScriptingWWW
{
public:
    explicit WebScriptingWWW(WebWWW* download) : m_Download(download) {}
    ~WebScriptingWWW() override { m_Download->Release(); }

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

const WWWScriptingFactory kFactory = {&CreateForScript, &CreateCachedForScript};
} // namespace

ScriptingWWW* NewScriptingWWW(WebWWW* download)
{
    return download ? new WebScriptingWWW(download) : nullptr;
}

void InstallWWWScripting()
{
    SetWWWScriptingFactory(&kFactory);
}

void UninstallWWWScripting()
{
    SetWWWScriptingFactory(nullptr);
}
