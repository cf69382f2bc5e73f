#pragma once
// Lists of "name=value;name 2=value 2", as settings of the environment give
// them. Plain functions; any thread.

#include <string>
#include <vector>

struct NameValueItem
{
    // Before the item's last '=', or the whole item without one.
    std::string name;
    std::string value;
    bool hasValue = false;
};

// The items between the ';'s, in order: an empty one between two ';'s is
// kept, nothing after the last ';'.
std::vector<NameValueItem> SplitNameValueList(const std::string& list);
