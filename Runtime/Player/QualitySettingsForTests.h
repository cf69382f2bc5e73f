/*
 * Collects what the settings tell their services as text lines in one shared list, and writes old
 * layouts with the same transfer calls that the real types use. RecordingServices holds the list,
 * the preferences and the screen recorder, which appends to the list by reference, so the order
 * between a screen request and the other pushes can be checked. Install puts the object into the
 * global service slots, and Uninstall has to run before the object dies. OldSettings transfers its
 * OldLevel elements, and both give the type names of the current classes, so their bytes read as
 * older forms of them.
 */
#pragma once
// Tests of the quality settings: recording stand-ins for every service the
// settings push to, and structures that store the older layouts of the
// settings so that their upgrades are read from real stored bytes. Main
// thread.

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/QueltStr.h"
#include "Runtime/Objects/ObjectBytesForTests.h"
#include "Runtime/Player/Services/ILODGroupManager.h"
#include "Runtime/Player/Services/IPlayerPrefs.h"
#include "Runtime/Player/Services/MemoryPlayerPrefs.h"
#include "Runtime/Player/Services/IPlayerSettingsValues.h"
#include "Runtime/GfxDevice/ScreenManager.h"
#include "Runtime/Player/Services/ITextureSettings.h"
#include "Runtime/Player/Services/IVRScreenChange.h"
#include "Runtime/Serialization/Transfer/CachedWriter.h"
#include "Runtime/Serialization/Transfer/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/ProxyTransfer.h"
#include "Runtime/Serialization/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Serialization/Transfer/TypeTree.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace QualityTestSupport
{
// Integers in a map the tests read; the other kinds as the memory store keeps them.
class RecordingPrefs : public MemoryPlayerPrefs
{
public:
    // A missing key puts defaultValue into out and returns false, so a caller can tell a stored 0
    // from no entry at all.
    bool TryGetInt(const QueltStr& key, int defaultValue, int& out) override
    {
        std::map<std::string, int>::const_iterator it = values.find(key.c_str());
        out = it != values.end() ? it->second : defaultValue;
        return it != values.end();
    }
    bool SetInt(const QueltStr& key, int value) override
    {
        values[key.c_str()] = value;
        return true;
    }

    std::map<std::string, int> values;
};

// Reports whatever mode a test has put into current and writes down each requested one.
class RecordingScreen : public ScreenManager
{
public:
    struct Mode
    {
        int width, height, fullScreen, refreshRate;
    };
    explicit RecordingScreen(std::vector<std::string>& calls) : m_Calls(calls) {}

    int GetWidth() const override { return current.width; }
    int GetHeight() const override { return current.height; }
    bool IsFullscreen() const override { return current.fullScreen != 0; }
    Resolution GetCurrentResolution() const override { return {current.width, current.height, current.refreshRate}; }
    // Logs the arguments as given: 1024, 600, 1, 75 becomes "screen 1024x600 full 1 @75". The call
    // of the base class hands the request on, so it still counts as pending when the mode is asked
    // for again.
    void RequestResolution(int width, int height, int fullScreen, int refreshRate) override
    {
        m_Calls.push_back("screen " + std::to_string(width) + "x" + std::to_string(height) + " full " +
                          std::to_string(fullScreen) + " @" + std::to_string(refreshRate));
        ScreenManager::RequestResolution(width, height, fullScreen, refreshRate);
    }

    // The mode in effect. A request leaves it alone; only a test assigns it.
    Mode current = {640, 480, 0, 60};

private:
    std::vector<std::string>& m_Calls;
};

// Every call is recorded in order as one line of text.
class RecordingServices : public ITextureSettings,
                          public ILODGroupManager,
                          public IVRScreenChange,
                          public IPlayerSettingsValues
{
public:
    // The list is declared above the recorder, so it exists when the reference is taken and
    // outlives it.
    RecordingServices() : screen(calls) {}

    void Install()
    {
        SetPlayerPrefs(&prefs);
        SetScreenManager(&screen);
        SetTextureSettings(this);
        // The start-up's own services come back afterwards: later tests of
        // the process read them.
        previousLODGroupManager = GetLODGroupManager();
        previousVRScreenChange = GetVRScreenChange();
        // Both old pointers are read before this point, because after these calls the getters
        // would return this object and Uninstall would put the wrong one back.
        SetLODGroupManager(this);
        SetVRScreenChange(this);
        SetPlayerSettingsValues(this);
    }
    // The LOD and VR slots get their earlier owners back, while the other four become null
    // whatever they held before Install.
    void Uninstall()
    {
        SetPlayerPrefs(nullptr);
        SetScreenManager(nullptr);
        SetTextureSettings(nullptr);
        SetLODGroupManager(previousLODGroupManager);
        SetVRScreenChange(previousVRScreenChange);
        SetPlayerSettingsValues(nullptr);
    }

    void SetAnisoLimit(int mode) override { calls.push_back("aniso " + std::to_string(mode)); }
    void SetMasterTextureLimit(int limit, bool reload) override
    {
        calls.push_back("texture limit " + std::to_string(limit) + (reload ? " reload" : ""));
    }
    // The number has six decimals, so a bias of 5 reads "lod bias 5.000000"; expected texts must
    // be spelled the same way.
    void SetLODBias(float bias) override { calls.push_back("lod bias " + std::to_string(bias)); }
    void SetMaximumLODLevel(int level) override { calls.push_back("max lod " + std::to_string(level)); }
    void OnScreenChanged() override { calls.push_back("vr screen changed"); }
    bool GetVirtualRealitySupported() const override { return vrEnabled; }

    // Counts the lines that begin with prefix. "lod" matches "lod bias 0.300000" but not "max lod
    // 2", and a line shorter than the prefix does not match.
    size_t CountCalls(const std::string& prefix) const
    {
        size_t n = 0;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                ++n;
        return n;
    }

    std::vector<std::string> calls;
    RecordingPrefs prefs;
    RecordingScreen screen;
    bool vrEnabled = false;
    ILODGroupManager* previousLODGroupManager = nullptr;
    IVRScreenChange* previousVRScreenChange = nullptr;
};

// A level of the older layouts: a few of the fields, and in version 1 the
// bool "syncToVBL" in place of "vSyncCount".
template <bool kSyncToVBL> struct OldLevel
{
    QueltStr name = "Level";
    int32_t pixelLightCount = 1;
    int32_t antiAliasing = 0;
    bool softVegetation = false;
    bool syncToVBL = false;
    int32_t vSyncCount = 0;
    float lodBias = 1.0f;

    static const char* GetTypeString() { return "QualitySetting"; }
    static bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The "syncToVBL" layout sets no version, which the current reader takes as version 1 and
        // so looks for the bool.
        if (!kSyncToVBL)
            transfer.SetVersion(2);
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(pixelLightCount, "pixelLightCount");
        transfer.Transfer(antiAliasing, "antiAliasing");
        transfer.Transfer(softVegetation, "softVegetation");
        transfer.Align();
        if (kSyncToVBL)
        {
            transfer.Transfer(syncToVBL, "syncToVBL");
            transfer.Align();
        }
        else
            transfer.Transfer(vSyncCount, "vSyncCount");
        transfer.Transfer(lodBias, "lodBias");
    }
};

// The settings in stored version kVersion: six named level fields up to
// version 3, the level array from version 4; the per-platform defaults up to
// version 4, the current index from version 5.
template <int kVersion, bool kNamedLevels, class Level> struct OldSettings
{
    // With kNamedLevels the transfer indexes elements 0 to 5 without a check, so a test must
    // resize this to six first.
    std::vector<Level> levels;
    int32_t current = 0;
    int32_t strippedMaximumLODLevel = 0;
    int32_t standalone = 3;
    // When false, the field is missing from the type tree as well as from the bytes, and the
    // reader falls back to its own default of 3.
    bool writeStandalone = true;
    int32_t korvoView = 3;
    int32_t mobile = 2;
    int32_t editor = 0;

    static const char* GetTypeString() { return "QualitySettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        // The index and the stripped LOD level belong to version 5; the older versions write the
        // four platform defaults instead.
        if (kVersion >= 5)
            transfer.Transfer(current, "m_CurrentQuality");
        if (kNamedLevels)
        {
            static const char* const kNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};
            for (size_t i = 0; i < 6; ++i)
                transfer.Transfer(levels[i], kNames[i]);
        }
        else
            transfer.Transfer(levels, "m_QualitySettings");
        if (kVersion >= 5)
            transfer.Transfer(strippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
        else
        {
            if (writeStandalone)
                transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
            transfer.Transfer(korvoView, "m_DefaultKorvoViewQuality");
            transfer.Transfer(mobile, "m_DefaultMobileQuality");
            transfer.Transfer(editor, "m_EditorQuality");
        }
    }
};

using ::BuildStoredForm;
} // namespace QualityTestSupport
