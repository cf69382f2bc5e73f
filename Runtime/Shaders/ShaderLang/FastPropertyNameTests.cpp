/*
 * Checks how names become indices, how indices give names back, and how hashes find them. The
 * plain tests use whatever registry the process has, so they expect exact indices for built-in
 * names only. The fixture tests begin with no registry and call InitPropertyNameRegistry
 * themselves, which lets them watch the queue and count interned numbers from 0.
 */
#include "Runtime/Shaders/ShaderLang/FastPropertyName.h"

#include "Runtime/Shaders/ShaderLang/FastPropertyNameForTests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using ShaderLang::FastPropertyName;

TEST(FastPropertyName, BuiltinNamesCarryTheirKindAndNumber)
{
    struct Case
    {
        const char* name;
        // Unsigned, because the matrix and texture kinds set bit 31 and would be negative as a
        // PropertyNameID.
        uint32_t index;
        const char* canonical;
    };
    // The top two bits give the kind and the rest the number: 0x40000046 is vector 70, 0xC000000A
    // is texture 10.
    const Case cases[] = {
        {"_Time", 0x40000046u, "_Time"},
        {"quelt_LODFade", 0x4000003Cu, "quelt_LODFade"},
        // Aliases share the entry of the name they stand for.
        {"glstate_light2_position", 0x4000000Au, "quelt_LightPosition2"},
        {"quelt_MatrixV", 0x80000000u, "quelt_MatrixV"},
        {"quelt_World2Shadow0", 0x80000005u, "_World2Shadow"},
        {"white", 0xC0000000u, "white"},
        {"quelt_Lightmap", 0xC000000Au, "quelt_Lightmap"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const FastPropertyName name(c.name);
        EXPECT_EQ(uint32_t(name.index), c.index);
        EXPECT_TRUE(name.IsBuiltin());
        // An alias reads back as the name of the entry it shares, not as the text passed in.
        EXPECT_STREQ(name.GetName(), c.canonical);
    }
    // Case matters: not the built-in.
    const FastPropertyName lower("_time");
    EXPECT_FALSE(lower.IsBuiltin());
    EXPECT_STREQ(lower.GetName(), "_time");
}

TEST(FastPropertyName, UninitialisedAndUnknownNumbersHaveNoName)
{
    EXPECT_STREQ(FastPropertyName().GetName(), "<noninit>");
    FastPropertyName huge;
    // The kind bits are zero, so this is looked up as an interned number, far beyond those handed
    // out.
    huge.index = 0x3FFFFFF0;
    EXPECT_STREQ(huge.GetName(), "<noninit>");
    FastPropertyName nullName;
    nullName.Init(nullptr);
    EXPECT_EQ(nullName.index, -1);
}

TEST(PropertyNameHash, IsTheLow28BitsOfZlibCRC32)
{
    // python3: zlib.crc32(name) & 0x0FFFFFFF
    EXPECT_EQ(ShaderLang::PropertyNameHash("_MainTex"), 0x0d6a83c9);
    EXPECT_EQ(ShaderLang::PropertyNameHash("_Color"), 0x0daf8b71);
    EXPECT_EQ(ShaderLang::PropertyNameHash("_Time"), 0x02834760);
    // The CRC-32 of no bytes is 0, so the empty name is a valid input.
    EXPECT_EQ(ShaderLang::PropertyNameHash(""), 0);
}

TEST_F(FreshPropertyNameRegistryTest, StaticNamesWaitForStartUpAndGetTheFirstNumbers)
{
    FastPropertyName pendingA, pendingBuiltin, pendingB;
    // The fixture has removed the registry, so these calls only queue, in this order.
    pendingA.Init("_PendingA");
    pendingBuiltin.Init("_Time");
    pendingB.Init("_PendingB");
    EXPECT_EQ(pendingA.index, -1);
    EXPECT_EQ(pendingBuiltin.index, -1);

    ShaderLang::InitPropertyNameRegistry();
    EXPECT_EQ(pendingA.index, 0);
    EXPECT_EQ(uint32_t(pendingBuiltin.index), 0x40000046u);
    // The built-in between the two takes no interned number, so _PendingB gets 1 and not 2.
    EXPECT_EQ(pendingB.index, 1);

    // Two pending names were interned; the next new one follows them, and a
    // name seen before keeps its number.
    const FastPropertyName color("_Color");
    EXPECT_EQ(color.index, 2);
    EXPECT_EQ(FastPropertyName("_Color").index, 2);
    EXPECT_EQ(FastPropertyName::IndexOf("_Color"), 2);
    EXPECT_EQ(FastPropertyName::IndexOf("_Other"), 3);
    EXPECT_STREQ(color.GetName(), "_Color");
    FastPropertyName past;
    // Numbers 0 to 3 are in use, so 4 is the first without a name.
    past.index = 4;
    EXPECT_STREQ(past.GetName(), "<noninit>");

    // The queue was emptied: a later start-up does not replay it.
    pendingA.index = -1;
    ShaderLang::InitPropertyNameRegistry();
    EXPECT_EQ(pendingA.index, -1);
}

TEST_F(FreshPropertyNameRegistryTest, FindByHashTakesTheLastMatchInNameOrder)
{
    FastPropertyName found;
    // A leftover value that the failed search must overwrite with -1.
    found.index = 7;
    ShaderLang::FindPropertyNameByHash(0x01be4023, found);
    EXPECT_EQ(found.index, -1) << "no registry";

    ShaderLang::InitPropertyNameRegistry();
    // Both names hash to 0x01be4023; interned in the other order than they sort.
    const FastPropertyName later("_P4420602");
    const FastPropertyName earlier("_P3985819");
    // Guards the premise: without a real collision the check below would prove nothing about ties.
    ASSERT_EQ(ShaderLang::PropertyNameHash(later.GetName()), ShaderLang::PropertyNameHash(earlier.GetName()));
    ShaderLang::FindPropertyNameByHash(0x01be4023, found);
    EXPECT_EQ(found, later);
    // Built-in names are found once something asked for them.
    ShaderLang::FindPropertyNameByHash(ShaderLang::PropertyNameHash("_Time"), found);
    // The search covers names that have been interned, and no one has yet asked this registry for
    // _Time.
    EXPECT_EQ(found.index, -1);
    const FastPropertyName time("_Time");
    ShaderLang::FindPropertyNameByHash(ShaderLang::PropertyNameHash("_Time"), found);
    EXPECT_EQ(found, time);
    ShaderLang::FindPropertyNameByHash(ShaderLang::PropertyNameHash("_NeverInterned"), found);
    EXPECT_EQ(found.index, -1);
}

TEST_F(FreshPropertyNameRegistryTest, ThreadsInterningTheSameNamesAgree)
{
    ShaderLang::InitPropertyNameRegistry();
    const int kNames = 200;
    std::vector<std::string> names;
    // All strings are built before the threads start, so the vector does not grow while they read
    // from it.
    for (int i = 0; i < kNames; ++i)
        names.push_back("_Threaded" + std::to_string(i));
    std::vector<int> first(kNames), second(kNames);
    // One thread walks forward, the other backward, so both create names.
    std::thread a(
        [&]
        {
            for (int i = 0; i < kNames; ++i)
                first[size_t(i)] = FastPropertyName::IndexOf(names[size_t(i)].c_str());
        });
    std::thread b(
        [&]
        {
            for (int i = kNames - 1; i >= 0; --i)
            {
                second[size_t(i)] = FastPropertyName::IndexOf(names[size_t(i)].c_str());
                FastPropertyName read;
                read.index = second[size_t(i)];
                // Reads the name back while the other thread may be adding names, so GetName runs
                // against a growing registry.
                EXPECT_EQ(names[size_t(i)], read.GetName());
            }
        });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    // 200 names in an empty registry must give exactly 0 to 199, each once; the flags catch a
    // number given twice.
    std::vector<bool> used(kNames, false);
    for (int index : first)
    {
        // Stops the test before a bad number is used to index the flags.
        ASSERT_TRUE(index >= 0 && index < kNames);
        EXPECT_FALSE(used[size_t(index)]) << "numbers are dense and unique";
        used[size_t(index)] = true;
    }
}
