// Feeds arbitrary text to the HTML colour parser and to the hash text
// reader, as scripts hand them over. A failed colour must stay opaque white;
// a parsed one must come from a text of a valid form; the hash read never
// looks past the text and prints back to 32 digits that read the same hash.
#include "Runtime/Core/Math/ColorNames.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ColorRGBA32 colour(1, 2, 3, 4);
    if (!ParseHtmlColor(text, colour))
    {
        if (colour.r != 255 || colour.g != 255 || colour.b != 255 || colour.a != 255)
            abort();
    }
    else if (!text.empty() && text[0] == '#')
    {
        if (size != 4 && size != 5 && size != 7 && size != 9)
            abort();
        if ((size == 4 || size == 7) && colour.a != 255)
            abort();
    }

    // Not NUL-terminated: the reader goes by the length alone.
    const Hash128 hash = HexStringToHash128(text.data(), text.size());
    if (size < 2)
    {
        for (uint8_t byte : hash.bytes)
            if (byte != 0)
                abort();
    }
    const QueltStr printed = Hash128ToString(hash);
    if (printed.size() != 32)
        abort();
    const Hash128 again = HexStringToHash128(printed);
    if (std::memcmp(&again, &hash, sizeof hash) != 0)
        abort();
    return 0;
}
