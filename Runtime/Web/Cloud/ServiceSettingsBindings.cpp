// The internal calls of the ads, analytics and connect settings. A game
// without the manager reads the reset values and changes nothing.

#include "Runtime/Mono/BindingConventions.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/Services/IApplicationPlatform.h"
#include "Runtime/Web/Cloud/ServiceSettings.h"

#include <iterator>

using ScriptBindings::NewString;
using ScriptBindings::Utf8;

namespace ServiceSettingsBindings
{
// Looks the slot up on every call and keeps no pointer, so each call works on whatever manager is
// there at that moment. The cast is unchecked: the slot must hold a QueltAdsSettings or null, and
// callers test for null.
QueltAdsSettings* Ads()
{
    return static_cast<QueltAdsSettings*>(FindManagerInContext(ManagerContext::kQueltAdsSettings));
}

QueltConnectSettings* Connect()
{
    return static_cast<QueltConnectSettings*>(FindManagerInContext(ManagerContext::kQueltConnectSettings));
}

// QueltEngine.Advertisements.QueltAdsManager
bool Ads_get_enabled()
{
    QueltAdsSettings* ads = Ads();
    return ads != nullptr && ads->IsEnabled();
}
void Ads_set_enabled(bool value)
{
    if (QueltAdsSettings* ads = Ads())
        ads->SetEnabled(value);
}
bool Ads_IsPlatformEnabled(int platform)
{
    QueltAdsSettings* ads = Ads();
    // The || form answers true without a manager, for every code, because the reset mask has all
    // 32 bits set. With a manager the code is masked first: 40 & 31 = 8, so code 40 reads the iOS
    // bit.
    return ads == nullptr || ads->IsPlatformEnabled(platform);
}
void Ads_SetPlatformEnabled(int platform, bool value)
{
    // Writing does not mask the code as reading does: 8 clears bit 8 and turns 0xFFFFFFFF into
    // 0xFFFFFEFF, while 40 is ignored.
    if (QueltAdsSettings* ads = Ads())
        ads->SetPlatformEnabled(platform, value);
}
bool Ads_get_initializeOnStartup()
{
    QueltAdsSettings* ads = Ads();
    // The fallback has to be true here, unlike the enabled and test flags, because this setting
    // starts switched on.
    return ads == nullptr || ads->GetInitializeOnStartup();
}
void Ads_set_initializeOnStartup(bool value)
{
    if (QueltAdsSettings* ads = Ads())
        ads->SetInitializeOnStartup(value);
}
bool Ads_get_testMode()
{
    QueltAdsSettings* ads = Ads();
    return ads != nullptr && ads->GetTestMode();
}
void Ads_set_testMode(bool value)
{
    if (QueltAdsSettings* ads = Ads())
        ads->SetTestMode(value);
}
ScriptingStringPtr Ads_GetGameId(int platform)
{
    QueltAdsSettings* ads = Ads();
    // Handled before the platform code is looked at, so without a manager even an unsupported code
    // gives the empty string and logs no error. With a manager the same code logs one and yields
    // "Invalid Game Id".
    if (ads == nullptr)
        return NewString("");
    // GetGameId returns a QueltStr by value. The temporary lives until the end of this full
    // expression, so the c_str() pointer must not be kept in a variable for later.
    return NewString(ads->GetGameId(platform).c_str());
}
void Ads_SetGameId(int platform, ScriptingStringPtr id)
{
    if (QueltAdsSettings* ads = Ads())
        ads->SetGameId(platform, Utf8(id));
}

// QueltEngine.Advertisements.QueltAdsInternal: fixed answers here.
void AdsInternal_RegisterNative() {}
// Keeps none of its arguments, so calling it has no effect on what Show and CanShowAds answer
// afterwards.
void AdsInternal_Init(ScriptingStringPtr, bool, ScriptingStringPtr, ScriptingStringPtr) {}
bool AdsInternal_Show(ScriptingStringPtr, ScriptingStringPtr, ScriptingStringPtr)
{
    return false;
}
bool AdsInternal_CanShowAds(ScriptingStringPtr)
{
    return false;
}
void AdsInternal_SetLogLevel(int) {}
void AdsInternal_SetCampaignDataURL(ScriptingStringPtr) {}

// QueltEngine.Analytics.QueltAnalyticsManager
ScriptingStringPtr Analytics_get_queltAdsId()
{
    return NewString("");
}
bool Analytics_get_queltAdsTrackingEnabled()
{
    return false;
}
ScriptingStringPtr Analytics_get_deviceUniqueIdentifier()
{
    // Comes from the platform layer at each call and not from a settings manager, so it needs no
    // null case.
    return NewString(GetApplicationPlatform().GetDeviceUniqueIdentifier().c_str());
}

// QueltEngine.Connect.QueltPurchasingSettings
bool Purchasing_get_enabled()
{
    QueltConnectSettings* connect = Connect();
    return connect != nullptr && connect->Purchasing().m_Enabled;
}
void Purchasing_set_enabled(bool value)
{
    // Writes through the reference into the manager itself; copying Purchasing() into a local
    // struct first would lose the change.
    if (QueltConnectSettings* connect = Connect())
        connect->Purchasing().m_Enabled = value;
}
bool Purchasing_get_testMode()
{
    QueltConnectSettings* connect = Connect();
    return connect != nullptr && connect->Purchasing().m_TestMode;
}
void Purchasing_set_testMode(bool value)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Purchasing().m_TestMode = value;
}

// QueltEngine.Connect.QueltAnalyticsSettings
bool AnalyticsSettings_get_enabled()
{
    QueltConnectSettings* connect = Connect();
    return connect != nullptr && connect->Analytics().m_Enabled;
}
void AnalyticsSettings_set_enabled(bool value)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Analytics().m_Enabled = value;
}
bool AnalyticsSettings_get_initializeOnStartup()
{
    QueltConnectSettings* connect = Connect();
    // Answers true without a manager, as m_InitializeOnStartup is the one flag in
    // QueltAnalyticsSettings that starts out true.
    return connect == nullptr || connect->Analytics().m_InitializeOnStartup;
}
void AnalyticsSettings_set_initializeOnStartup(bool value)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Analytics().m_InitializeOnStartup = value;
}
bool AnalyticsSettings_get_testMode()
{
    QueltConnectSettings* connect = Connect();
    return connect != nullptr && connect->Analytics().m_TestMode;
}
void AnalyticsSettings_set_testMode(bool value)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Analytics().m_TestMode = value;
}
ScriptingStringPtr AnalyticsSettings_get_testEventUrl()
{
    QueltConnectSettings* connect = Connect();
    return NewString(connect != nullptr ? connect->Analytics().m_TestEventUrl.c_str() : "");
}
void AnalyticsSettings_set_testEventUrl(ScriptingStringPtr url)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Analytics().m_TestEventUrl = Utf8(url);
}
ScriptingStringPtr AnalyticsSettings_get_testConfigUrl()
{
    QueltConnectSettings* connect = Connect();
    return NewString(connect != nullptr ? connect->Analytics().m_TestConfigUrl.c_str() : "");
}
void AnalyticsSettings_set_testConfigUrl(ScriptingStringPtr url)
{
    if (QueltConnectSettings* connect = Connect())
        connect->Analytics().m_TestConfigUrl = Utf8(url);
}

// Builds one row from a class name, a C++ prefix and a method name.
// CALL("Connect.QueltPurchasingSettings", Purchasing, get_enabled) gives the name
// "QueltEngine.Connect.QueltPurchasingSettings::get_enabled" and the address of
// Purchasing_get_enabled. The prefix keeps the three get_enabled functions apart. The cast drops
// the signature, so the compiler cannot tell when a function's parameters differ from the managed
// declaration; change both together.
#define CALL(klass, prefix, method)                                                                                    \
    {                                                                                                                  \
        "QueltEngine." klass "::" #method, reinterpret_cast<const void*>(&prefix##_##method)                           \
    }

// Row order counts: the tests compare the names in sequence with the name list, so a new call must
// go at its listed place. Ten rows serve QueltAdsManager and six QueltAdsInternal.
const Scripting::InternalCallBinding kAdsCalls[] = {
    CALL("Advertisements.QueltAdsManager", Ads, get_enabled),
    CALL("Advertisements.QueltAdsManager", Ads, set_enabled),
    CALL("Advertisements.QueltAdsManager", Ads, IsPlatformEnabled),
    CALL("Advertisements.QueltAdsManager", Ads, SetPlatformEnabled),
    CALL("Advertisements.QueltAdsManager", Ads, get_initializeOnStartup),
    CALL("Advertisements.QueltAdsManager", Ads, set_initializeOnStartup),
    CALL("Advertisements.QueltAdsManager", Ads, get_testMode),
    CALL("Advertisements.QueltAdsManager", Ads, set_testMode),
    CALL("Advertisements.QueltAdsManager", Ads, GetGameId),
    CALL("Advertisements.QueltAdsManager", Ads, SetGameId),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, RegisterNative),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, Init),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, Show),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, CanShowAds),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, SetLogLevel),
    CALL("Advertisements.QueltAdsInternal", AdsInternal, SetCampaignDataURL),
};

// Only getters, and none of them looks at the QueltAnalyticsManager object, although the managed
// class has the same name.
const Scripting::InternalCallBinding kAnalyticsCalls[] = {
    CALL("Analytics.QueltAnalyticsManager", Analytics, get_queltAdsId),
    CALL("Analytics.QueltAnalyticsManager", Analytics, get_queltAdsTrackingEnabled),
    CALL("Analytics.QueltAnalyticsManager", Analytics, get_deviceUniqueIdentifier),
};

// Four purchasing rows and ten analytics rows share this table because both groups live in
// QueltConnectSettings. A const array at namespace scope is private to its source file, so the
// tests reach it through the Get function below.
const Scripting::InternalCallBinding kConnectCalls[] = {
    CALL("Connect.QueltPurchasingSettings", Purchasing, get_enabled),
    CALL("Connect.QueltPurchasingSettings", Purchasing, set_enabled),
    CALL("Connect.QueltPurchasingSettings", Purchasing, get_testMode),
    CALL("Connect.QueltPurchasingSettings", Purchasing, set_testMode),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, get_enabled),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, set_enabled),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, get_initializeOnStartup),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, set_initializeOnStartup),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, get_testMode),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, set_testMode),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, get_testEventUrl),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, set_testEventUrl),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, get_testConfigUrl),
    CALL("Connect.QueltAnalyticsSettings", AnalyticsSettings, set_testConfigUrl),
};
#undef CALL
} // namespace ServiceSettingsBindings

void RegisterQueltAdsInternalCalls()
{
    Scripting::RegisterInternalCalls(ServiceSettingsBindings::kAdsCalls);
}

void RegisterQueltAnalyticsInternalCalls()
{
    Scripting::RegisterInternalCalls(ServiceSettingsBindings::kAnalyticsCalls);
}

void RegisterQueltConnectInternalCalls()
{
    Scripting::RegisterInternalCalls(ServiceSettingsBindings::kConnectCalls);
}

const Scripting::InternalCallBinding* GetQueltAdsInternalCalls(size_t& count)
{
    // std::size takes the row count from the array type, 16 here, so added rows are counted by
    // themselves; the caller's old count is overwritten.
    count = std::size(ServiceSettingsBindings::kAdsCalls);
    return ServiceSettingsBindings::kAdsCalls;
}

const Scripting::InternalCallBinding* GetQueltAnalyticsInternalCalls(size_t& count)
{
    count = std::size(ServiceSettingsBindings::kAnalyticsCalls);
    return ServiceSettingsBindings::kAnalyticsCalls;
}

const Scripting::InternalCallBinding* GetQueltConnectInternalCalls(size_t& count)
{
    count = std::size(ServiceSettingsBindings::kConnectCalls);
    return ServiceSettingsBindings::kConnectCalls;
}
