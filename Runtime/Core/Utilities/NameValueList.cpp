/*
 * Cuts a list at each ';' and each item at its last '='.
 */
#include "Runtime/Core/Utilities/NameValueList.h"

std::vector<NameValueItem> SplitNameValueList(const std::string& list)
{
    std::vector<NameValueItem> items;
    size_t start = 0;
    while (start < list.size())
    {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        const std::string item = list.substr(start, end - start);
        // Steps over the ';'. For the last item this passes the list's size, which ends the loop;
        // "a;" ends at 2 without an empty item.
        start = end + 1;
        // The last '=', so that a name may hold one.
        const size_t eq = item.rfind('=');
        NameValueItem& added = items.emplace_back();
        added.name = item.substr(0, eq);
        if (eq != std::string::npos)
        {
            added.value = item.substr(eq + 1);
            added.hasValue = true;
        }
    }
    return items;
}
