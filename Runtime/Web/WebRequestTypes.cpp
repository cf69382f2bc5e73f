/*
 * Holds the rules a web request applies to its errors, headers, statuses and redirects. Header
 * names go through one case-blind order, which also decides equality and the match against the
 * list of forbidden names. Raw header bytes are cut into name and value pairs that end up in the
 * header map through Set. The status functions separate redirects from final answers, and the
 * redirect counter builds on them to stop a chain that grows too long.
 */
#include "Runtime/Web/WebRequestTypes.h"

#include <cstring>

namespace
{
// Indexed by error code, so the order is the contract: row 25 is "SSL CA certificate error". The
// first two codes are no failures and have no text.
const char* const kErrorTexts[kWebErrorCount] = {
    nullptr,
    nullptr,
    "Unknown Error",
    "Backend Initialization Error",
    "Unsupported Protocol",
    "Malformed URL",
    "Cannot resolve proxy",
    "Cannot resolve destination host",
    "Cannot connect to destination host",
    "Access denied",
    "Generic/unknown HTTP error",
    "Unable to write data",
    "Unable to read data",
    "Out of memory",
    "Request timeout",
    "Error during HTTP POST transmission",
    "Unable to complete SSL connection",
    "Request aborted",
    "Redirect limit exceeded",
    "Received no data in response",
    "Destination host does not support SSL",
    "Failed to transmit data",
    "Failed to receive data",
    "Destination host has an erroneous SSL certificate",
    "Unable to load SSL Cipher for verification",
    "SSL CA certificate error",
    "Unrecognized content-encoding",
    "Login failed",
    "SSL shutdown failed",
    "Redirect limit is invalid",
    "Encountered invalid redirect (missing Location header?)",
    "Cannot modify request at this time",
    "Header name contains invalid characters",
    "Header value contains invalid characters",
    "Cannot override system-specified headers",
    "Request already transmitted",
    "Invalid HTTP Method",
    "Not implemented",
    "Response body is larger than the download limit",
    "Received data is not a valid asset bundle",
    "Response header is too large",
    "Header without colon",
};
// The array takes its size from kWebErrorCount, so a code added without a text would quietly read
// as null; this stops the build until both are brought in line.
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == 42, "one text per web request error");

// Folds ASCII letters only and ignores the locale; other bytes pass unchanged.
unsigned char FoldCase(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

const char* GetWebRequestErrorText(int32_t error)
{
    // Both bounds are needed, as the code is signed: -1 and kWebErrorCount give null instead of a
    // read outside the table.
    if (error < 0 || error >= kWebErrorCount)
        return nullptr;
    return kErrorTexts[error];
}

// Orders names without regard to case, so "Host" and "host" are equivalent. When one name is the
// start of the other the shorter comes first: "Accept" before "Accept-Charset".
bool HttpHeaderNameLess::operator()(const std::string& a, const std::string& b) const
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char x = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char y = FoldCase(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool HttpHeaderNamesEqual(const std::string& a, const std::string& b)
{
    HttpHeaderNameLess less;
    // Equal means neither sorts first, which keeps equality in step with the order above.
    return !less(a, b) && !less(b, a);
}

// A name already present keeps its stored spelling and gets the new value, so the last of several
// equal headers wins.
int HttpHeaderMap::Set(const std::string& name, const std::string& value)
{
    Map::iterator it = m_Map.find(name);
    if (it != m_Map.end())
        it->second = value;
    else
        m_Map.emplace(name, value);
    return 0;
}

// The result points into the map and is no copy: a later Set of that name changes it, and Erase
// ends it.
const std::string* HttpHeaderMap::Find(const std::string& name) const
{
    Map::const_iterator it = m_Map.find(name);
    return it == m_Map.end() ? nullptr : &it->second;
}

bool HttpHeaderMap::Erase(const std::string& name)
{
    return m_Map.erase(name) != 0;
}

std::vector<std::string> HttpHeaderMap::Names() const
{
    std::vector<std::string> names;
    names.reserve(m_Map.size());
    for (const auto& pair : m_Map)
        names.push_back(pair.first);
    return names;
}

// For "HTTP/1.1 200 OK", CR LF, "Age: 5" the scan passes the status line, moves nameStart to 17
// after the line break, finds the colon at 20 and stores "Age" with "5". Entries from earlier
// calls stay unless a name comes again.
void HttpHeaderMap::ParseLines(const char* bytes, size_t length)
{
    size_t pos = 0;
    while (pos < length)
    {
        while (pos < length && IsLineBreak(bytes[pos]))
            ++pos;
        // The name runs to the next colon; a line without one (the status
        // line) is passed over.
        size_t nameStart = pos;
        size_t colon = pos;
        while (colon < length && bytes[colon] != ':')
        {
            // Each line break met before a colon restarts the name, which drops the line without
            // one.
            if (IsLineBreak(bytes[colon]))
                nameStart = colon + 1;
            ++colon;
        }
        if (colon >= length)
            return;
        size_t valueStart = colon + 1;
        while (valueStart < length && IsBlank(bytes[valueStart]))
            ++valueStart;
        // The value ends at the first line break; an empty one is stored as an empty string, and
        // blanks at its end are kept.
        size_t valueEnd = valueStart;
        while (valueEnd < length && !IsLineBreak(bytes[valueEnd]))
            ++valueEnd;
        // A line that starts with the colon names nothing.
        if (colon > nameStart)
            Set(std::string(bytes + nameStart, colon - nameStart),
                std::string(bytes + valueStart, valueEnd - valueStart));
        pos = valueEnd;
    }
}

bool ValidateHeaderName(const std::string& name)
{
    static const char kSeparators[] = "()<>@,;:\\\"/[]?={}";
    for (char ch : name)
    {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Leaves the visible ASCII characters: space, control characters, DEL and bytes from 0x80
        // up are refused.
        if (c < 0x21 || c > 0x7E)
            return false;
        // The size minus 1 keeps the literal's closing zero out of the search.
        if (std::memchr(kSeparators, c, sizeof(kSeparators) - 1) != nullptr)
            return false;
    }
    return true;
}

// Walks the value once, tracking whether it is inside double quotes. Its main rule is that no line
// break gets through except a fold, since any other would end the header early on the wire.
bool ValidateHeaderValue(const std::string& value)
{
    bool inQuotes = false;
    int depth = 0;
    const size_t n = value.size();
    for (size_t i = 0; i < n; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\')
        {
            if (!inQuotes)
                return false;
            // An escaped line break would still end the line on the wire.
            if (i + 1 < n)
            {
                const unsigned char escaped = static_cast<unsigned char>(value[i + 1]);
                if ((escaped < 0x20 && escaped != '\t') || escaped == 0x7F)
                    return false;
            }
            // Steps over the escaped character, so that \" does not close the quotes.
            ++i;
            continue;
        }
        if (c == '"')
        {
            inQuotes = !inQuotes;
            continue;
        }
        if (!inQuotes && c == ')')
        {
            if (--depth < 0)
                return false;
            continue;
        }
        if (!inQuotes && c == '(')
            return false;
        if (c == '\r')
        {
            // Only a folded line: CR LF then a blank or a tab.
            if (i + 2 >= n || value[i + 1] != '\n' || !IsBlank(value[i + 2]))
                return false;
            // With the loop's own step this moves past CR, LF and the blank. The test above needs
            // all three, so a CR LF at the very end is refused.
            i += 2;
            continue;
        }
        // A lone LF is refused here, being below 0x20.
        if (c < 0x20 || c == 0x7F || c >= 0x80)
            return false;
    }
    // An open quote is refused. That covers a backslash as the last character too, since it is
    // accepted only inside quotes.
    return !inQuotes && depth == 0;
}

// The size must match the names: a missing one would leave a null that IsForbiddenRequestHeader
// then turns into a std::string.
const char* const kForbiddenRequestHeaders[20] = {
    "Accept-Charset",
    "Accept-Encoding",
    "Access-Control-Request-Headers",
    "Access-Control-Request-Method",
    "Connection",
    "Content-Length",
    "Date",
    "DNT",
    "Expect",
    "Host",
    "Keep-Alive",
    "Origin",
    "Referer",
    "TE",
    "Trailer",
    "Transfer-Encoding",
    "Upgrade",
    "User-Agent",
    "Via",
    "X-Quelt-Version",
};

bool IsForbiddenRequestHeader(const std::string& name)
{
    for (const char* forbidden : kForbiddenRequestHeaders)
        if (HttpHeaderNamesEqual(name, forbidden))
            return true;
    return false;
}

// 304 is left out: it answers a conditional request and names no new place, so IsFinalStatus takes
// it as final.
bool IsRedirectStatus(int32_t status)
{
    switch (status)
    {
    case 300:
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
        return true;
    default:
        return false;
    }
}

// 100 and 101 are interim, with more to come on the connection, and a redirect leads to another
// response; 200 and 404 are both final.
bool IsFinalStatus(int32_t status)
{
    return status != 100 && status != 101 && !IsRedirectStatus(status);
}

int32_t RedirectLimit::SetLimit(uint32_t value)
{
    // A limit below the redirects already counted is refused and the old one stays: after 3, a
    // limit of 2 fails and 3 is accepted.
    if (value < count)
        return kWebErrorRedirectLimitInvalid;
    limit = value;
    return kWebErrorOK;
}

int32_t RedirectLimit::Count(int32_t status)
{
    if (!IsRedirectStatus(status))
        return kWebErrorOK;
    ++count;
    // A limit of 0 means the ceiling, not "no redirects", and no limit can exceed it.
    const uint32_t effective = (limit == 0 || limit > kHopCeiling) ? kHopCeiling : limit;
    // The count already includes this redirect, so a limit of 2 lets two pass and fails the third
    // (2 < 3).
    return effective < count ? kWebErrorTooManyRedirects : kWebErrorOK;
}
