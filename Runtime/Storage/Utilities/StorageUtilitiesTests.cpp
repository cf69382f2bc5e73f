#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Runtime/Storage/Utilities/DefaultCacheName.h"
#include "Runtime/Storage/Utilities/GenerateHash.h"

#include <gtest/gtest.h>

#include <string>

TEST(GenerateHash, MatchesTheStandardSha1Vectors)
{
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
    for (const Case& c : cases)
        EXPECT_EQ(GenerateHash(c.input.data(), c.input.size()), c.digest) << c.input.size();
}

TEST(DefaultCacheName, PicksTheFirstSpellingWhoseFolderExistsElseTheThird)
{
    TestFolder folder;
    const QueltStr company("A.B Co"), product("My:Game");
    // Without folders: the third spelling.
    EXPECT_EQ(GetDefaultCacheName(company, product), "A_B Co_My:Game");
    ASSERT_EQ(mkdir((folder / "A_B Co_My_Game").c_str(), 0777), 0);
    EXPECT_EQ(GetDefaultCacheName(company, product), "A_B Co_My_Game");
    ASSERT_EQ(mkdir((folder / "A._ Co_My:_ame").c_str(), 0777), 0);
    EXPECT_EQ(GetDefaultCacheName(company, product), "A._ Co_My:_ame");
}
