#include "Compat/Win32/ExpandEnvironmentStrings.h"

#include "Runtime/Core/Utilities/TextEncoding.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// The variable's value as UTF-16; false when it is not set. Names that are
// not valid text are never set.
bool LookUp(const std::u16string& name, std::u16string& value)
{
    QueltStr utf8;
    ConvertUTF16StringToUTF8(name.data(), name.size(), utf8);
    const char* found = std::getenv(utf8.c_str());
    if (found == nullptr)
        return false;
    std::vector<char16_t> units;
    if (!ConvertUTF8ToUTF16Array(found, std::char_traits<char>::length(found), units))
        return false;
    value.assign(units.begin(), units.end());
    return true;
}
} // namespace

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD capacity)
{
    if (source == nullptr)
        return 0;
    std::u16string out;
    for (const WCHAR* c = source; *c != 0;)
    {
        if (*c != u'%')
        {
            out.push_back(*c++);
            continue;
        }
        const WCHAR* close = c + 1;
        while (*close != 0 && *close != u'%')
            ++close;
        if (*close == 0)
        {
            out.append(c, close);
            break;
        }
        const std::u16string name(c + 1, close);
        std::u16string value;
        if (!name.empty() && LookUp(name, value))
            out += value;
        else
            out.append(c, close + 1);
        c = close + 1;
    }
    const DWORD needed = DWORD(out.size() + 1);
    if (destination != nullptr && needed <= capacity)
    {
        out.copy(destination, out.size());
        destination[out.size()] = 0;
    }
    return needed;
}
