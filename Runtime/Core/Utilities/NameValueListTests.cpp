/*
 * Checks the splitting through Flatten, which turns the items into one string so that each case is
 * a pair of texts, and then checks the fields directly.
 */
#include "Runtime/Core/Utilities/NameValueList.h"

#include <gtest/gtest.h>

namespace
{
// Each item written back as name, "=value" where it has one, and '|' after.
std::string Flatten(const std::vector<NameValueItem>& items)
{
    std::string out;
    for (const NameValueItem& item : items)
        out += item.name + (item.hasValue ? "=" + item.value : "") + "|";
    return out;
}
} // namespace

TEST(NameValueList, SplitsAtSemicolonsAndTheLastEquals)
{
    // The '|' after each item makes empty ones visible: "a;;b" gives "a||b|", while the end of
    // ";a;" adds nothing.
    const struct
    {
        const char* list;
        const char* items;
    } cases[] = {
        {"", ""},
        {"Mic=440", "Mic=440|"},
        {"Mic=440;Line In=1000", "Mic=440|Line In=1000|"},
        {"Mic", "Mic|"},
        {"Mic=", "Mic=|"},
        {"=440", "=440|"},
        {"a=b=c", "a=b=c|"},
        {"a;;b", "a||b|"},
        {";a;", "|a|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Flatten(SplitNameValueList(c.list)), c.items) << c.list;
    // "Mic" and "Mic=" both have an empty value; only hasValue tells them apart.
    const std::vector<NameValueItem> items = SplitNameValueList("a=b=c;Mic;Mic=");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].name, "a=b");
    EXPECT_EQ(items[0].value, "c");
    EXPECT_FALSE(items[1].hasValue);
    EXPECT_TRUE(items[2].hasValue);
    EXPECT_EQ(items[2].value, "");
}
