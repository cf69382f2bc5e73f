/*
 * Checks the per-game folder lookup on real temporary folders and the address opening with a
 * recording launcher. One fixture passes its base folder and names directly; another installs
 * player settings and points XDG_DATA_HOME and TMPDIR at its own folders. Those settings, the
 * cached system folders and the launcher are shared by the whole process, so the tests that change
 * them put them back. The last test uses the real launcher with a small script placed on the
 * search path.
 */
#include "Runtime/Platform/Windows/ApplicationPaths.h"

#include "Runtime/Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
bool IsFolder(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link to a folder does not count as one.
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void MakeFolderTree(const std::string& path)
{
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(CreateDirectoryRecursive(path.c_str())) << path;
}

// A base folder standing in for LocalLow or the temporary folder.
class ApplicationFolder : public ::testing::Test
{
protected:
    // m_Base is built from m_Root, so m_Root has to stay declared before it: members are
    // initialised in order of declaration.
    ApplicationFolder() : m_Base(m_Root / "base") { MakeFolderTree(m_Base); }
    std::string Below(const char* company, const char* product)
    {
        return GetApplicationFolderBelow(m_Base.c_str(), company, product).c_str();
    }
    TestFolder m_Root;
    std::string m_Base;
};

TEST_F(ApplicationFolder, CreatesTheThirdFormWhenNoneExists)
{
    // A colon is an ordinary character in a file name here, so the form
    // that Windows refuses is created.
    EXPECT_EQ(Below("My Co.", "Game: 2"), m_Base + "/My Co_/Game: 2");
    EXPECT_TRUE(IsFolder(m_Base + "/My Co_/Game: 2"));
    // Nor may the lookup leave anything behind: the form 0 company folder was tried but not made.
    EXPECT_FALSE(IsFolder(m_Base + "/My Co."));
}

TEST_F(ApplicationFolder, UsesAnExistingFirstOrSecondFormFirst)
{
    // Only form 1 exists at first, so it is returned.
    MakeFolderTree(m_Base + "/My Co_/Game_ 2");
    EXPECT_EQ(Below("My Co.", "Game: 2"), m_Base + "/My Co_/Game_ 2");
    // With form 0 there as well, the same call now returns form 0, which shows the order of the
    // lookup.
    MakeFolderTree(m_Base + "/My Co./Game:_2");
    EXPECT_EQ(Below("My Co.", "Game: 2"), m_Base + "/My Co./Game:_2");
    EXPECT_FALSE(IsFolder(m_Base + "/My Co_/Game: 2"));
}

TEST_F(ApplicationFolder, NamesOfEveryKind)
{
    struct Case
    {
        const char* company;
        const char* product;
        const char* created;
    };
    // An empty company drops out of the path, leaving "Lonely" directly below the base. A slash in
    // the company becomes "_", while one in the product stays and makes a deeper folder.
    const Case cases[] = {
        {"Company", "My.Game", "Company/My.Game"},
        {"", "Lonely", "Lonely"},
        {"Caf\xc3\xa9", "Game", "Caf\xc3\xa9/Game"},
        {"A/B", "C", "A_B/C"},
        // The product keeps its separators: still below the base.
        {"Co", "Deep/er", "Co/Deep/er"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Below(c.company, c.product), m_Base + "/" + c.created) << c.created;
        EXPECT_TRUE(IsFolder(m_Base + "/" + c.created)) << c.created;
    }
}

TEST_F(ApplicationFolder, APathThatLeavesTheBaseIsEmpty)
{
    // Both kinds of failure are here: "Co" with ".." resolves to the base itself, and "Co" with
    // "../../escaped" climbs above it. "x/../../escaped" goes down first, so a look at the start
    // of the name alone would miss it.
    const char* const names[][2] = {
        {"", ".."},   {"", "."},       {"", "../escaped"},      {"", "x/../../escaped"},
        {"Co", ".."}, {"Co", "../.."}, {"Co", "../../escaped"}, {"Co", "x/../../../escaped"},
    };
    for (const auto& name : names)
        EXPECT_EQ(Below(name[0], name[1]), "") << name[0] << " " << name[1];
    // The empty answer is not enough; no folder may have been made outside the base either.
    EXPECT_FALSE(TestFolder::Present(m_Root / "escaped"));
    EXPECT_FALSE(TestFolder::Present(m_Root.Path() + "/../escaped"));
    // No names at all would be the base itself.
    EXPECT_EQ(Below("", ""), "");
    // Inside the base, ".." that comes back down is fine.
    EXPECT_EQ(Below("Co", "a/../b"), m_Base + "/Co/a/../b");
}

TEST_F(ApplicationFolder, FailsWithoutBaseOrWithAFileInTheWay)
{
    EXPECT_EQ(GetApplicationFolderBelow("", "Co", "Game"), "");
    // A plain file with the company's name blocks the folder below it, so creation fails and the
    // path is "".
    TestFolder::WriteText(m_Base + "/Co", "a file");
    EXPECT_EQ(Below("Co", "Game"), "");
}

TEST_F(ApplicationFolder, FindReportsTheFormTwoPathWithoutCreatingIt)
{
    QueltStr path;
    EXPECT_FALSE(FindApplicationFolderFor(m_Base.c_str(), "My Co.", "Game: 2", path));
    EXPECT_EQ(std::string(path.c_str()), m_Base + "/My Co_/Game: 2");
    // The lookup gives the path but must not touch the disk.
    EXPECT_FALSE(IsFolder(path.c_str()));
}

TEST(ApplicationPaths, WithoutPlayerSettingsThereIsNoPerGameFolder)
{
    TestFolder folder;
    // The system folders are cached, so the cache is cleared before the new XDG_DATA_HOME can take
    // effect, and again after it is unset so that later tests don't get this folder.
    systeminfo::ClearCachesForTests();
    setenv("XDG_DATA_HOME", folder.Path().c_str(), 1);
    // Two empty names still leave the separator between them.
    EXPECT_EQ(GetCompanyProductName(2), "_");
    EXPECT_EQ(GetCompanyProductFolder(0), "");
    // With no names the path would be the base itself, which is not strictly below the base, so it
    // is refused.
    EXPECT_EQ(GetPersistentDataPath(), "");
    unsetenv("XDG_DATA_HOME");
    systeminfo::ClearCachesForTests();
    EXPECT_EQ(GetStreamingAssetsPath(), JoinPath(GetDataFolder(), "StreamingAssets"));
}

// The game's settings name the folders; LocalLow and the temporary folder
// are folders of the test's own.
class GameFolders : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, as Make and the manager context are used right after it.
        ProducedObjectsTestBase::SetUp();
        m_Saved = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        PlayerSettings* settings = Make<PlayerSettings>();
        ASSERT_NE(settings, nullptr);
        settings->companyName = "My Co.";
        settings->productName = "Game: 2";
        SetManagerInContext(ManagerContext::kPlayerSettings, settings);
        setenv("XDG_DATA_HOME", (m_Root / "data").c_str(), 1);
        setenv("TMPDIR", (m_Root / "tmp").c_str(), 1);
        // Has to follow both setenv calls, or folders cached by an earlier test would still be
        // used.
        systeminfo::ClearCachesForTests();
    }
    void TearDown() override
    {
        // The earlier settings go back before the base fixture is torn down, so the context does
        // not keep pointing at this test's object.
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Saved);
        unsetenv("XDG_DATA_HOME");
        unsetenv("TMPDIR");
        systeminfo::ClearCachesForTests();
        ProducedObjectsTestBase::TearDown();
    }
    TestFolder m_Root;
    Object* m_Saved = nullptr;
};

TEST_F(GameFolders, NamesComeFromThePlayerSettings)
{
    // Form 0 changes only the product's space, form 1 replaces the company's last dot and the
    // product's colon, and form 2 takes the company as form 1 does but leaves the product as it
    // is.
    EXPECT_EQ(GetCompanyProductFolder(0), "My Co./Game:_2");
    EXPECT_EQ(GetCompanyProductFolder(1), "My Co_/Game_ 2");
    EXPECT_EQ(GetCompanyProductFolder(2), "My Co_/Game: 2");
    EXPECT_EQ(GetCompanyProductName(0), "My Co._Game:_2");
    EXPECT_EQ(GetCompanyProductName(1), "My Co__Game_ 2");
    EXPECT_EQ(GetCompanyProductName(2), "My Co__Game: 2");
}

TEST_F(GameFolders, PersistentAndCachePathsLookUpThenCreate)
{
    // The bases themselves are there first; a missing one is made with the
    // game's folder.
    EXPECT_EQ(std::string(GetPersistentDataPath().c_str()), m_Root / "data/My Co_/Game: 2");
    EXPECT_TRUE(IsFolder(m_Root / "data/My Co_/Game: 2"));
    MakeFolderTree(m_Root / "tmp/My Co./Game:_2");
    EXPECT_EQ(std::string(GetTemporaryCachePath().c_str()), m_Root / "tmp/My Co./Game:_2");
    // Form 0 was found, so the form 2 path and its company folder were not created.
    EXPECT_FALSE(IsFolder(m_Root / "tmp/My Co_"));
    QueltStr path;
    EXPECT_TRUE(FindApplicationFolder((m_Root / "tmp").c_str(), path));
    EXPECT_EQ(std::string(path.c_str()), m_Root / "tmp/My Co./Game:_2");
}

// ---- Opening addresses ----

std::vector<std::vector<std::string>> gLaunched;
// What RecordLaunch returns; 0 stands for success, and another value is the error number that
// OpenURL logs.
int gLaunchResult = 0;

int RecordLaunch(const std::vector<std::string>& arguments)
{
    gLaunched.push_back(arguments);
    return gLaunchResult;
}

// The recorder's globals outlive a test, so the constructor resets them. The destructor takes the
// recorder out again, which the test with the real launcher depends on.
class OpenURLTest : public ::testing::Test
{
protected:
    OpenURLTest()
    {
        gLaunched.clear();
        gLaunchResult = 0;
        SetURLLauncher(&RecordLaunch);
    }
    ~OpenURLTest() override { SetURLLauncher(nullptr); }
};

TEST_F(OpenURLTest, HandsWebAndMailAddressesOverAsOneArgument)
{
    // Spaces, semicolons, backquotes and "$(id)" must arrive unchanged, and an upper-case scheme
    // is accepted.
    const char* const allowed[] = {
        "http://example.com/",
        "HTTPS://example.com/a b c",
        "mailto:someone@example.com?subject=Hi there",
        "https://example.com/?q=1;rm -rf ~&x=$(id)`id`",
        "http://example.com/caf\xc3\xa9",
    };
    for (const char* url : allowed)
    {
        gLaunched.clear();
        testing::internal::CaptureStdout();
        OpenURL(url);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << url;
        ASSERT_EQ(gLaunched.size(), 1u) << url;
        // Exactly two entries: the program and the whole address, not split at its spaces.
        EXPECT_EQ(gLaunched[0], (std::vector<std::string>{"xdg-open", url}));
    }
}

TEST_F(OpenURLTest, RefusesEverythingElseInTheLog)
{
    // Covers other schemes, texts without a colon, a near miss such as "httpx", control bytes and
    // a byte that is not UTF-8. The length of 10 is given because a plain literal would stop at
    // the zero byte.
    const std::string refused[] = {
        "",
        "javascript:alert(1)",
        "file:///etc/passwd",
        "/usr/bin/xterm",
        "-e",
        "ftp://example.com/",
        "example.com",
        "http",
        "httpx://example.com",
        " http://example.com",
        "http://example.com/\n--help",
        std::string("http://a\0b", 10),
        "http://example.com/\xff",
    };
    for (const std::string& url : refused)
    {
        testing::internal::CaptureStdout();
        // Built with its size, so the text behind the zero byte reaches the check.
        OpenURL(QueltStr(url.data(), url.size()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "OpenURL refused an address that is not http, https or mailto\n")
            << url;
    }
    EXPECT_TRUE(gLaunched.empty());
}

TEST_F(OpenURLTest, ALaunchThatFailsIsLogged)
{
    // Any non-zero result is a failure; this number must show up in the log line.
    gLaunchResult = 2;
    testing::internal::CaptureStdout();
    OpenURL("https://example.com/");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenURL failed with error 2\n");
}

TEST(OpenURL, StartsTheHandlerWithoutAShell)
{
    // A handler on the search path that writes down what it was given.
    TestFolder folder;
    const std::string handler = folder / "xdg-open";
    // The script writes the argument count and the arguments to a temporary name and then renames
    // it, so the loop below never reads a half-written file.
    TestFolder::WriteText(handler, "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"$0.args.tmp\"\n"
                                   "mv \"$0.args.tmp\" \"$0.args\"\n");
    ASSERT_EQ(chmod(handler.c_str(), 0700), 0);
    const char* oldPath = getenv("PATH");
    // Copied at once, since the setenv below may make the pointer from getenv invalid.
    const std::string savedPath = oldPath ? oldPath : "";
    // The test's folder goes in front, so its xdg-open is found before an installed one.
    setenv("PATH", (folder.Path() + ":" + savedPath).c_str(), 1);
    const std::string url = "https://example.com/a b;touch " + folder.Path() + "/pwned";
    OpenURL(url.c_str());
    std::string args;
    // The handler runs detached and OpenURL does not wait for it, so the file is polled: 500 tries
    // of 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && (args = TestFolder::ReadText(handler + ".args")) == "<missing>"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    setenv("PATH", savedPath.c_str(), 1);
    // printf repeats its format for each argument, so one argument gives "1|", the address and
    // "|".
    EXPECT_EQ(args, "1|" + url + "|");
    // A shell would have run the touch after the semicolon and left this file.
    EXPECT_FALSE(TestFolder::Present(folder / "pwned"));
}
} // namespace
