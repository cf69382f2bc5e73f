/*
 * Turns the description's "bundles" into bundle files in two stages that share m_Bundles. Read
 * checks the JSON, makes one BundleBuilder per bundle and fills it with assets, or, through
 * ReadScenes, with scene nodes whose objects the caller places later. Write then puts the files on
 * disk, hashes each one and lists them all in a manifest bundle written last. Faults in the
 * description throw from Read, while faults on disk come back from Write as false with a reason.
 * Names are compared in lower case, so keys into the lookup maps go through LowerAscii first.
 */
#include "Tools/GameBuilder/DescriptionBundles.h"

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/AssetBundle/AssetBundle.h"
#include "Runtime/Player/AssetBundleManifest.h"
#include "Tools/GameBuilder/BundleBuilder.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"

#include <rapidjson/document.h>

#include <map>
#include <set>

namespace
{
namespace fs = std::filesystem;

// A bundle is written as a file of its name: letters, digits, "_", "-" and
// "." (not first), so that no name reaches outside the folder.
bool IsBundleFileName(const std::string& name)
{
    // The leading dot check also refuses "." and "..", and a name of exactly 128 characters still
    // passes.
    if (name.empty() || name.size() > 128 || name[0] == '.')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
              c == '.'))
            return false;
    return true;
}

// Changes only A to Z and leaves other bytes as they are, so the result does not depend on the
// locale: 'Q' (81) becomes 81 - 65 + 97 = 113, 'q'.
std::string LowerAscii(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// The container keys are the asset names in lower case below "assets/", so
// that a bare name finds them as well as the whole path.
std::string AssetKey(const std::string& name)
{
    // "Notes/End" becomes "assets/notes/end".
    return "assets/" + LowerAscii(name);
}

// Returns true, with the reason, only when a link stands at the path. Where nothing stands yet the
// answer is false, so a first build goes on.
bool RefuseLink(const fs::path& path, std::string* error)
{
    std::error_code ec;
    // symlink_status looks at the link itself; status would follow it and report the target.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!ec && fs::is_symlink(status))
    {
        if (error)
            *error = path.string() + ": a symbolic link stands in the bundle's place";
        return true;
    }
    return false;
}

// Hashes the finished file as it stands on disk, so it must run after the bundle's builder has
// written it.
bool ContentHash(const fs::path& path, Hash128& hash, std::string* error)
{
    // The builder wrote the file just before: its size is its own.
    dynamic_array<uint8_t> bytes;
    // The limit is 2^32 bytes (4 GiB). The cast comes before the shift because shifting a 32-bit
    // int by 32 is undefined.
    if (ReadInputFile(path.c_str(), uint64_t(1) << 32, bytes) != kInputFileOK)
    {
        if (error)
            *error = path.string() + ": the written bundle can not be read back";
        return false;
    }
    // The hash starts from a default Hash128, the same start the game data test uses for its
    // expected value.
    hash = Hash128();
    SpookyHash128(bytes.data(), bytes.size(), hash);
    return true;
}
} // namespace

// Both are defined here because the header only declares BundleBuilder, and the unique_ptr in
// Bundle needs the complete type to delete it.
DescriptionBundles::DescriptionBundles() = default;
DescriptionBundles::~DescriptionBundles() = default;

// Works in two passes: the first makes the bundles, the second resolves the dependencies, so a
// bundle may name one that comes after it. A fault throws at once and leaves the bundles read
// before it in m_Bundles.
void DescriptionBundles::Read(const rapidjson::Value& root, const fs::path& folder, GameBuilder& builder,
                              const DescriptionAssetTable& table)
{
    // Kept for ReadScenes and Write, so the GameBuilder must outlive the call to Write.
    m_Builder = &builder;
    const rapidjson::Value* bundles = DescriptionMember(root, "bundles");
    if (bundles == nullptr)
        return;
    if (!bundles->IsArray())
        FailDescription("$.bundles", "expects an array of bundles");
    // names maps a lower-case bundle name to its JSON path. paths runs parallel to m_Bundles,
    // which must therefore be empty on entry: paths[i] is where m_Bundles[i] stands.
    std::map<std::string, std::string> names;
    std::vector<std::string> paths;
    for (rapidjson::SizeType i = 0; i < bundles->Size(); ++i)
    {
        const std::string path = DescriptionElementPath("$.bundles", i);
        const rapidjson::Value& json = (*bundles)[i];
        if (!json.IsObject())
            FailDescription(path, "expects an object (a bundle)");
        CheckKeys(json, path, {"name", "assets", "dependencies", "scenes"}, "a bundle");
        const rapidjson::Value* name = DescriptionMember(json, "name");
        if (name == nullptr)
            FailDescription(path, "the bundle has no \"name\"");
        Bundle bundle;
        bundle.name = NameText(*name, path + ".name", "bundle name");
        if (!IsBundleFileName(bundle.name))
            FailDescription(path + ".name", "a bundle name is a file name of letters, digits, \"_\", \"-\" and \".\" "
                                            "(not first), at most 128 of them");
        // File systems that ignore case would put two such bundles in one file.
        if (LowerAscii(bundle.name) == LowerAscii(kDescriptionManifestBundle))
            FailDescription(path + ".name", DescriptionQuoted(bundle.name) + " is the manifest bundle's name");
        // A failed emplace keeps the earlier entry, so the lookup in the message gives the first
        // bundle's path. For "a" followed by "A" both keys are "a", and the fault at
        // $.bundles[1].name points back to $.bundles[0].
        if (!names.emplace(LowerAscii(bundle.name), path).second)
            FailDescription(path + ".name", "duplicate bundle name " + DescriptionQuoted(bundle.name) + " (also " +
                                                names[LowerAscii(bundle.name)] + "; names compare without case)");
        const rapidjson::Value* assets = DescriptionMember(json, "assets");
        const rapidjson::Value* scenes = DescriptionMember(json, "scenes");
        // A scene bundle gets its builder in ReadScenes, because its first node is named after its
        // first scene. ReadScenes throws on an empty list or on "assets" beside it, so the builder
        // is set after either branch and the asset loop below runs for plain bundles only.
        if (scenes != nullptr)
            ReadScenes(*scenes, path, assets != nullptr, bundle);
        else
            bundle.builder =
                std::make_unique<BundleBuilder>(builder, bundle.name.c_str(), ("CAB-" + bundle.name).c_str());

        if (assets != nullptr && !assets->IsArray())
            FailDescription(path + ".assets", "expects an array of assets");
        std::map<std::string, std::string> assetNames;
        // The null test lets a bundle without "assets" through; it is made with nothing in it.
        for (rapidjson::SizeType a = 0; assets && a < assets->Size(); ++a)
        {
            const std::string assetPath = DescriptionElementPath(path + ".assets", a);
            std::string assetName;
            Object& asset = WriteDescriptionAsset((*assets)[a], assetPath, folder, builder, table, true, assetName);
            const std::string key = AssetKey(assetName);
            if (!assetNames.emplace(key, assetPath).second)
                FailDescription(assetPath + ".name", "duplicate asset name " + DescriptionQuoted(assetName) +
                                                         " in the bundle (also " + assetNames[key] +
                                                         "; names compare without case)");
            // The asset comes back made but not placed, so it is placed in this bundle's builder
            // here. It is then listed under its key with itself as the sole object of its list.
            bundle.builder->Place(asset);
            bundle.builder->AddAsset(key.c_str(), asset.GetInstanceID(), {asset.GetInstanceID()});
        }
        if (const rapidjson::Value* dependencies = DescriptionMember(json, "dependencies"))
        {
            if (!dependencies->IsArray())
                FailDescription(path + ".dependencies", "expects an array of bundle names");
            // Only the text is checked here; whether the bundle exists can be told once all names
            // are read.
            for (rapidjson::SizeType d = 0; d < dependencies->Size(); ++d)
                bundle.dependencies.push_back(
                    NameText((*dependencies)[d], DescriptionElementPath(path + ".dependencies", d), "bundle name"));
        }
        paths.push_back(path);
        m_Bundles.push_back(std::move(bundle));
    }
    // Dependencies name other bundles of the description, each once.
    for (size_t i = 0; i < m_Bundles.size(); ++i)
    {
        // Holds lower-case names and starts empty for each bundle, so "b" and "B" in one list
        // count as a repeat, while two bundles may both depend on "b".
        std::set<std::string> seen;
        for (size_t d = 0; d < m_Bundles[i].dependencies.size(); ++d)
        {
            const std::string& dependency = m_Bundles[i].dependencies[d];
            const std::string where = DescriptionElementPath(paths[i] + ".dependencies", d);
            auto it = names.find(LowerAscii(dependency));
            if (it == names.end())
                FailDescription(where, "no bundle of the description is named " + DescriptionQuoted(dependency));
            if (LowerAscii(dependency) == LowerAscii(m_Bundles[i].name))
                FailDescription(where, "a bundle does not depend on itself");
            if (!seen.insert(LowerAscii(dependency)).second)
                FailDescription(where, "the bundle " + DescriptionQuoted(dependency) + " is named twice");
            m_Bundles[i].builder->GetAssetBundle().AddDependency(dependency.c_str());
        }
    }
}

// Makes the bundle's builder and one node per scene, and records each scene in m_Scenes. The
// objects are not made here: the caller reads Scenes() and places them under the file given there.
void DescriptionBundles::ReadScenes(const rapidjson::Value& scenes, const std::string& path, bool hasAssets,
                                    Bundle& bundle)
{
    const std::string scenesPath = path + ".scenes";
    if (hasAssets)
        FailDescription(scenesPath, "a scene bundle holds scenes only (no \"assets\")");
    if (!scenes.IsArray() || scenes.Empty())
        FailDescription(scenesPath, "expects a non-empty array of scenes");
    for (rapidjson::SizeType i = 0; i < scenes.Size(); ++i)
    {
        const std::string scenePath = DescriptionElementPath(scenesPath, i);
        const rapidjson::Value& scene = scenes[i];
        if (!scene.IsObject())
            FailDescription(scenePath, "expects an object (a scene)");
        const rapidjson::Value* name = DescriptionMember(scene, "name");
        if (name == nullptr)
            FailDescription(scenePath, "the scene has no \"name\"");
        const std::string sceneName = PartName(*name, scenePath + ".name", "scene name");
        // The scene's node is a file name of the archive.
        if (!IsBundleFileName(sceneName))
            FailDescription(scenePath + ".name", "a scene name in a bundle is a file name of letters, digits, \"_\", "
                                                 "\"-\" and \".\" (not first), at most 128 of them");
        // m_Scenes holds the scenes of all bundles read so far, so a name must be unique across
        // bundles and not just within its own.
        for (const Scene& other : m_Scenes)
            if (other.name == sceneName)
                FailDescription(scenePath + ".name",
                                "duplicate scene name " + DescriptionQuoted(sceneName) + " (also " + other.path + ")");
        const std::string node = "BuildPlayer-" + sceneName;
        // True for the first scene only. With scenes "First" and "Second" the builder is made with
        // "BuildPlayer-First.sharedAssets", and the nodes "BuildPlayer-First" and
        // "BuildPlayer-Second" are added to it.
        if (!bundle.builder)
        {
            bundle.builder =
                std::make_unique<BundleBuilder>(*m_Builder, bundle.name.c_str(), (node + ".sharedAssets").c_str());
            bundle.builder->GetAssetBundle().SetIsStreamedSceneAssetBundle(true);
        }
        // The container lists the scenes by path; the player finds them by
        // the path's last part.
        bundle.builder->AddAsset(("Assets/Scenes/" + sceneName + ".quelt").c_str(), 0, {});
        bundle.builder->AddPlacedFile(node.c_str());
        // The entry points into the parsed JSON, so the document must stay alive and unchanged for
        // as long as Scenes() is used.
        m_Scenes.push_back({sceneName, &scene, scenePath, bundle.builder->GetPlayerPathOf(node.c_str()).c_str()});
    }
}

// Call after Read and after the scenes' objects have been placed. It stops at the first failure,
// and bundle files written before that stay on disk.
bool DescriptionBundles::Write(const fs::path& dataFolder, std::string* error)
{
    // Without bundles neither the folder nor a manifest is made.
    if (m_Bundles.empty())
        return true;
    const fs::path folder = dataFolder / kDescriptionBundleFolder;
    // Checked before the folder is made, since create_directories accepts a link to a directory.
    // The checks on single files below would not notice a linked parent.
    if (RefuseLink(folder, error))
        return false;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
    {
        if (error)
            *error = folder.string() + ": " + ec.message();
        return false;
    }

    // Maps each name to the number under which the manifest lists it. It is filled before the loop
    // that writes, so a dependency on a later bundle resolves: with "story" at 0 depending on
    // "art" at 1, story's set is {1}.
    std::map<std::string, int32_t> indices;
    for (size_t i = 0; i < m_Bundles.size(); ++i)
        indices[LowerAscii(m_Bundles[i].name)] = int32_t(i);
    AssetBundleManifest& manifest = m_Builder->CreateObject<AssetBundleManifest>();
    manifest.SetName("AssetBundleManifest");
    for (size_t i = 0; i < m_Bundles.size(); ++i)
    {
        const fs::path file = folder / m_Bundles[i].name;
        QueltStr reason;
        if (RefuseLink(file, error))
            return false;
        if (!m_Bundles[i].builder->Write(file.c_str(), {}, &reason))
        {
            if (error)
                *error = file.string() + ": " + reason.c_str();
            return false;
        }
        Hash128 hash;
        if (!ContentHash(file, hash, error))
            return false;
        AssetBundleManifest::IndexSet dependencies;
        // operator[] would add an unknown name as 0, but Read has already refused names that match
        // no bundle.
        for (const std::string& dependency : m_Bundles[i].dependencies)
            dependencies.push_back(indices[LowerAscii(dependency)]);
        manifest.AddAssetBundle(int32_t(i), m_Bundles[i].name.c_str(), hash, dependencies);
    }

    // Built last because the manifest needs the hash of each written file. Read refuses this name
    // for a bundle of the description, so the file can not replace one of them.
    BundleBuilder manifestBundle(*m_Builder, kDescriptionManifestBundle,
                                 (std::string("CAB-") + kDescriptionManifestBundle).c_str());
    manifestBundle.Place(manifest);
    // This key is already in lower case and, unlike those from AssetKey, has no "assets/" in
    // front.
    manifestBundle.AddAsset(kDescriptionManifestAsset, manifest.GetInstanceID(), {manifest.GetInstanceID()});
    const fs::path file = folder / kDescriptionManifestBundle;
    if (RefuseLink(file, error))
        return false;
    QueltStr reason;
    if (!manifestBundle.Write(file.c_str(), {}, &reason))
    {
        if (error)
            *error = file.string() + ": " + reason.c_str();
        return false;
    }
    return true;
}
