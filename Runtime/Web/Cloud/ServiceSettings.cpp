/*
 * Gives the ads, analytics and connect settings their defaults, their serialized form and their
 * class registration. Each Transfer passes its fields to a transfer object in a fixed order, so
 * reordering or renaming them changes the stored data. The purchasing and analytics settings are
 * no managers of their own: QueltConnectSettings holds them and transfers them as nested blocks.
 * The pointer getters at the end look the managers up in the manager context.
 */
#include "Runtime/Web/Cloud/ServiceSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerializeImplementation.h"

QUELT_IMPLEMENT_OBJECT_SERIALIZE(QueltAdsSettings)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(QueltAnalyticsManager)
QUELT_IMPLEMENT_OBJECT_SERIALIZE(QueltConnectSettings)

QueltAdsSettings::QueltAdsSettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // Gives every field a defined value before any data is transferred into the object.
    Reset();
}

void QueltAdsSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    // All 32 bits set: every platform starts enabled, and SetPlatformEnabled clears single bits.
    m_EnabledPlatforms = 0xFFFFFFFFu;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

template <class TransferFunction> void QueltAdsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    // Pads after the flags so that the mask that follows starts aligned; the calls after the
    // strings do the same, as a string can have any length.
    transfer.Align();
    TRANSFER(m_EnabledPlatforms);
    TRANSFER(m_IosGameId);
    transfer.Align();
    TRANSFER(m_AndroidGameId);
    transfer.Align();
}

void QueltAdsSettings::SetPlatformEnabled(int platform, bool enabled)
{
    if (platform != kPlatformIos && platform != kPlatformAndroid)
        return;
    // The mask with 31 keeps the shift within 0 to 31, as shifting a 32-bit value further is
    // undefined. A platform value of 8, for example, gives the bit 0x100, and the other bits stay
    // untouched.
    const uint32_t bit = 1u << (uint32_t(platform) & 31);
    m_EnabledPlatforms = enabled ? (m_EnabledPlatforms | bit) : (m_EnabledPlatforms & ~bit);
}

QueltStr QueltAdsSettings::GetGameId(int platform) const
{
    if (platform == kPlatformIos)
        return m_IosGameId;
    if (platform == kPlatformAndroid)
        return m_AndroidGameId;
    // An unsupported platform is logged and gets a fixed text, not an empty string, so a caller
    // can't detect this case by testing for empty.
    ErrorString("Error: Trying to get gameId on unsupported platform");
    return QueltStr("Invalid Game Id");
}

// An unsupported platform only logs an error; both stored ids keep their values.
void QueltAdsSettings::SetGameId(int platform, const QueltStr& id)
{
    if (platform == kPlatformIos)
        m_IosGameId = id;
    else if (platform == kPlatformAndroid)
        m_AndroidGameId = id;
    else
        ErrorString("Error: Trying to set gameId on unsupported platform");
}

// Adds no fields of its own, so the data is that of the base class.
template <class TransferFunction> void QueltAnalyticsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

template <class TransferFunction> void QueltPurchasingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
}

template <class TransferFunction> void QueltAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    transfer.Align();
}

QueltConnectSettings::QueltConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // The owner pointers are not part of the nested Transfer functions, so they have to be set
    // here and stay valid through loading.
    m_Purchasing.owner = this;
    m_Analytics.owner = this;
}

void QueltConnectSettings::Reset()
{
    GlobalGameManager::Reset();
    m_Analytics.m_Enabled = false;
    m_Analytics.m_InitializeOnStartup = true;
    m_Analytics.m_TestMode = false;
}

template <class TransferFunction> void QueltConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The string names the nested block in the data, so it has to stay the same for stored
    // settings to be found again.
    transfer.Transfer(m_Purchasing, "QueltPurchasingSettings");
    transfer.Transfer(m_Analytics, "QueltAnalyticsSettings");
}

QueltAdsSettings* GetQueltAdsSettingsPtr()
{
    // The cast is unchecked: the context slot has to hold an object of this very class.
    return static_cast<QueltAdsSettings*>(GetManagerPtrFromContext(ManagerContext::kQueltAdsSettings));
}

QueltConnectSettings* GetQueltConnectSettingsPtr()
{
    return static_cast<QueltConnectSettings*>(GetManagerPtrFromContext(ManagerContext::kQueltConnectSettings));
}

void RegisterQueltAdsClass()
{
    // Passes RegisterClass on as a callback and does not call it here.
    RegisterInitializeClassCallback(ClassID(QueltAdsSettings), &QueltAdsSettings::RegisterClass, nullptr, nullptr,
                                    nullptr);
}

void RegisterQueltAnalyticsClass()
{
    RegisterInitializeClassCallback(ClassID(QueltAnalyticsManager), &QueltAnalyticsManager::RegisterClass, nullptr,
                                    nullptr, nullptr);
}

void RegisterQueltConnectClass()
{
    RegisterInitializeClassCallback(ClassID(QueltConnectSettings), &QueltConnectSettings::RegisterClass, nullptr,
                                    nullptr, nullptr);
}
