/*
 * Finds a plug-in library under the data folder, loads it and fills a table of function pointers
 * by symbol name. LoadOVRPlugin gets its path from FindOVRPluginPath, which checks the location
 * and file type first, so a refused path never reaches the library loader. Callers then go through
 * the table, and OVRPluginHasStatus hides which of two status calls the library offered.
 */
#include "Runtime/VR/OVRPluginFunctions.h"

#include "Compat/Win32/Win32Module.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Player/NativePlugins/NativePlugins.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace
{
OVRPluginFunctions gOVRPluginFunctions;

// realpath(3): the canonical path, or empty.
QueltStr CanonicalPath(const char* path)
{
    // realpath resolves links and ".." and fails if any part of the path does not exist, so an
    // empty result also means a missing path.
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr)
        return QueltStr();
    return QueltStr(resolved);
}

// Cuts at the last slash without touching the disk: "/d/Plugins/a.dll" gives "/d/Plugins", and a
// path with no slash gives an empty string.
QueltStr ParentOf(const QueltStr& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr)
        return QueltStr();
    return QueltStr(text, size_t(slash - text));
}

bool IsLink(const char* path)
{
    // lstat looks at the link itself, where stat would follow it. A path that cannot be examined
    // counts as no link.
    struct stat info;
    return lstat(path, &info) == 0 && S_ISLNK(info.st_mode);
}

// F is deduced from the table member, so the cast always matches the signature declared there.
template <typename F> bool Resolve(HMODULE module, const char* name, F& out)
{
    out = reinterpret_cast<F>(GetProcAddress(module, name));
    if (out != nullptr)
        return true;
    WarningString(Format("VR: Oculus could not be loaded: Failed to load symbol %s.", name).c_str());
    return false;
}
} // namespace

OVRPluginFunctions& GetOVRPluginFunctions()
{
    return gOVRPluginFunctions;
}

QueltStr FindOVRPluginPath(const QueltStr& dataFolder, const char* name, QueltStr& error)
{
    const QueltStr plugins = dataFolder + "/Plugins";
    if (dataFolder.empty() || name == nullptr || name[0] == 0)
    {
        error = "VR: the headset plug-in has no data folder to load from.";
        return QueltStr();
    }
    // The native plug-in search's rule ("x86_64" of "Plugins" when that is a
    // folder, the name with ".dll" appended), over POSIX calls; never the
    // system loader's own search by bare name.
    struct stat folderInfo;
    const QueltStr folder64Path = plugins + "/x86_64";
    // stat follows links, so a linked "x86_64" is still chosen here; the link test further down
    // deals with it.
    const bool has64 = stat(folder64Path.c_str(), &folderInfo) == 0 && S_ISDIR(folderInfo.st_mode);
    const QueltStr path = (has64 ? folder64Path : plugins) + "/" + name + ".dll";
    struct stat fileInfo;
    // lstat also succeeds on a link whose target is gone, so such a file is reported later as a
    // link and not as missing.
    if (lstat(path.c_str(), &fileInfo) != 0)
    {
        error = Format("VR: the headset plug-in %s.dll is not in %s.", name, plugins.c_str());
        return QueltStr();
    }
    // The path begins with dataFolder, so a relative data folder is refused here even when the
    // file exists.
    if (path.c_str()[0] != '/')
    {
        error = Format("VR: the headset plug-in path %s is not absolute; it is not loaded.", path.c_str());
        return QueltStr();
    }
    // The file must sit right in "Plugins" or its "x86_64", neither being a
    // link, and be a regular file that is not a link either.
    const QueltStr folder = CanonicalPath(plugins.c_str());
    const QueltStr folder64 = CanonicalPath((plugins + "/x86_64").c_str());
    // Comparing canonical parents catches names that contain separators. With no "x86_64", the
    // name "../a" gives "Plugins/../a.dll", whose parent resolves to the data folder and matches
    // neither permitted folder.
    const QueltStr parent = CanonicalPath(ParentOf(path).c_str());
    if (folder.empty() || parent.empty() || IsLink(plugins.c_str()) ||
        (parent != folder && (folder64.empty() || parent != folder64 || IsLink((plugins + "/x86_64").c_str()))))
    {
        error = Format("VR: the headset plug-in %s lies outside the plug-in folder %s; it is not loaded.", path.c_str(),
                       plugins.c_str());
        return QueltStr();
    }
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode) || !S_ISREG(info.st_mode))
    {
        error = Format("VR: the headset plug-in %s is a link or not a regular file; it is not loaded.", path.c_str());
        return QueltStr();
    }
    return path;
}

bool LoadOVRPlugin(const QueltStr& dataFolder, const char* name, OVRPluginFunctions& out)
{
    // Clearing the table first means a failed load leaves no pointers from an earlier one.
    out = OVRPluginFunctions();
    QueltStr error;
    const QueltStr path = FindOVRPluginPath(dataFolder, name, error);
    if (path.empty())
    {
        ErrorString(error.c_str());
        return false;
    }
    HMODULE module = LoadNativeLibrary(path.c_str());
    if (module == nullptr)
    {
        ErrorString(Format("VR: the headset plug-in %s could not be loaded.", path.c_str()).c_str());
        return false;
    }
    out.module = module;
    // &= does not short-circuit, so one missing symbol does not stop the rest from being looked
    // up. On a false result the table still holds the module and whatever did resolve, so callers
    // must go by the return value.
    bool all = true;
    all &= Resolve(module, "ovrp_Initialize", out.Initialize);
    all &= Resolve(module, "ovrp_Shutdown", out.Shutdown);
    all &= Resolve(module, "ovrp_PreInitialize", out.PreInitialize);
    all &= Resolve(module, "ovrp_SetupDistortionWindow", out.SetupDistortionWindow);
    all &= Resolve(module, "ovrp_DestroyDistortionWindow", out.DestroyDistortionWindow);
    all &= Resolve(module, "ovrp_RecreateEyeTexture", out.RecreateEyeTexture);
    all &= Resolve(module, "ovrp_ReleaseEyeTexture", out.ReleaseEyeTexture);
    all &= Resolve(module, "ovrp_GetEyePose", out.GetEyePose);
    all &= Resolve(module, "ovrp_GetEyeFrustum", out.GetEyeFrustum);
    all &= Resolve(module, "ovrp_GetEyeTextureSize", out.GetEyeTextureSize);
    all &= Resolve(module, "ovrp_GetNativePointer", out.GetNativePointer);
    all &= Resolve(module, "ovrp_GetBufferCount", out.GetBufferCount);
    all &= Resolve(module, "ovrp_Update", out.Update);
    all &= Resolve(module, "ovrp_BeginFrame", out.BeginFrame);
    all &= Resolve(module, "ovrp_EndEye", out.EndEye);
    all &= Resolve(module, "ovrp_EndFrame", out.EndFrame);
    all &= Resolve(module, "ovrp_GetString", out.GetString);
    all &= Resolve(module, "ovrp_GetFloat", out.GetFloat);
    all &= Resolve(module, "ovrp_SetFloat", out.SetFloat);
    all &= Resolve(module, "ovrp_SetCaps", out.SetCaps);
    all &= Resolve(module, "ovrp_GetCaps", out.GetCaps);
    all &= Resolve(module, "ovrp_RecenterPose", out.RecenterPose);
    all &= Resolve(module, "ovrp_GetAdapterId", out.GetAdapterId);
    // Looked up without Resolve because its absence is acceptable: the older call is tried next,
    // and only when both are missing does the load fail.
    out.GetStatus2 = reinterpret_cast<int (*)(int)>(GetProcAddress(module, "ovrp_GetStatus2"));
    if (out.GetStatus2 != nullptr)
        out.statusTakesMask = true;
    else
    {
        out.GetStatus = reinterpret_cast<int (*)()>(GetProcAddress(module, "ovrp_GetStatus"));
        if (out.GetStatus == nullptr)
        {
            ErrorString("VR: Oculus could not be loaded: ovrp_GetStatus.");
            all = false;
        }
    }
    return all;
}

bool OVRPluginHasStatus(const OVRPluginFunctions& functions, int mask)
{
    // The newer call receives the mask unchanged, and any non-zero answer counts as set.
    if (functions.statusTakesMask)
        return functions.GetStatus2 != nullptr && functions.GetStatus2(mask) != 0;
    if (functions.GetStatus == nullptr)
        return false;
    const int bits = functions.GetStatus();
    // The older call returns one word of bits in which focus sits at value 1, not 256. A mask of
    // 288 (32 + 256) becomes 32, then 33, and both of those bits must be present in the result.
    int wanted = mask & (kOVRStatusInitialized | kOVRStatusPresent);
    if (mask & kOVRStatusFocus)
        wanted |= 1;
    return (bits & wanted) == wanted;
}
