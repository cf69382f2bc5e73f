#pragma once
// Tests: a game built from a description text into a test folder's "Data"
// folder, as the builder program would build it. Main thread.

#include "Runtime/Storage/FileSystem/TestFolderForTests.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <fstream>
#include <memory>
#include <string>

// False with the builder's fault in `error` when the game cannot be built
// or written.
inline bool BuildDescribedGame(const TestFolder& folder, const std::string& description, std::string& error)
{
    const std::string path = folder / "game.json";
    std::ofstream(path) << description;
    GameBuilder builder;
    std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName("Assembly-CSharp");
    if (!BuildGameFromDescription(path.c_str(), builder, *scripts, &error))
        return false;
    QueltStr written;
    const bool ok = builder.WriteDataFolder((folder / "Data").c_str(), &written);
    error = written.c_str();
    return ok;
}
