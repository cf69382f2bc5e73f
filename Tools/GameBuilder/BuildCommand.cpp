#include "Tools/GameBuilder/BuildCommand.h"

#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

int FailBuild(FILE* err, const std::string& message)
{
    std::fprintf(err, "%s\n", message.c_str());
    return 1;
}

bool IsGameDataFolder(const fs::path& folder)
{
    std::error_code ignored;
    return fs::is_regular_file(folder / "globalgamemanagers", ignored) ||
           fs::is_regular_file(folder / "data.quelt3d", ignored);
}
} // namespace

int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, FILE* err)
{
    return RunBuildCommand(descriptionPath, outDir, archive, false, err);
}

int RunBuildCommand(const char* descriptionPath, const char* outDir, bool archive, bool meantToBeSeen, FILE* err)
{
    const fs::path out = fs::absolute(fs::path(outDir)).lexically_normal();
    if (out.empty() || out.filename().empty() || out.filename() == "." || out.filename() == "..")
        return FailBuild(err, std::string(outDir) + ": not a folder name to build into");
    const fs::path parent = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::error_code failure;
    const fs::file_status status = fs::symlink_status(out, failure);
    const bool exists = fs::exists(status);
    if (fs::is_symlink(status))
        return FailBuild(err, std::string(outDir) + ": is a symbolic link; the game is not built through it");
    if (exists && (!fs::is_directory(status) || (!fs::is_empty(out, failure) && !IsGameDataFolder(out))))
        return FailBuild(err, std::string(outDir) + ": exists and is not a game data folder; it is left alone");
    if (!fs::is_directory(parent, failure))
        return FailBuild(err, parent.string() + ": no such folder");

    // A new folder of our own beside the output, so that the final rename
    // stays on one file system.
    std::string pattern = (parent / ("." + out.filename().string() + ".building-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return FailBuild(err, parent.string() + ": can not create a folder to build in");
    const fs::path building = pattern;

    GameDescriptionOptions options;
    options.archive = archive;
    options.meantToBeSeen = meantToBeSeen;
    options.useManagedRuntime = CanRunManagedRuntimeInProcess();
    std::string error;
    std::error_code ignored;
    if (!WriteGameFromDescription(descriptionPath, building.c_str(), options, &error))
    {
        fs::remove_all(building, ignored);
        return FailBuild(err, error);
    }

    // The older game moves aside until the new one is in its place.
    fs::path previous;
    if (exists)
    {
        previous = building.string() + ".previous";
        fs::rename(out, previous, failure);
        if (failure)
        {
            fs::remove_all(building, ignored);
            return FailBuild(err, std::string(outDir) + ": can not be replaced: " + failure.message());
        }
    }
    fs::rename(building, out, failure);
    if (failure)
    {
        if (!previous.empty())
            fs::rename(previous, out, ignored);
        fs::remove_all(building, ignored);
        return FailBuild(err, std::string(outDir) + ": can not be written: " + failure.message());
    }
    if (!previous.empty())
        fs::remove_all(previous, ignored);
    return 0;
}
