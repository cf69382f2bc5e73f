#pragma once
// WebWWW: the whole of a web module download as its users see it, shared by
// WWWCurl (the plain download) and WWWCached (the download of a cached
// asset bundle). Main thread, unless a method says otherwise.

#include "Runtime/Objects/WWW.h"

#include <atomic>
#include <cstdint>
#include <string>

class AssetBundle;
class WWWAssetBundleStream;

class WebWWW : public WWW
{
public:
    enum Type
    {
        kTypePlain = 0,
        kTypeCached = 2,
    };

    // Any thread: the transfer itself has ended.
    virtual bool IsDownloadingDone() = 0;
    virtual float GetUploadProgress() const = 0;
    // Null without an error; valid until the next call.
    virtual const char* GetError() = 0;
    // True when a transfer was still running.
    virtual bool Cancel() = 0;
    virtual std::string GetResponseHeaders() = 0;
    virtual bool HasDownloadedOrMayBlock() = 0;
    virtual void BlockUntilDone() = 0;
    virtual int GetType() const = 0;
    virtual WWWAssetBundleStream* GetAssetBundleStream() { return nullptr; }
    virtual bool IsStoredInCache() = 0;
    int GetThreadPriority() const { return m_ThreadPriority.load(std::memory_order_relaxed); }
    virtual void SetThreadPriority(int priority) { m_ThreadPriority.store(priority, std::memory_order_relaxed); }
    uint64_t GetUserData() const { return m_UserData; }
    void SetUserData(uint64_t data) { m_UserData = data; }
    // The asset bundle the download ended in, or null; waits for the end.
    virtual AssetBundle* GetAssetBundle() = 0;

protected:
    WebWWW() = default;
    ~WebWWW() override = default;

    // Read by the download's thread when it makes its stream.
    std::atomic<int> m_ThreadPriority{2};
    uint64_t m_UserData = 0;
};
