#pragma once
// The hardware statistics report: once per user account, a form-encoded
// POST describing the machine, sent with a WWW download. The registry flag
// "StandaloneStatsDone" is set before the report goes, so a failed one is
// not repeated. No host set, no report. Main thread (start-up).

#include <cstdint>
#include <string>

class WWWCurl;

struct HardwareStatsFacts
{
    std::string os, cpu, gfxName, gfxVendor, gfxVersion, gfxDriver;
    int gfxShader = 0;
    bool hasDevice = false;
    int gfxApi = 0;
    int gfxTex = 1, gfxRt = 1, gfxFlags = 1;
    int cpuCount = 0, cpuFreq = 0, ram = 0, vram = 0;
    int screenWidth = 0, screenHeight = 0, dpi = 0;
    int flags = 0;
    std::string company, product, build = "0.0.0", projectId;
};

std::string UrlEncodeFormValue(const std::string& text);
// MD5 of the salt and the five descriptions, 32 lowercase hex digits.
std::string ComputeHardwareStatsDigest(const std::string& salt, const HardwareStatsFacts& facts);
// The report body, its pairs in their fixed order.
std::string BuildHardwareStatsReport(const HardwareStatsFacts& facts, const std::string& salt);
// What this machine, its device and the game's settings say.
HardwareStatsFacts GatherHardwareStatsFacts();

bool GetStandaloneStatsFlag(const char* valueName, bool defaultValue);
void SetStandaloneStatsFlag(const char* valueName, bool value);

// Settings: the statistics host ("" sends nothing), the salt of the digest,
// an extra CA file for the host's certificate ("" for none) and the scheme
// (https; http only for tests that serve plain text).
void SetHardwareStatsHost(const std::string& host, bool https = true);
void SetHardwareStatsSalt(const std::string& salt);
void SetHardwareStatsCAFile(const std::string& path);
// The three from "QUELT_HWSTATS_HOST" (a host, or a URL base with its
// scheme), "QUELT_HWSTATS_SALT" and "QUELT_HWSTATS_CAFILE" when set.
void ReadHardwareStatsSettingsFromEnvironment();

// Sends the report when the session is interactive, the game allows
// analytics and the flag is not set; the download goes into *download
// (null when nothing is sent).
void SendHardwareStatsReport(WWWCurl** download, bool interactive, bool submitAnalytics);
// The player's start-up hook: sends with this session's facts and keeps
// the download until ReleaseHardwareStatsReport.
void StartHardwareStatsReportForPlayer();
void ReleaseHardwareStatsReport();
