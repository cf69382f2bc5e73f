/*
 * Checks the variant collection's set behaviour, its stored form and its warm-up, and then the
 * warm-up of all loaded shaders. A device that counts immediate-mode draws stands in for real
 * rendering, so one triangle equals one variant drawn. The counter runs on across calls, so
 * expected values are running totals unless a test resets it.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Serialization/MemorySerialization.h"
#include "Runtime/Shaders/ShaderAssetsForTests.h"
#include "Runtime/Shaders/ShaderWarmup.h"
#include "Runtime/Shaders/ShaderLang/RuntimeShader.h"
#include "Runtime/Shaders/ShaderLang/ShaderPass.h"
#include "Runtime/Shaders/ShaderLang/ShaderProgram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Counts the warm-up triangles and which passes were applied.
class WarmupCountingDevice : public RecordingShaderTestDevice
{
public:
    // WarmUp makes one Begin call per variant it draws, so counting here is enough, and the vertex
    // and end calls can stay empty.
    void ImmediateBegin(GfxPrimitiveType, const ChannelAssigns*) override { ++triangles; }
    void ImmediateVertex(float, float, float) override {}
    void ImmediateEnd() override {}
    int triangles = 0;
};

class ShaderVariantCollectionTest : public ShaderAssetTestOn<WarmupCountingDevice>
{
protected:
    // One subshader with three passes that differ in light mode. The pass types 4, 5 and 8 used
    // below each find a pass in it, while 2 finds none.
    Shader* MakeLitShader()
    {
        const std::string programs = ShaderProgramsForTests();
        return MakeShader("Shader \"Lit\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " + programs +
                          " } Pass { Tags { \"LightMode\" = \"ForwardAdd\" } " + programs +
                          " } Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + programs + " } } }");
    }
    static ShaderKeywordSet Keywords(std::vector<QueltStr> names) { return KeywordSetFromStrings(names); }
};

TEST_F(ShaderVariantCollectionTest, VariantsAreASetPerShaderWithValidPassTypesOnly)
{
    Shader* shader = MakeLitShader();
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    // The second name is padded with a space and a tab, and the last two are empty once trimmed,
    // so the set holds just two keywords.
    const ShaderKeywordSet set = Keywords({"CV_ONE", " CV_TWO\t", "", "  "});
    EXPECT_TRUE(collection->AddVariant(shader, 4, set));
    EXPECT_FALSE(collection->AddVariant(shader, 4, Keywords({"CV_TWO", "CV_ONE"}))) << "the same set, trimmed";
    EXPECT_TRUE(collection->AddVariant(shader, 5, set));
    // The value 12 equals kShaderPassTypeCount and is the first invalid type; -1 is just below the
    // range.
    EXPECT_FALSE(collection->AddVariant(shader, 12, set));
    EXPECT_FALSE(collection->AddVariant(shader, -1, set));
    EXPECT_FALSE(collection->AddVariant(nullptr, 4, set));
    // Only the two accepted adds count, types 4 and 5, and both sit under the same shader entry.
    EXPECT_EQ(collection->GetVariantCount(), 2);
    EXPECT_EQ(collection->GetShaderCount(), 1);
    EXPECT_TRUE(collection->ContainsVariant(shader, 5, set));
    // Keywords must match exactly: the empty set is a different variant, not a wildcard.
    EXPECT_FALSE(collection->ContainsVariant(shader, 5, ShaderKeywordSet()));
    EXPECT_TRUE(collection->RemoveVariant(shader, 5, set));
    // The first removal took the variant out, so repeating it reports false.
    EXPECT_FALSE(collection->RemoveVariant(shader, 5, set));
    EXPECT_TRUE(collection->RemoveVariant(shader, 4, set));
    EXPECT_EQ(collection->GetShaderCount(), 1) << "the entry stays when its set empties";
    collection->Clear();
    EXPECT_EQ(collection->GetShaderCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, KeywordTextsComeBackSortedThroughTheStoredForm)
{
    Shader* shader = MakeLitShader();
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    // A text naming B before A reads as {A, B} and is written with A first.
    ShaderKeywordSet set;
    StringToShaderKeywordSet("CV_B CV_A", set);
    collection->AddVariant(shader, 4, set);
    // A variant without keywords is stored too, to show that an empty keyword text survives the
    // round trip.
    collection->AddVariant(shader, 8, ShaderKeywordSet());
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(*collection, bytes, 0);
    // The names are stored as plain text, so the raw bytes can be searched for the order in which
    // they were written.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("CV_A CV_B"), std::string::npos);
    EXPECT_EQ(text.find("CV_B CV_A"), std::string::npos);

    ShaderVariantCollection* again = Make<ShaderVariantCollection>();
    ReadObjectFromBuffer(*again, bytes, 0);
    EXPECT_EQ(again->GetVariantCount(), 2);
    // Lookups use the original shader pointer, so they also show that the stored reference leads
    // back to the same shader.
    EXPECT_TRUE(again->ContainsVariant(shader, 4, Keywords({"CV_A", "CV_B"})));
    EXPECT_TRUE(again->ContainsVariant(shader, 8, ShaderKeywordSet()));
}

TEST_F(ShaderVariantCollectionTest, WarmUpDrawsEachMatchedPassOnceUntilTheContentChanges)
{
    Shader* shader = MakeLitShader();
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    collection->AddVariant(shader, 4, Keywords({"CV_ONE"}));
    collection->AddVariant(shader, 4, Keywords({"CV_TWO"}));
    collection->AddVariant(shader, 8, ShaderKeywordSet());
    // No pass of that type: skipped.
    collection->AddVariant(shader, 2, ShaderKeywordSet());
    // A set that no variant uses makes it visible whether WarmUp restores the shared keywords or
    // leaves the last variant's behind.
    g_SharedPassContext->keywords = Keywords({"CV_GLOBAL"});
    collection->WarmUp();
    // Two keyword sets on type 4 and one on type 8 give three draws; the variant of type 2 adds
    // none.
    EXPECT_EQ(m_Device.triangles, 3);
    EXPECT_TRUE(collection->IsWarmedUp());
    EXPECT_EQ(g_SharedPassContext->keywords, Keywords({"CV_GLOBAL"})) << "the keywords before are back";
    EXPECT_FALSE(m_Device.IsInsideFrame()) << "the frame it began is ended";

    collection->WarmUp();
    EXPECT_EQ(m_Device.triangles, 3) << "once";
    // A new variant drops the warmed-up flag. The next WarmUp does not draw just the addition but
    // all four matching variants, so the total goes from 3 to 3 + 4 = 7.
    collection->AddVariant(shader, 5, ShaderKeywordSet());
    collection->WarmUp();
    EXPECT_EQ(m_Device.triangles, 7) << "all variants again";

    m_Device.SetRenderer(kGfxRendererNull);
    // Clearing also resets the flag. Without a reset, WarmUp would return at once and the null
    // renderer check would not be reached.
    collection->Clear();
    collection->AddVariant(shader, 4, ShaderKeywordSet());
    collection->WarmUp();
    EXPECT_EQ(m_Device.triangles, 7) << "the null device draws nothing";
    EXPECT_TRUE(collection->IsWarmedUp());
}
} // namespace

namespace
{
class WarmupAllShadersTest : public ShaderAssetTestOn<WarmupCountingDevice>
{
};

TEST_F(WarmupAllShadersTest, EveryVariantOfTheStageWithMoreVariantsIsDrawnOnce)
{
    // Three vertex variants against one fragment variant.
    Shader* variants = MakeShader("Shader \"Variants\" { SubShader { Pass { Program \"vp\" { "
                                  "SubProgram { Keywords { \"WU_A\" } \"va\" Bind \"vertex\" Vertex } "
                                  "SubProgram { Keywords { \"WU_B\" } \"vb\" Bind \"vertex\" Vertex } "
                                  "SubProgram { \"v\" Bind \"vertex\" Vertex } } "
                                  "Program \"fp\" { SubProgram { \"f\" } } } } }");
    // If the text failed to parse, the shader would share the error shader's form and the counts
    // below would measure the wrong thing.
    ASSERT_NE(variants->GetRuntimeShader(), m_ErrorShader->GetRuntimeShader());
    ShaderLang::Pass* first = variants->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    ASSERT_NE(first->GetProgram(ShaderLang::kProgramSlotVertex), nullptr);
    // The subprogram without keywords counts as a variant beside WU_A and WU_B.
    EXPECT_EQ(first->GetProgram(ShaderLang::kProgramSlotVertex)->GetVariantCount(), 3);
    // Counting starts here, so draws made while the shaders were being set up cannot leak into the
    // total.
    m_Device.triangles = 0;
    testing::internal::CaptureStdout();
    WarmupAllShaders();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The error shader's one pass (1) and the three vertex variants.
    EXPECT_NE(printed.find("Shader warmup: 2 shaders 4 combinations"), std::string::npos) << printed;
    // The larger stage decides: three vertex variants against one fragment variant give 3 draws,
    // neither 3 + 1 nor one per stage, and the error shader adds 1.
    EXPECT_EQ(m_Device.triangles, 4);
}
} // namespace
