/*
 * Checks the keyword registry and the set conversions through literal indices. That works because
 * the fixture gives each test a registry holding just the 31 built-ins, so the first new name gets
 * 31 and later ones follow in order of first use. Adding a registering call to a test therefore
 * shifts the numbers expected after it. The later tests cover the full registry, registration from
 * several threads, and cached keywords when the registry is replaced.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include "Runtime/Shaders/ShaderKeywordsForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
// Builds the expected set from indices alone, without the registry, so a comparison does not lean
// on the name parsing it checks.
ShaderKeywordSet SetOf(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}
} // namespace

TEST_F(FreshShaderKeywordsTest, BuiltinsComeFirstAndNewNamesFollow)
{
    EXPECT_EQ(GetOrCreateShaderKeyword("SPOT"), 0);
    EXPECT_EQ(GetOrCreateShaderKeyword("SHADOWS_CUBE"), 8);
    EXPECT_EQ(GetOrCreateShaderKeyword("FOG_EXP2"), 22);
    EXPECT_EQ(GetOrCreateShaderKeyword("LOD_FADE_CROSSFADE"), 30);
    EXPECT_EQ(GetOrCreateShaderKeyword("MY_KEYWORD"), 31);
    // Asking again returns the index already given and uses up no new one, which is why the next
    // new name gets 32.
    EXPECT_EQ(GetOrCreateShaderKeyword("MY_KEYWORD"), 31);
    // Case-sensitive: another keyword.
    EXPECT_EQ(GetOrCreateShaderKeyword("spot"), 32);
    EXPECT_STREQ(GetShaderKeywordName(22), "FOG_EXP2");
    EXPECT_STREQ(GetShaderKeywordName(32), "spot");
    // 33 is one past the last registered name; like -1 it yields the empty text, not null.
    EXPECT_STREQ(GetShaderKeywordName(33), "");
    EXPECT_STREQ(GetShaderKeywordName(-1), "");
}

TEST_F(FreshShaderKeywordsTest, TextSplitsAtSingleBlanksOnly)
{
    struct Case
    {
        const char* text;
        ShaderKeywordSet expected;
    };
    // The double blank and the trailing blank in the first case make empty pieces that must not
    // become keywords. Repeating SPOT sets the same bit twice.
    const Case cases[] = {
        {"FOG_EXP  _EMISSION ", SetOf({21, 23})},
        {" SPOT", SetOf({0})},
        {"", SetOf({})},
        {"   ", SetOf({})},
        {"SPOT SPOT", SetOf({0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Starts with a bit in each word (5 in word 0, 100 in word 1), so a conversion that added
        // to the set instead of replacing it would fail.
        ShaderKeywordSet set = SetOf({5, 100});
        StringToShaderKeywordSet(c.text, set);
        EXPECT_EQ(set, c.expected);
    }
    // Nothing new was registered by those.
    EXPECT_STREQ(GetShaderKeywordName(31), "");
    // A tab is part of a name.
    ShaderKeywordSet tabbed;
    StringToShaderKeywordSet("SPOT\tPOINT", tabbed);
    // The whole text counts as one new name and takes the first free index; neither SPOT nor POINT
    // is turned on.
    EXPECT_EQ(tabbed, SetOf({31}));
    EXPECT_STREQ(GetShaderKeywordName(31), "SPOT\tPOINT");
}

TEST_F(FreshShaderKeywordsTest, OutputIsSortedByteWise)
{
    ShaderKeywordSet set;
    StringToShaderKeywordSet("SPOT FOG_LINEAR", set);
    QueltStr text = "stale";
    ShaderKeywordSetToString(set, text);
    // SPOT has index 0, so output in index order would begin with it. FOG_LINEAR coming first
    // shows that the names themselves are sorted, and "stale" must be gone.
    EXPECT_EQ(text, "FOG_LINEAR SPOT");
    StringToShaderKeywordSet("FOG_LINEAR SPOT", set);
    ShaderKeywordSetToString(set, text);
    EXPECT_EQ(text, "FOG_LINEAR SPOT");
    // Upper case sorts before "_" and lower case.
    StringToShaderKeywordSet("_EMISSION lower SPOT", set);
    QueltStrArray names;
    ShaderKeywordSetToNames(set, names);
    EXPECT_EQ(names, (QueltStrArray{"SPOT", "_EMISSION", "lower"}));

    // An empty set must clear the text left from the previous conversion.
    ShaderKeywordSetToString(ShaderKeywordSet(), text);
    EXPECT_EQ(text, "");

    const QueltStrArray unsorted = {"b", "a", "b"};
    ShaderKeywordNamesToString(unsorted, text);
    EXPECT_EQ(text, "a b b");
    // The sort works on a copy, so the caller's array keeps its order.
    EXPECT_EQ(unsorted, (QueltStrArray{"b", "a", "b"}));
}

TEST_F(FreshShaderKeywordsTest, LongTextsConvertTheSame)
{
    // Beyond the stack scratch buffer.
    std::string text;
    // 150 pieces but just 20 different names. Each piece takes 20 or 21 characters with its blank,
    // 3070 in all, well over the size asserted below.
    for (int i = 0; i < 150; ++i)
        text += "LONG_KEYWORD_NAME_" + std::to_string(i % 20) + " ";
    ASSERT_GT(text.size(), 2000u);
    ShaderKeywordSet set;
    StringToShaderKeywordSet(QueltStr(text.c_str()), set);
    EXPECT_EQ(set.Count(), 20);
    // The 20 names fill indices 31 to 50, so 51 must stay off.
    EXPECT_TRUE(set.IsEnabled(31));
    EXPECT_TRUE(set.IsEnabled(50));
    EXPECT_FALSE(set.IsEnabled(51));
}

TEST_F(FreshShaderKeywordsTest, The129thNameIsRefusedAndReportedOnce)
{
    // 31 built-ins and 97 generated names make exactly 128, so the last one gets index 127 and the
    // next new name finds no room.
    for (int i = 0; i < 97; ++i)
        ASSERT_EQ(GetOrCreateShaderKeyword(("GENERATED_" + std::to_string(i)).c_str()), 31 + i);
    EXPECT_STREQ(GetShaderKeywordName(127), "GENERATED_96");

    // Unique per run, so that the log-once set of an earlier repetition does
    // not hide the message.
    static int run = 0;
    const std::string refused = "REFUSED_" + std::to_string(run++);
    LogCapture log;
    EXPECT_EQ(GetOrCreateShaderKeyword(refused.c_str()), kInvalidShaderKeyword);
    ASSERT_EQ(log.Count(), 1u);
    const std::string message = log.Entries()[0].text;
    EXPECT_EQ(log.Entries()[0].type, kLogTypeError);
    // Position 0 means the message starts with this text; the rest of the name list is left open.
    // The list begins with DIRECTIONAL although SPOT has index 0, so it is not in index order.
    EXPECT_EQ(message.find("Maximum number (128) of shader keywords exceeded, keyword " + refused +
                           " will be ignored.\nYou will have to delete some shaders or make them use less "
                           "keywords.\nKeywords used in project now: DIRECTIONAL DIRECTIONAL_COOKIE"),
              0u)
        << message;
    // The blanks on both sides make this match a whole name inside the list.
    EXPECT_NE(message.find(" GENERATED_96 "), std::string::npos);
    EXPECT_EQ(GetOrCreateShaderKeyword(refused.c_str()), kInvalidShaderKeyword);
    EXPECT_EQ(log.Count(), 1u) << "reported once";

    // Sets that name it are unchanged; the existing indices still work.
    ShaderKeywordSet set = SetOf({3});
    set.Enable(kInvalidShaderKeyword);
    set.Disable(kInvalidShaderKeyword);
    EXPECT_EQ(set, SetOf({3}));
    EXPECT_FALSE(set.IsEnabled(kInvalidShaderKeyword));
    // POINT is built-in index 3; the refused name beside it adds nothing and does not stop the
    // conversion.
    StringToShaderKeywordSet(QueltStr(("POINT " + refused).c_str()), set);
    EXPECT_EQ(set, SetOf({3}));
    // A full registry still finds the names it holds; only new ones are refused.
    EXPECT_EQ(GetOrCreateShaderKeyword("GENERATED_0"), 31);
}

TEST_F(FreshShaderKeywordsTest, ThreadsRegisteringTheSameNamesAgree)
{
    // 31 built-ins and 60 names make 91, below the limit of 128, so no registration is refused
    // here.
    const int kNames = 60;
    std::vector<int> first(kNames), second(kNames);
    auto run = [](std::vector<int>& out, bool forward)
    {
        for (int n = 0; n < kNames; ++n)
        {
            // The threads walk in opposite directions, so each is likely to create some names and
            // to find others already made.
            const int i = forward ? n : kNames - 1 - n;
            out[size_t(i)] = GetOrCreateShaderKeyword(("THREADED_" + std::to_string(i)).c_str());
            // Reads a name back while the other thread may still be registering, so lookup by
            // index is exercised under contention too.
            EXPECT_EQ("THREADED_" + std::to_string(i), GetShaderKeywordName(out[size_t(i)]));
        }
    };
    // std::thread copies its arguments; std::ref is needed for the lambda to write into these
    // vectors.
    std::thread a(run, std::ref(first), true);
    std::thread b(run, std::ref(second), false);
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    ShaderKeywordSet all;
    for (int index : first)
        all.Enable(index);
    // Enable ignores the invalid index and a repeated index sets one bit, so a count of 60 proves
    // that all indices are valid and different.
    EXPECT_EQ(all.Count(), kNames);
}

namespace
{
// Registers names ahead of the cached one, so that a registry made after the
// change gives it another index.
void RegisterFillers()
{
    // In a fresh registry the fillers take 31 to 33, which pushes the cached name from 31 to 34.
    for (int i = 0; i < 3; ++i)
        GetOrCreateShaderKeyword(("FILLER_" + std::to_string(i)).c_str());
}

// Frees a registry the fixture does not own: it goes in, is cleaned up and
// the current one comes back.
void DropRegistry(ShaderKeywordRegistry* registry)
{
    // Clean-up acts on the current registry, so the one to free has to be made current first.
    ShaderKeywordRegistry* current = ExchangeShaderKeywordRegistry(registry);
    CleanupShaderKeywords();
    ExchangeShaderKeywordRegistry(current);
}
} // namespace

TEST_F(FreshShaderKeywordsTest, CachedKeywordFollowsEveryRegistryChange)
{
    struct Change
    {
        const char* what;
        // Leaves another registry current; returns one to drop afterwards.
        ShaderKeywordRegistry* (*apply)();
    };
    const Change changes[] = {
        {"made again by Init",
         []() -> ShaderKeywordRegistry*
         {
             InitShaderKeywords();
             RegisterFillers();
             return nullptr;
         }},
        {"cleaned up, then made on first use",
         []() -> ShaderKeywordRegistry*
         {
             CleanupShaderKeywords();
             RegisterFillers();
             return nullptr;
         }},
        {"exchanged for another",
         []() -> ShaderKeywordRegistry*
         {
             ShaderKeywordRegistry* before = ExchangeShaderKeywordRegistry(nullptr);
             InitShaderKeywords();
             RegisterFillers();
             return before;
         }},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.what);
        // Each pass starts from built-ins alone, so CACHED_KEYWORD gets 31 whatever the previous
        // pass registered.
        InitShaderKeywords();
        const CachedShaderKeyword keyword("CACHED_KEYWORD");
        const int before = keyword.Get();
        EXPECT_EQ(before, GetOrCreateShaderKeyword("CACHED_KEYWORD"));
        // Names registered later leave its index as it was.
        GetOrCreateShaderKeyword("LATER_NAME");
        EXPECT_EQ(keyword.Get(), before);

        ShaderKeywordRegistry* dropped = change.apply();
        const int after = keyword.Get();
        // An index kept from the old registry would now name a filler, so Get has to notice the
        // change and look the name up again.
        EXPECT_NE(after, before);
        EXPECT_EQ(after, GetOrCreateShaderKeyword("CACHED_KEYWORD"));
        EXPECT_STREQ(GetShaderKeywordName(after), "CACHED_KEYWORD");
        // Only the exchange leaves the first registry alive; the other two changes destroy it and
        // return null.
        if (dropped != nullptr)
        {
            // Back to the first registry: its index again.
            ShaderKeywordRegistry* other = ExchangeShaderKeywordRegistry(dropped);
            // The exchange back is one more registry change, so this is a new lookup; it finds 31
            // because the first registry kept its names.
            EXPECT_EQ(keyword.Get(), before);
            DropRegistry(other);
        }
    }
}

TEST_F(FreshShaderKeywordsTest, CachedKeywordAgreesAcrossThreads)
{
    // Static storage lets the thread lambdas use it without capturing it.
    static const CachedShaderKeyword keyword("SHARED_CACHED");
    std::vector<int> seen(4, kInvalidShaderKeyword);
    std::vector<std::thread> threads;
    // The loop counter is captured by value because it moves on while threads run; each thread
    // writes just its own element.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = keyword.Get(); });
    for (std::thread& thread : threads)
        thread.join();
    for (int index : seen)
        EXPECT_EQ(index, GetOrCreateShaderKeyword("SHARED_CACHED"));
}
