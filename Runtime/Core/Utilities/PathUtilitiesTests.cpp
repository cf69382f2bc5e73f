/*
 * Checks the path functions on literal inputs, many at the edges: empty text, doubled separators,
 * a separator at either end. Results that are new strings are compared by value, while a pointer
 * into the argument can also be compared by address.
 */
#include "Runtime/Core/Utilities/PathUtilities.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PathUtilities, JoinPath)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* expected;
    };
    // One separator at most is dropped at the seam: "a//" and "/b" give "a//b", so the doubled one
    // on the left survives. An empty side adds no separator.
    const Case cases[] = {
        {"a/", "/b", "a/b"},   {"a", "b", "a/b"},  {"", "b", "b"},     {"a", "", "a"},
        {"a//", "/b", "a//b"}, {"a/", "b", "a/b"}, {"a", "/b", "a/b"}, {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.a, c.b), c.expected) << c.a << " + " << c.b;
    EXPECT_EQ(JoinPathWithBackslash("a\\", "\\b"), "a\\b");
    EXPECT_EQ(JoinPathWithBackslash("a", "b"), "a\\b");
}

TEST(PathUtilities, ParentPath)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // A trailing separator is not a part of its own, so "a/b/c/" has the same parent as "a/b/c". A
    // run before the last part goes as a whole, but at the root one "/" stays.
    const Case cases[] = {
        {"a/b/c", "a/b"}, {"a/b/c/", "a/b"}, {"a//b", "a"}, {"/abc", "/"}, {"abc", ""},
        {"/", ""},        {"", ""},          {"a/b", "a"},  {"//a", "/"},  {"a\\b", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetParentPath(c.path), c.expected) << c.path;
    EXPECT_EQ(GetParentPathAnySeparator("D:\\dir\\file"), "D:\\dir");
    // The root comes back as "/" even when the input spelled it with a backslash.
    EXPECT_EQ(GetParentPathAnySeparator("\\x"), "/");
    EXPECT_EQ(GetParentPathAnySeparator("a/b\\c"), "a/b");
}

TEST(PathUtilities, PartsAndExtensions)
{
    EXPECT_EQ(GetLastPathPart("a/b/c.txt"), "c.txt");
    EXPECT_EQ(GetLastPathPart("c.txt"), "c.txt");
    EXPECT_EQ(GetLastPathPart("a/"), "");
    const char* path = "x/yy/zz";
    // The last separator is at index 4, so the part starts at 5 in the caller's own text.
    EXPECT_EQ(FindLastPathPart(path, std::strlen(path)), path + 5);
    EXPECT_EQ(GetPathExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(GetPathExtension(".profile"), "profile");
    EXPECT_EQ(GetPathExtension("dir.x/file"), "");
    EXPECT_EQ(GetPathExtension("file."), "");
    EXPECT_EQ(RemoveExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(RemoveExtension("dir.x/file"), "dir.x/file");
    EXPECT_EQ(RemoveExtension("noext"), "noext");
    EXPECT_EQ(AppendExtension("x", ""), "x");
    EXPECT_EQ(AppendExtension("x", "png"), "x.png");
    EXPECT_EQ(RemoveFirstPathPart("a/b/c"), "b/c");
    EXPECT_EQ(RemoveFirstPathPart("abc"), "");
    EXPECT_EQ(RemoveLeadingSlash("/a"), "a");
    EXPECT_EQ(RemoveLeadingSlash("/"), "/");
    EXPECT_EQ(RemoveLeadingSlash("//a"), "//a");
}

TEST(PathUtilities, SkipPathPrefix)
{
    const char* path = "archive:/\\/CAB-1/file";
    // After the 8 prefix characters the mixed run of three separators is skipped too.
    EXPECT_STREQ(SkipPathPrefix(path, "archive:", 8, true), "CAB-1/file");
    EXPECT_STREQ(SkipPathPrefix(path, "CAB-1", 5, true), path); // not at the start
    EXPECT_STREQ(SkipPathPrefix(path, "CAB-1", 5, false), "file");
    EXPECT_STREQ(SkipPathPrefix("abc", "ABC", 3, true), "abc"); // case-sensitive
}

TEST(PathUtilities, SlashConversionInPlace)
{
    char text[] = "a\\b\\c";
    ConvertBackslashesToSlashes(text);
    EXPECT_STREQ(text, "a/b/c");
    QueltStr s = "a/b/c";
    ConvertSlashesToBackslashes(s);
    EXPECT_EQ(s, "a\\b\\c");
}
