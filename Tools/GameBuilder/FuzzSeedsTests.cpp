/*
 * Writes each family of fuzz seeds into a test folder and compares the bytes with the seeds kept
 * under Tests/Corpus, so that a change in a stored form fails here with the command that refreshes
 * the corpus. The class seeds are also loaded back through the serialized-file reader, and written
 * by a second process to show that their bytes don't depend on earlier work in the process. The
 * fixture starts the engine before the first test, since making seeds needs it; apart from that
 * each test works in a folder of its own.
 */
#include "Tools/GameBuilder/FuzzSeeds.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Storage/Async/AsyncReadManager.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameBuilderStartUp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>

namespace
{
class FuzzSeedsTest : public ::testing::Test
{
protected:
    // gtest calls this once before the first test of the suite, not before each test, so all the
    // tests below run in one started engine.
    static void SetUpTestSuite() { StartEngineForGameBuilder(); }
};

// Reads every class seed back with the real reader and checks it against its list entry: whether
// it has type trees, that it holds exactly one object, and that object's class ID.
TEST_F(FuzzSeedsTest, EachSeedHoldsOneObjectOfItsClass)
{
    const std::vector<ClassSeedFile> seeds = ListClassSeedFiles();
    // The loop below would pass on an empty list, so the list must have a plausible length first.
    ASSERT_GT(seeds.size(), 20u);
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteClassSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    // The read manager is global to the process. The test makes one only when there is none, and
    // later destroys only the one it made, so that a manager set up elsewhere outlives the test.
    const bool ownReadManager = GetAsyncReadManager() == nullptr;
    if (ownReadManager)
        CreateAsyncReadManager();
    for (const ClassSeedFile& seed : seeds)
    {
        SerializedFile* file = CreateSerializedFile();
        const std::string path = folder / seed.fileName;
        // An ASSERT rather than an EXPECT, as everything after it reads from the opened file.
        ASSERT_EQ(0, file->InitializeRead(path.c_str(), nullptr, 7168, 0, 0)) << seed.fileName;
        EXPECT_EQ(seed.typeTrees, file->GetHasTypeTrees()) << seed.fileName;
        // Exactly one object is required before element 0 is taken below.
        ASSERT_EQ(1u, file->GetObjects().size()) << seed.fileName;
        int classID = 0;
        LocalSerializedObjectIdentifier script;
        MemLabelIdentifier label;
        ASSERT_TRUE(file->GetProduceData(file->GetObjects()[0].localIdentifierInFile, classID, script, label));
        EXPECT_EQ(seed.classID, classID) << seed.fileName;
        file->Release();
    }
    if (ownReadManager)
        DestroyAsyncReadManager();
}

// Returns the whole file, in binary mode so that no byte is translated. A file that can't be
// opened gives an empty vector, so a seed absent from the corpus shows up as a difference from the
// non-empty bytes written.
std::vector<char> FuzzSeedsBytesOf(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The fuzzer's corpus keeps a seed of every class the program registers
// (the tests register stand-ins of their own), the bytes "GameBuilder seeds
// DIR" writes; and this process, whatever it made before, writes the same
// bytes, so that an unchanged class never rewrites its seed.
TEST_F(FuzzSeedsTest, TheCorpusHoldsTheSeedOfEveryClassOfTheProgramAsAnyProcessWritesIt)
{
    // The seeds come from the builder program run as a process of its own, because this test
    // process also registers classes of its own and would list seeds for them too.
    TestFolder program;
    // The single quotes keep a path with spaces as one shell argument.
    const std::string command = std::string("'") + QUELT_GAMEBUILDER_PROGRAM + "' seeds '" + program.Path() + "'";
    ASSERT_EQ(0, std::system(command.c_str()));
    // Objects made before move every instance ID the seeds could store.
    {
        // The 37 objects push the instance ID counter away from where a fresh process has it. If a
        // seed stored an instance ID, the bytes written below would then differ from the
        // program's.
        GameBuilder earlier;
        for (int i = 0; i < 37; ++i)
            earlier.CreateObject<Quelt::GameObject>();
    }
    TestFolder here;
    QueltStr error;
    ASSERT_TRUE(WriteClassSeedFiles(here.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/SerializedFileFuzz";
    size_t count = 0;
    // The walk goes over the program's files, not over this process's or the corpus's. Seeds of
    // classes that only the tests register are therefore not compared, and a corpus file that the
    // program no longer writes is not reported.
    for (const auto& entry : std::filesystem::directory_iterator(program.Path()))
    {
        ++count;
        const std::filesystem::path name = entry.path().filename();
        const std::vector<char> written = FuzzSeedsBytesOf(entry.path());
        EXPECT_EQ(FuzzSeedsBytesOf(corpus / name), written)
            << name << " differs: run GameBuilder seeds " << corpus.string();
        EXPECT_EQ(FuzzSeedsBytesOf(std::filesystem::path(here.Path()) / name), written)
            << name << " depends on what the process made before";
    }
    // An empty output folder would skip every comparison above, so the number of files is checked
    // too.
    EXPECT_GT(count, 20u);
}

// Checks the mesh seeds' number, their first byte and their match with the corpus. A change to the
// stored form of a mesh therefore needs the corpus written anew together with it.
TEST_F(FuzzSeedsTest, TheMeshCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteMeshSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/MeshFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::vector<MeshSeedFile> seeds = ListMeshSeedFiles();
    // Every mesh kind at 4 compression levels for 3 readers, so each kind accounts for 12 files. A
    // new kind raises the expected number through kMeshKindCount.
    EXPECT_EQ(seeds.size(), size_t(kMeshKindCount) * 4 * 3);
    for (const MeshSeedFile& seed : seeds)
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        // Ends the test on a short or unreadable file, which also keeps the read of written[0]
        // below within the vector.
        ASSERT_GT(written.size(), 100u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder mesh-seeds " << corpus.string();
    }
}

// These seeds carry their bytes in the list itself, so two comparisons are made: the written file
// against the list, which checks the writing, and the corpus file against the list. They have no
// leading reader byte to check.
TEST_F(FuzzSeedsTest, TheOcclusionCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteOcclusionSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/OcclusionTomeFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Read as uint8_t to compare with seed.bytes; a char of -1 from the stream becomes 255
        // here.
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const OcclusionSeedFile& seed : ListOcclusionSeedFiles())
    {
        EXPECT_EQ(bytesOf(std::filesystem::path(folder.Path()) / seed.fileName), seed.bytes) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), seed.bytes)
            << seed.fileName << " differs: run GameBuilder occlusion-seeds " << corpus.string();
    }
}

// Covers both lattice sizes for each reader, checking the reader byte and then the whole file
// against the corpus.
TEST_F(FuzzSeedsTest, TheLightProbesCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteLightProbesSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/LightProbesFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const LightProbesSeedFile& seed : ListLightProbesSeedFiles())
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        // The smallest seed already holds 2 x 2 x 2 = 8 probes, so a file of 500 bytes or less has
        // lost part of its data.
        ASSERT_GT(written.size(), 500u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder light-probes-seeds " << corpus.string();
    }
}

// The same check for the billboards. The floor is only 60 bytes, as a quad's outline and eight
// images take little room.
TEST_F(FuzzSeedsTest, TheBillboardCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteBillboardSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/BillboardAssetFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const BillboardSeedFile& seed : ListBillboardSeedFiles())
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        ASSERT_GT(written.size(), 60u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder billboard-seeds " << corpus.string();
    }
}
// Besides matching the corpus, every wind seed must have one exact length, whether calm or gusty
// and whatever its reader.
TEST_F(FuzzSeedsTest, TheTreeWindCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteTreeWindSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus =
        std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/SpeedTreeWindAssetFuzz";
    for (const TreeWindSeedFile& seed : ListTreeWindSeedFiles())
    {
        // ASSERT_EQ on the size below comes to 1 + 12 + 1376 = 1389 bytes. The 12 bytes of the
        // name are its 8 characters and 4 more. Reversing 4-byte values for the swapped seed moves
        // bytes but adds none, so that seed has the same length.
        const std::vector<char> written = FuzzSeedsBytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        // The reader byte, the name "Oak Wind" and the 1376 bytes of wind.
        ASSERT_EQ(written.size(), 1u + 12u + 1376u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(FuzzSeedsBytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder tree-wind-seeds " << corpus.string();
    }
}
// One floor of 500 bytes serves both avatars, since even the never-initialised one stores a
// default constant and a default human.
TEST_F(FuzzSeedsTest, TheAvatarCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteAvatarSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/AvatarFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const AvatarSeedFile& seed : ListAvatarSeedFiles())
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        ASSERT_GT(written.size(), 500u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder avatar-seeds " << corpus.string();
    }
}
// Covers the damaged controllers as well. They are compared as bytes only; that awakening refuses
// them is not tested here.
TEST_F(FuzzSeedsTest, TheAnimatorControllerCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteAnimatorControllerSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus =
        std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/AnimatorControllerFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const AnimatorControllerSeedFile& seed : ListAnimatorControllerSeedFiles())
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        // Kind 0 has no constant and is small. Kinds 1 to 4 all hold the compiled controller, the
        // damaged ones differing from it by an index, so the higher floor applies to each of them.
        ASSERT_GT(written.size(), seed.kind > 0 ? 400u : 60u) << seed.fileName;
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder controller-seeds " << corpus.string();
    }
}

// Checks the new clip and the full one for each reader. The full clip's curves and events are
// covered through the byte comparison alone, so any change to how they are filled in or stored
// fails here.
TEST_F(FuzzSeedsTest, TheAnimationClipCorpusHoldsTheSeedsTheBuilderWrites)
{
    TestFolder folder;
    QueltStr error;
    ASSERT_TRUE(WriteAnimationClipSeedFiles(folder.Path().c_str(), &error)) << error.c_str();
    const std::filesystem::path corpus = std::filesystem::path(QUELT_SOURCE_DIR) / "Tests/Corpus/AnimationClipFuzz";
    auto bytesOf = [](const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const AnimationClipSeedFile& seed : ListAnimationClipSeedFiles())
    {
        const std::vector<char> written = bytesOf(std::filesystem::path(folder.Path()) / seed.fileName);
        ASSERT_GT(written.size(), 100u) << seed.fileName;
        // The list holds the reader as uint8_t and the file is read as char, so the value is cast
        // before the comparison.
        EXPECT_EQ(written[0], char(seed.reader)) << seed.fileName;
        EXPECT_EQ(bytesOf(corpus / seed.fileName), written)
            << seed.fileName << " differs: run GameBuilder clip-seeds " << corpus.string();
    }
}
} // namespace
