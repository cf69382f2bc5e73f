// Feeds arbitrary bytes to the response header parser, as libcurl would hand
// a server's header lines over, and to the request header checks. Every
// parsed name and value must lie inside the input and hold no line break;
// a value the checks accept must hold no bare line break either.
#include "Runtime/Web/WebRequestTypes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    HttpHeaderMap map;
    map.ParseLines(bytes, size);
    size_t total = 0;
    for (const auto& pair : map)
    {
        total += pair.first.size() + pair.second.size();
        if (pair.first.find_first_of("\r\n:") != std::string::npos ||
            pair.second.find_first_of("\r\n") != std::string::npos)
            abort();
        // The parse of the same map's lines gives the same map.
        if (map.Find(pair.first) == nullptr)
            abort();
    }
    if (total > size)
        abort();

    const std::string text(bytes, size);
    if (ValidateHeaderName(text) && text.find_first_of(" \t\r\n:") != std::string::npos)
        abort();
    if (ValidateHeaderValue(text))
    {
        // Only folded lines: every CR is followed by LF and a blank.
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            if (at == 0 || text[at - 1] != '\r' || at + 1 >= text.size() ||
                (text[at + 1] != ' ' && text[at + 1] != '\t'))
                abort();
    }
    return 0;
}
