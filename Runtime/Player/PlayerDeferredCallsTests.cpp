// The calls that the player loop and the start-up leave out because the
// module that provides them is not built yet, one row each. A row fails as
// soon as its module lands (its folder appears, or a header declares the
// call), so that the call is wired and the row removed, never forgotten.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

struct DeferredCall
{
    const char* where;  // the step that leaves the call out
    const char* call;   // what it would call
    const char* module; // who provides it
    // The module exists once this folder does (relative to the sources)...
    const char* moduleFolder;
    // ...or once a header below searchFolder declares this name.
    const char* declaredName;
    const char* searchFolder;
};

// Empty while every module the player calls exists; a new row goes here.
const std::vector<DeferredCall> kDeferredCalls = {};

std::string ReadHeaderText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

bool IsIdentifierCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The first header below the folder that names the identifier as a whole
// word; empty when none does. The headers are read once per folder.
std::string FindDeclaringHeader(const fs::path& folder, const std::string& name)
{
    static std::map<std::string, std::vector<std::pair<std::string, std::string>>> headersByFolder;
    auto& headers = headersByFolder[folder.string()];
    if (headers.empty())
    {
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->is_regular_file() && it->path().extension() == ".h")
                headers.emplace_back(it->path().string(), ReadHeaderText(it->path()));
    }
    for (const auto& [path, text] : headers)
    {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        {
            const size_t after = at + name.size();
            if ((at == 0 || !IsIdentifierCharacter(text[at - 1])) &&
                (after == text.size() || !IsIdentifierCharacter(text[after])))
                return path;
        }
    }
    return std::string();
}

const fs::path kDeferredCallSources = QUELT_SOURCE_DIR;
} // namespace

TEST(PlayerDeferredCalls, NoDeferredCallHasItsModuleYet)
{
    ASSERT_TRUE(fs::is_directory(kDeferredCallSources / "Runtime/Player")) << kDeferredCallSources;
    for (const DeferredCall& row : kDeferredCalls)
    {
        SCOPED_TRACE(std::string(row.where) + ": " + row.call);
        ASSERT_TRUE(row.moduleFolder != nullptr || row.declaredName != nullptr);
        if (row.moduleFolder != nullptr)
        {
            EXPECT_FALSE(fs::exists(kDeferredCallSources / row.moduleFolder))
                << "the " << row.module << " module exists now (" << row.moduleFolder << "): call " << row.call
                << " from " << row.where << " and remove this row";
        }
        if (row.declaredName != nullptr)
        {
            const std::string header = FindDeclaringHeader(kDeferredCallSources / row.searchFolder, row.declaredName);
            EXPECT_TRUE(header.empty()) << header << " declares " << row.declaredName << ": call " << row.call
                                        << " from " << row.where << " and remove this row";
        }
    }
}

// The search would see a call that is wired: names the player does call are
// found in their headers.
TEST(PlayerDeferredCalls, TheSearchFindsDeclaredCalls)
{
    for (const char* name : {"DrawSoftwareCursor", "CheckGPUSupported", "SetupScreenFromPreferences"})
        EXPECT_FALSE(FindDeclaringHeader(kDeferredCallSources / "Runtime", name).empty()) << name;
    EXPECT_TRUE(FindDeclaringHeader(kDeferredCallSources / "Runtime", "DrawSoftwareCursorX").empty());
}
