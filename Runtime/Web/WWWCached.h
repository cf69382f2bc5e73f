#pragma once
// WWWCached: the download of an asset bundle through the asset cache. It
// first loads the bundle from the cache; when it is not there, downloads
// the URL with a WWWCurl that writes the bundle into the cache as it
// streams, then loads it from there; when the cache cannot be used, it falls
// back to a plain download. Only its asset bundle can be read, not its bytes.
// Main thread only: its inner download and its cache load run on their own
// threads.

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Web/WebWWW.h"

#include <string>

class AssetBundleCacheLoadOperation;

class WWWCached : public WebWWW
{
public:
    // Use CreateWWWCached.
    WWWCached(const char* url, const Hash128& hash, uint32_t crc);

    void Lock() override {}
    void Unlock() override {}
    const uint8_t* GetData() override;
    size_t GetSize() override;
    bool IsDone() override { return IsDownloadingDone(); }
    float GetProgress() override;
    float GetETA() override;
    const char* GetUrl() override { return m_Url.c_str(); }
    void SetAudioClip(AudioClip*) override {}
    int GetSecurityPolicy() override { return 1; }

    // Advances the cache load and the download; true once done.
    bool IsDownloadingDone() override { return Update(); }
    float GetUploadProgress() const override { return 0.0f; }
    const char* GetError() override;
    bool Cancel() override;
    std::string GetResponseHeaders() override { return std::string(); }
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    int GetType() const override { return kTypeCached; }
    bool IsStoredInCache() override { return false; }
    void SetThreadPriority(int priority) override;
    AssetBundle* GetAssetBundle() override;

    // Drops any inner download and downloads the URL again.
    void StartDownload(bool storeInCache);
    // Starts a load of the URL and hash from the current cache.
    void StartCacheLoad();

    bool IsLoadingFromCache() const { return m_LoadingFromCache; }
    WebWWW* GetInnerDownload() const { return m_Download; }
    bool HasCacheLoad() const { return m_CacheLoad != nullptr; }

protected:
    ~WWWCached() override;

private:
    bool Update();
    void ReleaseDownload();
    void ReleaseCacheLoad();
    // Whether the cache load has produced a bundle.
    bool CacheLoadHasBundle() const;
    void WaitForCacheLoad();

    std::string m_Url;
    Hash128 m_Hash;
    uint32_t m_CRC;
    std::string m_Error;
    std::string m_ErrorCopy;
    bool m_LoadingFromCache = false;
    bool m_Done = false;
    WebWWW* m_Download = nullptr;
    AssetBundleCacheLoadOperation* m_CacheLoad = nullptr;
    bool m_BundleHandedOut = false;
};

// A cached download: from the cache when the caching manager is ready and
// the bundle is there, else downloaded into it.
WWWCached* CreateWWWCached(const char* url, const Hash128& hash, uint32_t crc);
