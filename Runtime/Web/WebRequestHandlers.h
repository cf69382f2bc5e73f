#pragma once
// The bodies of a web request: an upload handler supplies the request body,
// a download handler takes the response body. Shared by reference count
// between their script object and the requests that use them; the transport
// calls Read and ReceiveData on a worker of "QueltWebRequestJobs", scripts
// read the rest on the main thread. Allocated under kMemWebRequest.

#include "Runtime/Web/WebBodyBuffer.h"
#include "Runtime/Web/WebRequestTypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class Texture2D;
class AssetBundle;
class AssetBundleStreamLoadOperation;
struct Hash128;

class UploadHandler
{
public:
    static constexpr uint32_t kReadAbort = 0xFFFFFFFFu;

    UploadHandler() = default;
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;
    virtual ~UploadHandler() = default;

    virtual void Rewind() = 0;
    // Bytes copied, 0 at the end, kReadAbort when there is nothing to send.
    virtual uint32_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual uint64_t GetRemainingSize() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetBytesSent() const = 0;
    virtual float GetProgress() const = 0;

    const std::string& GetContentType() const { return m_ContentType; }
    void SetContentType(const std::string& type) { m_ContentType = type; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // A weak handle on the bound script object (0: unbound); main thread.
    uint64_t managedHandle = 0;

private:
    std::atomic<int32_t> m_RefCount{1};
    std::string m_ContentType;
};

// A copy of the bytes given at creation; no bytes is an empty body.
class UploadHandlerRaw : public UploadHandler
{
public:
    UploadHandlerRaw(const void* data, size_t length);
    ~UploadHandlerRaw() override;

    void Rewind() override { m_Position.store(0, std::memory_order_relaxed); }
    uint32_t Read(void* buffer, size_t size, size_t count) override;
    uint64_t GetRemainingSize() const override;
    const uint8_t* GetData() const override { return m_Payload; }
    uint64_t GetBytesSent() const override { return m_Position.load(std::memory_order_relaxed); }
    float GetProgress() const override;

private:
    uint8_t* m_Payload = nullptr;
    uint64_t m_Length = 0;
    // Written by the worker, read by scripts for the progress.
    std::atomic<uint64_t> m_Position{0};
};

class DownloadHandler
{
public:
    DownloadHandler() = default;
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;
    virtual ~DownloadHandler() = default;

    // Bytes consumed; fewer than given stops the transfer.
    virtual size_t ReceiveData(const void* bytes, size_t length) = 0;
    virtual void ReceiveContentLength(uint64_t length) = 0;
    // The transfer ended without error.
    virtual void CompleteContent() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetContentLength() const = 0;
    virtual uint64_t GetDataSize() const = 0;
    virtual float GetProgress() const = 0;
    // 1: the handler answered the request itself and no transfer happens.
    virtual int32_t Prepare() { return kWebErrorOK; }
    virtual void OnAbort() {}
    virtual bool HasUnprocessedData() const { return false; }
    // Why the handler stopped taking bytes (0: it did not); the request
    // fails with it in place of libcurl's write error.
    virtual int32_t GetReceiveError() const { return kWebErrorOK; }
    // Frees a kept body at once: the request was aborted or disposed.
    virtual void ReleaseBody() {}
    // Held while the main thread reads GetData and GetDataSize of a handler
    // whose worker may still append.
    virtual void Lock() const {}
    virtual void Unlock() const {}

    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }
    uint64_t GetReceivedBytes() const { return m_ReceivedBytes.load(std::memory_order_relaxed); }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();

    // A weak handle on the bound script object (0: unbound); main thread.
    uint64_t managedHandle = 0;

protected:
    void SetDone() { m_Done.store(true, std::memory_order_release); }
    void AddReceivedBytes(uint64_t n) { m_ReceivedBytes.fetch_add(n, std::memory_order_relaxed); }

private:
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint64_t> m_ReceivedBytes{0};
};

// Collects the body in memory, up to the download limit (GetWebBodyLimit,
// WebCurlSetup.h): an announced length above it is refused before anything is
// allocated, and a body that grows past it is dropped; either way the request
// fails with kWebErrorBodyTooLarge. An announced length within the limit is
// reserved whole, so the body is appended without regrowth. The worker
// appends under the handler's lock; the main thread reads under it.
class DownloadHandlerBuffer : public DownloadHandler
{
public:
    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override { SetDone(); }
    // Read only once the request is done, or under Lock.
    const uint8_t* GetData() const override { return m_Data.empty() ? nullptr : m_Data.data(); }
    // The announced length once there is one, else the array's capacity.
    uint64_t GetContentLength() const override;
    uint64_t GetDataSize() const override { return m_Size.load(std::memory_order_relaxed); }
    // Never goes back, whatever the array's capacity does.
    float GetProgress() const override;
    int32_t GetReceiveError() const override { return m_ReceiveError.load(std::memory_order_relaxed); }
    void ReleaseBody() override;
    void Lock() const override { m_Lock.lock(); }
    void Unlock() const override { m_Lock.unlock(); }
    std::string GetText() const;

private:
    void Refuse();

    mutable std::mutex m_Lock;
    WebBodyBuffer m_Data;
    // Mirrors that the main thread may read while the worker appends.
    std::atomic<uint64_t> m_Size{0};
    std::atomic<uint64_t> m_Capacity{0};
    std::atomic<uint64_t> m_Announced{0};
    std::atomic<int32_t> m_ReceiveError{0};
    // Set once the body is released: later bytes are refused.
    bool m_Released = false;
    mutable std::atomic<float> m_Reported{0.0f};
};

// The buffer whose bytes become a texture (PNG or JPEG) when the transfer
// completes; no texture when they do not decode.
class DownloadHandlerTexture : public DownloadHandlerBuffer
{
public:
    explicit DownloadHandlerTexture(bool readable) : m_NonReadable(!readable) {}
    ~DownloadHandlerTexture() override;

    // Decodes on the request's worker; done only once the texture is there,
    // so that a script that sees done also sees the texture.
    void CompleteContent() override;
    // Main thread, once done. The texture is the script's from then on.
    Texture2D* GetTexture();
    bool IsNonReadable() const { return m_NonReadable; }

private:
    Texture2D* m_Texture = nullptr;
    bool m_NonReadable;
    bool m_HandedOut = false;
};

// Streams the body into an asset bundle load as it arrives (stage 0 new,
// 1 streaming, 2 data complete, 3 bundle taken, -1 failed); the bundle is
// integrated on the main thread when a script first asks for it.
class DownloadHandlerAssetBundle : public DownloadHandler
{
public:
    // With cacheHash the bundle is also written into the current cache.
    DownloadHandlerAssetBundle(const std::string& url, uint32_t crc, const Hash128* cacheHash);
    ~DownloadHandlerAssetBundle() override;

    size_t ReceiveData(const void* bytes, size_t length) override;
    void ReceiveContentLength(uint64_t) override {}
    void CompleteContent() override;
    const uint8_t* GetData() const override { return nullptr; }
    uint64_t GetContentLength() const override;
    uint64_t GetDataSize() const override { return GetContentLength(); }
    float GetProgress() const override;
    int32_t Prepare() override;
    void OnAbort() override;
    // Bytes the bundle load refused fail the request with an error scripts
    // read, beside the log line.
    int32_t GetReceiveError() const override { return m_Refused.load() ? kWebErrorNotAnAssetBundle : kWebErrorOK; }

    // Main thread.
    AssetBundle* GetAssetBundle();
    int GetStage() const { return m_Stage.load(std::memory_order_acquire); }

private:
    void ReleaseOperation();

    AssetBundleStreamLoadOperation* m_Operation = nullptr;
    bool m_Integrated = false;
    AssetBundle* m_Bundle = nullptr;
    std::atomic<int> m_Stage{0};
    std::atomic<bool> m_Refused{false};
};
