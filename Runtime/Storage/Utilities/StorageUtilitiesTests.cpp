/*
 * Checks the SHA-1 text against published digests and the cache folder names against hand-written
 * spellings. The folder test adds directories step by step, so each expectation depends on the
 * ones made before it.
 */
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Utilities/DefaultCacheName.h"
#include "Runtime/Storage/Utilities/GenerateHash.h"

#include <gtest/gtest.h>

#include <string>

TEST(GenerateHash, MatchesTheStandardSha1Vectors)
{
    // The third input has 56 bytes, which with SHA-1's padding byte and 8-byte length no longer
    // fits one 64-byte block; the last one runs through many blocks.
    struct Case
    {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    // A failure prints the length, since one input is a million characters long.
    for (const Case& c : cases)
        EXPECT_EQ(GenerateHash(c.input.data(), c.input.size()), c.digest) << c.input.size();
}

TEST(CacheFolderName, PicksTheFirstSpellingWhoseFolderExistsBelowTheRootElseTheThird)
{
    TestFolder folder;
    const QueltStr root((folder / "root").c_str());
    ASSERT_EQ(mkdir(root.c_str(), 0777), 0);
    // Chosen so that all three forms differ: "A._ Co_My:_ame", "A_B Co_My_Game" and "A_B
    // Co_My:Game".
    const QueltStr company("A.B Co"), product("My:Game");
    // Without folders: the third spelling.
    EXPECT_EQ(GetCacheFolderName(root, company, product), "A_B Co_My:Game");
    // A folder in the current folder is not a cache folder.
    ASSERT_EQ(mkdir((folder / "A_B Co_My_Game").c_str(), 0777), 0);
    EXPECT_EQ(GetCacheFolderName(root, company, product), "A_B Co_My:Game");
    ASSERT_EQ(mkdir((folder / "root/A_B Co_My_Game").c_str(), 0777), 0);
    EXPECT_EQ(GetCacheFolderName(root, company, product), "A_B Co_My_Game");
    // The form 1 folder still exists here, so this shows that form 0 goes first.
    ASSERT_EQ(mkdir((folder / "root/A._ Co_My:_ame").c_str(), 0777), 0);
    EXPECT_EQ(GetCacheFolderName(root, company, product), "A._ Co_My:_ame");
}

TEST(DefaultCacheName, SpellsNamesInEachForm)
{
    struct Case
    {
        // The position in the two arrays below is the form number.
        const char* name;
        const char* company[3];
        const char* product[3];
    };
    const Case cases[] = {
        {"My Co.", {"My Co.", "My Co_", "My Co_"}, {"My Co.", "My Co_", "My Co."}},
        {"Game: 2", {"Game:_2", "Game_ 2", "Game_ 2"}, {"Game:_2", "Game_ 2", "Game: 2"}},
        {"My.Game", {"My._ame", "My_Game", "My_Game"}, {"My._ame", "My_Game", "My.Game"}},
        // Each byte of a non-ASCII letter is not plain: form 0 marks the
        // byte after each, form 1 each byte itself, form 2 keeps them.
        {"Caf\xc3\xa9s", {"Caf\xc3__", "Caf__s", "Caf\xc3\xa9s"}, {"Caf\xc3__", "Caf__s", "Caf\xc3\xa9s"}},
        {"a/..\\b", {"a/____", "a____b", "a____b"}, {"a/____", "a____b", "a/..\\b"}},
        {"", {"", "", ""}, {"", "", ""}},
    };
    for (const Case& c : cases)
        for (int form = 0; form < 3; ++form)
        {
            EXPECT_EQ(CompanyNameInForm(c.name, form), c.company[form]) << c.name << " " << form;
            EXPECT_EQ(ProductNameInForm(c.name, form), c.product[form]) << c.name << " " << form;
        }
    EXPECT_EQ(CompanyProductNameInForm("", "Game", 2), "_Game");
    // The first "_" of the pair is the marked dot, the second the separator.
    EXPECT_EQ(CompanyProductNameInForm("My Co.", "Game: 2", 1), "My Co__Game_ 2");
}
