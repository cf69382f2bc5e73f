#pragma once
// A game-data test of described assets: builds a one-scene game whose
// description holds the given "assets" array into the test's folder, and
// reads its assets back from the written assets file.

#include "Runtime/Serialization/PersistentManager.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/GameDataTestFixture.h"
#include "Tools/GameBuilder/GameDescription.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

class DescribedAssetsTest : public GameDataTest
{
protected:
    // Builds the game into "Game"; the fault, or "".
    std::string Build(const std::string& assets)
    {
        const std::string description = m_Folder / "Game.json";
        std::ofstream(description) << R"({"scenes": [{"name": "Main"}], "assets": )" << assets << "}";
        GameBuilder builder;
        std::unique_ptr<ScriptClassCatalog> scripts = CreateScriptClassCatalogByName(kDescriptionScriptAssembly);
        std::string error;
        if (!BuildGameFromDescription(description.c_str(), builder, *scripts, &error))
            return error;
        QueltStr written;
        if (!builder.WriteDataFolder((m_Folder / "Game").c_str(), &written))
            return written.c_str();
        return "";
    }
    // The asset of that local identifier in the written assets file, or null.
    template <class T> T* Load(int64_t localIdentifier)
    {
        PersistentManager& manager = GetPlayerPersistentManager();
        const QueltStr path((m_Folder / (std::string("Game/") + kDescriptionAssetsFile)).c_str());
        return dynamic_cast<T*>(manager.ReadObject(manager.LookupInstanceID(path, localIdentifier)));
    }
};
