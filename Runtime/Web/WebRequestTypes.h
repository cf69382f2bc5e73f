#pragma once
// The value types of the web request module: error codes and their texts,
// the case-blind header map, header validation and the redirect limit. Plain
// data; a value is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum WebRequestState : int32_t
{
    kWebRequestStateNew = 1,
    kWebRequestStateInProgress = 2,
    kWebRequestStateDone = 3,
    kWebRequestStateFailed = 4,
};

enum WebRequestMethod : int32_t
{
    kWebRequestMethodGet = 0,
    kWebRequestMethodPost = 1,
    kWebRequestMethodPut = 2,
    kWebRequestMethodHead = 3,
    kWebRequestMethodCustom = 4,
};

enum WebRequestError : int32_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformattedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPostError = 15,
    kWebErrorSSLCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSSLCertificateError = 23,
    kWebErrorSSLCipherNotAvailable = 24,
    kWebErrorSSLCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    // The body is larger than the download limit a buffering handler keeps.
    kWebErrorBodyTooLarge = 38,
    // The body could not be read as an asset bundle (the log says why).
    kWebErrorNotAnAssetBundle = 39,
    // A response header line or the whole header was too large.
    kWebErrorHeaderTooLarge = 40,
    // A response header line had no colon (libcurl refuses the response).
    kWebErrorHeaderWithoutColon = 41,
    kWebErrorCount
};

// The fixed English text of an error; null for 0, 1 and unknown codes.
const char* GetWebRequestErrorText(int32_t error);

// Orders names after folding ASCII upper case to lower case only.
struct HttpHeaderNameLess
{
    bool operator()(const std::string& a, const std::string& b) const;
};
bool HttpHeaderNamesEqual(const std::string& a, const std::string& b);

class HttpHeaderMap
{
public:
    typedef std::map<std::string, std::string, HttpHeaderNameLess> Map;

    // Keeps the first stored spelling of a name; replaces only the value.
    int Set(const std::string& name, const std::string& value);
    const std::string* Find(const std::string& name) const;
    bool Erase(const std::string& name);
    // Response header bytes as libcurl hands them over (one or more lines).
    void ParseLines(const char* bytes, size_t length);

    bool Empty() const { return m_Map.empty(); }
    size_t Size() const { return m_Map.size(); }
    std::vector<std::string> Names() const;
    Map::const_iterator begin() const { return m_Map.begin(); }
    Map::const_iterator end() const { return m_Map.end(); }
    void Clear() { m_Map.clear(); }

private:
    Map m_Map;
};

bool ValidateHeaderName(const std::string& name);
bool ValidateHeaderValue(const std::string& value);

// The names scripts may not set; compared without regard to letter case,
// since a server reads "content-length" as "Content-Length".
extern const char* const kForbiddenRequestHeaders[20];
bool IsForbiddenRequestHeader(const std::string& name);

bool IsRedirectStatus(int32_t status);
bool IsFinalStatus(int32_t status);

// Redirects a request follows by default, and a WWW download at most.
inline constexpr uint32_t kWebRedirectLimit = 32;

struct RedirectLimit
{
    // Redirects followed when the limit is 0 or above it (-1 from scripts):
    // a loop ends with error 18 instead of running for ever.
    static constexpr uint32_t kHopCeiling = 128;

    uint32_t limit = kWebRedirectLimit;
    uint32_t count = 0;

    int32_t SetLimit(uint32_t value);
    // Counts a redirect status; 18 once the limit is passed.
    int32_t Count(int32_t status);
};

struct WebResponse
{
    int32_t status = 0;
    HttpHeaderMap headers;
    // Bytes of header lines taken for this response, to bound a server that
    // sends headers without end.
    size_t headerBytes = 0;
};
