/*
 * Tests variant choice, device program creation and the keyword set cache. The fixture installs a
 * test device as the main one, and the code text given to a variant steers what that device makes
 * of it: "ok", "fail" or "unsupported". The device's counters show how many programs were made and
 * sub-programs destroyed. The cache tests need no device, since they store made-up pointers that
 * are compared and not followed.
 */
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"

#include "Runtime/Shaders/GfxDeviceForShaderTests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using ShaderLang::Program;
using ShaderLang::SubProgram;

namespace
{
// All below 64, so they share the first word of the set; the cache tests use higher numbers to
// reach the second.
const int kA = 40, kB = 41, kC = 42;

// Naming a keyword twice sets the same bit again, so {3, 17, 3} equals {3, 17}.
ShaderKeywordSet Set(std::initializer_list<int> keywords)
{
    ShaderKeywordSet set;
    for (int k : keywords)
        set.Enable(k);
    return set;
}

class ShaderProgramTest : public ::testing::Test
{
protected:
    // The code decides what the device makes of it (see the test device).
    SubProgram* Variant(std::initializer_list<int> keywords, const char* code = "ok")
    {
        return QUELT_NEW(SubProgram, kMemShader)(kShaderGpuProgramDX11VertexSM40, code, std::strlen(code),
                                                 Set(keywords), nullptr, "Test/Shader");
    }
    // The new program starts with one reference, which the test gives back with Release; that also
    // destroys the variants added to it.
    Program* MakeProgram() { return QUELT_NEW(Program, kMemShader)(kGfxStageVertex, 4); }
    // Chooses once and checks the rule for outChosen on the way: the variant's own keywords when
    // one is returned, even a failed one, and the request itself when the result is null.
    SubProgram* Choose(Program& program, const ShaderKeywordSet& requested, bool* outFailed = nullptr)
    {
        ShaderKeywordSet chosen;
        // Starts as true so that a false result shows that the call wrote it.
        bool failed = true;
        SubProgram* result = program.ChooseSubProgram(requested, chosen, failed);
        if (outFailed != nullptr)
            *outFailed = failed;
        if (result != nullptr)
            EXPECT_EQ(chosen, result->GetKeywords());
        else
            EXPECT_EQ(chosen, requested);
        return result;
    }

    // Declared before m_Main, which refers to it, and so destroyed after it.
    ShaderTestGfxDevice m_Device{kGfxRendererD3D11};
    ScopedMainGfxDevice m_Main{m_Device};
};
} // namespace

TEST(KeywordMatchScore, GainsOneAndLosesSixteen)
{
    struct Case
    {
        ShaderKeywordSet requested, variant;
        int score;
    };
    // The last case has keywords in both words: 3 and 100 match for +2 and the extra 120 costs 16,
    // giving -14. An empty variant scores 0 for any request, which makes it the natural fallback.
    const Case cases[] = {
        {Set({kA, kB}), Set({}), 0},   {Set({kA, kB}), Set({kA}), 1}, {Set({kA}), Set({kA, kB}), -15},
        {Set({}), Set({kA, kB}), -32}, {Set({}), Set({kA}), -16},     {Set({3, 100}), Set({3, 100, 120}), -14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShaderLang::KeywordMatchScore(c.requested, c.variant), c.score);
}

TEST_F(ShaderProgramTest, TheBestScoringVariantWinsAndTheEarliestOfEquals)
{
    Program* program = MakeProgram();
    SubProgram* none = Variant({});
    SubProgram* a = Variant({kA});
    SubProgram* ab = Variant({kA, kB});
    SubProgram* c = Variant({kC});
    // Added in this order, the indices are {A, B} 0, {A} 1, {} 2 and {C} 3.
    program->AddVariant(ab);
    program->AddVariant(a);
    program->AddVariant(none);
    program->AddVariant(c);
    EXPECT_TRUE(program->HasVariants());
    // The scores for {A, B, C} are 2, 1, 0 and 1. For {A} they are -15, 1, 0 and -16, so a smaller
    // exact variant beats a larger one with an extra keyword.
    EXPECT_EQ(Choose(*program, Set({kA, kB, kC})), ab);
    EXPECT_EQ(Choose(*program, Set({kA})), a);
    EXPECT_EQ(Choose(*program, Set({})), none);
    // {A} and {C} both score 1 for {A, C}: the one added first.
    EXPECT_EQ(program->FindBestVariant(Set({kA, kC})), 1);
    // Cached: asked again, nothing is made again.
    const int made = m_Device.programsCreated;
    EXPECT_EQ(Choose(*program, Set({kA})), a);
    EXPECT_EQ(m_Device.programsCreated, made);
    // Three different requests went through ChooseSubProgram; the repeated one was a hit, and
    // FindBestVariant stores nothing.
    EXPECT_EQ(program->GetCache().size(), 3u);
    EXPECT_FALSE(program->HasShadowVariants());
    program->Release();
    // Releasing the last reference hands all four variants to the device.
    EXPECT_EQ(m_Device.subProgramsDestroyed, 4);
}

// A failure shows in two ways, as no device program at all or as one that reports itself
// unsupported. Both must list the variant's keywords and leave the cache alone.
TEST_F(ShaderProgramTest, AFailedVariantIsNeverChosenAgain)
{
    Program* program = MakeProgram();
    SubProgram* broken = Variant({kA}, "fail");
    SubProgram* unsupported = Variant({kA, kB}, "unsupported");
    SubProgram* plain = Variant({});
    // None of the three has a device program yet, so AddVariant keeps them all and the failures
    // come up only on choosing.
    program->AddVariant(broken);
    program->AddVariant(unsupported);
    program->AddVariant(plain);

    bool failed = false;
    EXPECT_EQ(Choose(*program, Set({kA}), &failed), broken);
    EXPECT_TRUE(failed);
    EXPECT_EQ(program->GetCache().size(), 0u) << "a failure is not cached";
    // {A} is now skipped and {A, B} scores 1 - 16 = -15, so the plain variant wins with 0.
    EXPECT_EQ(Choose(*program, Set({kA}), &failed), plain);
    EXPECT_FALSE(failed);
    // {A, B} is best for {A, B}; its program is unsupported: the retry takes
    // the next best, never {A}.
    EXPECT_EQ(Choose(*program, Set({kA, kB}), &failed), unsupported);
    EXPECT_TRUE(failed);
    EXPECT_EQ(Choose(*program, Set({kA, kB}), &failed), plain);
    EXPECT_FALSE(failed);
    // A new request, not yet cached, also passes over both listed variants, although they would
    // have scored 1 and 2.
    EXPECT_EQ(Choose(*program, Set({kA, kB, kC}), &failed), plain);
    EXPECT_TRUE(program->IsUnusable(Set({kA})));
    EXPECT_TRUE(program->IsUnusable(Set({kA, kB})));
    program->Release();
}

TEST_F(ShaderProgramTest, OnTheNullDeviceEveryVariantIsUsable)
{
    // Set before the variant is added, because AddVariant would drop an unsupported program on any
    // other renderer.
    m_Device.SetRenderer(kGfxRendererNull);
    Program* program = MakeProgram();
    SubProgram* unsupported = Variant({kA}, "unsupported");
    unsupported->CreateGpuProgram();
    program->AddVariant(unsupported);
    bool failed = true;
    EXPECT_EQ(Choose(*program, Set({kA}), &failed), unsupported);
    EXPECT_FALSE(failed);
    program->Release();
}

TEST_F(ShaderProgramTest, AVariantKnownToBeUnsupportedIsDroppedWhenAdded)
{
    Program* program = MakeProgram();
    SubProgram* unsupported = Variant({kKeywordShadowsScreen}, "unsupported");
    // Making the device program before adding is what lets AddVariant see that it is unsupported.
    unsupported->CreateGpuProgram();
    program->AddVariant(unsupported);
    EXPECT_EQ(m_Device.subProgramsDestroyed, 1);
    EXPECT_FALSE(program->HasVariants());
    EXPECT_TRUE(program->IsFilled());
    EXPECT_TRUE(program->IsUnusable(Set({kKeywordShadowsScreen})));
    // The dropped variant had a shadow keyword, but the flag is set only for variants that are
    // kept.
    EXPECT_FALSE(program->HasShadowVariants());
    program->AddVariant(Variant({kKeywordShadowsCube}));
    EXPECT_TRUE(program->HasShadowVariants());
    program->Release();
}

TEST_F(ShaderProgramTest, WithoutVariantsNothingIsChosen)
{
    Program* program = MakeProgram();
    EXPECT_EQ(Choose(*program, Set({kA})), nullptr);
    EXPECT_FALSE(program->HasVariants());
    // With an ID other than -1 the early return for an empty program no longer applies. The search
    // runs, finds no variant and still gives null.
    program->SetGpuProgramID(3);
    EXPECT_EQ(Choose(*program, Set({kA})), nullptr);
    program->Release();
}

TEST_F(ShaderProgramTest, TheCacheKeyThatMarksEmptyBucketsIsChosenAfreshEachTime)
{
    Program* program = MakeProgram();
    SubProgram* low = Variant({0, 1, 2});
    program->AddVariant(Variant({kC}));
    program->AddVariant(low);
    // Keywords 0 to 63: the reserved key.
    ShaderKeywordSet all64;
    all64.words[0] = ~uint64_t(0);
    ASSERT_TRUE(ShaderLang::KeywordSetCache::IsReservedKey(all64));
    // The request includes keyword 42, so {C} scores 1, but {0, 1, 2} scores 3 and wins.
    EXPECT_EQ(Choose(*program, all64), low);
    EXPECT_EQ(Choose(*program, all64), low);
    // Two choices left no entry behind: the reserved key is neither looked up nor inserted.
    EXPECT_EQ(program->GetCache().size(), 0u);
    // Another request is cached and does not see a phantom entry.
    EXPECT_EQ(Choose(*program, Set({kC})), program->GetVariant(0));
    EXPECT_EQ(program->GetCache().size(), 1u);
    program->Release();
}

// Two variants share {A} and have {B} between them, so the removal has to compare again the one
// moved into the freed place.
TEST_F(ShaderProgramTest, RemovingVariantsEmptiesTheCache)
{
    Program* program = MakeProgram();
    SubProgram* a = Variant({kA});
    SubProgram* b = Variant({kB});
    SubProgram* a2 = Variant({kA});
    program->AddVariant(a);
    program->AddVariant(b);
    program->AddVariant(a2);
    EXPECT_EQ(Choose(*program, Set({kA})), a);
    EXPECT_EQ(Choose(*program, Set({kB})), b);
    dynamic_array<ShaderKeywordSet> remove;
    remove.push_back(Set({kA}));
    // Removing the first {A} moves the last one to index 0, where it is compared and removed too;
    // {B} then takes index 0 and stays.
    program->RemoveVariants(remove);
    EXPECT_EQ(program->GetCache().size(), 0u);
    EXPECT_EQ(program->GetCache().bucket_count(), ShaderLang::KeywordSetCache::kInitialBuckets);
    ASSERT_EQ(program->GetVariantCount(), 1);
    EXPECT_EQ(program->GetVariant(0), b);
    EXPECT_EQ(m_Device.subProgramsDestroyed, 2);
    // The remaining variant scores -16 for {A} and is still chosen, as any variant beats none. A
    // stale cache entry would have returned the destroyed one.
    EXPECT_EQ(Choose(*program, Set({kA})), b);
    program->Release();
}

TEST_F(ShaderProgramTest, TheDeviceProgramIsMadeOnceAndTheCodeLetGo)
{
    SubProgram* subProgram = Variant({}, "program text");
    // "program text" has 12 characters; the terminating zero is not counted.
    EXPECT_EQ(subProgram->GetCodeSize(), 12u);
    subProgram->CreateGpuProgram();
    // The second call finds a device program and returns at once, so the counter stays at 1.
    subProgram->CreateGpuProgram();
    EXPECT_EQ(m_Device.programsCreated, 1);
    ASSERT_NE(subProgram->GetGpuProgram(), nullptr);
    EXPECT_EQ(subProgram->GetCodeSize(), 0u);
    EXPECT_TRUE(subProgram->GetName().empty());
    // A failed creation keeps the code for another try.
    SubProgram* failing = Variant({}, "fail");
    failing->CreateGpuProgram();
    EXPECT_EQ(failing->GetGpuProgram(), nullptr);
    EXPECT_EQ(failing->GetCodeSize(), 4u);
    // No Program owns these two, so the test hands them to the device itself.
    m_Device.DestroySubProgram(subProgram);
    m_Device.DestroySubProgram(failing);
}

TEST(KeywordSetCache, GrowsPastHalfFullAndFindsEveryKey)
{
    ShaderLang::KeywordSetCache cache;
    // An invented address: the cache only stores and returns it, and marker + i gives each key its
    // own value to check.
    SubProgram* const marker = reinterpret_cast<SubProgram*>(uintptr_t(0x1000));
    for (int i = 0; i < 16; ++i)
        cache.Insert(Set({i % 64, 64 + i}), marker + i);
    // 16 entries in 32 buckets is exactly half full, which does not grow the table yet; the 17th
    // entry does.
    EXPECT_EQ(cache.bucket_count(), 32u);
    cache.Insert(Set({100}), nullptr);
    EXPECT_EQ(cache.bucket_count(), 64u);
    for (int i = 0; i < 16; ++i)
    {
        SubProgram* found = nullptr;
        ASSERT_TRUE(cache.Find(Set({i % 64, 64 + i}), found));
        EXPECT_EQ(found, marker + i);
    }
    // A cached null is a hit.
    SubProgram* found = marker;
    EXPECT_TRUE(cache.Find(Set({100}), found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(cache.Find(Set({101}), found));
    cache.Reset();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_FALSE(cache.Find(Set({100}), found));
}

// A lookup that compared only the first word would mix up the 64 sets that hold {5} and one high
// keyword, and one that tested only the first word for an empty bucket would lose the sets with
// all low keywords.
TEST(KeywordSetCache, KeysSharingTheirFirstWordStayApart)
{
    // Same first word with other second words (one of them the all-ones
    // first word of the empty bucket with a keyword above 63), and enough
    // keys to grow the table several times.
    ShaderLang::KeywordSetCache cache;
    SubProgram* const marker = reinterpret_cast<SubProgram*>(uintptr_t(0x1000));
    std::vector<ShaderKeywordSet> keys;
    ShaderKeywordSet allLow;
    for (int k = 0; k < 64; ++k)
        allLow.Enable(k);
    for (int i = 0; i < 64; ++i)
    {
        ShaderKeywordSet shared = Set({5, 64 + i});
        keys.push_back(shared);
        ShaderKeywordSet high = allLow;
        high.Enable(64 + i);
        keys.push_back(high);
        keys.push_back(Set({i, (i + 7) % 64}));
    }
    for (size_t i = 0; i < keys.size(); ++i)
        cache.Insert(keys[i], marker + i);
    EXPECT_EQ(cache.size(), keys.size());
    // The loop made 3 * 64 = 192 different keys. That is more than half of 256 and less than half
    // of 512, so the table ends at 512.
    EXPECT_EQ(cache.bucket_count(), 512u);
    for (size_t i = 0; i < keys.size(); ++i)
    {
        SubProgram* found = nullptr;
        ASSERT_TRUE(cache.Find(keys[i], found)) << i;
        EXPECT_EQ(found, marker + i) << i;
    }
    SubProgram* found = nullptr;
    EXPECT_FALSE(cache.Find(allLow, found)) << "the reserved key is never found";
    // {5} shares its first word with 64 stored keys, and {4, 127} its second word with {5, 127};
    // neither was stored, so both must miss.
    EXPECT_FALSE(cache.Find(Set({5}), found));
    EXPECT_FALSE(cache.Find(Set({4, 127}), found));
}

TEST(KeywordSetCache, SetsSharingTheirFirstBucketAreFoundAfterEveryInsertion)
{
    // Keywords 0 to 29 alone pick the first bucket: these sets differ only
    // above them (in either word), so most share runs of buckets. Every key
    // is looked for after each insertion, through each growth, and a
    // replaced value takes no new entry.
    ShaderLang::KeywordSetCache cache;
    SubProgram* const marker = reinterpret_cast<SubProgram*>(uintptr_t(0x1000));
    std::vector<ShaderKeywordSet> keys;
    // Two keywords from 30 to 63 vary with i, and every third set adds one above 63; the others
    // repeat 3, which changes nothing.
    for (int i = 0; i < 300; ++i)
        keys.push_back(Set({3, 17, 30 + i % 34, 30 + (i / 34) % 34, i % 3 == 0 ? 64 + i % 64 : 3}));
    // Swapped pairs give the same set: i = 1 and i = 34 both make {3, 17, 30, 31}. Duplicates have
    // to go, because the size checks below expect one new entry per insertion.
    std::vector<ShaderKeywordSet> unique;
    for (const ShaderKeywordSet& key : keys)
        if (std::find(unique.begin(), unique.end(), key) == unique.end())
            unique.push_back(key);
    ASSERT_GT(unique.size(), 200u);
    for (size_t i = 0; i < unique.size(); ++i)
    {
        cache.Insert(unique[i], marker + i);
        ASSERT_EQ(cache.size(), i + 1);
        for (size_t j = 0; j < unique.size(); ++j)
        {
            SubProgram* found = nullptr;
            // Checks both directions: keys up to i are found and those not yet inserted are not,
            // even when they share a run of buckets.
            ASSERT_EQ(cache.Find(unique[j], found), j <= i) << i << " " << j;
            if (j <= i)
            {
                ASSERT_EQ(found, marker + j) << i << " " << j;
            }
        }
    }
    // Replaces the value of every second key with null. The size must not change, and the replaced
    // keys must still count as hits.
    for (size_t i = 0; i < unique.size(); i += 2)
        cache.Insert(unique[i], nullptr);
    EXPECT_EQ(cache.size(), unique.size());
    for (size_t i = 0; i < unique.size(); ++i)
    {
        SubProgram* found = marker;
        ASSERT_TRUE(cache.Find(unique[i], found)) << i;
        EXPECT_EQ(found, i % 2 == 0 ? nullptr : marker + i) << i;
    }
    cache.Reset();
    SubProgram* found = nullptr;
    for (const ShaderKeywordSet& key : unique)
        EXPECT_FALSE(cache.Find(key, found));
    // After the reset, one insertion brings back just that key and none of its former neighbours.
    cache.Insert(unique[5], marker);
    EXPECT_TRUE(cache.Find(unique[5], found));
    EXPECT_FALSE(cache.Find(unique[6], found));
}
