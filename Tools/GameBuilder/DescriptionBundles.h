#pragma once
// The asset bundles of a game description ("bundles"): each names its file
// under the data folder's "StreamingAssets", lists its assets in the form of
// the description's "assets" (made by the same writers, kept out of the
// resource manager) and may name the other bundles it depends on; a scene
// bundle lists "scenes" instead, in the form of the description's scenes,
// each packed as the node "BuildPlayer-<name>" after the bundle's first node
// "BuildPlayer-<first scene>.sharedAssets" (the description builds their
// objects; see Scenes). Beside
// them goes the manifest bundle "StreamingAssets", whose asset
// "assetbundlemanifest" lists every bundle with its content hash and its
// dependencies. Bundle assets may refer to the description's assets and
// the built-in resources. Faults throw DescriptionError. Main thread.

#include <rapidjson/fwd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class BundleBuilder;
class DescriptionAssetTable;
class GameBuilder;

constexpr const char* kDescriptionBundleFolder = "StreamingAssets";
constexpr const char* kDescriptionManifestBundle = "StreamingAssets";
constexpr const char* kDescriptionManifestAsset = "assetbundlemanifest";

class DescriptionBundles
{
public:
    DescriptionBundles();
    ~DescriptionBundles();
    DescriptionBundles(const DescriptionBundles&) = delete;
    DescriptionBundles& operator=(const DescriptionBundles&) = delete;

    // Makes the bundles' assets in the builder; nothing when the
    // description has no "bundles".
    void Read(const rapidjson::Value& root, const std::filesystem::path& folder, GameBuilder& builder,
              const DescriptionAssetTable& table);
    bool Empty() const { return m_Bundles.empty(); }

    // A scene of a scene bundle: its description, where that stands, and the
    // file under which its objects are to be placed in the GameBuilder.
    struct Scene
    {
        std::string name;
        const rapidjson::Value* json;
        std::string path;
        std::string file;
    };
    const std::vector<Scene>& Scenes() const { return m_Scenes; }
    // Writes each bundle and the manifest bundle into the data folder's
    // "StreamingAssets" (made when missing); nothing is written through a
    // symbolic link. False with the reason.
    bool Write(const std::filesystem::path& dataFolder, std::string* error);

private:
    struct Bundle
    {
        std::string name;
        std::vector<std::string> dependencies;
        std::unique_ptr<BundleBuilder> builder;
    };

    void ReadScenes(const rapidjson::Value& scenes, const std::string& path, bool hasAssets, Bundle& bundle);

    GameBuilder* m_Builder = nullptr;
    std::vector<Bundle> m_Bundles;
    std::vector<Scene> m_Scenes;
};
