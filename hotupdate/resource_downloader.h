#pragma once
// Brings the persistent hot-data directory in line with the content server's
// resource list: deletes what the server no longer lists, fetches every file
// whose digest differs (at most MAX_REQUEST_ONCE at a time), records each
// installed file in the stored local list at once, and reports progress and
// the end (or the failure counts) to its caller.
//
// A listed digest is the lowercase hexadecimal MD5 of the file's bytes. A
// fetched file is installed only when its bytes match it: a body cut short,
// an error page served with 200 or a stale cache is a download failure and
// never becomes "installed". Files stream to a partial file beside the
// directory ("<save path>.download/") and are renamed into place, so an
// interrupted run leaves either the old file or the new one, and a partial
// file of the same digest resumes with a byte range on the next attempt.
//
// Each request in flight carries the next file of the list as a standby,
// which the web client's thread starts as soon as the request's file is in
// place: never more than MAX_REQUEST_ONCE requests are on the wire, and a
// freed slot does not wait for the next frame. The main thread adopts the
// started request when it collects the one before.
//
// Transient failures of one file (refused, reset, timed out, cut short, 5xx)
// are retried after RETRY_DELAYS; a 4xx or a digest mismatch counts at once.
// A path in either list that could leave the directory is refused with one
// error line: it is neither fetched nor deleted.
//
// A component singleton under "Managers", ticked once per frame; main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "core/kv_text_tool.h"
#include "engine/mono_singleton.h"
#include "engine/reflection.h"

namespace cove {

namespace hotupdate {
class FileFetch;
class ListWriter;
struct Standby;
}  // namespace hotupdate

class ResourceDownloader : public MonoSingleton<ResourceDownloader> {
    COVE_COMPONENT(ResourceDownloader)

public:
    using Pair = KVTextTool::Pair;
    using Finished = std::function<void()>;
    // (download failures, write failures)
    using Failed = std::function<void(int, int)>;

    ResourceDownloader();
    ~ResourceDownloader() override;

    static constexpr int MAX_REQUEST_ONCE = 5;
    // Seconds before the first and the second retry of a transient failure.
    static constexpr double RETRY_DELAYS[] = {0.5, 2.0};

    struct Progress {
        int done = 0;
        int total = 0;
        float fraction = 1;
        std::string bytes;  // "received/announced", empty when nothing is to fetch
    };

    // Drops both lists and every run state, then keeps the four arguments.
    void InitDownloader(std::string baseUrl, std::string savePath, Finished onFinished, Failed onFailed);
    void SetKVData(const KVTextTool& kv, bool isLocal);
    // The local check, then the downloads; with nothing to fetch it finishes
    // inside this call.
    void StartDownload();
    bool IsRunning() const { return m_IsRunningDownload; }
    Progress GetProgress(int bRequestType = 0) const;

    // Writes the stored local list (encrypted) when it changed or `isForce`;
    // sorted by path when `isForce`. The saves after each file are written
    // in the background, newest first; a forced save waits for them and
    // writes at once. False when the forced write failed (the old list stays,
    // the reason is logged); a background save that fails is logged and
    // makes the next save write again.
    bool SaveLocalVersion(const std::string& fileName, bool isForce);
    // Waits until the background saves of the list are on disk; false when
    // one of them failed.
    [[nodiscard]] bool FlushListWrites();
    // Deletes every file under the save path, and the partial downloads.
    void ClearFileDownloaded();
    void Clear();
    void _Clear();
    void DeleteOldFile(const std::string& filePath, bool isAddPrefix);
    void RenewLocalFileVersion(const std::string& k, const std::string& v);
    bool CreateAndWriteResFile(const std::string& filePath, std::string_view data);
    static std::string ParseByteToMB(uint64_t byteLen);

    const KVTextTool& LocalList() const { return m_LocalVerObj; }
    const std::string& SavePath() const { return m_StrSavePath; }
    // The folder of partial downloads of the save path.
    static std::string PartialDir(const std::string& savePath) { return savePath + ".download"; }
    // Requests in flight now (a file waiting for its retry counts).
    int RequestsInFlight() const { return static_cast<int>(m_DictRequesting.size()); }

    // Exchanges that stall this long fail (transiently).
    int stallTimeoutSeconds_ = 30;

protected:
    void Update() override;
    void OnDestroy() override;

private:
    struct Request {
        Pair entry;
        std::shared_ptr<hotupdate::FileFetch> fetch;  // none while waiting for a retry
        int attempts = 0;
        double retryAt = 0;
        // The entry that starts when this fetch has put its file in place.
        std::shared_ptr<hotupdate::Standby> next;
        Pair nextEntry;
    };

    void LocalCheck();
    void DifferentCheck(std::vector<Pair>& fetchList);
    bool Refuse(const std::string& path) const;
    void IssueRequests();
    void ArmStandbys();
    int Unissued() const;
    Pair NextUnissued();
    // Adopts the started standby of a finished request, or takes its entry back.
    void SettleStandby(Request& request);
    void DropStandby(Request& request);
    void CollectRequests();
    // True when the request has ended (success or failure).
    bool Collect(Request& request);
    bool Launch(Request& request);
    bool LeadsOut(const Pair& entry) const;
    hotupdate::ListWriter& Writer();
    std::string FileUrl(const std::string& path) const;
    std::string PartialPath(const Pair& entry) const;
    void DropStalePartials(const Pair& entry) const;
    Task CompletionWatcher();
    bool AllDone() const;
    void Finish();
    void Fail(int d, int w);
    double Now() const;

    KVTextTool m_LocalVerObj;
    KVTextTool m_ServerVerObj;
    std::string m_StrSavePath;
    std::string m_StrBaseUrl;
    std::optional<std::vector<Pair>> m_ListAllFiles;
    int m_RequestIndex = 0;
    std::vector<Request> m_DictRequesting;
    std::deque<Pair> returned_;     // entries of standbys that did not start, issued first
    std::vector<Request> adopted_;  // standbys started during this frame's collection
    std::vector<Pair> m_ListSuccess;
    std::vector<Pair> m_ListFails;
    std::vector<Pair> m_ListWriteFails;
    Finished m_FunFinished;
    Failed m_FunFailed;
    bool m_IsRunningDownload = false;
    bool m_HasNewRecord = false;
    uint64_t runId_ = 0;
    std::unique_ptr<hotupdate::ListWriter> writer_;  // a watcher ends when its run is over
};

}  // namespace cove
