/*
 * Hands out small integer indices for shader keywords and property names, in order of first
 * request, from tables that live as long as the process. A repeated name gets its earlier index
 * back.
 */
#include "Runtime/Shaders/ShaderLang/ShaderLangDependencies.h"

#include <map>
#include <string>

namespace ShaderLang
{
namespace
{
std::map<std::string, int>& Keywords()
{
    static std::map<std::string, int> keywords;
    return keywords;
}
std::map<std::string, int>& Names()
{
    static std::map<std::string, int> names;
    return names;
}
std::vector<std::string>& NameList()
{
    static std::vector<std::string> list;
    return list;
}
} // namespace

int GetOrRegisterKeyword(const char* name)
{
    auto& keywords = Keywords();
    auto it = keywords.find(name);
    if (it != keywords.end())
        return it->second;
    // Indices run from 0 to 127. With 128 stored, a new name gets -1 and is not added, while known
    // names still resolve above.
    if (keywords.size() >= 128)
        return -1;
    int index = int(keywords.size());
    keywords[name] = index;
    return index;
}

void FastPropertyName::Init(const char* name)
{
    auto& names = Names();
    auto it = names.find(name);
    if (it != names.end())
    {
        index = it->second;
        return;
    }
    index = int(names.size());
    names[name] = index;
    // The map and the list grow together, so a name's index is also its position in the list.
    NameList().push_back(name);
}

const char* FastPropertyName::GetName() const
{
    return index >= 0 && index < int(NameList().size()) ? NameList()[index].c_str() : "<noninit>";
}
} // namespace ShaderLang
