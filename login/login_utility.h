#pragma once
// The login SDK's helpers: request signing and the query text (the same code
// as the game packets'), digests, the time stamp, device facts from the app
// services and the phone layer, and a diagnostic report of a saved game's
// tutorial steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ordered_map.h"

namespace cove {

class LoginUtility {
public:
    // kept: scripts and the phone layer call the tools class by this name
    static constexpr const char* DEF_STR_PACKAGE_BRIGE = "com.brix.game.tools.ActivityTools";

    // The game packets' signature (GameUrl::GetPacketSign).
    static std::string GetPacketSign(const net::ParamMap& tParams, const std::string& signKey);
    // The game packets' key order (GameUrl::SortNetData).
    static std::vector<std::string> SortNetData(const net::ParamMap& Params);
    // The GET query text of a game packet: "?" + key=value pairs joined by
    // "&" in insertion order, each key and value percent-encoded so that no
    // value can change the request; "" for an empty map.
    static std::string TranslateData(const net::ParamMap& tParams);
    static std::string NetMD5(const std::string& s);
    // MD5 of the ASCII form of the text (characters outside ASCII as "?").
    static std::string MD5String(const std::string& jsonData);
    static std::string MD5FromFile(const std::string& filePath);
    // Unix time in whole seconds.
    static int64_t GetTimeStamp();

    // The app services' device identifier. The log line masks it: it is the
    // guest account's credential.
    static std::string GetDeviceUID();
    static std::string Platform_GetDeviceUID();
    static std::string Platform_GetOsVersion();
    static std::string GetOSVer() { return Platform_GetOsVersion(); }
    // The advertising id; "none" when it is empty, "" when no advertising
    // information is available.
    static std::string GetAdvertisingID();

    // Logs at INFO which tutorial steps the save of `uid` has and misses.
    // False (nothing logged) when the uid cannot name a save file or the save
    // is missing, unreadable or has no tutorial member.
    static bool InputGuideInfo(const std::string& uid);
    // The report text for a "flags" object's member names.
    static std::string GuideReport(const std::vector<std::string>& presentSteps);
    // The description of a tutorial step; empty for ids without one.
    static std::string GuideStepDescription(int id);

    // "a|1;b|2" -> {a: 1, b: 2}; items without exactly two parts are skipped.
    static net::ParamMap StringFormatDic(const std::string& param);
    // Backslash escapes for quotes and control characters.
    static std::string EscapeStr(const std::string& input);
    static bool EmailIsMatch(const std::string& emailString);
};

}  // namespace cove
