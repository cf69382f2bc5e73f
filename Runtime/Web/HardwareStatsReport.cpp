/*
 * Gathers facts about the machine, its graphics device and the project, turns them into a
 * form-encoded body with a salted MD5 digest, and posts that body when the stored flag allows it.
 * The settings are shared globals behind one lock, and a send works on a copy of them, so they
 * have to be set before the send to count. The send first checks its conditions, then stores the
 * flag, and only then gathers, builds and starts the download. The player's start-up hook keeps
 * its download in a global until the matching release call.
 */
#include "Runtime/Web/HardwareStatsReport.h"

#include "Compat/Win32/Registry.h"
#include "Runtime/Core/Logging/CommandLine.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Core/Utilities/MD5.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"
#include "Runtime/Web/WWWCurl.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace
{
// Guards the host, scheme, salt and CA file below. gPlayerReport is used without it, so the
// start-up hook and the release must not run at the same time.
std::mutex gSettingsLock;
std::string gHost;
bool gHttps = true;
std::string gSalt = "QueltStandaloneHardwareStats-";
std::string gCAFile;
WWWCurl* gPlayerReport = nullptr;

const char16_t kStatsKey[] = u"Software\\Quelt\\QueltStandalone";

std::u16string Wide(const char* text)
{
    std::u16string wide;
    // Each byte becomes one unit, with no UTF-8 decoding. The cast to unsigned char stops sign
    // extension where char is signed: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* p = text; *p != '\0'; ++p)
        wide.push_back(char16_t(static_cast<unsigned char>(*p)));
    return wide;
}

// Nothing is encoded here: the key brings its own "&" and "=", and the value is joined as given.
std::string Pair(const char* key, const std::string& value)
{
    return std::string(key) + value;
}

std::string Decimal(int value)
{
    // The longest int, "-2147483648", needs 12 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%i", value);
    return text;
}
} // namespace

// Works byte by byte, so a UTF-8 character becomes one escape for each of its bytes. A space turns
// into "+" and a real "+" into "%2b", which keeps the two apart for the reader.
std::string UrlEncodeFormValue(const std::string& text)
{
    static const char kReserved[] = "@&;:<>=?\"'/\\!#%+";
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (char ch : text)
    {
        // Unsigned because the value is shifted to index kHex; a negative char would give a
        // negative index.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ')
            out += '+';
        else if (c >= 0x21 && c <= 0x7E && std::strchr(kReserved, c) == nullptr)
            out += char(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string ComputeHardwareStatsDigest(const std::string& salt, const HardwareStatsFacts& facts)
{
    // The raw texts are joined without separators, so their order is part of the digest and must
    // stay as it is. The driver version does not go in.
    const std::string text = salt + facts.os + facts.cpu + facts.gfxName + facts.gfxVendor + facts.gfxVersion;
    MD5Context context;
    MD5Init(&context);
    MD5Update(&context, text.data(), text.size());
    uint8_t digest[16];
    MD5Final(digest, &context);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t b : digest)
    {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::string BuildHardwareStatsReport(const HardwareStatsFacts& f, const std::string& salt)
{
    std::string body;
    body += Pair("os=", UrlEncodeFormValue(f.os));
    body += Pair("&cpu=", UrlEncodeFormValue(f.cpu));
    body += Pair("&gfxname=", UrlEncodeFormValue(f.gfxName));
    body += Pair("&gfxvendor=", UrlEncodeFormValue(f.gfxVendor));
    body += Pair("&gfxversion=", UrlEncodeFormValue(f.gfxVersion));
    body += Pair("&gfxdriver=", UrlEncodeFormValue(f.gfxDriver));
    body += Pair("&gfxshader=", Decimal(f.gfxShader));
    // Without a device the pair is left out altogether instead of being sent as 0.
    if (f.hasDevice)
        body += Pair("&gfxapi=", Decimal(f.gfxApi));
    body += Pair("&gfxtex=", Decimal(f.gfxTex));
    body += Pair("&gfxrt=", Decimal(f.gfxRt));
    body += Pair("&gfxflags=", Decimal(f.gfxFlags));
    body += Pair("&cpucount=", Decimal(f.cpuCount));
    body += Pair("&cpufreq=", Decimal(f.cpuFreq));
    body += Pair("&ram=", Decimal(f.ram));
    body += Pair("&vram=", Decimal(f.vram));
    char screen[32];
    std::snprintf(screen, sizeof(screen), "%i x %i", f.screenWidth, f.screenHeight);
    body += Pair("&screen=", UrlEncodeFormValue(screen));
    body += Pair("&dpi=", Decimal(f.dpi));
    body += Pair("&platform=", Decimal(2));
    body += Pair("&flags=", Decimal(f.flags));
    body += Pair("&hash=", ComputeHardwareStatsDigest(salt, f));
    body += Pair("&appId=", UrlEncodeFormValue(f.company + "." + f.product));
    body += Pair("&quelt=", kQueltEngineVersion);
    body += Pair("&build=", f.build);
    if (!f.projectId.empty())
        body += Pair("&projectId=", f.projectId);
    return body;
}

// Facts with no source keep the defaults of the struct: without player settings the names stay
// empty, and without build settings the version stays "0.0.0".
HardwareStatsFacts GatherHardwareStatsFacts()
{
    HardwareStatsFacts f;
    IApplicationPlatform& platform = GetApplicationPlatform();
    f.os = platform.GetOperatingSystem().c_str();
    f.cpu = platform.GetProcessorType().c_str();
    f.cpuFreq = platform.GetProcessorFrequencyMHz();
    f.ram = platform.GetPhysicalMemoryMB();
    f.cpuCount = int(std::thread::hardware_concurrency());
    const GraphicsCaps& caps = GetGraphicsCaps();
    f.gfxName = caps.rendererString.c_str();
    f.gfxVendor = caps.vendorString.c_str();
    f.gfxVersion = caps.fixedVersionString.c_str();
    f.gfxDriver = caps.driverVersionString.c_str();
    f.gfxShader = caps.shaderCaps;
    f.vram = int(caps.videoMemoryMB);
    if (IsGfxDeviceCreated())
    {
        f.hasDevice = true;
        f.gfxApi = int(GetGfxDevice().GetRenderer());
    }
    // The place in the list picks the bit, not the format number: entry i sets bit i + 1, so
    // entries must not be reordered. With only formats 12 and 33 supported, the starting value 1
    // becomes 1 | 2 | 4 = 7. The bound is tested first so that the caps array is not read past its
    // end.
    const int textureBits[] = {12, 33, 34, 36, 47, 57, 20, 17, 18};
    for (int i = 0; i < 9; ++i)
        if (textureBits[i] < kGraphicsCapsTextureFormatCount && caps.supportsTextureFormat[textureBits[i]])
            f.gfxTex |= 1 << (i + 1);
    // The same scheme, with a list that is not sorted: formats 1 and 2 are entries 0 and 2, so
    // these two alone give 1 | 2 | 8 = 11.
    const int renderBits[] = {1, 3, 2, 11, 8, 14, 13};
    for (int i = 0; i < 7; ++i)
        if (renderBits[i] < kGraphicsCapsRenderTextureFormatCount && caps.supportsRenderTextureFormat[renderBits[i]])
            f.gfxRt |= 1 << (i + 1);
    // Bit 5 stands for either of two caps, since || binds tighter than the conditional. Bits that
    // are not named here stay 0.
    f.gfxFlags |= (caps.npotTextures == 2 ? 1 << 1 : 0) | (caps.hasComputeShaders ? 1 << 2 : 0) |
                  (caps.hasInstancing ? 1 << 3 : 0) | (caps.hasRenderToCubemap ? 1 << 4 : 0) |
                  (caps.hasNativeShadowMap || caps.hasNativeDepthTexture ? 1 << 5 : 0) |
                  (caps.hasSparseTextures ? 1 << 6 : 0) | (caps.hasSRGBReadWrite ? 1 << 9 : 0) |
                  (caps.hasTimerQuery ? 1 << 12 : 0) | (caps.has3DTextures ? 1 << 13 : 0);
    // Three bits are set on every machine, together 0x800000C0. The word is built unsigned because
    // bit 31 does not fit a positive int; stored as int32_t below, it is reported as a negative
    // number, here -2147483456 before any other bit joins.
    uint32_t flags = (1u << 6) | (1u << 7) | (1u << 31);
    __builtin_cpu_init();
    flags |= (__builtin_cpu_supports("sse4.1") ? 1u << 8 : 0) | (__builtin_cpu_supports("sse4.2") ? 1u << 9 : 0) |
             (__builtin_cpu_supports("avx") ? 1u << 10 : 0) | (__builtin_cpu_supports("sse3") ? 1u << 12 : 0) |
             (__builtin_cpu_supports("ssse3") ? 1u << 13 : 0) | (__builtin_cpu_supports("avx2") ? 1u << 14 : 0) |
             (__builtin_cpu_supports("avx512f") ? 1u << 15 : 0) | (__builtin_cpu_supports("fma") ? 1u << 17 : 0);
    flags |= (caps.hasNativeDepthTexture ? 1u << 24 : 0) | (caps.hasNativeShadowMap ? 1u << 25 : 0);
    f.flags = int32_t(flags);
    if (const PlayerSettings* settings = GetPlayerSettings())
    {
        f.company = settings->GetCompanyName().c_str();
        f.product = settings->GetProductName().c_str();
        f.projectId = settings->GetCloudProjectId().c_str();
    }
    if (const BuildSettings* build = GetBuildSettingsPtr())
        f.build = build->GetVersion().c_str();
    return f;
}

// The first root where both key and value can be read decides, and the later ones are not asked.
// The match is exact, so a stored "Yes" gives the default, as does any text other than "yes" or
// "no".
bool GetStandaloneStatsFlag(const char* valueName, bool defaultValue)
{
    const std::u16string name = Wide(valueName);
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT})
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kStatsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        char text[16] = {};
        // One byte less than the zeroed buffer, so the text ends in a null even when the stored
        // value lacks one. A value of more than 15 bytes fails the query, and the next root is
        // tried.
        DWORD size = sizeof(text) - 1;
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(text), &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            continue;
        if (std::strcmp(text, "yes") == 0)
            return true;
        if (std::strcmp(text, "no") == 0)
            return false;
        return defaultValue;
    }
    (void)name;
    return defaultValue;
}

// Writes to the current user's root, the one GetStandaloneStatsFlag asks first, so this value wins
// over a machine-wide one. If the key cannot be created, the call returns without a sign.
void SetStandaloneStatsFlag(const char* valueName, bool value)
{
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_CURRENT_USER, kStatsKey, &key) != ERROR_SUCCESS)
        return;
    const char* text = value ? "yes" : "no";
    // The size of REG_SZ data counts the terminator: 4 bytes for "yes", 3 for "no".
    RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), DWORD(std::strlen(text) + 1));
    RegCloseKey(key);
}

void SetHardwareStatsHost(const std::string& host, bool https)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gHost = host;
    gHttps = https;
}

void SetHardwareStatsSalt(const std::string& salt)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gSalt = salt;
}

void SetHardwareStatsCAFile(const std::string& path)
{
    std::lock_guard<std::mutex> guard(gSettingsLock);
    gCAFile = path;
}

void SendHardwareStatsReport(WWWCurl** download, bool interactive, bool submitAnalytics)
{
    *download = nullptr;
    std::string host, salt, caFile;
    bool https;
    {
        // All four are copied under one lock, so host and scheme come from the same
        // SetHardwareStatsHost call, and the lock is free again before the registry and network
        // work.
        std::lock_guard<std::mutex> guard(gSettingsLock);
        host = gHost;
        salt = gSalt;
        caFile = gCAFile;
        https = gHttps;
    }
    // The registry is read last, only when the other conditions hold. Each refusal returns before
    // the flag is set, so it does not use up the report.
    if (host.empty() || !interactive || !submitAnalytics || GetStandaloneStatsFlag("StandaloneStatsDone", false))
        return;
    // Set first: a report that then fails is not sent again.
    SetStandaloneStatsFlag("StandaloneStatsDone", true);
    const std::string body = BuildHardwareStatsReport(GatherHardwareStatsFacts(), salt);
    // rfind from position 0 is a starts-with test. A host that brings its own scheme keeps it, and
    // the https setting is then ignored.
    const bool hasScheme = host.rfind("https://", 0) == 0 || host.rfind("http://", 0) == 0;
    const std::string url = (hasScheme ? "" : https ? "https://" : "http://") + host + "/HWStats.cgi";
    *download = CreateWWW(url.c_str(), body.data(), int(body.size()),
                          {{"Content-Type", "application/x-www-form-urlencoded"}}, caFile);
}

// Missing player settings count as analytics switched off, so nothing is sent.
void StartHardwareStatsReportForPlayer()
{
    const PlayerSettings* settings = GetPlayerSettings();
    SendHardwareStatsReport(&gPlayerReport, IsInteractiveSession(),
                            settings != nullptr && settings->GetSubmitAnalytics());
}

void ReleaseHardwareStatsReport()
{
    if (gPlayerReport != nullptr)
        gPlayerReport->Release();
    // Cleared so that a second call does nothing.
    gPlayerReport = nullptr;
}

// A variable that is not set leaves its setting as it was. The host goes in with the default
// scheme, https, unless its text names one.
void ReadHardwareStatsSettingsFromEnvironment()
{
    if (const char* host = std::getenv("QUELT_HWSTATS_HOST"))
        SetHardwareStatsHost(host);
    if (const char* salt = std::getenv("QUELT_HWSTATS_SALT"))
        SetHardwareStatsSalt(salt);
    if (const char* caFile = std::getenv("QUELT_HWSTATS_CAFILE"))
        SetHardwareStatsCAFile(caFile);
}
