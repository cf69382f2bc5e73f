/*
 * Exercises the compile cache both through whole script compiles and through its key, load and
 * store functions. The fixture points an environment variable at a cache folder of the test's own
 * and puts the old value back afterwards, while compiles go to newly numbered game folders. A hit
 * is told from a compile by the entry's inode and by planted contents that no compiler would
 * produce. Other tests change the key's inputs one at a time, damage entries in several ways, and
 * let processes race to write one entry while the parent reads it.
 */
#include "Tools/GameBuilder/ScriptCompileCache.h"

#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Identifies the file behind a name: storing renames a new file into place, so the inode changes
// even when the bytes are the same. The zeroed info makes a failed stat give 0.
ino_t InodeOf(const fs::path& path)
{
    struct stat info = {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

const char* const kCachedAssemblyName = "Scripts.dll";

// The unused local is a warning, not an error.
const std::vector<ScriptSource> kWarnedScripts = {
    {"Scripts/Spinner.cs", "public class Spinner : QueltEngine.MonoBehaviour\n"
                           "{\n"
                           "    void Update() { int unused; }\n"
                           "}\n"},
    {"Scripts/Helpers/Speed.cs", "public static class Speed { public const float Value = 2.5f; }\n"},
};

// Each test compiles into games of its own and caches into a folder of its
// own, whatever folder the run shares.
class ScriptCompileCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The value is copied because the setenv below may invalidate the pointer. The flag keeps
        // a variable that was set but empty apart from one that was not set, which TearDown must
        // unset again.
        if (const char* previous = getenv("QUELT_SCRIPT_COMPILE_CACHE"))
            m_Previous = previous, m_HadPrevious = true;
        m_Cache = m_Folder / "cache";
        setenv("QUELT_SCRIPT_COMPILE_CACHE", m_Cache.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_HadPrevious)
            setenv("QUELT_SCRIPT_COMPILE_CACHE", m_Previous.c_str(), 1);
        else
            unsetenv("QUELT_SCRIPT_COMPILE_CACHE");
    }

    // A new game's managed folder, with the runtime and engine assembly.
    std::string NewManagedFolder()
    {
        // The counter gives game0, game1 and so on within a test, so a compile never finds the
        // output of an earlier one in its folder.
        const std::string data = m_Folder / ("game" + std::to_string(m_Games++));
        QueltStr error;
        // EXPECT rather than ASSERT, which returns without a value and so does not compile in a
        // function that returns one.
        EXPECT_TRUE(CopyScriptingRuntime(data.c_str(), &error)) << error.c_str();
        return ManagedFolder(data.c_str()).c_str();
    }

    struct Result
    {
        bool compiled = false;
        std::string error;
        std::string warnings;
        std::string assembly;
    };
    // Goes through the builder's real entry point. The cache folder is not passed: it takes effect
    // only through the variable that SetUp sets, so a test can switch the cache off by unsetting
    // it.
    Result Compile(const std::vector<ScriptSource>& sources, const std::string& managed)
    {
        Result result;
        QueltStr error;
        result.compiled =
            CompileScriptAssembly(sources, managed.c_str(), kCachedAssemblyName, &error, &result.warnings);
        result.error = error.c_str();
        result.assembly = TestFolder::ReadText(managed + "/" + kCachedAssemblyName);
        return result;
    }

    std::vector<fs::path> Entries() const
    {
        std::vector<fs::path> entries;
        // With an error code a cache folder that does not exist gives an empty list instead of an
        // exception, which a test that stores nothing relies on. Names are not filtered, so a
        // temporary file left behind would be counted too.
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Cache, ignored))
            entries.push_back(entry.path());
        return entries;
    }

    TestFolder m_Folder;
    std::string m_Cache;
    std::string m_Previous;
    bool m_HadPrevious = false;
    int m_Games = 0;
};

TEST_F(ScriptCompileCacheTest, AHitGivesTheFirstCompilesAssemblyAndWarnings)
{
    const Result first = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(first.compiled) << first.error;
    // The compiler's warning for the unused local. It must be there in the first result, or the
    // comparison with the second would only match two empty texts.
    EXPECT_NE(first.warnings.find("warning CS0168"), std::string::npos) << first.warnings;
    ASSERT_EQ(Entries().size(), 1u);

    const fs::path entry = Entries()[0];
    const ino_t stored = InodeOf(entry);

    const Result second = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(second.compiled) << second.error;
    // Compared inside EXPECT_TRUE so that a failure does not print a whole binary assembly.
    EXPECT_TRUE(second.assembly == first.assembly);
    EXPECT_EQ(second.warnings, first.warnings);
    // A compile would have renamed a new entry into place.
    EXPECT_EQ(InodeOf(entry), stored);
    EXPECT_EQ(Entries().size(), 1u);

    // What the build writes is the entry's, byte for byte.
    StoreCachedScriptCompile(m_Cache, entry.filename(), std::string("MZ\0planted\xff", 11), "planted warning\n");
    // The planted bytes are no real assembly, so getting them back shows that the entry was used.
    // Their length, 2 + 1 + 7 + 1 = 11, is given because a plain literal would end at the zero
    // byte.
    const Result planted = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(planted.compiled) << planted.error;
    EXPECT_TRUE(planted.assembly == std::string("MZ\0planted\xff", 11));
    EXPECT_EQ(planted.warnings, "planted warning\n");

    // Without the cache the compiler runs.
    unsetenv("QUELT_SCRIPT_COMPILE_CACHE");
    const Result uncached = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(uncached.compiled) << uncached.error;
    // The compiler must give the same bytes for the same sources in another folder; otherwise a
    // cached assembly could differ from a compiled one.
    EXPECT_TRUE(uncached.assembly == first.assembly);
    EXPECT_EQ(uncached.warnings, first.warnings);
}

TEST_F(ScriptCompileCacheTest, ADifferentSourceIsCompiledAndKeptBeside)
{
    ASSERT_TRUE(Compile(kWarnedScripts, NewManagedFolder()).compiled);
    std::vector<ScriptSource> changed = kWarnedScripts;
    // 2.5f becomes 3.5f, so path and length stay the same and only the text's bytes can change the
    // key.
    changed[1].text = "public static class Speed { public const float Value = 3.5f; }\n";
    const std::string managed = NewManagedFolder();
    const Result result = Compile(changed, managed);
    ASSERT_TRUE(result.compiled) << result.error;
    // The first compile's entry stays: a changed source gets a key of its own and replaces
    // nothing.
    EXPECT_EQ(Entries().size(), 2u);
    // The compiler's copies of the sources are gone either way.
    for (const fs::directory_entry& entry : fs::directory_iterator(managed))
        EXPECT_EQ(entry.path().filename().string().rfind(".sources-", 0), std::string::npos) << entry.path();
}

TEST_F(ScriptCompileCacheTest, EveryInputChangesTheKey)
{
    const std::string managed = NewManagedFolder();
    std::vector<std::string> references;
    for (const char* name : {"QueltEngine.dll", "mscorlib.dll", "System.dll", "System.Core.dll"})
        references.push_back(managed + "/" + name);
    // The inputs hold a pointer to the sources, not a copy, so the vector passed in must outlive
    // them.
    const auto inputsWith = [&](const std::vector<ScriptSource>& sources)
    {
        ScriptCompileInputs inputs;
        inputs.assemblyName = kCachedAssemblyName;
        inputs.sources = &sources;
        inputs.referencePaths = references;
        // The key function only stamps this file and never runs it, so any program that exists
        // will do.
        inputs.compilerPath = "/bin/sh";
        inputs.arguments = {"-target:library", "-r:QueltEngine.dll", "Scripts/Spinner.cs"};
        return inputs;
    };
    const std::string base = ScriptCompileKey(inputsWith(kWarnedScripts));
    // 32 bytes of digest, two hex digits each. This also rules out the empty key, which would make
    // the comparisons below meaningless.
    ASSERT_EQ(base.size(), 64u);
    EXPECT_EQ(ScriptCompileKey(inputsWith(kWarnedScripts)), base);
    // The same engine assembly in another game's folder is the same input.
    {
        const std::string other = NewManagedFolder();
        ScriptCompileInputs inputs = inputsWith(kWarnedScripts);
        // Swaps only the folder in front: the part kept starts at the slash before the file name.
        for (std::string& path : inputs.referencePaths)
            path = other + path.substr(managed.size());
        EXPECT_EQ(ScriptCompileKey(inputs), base);
    }

    struct Case
    {
        const char* change;
        // Gets the sources as well as the inputs; since the inputs point to that same vector, a
        // change to it reaches the key without being assigned again.
        std::function<void(std::vector<ScriptSource>&, ScriptCompileInputs&)> apply;
    };
    const std::string engineCopy = m_Folder / "QueltEngine.dll";
    const Case cases[] = {
        {"a source's text", [](auto& sources, auto&) { sources[0].text += " "; }},
        {"a source's path", [](auto& sources, auto&) { sources[1].path = "Scripts/Speed.cs"; }},
        {"the sources' order", [](auto& sources, auto&) { std::swap(sources[0], sources[1]); }},
        {"text moved between sources",
         [](auto& sources, auto&)
         {
             // Moves the closing "}\n" of the first text to the front of the second. The two texts
             // joined read as before, so only the border between the fields tells them apart. The
             // copy must come before the resize that cuts it off.
             sources[1].text = sources[0].text.substr(sources[0].text.size() - 2) + sources[1].text;
             sources[0].text.resize(sources[0].text.size() - 2);
         }},
        {"the assembly's name", [](auto&, auto& inputs) { inputs.assemblyName = "Other.dll"; }},
        {"the engine assembly's bytes",
         [&](auto&, auto& inputs)
         {
             // The copy keeps the file name, which is part of the key, and the flipped bit keeps
             // the size, so the difference can come only from the contents.
             fs::copy_file(inputs.referencePaths[0], engineCopy, fs::copy_options::overwrite_existing);
             std::string bytes = TestFolder::ReadText(engineCopy);
             bytes[bytes.size() / 2] ^= 1;
             TestFolder::WriteText(engineCopy, bytes);
             inputs.referencePaths[0] = engineCopy;
         }},
        {"a framework assembly", [](auto&, auto& inputs) { inputs.referencePaths.pop_back(); }},
        {"the compiler's arguments", [](auto&, auto& inputs) { inputs.arguments[0] = "-target:exe"; }},
        {"the compiler", [](auto&, auto& inputs) { inputs.compilerPath = "/bin/true"; }},
    };
    for (const Case& c : cases)
    {
        // Copied afresh for each case, so that one change does not hide whether the next one
        // counts.
        std::vector<ScriptSource> sources = kWarnedScripts;
        ScriptCompileInputs inputs = inputsWith(sources);
        c.apply(sources, inputs);
        EXPECT_NE(ScriptCompileKey(inputs), base) << c.change;
    }

    // An input that cannot be read gives no key, and so no entry.
    ScriptCompileInputs missing = inputsWith(kWarnedScripts);
    missing.referencePaths[0] = m_Folder / "absent.dll";
    EXPECT_EQ(ScriptCompileKey(missing), "");
}

TEST_F(ScriptCompileCacheTest, AFailedCompileIsNeverKept)
{
    std::vector<ScriptSource> broken = kWarnedScripts;
    // Spin is declared nowhere, which is the error CS0103 looked for below; the text is a single
    // line, hence "(1," as the position.
    broken[0].text = "public class Spinner : QueltEngine.MonoBehaviour { void Update() { Spin(); } }\n";
    // The second attempt would show a failure that had been remembered: it must report the same
    // errors and still leave no entry.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        const Result result = Compile(broken, NewManagedFolder());
        EXPECT_FALSE(result.compiled);
        EXPECT_NE(result.error.find("Scripts/Spinner.cs(1,"), std::string::npos) << attempt << ": " << result.error;
        EXPECT_NE(result.error.find("error CS0103"), std::string::npos) << attempt << ": " << result.error;
        EXPECT_EQ(Entries().size(), 0u) << attempt;
    }
}

TEST_F(ScriptCompileCacheTest, ADamagedEntryIsAMiss)
{
    // Load and store use the key only as a file name, so any 64 hex digits can stand in for a
    // computed one.
    const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    const std::string assembly(100000, 'a');
    StoreCachedScriptCompile(m_Cache, key, assembly, "warning text");
    const std::string entry = m_Cache + "/" + key;
    const std::string stored = TestFolder::ReadText(entry);
    CachedScriptCompile loaded;
    // The undamaged entry must load first, or the misses below would prove nothing.
    ASSERT_TRUE(LoadCachedScriptCompile(m_Cache, key, &loaded));
    EXPECT_TRUE(loaded.assembly == assembly);
    EXPECT_EQ(loaded.warnings, "warning text");

    struct Case
    {
        const char* damage;
        std::function<void()> apply;
    };
    // The entry has 20 + 100000 + 12 + 32 = 100064 bytes. Cut to 10 it is shorter than the
    // smallest entry; one byte less or more leaves a body that no longer equals the two sizes.
    const Case cases[] = {
        {"empty", [&] { TestFolder::WriteText(entry, ""); }},
        {"truncated", [&] { TestFolder::WriteText(entry, stored.substr(0, stored.size() - 1)); }},
        {"cut in the header", [&] { TestFolder::WriteText(entry, stored.substr(0, 10)); }},
        {"a byte changed",
         [&]
         {
             std::string bytes = stored;
             // Byte 50032 lies inside the assembly, where 'a' becomes '!'. The sizes still agree,
             // so only the digest can catch it.
             bytes[bytes.size() / 2] ^= 0x40;
             TestFolder::WriteText(entry, bytes);
         }},
        {"longer", [&] { TestFolder::WriteText(entry, stored + "x"); }},
        {"a folder",
         [&]
         {
             // The file must go first, since a folder cannot be created under a name that a file
             // holds.
             fs::remove(entry);
             fs::create_directory(entry);
         }},
        {"unreadable",
         [&]
         {
             TestFolder::WriteText(entry, stored);
             chmod(entry.c_str(), 0);
         }},
    };
    for (const Case& c : cases)
    {
        c.apply();
        // Root reads any file whatever its mode.
        if (std::string(c.damage) == "unreadable" && geteuid() == 0)
            continue;
        EXPECT_FALSE(LoadCachedScriptCompile(m_Cache, key, &loaded)) << c.damage;
        std::error_code ignored;
        // Clears a file or a folder alike, so the next case starts without an entry. Removing a
        // file needs rights on its folder, not on the file, so mode 0 does not stop it.
        fs::remove_all(entry, ignored);
    }
}

TEST_F(ScriptCompileCacheTest, ABuildWithADamagedCacheCompiles)
{
    const Result first = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(first.compiled) << first.error;
    ASSERT_EQ(Entries().size(), 1u);
    const fs::path entry = Entries()[0];
    // The header survives the cut and still states the full sizes, which no longer fit the
    // shortened body.
    TestFolder::WriteText(entry, TestFolder::ReadText(entry).substr(0, 1000));

    const Result second = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(second.compiled) << second.error;
    EXPECT_EQ(second.warnings, first.warnings);
    EXPECT_TRUE(second.assembly == first.assembly);
    // The real compile put a good entry in the damaged one's place.
    CachedScriptCompile loaded;
    // The inputs have not changed, so the key and with it the entry's path are the same as before
    // the damage.
    ASSERT_TRUE(LoadCachedScriptCompile(m_Cache, entry.filename(), &loaded));
    EXPECT_TRUE(loaded.assembly == second.assembly);

    // A cache "folder" that is a file only loses the cache.
    fs::remove_all(m_Cache);
    // Nothing can be opened below a plain file, so the load misses; create_directories fails on it
    // too, so the store gives up before it writes.
    TestFolder::WriteText(m_Cache, "not a folder");
    const Result third = Compile(kWarnedScripts, NewManagedFolder());
    ASSERT_TRUE(third.compiled) << third.error;
    EXPECT_EQ(third.warnings, first.warnings);
    EXPECT_EQ(TestFolder::ReadText(m_Cache), "not a folder");
}

TEST_F(ScriptCompileCacheTest, ProcessesFillingOneEntryAtOnceLeaveAValidEntry)
{
    const std::string key = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    // Large enough that the writes overlap.
    const std::string assembly(4 << 20, 'b');
    const int writers = 8;
    std::vector<pid_t> children;
    for (int i = 0; i < writers; ++i)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (int round = 0; round < 4; ++round)
                StoreCachedScriptCompile(m_Cache, key, assembly, "same warnings");
            // Leaves without running the rest of the test, destructors or exit handlers, which
            // belong to the parent alone.
            _exit(0);
        }
        children.push_back(child);
    }
    // Read while they write: an entry is whole or absent, never half.
    std::vector<bool> done(children.size());
    // Runs until the last child has been reaped, so reading overlaps the writing. A miss is not a
    // failure here, since the first rename may still be to come.
    for (size_t finished = 0; finished < children.size();)
    {
        CachedScriptCompile loaded;
        if (LoadCachedScriptCompile(m_Cache, key, &loaded))
        {
            EXPECT_TRUE(loaded.assembly == assembly);
        }
        for (size_t i = 0; i < children.size(); ++i)
        {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, which keeps the loop reading. done
            // keeps a reaped child from being waited for again, which would return an error and
            // not its id.
            if (!done[i] && waitpid(children[i], &status, WNOHANG) == children[i])
            {
                // A child killed by a signal fails here, not only one that exits with an error.
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                done[i] = true;
                ++finished;
            }
        }
    }
    CachedScriptCompile loaded;
    // With the writers finished a miss is no longer allowed: whichever rename came last, the entry
    // must be whole.
    ASSERT_TRUE(LoadCachedScriptCompile(m_Cache, key, &loaded));
    EXPECT_TRUE(loaded.assembly == assembly);
    EXPECT_EQ(loaded.warnings, "same warnings");
    // No writer's temporary file is left behind.
    EXPECT_EQ(Entries().size(), 1u);
}
} // namespace
