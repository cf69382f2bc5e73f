#include "Runtime/Platform/Windows/SystemInfo.h"

#include "Compat/Win32/Registry.h"
#include "Compat/Win32/Win32Com.h"
#include "Compat/Win32/Win32Version.h"
#include "Runtime/Core/Utilities/StringFormat.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Utilities/TextEncoding.h"
#include "Runtime/Platform/Windows/Registry/RegistryUtilities.h"
#include "Runtime/Platform/Windows/WinUtils.h"
#include "Runtime/Storage/Platform/KnownFolders.h"
#include "Runtime/Storage/Utilities/GenerateHash.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <vector>

namespace
{
const char kProcessorKey[] = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
const char16_t kDeviceIdKey[] = u"Software\\Quelt Technologies";
const char kZeroGuidText[] = "{00000000-0000-0000-0000-000000000000}";

std::atomic<systeminfo::WindowsVersionSource> gVersionSource{nullptr};

// One cache per text; filled under its lock, never emptied again.
struct TextCache
{
    std::mutex lock;
    QueltStr value;

    template <class Compute> QueltStr Get(Compute compute)
    {
        std::lock_guard<std::mutex> guard(lock);
        if (value.empty())
            value = compute();
        return value;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock);
        value.clear();
    }
};

TextCache gDeviceName;
TextCache gDeviceModel;
TextCache gDeviceId;
TextCache gLocalLow;
TextCache gTemp;

bool SystemVersionSource(OSVERSIONINFOW& info)
{
    return GetVersionExW(&info) != FALSE;
}

bool IsSpaceByte(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

QueltStr WideToText(const std::u16string& text)
{
    QueltStr out;
    ConvertUTF16StringToUTF8(text.data(), text.size(), out);
    return out;
}

// ---- WMI ----

QueltStr GetWmiPropertyString(IWbemClassObject* object, const char16_t* property)
{
    VARIANT value;
    VariantInit(&value);
    QueltStr out;
    if (SUCCEEDED(object->Get(property, 0, &value, nullptr, nullptr)) && value.vt != VT_NULL &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)) && value.bstrVal != nullptr)
    {
        ConvertUTF16StringToUTF8(value.bstrVal, SysStringLen(value.bstrVal), out);
        out = TrimCharacters(out, " \t");
    }
    VariantClear(&value);
    return out;
}

// One WMI services connection for one computation of the identifier.
class WmiQuery
{
public:
    WmiQuery() = default;
    WmiQuery(const WmiQuery&) = delete;
    WmiQuery& operator=(const WmiQuery&) = delete;
    ~WmiQuery()
    {
        if (m_Services != nullptr)
            m_Services->Release();
    }

    bool Connect()
    {
        IWbemLocator* locator = nullptr;
        if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator,
                                    reinterpret_cast<void**>(&locator))) ||
            locator == nullptr)
            return false;
        BSTR nameSpace = SysAllocString(u"root\\cimv2");
        HRESULT result = locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &m_Services);
        SysFreeString(nameSpace);
        if (SUCCEEDED(result) && m_Services != nullptr)
            result = CoSetProxyBlanket(m_Services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                       RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
        locator->Release();
        if (FAILED(result) || m_Services == nullptr)
        {
            if (m_Services != nullptr)
                m_Services->Release();
            m_Services = nullptr;
            return false;
        }
        return true;
    }

    // The non-empty values of the property over all instances, sorted
    // byte-wise and joined; empty when the enumeration fails at any point.
    QueltStr GetPropertyValues(const char16_t* className, const char16_t* property)
    {
        if (m_Services == nullptr)
            return QueltStr();
        BSTR name = SysAllocString(className);
        IEnumWbemClassObject* enumerator = nullptr;
        const HRESULT created = m_Services->CreateInstanceEnum(
            name, WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY, nullptr, &enumerator);
        SysFreeString(name);
        if (FAILED(created) || enumerator == nullptr)
            return QueltStr();
        std::vector<QueltStr> values;
        QueltStr out;
        for (;;)
        {
            IWbemClassObject* object = nullptr;
            ULONG returned = 0;
            const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
            if (FAILED(next))
            {
                if (object != nullptr && returned != 0)
                    object->Release();
                break;
            }
            if (next != WBEM_S_NO_ERROR || returned == 0 || object == nullptr)
            {
                std::sort(values.begin(), values.end());
                for (const QueltStr& value : values)
                    out += value;
                break;
            }
            QueltStr value = GetWmiPropertyString(object, property);
            if (!value.empty())
                values.push_back(value);
            object->Release();
        }
        enumerator->Release();
        return out;
    }

private:
    IWbemServices* m_Services = nullptr;
};

QueltStr ComputeDeviceUniqueIdentifier()
{
    QueltStr text;
    {
        WmiQuery query;
        if (query.Connect())
        {
            text += query.GetPropertyValues(u"Win32_BaseBoard", u"SerialNumber");
            text += query.GetPropertyValues(u"Win32_BIOS", u"SerialNumber");
            text += query.GetPropertyValues(u"Win32_Processor", u"UniqueId");
            text += query.GetPropertyValues(u"Win32_DiskDrive", u"SerialNumber");
            if (!text.empty())
                text += query.GetPropertyValues(u"Win32_OperatingSystem", u"SerialNumber");
        }
    }
    if (text.empty())
        text = systeminfo::GetStoredDeviceId();
    return GenerateHash(text.data(), text.size());
}

// ---- Languages ----

struct LocaleLanguage
{
    const char* code;
    int primary;
};
// ISO 639 codes and the Windows primary language of each.
const LocaleLanguage kLocaleLanguages[] = {
    {"af", 0x36}, {"ar", 0x01}, {"eu", 0x2D}, {"be", 0x23}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05},
    {"da", 0x06}, {"nl", 0x13}, {"en", 0x09}, {"et", 0x25}, {"fo", 0x38}, {"fi", 0x0B}, {"fr", 0x0C}, {"de", 0x07},
    {"el", 0x08}, {"he", 0x0D}, {"iw", 0x0D}, {"hu", 0x0E}, {"is", 0x0F}, {"id", 0x21}, {"in", 0x21}, {"it", 0x10},
    {"ja", 0x11}, {"ko", 0x12}, {"lv", 0x26}, {"lt", 0x27}, {"nb", 0x14}, {"nn", 0x14}, {"no", 0x14}, {"pl", 0x15},
    {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sr", 0x1A}, {"bs", 0x1A}, {"sk", 0x1B}, {"sl", 0x24},
    {"es", 0x0A}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"uk", 0x22}, {"vi", 0x2A},
};

// Windows primary languages in the order of the system language numbers.
const int kLanguageByNumber[] = {
    0x36, 0x01, 0x2D, 0x23, 0x02, 0x03, 0x04, 0x05, 0x06, 0x13, 0x09, 0x25, 0x38, 0x0B,
    0x0C, 0x07, 0x08, 0x0D, 0x0E, 0x0F, 0x21, 0x10, 0x11, 0x12, 0x26, 0x27, 0x14, 0x15,
    0x16, 0x18, 0x19, 0x1A, 0x1B, 0x24, 0x0A, 0x1D, 0x1E, 0x1F, 0x22, 0x2A,
};
static_assert(sizeof(kLanguageByNumber) / sizeof(kLanguageByNumber[0]) == 40, "numbers 0 to 39");
const int kUnknownLanguage = 42;
} // namespace

namespace systeminfo
{
int MegabytesRoundedUp(uint64_t bytes)
{
    const uint64_t megabytes = (bytes >> 20) + ((bytes & 0xFFFFF) != 0 ? 1 : 0);
    return megabytes > uint64_t(INT_MAX) ? INT_MAX : int(megabytes);
}

int GetPhysicalMemoryMB()
{
    // GlobalMemoryStatusEx's total physical bytes: sysinfo's total RAM.
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return 0;
    return MegabytesRoundedUp(uint64_t(info.totalram) * uint64_t(info.mem_unit ? info.mem_unit : 1));
}

int GetProcessorFrequencyMHz()
{
    return int(ReadRegistryDword(kProcessorKey, "~MHz", 0, false));
}

QueltStr TidyProcessorName(const QueltStr& name)
{
    QueltStr out;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        if (!IsSpaceByte(c))
            out += c;
        else if (!out.empty() && (i + 1 == name.size() || !IsSpaceByte(name[i + 1])))
            out += c;
    }
    return out;
}

QueltStr GetProcessorType()
{
    return TidyProcessorName(ReadRegistryString(kProcessorKey, "ProcessorNameString", "Unknown", false));
}

const char* GetWindowsVersionName(const OSVERSIONINFOW& info)
{
    const DWORD major = info.dwMajorVersion;
    const DWORD minor = info.dwMinorVersion;
    switch (info.dwPlatformId)
    {
    case VER_PLATFORM_WIN32_WINDOWS:
        return major == 4 ? "Windows 9x" : "unknown Windows version";
    case VER_PLATFORM_WIN32_NT:
        if (major <= 4)
            return "Windows NT";
        if (major == 5 && minor == 0)
            return "Windows 2000";
        if (major == 5 && minor == 1)
            return "Windows XP";
        if (major == 5 && minor == 2)
            return "Windows 2003 Server";
        if (major == 6 && minor == 0)
            return "Windows Vista";
        if (major == 6 && minor == 1)
            return "Windows 7";
        if (major == 6 && minor == 2)
            return "Windows 8";
        if (major == 6 && minor == 3)
            return "Windows 8.1";
        if (major == 10 && minor == 0)
            return "Windows 10";
        return "unknown Windows version";
    case VER_PLATFORM_WIN32_CE:
        return "Windows CE";
    default:
        return "unknown Windows version";
    }
}

QueltStr GetOperatingSystem()
{
    OSVERSIONINFOW info;
    std::memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    const WindowsVersionSource source = gVersionSource.load();
    if (!(source ? source : &SystemVersionSource)(info))
        return "Unknown Windows version";
    // The service-pack text is the record's own; a missing terminator ends it
    // at the record's end.
    size_t csdLength = 0;
    while (csdLength < 128 && info.szCSDVersion[csdLength] != 0)
        ++csdLength;
    const std::u16string csd(info.szCSDVersion, csdLength);
    const WideString name = Utf8ToWide(GetWindowsVersionName(info));
    const WideString text = FormatWideMessage(u"%1!s! %2!s! (%3!u!.%4!u!.%5!u!)%6!s!", name.c_str(), csd.c_str(),
                                              unsigned(info.dwMajorVersion), unsigned(info.dwMinorVersion),
                                              unsigned(info.dwBuildNumber & 0xFFFF), u" 64bit");
    return WideToText(text);
}

int SystemLanguageFromPrimaryLanguage(int primaryLanguage)
{
    for (int number = 0; number < 40; ++number)
        if (kLanguageByNumber[number] == primaryLanguage && primaryLanguage != 0)
            return number;
    return kUnknownLanguage;
}

int PrimaryLanguageFromLocaleName(const char* localeName)
{
    if (localeName == nullptr || localeName[0] == 0 || std::strcmp(localeName, "C") == 0 ||
        std::strncmp(localeName, "C.", 2) == 0 || std::strcmp(localeName, "POSIX") == 0)
        return 0x09;
    // "language[_territory][.codeset][@modifier]"
    size_t length = 0;
    while (localeName[length] != 0 && localeName[length] != '_' && localeName[length] != '.' &&
           localeName[length] != '@' && localeName[length] != '-')
        ++length;
    for (const LocaleLanguage& entry : kLocaleLanguages)
        if (std::strlen(entry.code) == length && strncasecmp(entry.code, localeName, length) == 0)
            return entry.primary;
    return 0;
}

int GetSystemLanguage()
{
    // GetUserDefaultLangID: the locale that messages are shown in, by the
    // POSIX order of precedence.
    const char* name = nullptr;
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != 0)
        {
            name = value;
            break;
        }
    }
    return SystemLanguageFromPrimaryLanguage(PrimaryLanguageFromLocaleName(name) & 0x3FF);
}

QueltStr GetDeviceName()
{
    return gDeviceName.Get(
        []
        {
            // GetComputerNameW: the host name, from a 1024-character buffer.
            char name[1025] = {};
            if (gethostname(name, 1024) != 0 || name[0] == 0)
                return QueltStr(".");
            return QueltStr(name);
        });
}

QueltStr GetDeviceModel()
{
    return gDeviceModel.Get([] { return Format("%s (%d MB)", GetProcessorType().c_str(), GetPhysicalMemoryMB()); });
}

QueltStr GetDeviceUniqueIdentifier()
{
    return gDeviceId.Get(&ComputeDeviceUniqueIdentifier);
}

QueltStr GetStoredDeviceId()
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kDeviceIdKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return kZeroGuidText;
    BYTE buffer[128] = {};
    DWORD size = sizeof(buffer);
    DWORD type = 0;
    std::u16string text;
    if (RegQueryValueExW(key, u"DeviceId", nullptr, &type, buffer, &size) == ERROR_SUCCESS)
    {
        for (DWORD i = 0; i + 1 < size; i += 2)
        {
            const char16_t unit = char16_t(buffer[i] | (buffer[i + 1] << 8));
            if (unit == 0)
                break;
            text += unit;
        }
        RegCloseKey(key);
    }
    else
    {
        RegCloseKey(key);
        key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kDeviceIdKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS)
            return kZeroGuidText;
        GUID guid;
        char16_t guidText[128] = {};
        const int chars = SUCCEEDED(CoCreateGuid(&guid)) ? StringFromGUID2(guid, guidText, 128) : 0;
        const bool stored =
            chars > 0 && RegSetValueExW(key, u"DeviceId", 0, REG_SZ, reinterpret_cast<const BYTE*>(guidText),
                                        DWORD(chars) * 2) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (!stored)
            return kZeroGuidText;
        text = guidText;
    }
    const QueltStr out = WideToText(text);
    return out.empty() ? QueltStr(kZeroGuidText) : out;
}

QueltStr GetLocalAppDataLowFolder()
{
    // The known folder LocalLow: the XDG data home.
    return gLocalLow.Get([] { return ::GetLocalAppDataLowFolder(); });
}

QueltStr GetTempFolder()
{
    return gTemp.Get(
        []
        {
            // GetTempPathW: $TMPDIR when it is an absolute path, else the C
            // library's temporary folder; always ending in a separator.
            const char* variable = getenv("TMPDIR");
            QueltStr folder = variable != nullptr && variable[0] == '/' ? variable : P_tmpdir;
            if (folder.empty())
                return QueltStr();
            if (folder.back() != '/')
                folder += '/';
            return folder;
        });
}

void SetWindowsVersionSource(WindowsVersionSource source)
{
    gVersionSource.store(source);
}

void ClearCachesForTests()
{
    gDeviceName.Clear();
    gDeviceModel.Clear();
    gDeviceId.Clear();
    gLocalLow.Clear();
    gTemp.Clear();
}
} // namespace systeminfo
