/*
 * Sets a libcurl handle up for a web request, holds the process-wide stall time and body limit,
 * and tells from a response's header lines whether a failed transfer was refused for its header's
 * size. The two settings are relaxed atomics, so they can be changed from another thread; a handle
 * takes the stall time in force when its options are applied. WebHeaderWatch must be given the
 * header lines in order before its verdict is asked for.
 */
#include "Runtime/Web/WebCurlSetup.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Web/WWWCurl.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
std::atomic<int> gStallTimeout{300};
// Zero means that no limit was set, and GetWebBodyLimit then uses the environment's value or the
// default.
std::atomic<uint64_t> gBodyLimit{0};

uint64_t BodyLimitFromEnvironment()
{
    const char* text = std::getenv("QUELT_WEB_BODY_LIMIT");
    if (text == nullptr || *text == '\0')
        return kDefaultWebBodyLimit;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // The number must reach the end of the text and be above zero: "1000" is taken, while "10MB"
    // stops at the M and, like "0", gives the default.
    return end != nullptr && *end == '\0' && value > 0 ? uint64_t(value) : kDefaultWebBodyLimit;
}
} // namespace

void ApplyWebCurlOptions(CURL* easy, const std::string& url, const std::string& caFile, WebRedirectFollower follower)
{
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    if (!caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    // Without this libcurl may use signals for time-outs, which does not go well with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kWebConnectTimeoutSeconds);
    // Fewer, larger reads: a large body then costs fewer system calls and
    // callbacks.
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024);
    // A server that stops sending must not hold a thread for ever.
    const long stall = GetWebStallTimeout();
    if (stall > 0)
    {
        // Together these end a transfer that stays below 1 byte a second for the stall time, 300
        // seconds unless changed. Zero or less sets neither, so there is no such limit.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    }
    if (follower == kWebRedirectsByLibcurl)
    {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(kWebRedirectLimit));
        // Redirects stay on the web (a server may not send the player to a
        // file), and never down from https to http.
        const bool secure = strncasecmp(url.c_str(), "https:", 6) == 0;
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    }
    else
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    const std::string proxy = ChooseWWWProxy(std::getenv("QUELT_PROXYSERVER"), nullptr);
    if (!proxy.empty())
    {
        printf_console("Setting up proxyserver from QUELT_PROXYSERVER environment variable. Setting to: %s\n",
                       RedactProxyCredentials(proxy).c_str());
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
    }
}

void SetWebStallTimeout(int seconds)
{
    gStallTimeout.store(seconds, std::memory_order_relaxed);
}

int GetWebStallTimeout()
{
    return gStallTimeout.load(std::memory_order_relaxed);
}

void SetWebBodyLimit(uint64_t bytes)
{
    gBodyLimit.store(bytes, std::memory_order_relaxed);
}

uint64_t GetWebBodyLimit()
{
    const uint64_t limit = gBodyLimit.load(std::memory_order_relaxed);
    if (limit != 0)
        return limit;
    // Read once, at the first call that needs it; later changes to the variable have no effect.
    static const uint64_t fromEnvironment = BodyLimitFromEnvironment();
    return fromEnvironment;
}

std::string WebBodyLimitError(uint64_t limit)
{
    return "The response body is larger than the download limit of " + std::to_string(limit) + " bytes";
}

void WebHeaderWatch::Line(const char* bytes, size_t length)
{
    // A status line opens a header block and an empty line closes it; redirects can bring several
    // blocks in one transfer. An empty line with no open block does not count as a complete
    // header.
    if (length >= 5 && std::memcmp(bytes, "HTTP/", 5) == 0)
        m_Open = true;
    else if ((length == 2 && bytes[0] == '\r' && bytes[1] == '\n') || (length == 1 && bytes[0] == '\n'))
    {
        m_AnyComplete = m_AnyComplete || m_Open;
        m_Open = false;
    }
}

bool WebHeaderWatch::TooLarge(CURL* easy, int code) const
{
    if (code == CURLE_OK)
        return false;
    if (m_Refused)
        return true;
    if (code != CURLE_OUT_OF_MEMORY)
        return false;
    // Sent, and the response's header never ended: its line was refused.
    long requestSize = 0;
    // Out of memory counts as a refused header only if a request went out and the latest block is
    // still open, or none ever closed. After a complete header it is taken as a real shortage of
    // memory.
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &requestSize);
    return requestSize > 0 && (m_Open || !m_AnyComplete);
}
