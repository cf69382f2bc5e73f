/*
 * Checks the processing visitor alone and then inside a full graph walk. Recording playables
 * append each ProcessOutputFrame call to a shared log, so the tests can compare the order of
 * visits and the arguments that arrived. The log must outlive the playables, which hold it by
 * reference.
 */
#include "Runtime/Animation/Director/PlayableTraversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct Processed
{
    std::string name;
    uint32_t value;
    const PlayableFrameContext* context;
    intptr_t first;
    intptr_t last;
};

class RecordingPlayable : public Playable
{
public:
    RecordingPlayable(const char* name, std::vector<Processed>& log) : m_Name(name), m_Log(log) {}
    bool ProcessOutputFrame(uint32_t value, const PlayableFrameContext& context, intptr_t first, intptr_t last) override
    {
        // The context is logged by address, so the tests can tell that the caller's own object was
        // passed through and not a copy.
        m_Log.push_back(Processed{m_Name, value, &context, first, last});
        return m_Name != "refuses";
    }

private:
    std::string m_Name;
    std::vector<Processed>& m_Log;
};

std::vector<std::string> Names(const std::vector<Processed>& log)
{
    std::vector<std::string> names;
    for (const Processed& p : log)
        names.push_back(p.name);
    return names;
}
} // namespace

// The visitor takes first, value, last, while ProcessOutputFrame takes value, context, first,
// last. The distinct numbers 11, 7 and 13 would show two swapped arguments.
TEST(PlayableProcessVisitor, PassesTheArgumentsInItsOrderAndReturnsTheResult)
{
    std::vector<Processed> log;
    RecordingPlayable ok("ok", log);
    RecordingPlayable refuses("refuses", log);
    PlayableFrameContext context;
    EXPECT_TRUE(PlayableProcessVisitor(context, &ok, &refuses, 11, 7u, 13));
    EXPECT_FALSE(PlayableProcessVisitor(context, &refuses, nullptr, 0, 0u, 0));
    // Stops the test here if a call is missing, since the lines below index the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].value, 7u);
    EXPECT_EQ(log[0].context, &context);
    EXPECT_EQ(log[0].first, 11);
    EXPECT_EQ(log[0].last, 13);
}

TEST(PlayableProcessVisitor, WalkProcessesOnlyThroughPositiveWeights)
{
    // root -> a (1), b (0), c (0.5); a -> shared (1); c -> shared (1), d (0);
    // b -> onlyThroughZero (1).
    std::vector<Processed> log;
    RecordingPlayable root("root", log), a("a", log), b("b", log), c("c", log), d("d", log), shared("shared", log),
        onlyThroughZero("onlyThroughZero", log);
    root.AddInput(&a, 1.0f);
    root.AddInput(&b, 0.0f);
    root.AddInput(&c, 0.5f);
    a.AddInput(&shared, 1.0f);
    c.AddInput(&shared, 1.0f);
    c.AddInput(&d, 0.0f);
    b.AddInput(&onlyThroughZero, 1.0f);

    PlayableTraversalVisitor visitor;
    visitor.function = &PlayableProcessVisitor;
    PlayableFrameContext context;
    PlayableGraphTraversal(visitor, context, &root, nullptr, 0, 3u, 0, 1.0f);

    // The walk keeps no record of visited playables, so shared appears twice, once through a and
    // once through c. Nothing below b is reached, although its own input has weight 1.
    EXPECT_EQ(Names(log), (std::vector<std::string>{"root", "a", "shared", "c", "shared"}));
    for (const Processed& p : log)
    {
        EXPECT_EQ(p.context, &context) << p.name;
        EXPECT_EQ(p.value, 3u);
    }

    // A walk that starts at weight 0 processes nothing.
    log.clear();
    // The root is given weight 0, and every product below it is 0 as well.
    PlayableGraphTraversal(visitor, context, &root, nullptr, 0, 3u, 0, 0.0f);
    EXPECT_TRUE(log.empty());
    // A null playable is no walk at all.
    PlayableGraphTraversal(visitor, context, nullptr, nullptr, 0, 3u, 0, 1.0f);
    EXPECT_TRUE(log.empty());
}
