#pragma once
// The scripts' one door to the phone's services: push notices (a list in
// one text), the clipboard, the advertising id, adverts, and a diagnostic
// report of a save's tutorial steps. Advert results reach the scripts as
// the chunk "ADFromCSharp(<result>, <advert id>, <code>)": 0 watched, 1
// clicked, -1 failed with the code.
#include <functional>
#include <optional>
#include <string>

namespace cove {

struct AdvertResult;

class PlatformBridge {
public:
    // Created on first use; it takes the adverts' results from then on.
    static PlatformBridge* Instance();

    // "id|title|text|delay" entries joined by ";"; entries without exactly
    // 4 fields, an int id and a 64-bit delay are skipped.
    void AddPushNotices(const std::string& param);
    // Ids joined by "|"; those that are not ints are skipped.
    void RemovePushNotices(const std::string& param);
    void RemoveAllPushNotices();
    void Copy(const std::string& str);
    std::string GetGoogleAAID();
    void InputGuideInfo(const std::string& uid);

    void ADInit(const std::string& sdkKey, const std::string& key, const std::string& userId, bool isDebug);
    int ADMovieState(int adId);
    int ADMoviePlay(int adId);
    void ADMovieBackWin(int adId);
    void ADMovieBackClick(int adId);
    void ADMovieBackErr(int adId, int code, const std::string& des);

    // Runs a chunk in the scripts' environment; the error message, or none.
    using ScriptRunner = std::function<std::optional<std::string>(const std::string& chunk)>;
    // The script host's runner unless set (tests record the chunks); an
    // empty one restores it.
    void SetScriptRunner(ScriptRunner runner);

private:
    PlatformBridge();
    void RunAdvertChunk(const char* operation, int result, int adId, int code);
    void OnAdvertResult(const AdvertResult& result);
    ScriptRunner runner_;
};

}  // namespace cove
