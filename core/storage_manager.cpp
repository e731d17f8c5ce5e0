#include "core/storage_manager.h"

#include <filesystem>

#include <rapidjson/document.h>

#include "base/format.h"
#include "base/text_escape.h"
#include "base/utf8.h"
#include "core/kv_text_tool.h"
#include "core/log_man.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "core/thread_worker.h"
#include "files/file_utility.h"
#include "platform/services.h"

namespace cove {

namespace {

constexpr size_t kDigestLength = 32;

// The text of "info"."result" of a server reply, if it has one.
std::optional<std::string> ReplyResult(const std::string& reply) {
    rapidjson::Document doc;
    // Iterative: the reply comes from the network, and its nesting depth
    // must not decide the depth of our stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(reply.c_str(), reply.size());
    if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
    auto info = doc.FindMember("info");
    if (info == doc.MemberEnd() || !info->value.IsObject()) return std::nullopt;
    auto result = info->value.FindMember("result");
    if (result == info->value.MemberEnd()) return std::nullopt;
    const rapidjson::Value& value = result->value;
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    if (value.IsUint64()) return std::to_string(value.GetUint64());
    if (value.IsDouble()) return DoubleToString(value.GetDouble());
    if (value.IsBool()) return std::string(value.GetBool() ? "True" : "False");
    return std::nullopt;
}

}  // namespace

StorageManager& StorageManager::Instance() {
    // Never destroyed: batches queued on the worker may still run while the
    // process exits.
    static StorageManager* instance = new StorageManager();
    return *instance;
}

StorageManager::StorageManager() = default;
StorageManager::~StorageManager() = default;

void StorageManager::Init() {
    const std::string path = Services::App().PersistentDataPath() + "/GameData/";
    SetPath_GameData(path);
    FileUtility::CheckDirAndCreateWhenNeeded(path);
    // Writes interrupted by a kill leave their temporaries behind.
    if (size_t swept = FileUtility::SweepStaleTemporaries(path))
        LogMan::Warning(Format("______removed {0} unfinished save file(s)", swept));
    InitF();
    // Background batches need the worker running.
    Worker().Start();
    LogMan::Info("****** StorageManager:" + path);
}

std::string StorageManager::Path_GameData() const {
    std::lock_guard lock(pathLock_);
    return pathGameData_;
}

void StorageManager::SetPath_GameData(std::string path) {
    std::lock_guard lock(pathLock_);
    pathGameData_ = std::move(path);
}

bool StorageManager::IsValidDataKey(std::string_view key) {
    // ":" stays allowed: save keys such as "slot:1" name plain files here.
    static constexpr std::string_view kRefused("/\\=\r\n\"\0", 7);
    if (key.find_first_of(kRefused) != std::string_view::npos) return false;
    if (key.find("..") != std::string_view::npos) return false;
    // The index text trims its keys: a key it would change reads back as another.
    return KVTextTool::Trim(key).size() == key.size();
}

std::string StorageManager::FilePath(std::string_view key) const { return Path_GameData() + std::string(key) + ".bytes"; }

// --- Files ---

std::string StorageManager::LoadGameData(std::string_view key) {
    if (!IsValidDataKey(key)) {
        LogMan::Error(Format("###### LoadGameData refused key: {0}", key));
        return {};
    }
    const std::string text = FileUtility::SafeReadAllText(FilePath(key)).value_or(std::string());
    return Rijndael::Instance().DecryptBase64(text).value_or(std::string());
}

bool StorageManager::SaveGameData(std::string_view key, std::string_view data) {
    if (!IsValidDataKey(key)) {
        LogMan::Error(Format("###### SaveGameData refused key: {0}", key));
        return false;
    }
    std::string error;
    std::optional<std::string> cipher = Rijndael::Instance().EncryptBase64(data, std::nullopt, &error);
    // An empty cipher of a non-empty text means there was no key: writing it
    // would replace the save with nothing.
    if (!cipher || (cipher->empty() && !data.empty())) {
        LogMan::Error(Format("###### SaveGameData encrypt failed: {0} {1}", key, error));
        return false;
    }
    return FileUtility::SafeWriteAllText(FilePath(key), *cipher);
}

// --- Index ---

std::optional<std::string> StorageManager::GetStringF(std::string_view key) const {
    std::lock_guard lock(infoLock_);
    if (!s_Info || !s_Info->HasKey(key)) return std::nullopt;
    return s_Info->GetValue(key);
}

void StorageManager::SetStringF(std::string_view key, std::string_view value) {
    std::lock_guard lock(infoLock_);
    if (!s_Info) s_Info = std::make_unique<KVTextTool>();
    s_Info->UpdateKV(key, value);
}

// None when the index file exists but cannot be decoded.
std::optional<std::string> StorageManager::ReadIndexBody() {
    // A fresh save folder has no index yet: an empty table, not a failure.
    std::error_code ec;
    if (!std::filesystem::exists(FilePath(kIndexKey), ec)) return std::string();
    const std::string text = FileUtility::SafeReadAllText(FilePath(kIndexKey)).value_or(std::string());
    return Rijndael::Instance().DecryptBase64(text);
}

void StorageManager::InitF() {
    std::unique_ptr<KVTextTool> loaded;
    std::optional<std::string> text = ReadIndexBody();
    if (!text) {
        LogMan::Error("###### GameInfo md5 err");
    } else if (!text->empty()) {
        if (utf8::Utf16Length(*text) <= kDigestLength) {
            LogMan::Error("###### GameInfo char err");
        } else {
            const std::string digest = text->substr(0, kDigestLength);
            const std::string body = text->substr(kDigestLength + 1);
            if (digest == MD5Tools::MD5String(body)) loaded = std::make_unique<KVTextTool>(body);
            else LogMan::Error("###### GameInfo md5 err");
        }
    }
    std::lock_guard lock(infoLock_);
    if (loaded) s_Info = std::move(loaded);
    if (!s_Info) s_Info = std::make_unique<KVTextTool>();
}

bool StorageManager::SaveF() {
    std::lock_guard fileLock(indexFileLock_);
    std::string body;
    {
        std::lock_guard lock(infoLock_);
        // Before the first load there is no table: writing one would wipe
        // the index on disk.
        if (!s_Info) {
            LogMan::Error("###### SaveF before the index was loaded");
            return false;
        }
        body = s_Info->GetPrettyText(false);
    }
    return SaveGameData(kIndexKey, MD5Tools::MD5String(body) + "\n" + body);
}

std::string StorageManager::NextSlot(const std::optional<std::string>& current) {
    return current && *current == "0" ? "1" : "0";
}

std::string StorageManager::ChangeSaveLastName(std::string_view key) {
    std::lock_guard lock(infoLock_);
    if (!s_Info) s_Info = std::make_unique<KVTextTool>();
    std::string slot = NextSlot(s_Info->HasKey(key) ? std::optional<std::string>(s_Info->GetValue(key)) : std::nullopt);
    s_Info->UpdateKV(key, slot);
    return slot;
}

// --- Slots ---

bool StorageManager::SaveGameDataSafe(std::string_view key, std::string_view data) {
    // Checked here as well: the slot suffix would hide trailing white space.
    if (!IsValidDataKey(key)) {
        LogMan::Error(Format("###### SaveGameDataSafe refused key: {0}", key));
        return false;
    }
    const std::string slotKey = std::string(key) + "_last";
    const std::string slot = NextSlot(GetStringF(slotKey));
    if (!SaveGameData(std::string(key) + "_" + slot, data)) return false;
    SetStringF(slotKey, slot);
    return true;
}

std::optional<std::string> StorageManager::LoadGameDataSafe(std::string_view key) {
    std::optional<std::string> stamp = GetStringF(key);
    if (!stamp || stamp->empty()) return std::nullopt;
    const std::string slot = GetStringF(std::string(key) + "_last").value_or(std::string());
    return LoadGameData(std::string(key) + "_" + slot);
}

std::string StorageManager::GetSecretStr(std::string_view data, bool isEncrypt) {
    auto& cipher = Rijndael::Instance();
    return (isEncrypt ? cipher.EncryptBase64(data) : cipher.DecryptBase64(data)).value_or(std::string());
}

// --- Housekeeping ---

void StorageManager::ClearGameData() {
    const std::string path = Path_GameData();
    FileUtility::SafeDeleteDir(path);
    FileUtility::CheckDirAndCreateWhenNeeded(path);
    Services::Prefs().DeleteAll();
}

void StorageManager::ClearOutDatedFiles(const DataPairs& txt) {
    if (txt.empty()) return;
    std::optional<FileUtility::FileList> files = FileUtility::GetAllFilesInFolder(Path_GameData());
    if (!files) return;
    for (const std::string& path : *files) {
        std::optional<std::string> name = FileUtility::GetFileName(path);
        if (!name || *name == kIndexKey) continue;
        for (const auto& [key, tag] : txt) {
            // An empty key is held by every name; it would delete every save.
            if (key.empty()) continue;
            if (name->find(key) == std::string::npos || name->find(key + tag) != std::string::npos) continue;
            FileUtility::SafeDeleteFile(path);
            LogMan::Warning("______del outdated data: " + path);
            break;
        }
    }
}

// --- Batch saves ---

void StorageManager::SetStorage(DataPairs tb, int64_t t, bool isAsync) {
    if (!isAsync) {
        SaveLocalBatch(tb, t);
        return;
    }
    ThreadWorker& worker = Worker();
    // A batch queued on a worker nobody started would wait forever.
    worker.Start();
    auto shared = std::make_shared<DataPairs>(std::move(tb));
    const bool queued = worker.AddJob(ThreadJob(
        [this, shared, t](ThreadJob&) { SaveBatch(*shared, t); }));
    if (queued) return;
    // The worker has stopped (the process is quitting): the data is written here.
    LogMan::Error("###### Save: the background worker has stopped; saving on the calling thread");
    SaveBatch(*shared, t);
}

ThreadWorker& StorageManager::Worker() const { return worker_ ? *worker_ : ThreadWorker::Instance(); }

void StorageManager::SaveBatch(const DataPairs& pairs, int64_t t) {
    const std::string ts = std::to_string(t);
    net::ParamMap params{{"opt", "3"}};
    std::string ids;
    bool allSaved = true;
    for (const auto& [key, value] : pairs) {
        ids += key + "|";
        params.Set(key, EscapeText(value));
        if (SaveGameDataSafe(key, value)) SetStringF(key, ts);
        else allSaved = false;
    }
    params.Set("dataId", ids);

    if (uploader_) uploader_(std::move(params), [this](int state, const std::string& reply) { OnSaveReply(state, reply); });
    else LogMan::Error("###### Save upload: no uploader");

    if (allSaved && SaveF()) {
        LogMan::Info("****** Save Done");
    } else {
        LogMan::Error("###### Save fail");
        InitF();
    }
}

void StorageManager::SaveLocalBatch(const DataPairs& pairs, int64_t t) {
    const std::string ts = std::to_string(t);
    bool allSaved = true;
    for (const auto& [key, value] : pairs) {
        const std::string localKey = key + "local";
        if (SaveGameDataSafe(localKey, value)) SetStringF(localKey, ts);
        else allSaved = false;
    }
    if (allSaved && SaveF()) {
        LogMan::Info("****** Save local Done");
    } else {
        LogMan::Error("###### Save local fail");
        InitF();
    }
}

void StorageManager::OnSaveReply(int state, const std::string& reply) {
    const std::optional<std::string> result = ReplyResult(reply);
    if (state == kStateFinished && result == "3") {
        if (scriptRunner_) scriptRunner_(std::string(kRestartChunk));
        else LogMan::Error("###### Save reply asks for a restart, but no script host is wired");
    }
    UploadDone done;
    {
        std::lock_guard lock(uploadDoneLock_);
        done = onUploadDone_;
    }
    if (done) done(state, result.value_or(""));
}

void StorageManager::SetOnUploadDone(UploadDone done) {
    std::lock_guard lock(uploadDoneLock_);
    onUploadDone_ = std::move(done);
}

bool StorageManager::HasOnUploadDone() const {
    std::lock_guard lock(uploadDoneLock_);
    return static_cast<bool>(onUploadDone_);
}

void StorageManager::SetUploader(Uploader uploader) { uploader_ = std::move(uploader); }
void StorageManager::SetScriptRunner(ScriptRunner runner) { scriptRunner_ = std::move(runner); }
void StorageManager::SetWorker(ThreadWorker* worker) { worker_ = worker; }

}  // namespace cove
