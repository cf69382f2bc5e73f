/*
 * Pins label names to their enum values and checks where the temporary range ends.
 */
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <gtest/gtest.h>
#include <cstring>

TEST(MemoryLabels, NamesFollowTheirValues)
{
    struct Case
    {
        MemLabelIdentifier label;
        const char* name;
    };
    // Samples both ends of the table, where a missing or extra name would shift the entries, then
    // 95 from the reserved gap and 121 as the first custom value.
    const Case cases[] = {
        {kMemTempLabels, "TempLabels"},       {kMemTempAlloc, "TempAlloc"},
        {kMemRegularLabels, "RegularLabels"}, {kMemDefault, "Default"},
        {kMemNewDelete, "NewDelete"},         {kMemGfxThread, "GfxThread"},
        {kMemSerialization, "Serialization"}, {kMemString, "String"},
        {kMemTypeTree, "TypeTree"},           {kMemEditorGui, "EditorGui"},
        {MemLabelIdentifier(95), "Reserved"}, {MemLabelIdentifier(121), "Custom"},
        {MemLabelIdentifier(600), "Custom"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name, GetMemLabelName(c.label)) << int(c.label);
}

TEST(MemoryLabels, OnlyLabelsBelowFourAreTemporary)
{
    EXPECT_TRUE(IsTempLabel(kMemTempAlloc));
    EXPECT_TRUE(IsTempLabel(kMemTempJobAlloc));
    // Values 3 and 4 sit on either side of the limit in IsTempLabel.
    EXPECT_TRUE(IsTempLabel(kMemTempOverflow));
    EXPECT_FALSE(IsTempLabel(kMemRegularLabels));
    EXPECT_FALSE(IsTempLabel(kMemDefault));
}
