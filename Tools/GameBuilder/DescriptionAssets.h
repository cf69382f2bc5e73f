#pragma once
// The stand-alone assets of a game description ("assets"): each is made by
// the writer of its class, placed in "resources.assets" and listed by the
// resource manager under its name in lower case, so that the game loads it
// by path. Image files are found relative to the description's folder.
// An asset's fields may refer to the assets before it and to the built-in
// resources ({"asset": name}). Faults throw DescriptionError. Main thread.

#include <rapidjson/fwd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

class GameBuilder;
class Object;

constexpr const char* kDescriptionAssetsFile = "resources.assets";

// The game's assets by name: the description's, by their name in lower
// case, then the built-in resources placed, by their row's name.
class DescriptionAssetTable
{
public:
    explicit DescriptionAssetTable(std::vector<Object*> builtins) : m_Builtins(std::move(builtins)) {}
    void Add(const std::string& lowerCaseName, Object& asset) { m_Assets[lowerCaseName] = &asset; }
    // Null when no asset of the name is of the class.
    Object* Find(const std::string& name, int classID) const;
    // The description's own assets, in name order.
    std::vector<Object*> DescriptionAssets() const;

    // An instance of the game's script class, not placed (a controller's
    // state machine behaviours); a fault when the game has no such class.
    typedef std::function<Object&(const std::string& className, const std::string& path)> ScriptObjectMaker;
    void SetScriptObjectMaker(ScriptObjectMaker maker) { m_MakeScriptObject = std::move(maker); }
    Object& MakeScriptObject(const std::string& className, const std::string& path) const;

private:
    ScriptObjectMaker m_MakeScriptObject;
    std::map<std::string, Object*> m_Assets;
    std::vector<Object*> m_Builtins;
};

// One asset of the description's form (name, class and the class's keys),
// made by the writer of its class and named, not placed. A bundle's asset
// may not be streamed. Its name is handed back as the description gives it.
Object& WriteDescriptionAsset(const rapidjson::Value& json, const std::string& path,
                              const std::filesystem::path& folder, GameBuilder& builder,
                              const DescriptionAssetTable& table, bool inBundle, std::string& assetName);

// Does nothing when the description has no "assets".
void BuildDescriptionAssets(const rapidjson::Value& root, const std::filesystem::path& folder, GameBuilder& builder,
                            Object* resourceManager, DescriptionAssetTable& table);
