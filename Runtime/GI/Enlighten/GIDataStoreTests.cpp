// The GI data store's loads, commits and unloads, and a system's albedo
// workspaces.

#include "Runtime/GI/Enlighten/GIDataStore.h"

#include "Runtime/GI/Enlighten/GIFilesForTests.h"
#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tests/Support/LogCapture.h"

#include <gtest/gtest.h>

namespace GIDataStoreTests
{
using namespace GIFilesForTests;

// The call stands before "&& ok" so that every file is tried even after an earlier one failed; the
// other way round the short circuit would skip it.
bool LoadSystem(GIDataStore& store, const std::string& folder, const Hash128& hash)
{
    bool ok = store.LoadInputWorkspaceFile(folder.c_str(), hash);
    ok = store.LoadVisibilityFile(folder.c_str(), hash) && ok;
    ok = store.LoadSystemCoreFiles(folder.c_str(), hash) && ok;
    return store.LoadMaterialDataFile(folder.c_str(), hash) && ok;
}

// Follows two systems through the new set, the commit and an unload that wants only one of them.
TEST(GIDataStore, LoadsCommitAndUnloadWhatIsNoLongerWanted)
{
    TestFolder folder;
    GIDataStore store;
    const Hash128 a = MakeHash(1), b = MakeHash(2);
    WriteSystem(folder.Path(), a, MakeHash(11));
    WriteSystem(folder.Path(), b, MakeHash(12));
    ASSERT_TRUE(LoadSystem(store, folder.Path(), a));
    ASSERT_TRUE(LoadSystem(store, folder.Path(), b));
    EXPECT_EQ(store.GetNewSystems().size(), 2u);
    EXPECT_TRUE(store.GetLoadedSystems().empty());
    // Needed before the unload below, which compares the wanted set with the loaded set;
    // uncommitted systems would not be dropped.
    store.CommitNewData();
    EXPECT_EQ(store.GetLoadedSystems().size(), 2u);
    EXPECT_TRUE(store.GetNewSystems().empty());

    SortedHash128Set wanted;
    wanted.Add(b);
    store.UnloadSystemsNotIn(wanted);
    EXPECT_EQ(store.FindSystemData(a), nullptr);
    ASSERT_NE(store.FindSystemData(b), nullptr);
    EXPECT_EQ(store.GetLoadedSystems().size(), 1u);
}

// The core file exists here, so the load fails only after the core was stored, which exercises the
// path that undoes the record.
TEST(GIDataStore, AMissingDirectionalityFileDropsTheWholeSystem)
{
    TestFolder folder;
    GIDataStore store;
    const Hash128 hash = MakeHash(3);
    SystemFiles files;
    files.directionality = false;
    WriteSystem(folder.Path(), hash, MakeHash(13), files);
    LogCapture log;
    EXPECT_TRUE(store.LoadInputWorkspaceFile(folder.Path().c_str(), hash));
    EXPECT_FALSE(store.LoadSystemCoreFiles(folder.Path().c_str(), hash));
    EXPECT_TRUE(log.Contains("Failed opening GI file: '" + std::string(GetGIFileName(hash, "rgb").c_str()) + "'."));
    // The input workspace loaded before went with the record.
    EXPECT_EQ(store.FindSystemData(hash), nullptr);
    EXPECT_EQ(store.GetSystemRecordCount(), 0u);
    EXPECT_TRUE(store.GetNewSystems().empty());
    // A later load starts a new record.
    EXPECT_TRUE(store.LoadVisibilityFile(folder.Path().c_str(), hash));
    ASSERT_NE(store.FindSystemData(hash), nullptr);
    EXPECT_EQ(store.FindSystemData(hash)->inputWorkspace, nullptr);
}

// Loads a complete probe set first, which shows that the later failure comes from the removed file
// and not from the test data.
TEST(GIDataStore, AProbeSetWithoutPositionsIsDropped)
{
    TestFolder folder;
    GIDataStore store;
    const Hash128 hash = MakeHash(4);
    WriteProbeSet(folder.Path(), hash, MakeHash(14), std::vector<float>(12, 1.0f));
    ASSERT_TRUE(store.LoadProbeSetFiles(folder.Path().c_str(), hash));
    EXPECT_EQ(store.FindProbeSetData(hash)->positions->positions.size(), 1u);
    store.UnloadProbeSetData(hash);

    // Removed only after the unload, so the second load starts without a record, reads the core
    // and then fails on the positions.
    std::remove(FilePath(folder.Path(), hash, "pos").c_str());
    LogCapture log;
    EXPECT_FALSE(store.LoadProbeSetFiles(folder.Path().c_str(), hash));
    EXPECT_EQ(store.FindProbeSetData(hash), nullptr);
    EXPECT_TRUE(store.GetNewProbeSets().empty());
}

// Checks that the workspaces appear only once all three inputs are loaded, and that their size
// follows the core's output size.
TEST(RadiosityData, AlbedoWorkspacesNeedTheWorkspaceTheCoreAndTheMaterialData)
{
    TestFolder folder;
    GIDataStore store;
    const Hash128 hash = MakeHash(5);
    SystemFiles files;
    // An output of 6 x 4 texels halves to the 3 x 2 albedo texels expected below.
    files.width = 6;
    files.height = 4;
    WriteSystem(folder.Path(), hash, MakeHash(15), files);
    ASSERT_TRUE(store.LoadInputWorkspaceFile(folder.Path().c_str(), hash));
    ASSERT_TRUE(store.LoadSystemCoreFiles(folder.Path().c_str(), hash));
    RadiosityData& data = *store.FindSystemData(hash);
    // No material data yet: nothing is made.
    EXPECT_EQ(data.GetAlbedoBuffer(), nullptr);
    EXPECT_EQ(data.albedoTextureData, nullptr);
    // Values no size can have, so the checks prove that both outputs were written. The size needs
    // only the core and therefore works before the material data is loaded.
    int width = -5, height = -5;
    EXPECT_TRUE(data.GetAlbedoTextureSize(width, height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);

    // Fills the same record, so the reference taken above stays valid. The first getter after it
    // makes all five workspaces.
    ASSERT_TRUE(store.LoadMaterialDataFile(folder.Path().c_str(), hash));
    ASSERT_NE(data.GetAlbedoTextureData(), nullptr);
    EXPECT_NE(data.GetEmissiveBuffer(), nullptr);
    EXPECT_NE(data.GetDynamicMaterialWorkspace(), nullptr);
    // The last of the 3 * 2 * 4 = 24 bytes, at index 23: the texels start zeroed to the end.
    EXPECT_EQ(data.albedoTextureData[3 * 2 * 4 - 1], 0);
    store.ReleaseAllAlbedoWorkspaces();
    EXPECT_EQ(data.albedoBuffer, nullptr);
    EXPECT_EQ(data.albedoTextureData, nullptr);

    // A record without a core must leave the caller's values alone.
    RadiosityData empty;
    width = height = 7;
    EXPECT_FALSE(empty.GetAlbedoTextureSize(width, height));
    EXPECT_EQ(width, 7);
}
} // namespace GIDataStoreTests
