/*
 * Tests the cache at three levels: the encoded bytes in memory, the files and folder on disk, and
 * whole program builds on a real GL device. The byte tests damage one good encoding in many ways
 * and expect a refusal. The folder tests arrange links, open modes and foreign owners, then check
 * the reported folder, the number of warnings and that nothing was written elsewhere. The device
 * tests tell a loaded program from a compiled one by its missing vertex shader object. The cache
 * state is global, so tests that prepare a folder hold a ProgramBinaryCacheFolder, whose
 * destructor switches the cache off again.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/ProgramBinaryCacheGLES.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/OpenGL/GLES/DeviceGLESForTests.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ShaderProgramGLES.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Tests/Support/LogCapture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// The strings are 6, 10 and 18 bytes long, which puts the format field at offset
// 4+4+(4+6)+(4+10)+(4+18) = 54.
const ProgramBinaryDriverGLES kDriver{"Vendor", "Renderer 1", "4.5 (Core Profile)"};
const uint8_t kBinary[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
// Has the form of a key, 32 lowercase hex digits, without any stage text being hashed.
const char kKey[] = "0123456789abcdef0123456789abcdef";

// A file that cannot be opened gives an empty vector, which DecodeProgramBinaryGLES refuses, so a
// missing file fails the checks built on this.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh temporary cache path; the cache is pointed back at nothing after.
class ProgramBinaryCacheFolder
{
public:
    ProgramBinaryCacheFolder()
    {
        // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
        char pattern[] = "/tmp/quelt-binary-cache-XXXXXX";
        root = mkdtemp(pattern);
    }
    ~ProgramBinaryCacheFolder()
    {
        SetProgramBinaryCacheBaseGLES("");
        // Closes the cache's descriptor before the folder is deleted, so the next test does not
        // start with a cache on a removed folder.
        PrepareProgramBinaryCacheGLES("");
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    // Without the trailing "/" that GetProgramBinaryCacheFolderGLES returns, so comparisons add
    // it.
    std::string Cache() const { return root + "/QueltShaderCache"; }
    std::string root;
};
} // namespace

TEST(ProgramBinaryCacheGLES, AFileDecodesOnlyWhenWholeFromTheSameDriver)
{
    // 87 bytes: 54 up to the format, 4 for it, 4 for the size, 16 of digest and 9 of binary.
    const std::vector<uint8_t> good = EncodeProgramBinaryGLES(kDriver, 0x1234, kBinary, sizeof(kBinary));
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    ASSERT_TRUE(DecodeProgramBinaryGLES(good, kDriver, format, binary));
    EXPECT_EQ(format, 0x1234u);
    EXPECT_EQ(binary, std::vector<uint8_t>(kBinary, kBinary + sizeof(kBinary)));

    // Every cut short of the whole file, and one byte too many.
    for (size_t size = 0; size < good.size(); ++size)
        EXPECT_FALSE(DecodeProgramBinaryGLES(std::vector<uint8_t>(good.begin(), good.begin() + long(size)), kDriver,
                                             format, binary))
            << size;
    // 88 bytes leave 10 after the digest while the size field says 9, so trailing data is refused
    // too.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_FALSE(DecodeProgramBinaryGLES(longer, kDriver, format, binary));

    // Any flipped byte: magic, version, driver strings, sizes, digest, binary.
    for (size_t at = 0; at < good.size(); ++at)
    {
        // Skips offsets 54 to 57. The digest covers only the binary, so a changed format decodes
        // and is left for the driver to refuse.
        if (at >= 4 + 4 + 4 + kDriver.vendor.size() + 4 + kDriver.renderer.size() + 4 + kDriver.version.size() &&
            at < 4 + 4 + 4 + kDriver.vendor.size() + 4 + kDriver.renderer.size() + 4 + kDriver.version.size() + 4)
            continue; // the binary format itself is the driver's to judge
        std::vector<uint8_t> bad = good;
        // XOR with a nonzero mask changes whatever byte is there. The vendor length 6, for
        // example, becomes 71 and no longer matches.
        bad[at] ^= 0x41;
        EXPECT_FALSE(DecodeProgramBinaryGLES(bad, kDriver, format, binary)) << at;
    }

    const ProgramBinaryDriverGLES others[] = {
        {"Other", kDriver.renderer, kDriver.version},
        {kDriver.vendor, "Renderer 2", kDriver.version},
        {kDriver.vendor, kDriver.renderer, "4.6 (Core Profile)"},
        {kDriver.vendor, kDriver.renderer, ""},
    };
    for (const ProgramBinaryDriverGLES& other : others)
        EXPECT_FALSE(DecodeProgramBinaryGLES(good, other, format, binary)) << other.renderer << other.version;

    // A size field claiming more than the file holds is refused, not read.
    std::vector<uint8_t> huge = good;
    // 87 - 9 - 16 - 4 = 58, the first byte of the little-endian size.
    const size_t sizeAt = good.size() - sizeof(kBinary) - 16 - 4;
    // Sets the highest byte, turning 9 into 0xFF000009. The comparison with the bytes that remain
    // fails before anything is read or allocated by that size.
    huge[sizeAt + 3] = 0xFF;
    EXPECT_FALSE(DecodeProgramBinaryGLES(huge, kDriver, format, binary));
}

TEST(ProgramBinaryCacheGLES, TheKeyIsTheDigestOfTheStageTextsInOrder)
{
    GLSLStagesGLES a;
    a.vertex = "v";
    a.fragment = "f";
    GLSLStagesGLES b = a;
    b.vertex = "vf";
    b.fragment = "";
    // MD5("vf"): the texts are joined without terminators.
    EXPECT_EQ(ProgramBinaryKeyGLES(a), "6abe33f215bcc63cbd8f92c19e7cd537");
    // "v" + "f" and "vf" + "" feed the hash the same bytes, so moving text across a stage border
    // does not change the key.
    EXPECT_EQ(ProgramBinaryKeyGLES(a), ProgramBinaryKeyGLES(b));
    GLSLStagesGLES empty;
    // Stages without any text still give a full 32-digit key.
    EXPECT_EQ(ProgramBinaryKeyGLES(empty), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(ProgramBinaryCacheGLES, TheFolderIsMadePrivateAndALinkedFolderIsRefused)
{
    ProgramBinaryCacheFolder temp;
    // "nested" does not exist yet, so this also shows that missing parents are created and that
    // the trailing "/" is not doubled.
    PrepareProgramBinaryCacheGLES(temp.root + "/nested/");
    EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), temp.root + "/nested/QueltShaderCache/");
    struct stat st;
    ASSERT_EQ(stat((temp.root + "/nested/QueltShaderCache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // One left open to others is closed again.
    ASSERT_EQ(chmod((temp.root + "/nested/QueltShaderCache").c_str(), 0777), 0);
    // Preparing again works on the folder that already exists and has to bring its mode from 0777
    // back to 0700.
    PrepareProgramBinaryCacheGLES(temp.root + "/nested");
    ASSERT_EQ(stat((temp.root + "/nested/QueltShaderCache").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A link in its place could point anywhere: no folder, every load misses.
    fs::create_directory(temp.root + "/elsewhere");
    fs::create_directory(temp.root + "/linked");
    fs::create_directory_symlink(temp.root + "/elsewhere", temp.root + "/linked/QueltShaderCache");
    // Starts after the successful calls, so it holds only what the refused one logs.
    LogCapture log;
    PrepareProgramBinaryCacheGLES(temp.root + "/linked");
    EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), "");
    EXPECT_TRUE(log.Contains("not private")) << "a warning says why";
    EXPECT_FALSE(WriteProgramBinaryFileGLES(kKey, kDriver, 1, kBinary, sizeof(kBinary)));
    // The link leads here, so a file in this folder would mean the write had gone through it.
    EXPECT_TRUE(fs::is_empty(temp.root + "/elsewhere"));
}

TEST(ProgramBinaryCacheGLES, FilesRoundTripAndLinksOrFifosAreMisses)
{
    ProgramBinaryCacheFolder temp;
    PrepareProgramBinaryCacheGLES(temp.root);
    ASSERT_FALSE(GetProgramBinaryCacheFolderGLES().empty());
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    // The folder is still empty: a missing file is a plain miss.
    EXPECT_FALSE(ReadProgramBinaryFileGLES(kKey, kDriver, format, binary));
    ASSERT_TRUE(WriteProgramBinaryFileGLES(kKey, kDriver, 7, kBinary, sizeof(kBinary)));
    ASSERT_TRUE(ReadProgramBinaryFileGLES(kKey, kDriver, format, binary));
    EXPECT_EQ(format, 7u);
    // Only the file itself is left behind, private.
    size_t entries = 0;
    // The key's file adds 1 and any other name adds 100, so a sum of 1 means exactly that file. A
    // leftover temporary file would make it 101.
    for (const auto& entry : fs::directory_iterator(temp.Cache()))
        entries += entry.path().filename() == kKey ? 1 : 100;
    EXPECT_EQ(entries, 1u);
    struct stat st;
    ASSERT_EQ(stat((temp.Cache() + "/" + kKey).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Keys that are not our digests never make a path.
    for (const char* key : {"../../etc/passwd", "", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef"})
    {
        // The four keys fail for a path, an empty string, uppercase digits and a length of 16.
        // Both directions are tried because each checks the key itself.
        EXPECT_FALSE(ReadProgramBinaryFileGLES(key, kDriver, format, binary)) << key;
        EXPECT_FALSE(WriteProgramBinaryFileGLES(key, kDriver, 7, kBinary, sizeof(kBinary))) << key;
    }

    // A link to a good file elsewhere is not followed; a store replaces the
    // link and leaves its target alone.
    const std::string outside = temp.root + "/outside";
    // The copy is a valid file, and the key is not part of its content. Following the link would
    // therefore succeed, so the miss below can only come from the link.
    fs::copy_file(temp.Cache() + "/" + kKey, outside);
    const std::vector<uint8_t> outsideBytes = ReadAll(outside);
    const std::string linked = temp.Cache() + "/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    fs::create_symlink(outside, linked);
    EXPECT_FALSE(ReadProgramBinaryFileGLES("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kDriver, format, binary));
    const uint8_t other[] = {9, 9};
    // The rename puts a regular file where the link stood; opening the key for writing would have
    // changed the target instead.
    ASSERT_TRUE(WriteProgramBinaryFileGLES("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", kDriver, 7, other, sizeof(other)));
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(ReadAll(outside), outsideBytes);

    // A FIFO neither blocks the read nor counts as a file.
    const std::string fifo = temp.Cache() + "/bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";
    // No process has the write end open, so a blocking open would hang the test here. With
    // O_NONBLOCK the open returns and the regular-file check refuses it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(ReadProgramBinaryFileGLES("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", kDriver, format, binary));
}

namespace
{
const char kProgram[] = "#version 150\n"
                        "#ifdef VERTEX\n"
                        "in vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
                        "#endif\n"
                        "#ifdef FRAGMENT\n"
                        "out vec4 o;\nvoid main() { o = vec4(0.25, 0.5, 0.75, 1.0); }\n"
                        "#endif\n";
} // namespace

using ProgramBinaryCacheGLESTest = DeviceGLESTest;

TEST_F(ProgramBinaryCacheGLESTest, ASecondBuildLoadsAndBadFilesAreRebuiltAndRewritten)
{
    SKIP_WITHOUT_GL();
    ProgramBinaryCacheFolder temp;
    // Must come before MakeDevice, because the folder is prepared while the device is being
    // created.
    SetProgramBinaryCacheBaseGLES(temp.root);
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    if (!GetGraphicsCaps().gl.hasProgramBinary)
        GTEST_SKIP() << "driver hands out no program binaries";
    ASSERT_EQ(GetProgramBinaryCacheFolderGLES(), temp.Cache() + "/");
    GLSLStagesGLES stages;
    std::string error;
    ASSERT_TRUE(SplitGLSLStages(kProgram, stages, error));
    // The key is taken from the stages just as they were split, so the test finds the same file
    // the build writes.
    const std::string path = temp.Cache() + "/" + ProgramBinaryKeyGLES(stages);
    GLFunctionsGLES& gl = m_Device->GetFunctions();
    const ProgramBinaryDriverGLES driver = CurrentProgramBinaryDriverGLES(gl);

    // True when the program came from the file (no shader compiled).
    auto build = [&]()
    {
        // Fresh channels for each build: the vertex assignment checked below must be filled in by
        // a load just as by a compile.
        ChannelAssigns channels;
        GpuProgramParameters params;
        GLShaderProgram* program = CreateGLShaderProgram(kProgram, "Cached", channels, params);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(channels.GetSourceForTarget(VertexInputSlot(0)), kShaderChannelVertex);
        const bool loaded = program->shaders[kGLSlotVertex] == 0;
        m_Device->DestroyGpuProgram(program);
        return loaded;
    };
    // The first build finds no file, compiles and stores; the second one below must load that
    // file.
    EXPECT_FALSE(build());
    const std::vector<uint8_t> stored = ReadAll(path);
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    ASSERT_TRUE(DecodeProgramBinaryGLES(stored, driver, format, binary));
    EXPECT_TRUE(build());

    std::vector<uint8_t> flipped = stored;
    // The last byte belongs to the binary, so the header still matches and only the digest can
    // catch the change.
    flipped.back() ^= 0xFF;
    const ProgramBinaryDriverGLES foreign{driver.vendor, "Another GPU", driver.version};
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"corrupt", flipped},
        {"short", std::vector<uint8_t>(stored.begin(), stored.begin() + 3)},
        {"empty", {}},
        {"foreign", EncodeProgramBinaryGLES(foreign, format, binary.data(), binary.size())},
        {"old layout",
         [&]
         {
             // Only the format and the binary, without magic, version, driver strings or digest.
             std::vector<uint8_t> raw(4);
             std::memcpy(raw.data(), &format, 4);
             raw.insert(raw.end(), binary.begin(), binary.end());
             return raw;
         }()},
    };
    for (const auto& c : cases)
    {
        WriteAll(path, c.bytes);
        EXPECT_FALSE(build()) << c.what;
        // Decoding overwrites format and binary, which is harmless because the cases were built
        // from them before the loop.
        EXPECT_TRUE(DecodeProgramBinaryGLES(ReadAll(path), driver, format, binary)) << c.what;
        EXPECT_TRUE(build()) << c.what;
    }
}

namespace
{
// Counts by the words "Shader cache folder", which both warnings of the cache begin with.
// Rewording either one breaks the counts here.
size_t CacheWarnings(const LogCapture& log)
{
    size_t count = 0;
    for (const LogCapture::Entry& entry : log.Entries())
        count += entry.type == kLogTypeWarning && entry.text.find("Shader cache folder") != std::string::npos;
    return count;
}

// Runs the command as the unprivileged user; false when that cannot be done.
bool RunAsNobody(const std::string& command)
{
    if (geteuid() != 0)
        return false;
    // The command is put inside single quotes, so it must not contain any itself.
    const std::string line = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c '" + command + "' 2>/dev/null";
    return std::system(line.c_str()) == 0;
}

// A folder that does not exist counts as holding no file, since a refused Prepare may never have
// made it.
bool HoldsNoFile(const std::string& folder)
{
    std::error_code error;
    return !fs::exists(folder, error) || fs::is_empty(folder, error);
}
} // namespace

TEST(ProgramBinaryCacheGLES, FoldersOfAnotherUserOnThePathSwitchTheCacheOffWithOneWarning)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user needs root (setpriv to nobody)";
    ProgramBinaryCacheFolder temp;
    // A sticky folder anyone may write in, as the temporary folder is; the
    // way to it open for nobody to walk.
    ASSERT_EQ(chmod(temp.root.c_str(), 0755), 0);
    // Mode 01777 lets others create entries but not remove or rename ours, which is why such a
    // parent is accepted further down.
    const std::string shared = temp.root + "/shared";
    ASSERT_TRUE(fs::create_directory(shared));
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    // Leaves "company" empty and "game" with a cache folder inside, all owned by the other user.
    ASSERT_TRUE(RunAsNobody("mkdir " + shared + "/company && mkdir -p " + shared + "/game/QueltShaderCache"))
        << "setpriv could not run as nobody";
    const struct
    {
        const char* what;
        std::string base;
        std::string theirs;
    } cases[] = {
        {"their cache folder", shared + "/game", shared + "/game/QueltShaderCache"},
        {"their folder above it", shared + "/company", shared + "/company"},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case, so the count of one applies to that case alone.
        LogCapture log;
        PrepareProgramBinaryCacheGLES(c.base);
        EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), "") << c.what;
        EXPECT_EQ(CacheWarnings(log), 1u) << c.what;
        EXPECT_FALSE(WriteProgramBinaryFileGLES(kKey, kDriver, 1, kBinary, sizeof(kBinary))) << c.what;
        EXPECT_TRUE(HoldsNoFile(c.theirs)) << c.what;
        EXPECT_TRUE(HoldsNoFile(c.base + "/QueltShaderCache")) << c.what;
    }

    // Our own folder in the sticky one is fine.
    PrepareProgramBinaryCacheGLES(shared + "/ours");
    // A refusal does not last: the next Prepare with a usable path switches the cache on again.
    EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), shared + "/ours/QueltShaderCache/");
}

TEST(ProgramBinaryCacheGLES, ALinkOrAFolderOthersMayWriteOnThePathSwitchesTheCacheOff)
{
    ProgramBinaryCacheFolder temp;
    const std::string elsewhere = temp.root + "/elsewhere";
    fs::create_directory(elsewhere);
    // The target is an ordinary folder of the same user, so the link on the way is the only reason
    // to refuse it.
    fs::create_directory_symlink(elsewhere, temp.root + "/link");
    const std::string open = temp.root + "/open";
    fs::create_directory(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const struct
    {
        const char* what;
        std::string base;
    } cases[] = {
        {"a link above the cache folder", temp.root + "/link/game"},
        {"a link as the temporary folder", temp.root + "/link"},
        {"a parent writable by others, not sticky", open + "/game"},
        {"the open parent itself", open},
        {"a relative path", "relative/folder"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        PrepareProgramBinaryCacheGLES(c.base);
        EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), "") << c.what;
        EXPECT_EQ(CacheWarnings(log), 1u) << c.what;
        EXPECT_FALSE(WriteProgramBinaryFileGLES(kKey, kDriver, 1, kBinary, sizeof(kBinary))) << c.what;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "nothing was made through the link";
    EXPECT_FALSE(fs::exists(open + "/QueltShaderCache"));
    // A relative path would be created under the working directory, so that is where this looks.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(ProgramBinaryCacheGLES, AFolderSwappedAfterTheCheckSwitchesTheCacheOffWithOneWarning)
{
    ProgramBinaryCacheFolder temp;
    PrepareProgramBinaryCacheGLES(temp.root);
    ASSERT_EQ(GetProgramBinaryCacheFolderGLES(), temp.Cache() + "/");
    ASSERT_TRUE(WriteProgramBinaryFileGLES(kKey, kDriver, 7, kBinary, sizeof(kBinary)));

    // Another folder (here an empty one, or a link) takes the checked one's place.
    fs::rename(temp.Cache(), temp.root + "/moved");
    fs::create_directory(temp.root + "/planted");
    fs::create_directory_symlink(temp.root + "/planted", temp.Cache());
    LogCapture log;
    uint32_t format = 0;
    std::vector<uint8_t> binary;
    // The first use after the swap logs the warning and closes the folder. The next two calls find
    // no descriptor and fail silently, hence a count of one.
    EXPECT_FALSE(WriteProgramBinaryFileGLES("cccccccccccccccccccccccccccccccc", kDriver, 7, kBinary, sizeof(kBinary)));
    EXPECT_FALSE(ReadProgramBinaryFileGLES(kKey, kDriver, format, binary));
    EXPECT_FALSE(WriteProgramBinaryFileGLES(kKey, kDriver, 7, kBinary, sizeof(kBinary)));
    EXPECT_EQ(CacheWarnings(log), 1u);
    EXPECT_EQ(GetProgramBinaryCacheFolderGLES(), "");
    EXPECT_TRUE(fs::is_empty(temp.root + "/planted"));
    size_t moved = 0;
    // The descriptor still pointed here, so without the path check the new files would have landed
    // in this folder and raised the sum to 101 or more.
    for (const auto& entry : fs::directory_iterator(temp.root + "/moved"))
        moved += entry.path().filename() == kKey ? 1 : 100;
    EXPECT_EQ(moved, 1u) << "the moved folder got nothing more";
}

TEST_F(ProgramBinaryCacheGLESTest, AnUnsafeCacheFolderLeavesTheGameRunningOnCompiledPrograms)
{
    SKIP_WITHOUT_GL();
    ProgramBinaryCacheFolder temp;
    const std::string open = temp.root + "/open";
    fs::create_directory(open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    SetProgramBinaryCacheBaseGLES(open);
    // Set up before MakeDevice, which prepares the folder and so logs the one warning.
    LogCapture log;
    ASSERT_NE(MakeDevice(kGfxLevelCore45), nullptr);
    if (!GetGraphicsCaps().gl.hasProgramBinary)
        GTEST_SKIP() << "driver hands out no program binaries";
    EXPECT_EQ(CacheWarnings(log), 1u);
    // Two builds, because a stored binary would show only in the second, as a load without a
    // vertex shader object.
    for (int i = 0; i < 2; ++i)
    {
        ChannelAssigns channels;
        GpuProgramParameters params;
        GLShaderProgram* program = CreateGLShaderProgram(kProgram, "Uncached", channels, params);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_NE(program->shaders[kGLSlotVertex], 0u) << "compiled, not loaded";
        m_Device->DestroyGpuProgram(program);
    }
    // Still one: building programs with the cache off adds no further warnings.
    EXPECT_EQ(CacheWarnings(log), 1u);
    EXPECT_FALSE(fs::exists(open + "/QueltShaderCache"));
}
