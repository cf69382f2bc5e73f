#pragma once
// BuildSettings: the global manager describing the build the player runs:
// the built scenes and their level file names, plug-ins to load early, the
// build-wide switches, the engine version, the class and script hashes that
// bundles are checked against, and the graphics APIs to try. Owns its lists.
// Read once from "globalgamemanagers", read-only afterwards. Main thread.
//
// The build's authentication token is part of the stored form but is read
// and dropped at once: nothing in the player needs it, so it is neither kept
// nor logged nor reachable from scripts, and it is written back empty.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/Hash128SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstdint>
#include <utility>
#include <vector>

class BuildSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(BuildSettings, GlobalGameManager, ClassID(BuildSettings), "BuildSettings")
public:
    typedef std::vector<QueltStr> StringList;
    typedef std::pair<int32_t, Hash128> ClassHash;
    typedef std::pair<Hash128, Hash128> ScriptHash;
    typedef std::vector<ClassHash> ClassHashes;   // ascending by class ID
    typedef std::vector<ScriptHash> ScriptHashes; // ascending by identity (two little-endian 64-bit words)

    enum
    {
        kUnusedSwitchCount = 7
    };

    BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BuildSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // An empty path for an index outside the list.
    QueltStr GetScenePathAt(int index) const;
    // By the last part of the path or the path below its first folder, both
    // without extension, ignoring ASCII case; -1 when none.
    int GetSceneIndexByName(const QueltStr& name) const;
    int GetSceneCount() const { return int(m_Scenes.size()); }
    const StringList& GetScenes() const { return m_Scenes; }
    // "level<i>"; valid after AwakeFromLoad.
    const StringList& GetLevelFileNames() const { return m_LevelFileNames; }

    // The zero hash when the class or script is not listed.
    Hash128 GetRuntimeClassHash(int classID) const;
    Hash128 GetScriptHash(const Hash128& scriptIdentity) const;
    const ClassHashes& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const ScriptHashes& GetScriptHashes() const { return m_ScriptHashes; }

    const StringList& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const QueltStr& GetVersion() const { return m_Version; }
    uint32_t GetNumericVersion() const { return m_NumericVersion; }
    const dynamic_array<int32_t, alignof(int32_t)>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }

    bool GetEnableDynamicBatching() const { return m_EnableDynamicBatching; }
    bool GetHasShadows() const { return m_HasShadows; }
    bool GetHasSoftShadows() const { return m_HasSoftShadows; }
    bool GetHasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool GetIsDebugBuild() const { return m_IsDebugBuild; }
    bool GetUsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    bool GetHasClusterRendering() const { return m_HasClusterRendering; }

    // For builders: the stored fields as a build would set them. The hash
    // lists must be given in key order.
    void SetScenes(const StringList& scenes) { m_Scenes = scenes; }
    void SetPreloadedPlugins(const StringList& plugins) { m_PreloadedPlugins = plugins; }
    void SetRuntimeClassHashes(const ClassHashes& hashes) { m_RuntimeClassHashes = hashes; }
    void SetScriptHashes(const ScriptHashes& hashes) { m_ScriptHashes = hashes; }
    void SetVersion(const QueltStr& version);
    void SetGraphicsAPIs(const std::vector<int32_t>& apis);
    void SetEnableDynamicBatching(bool value) { m_EnableDynamicBatching = value; }
    void SetHasShadows(bool value) { m_HasShadows = value; }
    void SetHasSoftShadows(bool value) { m_HasSoftShadows = value; }
    void SetHasLocalLightShadows(bool value) { m_HasLocalLightShadows = value; }
    void SetIsDebugBuild(bool value) { m_IsDebugBuild = value; }
    void SetUsesOnMouseEvents(bool value) { m_UsesOnMouseEvents = value; }
    void SetHasClusterRendering(bool value) { m_HasClusterRendering = value; }

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    // Overwrites the text before it is freed.
    static void WipeSecret(QueltStr& secret);

    StringList m_Scenes;
    StringList m_LevelFileNames;
    StringList m_PreloadedPlugins;
    ClassHashes m_RuntimeClassHashes;
    ScriptHashes m_ScriptHashes;
    // In stored order; read and not used.
    bool m_UnusedSwitches[kUnusedSwitchCount];
    bool m_EnableDynamicBatching;
    bool m_HasShadows;
    bool m_HasSoftShadows;
    bool m_HasLocalLightShadows;
    bool m_IsDebugBuild;
    bool m_UsesOnMouseEvents;
    bool m_HasClusterRendering;
    uint32_t m_NumericVersion;
    QueltStr m_Version;
    dynamic_array<int32_t, alignof(int32_t)> m_GraphicsAPIs;
};

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);

    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");

    static const char* const kUnusedNames[kUnusedSwitchCount] = {"unusedSwitch0", "unusedSwitch1", "unusedSwitch2",
                                                                 "unusedSwitch3", "unusedSwitch4", "unusedSwitch5",
                                                                 "unusedSwitch6"};
    for (int i = 0; i < 6; ++i)
        transfer.Transfer(m_UnusedSwitches[i], kUnusedNames[i]);
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_UnusedSwitches[6], kUnusedNames[6]);
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering");
    transfer.Align();

    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();

    QueltStr authToken;
    transfer.Transfer(authToken, "m_AuthToken");
    transfer.Align();
    WipeSecret(authToken);

    transfer.TransferWithTypeString(m_RuntimeClassHashes, "runtimeClassHashes", "map");
    transfer.TransferWithTypeString(m_ScriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}

// The manager of context slot 10.
BuildSettings& GetBuildSettings();
// Null before "globalgamemanagers" is loaded.
BuildSettings* GetBuildSettingsPtr();
