#include "Tools/GameBuilder/BuildCommand.h"

#include "Runtime/Player/BuiltinResourceManager.h"
#include "Tools/GameBuilder/ArchiveOutput.h"
#include "Runtime/Storage/Archive/ArchiveStorageHeader.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionBundles.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"
#include "Tools/GameBuilder/TextureWriter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

int FailBuild(FILE* err, const std::string& message)
{
    std::fprintf(err, "%s\n", message.c_str());
    return 1;
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// "<prefix><digits><suffix>"
bool IsNumbered(const std::string& name, const char* prefix, const char* suffix)
{
    const size_t p = std::strlen(prefix), s = std::strlen(suffix);
    return name.size() > p + s && name.compare(0, p, prefix) == 0 && name.compare(name.size() - s, s, suffix) == 0 &&
           IsDigits(name.substr(p, name.size() - p - s));
}

// The serialized files a build places in the data folder itself.
bool IsTopSerializedFile(const std::string& name)
{
    return name == GameBuilder::kGlobalManagersFile || name == GameBuilder::kGlobalManagersAssetsFile ||
           name == kDescriptionAssetsFile || IsNumbered(name, "level", "") ||
           IsNumbered(name, "sharedassets", ".assets");
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A serialized file of the build, or a resource file of any kind beside one.
bool IsSerializedOrResourceFile(const std::string& path, bool (*isSerialized)(const std::string&))
{
    for (int kind = 0; kind < GameBuilder::kResourceFileKindCount; ++kind)
    {
        const std::string suffix = GameBuilder::ResourceFileName("", GameBuilder::ResourceFileKind(kind));
        if (EndsWith(path, suffix) && isSerialized(path.substr(0, path.size() - suffix.size())))
            return true;
    }
    return isSerialized(path);
}

bool IsBuiltinResourceFile(const std::string& path)
{
    return path == BuiltinResourceManager::kDefaultResourcesFile || path == BuiltinResourceManager::kExtraResourcesFile;
}

// A data folder's paths as the scripting runtime files name them, without
// the folder.
std::string RuntimePath(const QueltStr& withEmptyFolder)
{
    return std::string(withEmptyFolder.c_str()).substr(1);
}

// The scenes' realtime GI files: "Assets/Scenes/GI/<scene>/<hh>/<32 hex
// digits starting hh>.<kind>", the folders down to them included.
bool IsBuiltGIEntry(const std::string& path, bool folder)
{
    static const char* const kRoots[] = {"Assets", "Assets/Scenes", "Assets/Scenes/GI"};
    static const char* const kKinds[] = {"iws.sse", "vis", "caw", "rsc.sse", "rgb", "ecm", "rpc.sse", "pos"};
    for (const char* root : kRoots)
        if (path == root)
            return folder;
    const std::string prefix = std::string(kRoots[2]) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    std::vector<std::string> parts;
    for (size_t at = prefix.size(); at <= path.size();)
    {
        const size_t slash = std::min(path.find('/', at), path.size());
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..")
            return false;
    const auto isHex = [](const std::string& text, size_t count)
    { return text.size() == count && text.find_first_not_of("0123456789abcdef") == std::string::npos; };
    if (parts.size() == 1)
        return folder;
    if (parts.size() == 2)
        return folder && isHex(parts[1], 2);
    if (parts.size() != 3 || folder || !isHex(parts[1], 2))
        return false;
    const std::string& name = parts[2];
    if (name.size() < 34 || name[32] != '.' || !isHex(name.substr(0, 32), 32) || name.compare(0, 2, parts[1]) != 0)
        return false;
    for (const char* kind : kKinds)
        if (name.compare(33, std::string::npos, kind) == 0)
            return true;
    return false;
}

// Whether the builder writes an entry of this kind at this path (relative,
// "/"-separated) of a data folder. The player's own log counts: the player
// writes it beside the files, and deletes it itself at every start.
bool IsBuiltEntry(const std::string& path, bool folder)
{
    const std::string managed = RuntimePath(ManagedFolder(""));
    const std::string library = RuntimePath(ScriptingRuntimeLibraryPath(""));
    const std::string config = RuntimePath(ScriptingRuntimeConfigFolder(""));
    const std::string resources = fs::path(BuiltinResourceManager::kDefaultResourcesFile).parent_path().string();
    if (IsBuiltGIEntry(path, folder))
        return true;
    if (folder)
    {
        for (fs::path p = fs::path(config); !p.empty(); p = p.parent_path())
            if (path == p.string())
                return true;
        if (path == managed || path == resources || path == kDescriptionBundleFolder)
            return true;
    }
    else
    {
        if (path.find('/') == std::string::npos && (IsSerializedOrResourceFile(path, &IsTopSerializedFile) ||
                                                    path == kDataArchiveFileName || path == "output_log.txt"))
            return true;
        if (IsSerializedOrResourceFile(path, &IsBuiltinResourceFile))
            return true;
        if (path == library || path == managed + "/mscorlib.dll" || path == managed + "/QueltEngine.dll" ||
            path == managed + "/" + kDescriptionScriptAssembly)
            return true;
        for (const char* assembly : kFrameworkAssemblies)
            if (path == managed + "/" + assembly)
                return true;
    }
    // The runtime's configuration is a copy of the build's: only what that
    // holds, of the same kind.
    if (path.compare(0, config.size() + 1, config + "/") == 0)
    {
        struct stat st;
        const std::string source = std::string(QUELT_BUILT_MONO_ETC_DIR) + path.substr(config.size());
        return lstat(source.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    }
    return false;
}

// A bundle the builder wrote: a file of "StreamingAssets" (not below it)
// that begins with the archive signature. Read through the listing's folder
// without following a link.
bool IsBuiltBundle(int folder, const std::string& name, const std::string& path)
{
    const std::string prefix = std::string(kDescriptionBundleFolder) + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.find('/', prefix.size()) != std::string::npos)
        return false;
    const int file = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    char head[8] = {};
    const ssize_t got = read(file, head, sizeof(head));
    close(file);
    return got == ssize_t(std::strlen(kArchiveSignatureFS) + 1) && std::memcmp(head, kArchiveSignatureFS, got) == 0;
}

// The first entry below the opened folder that the builder does not write,
// looked at with lstat and never through a link; empty when there is none.
// The folder's descriptor is closed.
std::string FindEntryNotBuilt(int folder, const std::string& prefix)
{
    DIR* listing = fdopendir(folder);
    if (listing == nullptr)
    {
        close(folder);
        return prefix.empty() ? std::string(".") : prefix;
    }
    std::string found;
    errno = 0;
    while (found.empty())
    {
        const dirent* entry = readdir(listing);
        if (entry == nullptr)
        {
            if (errno != 0)
                found = prefix.empty() ? std::string(".") : prefix;
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string path = prefix.empty() ? name : prefix + "/" + name;
        struct stat st;
        if (fstatat(dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            found = path;
        else if (S_ISREG(st.st_mode))
        {
            if (!IsBuiltEntry(path, false) && !IsBuiltBundle(dirfd(listing), name, path))
                found = path;
        }
        else if (!S_ISDIR(st.st_mode) || !IsBuiltEntry(path, true))
            found = path;
        else
        {
            const int child = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            found = child < 0 ? path : FindEntryNotBuilt(child, path);
        }
        errno = 0;
    }
    closedir(listing);
    return found;
}

bool SameFile(const fs::path& a, const char* b)
{
    struct stat first, second;
    return b != nullptr && *b != 0 && stat(a.c_str(), &first) == 0 && stat(b, &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool IsHomeOrRoot(const fs::path& folder)
{
    const passwd* user = getpwuid(getuid());
    return SameFile(folder, "/") || SameFile(folder, std::getenv("HOME")) ||
           (user != nullptr && SameFile(folder, user->pw_dir));
}

// The hidden folders a build works in beside the output:
// ".<name>.building-<process>-XXXXXX", and the older game moved aside as
// that with ".previous". The process names the build they belong to.
std::string BuildingFolderPrefix(const fs::path& out)
{
    return "." + out.filename().string() + ".building-";
}

// Removes the hidden folders of builds of this output whose process is gone:
// a build that was killed or crashed leaves its folder behind.
void RemoveStaleBuildingFolders(const fs::path& parent, const fs::path& out)
{
    const std::string prefix = BuildingFolderPrefix(out);
    std::error_code failure;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(parent, failure), end; !failure && it != end; it.increment(failure))
    {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == std::string::npos || dash > 9 || !IsDigits(rest.substr(0, dash)))
            continue;
        const std::string tail = rest.substr(dash + 1);
        if (tail.size() != 6 && !(tail.size() == 6 + std::strlen(".previous") && EndsWith(tail, ".previous")))
            continue;
        const pid_t pid = pid_t(std::atol(rest.substr(0, dash).c_str()));
        if (pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st;
        if (lstat(it->path().c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid())
            stale.push_back(it->path());
    }
    for (const fs::path& folder : stale)
        fs::remove_all(folder, failure);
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
    struct stat st;
    const bool exists = lstat(out.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode))
        return FailBuild(err, std::string(outDir) + ": is a symbolic link; the game is not built through it");
    if (exists && IsHomeOrRoot(out))
        return FailBuild(err, std::string(outDir) + ": is the home folder or the root; it is left alone");
    if (exists)
    {
        const int folder =
            S_ISDIR(st.st_mode) ? open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        const std::string foreign = folder < 0 ? std::string(".") : FindEntryNotBuilt(folder, "");
        if (!foreign.empty())
            return FailBuild(err, std::string(outDir) + ": exists and is not a game data folder; it is left alone" +
                                      (foreign == "."
                                           ? std::string()
                                           : " (it holds \"" + foreign + "\", which the builder does not write)"));
    }
    std::error_code failure;
    // The folders above the output are made as "mkdir -p" makes them, and
    // removed again (when still empty) if the build fails.
    std::vector<fs::path> madeFolders;
    for (fs::path p = parent; !p.empty() && !fs::exists(fs::symlink_status(p, failure)); p = p.parent_path())
        madeFolders.push_back(p);
    const auto failMade = [&](const std::string& message)
    {
        std::error_code ignoredRemoval;
        for (const fs::path& made : madeFolders)
            fs::remove(made, ignoredRemoval);
        return FailBuild(err, message);
    };
    if (!madeFolders.empty())
    {
        fs::create_directories(parent, failure);
        if (failure)
            return failMade(parent.string() + ": can not be made: " + failure.message());
    }
    if (!fs::is_directory(parent, failure))
        return FailBuild(err, parent.string() + ": is no folder");
    RemoveStaleBuildingFolders(parent, out);

    // A new folder of our own beside the output, so that the final rename
    // stays on one file system.
    std::string pattern = (parent / (BuildingFolderPrefix(out) + std::to_string(getpid()) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr)
        return failMade(parent.string() + ": can not create a folder to build in");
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
        return failMade(error);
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
