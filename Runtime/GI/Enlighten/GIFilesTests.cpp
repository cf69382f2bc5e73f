// The GI data files: names, the two places a file is looked for, the paged
// stream and each reader on good and bad bytes.

#include "Runtime/GI/Enlighten/GIFiles.h"

#include "Runtime/GI/Enlighten/GIFilesForTests.h"
#include "Runtime/Storage/Archive/ArchiveRedirectFileSystemHandler.h"
#include "Runtime/Storage/Archive/ArchiveStorageReader.h"
#include "Runtime/Storage/Archive/ArchiveTestFilesForTests.h"
#include "Runtime/Storage/FileSystem/FileAccessor.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace GIFilesTests
{
using namespace GIFilesForTests;

TEST(GIFileNames, AreTheHashDigitsUnderTheirFirstTwo)
{
    // The expected name relies on a new hash being all zero.
    Hash128 hash;
    // The second byte becomes digits three and four, so the name must follow byte order, and the
    // folder "00" comes from the first byte alone.
    hash.bytes[1] = 0xff;
    EXPECT_STREQ(GetGIFileName(hash, "vis").c_str(), "00/00ff0000000000000000000000000000.vis");
    // Seed 10 gives bytes 10 * 16 + i, that is a0 to ae, then the seed itself, 0a, as the last
    // byte. The two-part extension must survive whole.
    EXPECT_STREQ(GetGIFileName(MakeHash(10), "iws.sse").c_str(), "a0/a0a1a2a3a4a5a6a7a8a9aaabacadae0a.iws.sse");
}

TEST(OpenGIFile, AnEmptyFolderLooksForTheRelativeNameOnly)
{
    TestFolder folder;
    const Hash128 hash = MakeHash(1);
    WriteFile(folder.Path(), hash, "vis", EnlightenData::Visibility({5}));
    FileAccessor file;
    // Succeeds only if a relative name resolves against the test folder, where the file was just
    // written.
    EXPECT_TRUE(OpenGIFile(file, "", GetGIFileName(hash, "vis")));
    file.Close();

    LogCapture log;
    FileAccessor missing;
    // This folder lacks the "archive:/" start, so there is one attempt and then the error.
    EXPECT_FALSE(OpenGIFile(missing, "Elsewhere", GetGIFileName(hash, "vis")));
    EXPECT_TRUE(log.Contains("Failed opening GI file: '" + std::string(GetGIFileName(hash, "vis").c_str()) + "'."));
}

TEST(OpenGIFile, ABundlesFolderFallsBackToItsLightmapsFolder)
{
    TestFolder folder;
    const Hash128 hash = MakeHash(2);
    const std::string name = GetGIFileName(hash, "vis").c_str();
    const std::vector<uint8_t> bytes = EnlightenData::Visibility({1, 2, 3});
    const std::string path = folder / "gi.bundle";
    // The archive holds the file under "Lightmaps/" only, so the first attempt, in Levels/GI, has
    // to miss.
    WriteBytesFile(path, AssembleStoredArchive({{"Lightmaps/" + name, std::string(bytes.begin(), bytes.end())}}));
    ArchiveStorageReader* reader = QUELT_NEW(ArchiveStorageReader, kMemFile)();
    ASSERT_EQ(0, reader->Open(QueltStr(path.c_str())));
    // With this prefix the entry answers to "archive:/CAB-gi/Lightmaps/...", the path the fallback
    // builds.
    reader->SetMountPrefix("CAB-gi/");
    ArchiveRedirectFileSystemHandler redirect("archive:/");
    redirect.RegisterArchive(reader);
    {
        LogCapture log;
        void* visibility = nullptr;
        EXPECT_TRUE(ReadVisibilityFile(visibility, "archive:/CAB-gi/Levels/GI", hash));
        // The miss in the first place must stay silent, since the second one succeeds.
        EXPECT_EQ(log.Count(), 0u);
        Enlighten::FreeVisibilityData(visibility);
        // A folder outside a bundle has no second place.
        EXPECT_FALSE(ReadVisibilityFile(visibility, "CAB-gi/Levels/GI", hash));
        // The variable still held the freed pointer before the second call, so null here shows
        // that a failing reader clears its output.
        EXPECT_EQ(visibility, nullptr);
    }
    // The handler was given this reader, so it is taken out before the test gives up its
    // reference.
    redirect.UnregisterArchive(reader);
    reader->Release();
}

// A file of 8192 bytes whose byte i is i % 251.
class PagedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Exactly two of the stream's pages.
        std::vector<uint8_t> bytes(8192);
        // 251 does not divide the page size, so equal offsets in the two pages differ: byte 0 is 0
        // and byte 4096 is 80. Data from the wrong page would show.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i % 251);
        WriteBytesFile(m_Folder / "paged", bytes);
        ASSERT_TRUE(m_File.OpenPath((m_Folder / "paged").c_str(), kFileModeRead, 0));
    }
    // Streams are locals of the test bodies and so are destroyed before this closes the file they
    // refer to.
    void TearDown() override { m_File.Close(); }
    TestFolder m_Folder;
    FileAccessor m_File;
};

TEST_F(PagedFile, SmallReadsComeFromThePageAndAReadAcrossItsEndFromTheFile)
{
    GIFileStream stream(m_File);
    uint8_t bytes[8];
    stream.SetPosition(10);
    // Loads the page at 0 and takes bytes 10 to 13 from it, leaving the position at 14.
    ASSERT_EQ(stream.Read(bytes, 2, 2), 2u);
    EXPECT_EQ(bytes[0], 10);
    // Bytes 14 to 17 come from the page already held, hence no direct read and a position of 18.
    ASSERT_EQ(stream.Read(bytes, 4, 1), 1u);
    EXPECT_EQ(stream.GetDirectReadCount(), 0);
    EXPECT_EQ(stream.GetPosition(), 18);
    stream.SetPosition(4094);
    // Bytes 4094 to 4097 lie on both sides of the boundary at 4096, so one direct read fetches
    // them all.
    ASSERT_EQ(stream.Read(bytes, 1, 4), 4u);
    EXPECT_EQ(stream.GetDirectReadCount(), 1);
    EXPECT_EQ(bytes[0], 4094 % 251);
    EXPECT_EQ(bytes[3], 4097 % 251);
    EXPECT_TRUE(stream.IsOk());
}

TEST_F(PagedFile, AReadPastTheEndFailsAndLeavesThePosition)
{
    GIFileStream stream(m_File);
    uint32_t words[4];
    stream.SetPosition(8188);
    // Asks for 16 bytes where the file has 4, so one whole word is counted although the read as a
    // whole fails.
    EXPECT_EQ(stream.Read(words, 4, 4), 1u);
    EXPECT_FALSE(stream.IsOk());
    EXPECT_EQ(stream.GetPosition(), 8188);
    // Follows from the unmoved position: 8192 - 8188.
    EXPECT_EQ(stream.GetBytesLeft(), 4);
}

struct ReaderCase
{
    const char* name;
    // Names the file and also picks the reader in ReadKind.
    const char* extension;
    std::vector<uint8_t> bytes;
    // Also foretells the log: an unreadable case must produce the reading error, a readable one
    // must not.
    bool readable;
};

// Reads the case's file with the kind's reader; frees what it gives.
bool ReadKind(const std::string& folder, const Hash128& hash, const char* extension)
{
    // A std::string, so that the comparisons below are of text and not of pointers.
    const std::string kind = extension;
    if (kind == "iws.sse")
    {
        Enlighten::InputWorkspace* out = nullptr;
        const bool ok = ReadInputWorkspaceFile(out, folder.c_str(), hash);
        // Freed before the verdict is returned; afterwards the pointer is only compared with null.
        Enlighten::FreeInputWorkspace(out);
        return ok && out != nullptr;
    }
    if (kind == "vis")
    {
        void* out = nullptr;
        const bool ok = ReadVisibilityFile(out, folder.c_str(), hash);
        Enlighten::FreeVisibilityData(out);
        return ok && out != nullptr;
    }
    if (kind == "caw")
    {
        Enlighten::ClusterAlbedoWorkspaceMaterialData* out = nullptr;
        const bool ok = ReadMaterialDataFile(out, folder.c_str(), hash);
        Enlighten::FreeClusterAlbedoWorkspaceMaterialData(out);
        return ok && out != nullptr;
    }
    if (kind == "rsc.sse")
    {
        Enlighten::RadSystemCore* out = nullptr;
        const bool ok = ReadSystemCoreFile(out, folder.c_str(), hash);
        Enlighten::FreeRadSystemCore(out);
        return ok && out != nullptr;
    }
    if (kind == "rgb")
    {
        Geo::GeoRGBXTexture* out = nullptr;
        const bool ok = ReadDirectionalityFile(out, folder.c_str(), hash);
        // Release is a member call, so unlike the free functions it needs the test for null here.
        if (out != nullptr)
            out->Release();
        return ok && out != nullptr;
    }
    if (kind == "ecm")
    {
        GIChartMap* out = nullptr;
        const bool ok = ReadChartMapFile(out, folder.c_str(), hash);
        FreeGIChartMap(out);
        return ok && out != nullptr;
    }
    if (kind == "rpc.sse")
    {
        Enlighten::RadProbeSetCore* out = nullptr;
        const bool ok = ReadProbeSetCoreFile(out, folder.c_str(), hash);
        Enlighten::FreeRadProbeSetCore(out);
        return ok && out != nullptr;
    }
    // Whatever extension was not matched above is read as probe positions, so a new kind needs its
    // own branch before this.
    ProbeSetPositions* out = nullptr;
    const bool ok = ReadProbePositionsFile(out, folder.c_str(), hash);
    FreeProbeSetPositions(out);
    return ok && out != nullptr;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop)
{
    // Dropping more than there is leaves an empty vector; the plain subtraction would wrap.
    bytes.resize(bytes.size() > drop ? bytes.size() - drop : 0);
    return bytes;
}

TEST(GIFileReaders, EachKindOnGoodAndBadBytes)
{
    const EnlightenData::Guid guid = ToGuid(MakeHash(3));
    const std::vector<uint8_t> material = EnlightenData::MaterialData(guid);
    // The bad chart maps fail at different checks. Sizes -4 by -4 come with all 16 values, so only
    // the sign test can refuse them; 30000 by 30000 asks for 3.6 billion bytes and falls to the
    // size test; the one cut by a byte does too. A probe count of 0x7fffffff must be multiplied in
    // 64 bits to be seen as too large.
    const std::vector<ReaderCase> cases = {
        {"input workspace", "iws.sse", EnlightenData::InputWorkspace(2), true},
        {"visibility", "vis", EnlightenData::Visibility({1, 2}), true},
        {"material data", "caw", material, true},
        // Its reader once took a short file as read.
        {"material data cut short", "caw", Cut(material, 3), false},
        {"system core", "rsc.sse", EnlightenData::SystemCore(guid, 1, 1, {1, 1, 1}), true},
        {"directionality", "rgb", EnlightenData::Directionality(1, 1, {1, 2, 3, 0}), true},
        {"chart map", "ecm", EnlightenData::ChartMap(1, 2, {0, 1}), true},
        {"chart map of width 0", "ecm", EnlightenData::ChartMap(0, 5, {}), true},
        // Two negative sizes make a positive product.
        {"chart map of negative sizes", "ecm", EnlightenData::ChartMap(-4, -4, std::vector<int32_t>(16, 0)), false},
        {"chart map of one negative size", "ecm", EnlightenData::ChartMap(3, -1, {}), false},
        {"chart map past its bytes", "ecm", EnlightenData::ChartMap(30000, 30000, {0}), false},
        {"chart map cut short", "ecm", Cut(EnlightenData::ChartMap(2, 2, {0, 0, 0, 0}), 1), false},
        {"probe-set core", "rpc.sse", EnlightenData::ProbeSetCore(guid, 1, std::vector<float>(12, 0)), true},
        {"probe positions", "pos", EnlightenData::ProbePositions({1, 2, 3, 4}), true},
        {"no probe positions", "pos", EnlightenData::ProbePositions({}), true},
        {"probe positions past their bytes", "pos", {0xff, 0xff, 0xff, 0x7f, 1, 2, 3}, false},
        {"probe positions cut short", "pos", Cut(EnlightenData::ProbePositions({1, 2, 3, 4}), 2), false},
    };
    const char* kinds[] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};
    TestFolder folder;
    // Counts on through both loops, giving each file its own hash. The seeds span more than 16, so
    // some hashes, such as those of 20 and 36, differ in the last byte alone.
    uint8_t seed = 20;
    for (const ReaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Hash128 hash = MakeHash(seed++);
        WriteFile(folder.Path(), hash, c.extension, c.bytes);
        // Made anew for each case, so a message from an earlier file cannot satisfy the checks.
        LogCapture log;
        EXPECT_EQ(ReadKind(folder.Path(), hash, c.extension), c.readable);
        // Matches the reading error, not the opening one, so a bad case whose file was never
        // written would fail here instead of passing.
        EXPECT_EQ(log.Contains("Failed reading from: '"), !c.readable);
    }
    // An empty file of any kind is refused with the reading message.
    for (const char* kind : kinds)
    {
        SCOPED_TRACE(kind);
        const Hash128 hash = MakeHash(seed++);
        WriteFile(folder.Path(), hash, kind, {});
        LogCapture log;
        EXPECT_FALSE(ReadKind(folder.Path(), hash, kind));
        // The whole name is compared, which ties the message to this file and its extension.
        EXPECT_TRUE(log.Contains("Failed reading from: '" + std::string(GetGIFileName(hash, kind).c_str()) + "'."));
    }
}
// Values that are not finite in the float data of the files: each file is
// refused when read, with a message naming the value, where a NaN would
// once have passed the output's clamps.
std::vector<std::string> gKitMessages;
void CollectKitMessage(const char* message)
{
    // Kept as a string of its own, so the list does not depend on how long the kit's text lives.
    gKitMessages.push_back(message);
}

TEST(GIFileReaders, RefuseValuesThatAreNotFinite)
{
    const EnlightenData::Guid guid = ToGuid(MakeHash(5));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A position followed by a normal; the infinity is the normal's y.
    const float badNormal[6] = {0, 0, 0, 0, inf, 0};
    // The same layout with finite values, to show that a surface record as such is not what gets
    // refused.
    const float goodSurface[6] = {1, 2, 3, 0, 1, 0};
    // Several bad values sit past the first element: the NaN radiance is in the second texel, the
    // NaN position in the second probe. A reader that checked only the start of its data would
    // fail these.
    const std::vector<ReaderCase> cases = {
        {"system core, a NaN radiance", "rsc.sse", EnlightenData::SystemCore(guid, 2, 1, {1, 1, 1, 1, nan, 1}), false},
        {"system core, an infinite radiance", "rsc.sse", EnlightenData::SystemCore(guid, 1, 1, {-inf, 0, 0}), false},
        {"system core, an infinite surface normal", "rsc.sse",
         EnlightenData::SystemCore(guid, 1, 1, {1, 1, 1}, badNormal), false},
        {"system core with a finite surface", "rsc.sse", EnlightenData::SystemCore(guid, 1, 1, {1, 1, 1}, goodSurface),
         true},
        {"probe-set core, a NaN coefficient", "rpc.sse",
         EnlightenData::ProbeSetCore(guid, 1, {0, 0, 0, 0, 0, 0, nan, 0, 0, 0, 0, 0}), false},
        {"input workspace, a NaN point", "iws.sse", EnlightenData::InputWorkspace(1, {0, nan, 0, 0, 1, 0}), false},
        {"probe positions, a NaN", "pos", EnlightenData::ProbePositions({1, 2, 3, 4, 1, nan, 3, 4}), false},
    };
    TestFolder folder;
    uint8_t seed = 100;
    // The handler is a plain function and cannot capture, which is why the messages go to a global
    // list.
    Geo::SetGeoReportHandler(&CollectKitMessage);
    for (const ReaderCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without this, a message from the case before would count for this one.
        gKitMessages.clear();
        const Hash128 hash = MakeHash(seed++);
        WriteFile(folder.Path(), hash, c.extension, c.bytes);
        LogCapture log;
        EXPECT_EQ(ReadKind(folder.Path(), hash, c.extension), c.readable);
        EXPECT_EQ(log.Contains("Failed reading from: '"), !c.readable);
        // The complaint may come by either route: ReadProbePositions writes to the log, while the
        // kit reports through the handler.
        bool named = log.Contains("not finite");
        for (const std::string& m : gKitMessages)
            named = named || m.find("not finite") != std::string::npos;
        // Works both ways: the finite case must not be called "not finite" either.
        EXPECT_EQ(named, !c.readable);
    }
    // The handler outlives this test unless removed, and would go on filling the list during later
    // ones.
    Geo::SetGeoReportHandler(nullptr);
}
} // namespace GIFilesTests
