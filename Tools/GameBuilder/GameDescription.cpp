/*
 * Turns a JSON description of a game into stored game data, written as loose files or packed in an
 * archive. The text is bounded, parsed and walked by one reader, which fills a GameBuilder and
 * keeps what later steps look up: the global managers, the asset table, the script assets and the
 * user tag count. Managers and built-in resources come first, then assets, bundles and prefabs,
 * then settings, then scenes, since later steps refer by name to what earlier ones made. A fault
 * in the description ends the walk as a DescriptionError, which the two build functions return as
 * false with a message.
 */
#include "Tools/GameBuilder/GameDescription.h"

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SceneSettings.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManagerAssemblyNames.h"
#include "Runtime/Mono/MonoScript.h"
#include "Tools/GameBuilder/GUISkinAsset.h"
#include "Runtime/Objects/Behaviours/TagManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/GraphicsSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ResourceManager.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMesh.h"
#include "Tools/GameBuilder/ArchiveOutput.h"
#include "Tools/GameBuilder/BuiltinResourceFiles.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Tools/GameBuilder/DescriptionAssets.h"
#include "Tools/GameBuilder/DescriptionBundles.h"
#include "Tools/GameBuilder/DescriptionError.h"
#include "Tools/GameBuilder/DescriptionFiles.h"
#include "Tools/GameBuilder/DescriptionValues.h"
#include "Tools/GameBuilder/GameBuilder.h"
#include "Tools/GameBuilder/InputFile.h"
#include "Tools/GameBuilder/JsonFieldTransfer.h"
#include "Tools/GameBuilder/NavMeshBake.h"
#include "Tools/GameBuilder/NavMeshWriter.h"
#include "Tools/GameBuilder/GIDescription.h"
#include "Tools/GameBuilder/OcclusionDataWriter.h"
#include "Tools/GameBuilder/ScriptAssemblyCompiler.h"
#include "Tools/GameBuilder/ScriptClassCatalog.h"
#include "Tools/GameBuilder/ScriptingRuntimeFiles.h"
#include "Tools/GameBuilder/SceneManagersWriter.h"
#include "Tools/GameBuilder/ShaderWriter.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A description is outside input: its size and nesting are bounded before
// it is parsed.
constexpr uint64_t kMaxDescriptionBytes = uint64_t(16) << 20;
constexpr int kMaxDescriptionNesting = 64;

// Scans the raw bytes once, counting open brackets outside strings, so that a description nested
// too deeply is refused before the parser sees it. It does not judge whether brackets match or
// strings end; the parser reports those. The scan needs no decoding, because quotes, backslashes
// and brackets are single ASCII bytes that do not occur inside a multi-byte UTF-8 character.
void CheckNesting(const uint8_t* text, size_t size)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const uint8_t c = text[i];
        if (inString)
        {
            // The byte after a backslash is skipped whatever it is, so an escaped quote does not
            // end the string. In "a\"[b" the bracket is still text and leaves the depth alone.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // The depth is raised before the test, so 64 open levels pass and the bracket that
            // opens the 65th is refused.
            if (++depth > kMaxDescriptionNesting)
                FailDescription("$", "the description nests deeper than " + std::to_string(kMaxDescriptionNesting) +
                                         " levels (at byte " + std::to_string(i) + ")");
        }
        else if (c == ']' || c == '}')
            --depth;
    }
}

// Fills the document from the file or fails with the reason. The file's bytes are local to this
// call, which works because the parse is not in situ: the document keeps its own copies of the
// strings.
void ParseDescription(const char* path, rapidjson::Document& document)
{
    dynamic_array<uint8_t> bytes;
    // The failing cases have no break: they rely on FailDescription not returning, as do the
    // checks in the rest of the code, which go straight on to use the value they tested.
    switch (ReadInputFile(path, kMaxDescriptionBytes, bytes))
    {
    case kInputFileOK:
        break;
    case kInputFileMissing:
        FailDescription(path, "no such file");
    case kInputFileNotRegular:
        FailDescription(path, "not a regular file");
    case kInputFileTooLarge:
        FailDescription(path, "larger than " + std::to_string(kMaxDescriptionBytes) + " bytes");
    case kInputFileUnreadable:
        FailDescription(path, "can not be read");
    }
    CheckNesting(bytes.data(), bytes.size());
    // Iterative: the parser's own stack does not grow with the nesting.
    document.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
        reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The offset counts bytes from the start of the file, as in the nesting check, so both
    // messages point to a place in the same way.
    if (document.HasParseError())
        FailDescription("$", std::string("not valid JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                                 " (at byte " + std::to_string(document.GetErrorOffset()) + ")");
}

// Reads a fixed-length vector such as a position or a quaternion. Both the length and each element
// are checked, and the failure names the whole array or the single element; "what" lists the
// expected parts for the message.
template <size_t N>
std::array<float, N> Numbers(const rapidjson::Value& value, const std::string& path, const char* what)
{
    if (!value.IsArray() || value.Size() != N)
        FailDescription(path, "expects an array of " + std::to_string(N) + " numbers (" + what + ")");
    std::array<float, N> numbers{};
    for (size_t i = 0; i < N; ++i)
    {
        const rapidjson::Value& element = value[rapidjson::SizeType(i)];
        if (!element.IsNumber())
            FailDescription(DescriptionElementPath(path, i), std::string("expects a number (") + what + ")");
        const double number = element.GetDouble();
        // JSON numbers are doubles here, and a value beyond the float range can not be narrowed
        // meaningfully: 1e39 is refused because FLT_MAX is about 3.4e38. The negated comparison
        // also refuses a NaN, which would slip through a plain "greater than" test.
        if (!(std::fabs(number) <= double(FLT_MAX)))
            FailDescription(DescriptionElementPath(path, i), "is out of range for float");
        numbers[i] = float(number);
    }
    return numbers;
}

// One described game object between reading and building. ReadObjects fills in everything but the
// game object, which BuildObjects sets once the parent exists. The JSON pointer leads into the
// parsed document, so the document has to outlive the entry.
struct ObjectEntry
{
    const rapidjson::Value* json = nullptr;
    std::string path;
    std::string name;
    // The parent's whole name path as the description gives it, empty for a root.
    std::string parent;
    // The parent's path, a slash and the own name: "World/Tower" and "Flag" give
    // "World/Tower/Flag". It is unique within one scene or prefab and is the key by which fields
    // and children refer to the object.
    std::string namePath;
    // The number of slashes in the name path: 0 for "World", 2 for "World/Tower/Flag". A child's
    // path adds at least one slash to its parent's, so sorting by depth puts parents first.
    size_t depth = 0;
    Quelt::GameObject* gameObject = nullptr;
};

// A component that has been made but whose fields are still to be set. Either the object or the
// behaviour is set, not both, and that choice decides whether the script catalog or the engine's
// field transfer applies the fields.
struct ComponentEntry
{
    Object* object = nullptr; // null for a script
    MonoBehaviour* behaviour = nullptr;
    ScriptClassName script;
    // Null when the description gives no fields; the component then keeps the values it was
    // created with.
    const rapidjson::Value* fields = nullptr;
    std::string path;
};

// Walks one parsed description and builds it into one GameBuilder. Build is meant to run once per
// reader, since it creates the global managers and starts the scene list; WriteBundles comes after
// it, because it writes what Build read. A failure part way leaves the builder partly filled, so
// the builder is not to be written after one.
class DescriptionReader
{
public:
    // Keeps references only: the document, the builder and the catalog must all outlive the
    // reader.
    DescriptionReader(const rapidjson::Value& root, GameBuilder& builder, ScriptClassCatalog& scripts)
        : m_Root(root), m_Builder(builder), m_Scripts(scripts)
    {
    }

    // The scripts, read from inside the description's folder: their paths
    // as the description gives them, and their texts.
    static std::vector<ScriptSource> ReadScripts(const rapidjson::Value& root, const fs::path& folder)
    {
        // Static because it has to run before a reader can exist: the reader needs a script
        // catalog, and the catalog may be loaded from the assembly compiled from these sources. A
        // root that is not an object simply gives no scripts here; Build checks the root's keys
        // later.
        std::vector<ScriptSource> sources;
        const rapidjson::Value* scripts = root.IsObject() ? DescriptionMember(root, "scripts") : nullptr;
        if (scripts == nullptr)
            return sources;
        if (!scripts->IsArray())
            FailDescription("$.scripts", "expects an array of paths of C# source files");
        for (rapidjson::SizeType i = 0; i < scripts->Size(); ++i)
        {
            const std::string path = DescriptionElementPath("$.scripts", i);
            ScriptSource source;
            source.path = NameText((*scripts)[i], path, "script path");
            if (source.path.empty())
                FailDescription(path, "a script path may not be empty");
            dynamic_array<uint8_t> bytes;
            std::string fault;
            // Each script is held to the same 16 MiB limit as the description itself, and the
            // reader's own fault text is passed on under the path of the list element, such as the
            // second entry of "$.scripts".
            if (!ReadFileInsideFolder(folder.string(), source.path, kMaxDescriptionBytes, bytes, &fault))
                FailDescription(path, fault);
            source.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            sources.push_back(std::move(source));
        }
        return sources;
    }

    // Makes the whole game in the builder without writing a file. The steps are ordered by what
    // they look up: a step moved ahead of the one that makes its objects would not find them by
    // name, or would find a manager still holding its defaults.
    void Build(bool hasScripts, const fs::path& folder)
    {
        m_HasScripts = hasScripts;
        // Keys are checked against a fixed list here and in each nested object below, so a new
        // setting has to be added to the matching list as well as to the code that reads it.
        CheckKeys(m_Root, "$", {"scenes", "scripts", "settings", "assets", "bundles", "prefabs"}, "the description");
        const rapidjson::Value* scenes = DescriptionMember(m_Root, "scenes");
        if (scenes == nullptr)
            FailDescription("$", "the description lists no scenes (\"scenes\")");
        if (!scenes->IsArray() || scenes->Empty())
            FailDescription("$.scenes", "expects a non-empty array of scenes");

        // The list is indexed by the ManagerContext slots. An entry may be null where the player
        // has no such manager, so each use tests it: optional work is skipped, while something the
        // description asked for by name fails.
        m_Managers = m_Builder.CreateGlobalManagers();
        if (hasScripts)
            if (Object* scripting = m_Managers[ManagerContext::kMonoManager])
                SetScriptingManagerAssemblyNames(*scripting, {"QueltEngine.dll", "", kDescriptionScriptAssembly});
        m_Builder.GetPreloadData(GameBuilder::kGlobalManagersAssetsFile);
        const std::vector<Object*> builtins = PlaceBuiltinResourceFiles(m_Builder);
        if (hasScripts)
            DressBuiltinGUISkin(builtins, m_Scripts);
        if (Object* mapper = m_Managers[ManagerContext::kScriptMapper])
            AddShadersToNameMap(*static_cast<ScriptMapper*>(mapper), builtins);
        // The table starts with the built-in resources, so that described fields can name them as
        // well as the description's own assets, which are added next.
        m_Assets = std::make_unique<DescriptionAssetTable>(builtins);
        // The maker runs while assets are being built and captures this reader, which owns the
        // table that holds it. Without scripts no maker is set, as there would be no class to
        // make.
        if (hasScripts)
            m_Assets->SetScriptObjectMaker(
                [this](const std::string& className, const std::string& path) -> Object&
                {
                    // State machine behaviours are scriptable objects: any
                    // class a script instance can have.
                    ScriptClassName script;
                    // A class matches by its bare name or with its namespace: "Patrol" and
                    // "AI.Patrol" both find the class Patrol in the namespace AI. When two
                    // namespaces share a bare name, the first in the catalog's order is taken, so
                    // the full name is the way to tell them apart.
                    bool found = false;
                    for (const ScriptClassName& candidate : m_Scripts.AllScriptClasses())
                        if (!found && (candidate.className == className ||
                                       candidate.nameSpace + "." + candidate.className == className))
                        {
                            script = candidate;
                            found = true;
                        }
                    if (!found)
                        FailDescription(path, "the game has no script class " + DescriptionQuoted(className));
                    MonoScript& asset = ScriptAssetFor(script);
                    MonoBehaviour& behaviour = m_Builder.CreateObject<MonoBehaviour>();
                    behaviour.SetScript(PPtr<MonoScript>(asset.GetInstanceID()));
                    m_Scripts.CreateInstance(behaviour, script, path);
                    return behaviour;
                });
        // Assets come first, because bundles and prefabs look them up in the table. Shaders are
        // added to the name map only after that, once the description's own exist.
        BuildDescriptionAssets(m_Root, folder, m_Builder, m_Managers[ManagerContext::kResourceManager], *m_Assets);
        m_Bundles.Read(m_Root, folder, m_Builder, *m_Assets);
        BuildPrefabs();
        // The game's own shaders are found by name too (Shader.Find).
        if (Object* mapper = m_Managers[ManagerContext::kScriptMapper])
            AddShadersToNameMap(*static_cast<ScriptMapper*>(mapper), m_Assets->DescriptionAssets());

        // The scenes are first only checked and listed; their objects are built further down,
        // after the settings. Scene i of this list becomes scene file i, so the build list and the
        // files have to follow the same order.
        std::vector<QueltStr> scenePaths;
        std::map<std::string, std::string> sceneNames;
        for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
        {
            const std::string path = DescriptionElementPath("$.scenes", i);
            const rapidjson::Value& scene = (*scenes)[i];
            CheckKeys(scene, path, {"name", "objects", "settings"}, "a scene");
            const rapidjson::Value* name = DescriptionMember(scene, "name");
            if (name == nullptr)
                FailDescription(path, "the scene has no \"name\"");
            const std::string sceneName = PartName(*name, path + ".name", "scene name");
            // A failed emplace leaves the first entry in place, so the lookup in the message gives
            // the path of the scene that took the name first.
            if (!sceneNames.emplace(sceneName, path).second)
                FailDescription(path + ".name", "duplicate scene name " + DescriptionQuoted(sceneName) + " (also " +
                                                    sceneNames[sceneName] + ")");
            // A scene named "Main" is listed as "Assets/Scenes/Main.quelt". The path is only a
            // name for the player; the scene's data goes into the file named by its index.
            scenePaths.push_back(QueltStr(("Assets/Scenes/" + sceneName + ".quelt").c_str()));
        }
        if (Object* settings = m_Managers[ManagerContext::kBuildSettings])
        {
            BuildSettings& build = *static_cast<BuildSettings*>(settings);
            build.SetScenes(scenePaths);
            // The player asks the scripts for mouse messages each frame only
            // when one of them takes such a message; the description may
            // say otherwise.
            build.SetUsesOnMouseEvents(hasScripts && m_Scripts.SomeBehaviourHasMethod(
                                                         {"OnMouseEnter", "OnMouseOver", "OnMouseExit", "OnMouseDown",
                                                          "OnMouseDrag", "OnMouseUp", "OnMouseUpAsButton"}));
        }
        // Settings are applied after the scene list and the mouse-event flag, so that a described
        // "build" setting can override the flag. They also come before the deferred defaults,
        // which fill only the shaders the description left null.
        ApplySettings();
        DefaultDeferredShaders();

        // Scenes are built last, when the assets, prefabs, tags and settings that their objects
        // may name are in place.
        for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
        {
            m_Builder.GetPreloadData(GameBuilder::SharedAssetsFileName(int(i)).c_str());
            BuildScene(GameBuilder::SceneFileName(int(i)), (*scenes)[i], DescriptionElementPath("$.scenes", i));
        }
        // A scene of a bundle is loaded by its name, which only one scene has.
        for (const DescriptionBundles::Scene& scene : m_Bundles.Scenes())
        {
            // The build list's names are complete by now, so a bundle scene is compared with all
            // of them, wherever its bundle stands in the description.
            if (sceneNames.count(scene.name))
                FailDescription(scene.path + ".name", "duplicate scene name " + DescriptionQuoted(scene.name) +
                                                          " (also " + sceneNames[scene.name] + ")");
            CheckKeys(*scene.json, scene.path, {"name", "objects", "settings"}, "a scene");
            BuildScene(QueltStr(scene.file.c_str()), *scene.json, scene.path);
        }
        // Scripts may add, or create, classes that no component names.
        if (hasScripts)
            for (const ScriptClassName& script : m_Scripts.AllScriptClasses())
                ScriptAssetFor(script);
    }

    // The bundles go beside the data folder's other files, never into its
    // archive.
    void WriteBundles(const char* dataFolder)
    {
        std::string reason;
        if (!m_Bundles.Write(dataFolder, &reason))
            FailDescription("$.bundles", reason);
    }

private:
    // A stored game always names the deferred paths' shaders: without them a
    // deferred camera draws nothing. Those the settings leave null get the
    // team's (the description's own asset of that name where it has one).
    void DefaultDeferredShaders()
    {
        // Runs after ApplySettings, since a shader slot still null then is one that the
        // description did not fill.
        auto* graphics = static_cast<GraphicsSettings*>(m_Managers[ManagerContext::kGraphicsSettings]);
        if (graphics == nullptr)
            return;
        const struct
        {
            int type;
            const char* shaderName;
            const char* fileName;
        } kDefaults[] = {
            {GraphicsSettings::kDeferredShading, "Hidden/Internal-DeferredShading", kDeferredShadingShaderFileName},
            {GraphicsSettings::kDeferredReflections, "Hidden/Internal-DeferredReflections",
             kDeferredReflectionsShaderFileName},
            {GraphicsSettings::kLegacyDeferredLighting, "Hidden/Internal-PrePassLighting",
             kPrePassLightingShaderFileName},
        };
        // For each slot still empty, an asset of the built-in shader's name is looked up first,
        // and a new one is made only when there is none. A shader that can not be made leaves its
        // slot null and the build goes on.
        for (const auto& entry : kDefaults)
        {
            BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(entry.type);
            if (setting.m_Shader.GetInstanceID() != 0)
                continue;
            Object* shader = m_Assets->Find(entry.shaderName, ClassID(Shader));
            if (shader == nullptr)
            {
                Shader* made = CreateTeamMadeShaderAsset(m_Builder, entry.fileName);
                if (made == nullptr)
                    continue;
                // With the built-in shaders asked for by name, as a stored
                // game's graphics settings name the built-in ones.
                made->SetName(entry.fileName);
                // The new shader is placed in a file of its own right, so that the reference in
                // the graphics settings has a stored object to lead to.
                m_Builder.Place(BuiltinResourceManager::kExtraResourcesFile, *made);
                shader = made;
            }
            setting.m_Shader = PPtr<Shader>(shader->GetInstanceID());
        }
    }

    // Applies each settings group to its global manager. Fields the description omits keep the
    // values the manager already has, and a group that the player has no manager for is a failure
    // rather than silently dropped.
    void ApplySettings()
    {
        const rapidjson::Value* settings = DescriptionMember(m_Root, "settings");
        if (settings == nullptr)
            return;
        CheckKeys(*settings, "$.settings",
                  {"time", "quality", "build", "player", "graphics", "physics", "audio", "physics2d", "network", "ads",
                   "connect", "clusterInput", "sortingLayers"},
                  "the settings");
        if (const rapidjson::Value* sorting = DescriptionMember(*settings, "sortingLayers"))
            ApplySortingLayers(*sorting, "$.settings.sortingLayers");
        // Pairs each settings key with the slot of the manager that takes it. A new group needs a
        // line here and its key in the list above; sorting layers and the online services are
        // handled apart.
        const struct
        {
            const char* key;
            int slot;
        } kinds[] = {
            {"time", ManagerContext::kTimeManager},          {"quality", ManagerContext::kQualitySettings},
            {"build", ManagerContext::kBuildSettings},       {"player", ManagerContext::kPlayerSettings},
            {"graphics", ManagerContext::kGraphicsSettings}, {"physics", ManagerContext::kPhysicsManager},
            {"audio", ManagerContext::kAudioManager},        {"physics2d", ManagerContext::kPhysics2DSettings},
            {"network", ManagerContext::kNetworkManager},    {"clusterInput", ManagerContext::kClusterInputManager},
        };
        for (const auto& kind : kinds)
        {
            const rapidjson::Value* fields = DescriptionMember(*settings, kind.key);
            if (fields == nullptr)
                continue;
            const std::string path = std::string("$.settings.") + kind.key;
            Object* manager = m_Managers[size_t(kind.slot)];
            if (manager == nullptr)
                FailDescription(path, "this player has no such settings");
            // The build list is the description's scenes.
            // Settings may name the description's assets (the default physic
            // material).
            SetObjectFieldsFromJson(*manager, *fields, path, SceneObjectFinder(), {"scenes"},
                                    [this](const std::string& name, int classID)
                                    { return m_Assets->Find(name, classID); });
            // This needs the levels already transferred, because it replaces a value inside them.
            if (kind.slot == ManagerContext::kQualitySettings)
                DefaultOmittedBlendWeights(*static_cast<QualitySettings*>(manager), *fields);
        }
        // The ads and online-services settings name no assets.
        for (const auto& [key, slot] : {std::pair<const char*, int>{"ads", ManagerContext::kQueltAdsSettings},
                                        std::pair<const char*, int>{"connect", ManagerContext::kQueltConnectSettings}})
        {
            const rapidjson::Value* fields = DescriptionMember(*settings, key);
            if (fields == nullptr)
                continue;
            const std::string path = std::string("$.settings.") + key;
            Object* manager = m_Managers[size_t(slot)];
            if (manager == nullptr)
                FailDescription(path, "this player has no such settings");
            SetObjectFieldsFromJson(*manager, *fields, path, SceneObjectFinder(), {},
                                    [](const std::string&, int) -> Object* { return nullptr; });
        }
    }

    // A described level keeps what the level in its place held, but bones
    // per vertex are not a property of that place: the lowest default level's
    // 1 (or a new level's zero, clamped to 1) would halve every skinned
    // mesh's weights, so a level that omits them gets the level default.
    static void DefaultOmittedBlendWeights(QualitySettings& quality, const rapidjson::Value& fields)
    {
        // Works by position: described level i is stored level i. With three levels of which only
        // the second gives "blendWeights", the first and third take the default of a fresh
        // QualitySetting and the second keeps its own value.
        const rapidjson::Value* described = DescriptionMember(fields, "m_QualitySettings");
        if (described == nullptr || !described->IsArray())
            return;
        std::vector<QualitySetting> levels = quality.GetLevels();
        // The shorter of the two lists bounds the walk, so neither the stored levels nor the
        // described ones are read past their end.
        const size_t count = std::min<size_t>(levels.size(), described->Size());
        bool changed = false;
        for (size_t i = 0; i < count; ++i)
        {
            const rapidjson::Value& level = (*described)[rapidjson::SizeType(i)];
            if (level.IsObject() && !level.HasMember("blendWeights"))
            {
                levels[i].blendWeights = QualitySetting().blendWeights;
                changed = true;
            }
        }
        // The levels were edited in a copy, so they have to be handed back for the change to
        // count.
        if (changed)
            quality.SetLevels(levels);
    }

    // Used alike for the build list's scenes and those of bundles, which differ only in the file
    // name. BuildObjects fills the finder, which the scene's managers then use to resolve
    // references to objects of this scene.
    void BuildScene(const QueltStr& sceneFile, const rapidjson::Value& scene, const std::string& path)
    {
        // A scene without objects is still a file the player loads.
        m_Builder.SetFileOptions(sceneFile.c_str(), SerializedFileWriteOptions());
        SceneObjectFinder find;
        for (Quelt::GameObject* root : BuildObjects(scene, path, find))
            m_Builder.PlaceHierarchy(sceneFile.c_str(), *root);
        BuildSceneManagers(scene, path, sceneFile, find);
    }

    // Prefabs: hierarchies described as a scene's objects, stored with the
    // description's assets (script fields name one by its root's name);
    // with a "guid", under it in the network manager's prefab map; with a
    // "resource" path, listed by the resource manager under it in lower
    // case, for Resources.Load.
    void BuildPrefabs()
    {
        // A prefab is added to the asset table only after its own objects are built, so a prefab's
        // fields can name those earlier in the list. Scenes are built later and can name them all.
        const rapidjson::Value* prefabs = DescriptionMember(m_Root, "prefabs");
        if (prefabs == nullptr)
            return;
        if (!prefabs->IsArray())
            FailDescription("$.prefabs", "expects an array of prefabs");
        for (rapidjson::SizeType i = 0; i < prefabs->Size(); ++i)
        {
            const std::string path = DescriptionElementPath("$.prefabs", i);
            const rapidjson::Value& prefab = (*prefabs)[i];
            CheckKeys(prefab, path, {"guid", "resource", "objects"}, "a prefab");
            SceneObjectFinder find;
            std::vector<Quelt::GameObject*> roots = BuildObjects(prefab, path, find);
            // This refuses an empty object list as well as several roots: the asset table, the
            // network map and the resource manager each refer to a prefab by one game object.
            if (roots.size() != 1)
                FailDescription(path + ".objects", "a prefab has exactly one root object");
            m_Builder.PlaceHierarchy(kDescriptionAssetsFile, *roots[0]);
            std::string assetName = roots[0]->GetName();
            // The table entry is made in lower case, so a root named "Grunt" is added as "grunt";
            // the game object itself keeps its name.
            std::transform(assetName.begin(), assetName.end(), assetName.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            m_Assets->Add(assetName, *roots[0]);
            if (const rapidjson::Value* guid = DescriptionMember(prefab, "guid"))
                AddNetworkPrefab(*guid, path + ".guid", *roots[0]);
            if (const rapidjson::Value* resource = DescriptionMember(prefab, "resource"))
                AddResourcePrefab(*resource, path + ".resource", *roots[0]);
        }
    }

    // Lists the prefab's root under its GUID for the network manager. The map takes one prefab per
    // GUID, and a second with the same one is refused rather than replacing the first.
    void AddNetworkPrefab(const rapidjson::Value& guid, const std::string& path, Quelt::GameObject& root)
    {
        NetworkManager* network = static_cast<NetworkManager*>(m_Managers[ManagerContext::kNetworkManager]);
        if (network == nullptr)
            FailDescription(path, "this player has no network manager to list the prefab");
        if (!guid.IsString() || guid.GetStringLength() != 32 ||
            std::string(guid.GetString()).find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            FailDescription(path, "expects 32 hexadecimal digits");
        NetworkPrefabGUID key;
        // The 32 digits are read as four words of eight, the leftmost digits being the highest of
        // each word: a GUID starting with "0000001f" gives a first word of 31. Eight hexadecimal
        // digits just fill 32 bits.
        for (int w = 0; w < 4; ++w)
            key.value.data[w] = uint32_t(std::stoul(std::string(guid.GetString() + 8 * w, 8), nullptr, 16));
        if (!network->GetAssetToPrefab().emplace(key, PPtr<Quelt::GameObject>(&root)).second)
            FailDescription(path, "another prefab has this GUID");
    }

    // Resources.Load turns "\" into "/" and lowers ASCII capitals: a path
    // it could never ask for is refused.
    void AddResourcePrefab(const rapidjson::Value& resource, const std::string& path, Quelt::GameObject& root)
    {
        ResourceManager* resources = static_cast<ResourceManager*>(m_Managers[ManagerContext::kResourceManager]);
        if (resources == nullptr)
            FailDescription(path, "this player has no resource manager to list the prefab");
        if (!resource.IsString())
            FailDescription(path, "expects a resource path (such as \"Enemies/Grunt\")");
        std::string key(resource.GetString(), resource.GetStringLength());
        // The length 2 is given because the set holds a backslash and a zero byte, and a plain
        // literal would end at the zero. "/Grunt", "Enemies/" and "Enemies//Grunt" are all refused
        // because they contain an empty name.
        if (key.empty() || key.front() == '/' || key.back() == '/' || key.find("//") != std::string::npos ||
            key.find_first_of(std::string("\\\0", 2)) != std::string::npos)
            FailDescription(path, "the resource path " + DescriptionQuoted(key) +
                                      " is not one Resources.Load finds: names joined by \"/\", none empty, "
                                      "no \"\\\"");
        // Only A to Z are lowered, byte by byte and without regard to locale: "Enemies/Grunt" is
        // stored as "enemies/grunt", while the bytes of other letters stay as they are.
        for (char& c : key)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        // An empty range means that nothing is listed under this path yet. The check uses the
        // lowered key, so "Grunt" and "grunt" collide.
        const ResourceManager::range taken = resources->GetPathRange(QueltStr(key.c_str()));
        if (taken.first != taken.second)
            FailDescription(path, "the resource path " + DescriptionQuoted(key) +
                                      " is taken by an asset or another prefab (paths compare without case)");
        resources->AddResource(QueltStr(key.c_str()), PPtr<Object>(root.GetInstanceID()));
    }

    // The objects of a scene or prefab, made with their components and
    // fields; the roots are returned unplaced.
    std::vector<Quelt::GameObject*> BuildObjects(const rapidjson::Value& scene, const std::string& path,
                                                 SceneObjectFinder& findOut)
    {
        // Works in passes: read all entries, create the game objects, add the components, set the
        // fields, then fix up text renderers. The order vector and the name map point into this
        // vector, so it may not grow or be moved once they are filled.
        std::vector<ObjectEntry> entries = ReadObjects(scene, path);

        // Parents before their children, siblings in the description's order.
        std::vector<ObjectEntry*> order;
        for (ObjectEntry& entry : entries)
            order.push_back(&entry);
        // The sort has to be stable: objects of equal depth keep the order of the description,
        // which is what gives siblings their order under a parent.
        std::stable_sort(order.begin(), order.end(),
                         [](const ObjectEntry* a, const ObjectEntry* b) { return a->depth < b->depth; });
        std::unordered_map<std::string, ObjectEntry*> byPath;
        for (ObjectEntry& entry : entries)
            byPath[entry.namePath] = &entry;
        std::vector<Quelt::GameObject*> roots;
        for (ObjectEntry* entry : order)
        {
            // The lookup can rely on the parent being there, because ReadObjects has refused
            // unknown parents, and on its game object being set, because a parent's depth is
            // smaller than its child's.
            Quelt::GameObject* parent = entry->parent.empty() ? nullptr : byPath[entry->parent]->gameObject;
            entry->gameObject = &m_Builder.CreateGameObject(entry->name.c_str(), parent);
            if (parent == nullptr)
                roots.push_back(entry->gameObject);
        }
        // This finder refers to the local map and serves only the field passes of this call; a
        // copy of its contents is made for the caller at the end. An unknown name path gives null.
        const SceneObjectFinder find = [&byPath](const std::string& namePath) -> Quelt::GameObject*
        {
            auto it = byPath.find(namePath);
            return it == byPath.end() ? nullptr : it->second->gameObject;
        };

        // Every component exists before any field is set, so that fields can
        // refer to components of any object of the scene.
        std::vector<ComponentEntry> components;
        for (ObjectEntry& entry : entries)
        {
            SetObjectProperties(entry);
            AddComponents(entry, components);
        }
        for (ComponentEntry& component : components)
        {
            if (component.fields == nullptr)
                continue;
            const std::string fieldsPath = component.path + ".fields";
            // Script fields are known to the catalog, which needs the script's class to set them;
            // engine components go through the general field transfer below.
            if (component.behaviour != nullptr)
            {
                m_Scripts.SetFields(*component.behaviour, component.script, *component.fields, fieldsPath, find,
                                    [this](const std::string& name, int classID)
                                    { return m_Assets->Find(name, classID); });
                continue;
            }
            // These fields hold links that the builder makes itself when it attaches components
            // and parents game objects. Letting a description set them could leave the two ends of
            // such a link in disagreement.
            std::vector<std::string> reserved{"m_GameObject"};
            if (component.object->IsDerivedFrom(ClassID(Transform)))
                reserved.insert(reserved.end(), {"m_Father", "m_Children"});
            SetObjectFieldsFromJson(*component.object, *component.fields, fieldsPath, find, reserved,
                                    [this](const std::string& name, int classID)
                                    { return m_Assets->Find(name, classID); });
        }
        // This waits until the fields are set, since both the text's font and the renderer's
        // materials may come from them.
        for (ObjectEntry& entry : entries)
            GiveTextMeshRendererItsFontMaterial(*entry.gameObject);
        // The finder outlives this call: it keeps the name paths by value.
        std::unordered_map<std::string, Quelt::GameObject*> objects;
        for (const auto& [namePath, entry] : byPath)
            objects[namePath] = entry->gameObject;
        findOut = [objects](const std::string& namePath) -> Quelt::GameObject*
        {
            auto it = objects.find(namePath);
            return it == objects.end() ? nullptr : it->second;
        };
        return roots;
    }

    // Places a manager in the scene file only for the kinds that the scene's settings call for,
    // and then fills it. Without "settings" the file gets none from here.
    void BuildSceneManagers(const rapidjson::Value& scene, const std::string& scenePath, const QueltStr& sceneFile,
                            const SceneObjectFinder& find)
    {
        const rapidjson::Value* settings = DescriptionMember(scene, "settings");
        if (settings == nullptr)
            return;
        const std::string path = scenePath + ".settings";
        size_t count = 0;
        const SceneManagerKind* kinds = GetSceneManagerKinds(count);
        CheckKeys(*settings, path, {"occlusion", "occlusionData", "render", "lightmap", "navmesh", "gi"},
                  "the scene's settings");
        // Baked and checked here; the scene's navigation data holds the tiles.
        if (const rapidjson::Value* navmesh = DescriptionMember(*settings, "navmesh"))
            PlaceSceneNavMesh(m_Builder, sceneFile,
                              m_NavMeshes[sceneFile.c_str()] = BakeNavMeshFromDescription(*navmesh, path + ".navmesh"));
        const rapidjson::Value* occlusionData = DescriptionMember(*settings, "occlusionData");
        const rapidjson::Value* giData = DescriptionMember(*settings, "gi");
        for (size_t i = 0; i < count; ++i)
        {
            const rapidjson::Value* fields = DescriptionMember(*settings, kinds[i].key);
            // Occlusion and GI data live in managers that also have plain fields. Either is reason
            // enough to place the manager: a scene with only "occlusionData" still gets its
            // SceneSettings.
            const bool baked = occlusionData != nullptr && kinds[i].classID == ClassID(SceneSettings);
            const bool gi = giData != nullptr && kinds[i].classID == ClassID(LightmapSettings);
            if (fields == nullptr && !baked && !gi)
                continue;
            Object& manager = PlaceSceneManager(m_Builder, sceneFile, kinds[i].classID);
            // The plain fields are set before the GI and occlusion data, so the built data is what
            // remains where both would touch the same manager.
            if (fields != nullptr)
                SetObjectFieldsFromJson(manager, *fields, path + "." + kinds[i].key, find);
            if (gi)
            {
                const rapidjson::Value* name = DescriptionMember(scene, "name");
                const std::string scenePath =
                    "Assets/Scenes/" + (name != nullptr && name->IsString() ? std::string(name->GetString()) : "") +
                    ".quelt";
                // The scene path has the same form as in the build list, so both name the scene
                // alike.
                BuildSceneGIFromJson(m_Builder, sceneFile, scenePath, static_cast<LightmapSettings&>(manager), *giData,
                                     path + ".gi", find);
            }
            if (baked)
            {
                const std::vector<uint8_t> block = OcclusionDataFromJson(*occlusionData, path + ".occlusionData");
                dynamic_array<uint8_t> bytes;
                bytes.assign(block.begin(), block.end());
                static_cast<SceneSettings&>(manager).SetPVSData(bytes);
            }
        }
    }

    // Reads and checks the object list without creating anything, so a bad name or parent is
    // reported before the first game object of the scene exists. Parents are checked in a second
    // pass, which lets a child stand before its parent in the list.
    std::vector<ObjectEntry> ReadObjects(const rapidjson::Value& scene, const std::string& scenePath)
    {
        std::vector<ObjectEntry> entries;
        const rapidjson::Value* objects = DescriptionMember(scene, "objects");
        if (objects == nullptr)
            return entries;
        const std::string objectsPath = scenePath + ".objects";
        if (!objects->IsArray())
            FailDescription(objectsPath, "expects an array of game objects");
        std::unordered_map<std::string, size_t> byPath;
        for (rapidjson::SizeType i = 0; i < objects->Size(); ++i)
        {
            ObjectEntry entry;
            entry.json = &(*objects)[i];
            entry.path = DescriptionElementPath(objectsPath, i);
            CheckKeys(
                *entry.json, entry.path,
                {"name", "layer", "tag", "active", "parent", "position", "rotation", "euler", "scale", "components"},
                "a game object");
            const rapidjson::Value* name = DescriptionMember(*entry.json, "name");
            if (name == nullptr)
                FailDescription(entry.path, "the game object has no \"name\"");
            entry.name = PartName(*name, entry.path + ".name", "game object name");
            if (const rapidjson::Value* parent = DescriptionMember(*entry.json, "parent"))
                entry.parent = NameText(*parent, entry.path + ".parent", "parent name path");
            entry.namePath = entry.parent.empty() ? entry.name : entry.parent + "/" + entry.name;
            entry.depth = size_t(std::count(entry.namePath.begin(), entry.namePath.end(), '/'));
            // The index is taken before the entry is pushed, so it is the position the entry is
            // about to get; a later duplicate uses it to name the first holder of the path.
            auto inserted = byPath.emplace(entry.namePath, entries.size());
            if (!inserted.second)
                FailDescription(entry.path + ".name", "duplicate name path " + DescriptionQuoted(entry.namePath) +
                                                          " (also " + entries[inserted.first->second].path + ")");
            entries.push_back(std::move(entry));
        }
        // Each parent is another object's whole name path. Since an object's
        // path extends its parent's, only an object naming itself can close
        // a cycle.
        for (const ObjectEntry& entry : entries)
        {
            if (entry.parent.empty() || byPath.count(entry.parent))
                continue;
            // An object "A" with the parent "A" has the path "A/A", so "A" is missing unless
            // another object is a root of that name. With such a root the entry is an ordinary
            // child that shares its parent's name.
            if (entry.parent == entry.name)
                FailDescription(entry.path + ".parent", "the game object " + DescriptionQuoted(entry.name) +
                                                            " can not be its own parent (a parent cycle)");
            FailDescription(entry.path + ".parent",
                            "the parent " + DescriptionQuoted(entry.parent) +
                                " does not exist in the scene (parents are name paths from a root, "
                                "such as \"World/Tower\")");
        }
        return entries;
    }

    // Applies the properties that a description gives directly on the object. Each is optional,
    // and one that is omitted leaves the created game object as it was. The transform values are
    // local, so relative to the parent.
    void SetObjectProperties(const ObjectEntry& entry)
    {
        Quelt::GameObject& go = *entry.gameObject;
        const rapidjson::Value& json = *entry.json;
        if (const rapidjson::Value* layer = DescriptionMember(json, "layer"))
            go.SetLayer(LayerIndex(*layer, entry.path + ".layer"));
        if (const rapidjson::Value* tag = DescriptionMember(json, "tag"))
            go.SetTag(TagIndex(NameText(*tag, entry.path + ".tag", "tag"), entry.path + ".tag"));
        if (const rapidjson::Value* active = DescriptionMember(json, "active"))
        {
            if (!active->IsBool())
                FailDescription(entry.path + ".active", "expects true or false");
            go.SetActiveBitInternal(active->GetBool());
        }
        Transform& transform = *go.QueryComponentTransform();
        if (const rapidjson::Value* position = DescriptionMember(json, "position"))
        {
            const auto p = Numbers<3>(*position, entry.path + ".position", "x, y, z");
            transform.SetLocalPosition(Vector3f(p[0], p[1], p[2]));
        }
        const rapidjson::Value* rotation = DescriptionMember(json, "rotation");
        const rapidjson::Value* euler = DescriptionMember(json, "euler");
        // Both would set the same local rotation and the later would silently win, so giving the
        // two together is refused.
        if (rotation && euler)
            FailDescription(entry.path + ".euler", "a game object takes \"rotation\" or \"euler\", not both");
        if (rotation)
        {
            const auto q = Numbers<4>(*rotation, entry.path + ".rotation", "x, y, z, w");
            const double length =
                std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3]);
            // The tolerance allows for rounded text but not for a quaternion that was never
            // normalised: 0, 0, 0.7071, 0.7071 has a length of about 0.99999 and passes, while 0,
            // 0, 0.7, 0.7 has about 0.98995 and fails. The accepted value is passed on as it is,
            // without normalising.
            if (std::fabs(length - 1.0) > 1e-3)
                FailDescription(entry.path + ".rotation",
                                "is not a unit quaternion (its length is " + std::to_string(length) + ")");
            transform.SetLocalRotation(Quaternionf(q[0], q[1], q[2], q[3]));
        }
        if (euler)
        {
            const auto e = Numbers<3>(*euler, entry.path + ".euler", "degrees about x, y, z");
            transform.SetLocalEulerAngles(Vector3f(e[0], e[1], e[2]), math::kOrderDefault);
        }
        if (const rapidjson::Value* scale = DescriptionMember(json, "scale"))
        {
            const auto s = Numbers<3>(*scale, entry.path + ".scale", "x, y, z");
            transform.SetLocalScale(Vector3f(s[0], s[1], s[2]));
        }
    }

    // Sorting layers in drawing order, by name; "Default" (ID 0) may stand
    // anywhere and comes first when missing. The others take the IDs 1, 2,
    // ... in list order: the number a renderer's "m_SortingLayerID" names.
    void ApplySortingLayers(const rapidjson::Value& list, const std::string& path)
    {
        TagManager* tags = GetTags();
        if (tags == nullptr)
            FailDescription(path, "this player has no tag manager");
        if (!list.IsArray())
            FailDescription(path, "expects a list of sorting layer names");
        // The limit also bounds the duplicate search below, which compares each name with all
        // earlier ones: at 1000 names that is about half a million comparisons.
        if (list.Size() > 1000)
            FailDescription(path, "holds more than 1000 sorting layers");
        std::vector<SortingLayerEntry> entries;
        uint32_t next = 1;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const std::string at = DescriptionElementPath(path, i);
            const std::string name = NameText(list[i], at, "sorting layer name");
            if (name.empty())
                FailDescription(at, "a sorting layer needs a name");
            for (const SortingLayerEntry& entry : entries)
                if (entry.name == QueltStr(name.c_str()))
                    FailDescription(at, "duplicate sorting layer " + DescriptionQuoted(name));
            SortingLayerEntry entry;
            entry.name = QueltStr(name.c_str());
            // "Default" does not use up a number: the list "Back", "Default", "Front" gets the IDs
            // 1, 0 and 2. Inserting a name therefore shifts the IDs of those after it, and
            // renderers that give an ID have to follow.
            entry.uniqueID = name == "Default" ? 0u : next++;
            entries.push_back(entry);
        }
        tags->SetSortingLayers(entries);
    }

    TagManager* GetTags()
    {
        Object* tags = m_Managers[ManagerContext::kTagManager];
        return tags ? static_cast<TagManager*>(tags) : nullptr;
    }

    // Accepts a layer as a whole number or by name and returns its index. A name is looked up
    // among the tag manager's layers and, unlike a tag, is not added when unknown.
    int LayerIndex(const rapidjson::Value& layer, const std::string& path)
    {
        // The test for unsigned numbers catches those too large for a signed 64-bit integer, so
        // that they are reported as out of range instead of being taken for a name. The range is
        // checked before the value is narrowed to int.
        if (layer.IsInt64() || layer.IsUint64())
        {
            if (!layer.IsInt64() || layer.GetInt64() < 0 || layer.GetInt64() >= TagManager::kLayerCount)
                FailDescription(path, "is out of range (layers are 0 to " +
                                          std::to_string(TagManager::kLayerCount - 1) + ")");
            return int(layer.GetInt64());
        }
        const std::string name = NameText(layer, path, "layer number or name");
        TagManager* tags = GetTags();
        // Without a tag manager no name can be known, so the index is -1 and the failure below
        // reports the layer as unknown.
        const int32_t index = tags ? tags->GetLayerForName(QueltStr(name.c_str())) : -1;
        if (index < 0 || name.empty())
            FailDescription(path, "unknown layer " + DescriptionQuoted(name));
        return index;
    }

    // A tag the game does not have yet is added as a user tag.
    uint32_t TagIndex(const std::string& name, const std::string& path)
    {
        TagManager* tags = GetTags();
        if (tags == nullptr)
            FailDescription(path, "this player has no tag manager");
        if (name.empty())
            FailDescription(path, "a tag may not be empty");
        const uint32_t existing = tags->GetTagForName(QueltStr(name.c_str()));
        // All bits set is the answer for a tag that does not exist. A tag added for one object is
        // found here for the next, so objects in different scenes share its ID.
        if (existing != 0xFFFFFFFFu)
            return existing;
        // New tags take consecutive IDs from the first user tag on. The count belongs to the
        // reader, not to a scene, so the numbers go on through prefabs and scenes alike.
        const uint32_t tag = uint32_t(TagManager::kFirstUserTag) + m_UserTags;
        if (tag > uint32_t(TagManager::kLastUserTag))
            FailDescription(path, "the game has more tags than the player can hold");
        ++m_UserTags;
        tags->AddTag(tag, QueltStr(name.c_str()));
        return tag;
    }

    // Creates the object's components in the order listed and appends them to the shared list
    // without setting their fields. BuildObjects sets those once every object has its components.
    void AddComponents(const ObjectEntry& entry, std::vector<ComponentEntry>& components)
    {
        const rapidjson::Value* list = DescriptionMember(*entry.json, "components");
        if (list == nullptr)
            return;
        const std::string listPath = entry.path + ".components";
        if (!list->IsArray())
            FailDescription(listPath, "expects an array of components");
        for (rapidjson::SizeType i = 0; i < list->Size(); ++i)
        {
            ComponentEntry component;
            component.path = DescriptionElementPath(listPath, i);
            const rapidjson::Value& json = (*list)[i];
            CheckKeys(json, component.path, {"class", "fields"}, "a component");
            const rapidjson::Value* className = DescriptionMember(json, "class");
            if (className == nullptr)
                FailDescription(component.path, "the component has no \"class\"");
            const std::string name = NameText(*className, component.path + ".class", "class name");
            component.fields = DescriptionMember(json, "fields");
            // The game's scripts first: a script may share its name with a
            // class of the player ("GameManager", "InputManager", ...).
            const int classID = Object::StringToClassID(name.c_str());
            // On a match the catalog fills in the script's full class name, which the later field
            // pass needs again. Without scripts the catalog is not asked, and the name can only be
            // an engine class.
            if (m_HasScripts && m_Scripts.Find(name, component.path + ".class", component.script))
            {
                component.behaviour = &AddScript(*entry.gameObject, component.script);
                // Every behaviour has its instance before any field is set,
                // so that fields can refer to other scripts.
                m_Scripts.CreateInstance(*component.behaviour, component.script, component.path);
            }
            else if (classID >= 0 && Object::ClassIDToRTTI(classID) != nullptr && name != "MonoBehaviour")
                component.object = &AddEngineComponent(*entry.gameObject, classID, name, component.path + ".class");
            else
                FailDescription(component.path + ".class", "unknown class " + DescriptionQuoted(name) +
                                                               " (neither a class of this player nor a script class)");
            components.push_back(component);
        }
    }

    // A text mesh's renderer whose description names no material draws with
    // the font's (the built-in one's without a font), as a text mesh added
    // in play would: the player fills only an empty slot, not a missing one.
    void GiveTextMeshRendererItsFontMaterial(Quelt::GameObject& go)
    {
        // Acts only when the object has both a text mesh and a renderer, and the renderer has no
        // material slot at all. A renderer with a described slot is left alone, even if that slot
        // is null.
        TextMesh* text = go.QueryComponentExactType<TextMesh>();
        MeshRenderer* renderer = go.QueryComponentExactType<MeshRenderer>();
        if (text == nullptr || renderer == nullptr || renderer->GetMaterialCount() != 0)
            return;
        Font* font = text->GetFontReference().Get();
        if (font == nullptr)
            font = static_cast<Font*>(m_Assets->Find("Arial.ttf", ClassID(Font)));
        // The built-in font may be absent or have no material; the renderer then stays without
        // one, and the build does not fail.
        if (font == nullptr || font->m_DefaultMaterial.Get() == nullptr)
            return;
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(font->m_DefaultMaterial, 0);
    }

    // Creates and attaches an engine component, or returns the transform that the object already
    // has. The class ID must be a known one, as the caller has checked, because its type
    // information is read here.
    Object& AddEngineComponent(Quelt::GameObject& go, int classID, const std::string& name, const std::string& path)
    {
        if (!Object::IsDerivedFromClassID(classID, ClassID(Component)))
            FailDescription(path, "the class " + DescriptionQuoted(name) + " of this player is no component" +
                                      (m_HasScripts ? ", and the game has no script class of that name"
                                                    : ", and the game has no scripts"));
        if (Object::ClassIDToRTTI(classID)->isAbstract)
            FailDescription(path, "the class " + DescriptionQuoted(name) + " is abstract");
        // Every game object has its transform already.
        if (Object::IsDerivedFromClassID(classID, ClassID(Transform)))
        {
            Transform* transform = go.QueryComponentTransform();
            // The class must match exactly, as the existing transform can not be exchanged for one
            // of another class. Listing the transform as a component is thus a way to set its
            // fields, not to add a second one.
            if (transform->GetClassID() != classID)
                FailDescription(path, "the game object's transform is a " + std::string(transform->GetClassName()));
            return *transform;
        }
        Object* object = m_Builder.CreateObject(classID);
        if (object == nullptr)
            FailDescription(path, "the class " + DescriptionQuoted(name) + " can not be created");
        go.AddComponentInternal(static_cast<Quelt::Component*>(object));
        // A network view's default observes its game object's transform,
        // which it can reach only once attached (as the engine's own add
        // resets again).
        if (classID == ClassID(NetworkView))
            object->Reset();
        return *object;
    }

    // One script asset per class for the whole game, beside the global
    // managers and in the scripting manager's set, so that the player finds
    // scripts by class name before any scene names them.
    MonoScript& ScriptAssetFor(const ScriptClassName& script)
    {
        // The reference is to the map's own slot, so the assignment below stores the new asset. A
        // first lookup inserts a null slot, which marks a class without an asset yet. The key of a
        // class without a namespace starts with a dot, as in ".Patrol".
        MonoScript*& asset = m_ScriptAssets[script.nameSpace + "." + script.className];
        if (asset == nullptr)
        {
            asset = &m_Builder.CreateObject<MonoScript>();
            asset->SetName(script.className.c_str());
            asset->SetNames(script.className.c_str(), script.nameSpace.c_str(), script.assembly.c_str());
            // Placed and registered once, when first made; later calls for the class only return
            // the asset. That lets Build ask for all classes at the end without making duplicates.
            m_Builder.Place(GameBuilder::kGlobalManagersAssetsFile, *asset);
            if (Object* scripting = m_Managers[ManagerContext::kMonoManager])
                AddScriptingManagerScript(*scripting, asset->GetInstanceID());
        }
        return *asset;
    }

    // Attaches a behaviour and points it to its script asset. The script instance is not made
    // here: the caller does that next, before fields are set.
    MonoBehaviour& AddScript(Quelt::GameObject& go, const ScriptClassName& script)
    {
        MonoScript& asset = ScriptAssetFor(script);
        MonoBehaviour& behaviour = m_Builder.CreateObject<MonoBehaviour>();
        go.AddComponentInternal(&behaviour);
        behaviour.SetScript(PPtr<MonoScript>(asset.GetInstanceID()));
        return behaviour;
    }

    const rapidjson::Value& m_Root;
    GameBuilder& m_Builder;
    ScriptClassCatalog& m_Scripts;
    std::vector<Object*> m_Managers;
    // By namespace and class name.
    std::map<std::string, MonoScript*> m_ScriptAssets;
    std::unique_ptr<DescriptionAssetTable> m_Assets;
    DescriptionBundles m_Bundles;
    // The baked navigation meshes of the scenes, by scene file.
    std::map<std::string, BakedNavMesh> m_NavMeshes;
    // How many user tags this reader has added, and so the offset of the next one.
    uint32_t m_UserTags = 0;
    // Set first thing in Build. It decides whether component names are looked up among scripts,
    // and which wording an unknown component class gets.
    bool m_HasScripts = false;
};

// Returns false in every case, so that a catch block can hand the result straight on. The message
// pointer may be null when the caller does not want the text.
bool ReportDescriptionFault(const DescriptionError& fault, std::string* error)
{
    if (error)
        *error = fault.what();
    return false;
}
} // namespace

// Takes the product name from the file's stem, or from its folder when the file is just called
// "game" in any case: "/work/Maze/castle.json" gives "castle" and "/work/Maze/Game.json" gives
// "Maze". The builder's default name is used when nothing is left.
std::string DescriptionProductName(const char* descriptionPath)
{
    std::error_code ignored;
    // The path is made absolute so that a bare "game.json" still has a folder to be named after,
    // which is then the current one. An error leaves the path empty, and the path as given is used
    // instead.
    fs::path path = fs::absolute(fs::path(descriptionPath), ignored).lexically_normal();
    if (path.empty())
        path = fs::path(descriptionPath).lexically_normal();
    std::string name = path.stem().string();
    std::string lower = name;
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "game")
    {
        const std::string folder = path.parent_path().filename().string();
        if (!folder.empty() && folder != "." && folder != "..")
            name = folder;
    }
    return name.empty() ? std::string(GameBuilder::kProductName) : name;
}

// Builds into the caller's builder with the caller's script catalog and writes nothing to disk. On
// a fault it returns false, and the builder may already hold part of the game.
bool BuildGameFromDescription(const char* descriptionPath, GameBuilder& builder, ScriptClassCatalog& scripts,
                              std::string* error)
{
    try
    {
        rapidjson::Document document;
        ParseDescription(descriptionPath, document);
        const fs::path folder = fs::path(descriptionPath).parent_path();
        // The sources are read only to learn whether there are any; compiling is not part of this
        // route. A script that can not be read is still a fault.
        const bool hasScripts = !DescriptionReader::ReadScripts(document, folder).empty();
        builder.SetProductName(QueltStr(DescriptionProductName(descriptionPath).c_str()));
        DescriptionReader(document, builder, scripts).Build(hasScripts, folder);
        return true;
    }
    catch (const DescriptionError& fault)
    {
        return ReportDescriptionFault(fault, error);
    }
}

// Does the whole job from description to data folder: copies the scripting runtime, compiles the
// scripts, builds the game and writes it. A fault late on returns false but leaves the files
// already written to the folder, such as the copied runtime.
bool WriteGameFromDescription(const char* descriptionPath, const char* dataFolder,
                              const GameDescriptionOptions& options, std::string* error)
{
    try
    {
        rapidjson::Document document;
        ParseDescription(descriptionPath, document);
        const fs::path folder = fs::path(descriptionPath).parent_path();
        const std::vector<ScriptSource> scripts = DescriptionReader::ReadScripts(document, folder);

        // The runtime and the scripts' assembly first: the script classes
        // resolve against them.
        QueltStr reason;
        // Done whether or not the game has scripts, while the compiler and the managed catalog are
        // used only when it has some.
        if (!CopyScriptingRuntime(dataFolder, &reason))
            FailDescription(dataFolder, reason.c_str());
        std::string warnings;
        if (!scripts.empty() && !CompileScriptAssembly(scripts, ManagedFolder(dataFolder).c_str(),
                                                       kDescriptionScriptAssembly, &reason, &warnings))
            FailDescription("$.scripts", std::string("the scripts do not compile: ") + reason.c_str());
        // A game with warnings builds; its author sees them.
        if (!warnings.empty())
            std::fputs(warnings.c_str(), stderr);
        std::unique_ptr<ScriptClassCatalog> catalog;
        // The managed catalog loads the assembly just compiled, so it can come only after the
        // compiler has succeeded. Without the option, or without scripts, a catalog that goes by
        // class names stands in.
        if (options.useManagedRuntime && !scripts.empty())
        {
            std::string loadError;
            catalog = LoadManagedScriptClassCatalog(dataFolder, kDescriptionScriptAssembly, &loadError);
            if (!catalog)
                FailDescription("$.scripts", loadError);
        }
        else
            catalog = CreateScriptClassCatalogByName(kDescriptionScriptAssembly);

        GameBuilder builder;
        builder.SetMeantToBeSeen(options.meantToBeSeen);
        builder.SetProductName(QueltStr(DescriptionProductName(descriptionPath).c_str()));
        // Declared after the document, the builder and the catalog, and so destroyed before them,
        // because it refers to all three. It is a named object here because the bundles it read in
        // Build are written by a later call.
        DescriptionReader reader(document, builder, *catalog);
        reader.Build(!scripts.empty(), folder);
        if (!options.archive)
        {
            if (!builder.WriteDataFolder(dataFolder, &reason))
                FailDescription(dataFolder, reason.c_str());
            reader.WriteBundles(dataFolder);
            return true;
        }
        // The serialized files go through a folder of their own inside the
        // data folder, so that the archive holds them and nothing else.
        const fs::path staging = fs::path(dataFolder) / ".archive";
        std::error_code ignored;
        // Clears what an earlier, interrupted run may have left, so that old files do not end up
        // in the new archive.
        fs::remove_all(staging, ignored);
        // The archive is written only if the serialized files were; either step leaves its reason
        // for the message below.
        const bool packed = builder.WriteDataFolder(staging.c_str(), &reason) &&
                            WriteDataArchive(builder, staging.c_str(), true, {}, &reason);
        // Kept apart from the ignored errors of the clean-up, because a failed move has to be
        // reported. It stays clear when there was nothing to move.
        std::error_code moved;
        if (packed)
            fs::rename(staging / kDataArchiveFileName, fs::path(dataFolder) / kDataArchiveFileName, moved);
        // Runs on success and on failure, and before any fault is raised, so that the staging
        // folder does not stay behind in the data folder. The archive has been moved out by now;
        // one that could not be moved goes with the folder.
        fs::remove_all(staging, ignored);
        if (!packed)
            FailDescription(dataFolder, reason.c_str());
        if (moved)
            FailDescription(dataFolder,
                            "could not place " + std::string(kDataArchiveFileName) + ": " + moved.message());
        // Written only once the main data is in place, as in the route without an archive, so a
        // failed build does not leave new bundles beside old data.
        reader.WriteBundles(dataFolder);
        return true;
    }
    catch (const DescriptionError& fault)
    {
        return ReportDescriptionFault(fault, error);
    }
}
