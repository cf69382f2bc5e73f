#pragma once
// The libcurl easy-handle options that WWW downloads and web requests share,
// so that the two cannot drift: TLS peer verification (with an extra CA file
// when one is given), no signals, identity encoding, the connect time-out,
// the stall time-out, the proxy and the redirect rules. Any thread.

#include "Runtime/Web/WebRequestTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

typedef void CURL;

inline constexpr long kWebConnectTimeoutSeconds = 30;

enum WebRedirectFollower
{
    // The caller reads each response and follows Location itself.
    kWebRedirectsByCaller,
    // libcurl follows, at most kWebRedirectLimit times, to http and https
    // only, and from an https URL to https only.
    kWebRedirectsByLibcurl,
};

void ApplyWebCurlOptions(CURL* easy, const std::string& url, const std::string& caFile, WebRedirectFollower follower);

// A transfer that receives nothing for this long fails (0: never). Default
// 300 s; tests shorten it.
void SetWebStallTimeout(int seconds);
int GetWebStallTimeout();

// The most bytes a buffering download keeps in memory: a Content-Length
// above it is refused and a body that grows past it is aborted. Default
// 256 MiB, or "QUELT_WEB_BODY_LIMIT" (bytes) when set; 0 restores the
// default.
inline constexpr uint64_t kDefaultWebBodyLimit = uint64_t(256) << 20;
void SetWebBodyLimit(uint64_t bytes);
uint64_t GetWebBodyLimit();
// The error text of a body over the limit.
std::string WebBodyLimitError(uint64_t limit);

// Header bytes one response may send, below libcurl's own limit of 300 KiB
// so that ours decides; libcurl stops single lines at 100 KiB but not their
// number.
inline constexpr size_t kWebMaxResponseHeaderBytes = 256 * 1024;

// Follows one transfer's response header lines, so that a header too large
// (past the caller's own limit, or a line past libcurl's, which libcurl
// reports as running out of memory) fails as that. The transfer's thread.
class WebHeaderWatch
{
public:
    void Reset() { *this = WebHeaderWatch(); }
    // Each line the header callback is given.
    void Line(const char* bytes, size_t length);
    // The callback refused a line past the caller's limit.
    void Refuse() { m_Refused = true; }
    // Whether the transfer on easy ended with code because of it.
    bool TooLarge(CURL* easy, int code) const;

private:
    bool m_Open = false;
    bool m_AnyComplete = false;
    bool m_Refused = false;
};
