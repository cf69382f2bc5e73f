#include "Compat/Win32/Win32Com.h"

#include "Compat/Win32/Win32Text.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <set>
#include <string>
#include <thread>

namespace
{
HRESULT MakeLocator(IWbemLocator** locator)
{
    return CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator,
                            reinterpret_cast<void**>(locator));
}

TEST(Com, InitialisationBelongsToEachThread)
{
    IWbemLocator* locator = nullptr;
    EXPECT_EQ(MakeLocator(&locator), CO_E_NOTINITIALIZED);
    EXPECT_EQ(locator, nullptr);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    std::thread(
        []
        {
            IWbemLocator* other = nullptr;
            EXPECT_EQ(MakeLocator(&other), CO_E_NOTINITIALIZED);
        })
        .join();
    ASSERT_EQ(MakeLocator(&locator), S_OK);
    ASSERT_NE(locator, nullptr);
    locator->Release();
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(MakeLocator(&locator), CO_E_NOTINITIALIZED);
}

TEST(Com, OnlyTheWmiLocatorIsThere)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(IID_IWbemLocator, nullptr, CLSCTX_ALL, IID_IWbemLocator, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_ALL, CLSID_WbemLocator, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    CoUninitialize();
}

// The taskbar list answers once HrInit ran; it marks only windows that are
// there.
TEST(Com, TheTaskbarListAnswersAfterHrInit)
{
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList2, &out),
              CO_E_NOTINITIALIZED);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &out),
              E_NOINTERFACE);
    ASSERT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList2, &out), S_OK);
    ITaskbarList2* list = static_cast<ITaskbarList2*>(out);
    EXPECT_EQ(list->MarkFullscreenWindow(nullptr, TRUE), E_FAIL) << "before HrInit";
    EXPECT_EQ(list->AddTab(nullptr), E_FAIL);
    EXPECT_EQ(list->HrInit(), S_OK);
    EXPECT_EQ(list->AddTab(nullptr), S_OK);
    EXPECT_EQ(list->MarkFullscreenWindow(nullptr, TRUE), E_INVALIDARG) << "no such window";
    EXPECT_EQ(list->Release(), 0u);
    CoUninitialize();
}

bool TwoDisks(const std::u16string& className, std::vector<WmiInstance>& out)
{
    if (className != u"Win32_DiskDrive")
        return false;
    out = {WmiInstance{WmiProperty{u"SerialNumber", u"S1"}}, WmiInstance{}};
    return true;
}

TEST(Wmi, EnumeratesTheInstancesOfAClass)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    SetWmiInstanceSource(&TwoDisks);
    IWbemLocator* locator = nullptr;
    ASSERT_EQ(MakeLocator(&locator), S_OK);
    IWbemServices* services = nullptr;
    BSTR wrong = SysAllocString(u"root\\default");
    EXPECT_EQ(locator->ConnectServer(wrong, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services),
              WBEM_E_INVALID_NAMESPACE);
    SysFreeString(wrong);
    BSTR nameSpace = SysAllocString(u"ROOT\\CIMV2");
    ASSERT_EQ(locator->ConnectServer(nameSpace, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services), S_OK);
    SysFreeString(nameSpace);
    locator->Release();
    EXPECT_EQ(CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                                RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE),
              S_OK);

    IEnumWbemClassObject* enumerator = nullptr;
    BSTR unknown = SysAllocString(u"Win32_Nothing");
    EXPECT_EQ(services->CreateInstanceEnum(unknown, 0x30, nullptr, &enumerator), WBEM_E_INVALID_CLASS);
    SysFreeString(unknown);
    BSTR disks = SysAllocString(u"Win32_DiskDrive");
    ASSERT_EQ(services->CreateInstanceEnum(disks, 0x30, nullptr, &enumerator), S_OK);
    SysFreeString(disks);

    std::vector<VARTYPE> types;
    std::u16string serial;
    for (;;)
    {
        IWbemClassObject* object = nullptr;
        ULONG returned = 0;
        const HRESULT next = enumerator->Next(WBEM_INFINITE, 1, &object, &returned);
        if (next != WBEM_S_NO_ERROR)
        {
            EXPECT_EQ(next, WBEM_S_FALSE);
            EXPECT_EQ(returned, 0u);
            break;
        }
        VARIANT value;
        VariantInit(&value);
        EXPECT_EQ(object->Get(u"SerialNumber", 0, &value, nullptr, nullptr), S_OK);
        types.push_back(value.vt);
        if (value.vt == VT_BSTR)
            serial.assign(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
        object->Release();
    }
    enumerator->Release();
    services->Release();
    SetWmiInstanceSource(nullptr);
    CoUninitialize();
    EXPECT_EQ(types, (std::vector<VARTYPE>{VT_BSTR, VT_NULL}));
    EXPECT_EQ(serial, u"S1");
}

TEST(Wmi, TheMachineKnowsTheFiveClasses)
{
    for (const char16_t* name :
         {u"Win32_BaseBoard", u"Win32_BIOS", u"Win32_Processor", u"Win32_DiskDrive", u"Win32_OperatingSystem"})
    {
        std::vector<WmiInstance> instances;
        EXPECT_TRUE(GetSystemWmiInstances(name, instances));
    }
    std::vector<WmiInstance> instances;
    EXPECT_FALSE(GetSystemWmiInstances(u"Win32_VideoController", instances));
}

TEST(Variant, ChangesTextAndNumbersToText)
{
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I4;
    value.lVal = -42;
    ASSERT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(value.bstrVal), u"-42");
    VARIANT copy;
    VariantInit(&copy);
    ASSERT_EQ(VariantChangeType(&copy, &value, 0, VT_BSTR), S_OK);
    EXPECT_EQ(std::u16string(copy.bstrVal), u"-42");
    VariantClear(&copy);
    VariantClear(&value);
    EXPECT_EQ(value.vt, VT_EMPTY);
    value.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&value, &value, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
}

TEST(Guid, NewGuidsDifferAndPrintInBraces)
{
    std::set<std::u16string> seen;
    for (int i = 0; i < 64; ++i)
    {
        GUID guid;
        ASSERT_EQ(CoCreateGuid(&guid), S_OK);
        char16_t text[40];
        ASSERT_EQ(StringFromGUID2(guid, text, 40), 39);
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 64u);

    const GUID known = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    char16_t text[39];
    EXPECT_EQ(StringFromGUID2(known, text, 38), 0);
    ASSERT_EQ(StringFromGUID2(known, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{0123ABCD-4567-89EF-FEDC-BA9876543210}");
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

std::u16string FormatFromTemplate(const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    char16_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, format, 0, 0,
                                        reinterpret_cast<LPWSTR>(&buffer), 0, &args);
    va_end(args);
    if (buffer == nullptr)
        return u"<failed>";
    std::u16string out(buffer, length);
    LocalFree(buffer);
    return out;
}

TEST(FormatMessageFromString, FillsInsertsByNumber)
{
    EXPECT_EQ(FormatFromTemplate(u"%1!s! %2!s! (%3!u!.%4!u!.%5!u!)%6!s!", u"Windows 7", u"Service Pack 1", 6u, 1u,
                                 7601u, u" 64bit"),
              u"Windows 7 Service Pack 1 (6.1.7601) 64bit");
    EXPECT_EQ(FormatFromTemplate(u"%2 before %1", u"one", u"two"), u"two before one");
    // An insert that is never named is skipped, not read as a text.
    EXPECT_EQ(FormatFromTemplate(u"%2!u!", 12345, 7u), u"7");
    EXPECT_EQ(FormatFromTemplate(u"%1!08x!|%2!-4d!|%3!5s!", 0xBEEFu, 7, u"ab"), u"0000beef|7   |   ab");
    EXPECT_EQ(FormatFromTemplate(u"100%% %.%!%n%0 never"), u"100% .!\r\n");
    EXPECT_EQ(FormatFromTemplate(u"%1!q!", 1), u"<failed>");
    EXPECT_EQ(FormatFromTemplate(u"%1!s", u"x"), u"<failed>");
    EXPECT_EQ(FormatFromTemplate(u"%100", u"x"), u"<failed>");
}
} // namespace
