#pragma once
// The project's settings for ads, analytics and the online services: three
// global game managers read from "globalgamemanagers" that only the managed
// side reads and changes. Main thread only.

#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialization/Transfer/TransferMacros.h"

#include <cstddef>
#include <cstdint>

// QueltAdsSettings (class 292, slot 17).
class QueltAdsSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QueltAdsSettings, GlobalGameManager, ClassID(QueltAdsSettings), "QueltAdsSettings")
public:
    // The platform codes that have a game identifier.
    static constexpr int kPlatformIos = 8;
    static constexpr int kPlatformAndroid = 11;

    QueltAdsSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool value) { m_Enabled = value; }
    bool GetInitializeOnStartup() const { return m_InitializeOnStartup; }
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    bool GetTestMode() const { return m_TestMode; }
    void SetTestMode(bool value) { m_TestMode = value; }
    // Only the low five bits of the code count.
    bool IsPlatformEnabled(int platform) const { return (m_EnabledPlatforms >> (uint32_t(platform) & 31)) & 1; }
    // Codes without a game identifier change nothing.
    void SetPlatformEnabled(int platform, bool enabled);
    uint32_t GetEnabledPlatforms() const { return m_EnabledPlatforms; }
    // Unsupported codes log an error; the getter then answers "Invalid Game Id".
    QueltStr GetGameId(int platform) const;
    void SetGameId(int platform, const QueltStr& id);

private:
    bool m_Enabled;
    bool m_InitializeOnStartup;
    bool m_TestMode;
    uint32_t m_EnabledPlatforms;
    QueltStr m_IosGameId;
    QueltStr m_AndroidGameId;
};

// QueltAnalyticsManager (class 303, slot 21): no fields of its own.
class QueltAnalyticsManager : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QueltAnalyticsManager, GlobalGameManager, ClassID(QueltAnalyticsManager),
                               "QueltAnalyticsManager")
public:
    QueltAnalyticsManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

class QueltConnectSettings;

struct QueltPurchasingSettings
{
    static const char* GetTypeString() { return "QueltPurchasingSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    QueltConnectSettings* owner = nullptr;
    bool m_Enabled = false;
    bool m_TestMode = false;
};

struct QueltAnalyticsSettings
{
    static const char* GetTypeString() { return "QueltAnalyticsSettings"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    QueltConnectSettings* owner = nullptr;
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    // The project's own test endpoints, stored unchanged.
    QueltStr m_TestEventUrl;
    QueltStr m_TestConfigUrl;
};

// QueltConnectSettings (class 310, slot 22).
class QueltConnectSettings : public GlobalGameManager
{
    QUELT_DECLARE_OBJECT_CLASS(QueltConnectSettings, GlobalGameManager, ClassID(QueltConnectSettings),
                               "QueltConnectSettings")
public:
    QueltConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    // Only the analytics flags go back; the purchasing flags and URLs stay.
    void Reset() override;

    QUELT_DECLARE_OBJECT_SERIALIZE()
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    QueltPurchasingSettings& Purchasing() { return m_Purchasing; }
    QueltAnalyticsSettings& Analytics() { return m_Analytics; }

private:
    QueltPurchasingSettings m_Purchasing;
    QueltAnalyticsSettings m_Analytics;
};

// The managers in their context slots, or null.
QueltAdsSettings* GetQueltAdsSettingsPtr();
QueltConnectSettings* GetQueltConnectSettingsPtr();

// Each registers its class's start-up entry.
void RegisterQueltAdsClass();
void RegisterQueltAnalyticsClass();
void RegisterQueltConnectClass();
namespace Scripting
{
struct InternalCallBinding;
}

// The internal calls of the ads, analytics and connect modules; the tables
// for their tests, in registration order.
const Scripting::InternalCallBinding* GetQueltAdsInternalCalls(size_t& count);
const Scripting::InternalCallBinding* GetQueltAnalyticsInternalCalls(size_t& count);
const Scripting::InternalCallBinding* GetQueltConnectInternalCalls(size_t& count);
void RegisterQueltAdsInternalCalls();
void RegisterQueltAnalyticsInternalCalls();
void RegisterQueltConnectInternalCalls();
