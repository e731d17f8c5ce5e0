#pragma once
// The package record and the run settings.
//
// The record is one encrypted text (the record cipher, Rijndael, under the
// record key) holding a JSON object with one section per package
// identifier. Loading it keeps this package's section, whose members the
// rest of the runtime reads by name, and installs the cipher keys it
// carries. It has two copies: the built-in text resource "Config/record_list"
// and the stored copy persistent data directory + FILE_NAME_RECORD, written
// by DownloadInfo, which takes precedence.
//
// The run settings (persistent data directory + FILE_NAME_SETTING) are
// key-value text that switch the boot component's flags.
//
// Key texts are secrets: no message and no error text carries them. Main
// thread only.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "files/package_files.h"

namespace cove {

class App;
class Task;

class VersionConfig {
public:
    static constexpr std::string_view FILE_NAME_RECORD = package::kRecordFilePath;
    static constexpr std::string_view FILE_NAME_SETTING = package::kRunSettingsFilePath;
    // The built-in copy of the record, a text resource of the app package.
    static constexpr std::string_view RECORD_RESOURCE = package::kRecordResource;
    // The development key file, in the development script folder.
    static constexpr std::string_view DEV_KEY_FILE = "secret.bytes";
    // The development key endpoint's path below its base URL.
    static constexpr std::string_view DEV_KEY_PATH = "/security/jmk.php";
    // The build setting that holds the development key server's base URL;
    // empty (or absent) in a release build, which then has no key lookup.
    static constexpr std::string_view DEV_KEY_ENDPOINT_SETTING = "dev_key_endpoint";

    using KeyCallback = std::function<void(const std::string& key)>;
    // Outcome of DownloadInfo: 0 stored, 1 no such file on the server, 2 the
    // fetch failed.
    using DoneCallback = std::function<void(int code)>;

    // The content server's base URL, the record's "ftp" member; none until
    // SetupFTP finds one.
    static inline std::optional<std::string> FTP_URL;

    // --- the section store ---

    // The section's member `key`; none when there is no section or no such
    // member. The node stays valid until the section is replaced.
    static const rapidjson::Value* GetJson(std::string_view key);
    // The member's text form: a string as it is, another value as JSON
    // text; none when there is no section, no such member, or it is null.
    static std::optional<std::string> GetInfo(std::string_view key);
    // Replaces the section with the JSON object text. False, leaving the
    // section as it was, when the text is not a JSON object.
    static bool SetSection(std::string_view json);
    // The whole section; nullptr before any load.
    static const rapidjson::Value* Section();
    // Moves the object `section` in as the section.
    static void SetSection(rapidjson::Document&& section);
    // Drops the section, as before any load.
    static void ClearSection();
    // FTP_URL = GetInfo("ftp"). The argument is not used: the content server
    // is the same for every server selector.
    static void SetupFTP(int urlType);

    // --- loading, settings, downloads ---

    // Decrypts the stored copy (or else the built-in one) with the UTF-8
    // bytes of `encryptKey`, keeps this package's section and installs its
    // keys: the bundle key, the script cipher's, the config cipher's and the
    // text cipher's, in that order. A section that lacks one of the cipher
    // key texts installs none of them and is not kept. A stored copy that
    // fails is deleted and the built-in copy loaded once instead.
    static void LoadRecord(const std::optional<std::string>& encryptKey);
    // The development lookup of the record key: the key file's whole text,
    // untrimmed, when the file exists (then true, and the record is loaded
    // and `tFun` called at once); otherwise, unless `isLocalOnly`, the key
    // server is asked and the same happens when it answers.
    static bool AutoLoadRecord(KeyCallback tFun, bool isLocalOnly);
    // Asks the development key server (a GET through HttpMono) and calls
    // `tFun` with the key cut out of its reply. No endpoint setting, a failed
    // request or a reply that does not fit: `tFun` is never called.
    static void RequestEncryptKey(KeyCallback tFun);
    // Applies the run-settings file, when there is one, to the boot
    // component's eight switchable fields.
    static void SetupSetting(App& obj);
    // Deletes persistent data directory + `fileName`; true when it is gone.
    static bool SafeDeleteChannelFile(std::string_view fileName);
    // A step-wise task: HEAD, then GET of FTP_URL + "/" + app version +
    // `fileName`; the body is written to persistent data directory +
    // `fileName`. Reports 0, 1 or 2 (DoneCallback) once. A failed write is
    // reported by the write's own error line and still counts as 0.
    static Task DownloadInfo(DoneCallback tFunDone, std::string fileName);

    // The record key cut out of a development key server's reply; none when
    // the reply does not fit (not JSON, no "e", indices outside the key).
    static std::optional<std::string> KeyFromReply(std::string_view reply);

private:
    static rapidjson::Document& s_Info();
};

}  // namespace cove
