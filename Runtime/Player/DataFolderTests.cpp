/*
 * Runs the data folder search and the Mono folder choice against real folders on disk and compares
 * the returned paths as strings. The search test is driven by a table: a row lists what to create
 * and which folder should win. The executable itself is never created, so the search has to work
 * from its path alone.
 */
#include "Runtime/Player/DataFolder.h"

#include "Runtime/Storage/FileSystem/TestFolderForTests.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
// Makes one level only: mkdir fails when the parent is missing, so a nested folder has to come
// after its parent in a case's list.
void MakeFolder(const std::string& path)
{
    mkdir(path.c_str(), 0755);
}
void MakeFile(const std::string& path)
{
    // The temporary stream closes at the end of the statement, so the file is written before the
    // search runs.
    std::ofstream(path) << "x";
}

struct SearchCase
{
    const char* name;
    std::vector<std::string> folders; // made in order
    std::vector<std::string> files;
    const char* expected; // relative to the test folder, "" for none
};

TEST(DataFolder, SearchOrderAndWhatCountsAsADataFolder)
{
    const SearchCase cases[] = {
        {"beside the executable, named after it", {"Game_Data"}, {"Game_Data/globalgamemanagers"}, "Game_Data"},
        {"the named folder wins over Data",
         {"Game_Data", "Data"},
         {"Game_Data/globalgamemanagers", "Data/globalgamemanagers"},
         "Game_Data"},
        {"packed data alone is enough", {"Game_Data"}, {"Game_Data/data.quelt3d"}, "Game_Data"},
        {"an empty named folder does not stop the search", {"Game_Data", "Data"}, {"Data/globalgamemanagers"}, "Data"},
        {"DataSource before Data",
         {"DataSource", "Data"},
         {"DataSource/globalgamemanagers", "Data/globalgamemanagers"},
         "DataSource"},
        {"a renamed executable falls through", {"Other_Data"}, {"Other_Data/globalgamemanagers"}, ""},
        {"a folder of the file's name is not a file", {"Game_Data", "Game_Data/globalgamemanagers"}, {}, ""},
    };
    for (const SearchCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        for (const std::string& f : c.folders)
            MakeFolder(folder / f);
        for (const std::string& f : c.files)
            MakeFile(folder / f);
        const QueltStr found = FindDataFolderBeside(QueltStr((folder / "Game.exe").c_str()));
        // An empty expectation must stay empty, since joining it to the test folder would give a
        // path where the search returns an empty string.
        const std::string expected = c.expected[0] ? folder / c.expected : std::string();
        EXPECT_EQ(std::string(found.c_str()), expected);
    }
}

TEST(DataFolder, RuntimeFolderPrefersTheWiderArchitecture)
{
    TestFolder folder;
    const std::string data = folder / "Game_Data";
    MakeFolder(data);
    // With no Mono folder on disk the plain path still comes back. Further down, x86_64 wins
    // although x86 is still there.
    EXPECT_EQ(std::string(FindMonoRuntimeFolderIn(data.c_str()).c_str()), data + "/Mono");
    MakeFolder(data + "/Mono");
    MakeFolder(data + "/Mono/x86");
    EXPECT_EQ(std::string(FindMonoRuntimeFolderIn(data.c_str()).c_str()), data + "/Mono/x86");
    MakeFolder(data + "/Mono/x86_64");
    EXPECT_EQ(std::string(FindMonoRuntimeFolderIn(data.c_str()).c_str()), data + "/Mono/x86_64");
}

} // namespace
