/*
 * Checks the in-memory store directly, then through the PlayerPrefs calls while the installed
 * store changes.
 */
#include "Runtime/Player/Services/MemoryPlayerPrefs.h"

#include <gtest/gtest.h>

namespace
{
TEST(MemoryPlayerPrefs, KeepsOneValueOfOneKindPerKey)
{
    MemoryPlayerPrefs prefs;
    EXPECT_TRUE(prefs.SetInt("n", 3));
    EXPECT_TRUE(prefs.SetFloat("f", 2.5f));
    EXPECT_TRUE(prefs.SetString("s", "text"));
    EXPECT_EQ(prefs.GetInt("n", -1), 3);
    EXPECT_EQ(prefs.GetFloat("f", -1.0f), 2.5f);
    EXPECT_EQ(prefs.GetString("s", "d"), "text");
    // An integer is no float and no string, and the other way round.
    float f = 0.0f;
    EXPECT_FALSE(prefs.TryGetFloat("n", -1.0f, f));
    // A failed read still writes the default to the output, here -1 over 0.
    EXPECT_EQ(f, -1.0f);
    EXPECT_EQ(prefs.GetInt("f", -1), -1);
    EXPECT_EQ(prefs.GetString("n", "d"), "d");
    // A later setter replaces the kind.
    EXPECT_TRUE(prefs.SetFloat("n", 1.0f));
    // The integer 3 is gone: the key now holds a float, so the default comes back.
    EXPECT_EQ(prefs.GetInt("n", -1), -1);
    EXPECT_TRUE(prefs.HasKey("n"));
    prefs.DeleteKey("n");
    EXPECT_FALSE(prefs.HasKey("n"));
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("f"));
    EXPECT_FALSE(prefs.HasKey("s"));
}

TEST(MemoryPlayerPrefs, AnswersTheCallSitesUntilAStoreIsInstalled)
{
    PlayerPrefs::SetInt("k", 4);
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 4);
    MemoryPlayerPrefs other;
    SetPlayerPrefs(&other);
    // The other store starts empty, so the 4 written before is not seen.
    EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
    EXPECT_TRUE(PlayerPrefs::SetString("k", "x"));
    EXPECT_EQ(other.GetString("k", ""), "x");
    SetPlayerPrefs(nullptr);
    // A null install brings back the first store with its contents.
    EXPECT_EQ(PlayerPrefs::GetInt("k"), 4);
    // That store outlives the test, so the key is removed.
    PlayerPrefs::DeleteAll();
}
} // namespace
