/*
 * Runs one HTTP exchange over a WWWCurl transfer and hands the outcome to a completion object; the
 * file writer is such a completion and puts the body on disk. Send drops the previous exchange and
 * starts a new one, and Poll, once the transfer is finished, parses the headers, delivers the body
 * and then reports success or failure. Status and response headers are copied into the request, so
 * they stay readable after Poll has released the transfer, until the next Reset or Send. Poll
 * holds the recursive lock while it calls the completion, which may therefore call back into the
 * request on the same thread.
 */
#include "Runtime/Web/Cloud/CloudWebRequest.h"

#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Web/Cloud/CloudBlockFiles.h"
#include "Runtime/Web/WWWCurl.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Read by Send at the moment it creates a transfer, so a new path affects later sends only.
QueltStr gCloudCAFile;

// Changes ASCII letters only, whatever the locale: "ETag" becomes "ETAG", and digits, dashes and
// other bytes stay as they are.
QueltStr UpperCased(const QueltStr& text)
{
    QueltStr upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}
} // namespace

int ParseResponseHeaders(QueltStr& headerText, CloudHeaderMap& headers, const char* errorText)
{
    int status = 0;
    size_t start = 0;
    while (start < headerText.size())
    {
        size_t end = headerText.find('\n', start);
        // A last line without a newline runs to the end of the text; start then lands past the end
        // and the loop stops.
        if (end == QueltStr::npos)
            end = headerText.size();
        QueltStr line = headerText.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.compare(0, 4, "HTTP") == 0)
        {
            // Every response of a redirect chain begins with its status
            // line; the last one is the answer, and its headers with it.
            const size_t space = line.find(' ');
            // A line starting with "HTTP" but holding no space is skipped without touching the
            // status or the headers gathered so far.
            if (space != QueltStr::npos)
            {
                // For "HTTP/1.1 200 OK" the text after the first space is "200 OK", which gives
                // 200.
                status = StringToInt(line.substr(space + 1));
                headers.clear();
            }
            continue;
        }
        // The separator is a colon with a blank, and the first one counts: "Key: v: w" gives the
        // value "v: w". "A:b" and the empty line between two responses have none and are dropped.
        const size_t colon = line.find(": ");
        if (colon == QueltStr::npos)
            continue;
        // A repeated name keeps its last value only, as the map holds one value for each name.
        headers[UpperCased(line.substr(0, colon))] = line.substr(colon + 2);
    }
    // An error text wins even over a parsed 200. One without a leading number, such as "Couldn't
    // connect to server", makes the status 0.
    if (errorText != nullptr && errorText[0] != '\0')
        status = StringToInt(errorText);
    headerText.clear();
    return status;
}

// ---- Request ----

CloudWebRequest::~CloudWebRequest()
{
    // Reset also calls the completion if one is set, so a completion that dies before the request
    // must be detached first.
    Reset();
}

void CloudWebRequest::SetCAFileForTests(const QueltStr& path)
{
    gCloudCAFile = path;
}

void CloudWebRequest::SetUrl(const QueltStr& url)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Url = url;
}

QueltStr CloudWebRequest::GetUrl() const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return m_Url;
}

void CloudWebRequest::SetData(const void* bytes, size_t count)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Body = bytes;
    m_BodySize = count;
}

// Expects m_Lock to be held. Only the outcome is cleared: URL, body, request headers and
// completion stay, so the same request can be sent again.
void CloudWebRequest::ResetLocked()
{
    m_StatusCode = 0;
    m_StatusState = kNotParsed;
    m_ResponseHeaders.clear();
    if (m_WWW != nullptr)
    {
        m_WWW->Release();
        m_WWW = nullptr;
    }
    if (m_Completion != nullptr)
        m_Completion->Reset();
}

void CloudWebRequest::Reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    ResetLocked();
}

bool CloudWebRequest::Send()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Runs first so that the status, headers and completion flags of the previous exchange can't
    // be taken for those of the new one.
    ResetLocked();
    WWWHeaderList headers;
    for (const auto& [name, value] : m_RequestHeaders)
        headers.emplace_back(std::string(name.c_str()), std::string(value.c_str()));
    // The pointer decides, not the size: a non-null body of 0 bytes is passed with size 0, while
    // no body is passed as null with -1.
    const bool hasBody = m_Body != nullptr;
    m_WWW = CreateWWW(m_Url.c_str(), hasBody ? m_Body : nullptr, hasBody ? int(m_BodySize) : -1, headers,
                      std::string(gCloudCAFile.c_str()));
    return m_WWW != nullptr;
}

bool CloudWebRequest::IsDone()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Turns false again once Poll has taken the transfer; from then on the completion's own IsDone
    // tells that the exchange ended.
    return m_WWW != nullptr && m_WWW->IsDone();
}

// Expects m_Lock to be held. The state check lets Poll and the getters all call this while each
// response is parsed once; after Poll the null transfer makes it return early and the stored
// results stand.
void CloudWebRequest::ParseResponse()
{
    if (m_WWW == nullptr || m_StatusState != kNotParsed || !m_WWW->IsDone())
        return;
    QueltStr text(m_WWW->GetResponseHeaders().c_str());
    m_StatusCode = ParseResponseHeaders(text, m_ResponseHeaders, m_WWW->GetError());
    // Success is 200 to 204. So 205, 304 and the 0 of a missing answer all count as failure.
    m_StatusState = m_StatusCode >= 200 && m_StatusCode <= 204 ? kSuccess : kFailure;
}

void CloudWebRequest::Poll()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Without a completion a finished transfer is left in place, where the getters can still parse
    // it.
    if (m_Completion == nullptr || m_WWW == nullptr)
        return;
    if (!m_WWW->IsDone())
        return;
    ParseResponse();
    WWWCurl* www = m_WWW;
    // Cleared before the completion is told, so a Poll from inside the callback finds nothing to
    // report twice, and a Send from there doesn't have its new transfer released below.
    m_WWW = nullptr;
    if (m_StatusState != kSuccess)
    {
        // The body of a failed answer is not delivered, which is why an existing target file keeps
        // its content.
        www->Release();
        m_Completion->OnFailure();
        return;
    }
    // Also for an empty body: a file target is then emptied.
    www->Lock();
    m_Completion->OnData(www->GetData(), www->GetSize());
    www->Unlock();
    www->Release();
    m_Completion->OnSuccess();
}

int CloudWebRequest::GetStatusCode()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    ParseResponse();
    return m_StatusCode;
}

void CloudWebRequest::SetCompletion(CloudRequestCompletion* completion)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Completion = completion;
}

void CloudWebRequest::SetRequestHeader(const QueltStr& name, const QueltStr& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_RequestHeaders[name] = value;
}

void CloudWebRequest::ClearRequestHeaders()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_RequestHeaders.clear();
}

bool CloudWebRequest::GetRequestHeader(const QueltStr& name, QueltStr& value) const
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    auto it = m_RequestHeaders.find(name);
    if (it == m_RequestHeaders.end())
        return false;
    value = it->second;
    return true;
}

bool CloudWebRequest::GetResponseHeader(const QueltStr& name, QueltStr& value)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    ParseResponse();
    auto it = m_ResponseHeaders.find(name);
    // Parsed names are stored in upper case, so "ETag" is found on this second try as "ETAG".
    if (it == m_ResponseHeaders.end())
        it = m_ResponseHeaders.find(UpperCased(name));
    if (it == m_ResponseHeaders.end())
        return false;
    value = it->second;
    return true;
}

const CloudHeaderMap& CloudWebRequest::GetResponseHeaders()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    ParseResponse();
    return m_ResponseHeaders;
}

// ---- File writer ----

CloudFileWriter::~CloudFileWriter()
{
    Close();
}

void CloudFileWriter::Close()
{
    if (m_File >= 0)
        ::close(m_File);
    m_File = -1;
    m_FileOpen = false;
}

bool CloudFileWriter::PrepareTarget(const QueltStr& path)
{
    Close();
    m_BytesWritten = 0;
    m_TargetPath = path;
    m_TargetReady = false;
    m_OpenFailed = false;
    struct stat info;
    // lstat looks at a link itself and not at what it points to, so a link is no regular file and
    // is refused. An existing file is not opened here and keeps its content until the first Write.
    if (::lstat(path.c_str(), &info) == 0)
        m_TargetReady = S_ISREG(info.st_mode);
    else
    {
        // O_EXCL makes this fail if something has appeared at the path since the lstat.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        m_TargetReady = fd >= 0;
    }
    return m_TargetReady;
}

// Opens the file on the first call, even for a count of 0; that is how an empty body empties an
// existing file.
size_t CloudFileWriter::Write(const void* bytes, size_t count)
{
    // A failed open is remembered, so later calls give 0 without another try until PrepareTarget
    // clears the flag.
    if (m_OpenFailed)
        return 0;
    if (!m_FileOpen)
    {
        CloudFiles::MarkNotIndexed(m_TargetPath);
        m_File = ::open(m_TargetPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_File < 0)
        {
            m_OpenFailed = true;
            return 0;
        }
        m_FileOpen = true;
    }
    const char* at = static_cast<const char*>(bytes);
    size_t done = 0;
    while (done < count)
    {
        const ssize_t written = ::write(m_File, at + done, count - done);
        // An interrupted write is repeated from the same offset. Any other error, or 0 bytes
        // written, ends the loop, and the smaller count is returned.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += size_t(written);
    }
    m_BytesWritten += done;
    return done;
}

void CloudFileWriter::OnSuccess()
{
    if (m_TargetReady)
        Close();
    m_Done = true;
}

void CloudFileWriter::OnFailure()
{
    if (m_TargetReady)
        Close();
    // A failure sets both flags, so code that waits on IsDone ends in either case and then asks
    // HasError.
    m_Done = true;
    m_Error = true;
}

// ---- Download ----

CloudFileDownload::~CloudFileDownload()
{
    // The request goes first: it may still tell this object.
    m_Request.SetCompletion(nullptr);
    m_Request.Reset();
    if (m_CallbackHandle != 0)
        scripting_gchandle_free(m_CallbackHandle);
}

bool CloudFileDownload::PrepareTarget(const QueltStr& path)
{
    return CloudFileWriter::PrepareTarget(path);
}

void CloudFileDownload::SetCallback(ScriptingObjectPtr target, const QueltStr& methodName)
{
    // The old handle is freed before it is replaced, since a strong handle would otherwise keep
    // its object alive for good. 0 stands for no handle.
    if (m_CallbackHandle != 0)
        scripting_gchandle_free(m_CallbackHandle);
    m_CallbackHandle = target != nullptr ? scripting_gchandle_new(target) : 0;
    m_CallbackMethod = methodName;
}

ScriptingObjectPtr CloudFileDownload::GetCallbackTarget() const
{
    return m_CallbackHandle != 0 ? scripting_gchandle_get_target(m_CallbackHandle) : nullptr;
}

void CloudFileDownload::CheckETag()
{
    m_Changed = true;
    QueltStr etag;
    if (!m_Request.GetResponseHeader(QueltStr("ETag"), etag))
        return;
    m_ETag = etag;
    QueltStr match;
    // The values are compared as whole strings, quotes included: "If-None-Match" sent as "v1" with
    // quotes and an "ETag" of "v1" with quotes mean unchanged.
    if (m_Request.GetRequestHeader(QueltStr("If-None-Match"), match))
        m_Changed = match != m_ETag;
}
