/*
 * Keeps the player's build settings: scene paths, version, graphics APIs and tables of class and
 * script hashes. AwakeFromLoad rebuilds the values derived from them, which are the level file
 * names and the numeric version. Scenes are looked up by position or by name with a linear scan,
 * while the hash lookups are binary searches that need their tables sorted by key. The functions
 * at the end fetch the manager from its context slot.
 */
#include "Runtime/Player/BuildSettings.h"

#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include <algorithm>

QUELT_REGISTER_CORE_CLASS(BuildSettings, nullptr, nullptr, nullptr);
QUELT_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

namespace
{
// Both the version text and its numeric form start from this constant, so they agree in a new
// object.
const char* const kDefaultVersion = "1.6.0";
} // namespace

BuildSettings::BuildSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_EnableDynamicBatching(true), m_HasShadows(true), m_HasSoftShadows(true),
      m_HasLocalLightShadows(true), m_IsDebugBuild(true), m_UsesOnMouseEvents(true), m_HasClusterRendering(false),
      m_NumericVersion(VersionStringToNumber(kDefaultVersion)), m_Version(kDefaultVersion),
      m_GraphicsAPIs(kMemDynamicArray)
{
    std::fill(m_UnusedSwitches, m_UnusedSwitches + kUnusedSwitchCount, false);
    // The list is fixed-size: one registration serves every instance, since
    // the callback looks the manager up in its slot.
    CallbackArray& list = GlobalCallbacks::Get().initializedEngineNoGraphics;
    if (!list.IsRegistered(&LoadPreloadedPlugins))
        list.Register(&LoadPreloadedPlugins);
}

BuildSettings::~BuildSettings() = default;

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // Level names follow the position of a scene and not its path: three scenes give level0,
    // level1 and level2. After m_Scenes changes, they are stale until this runs again.
    m_LevelFileNames.resize(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
        m_LevelFileNames[i] = Format("level%d", int(i));
    // Loading can replace m_Version without passing through SetVersion, so the number is derived
    // again here.
    m_NumericVersion = VersionStringToNumber(m_Version);
}

void BuildSettings::SetVersion(const QueltStr& version)
{
    m_Version = version;
    m_NumericVersion = VersionStringToNumber(m_Version);
}

void BuildSettings::SetGraphicsAPIs(const std::vector<int32_t>& apis)
{
    m_GraphicsAPIs.assign(apis.begin(), apis.end());
}

void BuildSettings::WipeSecret(QueltStr& secret)
{
    // Writing through a volatile pointer keeps the compiler from dropping the zeros as dead
    // stores. The loop must come before clear(), which sets the size to 0 and would leave nothing
    // to overwrite.
    volatile char* text = secret.data();
    for (size_t i = 0; i < secret.size(); ++i)
        text[i] = 0;
    secret.clear();
    secret.shrink_to_fit();
}

QueltStr BuildSettings::GetScenePathAt(int index) const
{
    // An index outside the list gives an empty path. The sign is tested before the cast, which
    // would turn a negative index into a huge one.
    if (index < 0 || size_t(index) >= m_Scenes.size())
        return QueltStr();
    return m_Scenes[size_t(index)];
}

// Accepts two short forms of a scene path, ignoring case: "Assets/Levels/Intro.scene" is found as
// "Intro" or as "Levels/Intro", but not by its full path. If several scenes match, the lowest
// index wins.
int BuildSettings::GetSceneIndexByName(const QueltStr& name) const
{
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        const QueltStr& path = m_Scenes[i];
        const size_t slash = path.rfind('/');
        QueltStr last = slash == QueltStr::npos ? path : path.substr(slash + 1);
        const size_t lastDot = last.rfind('.');
        // Only the last extension is cut, so "Boss.v2.scene" becomes "Boss.v2".
        if (lastDot != QueltStr::npos)
            last.erase(lastDot);

        QueltStr belowFirstFolder;
        const size_t firstSlash = path.find('/');
        if (firstSlash != QueltStr::npos)
        {
            belowFirstFolder = path.substr(firstSlash + 1);
            // The extension is a dot in the last part only.
            const size_t dot = belowFirstFolder.rfind('.');
            const size_t sep = belowFirstFolder.rfind('/');
            // A dot before the last slash belongs to a folder and must stay: in "v1.2/Intro" the
            // dot is at 2 and the slash at 4, so nothing is cut.
            if (dot != QueltStr::npos && (sep == QueltStr::npos || dot > sep))
                belowFirstFolder.erase(dot);
        }
        if (StrICmp(name, last) == 0 || StrICmp(name, belowFirstFolder) == 0)
            return int(i);
    }
    return -1;
}

Hash128 BuildSettings::GetRuntimeClassHash(int classID) const
{
    auto it = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), classID,
                               [](const ClassHash& entry, int key) { return entry.first < key; });
    // An absent class ID gives the zero hash, the same answer as a stored zero, so callers cannot
    // tell the two apart.
    return it != m_RuntimeClassHashes.end() && it->first == classID ? it->second : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptIdentity) const
{
    // Hash128's order compares the two little-endian 64-bit halves, low bytes first.
    auto it = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), scriptIdentity,
                               [](const ScriptHash& entry, const Hash128& key) { return entry.first < key; });
    // The table must be sorted by the same order that the search uses, or identities that are
    // present could be missed.
    return it != m_ScriptHashes.end() && it->first == scriptIdentity ? it->second : Hash128();
}

BuildSettings& GetBuildSettings()
{
    // The result is dereferenced and the cast is unchecked, so the slot must already hold a
    // BuildSettings.
    return static_cast<BuildSettings&>(*GetManagerFromContext(ManagerContext::kBuildSettings));
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerPtrFromContext(ManagerContext::kBuildSettings));
}
