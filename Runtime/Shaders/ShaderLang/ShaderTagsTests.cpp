/*
 * Checks the tag registry's numbering, its locking and the merge rule, and queue name parsing. The
 * tests share the process-wide registry, so texts that are not built in are checked only by
 * comparing ids with each other or with the built-in count, not against fixed numbers.
 */
#include "Runtime/Shaders/ShaderLang/ShaderTags.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ShaderLang;

namespace
{
TEST(ShaderTags, BuiltinTextsKeepTheirIdsAndCaseDoesNotMatter)
{
    EXPECT_EQ(GetShaderTagID("LightMode"), kTagLightMode);
    EXPECT_EQ(GetShaderTagID("shadowsupport"), kTagShadowSupport);
    EXPECT_EQ(GetShaderTagID("TRUE"), kTagTrue);
    // The name comes back in the built-in spelling, not in the "LightMode" spelling looked up
    // above.
    EXPECT_EQ(GetShaderTagName(kTagLightMode), "LIGHTMODE");
    EXPECT_EQ(GetShaderTagName(-5), "<unknown tag>");
    int id = GetShaderTagID("SomeNewTagValue");
    EXPECT_GE(id, int(kBuiltinShaderTagCount));
    EXPECT_EQ(GetShaderTagID("SOMENEWTAGVALUE"), id);
    EXPECT_EQ(GetShaderTagName(id), "SomeNewTagValue");
}

TEST(ShaderTags, TwoThreadsInterningGetOneIdPerText)
{
    // Both threads ask for the same 200 texts. Which thread registers a text first may vary, but
    // both must see the same id, so the two vectors have to be equal.
    std::vector<int> first(200), second(200);
    auto intern = [](std::vector<int>& ids)
    {
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = GetShaderTagID(("ThreadTag" + std::to_string(i)).c_str());
    };
    std::thread a(intern, std::ref(first));
    std::thread b(intern, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(first, second);
}

TEST(ShaderTags, MergingKeepsTheValuesAlreadyPresent)
{
    ShaderTagMap outer = {{1, 10}};
    MergeShaderTags(outer, ShaderTagMap{{1, 20}, {2, 30}});
    EXPECT_EQ(outer, (ShaderTagMap{{1, 10}, {2, 30}}));
}

TEST(ShaderTags, QueueNamesWithOffsets)
{
    const struct
    {
        const char* text;
        bool parsed;
        int queue;
    } cases[] = {
        {"Geometry", true, 2000},
        {"Transparent+1", true, 3001},
        {"Geometry-20", true, 1980},
        {"transparent-1", true, 2999},
        {"Overlay 5", true, 4005},
        {"AlphaTest", true, 2450},
        {"Background", true, 1000},
        {"Transparent+", false, -7},
        {"Queue", false, -7},
        {"2000", false, -7},
        {"", false, -7},
        {"Overlay+99999999999999", true, INT32_MAX},
    };
    for (const auto& c : cases)
    {
        // A value no case parses to, so a failed parse that wrote to the queue would show.
        int queue = -7;
        EXPECT_EQ(ParseQueueName(c.text, queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
}
} // namespace
