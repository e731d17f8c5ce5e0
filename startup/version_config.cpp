#include "startup/version_config.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "assets/asset_bundle_config.h"
#include "base/base64.h"
#include "base/task.h"
#include "base/utf8.h"
#include "core/aes.h"
#include "core/kv_text_tool.h"
#include "core/log_man.h"
#include "core/rijndael.h"
#include "core/xxtea.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "files/file_utility.h"
#include "net/http/http_mono.h"
#include "platform/services.h"
#include "platform/web_client.h"
#include "startup/app.h"

namespace cove {

namespace {

// Where the record text came from, as the messages give it.
constexpr int kStoredCopy = 1;
constexpr int kBuiltInCopy = -1;

std::string PersistentPath(std::string_view fileName) {
    return Services::App().PersistentDataPath() + std::string(fileName);
}

std::optional<std::string> ReadRecordText(int& state) {
    std::string stored = PersistentPath(VersionConfig::FILE_NAME_RECORD);
    std::error_code ec;
    if (std::filesystem::is_regular_file(stored, ec)) {
        state = kStoredCopy;
        return FileUtility::SafeReadAllText(stored);
    }
    state = kBuiltInCopy;
    Engine* engine = Engine::Current();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    if (!resources) return std::nullopt;
    std::optional<std::string> text = resources->LoadText(VersionConfig::RECORD_RESOURCE);
    // Read as the stored copy is: a byte-order mark chooses the encoding and goes.
    if (text) text = utf8::DecodeText(*text);
    return text;
}

// The cipher keys of a section, all present or the section is refused.
struct RecordKeys {
    std::string bundle;
    std::string scriptSign;
    std::string scriptKey;
    std::string configKey;
    std::string textKey;
};

// A member's text form: a string as it is, another value as JSON text; none
// for a missing or null member, or when `section` is not an object.
std::optional<std::string> MemberText(const rapidjson::Value* section, std::string_view name) {
    if (!section || !section->IsObject()) return std::nullopt;
    auto it =
        section->FindMember(rapidjson::Value(name.data(), static_cast<rapidjson::SizeType>(name.size())));
    if (it == section->MemberEnd() || it->value.IsNull()) return std::nullopt;
    if (it->value.IsString()) return std::string(it->value.GetString(), it->value.GetStringLength());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    it->value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The keys of `section`; none with `error` naming the first missing member.
std::optional<RecordKeys> KeysOf(const rapidjson::Value& section, std::string& error) {
    RecordKeys keys;
    struct Slot {
        const char* name;
        std::string* text;
    };
    const Slot slots[] = {{"xxtea_sign", &keys.scriptSign},
                          {"xxtea_key", &keys.scriptKey},
                          {"aes_key", &keys.configKey},
                          {"encrypt_key", &keys.textKey}};
    for (const Slot& slot : slots) {
        auto text = MemberText(&section, slot.name);
        if (!text) {
            error = "the record has no key text \"" + std::string(slot.name) + "\"";
            return std::nullopt;
        }
        *slot.text = std::move(*text);
    }
    keys.bundle = MemberText(&section, "encrypt_key_ab").value_or("");
    return keys;
}

bool InstallKeys(const RecordKeys& keys, std::string& error) {
    AssetBundleConfig::ECode = keys.bundle;
    if (!XXTEA::SetEncryptKey(keys.scriptSign, keys.scriptKey, &error)) return false;
    if (!AES::Instance().SetEncryptKey(keys.configKey, false, &error)) return false;
    return Rijndael::Instance().SetEncryptKey(keys.textKey, &error);
}

enum class LoadOutcome { Loaded, NoPackage, Failed };

LoadOutcome DecryptAndInstall(const std::string& text, const std::string& key, std::string& error) {
    auto plain = Rijndael::Instance().DecryptBase64(text, key, &error);
    if (!plain) return LoadOutcome::Failed;
    rapidjson::Document record;
    record.Parse<rapidjson::kParseIterativeFlag>(plain->data(), plain->size());
    if (record.HasParseError()) {
        error = std::string("the record is not JSON: ") +
                rapidjson::GetParseError_En(record.GetParseError()) + " (at " +
                std::to_string(record.GetErrorOffset()) + ")";
        return LoadOutcome::Failed;
    }
    // A record that parses to null keeps the section it would replace; that
    // section's keys are installed again.
    rapidjson::Document section;
    if (!record.IsNull()) {
        std::string package = Services::App().PackageIdentifier();
        if (!record.IsObject() || !record.HasMember(package.c_str())) {
            // kept: the message as the logs know it
            LogMan::Error("###### Package name not exsit ! " + package);
            return LoadOutcome::NoPackage;
        }
        section.CopyFrom(record[package.c_str()], section.GetAllocator());
    } else if (const rapidjson::Value* current = VersionConfig::Section()) {
        section.CopyFrom(*current, section.GetAllocator());
    }
    auto keys = KeysOf(section, error);
    if (!keys) return LoadOutcome::Failed;
    VersionConfig::SetSection(std::move(section));
    return InstallKeys(*keys, error) ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

// Aborts a transfer that is still running when its task ends early.
struct AbortUnlessDone {
    std::shared_ptr<WebTransfer> transfer;
    ~AbortUnlessDone() {
        if (transfer && !transfer->IsDone()) transfer->Abort();
    }
};

std::shared_ptr<WebTransfer> StartRequest(const std::string& url, WebMethod method) {
    auto client = CurrentWebClient();
    if (!client) return nullptr;
    WebRequestOptions options;
    options.url = url;
    options.method = method;
    // A server that stops answering would otherwise hold start-up forever.
    options.stallTimeoutSeconds = 30;
    std::string error;
    return client->Start(std::move(options), nullptr, &error);
}

bool Succeeded(const std::shared_ptr<WebTransfer>& transfer) {
    return transfer && transfer->Result() == WebResult::Success;
}

// "s" and "e" of a key reply: a JSON integer or a text holding one.
std::optional<int64_t> IndexOf(const rapidjson::Value& v) {
    if (v.IsInt64()) return v.GetInt64();
    if (!v.IsString()) return std::nullopt;
    std::string text(v.GetString(), v.GetStringLength());
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
    return n;
}

}  // namespace

void VersionConfig::LoadRecord(const std::optional<std::string>& encryptKey) {
    if (!encryptKey) {
        LogMan::Error("###### LoadRecord null key");
        return;
    }
    int state = kBuiltInCopy;
    std::optional<std::string> text = ReadRecordText(state);
    if (!text) {
        LogMan::Error("###### LoadRecord null data:" + std::to_string(state));
        return;
    }
    std::string error;
    if (DecryptAndInstall(*text, *encryptKey, error) != LoadOutcome::Failed) return;
    LogMan::Info("record_list error :" + std::to_string(state) + " " + error);
    // Only a stored copy is dropped and replaced by the built-in one, once.
    if (state == kStoredCopy && SafeDeleteChannelFile(FILE_NAME_RECORD)) LoadRecord(encryptKey);
}

bool VersionConfig::AutoLoadRecord(KeyCallback tFun, bool isLocalOnly) {
    KeyCallback inner = [tFun](const std::string& key) {
        LoadRecord(key);
        if (tFun) tFun(key);
    };
    std::string keyFile = AssetBundleConfig::GetDevScriptPath() + std::string(DEV_KEY_FILE);
    std::error_code ec;
    if (std::filesystem::is_regular_file(keyFile, ec)) {
        // The whole text is the key, line breaks included.
        std::optional<std::string> key = FileUtility::SafeReadAllText(keyFile);
        if (key)
            inner(*key);
        else
            LoadRecord(std::nullopt);
        return true;
    }
    if (!isLocalOnly) RequestEncryptKey(inner);
    return false;
}

void VersionConfig::RequestEncryptKey(KeyCallback tFun) {
    std::string base = Services::Build().GetString(DEV_KEY_ENDPOINT_SETTING);
    while (!base.empty() && base.back() == '/') base.pop_back();
    if (base.empty()) return;  // a release build: no lookup, start-up halts
    net::HttpMono* mono = net::HttpMono::Instance();
    if (!mono) return;
    mono->HTTPGet(base + std::string(DEV_KEY_PATH), [tFun](int failed, int64_t, const std::string& text) {
        if (failed) return;
        std::optional<std::string> key = KeyFromReply(text);
        if (key && tFun) tFun(*key);
    });
}

std::optional<std::string> VersionConfig::KeyFromReply(std::string_view reply) {
    rapidjson::Document json;
    json.Parse<rapidjson::kParseIterativeFlag>(reply.data(), reply.size());
    if (json.HasParseError() || !json.IsObject()) return std::nullopt;
    std::u16string k;
    if (auto it = json.FindMember("k"); it != json.MemberEnd()) {
        if (!it->value.IsString()) return std::nullopt;
        auto bytes = base64::Decode(std::string_view(it->value.GetString(), it->value.GetStringLength()));
        if (!bytes) return std::nullopt;
        k = utf8::ToUtf16(utf8::Sanitize(*bytes));
    }
    int64_t s = 0;
    if (auto it = json.FindMember("s"); it != json.MemberEnd()) {
        auto v = IndexOf(it->value);
        if (!v) return std::nullopt;
        s = *v;
    }
    auto eMember = json.FindMember("e");
    if (eMember == json.MemberEnd()) return std::nullopt;
    auto e = IndexOf(eMember->value);
    if (!e) return std::nullopt;
    if (k.empty() || *e <= 0) return std::nullopt;
    if (s < 0 || s > *e || *e > static_cast<int64_t>(k.size())) return std::nullopt;
    return utf8::FromUtf16(
        std::u16string_view(k).substr(static_cast<size_t>(s), static_cast<size_t>(*e - s)));
}

void VersionConfig::SetupSetting(App& obj) {
    std::optional<std::string> text = FileUtility::SafeReadAllText(PersistentPath(FILE_NAME_SETTING));
    if (!text || text->empty()) return;
    KVTextTool kv(*text);
    struct Setting {
        const char* key;
        void (*apply)(App&, int);
    };
    static const Setting settings[] = {
        {"res_mode", [](App& a, int v) { a.m_ResourcesMode = v; }},
        {"is_persistent_lua", [](App& a, int v) { a.m_IsPersistentLua = v != 0; }},
        {"is_persistent_config", [](App& a, int v) { a.m_IsPersistentConfig = v != 0; }},
        {"is_local_config", [](App& a, int v) { a.m_IsSimLocalConfig = v != 0; }},
        {"is_local_res", [](App& a, int v) { a.m_IsSimLocalRes = v != 0; }},
        {"is_local_script", [](App& a, int v) { a.m_IsSimLocalScript = v != 0; }},
        {"is_sdk", [](App& a, int v) { a.m_IsSDK = v != 0; }},
        {"url_id", [](App& a, int v) { a.m_UrlID = v; }},
    };
    for (const Setting& setting : settings) {
        int v = kv.ReadInt(setting.key);
        if (v != -1) setting.apply(obj, v);
    }
}

bool VersionConfig::SafeDeleteChannelFile(std::string_view fileName) {
    return FileUtility::SafeDeleteFile(PersistentPath(fileName));
}

Task VersionConfig::DownloadInfo(DoneCallback tFunDone, std::string fileName) {
    std::string url = FTP_URL.value_or("") + "/" + Services::App().AppVersion() + fileName;
    AbortUnlessDone head{StartRequest(url, WebMethod::Head)};
    if (head.transfer) co_await WaitUntil{[t = head.transfer.get()] { return t->IsDone(); }};
    if (!Succeeded(head.transfer)) {
        if (tFunDone) tFunDone(1);
        co_return;
    }
    AbortUnlessDone get{StartRequest(url, WebMethod::Get)};
    if (get.transfer) co_await WaitUntil{[t = get.transfer.get()] { return t->IsDone(); }};
    if (!Succeeded(get.transfer)) {
        if (tFunDone) tFunDone(2);
        co_return;
    }
    // A failed write prints its own error line; the outcome stays 0.
    FileUtility::SafeWriteAllBytes(PersistentPath(fileName), get.transfer->Body());
    if (tFunDone) tFunDone(0);
}

// ---------------------------------------------------------------- the section store

rapidjson::Document& VersionConfig::s_Info() {
    static rapidjson::Document info;
    return info;
}

const rapidjson::Value* VersionConfig::GetJson(std::string_view key) {
    const rapidjson::Document& info = s_Info();
    if (!info.IsObject()) return nullptr;
    auto it = info.FindMember(rapidjson::Value(key.data(), static_cast<rapidjson::SizeType>(key.size())));
    return it == info.MemberEnd() ? nullptr : &it->value;
}

const rapidjson::Value* VersionConfig::Section() {
    const rapidjson::Document& info = s_Info();
    return info.IsObject() ? &info : nullptr;
}

std::optional<std::string> VersionConfig::GetInfo(std::string_view key) {
    return MemberText(Section(), key);
}

bool VersionConfig::SetSection(std::string_view json) {
    rapidjson::Document parsed;
    parsed.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (parsed.HasParseError() || !parsed.IsObject()) return false;
    s_Info().Swap(parsed);
    return true;
}

void VersionConfig::SetSection(rapidjson::Document&& section) {
    s_Info().Swap(section);
}

void VersionConfig::ClearSection() {
    s_Info().SetNull();
}

void VersionConfig::SetupFTP(int) {
    FTP_URL = GetInfo("ftp");
}

}  // namespace cove
