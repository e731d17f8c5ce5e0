#pragma once
// The player's save data on the device: one encrypted file per data key,
// written alternately to two slots so that an interrupted write never
// destroys the last good copy, and an encrypted index ("info.bytes": a digest
// line, then key-value text) holding per key the time stamp of its last save
// and the slot of its newest copy. Batch saves from the scripts write every
// key, then the index, and (in the background form, on the worker thread)
// upload the same data to the game data server.
//
// Every file write replaces its target atomically (FileUtility), so a crash
// at any moment leaves each slot and the index whole: a fresh load finds, for
// every key, the copy that the index on disk names.
//
// Thread use: the index table has its own lock; GetStringF, SetStringF, SaveF
// and InitF may run on the main thread and the worker at once. Path and
// seams are set on the main thread before saves start.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ordered_map.h"

namespace cove {

class KVTextTool;
class ThreadWorker;

class StorageManager {
public:
    // (data key, text) in the scripts' table order.
    using DataPairs = std::vector<std::pair<std::string, std::string>>;
    // Receives the upload's reply on the main thread: (request state, reply text).
    using ReplyHandler = std::function<void(int state, const std::string& reply)>;
    // Sends the upload of a background batch; called on the worker thread.
    using Uploader = std::function<void(net::ParamMap params, ReplyHandler onReply)>;
    // Runs a chunk of script text through the script host (main thread).
    using ScriptRunner = std::function<void(const std::string& chunk)>;
    // Told of every upload's end, on the main thread, after the reply's own
    // handling: the request state and the reply's "info"."result" text
    // ("" when the reply has none).
    using UploadDone = std::function<void(int state, const std::string& result)>;

    static constexpr int kUploadPacketId = 40000;
    static constexpr std::string_view kUploadPath = "/player/updateplayer";
    static constexpr std::string_view kRestartChunk = "DebugConsole(\"restart\", 0, 0)";
    static constexpr std::string_view kIndexKey = "info";
    // The request state of a reply that arrived with HTTP status 200.
    static constexpr int kStateFinished = 2;

    // The process-wide manager, created on first access (main thread); it
    // lives until the process ends.
    static StorageManager& Instance();

    StorageManager();
    // Background batches still queued must not outlive the manager: destroy
    // (or drain) the worker first.
    ~StorageManager();
    StorageManager(const StorageManager&) = delete;
    StorageManager& operator=(const StorageManager&) = delete;

    // Path_GameData = persistent data directory + "/GameData/", created when
    // missing, with the temporaries of writes that dead processes left
    // removed; then InitF, the start of the background worker and the
    // "****** StorageManager:" line.
    void Init();
    // (Re)loads the index from "info.bytes". A damaged or unreadable index is
    // logged and leaves the table in memory as it was (empty at first).
    void InitF();

    // Index entries, under the index lock. None when the key is absent.
    std::optional<std::string> GetStringF(std::string_view key) const;
    void SetStringF(std::string_view key, std::string_view value);
    // Writes the index file; false when the write failed or no table was
    // ever loaded or set (a save then would wipe the index on disk).
    bool SaveF();

    // The decrypted text of key + ".bytes"; empty when missing, damaged or
    // refused.
    std::string LoadGameData(std::string_view key);
    // Encrypts and writes key + ".bytes"; false when the write failed or the
    // key was refused (a key that would leave Path_GameData or break the index).
    bool SaveGameData(std::string_view key, std::string_view data);
    // Flips the slot entry `key` ("0" -> "1", anything else -> "0") and
    // returns the new slot.
    std::string ChangeSaveLastName(std::string_view key);
    // Writes the slot after the newest one; the index names the new slot
    // only once the write has succeeded.
    bool SaveGameDataSafe(std::string_view key, std::string_view data);
    // The newest copy of `key`; none when the index has no time stamp for it.
    std::optional<std::string> LoadGameDataSafe(std::string_view key);
    // Rijndael.EncryptBase64(data) when isEncrypt, else DecryptBase64(data).
    std::string GetSecretStr(std::string_view data, bool isEncrypt);

    // Deletes Path_GameData with everything in it, recreates it empty and
    // deletes every preferences entry. The index in memory is kept.
    void ClearGameData();
    // Deletes each data file whose name holds a key of `txt` but not that
    // key followed by its version tag. The index file is never deleted.
    void ClearOutDatedFiles(const DataPairs& txt);

    // Batch save of (key, text) pairs with the time stamp `t`: on the worker
    // with the upload when isAsync (started if needed; once it has stopped
    // at quit, on the calling thread), else locally under key + "local".
    void SetStorage(DataPairs tb, int64_t t, bool isAsync);
    // The upload's reply: result "3" in "info" restarts the game; then
    // the OnUploadDone hook hears of it.
    void OnSaveReply(int state, const std::string& reply);
    void SetOnUploadDone(UploadDone done);
    bool HasOnUploadDone() const;

    std::string Path_GameData() const;
    void SetPath_GameData(std::string path);

    // Whether a data key may name a save file: no separator, "..", NUL or
    // absolute path, and nothing that the index text cannot hold ("=", a
    // line break, a double quote, surrounding white space as the index text
    // trims it, Unicode spaces included).
    static bool IsValidDataKey(std::string_view key);

    // Seams wired at start-up. Batches run on ThreadWorker::Instance()
    // unless a worker is set. The upload and the script runner have no
    // default (this library links neither HTTP nor the script host): start-up
    // installs the upload through HttpMono.SendToGS, the script host its
    // CallLuaDoString; a batch or a restart reply without one is logged as
    // an error.
    void SetUploader(Uploader uploader);
    void SetScriptRunner(ScriptRunner runner);
    void SetWorker(ThreadWorker* worker);

private:
    void SaveBatch(const DataPairs& pairs, int64_t t);
    void SaveLocalBatch(const DataPairs& pairs, int64_t t);
    std::string FilePath(std::string_view key) const;
    ThreadWorker& Worker() const;
    std::optional<std::string> ReadIndexBody();
    static std::string NextSlot(const std::optional<std::string>& current);

    mutable std::mutex infoLock_;  // guards s_Info
    std::unique_ptr<KVTextTool> s_Info;
    std::mutex indexFileLock_;  // orders index snapshots with their writes
    mutable std::mutex pathLock_;
    std::string pathGameData_;
    Uploader uploader_;
    ScriptRunner scriptRunner_;
    mutable std::mutex uploadDoneLock_;
    UploadDone onUploadDone_;
    ThreadWorker* worker_ = nullptr;
};

}  // namespace cove
