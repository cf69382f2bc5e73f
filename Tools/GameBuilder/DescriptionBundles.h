#pragma once
// The asset bundles of a game description ("bundles"): each names its file
// under the data folder's "StreamingAssets", lists its assets in the form of
// the description's "assets" (made by the same writers, kept out of the
// resource manager) and may name the other bundles it depends on. Beside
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

    GameBuilder* m_Builder = nullptr;
    std::vector<Bundle> m_Bundles;
};
