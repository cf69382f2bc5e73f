/*
 * Tests the way from the command line to a running cluster role in three stages: reading the
 * secret file, turning arguments into options, and creating, using and cleaning up the registered
 * renderer. Helpers make a temporary folder of secret files and swap the process's arguments. The
 * arguments, the manager slots, the renderer slot and the frame hook are shared by the whole
 * process, so each is saved before a test changes it and put back afterwards.
 */
#include "Runtime/VR/Cluster/ClusterRenderer.h"

#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ProducedObjectsForTests.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/VR/Cluster/ClusterSync.h"
#include "Runtime/VR/Cluster/ClusterTransport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ClusterRendererTests
{
// Stores the arguments for one test and puts the process's back after.
class Arguments
{
public:
    Arguments()
    {
        // Copied as text, with a null argument kept as an empty string so that the count and the
        // positions stay the same.
        for (int i = 0; i < GetArgc(); ++i)
            m_Saved.push_back(GetArgvAt(i) != nullptr ? GetArgvAt(i) : "");
    }
    ~Arguments() { Set(m_Saved); }
    void Set(const std::vector<std::string>& arguments)
    {
        m_Texts = arguments;
        // The pointers are taken only once m_Texts is complete, since changing the list could move
        // the characters. Both lists are members, so the pointers stay valid after Set returns,
        // until the next Set or the end of this object.
        m_Pointers.clear();
        for (const std::string& text : m_Texts)
            m_Pointers.push_back(text.c_str());
        SetupArgv(int(m_Pointers.size()), m_Pointers.data());
    }

private:
    std::vector<std::string> m_Saved;
    std::vector<std::string> m_Texts;
    std::vector<const char*> m_Pointers;
};

// A folder of its own with secret files of every kind; removed after.
class SecretFiles
{
public:
    SecretFiles()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the X characters in place, so it needs a writable string, which then
        // holds the folder's name.
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/cluster-secrets.XXXXXX";
        m_Folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        // Ends in a newline and the next file does not, yet both must give the same secret: the
        // line end is not part of it.
        Write("good", "a secret of sixteen bytes or more\n", 0600);
        Write("owner-read", "a secret of sixteen bytes or more", 0400);
        Write("group", "a secret of sixteen bytes or more", 0640);
        Write("world", "a secret of sixteen bytes or more", 0644);
        // Nine characters of text, with enough newlines to bring the file past 16 bytes. It must
        // still be refused, so trailing newlines do not count towards the length.
        Write("short", "too short\n\n\n\n\n\n\n\n\n", 0600);
        // Points at a file that is accepted under its own name, so only the link can be the reason
        // for the refusal.
        std::filesystem::create_symlink(Path("good"), Path("link"));
        std::filesystem::create_directory(Path("folder"));
        // Closed to others, so that the refusal is for being a folder and not for its mode.
        chmod(Path("folder").c_str(), 0700);
        // Past the upper limit of 4096 bytes.
        std::string large(5000, 'x');
        Write("large", large, 0600);
    }
    ~SecretFiles() { std::filesystem::remove_all(m_Folder); }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

private:
    void Write(const char* name, const std::string& text, mode_t mode)
    {
        // The stream is a temporary, so the file is written and closed before the mode changes;
        // the text is already in place when 0400 takes away the right to write.
        std::ofstream(Path(name), std::ios::binary) << text;
        // Sets the exact mode, whatever the process's umask made of the new file.
        chmod(Path(name).c_str(), mode);
    }
    std::string m_Folder;
};

// Each file differs from a good one in a single respect, and the log must name that fault together
// with the path.
TEST(ClusterSecretFile, OnlyTheUsersOwnFileOfTheRightSizeIsTrusted)
{
    SecretFiles files;
    struct Case
    {
        const char* name;
        // Null for a file that must be accepted without a log line.
        const char* fault;
    };
    const Case cases[] = {
        {"good", nullptr},
        {"owner-read", nullptr},
        {"group", "may be read or written by others: its mode must be 0600"},
        {"world", "may be read or written by others: its mode must be 0600"},
        {"short", "must hold 16 to 4096 bytes"},
        {"large", "must hold 16 to 4096 bytes"},
        {"link", "can not be opened (or is a link)"},
        {"folder", "is not a regular file"},
        {"missing", "can not be opened (or is a link)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // A value to recognise: a refused file must leave the caller's string as it was.
        std::string secret = "kept";
        EXPECT_EQ(ReadClusterSecretFile(files.Path(c.name).c_str(), secret), c.fault == nullptr);
        if (c.fault == nullptr)
        {
            EXPECT_EQ(secret, "a secret of sixteen bytes or more");
            EXPECT_EQ(log.Count(), 0u);
        }
        else
        {
            EXPECT_EQ(secret, "kept");
            EXPECT_TRUE(log.Contains("Cluster : the secret file " + files.Path(c.name) + " " + c.fault + "."));
        }
    }
}

// Runs each command line through the option reader and compares every field, also after a refusal,
// where role, count and addresses must still have their defaults.
TEST(ClusterRoleOptions, TheCommandLineTable)
{
    SecretFiles files;
    const std::string good = files.Path("good");
    struct Case
    {
        std::vector<std::string> arguments;
        bool ok;
        ClusterRoleOptions::Role role;
        int count;
        const char* listen;
        const char* master;
        uint32_t timeout;
        uint32_t startTimeout;
        // A part of the expected message; null means that nothing at all may be logged.
        const char* log;
    };
    using R = ClusterRoleOptions;
    // The rows also fix finer rules: -SERVER shows that the case of an option's name does not
    // matter, 4097 is one past the highest node index, and the eleven-digit time-out is logged and
    // replaced by 1000 while the master role stays.
    const Case cases[] = {
        {{"player"}, true, R::kNone, 0, "", "", 1000, 60000, nullptr},
        {{"player", "-server", "2", "*:7777"}, true, R::kMaster, 2, "*:7777", "", 1000, 60000, nullptr},
        {{"player", "-SERVER", "3", "127.0.0.1:7000", "x", "250", "-batchmode"},
         true,
         R::kMaster,
         3,
         "127.0.0.1:7000",
         "",
         250,
         60000,
         nullptr},
        {{"player", "-client", "1", "udp://10.0.0.1:7777", "*:*", "40", "-clusterstarttimeout", "5"},
         true,
         R::kSlave,
         1,
         "*:*",
         "udp://10.0.0.1:7777",
         40,
         5,
         nullptr},
        // The master's option wins over the slave's.
        {{"player", "-client", "1", "a:1", "b:2", "-server", "0", "*:1"},
         true,
         R::kMaster,
         0,
         "*:1",
         "",
         1000,
         60000,
         nullptr},
        {{"player", "-server", "2"}, false, R::kNone, 0, "", "", 1000, 60000, "-server needs 2 values, it has 1"},
        {{"player", "-client", "1", "a:1"},
         false,
         R::kNone,
         0,
         "",
         "",
         1000,
         60000,
         "-client needs 3 values, it has 2"},
        {{"player", "-server", "two", "*:1"}, false, R::kNone, 0, "", "", 1000, 60000, "takes a slave count"},
        {{"player", "-client", "4097", "a:1", "b:2"}, false, R::kNone, 0, "", "", 1000, 60000, "takes a node index"},
        {{"player", "-server", "1", "*:1", "x", "99999999999"},
         true,
         R::kMaster,
         1,
         "*:1",
         "",
         1000,
         60000,
         "takes a time-out in milliseconds"},
        {{"player", "-clusterstarttimeout", "soon"}, true, R::kNone, 0, "", "", 1000, 60000, "60000 is used"},
    };
    for (const Case& c : cases)
    {
        std::string line;
        for (const std::string& argument : c.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        // Every other case names the good secret file.
        std::vector<std::string> all = c.arguments;
        bool namesSecret = false;
        for (const std::string& argument : all)
            namesSecret = namesSecret || argument == "-clustersecret";
        // Added behind the row's own arguments. The rows with too few values still expect "it has
        // 1" and "it has 2", so the list of an option's values must end where the next option
        // starts.
        if (!namesSecret)
            all.insert(all.end(), {"-clustersecret", good});
        // Made inside the loop, so the process's own arguments are back before the next row.
        Arguments arguments;
        arguments.Set(all);
        LogCapture log;
        ClusterRoleOptions options;
        EXPECT_EQ(ReadClusterRoleOptions(options), c.ok);
        EXPECT_EQ(options.role, c.role);
        EXPECT_EQ(options.count, c.count);
        EXPECT_EQ(options.listenAddress, c.listen);
        EXPECT_EQ(options.masterAddress, c.master);
        EXPECT_EQ(options.timeoutMs, c.timeout);
        EXPECT_EQ(options.startTimeoutMs, c.startTimeout);
        // The secret is read only for a role: the rows without one name the file too and must
        // still end with an empty secret.
        EXPECT_EQ(options.secret, c.role != R::kNone ? "a secret of sixteen bytes or more" : "");
        if (c.log != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.log));
        }
        else
        {
            EXPECT_EQ(log.Count(), 0u);
        }
    }
}

// Build settings with or without cluster rendering and player settings in
// their slots, no renderer registered; all restored after.
class ClusterRendererTest : public ProducedObjectsTestBase
{
protected:
    void SetUp() override
    {
        // The base class is set up first and torn down last, so the objects made here live within
        // its span.
        ProducedObjectsTestBase::SetUp();
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        m_SavedPlayer = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_SavedCluster = GetIClusterRenderer();
        m_SavedHook = gPlayerLoopCallbacks.ClusterRendererFrameStart;
        // CreateClusterRenderer returns early when the slot is taken, so a renderer left there
        // would keep the tests from making their own.
        SetIClusterRenderer(nullptr);
        gPlayerLoopCallbacks.ClusterRendererFrameStart = nullptr;
        m_Build = Make<BuildSettings>();
        m_Player = Make<PlayerSettings>();
        // A fatal failure here skips the test's body, but TearDown still runs and restores the
        // slots.
        ASSERT_NE(m_Build, nullptr);
        ASSERT_NE(m_Player, nullptr);
        SetManagerInContext(ManagerContext::kBuildSettings, m_Build);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_Player);
    }
    void TearDown() override
    {
        // Must come before the saved renderer returns to the slot, because the cleanup deletes
        // whatever is registered; in the other order it would delete the one that was there before
        // the test.
        ClusterRendererCleanup();
        SetIClusterRenderer(m_SavedCluster);
        gPlayerLoopCallbacks.ClusterRendererFrameStart = m_SavedHook;
        SetManagerInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        SetManagerInContext(ManagerContext::kPlayerSettings, m_SavedPlayer);
        ProducedObjectsTestBase::TearDown();
    }

    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Player = nullptr;
    Object* m_SavedBuild = nullptr;
    Object* m_SavedPlayer = nullptr;
    IClusterRenderer* m_SavedCluster = nullptr;
    PlayerLoopCallback m_SavedHook = nullptr;
};

// Goes through one renderer's life without a role, after checking that a game built without
// cluster rendering gets neither a renderer nor a frame hook.
TEST_F(ClusterRendererTest, OnlyAClusterGameGetsARendererAndWithoutARoleItIsALoneMaster)
{
    Arguments arguments;
    arguments.Set({"player", "-batchmode"});
    m_Build->SetHasClusterRendering(false);
    CreateClusterRenderer();
    EXPECT_EQ(GetIClusterRenderer(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.ClusterRendererFrameStart, nullptr);

    m_Build->SetHasClusterRendering(true);
    // Set to false first, so that the true found below can only come from the renderer's start.
    m_Player->SetRunInBackground(false);
    // The argument list is printed during creation, so the capture has to enclose that call.
    const std::string out = CaptureStdout([] { CreateClusterRenderer(); });
    IClusterRenderer* renderer = GetIClusterRenderer();
    ASSERT_NE(renderer, nullptr);
    EXPECT_NE(gPlayerLoopCallbacks.ClusterRendererFrameStart, nullptr);
    EXPECT_NE(out.find("Cluster Renderer Log : ARG list\nplayer\n-batchmode\n"), std::string::npos) << out;
    EXPECT_TRUE(m_Player->GetRunInBackground());
    EXPECT_TRUE(renderer->IsMasterOfCluster());
    EXPECT_TRUE(renderer->IsDisconnected());
    EXPECT_EQ(renderer->GetNodeIndex(), -1);
    // There is no sync object to hold an index, so the 3 is dropped and the answer stays -1.
    renderer->SetNodeIndex(3);
    EXPECT_EQ(renderer->GetNodeIndex(), -1);
    // The hook must be callable in a process without a role, where a frame has nothing to
    // synchronise.
    gPlayerLoopCallbacks.ClusterRendererFrameStart();
    // Called by hand to check its effect; TearDown runs it again and then finds the slot empty.
    ClusterRendererCleanup();
    EXPECT_EQ(GetIClusterRenderer(), nullptr);
    EXPECT_EQ(gPlayerLoopCallbacks.ClusterRendererFrameStart, nullptr);
}

// Takes a master without a secret, a working master and a slave in turn, each with a renderer of
// its own.
TEST_F(ClusterRendererTest, TheCommandLinesRolesAndTheMastersNodeIndex)
{
    m_Build->SetHasClusterRendering(true);
    SecretFiles files;
    Arguments arguments;
    LogCapture missing;
    arguments.Set({"player", "-server", "0", "127.0.0.1:*"});
    CaptureStdout([] { CreateClusterRenderer(); });
    ASSERT_NE(GetIClusterRenderer(), nullptr);
    // The refused role leaves a registered renderer without a sync object, not an empty slot.
    EXPECT_EQ(static_cast<ClusterRenderer*>(GetIClusterRenderer())->GetSync(), nullptr);
    EXPECT_TRUE(missing.Contains("-server needs -clustersecret with the path of the cluster's secret file"));
    // Needed between the parts: with the old renderer still registered, the next creation would
    // return at once and the new arguments would go unread.
    ClusterRendererCleanup();
    arguments.Set({"player", "-server", "0", "127.0.0.1:*", "-", "50", "-clustersecret", files.Path("good")});
    CaptureStdout([] { CreateClusterRenderer(); });
    ClusterRenderer* renderer = static_cast<ClusterRenderer*>(GetIClusterRenderer());
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->GetSync(), nullptr);
    EXPECT_TRUE(renderer->IsMasterOfCluster());
    // Having no slaves does not make a master disconnected; only the missing sync object after
    // Shutdown does.
    EXPECT_FALSE(renderer->IsDisconnected());
    // A master takes no index from the command line, so it has -1 until one is set.
    EXPECT_EQ(renderer->GetNodeIndex(), -1);
    renderer->SetNodeIndex(7);
    EXPECT_EQ(renderer->GetNodeIndex(), 7);
    // A master of no slaves runs its frames alone.
    renderer->SynchronizeFrame();
    renderer->SynchronizeFrame();
    // One frame is counted for each of the two calls, with no slave there to answer.
    EXPECT_EQ(renderer->GetSync()->GetFrame(), 2u);
    renderer->Shutdown();
    // Shutdown ends the role but not the renderer, which can still be asked and now reports itself
    // as disconnected.
    EXPECT_EQ(renderer->GetSync(), nullptr);
    EXPECT_TRUE(renderer->IsDisconnected());
    ClusterRendererCleanup();

    LogCapture log;
    // The listen address is one that can not be used, so opening the slave's socket has to fail.
    arguments.Set(
        {"player", "-client", "2", "127.0.0.1:1", "300.0.0.0.1.2.3.4.5.6:*", "-clustersecret", files.Path("good")});
    CaptureStdout([] { CreateClusterRenderer(); });
    renderer = static_cast<ClusterRenderer*>(GetIClusterRenderer());
    ASSERT_NE(renderer, nullptr);
    // The failed socket does not undo the role: the process is still a slave, with the node index
    // 2 from its command line.
    EXPECT_FALSE(renderer->IsMasterOfCluster());
    EXPECT_EQ(renderer->GetNodeIndex(), 2);
    EXPECT_TRUE(log.Contains("Slave : Failed to open socket."));
}
} // namespace ClusterRendererTests
