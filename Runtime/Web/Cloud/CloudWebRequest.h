#pragma once
// CloudWebRequest: one HTTP exchange of the cloud services over a WWW
// download, with its request headers, the parsed response headers and its
// status, reported to a completion object. The dispatcher sends its posts
// from the service's worker and polls them on the main thread (never both
// at once); a lock orders the two. CloudFileWriter writes a response body
// into a file; CloudFileDownload is one queued download of a service.

#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

class WWWCurl;

typedef std::map<QueltStr, QueltStr> CloudHeaderMap;

class CloudRequestListener
{
public:
    virtual ~CloudRequestListener() = default;
    virtual void OnRequestDone() = 0;
};

class CloudRequestCompletion
{
public:
    virtual ~CloudRequestCompletion() = default;
    // The count handled.
    virtual size_t OnData(const uint8_t* bytes, size_t count) = 0;
    virtual void SetListener(CloudRequestListener* listener) = 0;
    virtual void OnSuccess() = 0;
    virtual void OnFailure() = 0;
    virtual bool IsDone() const { return m_Done; }
    virtual bool HasError() const { return m_Error; }
    virtual void Reset() { m_Done = m_Error = false; }

protected:
    bool m_Done = false;
    bool m_Error = false;
};

// The status of a response header text: the last status line's code (an
// error text's leading number instead when there is one; 0 when neither),
// and the headers of that last response, names upper-cased. The text is
// emptied.
int ParseResponseHeaders(QueltStr& headerText, CloudHeaderMap& headers, const char* errorText);

class CloudWebRequest
{
public:
    enum StatusState
    {
        kNotParsed = 0,
        kSuccess = 1,
        kFailure = 2,
    };

    CloudWebRequest() = default;
    virtual ~CloudWebRequest();
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    virtual void SetUrl(const QueltStr& url);
    // Owned by the caller; null with 0 means no body (a GET).
    virtual void SetData(const void* bytes, size_t count);
    virtual void Reset();
    virtual bool Send();
    virtual bool IsDone();
    virtual bool CanPoll() const { return true; }
    // Main thread: ends a finished transfer and tells the completion.
    virtual void Poll();
    virtual int GetStatusCode();
    virtual void SetCompletion(CloudRequestCompletion* completion);
    virtual void SetRequestHeader(const QueltStr& name, const QueltStr& value);
    virtual bool GetRequestHeader(const QueltStr& name, QueltStr& value) const;
    // Tries the name, then its upper-cased form.
    virtual bool GetResponseHeader(const QueltStr& name, QueltStr& value);
    const CloudHeaderMap& GetRequestHeaders() const { return m_RequestHeaders; }
    const CloudHeaderMap& GetResponseHeaders();
    void ClearRequestHeaders();
    QueltStr GetUrl() const;

    // The certificate authorities trusted beside the system's (tests).
    static void SetCAFileForTests(const QueltStr& path);

private:
    void ParseResponse();
    void ResetLocked();

    mutable std::recursive_mutex m_Lock;
    QueltStr m_Url;
    const void* m_Body = nullptr;
    size_t m_BodySize = 0;
    CloudRequestCompletion* m_Completion = nullptr;
    WWWCurl* m_WWW = nullptr;
    int m_StatusCode = 0;
    int m_StatusState = kNotParsed;
    CloudHeaderMap m_RequestHeaders;
    CloudHeaderMap m_ResponseHeaders;
};

class CloudFileWriter : public CloudRequestCompletion
{
public:
    CloudFileWriter() = default;
    ~CloudFileWriter() override;

    size_t OnData(const uint8_t* bytes, size_t count) override { return Write(bytes, count); }
    void SetListener(CloudRequestListener*) override {}
    void OnSuccess() override;
    void OnFailure() override;
    // Creates the file empty when missing; fails for a folder or a link.
    virtual bool PrepareTarget(const QueltStr& path);
    size_t Write(const void* bytes, size_t count);
    uint64_t GetBytesWritten() const { return m_BytesWritten; }

private:
    void Close();

    bool m_TargetReady = false;
    bool m_FileOpen = false;
    bool m_OpenFailed = false;
    QueltStr m_TargetPath;
    int m_File = -1;
    uint64_t m_BytesWritten = 0;
};

class CloudFileDownload : public CloudFileWriter
{
public:
    CloudFileDownload() = default;
    ~CloudFileDownload() override;

    bool PrepareTarget(const QueltStr& path) override;
    // changed stays true unless "If-None-Match" (exact name) equals the
    // response's "ETag".
    void CheckETag();

    CloudWebRequest& GetRequest() { return m_Request; }
    const QueltStr& GetETag() const { return m_ETag; }
    bool IsChanged() const { return m_Changed; }
    const QueltStr& GetFileName() const { return m_FileName; }
    void SetFileName(const QueltStr& name) { m_FileName = name; }
    // The managed object and method told when the download ends; the object
    // is held by a strong handle until the download goes.
    void SetCallback(ScriptingObjectPtr target, const QueltStr& methodName);
    ScriptingObjectPtr GetCallbackTarget() const;
    const QueltStr& GetCallbackMethod() const { return m_CallbackMethod; }

private:
    CloudWebRequest m_Request;
    QueltStr m_ETag;
    bool m_Changed = true;
    uint64_t m_CallbackHandle = 0;
    QueltStr m_CallbackMethod;
    QueltStr m_FileName;
};
