/*
 * Checks the web request module's value types and rules without network traffic: error texts, the
 * mapping of libcurl results, the header map, header validation, redirect counting and the
 * resolving of Location values. Most tests run a table of inputs and expected results through one
 * or two functions and print the input when a row fails, so a new rule usually means a new row.
 * Error numbers are written as plain integers, so renumbering WebRequestError breaks these tests
 * even where the enum names still fit. The tests share no state; each builds its own maps and
 * limits.
 */
#include "Runtime/Web/QueltWebRequest.h"
#include "Runtime/Web/WebRequestTypes.h"

#include <gtest/gtest.h>

#include <curl/curl.h>

#include <string>

TEST(WebRequestErrors, TextsFollowTheirCodes)
{
    // Both success codes give null, but so do unknown codes below, so a null text alone does not
    // prove success.
    EXPECT_EQ(GetWebRequestErrorText(0), nullptr);
    EXPECT_EQ(GetWebRequestErrorText(1), nullptr);
    EXPECT_STREQ(GetWebRequestErrorText(2), "Unknown Error");
    EXPECT_STREQ(GetWebRequestErrorText(8), "Cannot connect to destination host");
    EXPECT_STREQ(GetWebRequestErrorText(17), "Request aborted");
    EXPECT_STREQ(GetWebRequestErrorText(18), "Redirect limit exceeded");
    EXPECT_STREQ(GetWebRequestErrorText(30), "Encountered invalid redirect (missing Location header?)");
    EXPECT_STREQ(GetWebRequestErrorText(34), "Cannot override system-specified headers");
    EXPECT_STREQ(GetWebRequestErrorText(37), "Not implemented");
    EXPECT_STREQ(GetWebRequestErrorText(38), "Response body is larger than the download limit");
    EXPECT_STREQ(GetWebRequestErrorText(39), "Received data is not a valid asset bundle");
    EXPECT_STREQ(GetWebRequestErrorText(40), "Response header is too large");
    EXPECT_STREQ(GetWebRequestErrorText(41), "Header without colon");
    // 42 equals kWebErrorCount, the first number past the known codes, and -1 lies below them. A
    // code added at the end of the enum takes the number 42, so this line then has to move up.
    EXPECT_EQ(GetWebRequestErrorText(42), nullptr);
    EXPECT_EQ(GetWebRequestErrorText(-1), nullptr);
}

TEST(WebRequestErrors, CurlResultsMapAsTheTableSays)
{
    // Several libcurl results may share one error: the three SSL engine results and
    // CURLE_USE_SSL_FAILED all become 20. CURLE_PARTIAL_FILE has no error of its own and becomes
    // 2, the unknown error.
    const struct
    {
        CURLcode code;
        int32_t error;
    } cases[] = {
        {CURLE_OK, 0},
        {CURLE_UNSUPPORTED_PROTOCOL, 2},
        {CURLE_FAILED_INIT, 3},
        {CURLE_URL_MALFORMAT, 5},
        {CURLE_COULDNT_RESOLVE_PROXY, 6},
        {CURLE_COULDNT_RESOLVE_HOST, 7},
        {CURLE_COULDNT_CONNECT, 8},
        {CURLE_REMOTE_ACCESS_DENIED, 9},
        {CURLE_HTTP_RETURNED_ERROR, 10},
        {CURLE_WRITE_ERROR, 11},
        {CURLE_READ_ERROR, 12},
        {CURLE_OUT_OF_MEMORY, 13},
        {CURLE_OPERATION_TIMEDOUT, 14},
        {CURLE_HTTP_POST_ERROR, 15},
        {CURLE_SSL_CONNECT_ERROR, 16},
        {CURLE_ABORTED_BY_CALLBACK, 17},
        {CURLE_TOO_MANY_REDIRECTS, 18},
        {CURLE_GOT_NOTHING, 19},
        {CURLE_SSL_ENGINE_NOTFOUND, 20},
        {CURLE_SSL_ENGINE_SETFAILED, 20},
        {CURLE_USE_SSL_FAILED, 20},
        {CURLE_SSL_ENGINE_INITFAILED, 20},
        {CURLE_SEND_ERROR, 21},
        {CURLE_RECV_ERROR, 22},
        {CURLE_SSL_CERTPROBLEM, 23},
        {CURLE_SSL_CIPHER, 24},
        {CURLE_PEER_FAILED_VERIFICATION, 25},
        {CURLE_BAD_CONTENT_ENCODING, 26},
        {CURLE_LOGIN_DENIED, 27},
        {CURLE_SSL_SHUTDOWN_FAILED, 28},
        {CURLE_PARTIAL_FILE, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapCurlResult(c.code), c.error) << "libcurl result " << int(c.code);
    // The numbers the table names are libcurl's, unchanged since 7.38.
    EXPECT_EQ(int(CURLE_PEER_FAILED_VERIFICATION), 60);
    EXPECT_EQ(int(CURLE_SSL_CERTPROBLEM), 58);
    EXPECT_EQ(int(CURLE_SSL_SHUTDOWN_FAILED), 80);
}

TEST(HttpHeaderMap, NamesIgnoreLetterCaseAndKeepTheFirstSpelling)
{
    HttpHeaderMap map;
    map.Set("X-Token", "one");
    map.Set("x-TOKEN", "two");
    // An ASSERT, since the next line reads element 0, which is undefined for an empty vector; the
    // ASSERT on Find below guards a dereference in the same way.
    ASSERT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Names()[0], "X-Token");
    ASSERT_NE(map.Find("X-TOKEN"), nullptr);
    EXPECT_EQ(*map.Find("x-token"), "two");
    // One letter short of the stored name: a prefix is not a match.
    EXPECT_EQ(map.Find("X-Toke"), nullptr);
    // Only ASCII letters fold: 0xC4 and 0xE4 stay two names.
    map.Set("\xC4", "a");
    // The two bytes differ by 0x20, just as 'A' and 'a' do, so a fold that reached beyond ASCII
    // would merge them and leave the size at 2 instead of 3.
    map.Set("\xE4", "b");
    EXPECT_EQ(map.Size(), 3u);
}

TEST(HttpHeaderMap, OrderIsCaseBlindWithPrefixesFirst)
{
    HttpHeaderMap map;
    for (const char* name : {"b", "Ab", "a", "AC", "_"})
        map.Set(name, "");
    // "a" precedes "Ab" as its prefix, and "Ab" precedes "AC" because b is below c once folded. A
    // plain byte comparison would give AC, Ab, _, a, b instead.
    const std::vector<std::string> expected = {"_", "a", "Ab", "AC", "b"};
    // '_' (0x5F) sorts before the folded letters, above the upper-case ones.
    EXPECT_EQ(map.Names(), expected);
}

TEST(HttpHeaderMap, ParseLinesTakesNamesValuesAndSkipsStatusLines)
{
    // Spaces after the colon are dropped but trailing ones stay, as in "/next  ". The first colon
    // splits the line, so "A:b:c" gives the value "b:c". A bare LF or the end of the bytes also
    // ends a line, and a line without a name or a colon adds nothing. "Set: a" followed by "set:
    // b" leaves one entry, Set with the value b.
    const struct
    {
        const char* bytes;
        // Listed in the map's sorted order, which is the order the loop below reads them in, not
        // the order of the lines.
        std::vector<std::pair<std::string, std::string>> expected;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", {}},
        {"   \r\n", {}},
        {"\r\n", {}},
        {"Content-Type: text/plain\r\n", {{"Content-Type", "text/plain"}}},
        {"Location:   /next  \r\n", {{"Location", "/next  "}}},
        {"Empty:\r\n", {{"Empty", ""}}},
        {"A: 1\r\nB: 2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"HTTP/1.1 302 Found\r\nLocation: x", {{"Location", "x"}}},
        {"Set: a\r\nset: b\r\n", {{"Set", "b"}}},
        {"no colon at all", {}},
        {": value without name\r\n", {}},
        {"A:b:c\n", {{"A", "b:c"}}},
    };
    for (const auto& c : cases)
    {
        HttpHeaderMap map;
        // The length leaves out the terminating zero, as libcurl's header callback also passes a
        // length and no terminator.
        map.ParseLines(c.bytes, std::strlen(c.bytes));
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& pair : map)
            got.push_back(pair);
        EXPECT_EQ(got, c.expected) << c.bytes;
    }
}

TEST(HeaderValidation, NamesAreTokens)
{
    // A valid name is made of letters, digits and the fifteen signs in the second row. Separators,
    // control characters and bytes above 0x7E are refused; the pair 0xC3 0xA9 is one UTF-8 letter
    // and fails as well.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"X-Custom", true},    {"a!#$%&'*+-.^_`|~9", true},
        {"With Space", false}, {"Tab\t", false},
        {"Colon:", false},     {"(paren", false},
        {"a/b", false},        {"q?", false},
        {"\x7F", false},       {"\xC3\xA9", false},
        {"{}", false},         {"a=b", false},
        {"quote\"", false},    {"at@", false},
        {"semi;", false},      {"back\\", false},
        {"[brackets]", false}, {"<angle>", false},
        {"comma,", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateHeaderName(c.name), c.valid) << c.name;
}

TEST(HeaderValidation, ValuesAllowFoldedLinesAndQuotedPairsOnly)
{
    // CRLF passes when a space or tab follows, since that continues the value; at the very end, or
    // before a letter, it fails. Parentheses pass inside a closed quoted string but not outside
    // one. Within quotes a backslash escapes the next character, which lets a tab through but not
    // CR or LF.
    const struct
    {
        // A std::string, so that the row with an embedded zero keeps its fourth byte; as a C
        // string it would be tested as the plain word "nul".
        std::string value;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain text", true},
        {"folded\r\n line", true},
        {"folded\r\n\tline", true},
        {"bad\r\nletter", false},
        {"bad\r\n", false},
        {"lone\rcr", false},
        {"lone\nlf", false},
        {"tab\tinside", false},
        {"(comment)", false},
        {"close)", false},
        {"\"quoted (ok)\"", true},
        {"\"unbalanced", false},
        {"\"esc\\\"aped\"", true},
        {"back\\slash", false},
        {std::string("nul\0", 4), false},
        {"\x7F", false},
        {"\xC3\xA9", false},
        // Header injection: a new line that starts a header of its own,
        // also behind a quoted-pair escape.
        {"x\r\nX-Injected: 1", false},
        {"\"\\\nX-Injected: 1\"", false},
        {"\"\\\r\"", false},
        {"\"\\\t\"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValidateHeaderValue(c.value), c.valid) << c.value;
}

TEST(HeaderValidation, ForbiddenNamesMatchInAnyCase)
{
    // Walks the array itself, so a name added to kForbiddenRequestHeaders is tested without a
    // change here.
    for (const char* forbidden : kForbiddenRequestHeaders)
    {
        std::string lower = forbidden, upper = forbidden;
        // The casts to unsigned char matter because tolower and toupper are undefined for the
        // negative values a plain char may hold.
        for (char& ch : lower)
            ch = char(std::tolower((unsigned char)ch));
        for (char& ch : upper)
            ch = char(std::toupper((unsigned char)ch));
        EXPECT_TRUE(IsForbiddenRequestHeader(forbidden)) << forbidden;
        EXPECT_TRUE(IsForbiddenRequestHeader(lower)) << lower;
        EXPECT_TRUE(IsForbiddenRequestHeader(upper)) << upper;
    }
    EXPECT_FALSE(IsForbiddenRequestHeader("Content-Type"));
    EXPECT_FALSE(IsForbiddenRequestHeader("Hosts"));
    EXPECT_FALSE(IsForbiddenRequestHeader("X-Quelt"));
}

TEST(RedirectLimit, CountsRedirectStatusesAgainstTheLimit)
{
    // The two answers are not opposites: 100 and 101 are neither redirect nor final. 304, 306 and
    // 308 are final in spite of their 3xx numbers.
    const struct
    {
        int32_t status;
        bool redirect, final;
    } statuses[] = {
        {100, false, false}, {101, false, false}, {200, false, true}, {300, true, false}, {301, true, false},
        {302, true, false},  {303, true, false},  {304, false, true}, {305, true, false}, {306, false, true},
        {307, true, false},  {308, false, true},  {404, false, true},
    };
    for (const auto& s : statuses)
    {
        EXPECT_EQ(IsRedirectStatus(s.status), s.redirect) << s.status;
        EXPECT_EQ(IsFinalStatus(s.status), s.final) << s.status;
    }

    // With a limit of 2, the 302 makes the count 1, the 200 leaves it alone and the 301 makes it
    // 2, which is still allowed. The 307 makes it 3 and gives 18.
    RedirectLimit two;
    EXPECT_EQ(two.SetLimit(2), 0);
    EXPECT_EQ(two.Count(302), 0);
    EXPECT_EQ(two.Count(200), 0);
    EXPECT_EQ(two.Count(301), 0);
    EXPECT_EQ(two.Count(307), 18);
    EXPECT_EQ(two.SetLimit(2), 29) << "a limit below the count is refused";
    EXPECT_EQ(two.limit, 2u);

    // 0 and -1 mean "no limit"; a loop still ends after the ceiling.
    for (uint32_t unlimited : {0u, 0xFFFFFFFFu})
    {
        RedirectLimit limit;
        limit.SetLimit(unlimited);
        // Hops 0 to 127 pass and the 129th redirect gives 18. The ASSERT stops at the first wrong
        // hop instead of reporting up to 128 failures.
        for (uint32_t hop = 0; hop < RedirectLimit::kHopCeiling; ++hop)
            ASSERT_EQ(limit.Count(302), 0) << hop;
        EXPECT_EQ(limit.Count(302), 18);
    }
}

TEST(RedirectLocation, ResolvesAgainstTheRequestAndRefusesOtherSchemes)
{
    // "/root" replaces the path and the query, "other" the last path segment, and "../up" climbs
    // from /dir/sub/ to /dir/, while "?x=2" keeps the path. "//b.test/y" takes the scheme of the
    // current URL.
    const struct
    {
        const char* current;
        const char* location;
        // 4 refuses schemes other than http and https, and also the step down from https to http,
        // while http to https is followed. 30 stands for a location that yields no usable URL,
        // here one without a host.
        int32_t error;
        const char* next;
        bool sameOrigin;
    } cases[] = {
        {"http://a.test/dir/page?q=1", "/root", 0, "http://a.test/root", true},
        {"http://a.test/dir/page", "other", 0, "http://a.test/dir/other", true},
        {"http://a.test/dir/sub/page", "../up", 0, "http://a.test/dir/up", true},
        {"http://a.test/dir/page", "?x=2", 0, "http://a.test/dir/page?x=2", true},
        {"http://a.test/", "http://b.test/x", 0, "http://b.test/x", false},
        {"http://a.test/", "//b.test/y", 0, "http://b.test/y", false},
        {"http://a.test/", "http://a.test:8080/", 0, "http://a.test:8080/", false},
        {"http://a.test/", "HTTP://A.TEST:80/z", 0, "http://A.TEST:80/z", true},
        {"http://a.test/", "https://a.test/", 0, "https://a.test/", false},
        {"https://a.test/", "http://a.test/", 4, nullptr, false},
        {"http://a.test/", "file:///etc/passwd", 4, nullptr, false},
        {"http://a.test/", "ftp://a.test/f", 4, nullptr, false},
        {"http://a.test/", "http://", 30, nullptr, false},
    };
    for (const auto& c : cases)
    {
        std::string next;
        bool sameOrigin = false;
        EXPECT_EQ(ResolveRedirectLocation(c.current, c.location, next, sameOrigin), c.error) << c.location;
        // The rows with an error hold a null next, and comparing a std::string with a null pointer
        // is undefined, so the outputs are compared on success only.
        if (c.error == 0)
        {
            EXPECT_EQ(next, c.next) << c.location;
            EXPECT_EQ(sameOrigin, c.sameOrigin) << c.location;
        }
    }
}
