/*
 * Builds the per-game folder paths and passes web and mail addresses to the desktop's handler. The
 * two names are fetched from the player settings on each call, joined in one of three forms and
 * put below a base folder. A text check then makes sure the result stays under that base before
 * the disk is asked or a folder is made. The only state kept here is the launcher that OpenURL
 * uses.
 */
#include "Runtime/Platform/Windows/ApplicationPaths.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/DetachedProgram.h"
#include "Runtime/Core/Utilities/PathUtilities.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/ShellPlayerSettings.h"
#include "Runtime/Platform/Windows/SystemInfo.h"
#include "Runtime/Player/DataFolder.h"
#include "Runtime/Storage/Files/FileUtilities.h"
#include "Runtime/Storage/Utilities/DefaultCacheName.h"

#include <atomic>
#include <strings.h>

namespace
{
// Null means StartDetachedProgram; SetURLLauncher puts another function in its place.
std::atomic<ProgramLauncher> gURLLauncher{nullptr};

// Whether the path, with "." and ".." resolved as text, lies strictly below
// the base.
bool LiesBelow(const QueltStr& base, const QueltStr& path)
{
    // The character after the base must be a separator, so "/base2/x" does not count as below
    // "/base".
    if (base.empty() || path.size() <= base.size() || path.compare(0, base.size(), base) != 0 ||
        (base.back() != '/' && path[base.size()] != '/'))
        return false;
    // Counts levels below the base. "/Co/a/../b" goes 1, 2, 1, 2 and passes; "/x/../../escaped"
    // goes 1, 0, -1 and fails at once, even though a later part would climb back to 0.
    int depth = 0;
    size_t at = base.size();
    while (at < path.size())
    {
        size_t end = path.find('/', at);
        if (end == QueltStr::npos)
            end = path.size();
        const size_t length = end - at;
        if (length == 2 && path[at] == '.' && path[at + 1] == '.')
        {
            if (--depth < 0)
                return false;
        }
        else if (length != 0 && !(length == 1 && path[at] == '.'))
            ++depth;
        at = end + 1;
    }
    // Depth 0 is the base itself, as with "/." or "/Co/..", and is refused.
    return depth > 0;
}

QueltStr FolderInForm(const QueltStr& companyName, const QueltStr& productName, int form)
{
    return JoinPath(CompanyNameInForm(companyName, form), ProductNameInForm(productName, form));
}

void GetSettingsNames(QueltStr& companyName, QueltStr& productName)
{
    // Emptied first, so the names are empty strings if the settings fill in nothing.
    companyName.clear();
    productName.clear();
    GetPlayerPrefsNames(companyName, productName);
}

bool IsOpenableScheme(const QueltStr& url)
{
    const size_t colon = url.find(':');
    if (colon == QueltStr::npos)
        return false;
    // Only the text before the first colon is compared, ignoring case: "HTTPS:" passes, but "
    // http:" fails on its leading space.
    const QueltStr scheme = url.substr(0, colon);
    return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0 ||
           strcasecmp(scheme.c_str(), "mailto") == 0;
}

bool HasControlBytes(const QueltStr& text)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and look
    // like control bytes.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// Whole, strict UTF-8: the handler gets the text as the game wrote it.
bool IsUtf8(const QueltStr& text)
{
    // UTF-8 never needs fewer bytes than UTF-16 needs units, so one unit per byte is enough; the
    // extra one keeps the buffer from being empty.
    std::u16string wide(text.size() + 1, u'\0');
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = source + text.size();
    char16_t* target = wide.data();
    return ConvertUTF8ToUTF16(&source, end, &target, wide.data() + wide.size(), false) == kConversionOK &&
           source == end;
}
} // namespace

QueltStr GetCompanyProductFolder(int form)
{
    QueltStr companyName, productName;
    GetSettingsNames(companyName, productName);
    return FolderInForm(companyName, productName, form);
}

QueltStr GetCompanyProductName(int form)
{
    QueltStr companyName, productName;
    GetSettingsNames(companyName, productName);
    return CompanyProductNameInForm(companyName, productName, form);
}

QueltStr GetApplicationDataPath()
{
    return GetDataFolder();
}

QueltStr GetStreamingAssetsPath()
{
    return JoinPath(GetDataFolder(), "StreamingAssets");
}

bool FindApplicationFolderFor(const QueltStr& base, const QueltStr& companyName, const QueltStr& productName,
                              QueltStr& path)
{
    // An existing form 0 folder wins over form 1, so a game keeps using the folder it already has.
    for (int form = 0; form < 2; ++form)
    {
        path = JoinPath(base, FolderInForm(companyName, productName, form));
        if (LiesBelow(base, path) && DirectoryExists(path.c_str()))
            return true;
    }
    // Form 2 is only reported, with false, even if that folder is already there.
    path = JoinPath(base, FolderInForm(companyName, productName, 2));
    if (!LiesBelow(base, path))
        path.clear();
    return false;
}

bool FindApplicationFolder(const QueltStr& base, QueltStr& path)
{
    QueltStr companyName, productName;
    GetSettingsNames(companyName, productName);
    return FindApplicationFolderFor(base, companyName, productName, path);
}

QueltStr GetApplicationFolderBelow(const QueltStr& base, const QueltStr& companyName, const QueltStr& productName)
{
    if (base.empty())
        return QueltStr();
    QueltStr path;
    if (FindApplicationFolderFor(base, companyName, productName, path))
        return path;
    // An empty path means that form 2 would leave the base, so nothing is created for it.
    if (path.empty() || !CreateDirectoryRecursive(path.c_str()))
        return QueltStr();
    return path;
}

QueltStr GetPersistentDataPath()
{
    QueltStr companyName, productName;
    GetSettingsNames(companyName, productName);
    return GetApplicationFolderBelow(systeminfo::GetLocalAppDataLowFolder(), companyName, productName);
}

QueltStr GetTemporaryCachePath()
{
    QueltStr companyName, productName;
    GetSettingsNames(companyName, productName);
    return GetApplicationFolderBelow(systeminfo::GetTempFolder(), companyName, productName);
}

void OpenURL(const QueltStr& url)
{
    // The system's URL handler would run whatever the text names; only web
    // and mail addresses go to it, and never through a shell.
    if (url.empty() || !IsOpenableScheme(url) || HasControlBytes(url) || !IsUtf8(url))
    {
        printf_console("OpenURL refused an address that is not http, https or mailto\n");
        return;
    }
    // Loaded once, so the null test and the call below use the same pointer.
    const ProgramLauncher launcher = gURLLauncher.load();
    const int error = (launcher ? launcher : &StartDetachedProgram)({"xdg-open", std::string(url.c_str(), url.size())});
    if (error != 0)
        printf_console("OpenURL failed with error %i\n", error);
}

void SetURLLauncher(ProgramLauncher launcher)
{
    gURLLauncher.store(launcher);
}
