#pragma once
// Brings single configuration files up to date from the user centre, for
// scripts, outside the update pipeline. A script creates one with a
// listener, asks for the list of current digests (RequestVersionData), sets
// IsRunning (or calls Retry) and calls Tick once per frame; each file's
// digest is remembered in the protected preferences, so a file is fetched
// again only when the server's digest for it changes.
//
// Listener calls (kind, value): (0, n) the list arrived with n files to
// fetch; (0, -1) the list request failed; (0, -2) the reply is not a JSON
// object; (0, -3) it lacks "data"; (0, -4) "data" lacks "ver"; (0, -5) "ver"
// is empty; (2, 0) the batch is done; (1, f) the batch is done with f files
// failed.
//
// Copies share one downloader. Replies of an abandoned batch still write
// their files and digests. Main thread.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace cove {

class ConfigDownloader {
public:
    struct DownloadData {
        std::string Path;  // folder + "/" + file name, below the hot-data directory; the preference key
        std::string Name;
        std::string MD5;  // the server's digest, kept as a version marker
    };
    using Listener = std::function<void(int, int)>;

    static constexpr int LIST_PACKET_ID = 30002;
    static constexpr int FILE_PACKET_ID = 30003;

    explicit ConfigDownloader(Listener onListener);

    // A new batch: both queues and the in-flight table emptied, the list requested.
    void RequestVersionData(int serverId);
    // Issues at most one request; returns the share not yet requested, or
    // -1 (waiting), -2 (nothing to do) or -3 (the batch just ended).
    float Tick();
    // Requests `data` unless a request for its path is in flight.
    void Downloading(const DownloadData& data);
    // The failed files go back to the end of the queue and the batch runs again.
    void Retry();
    // Reports the end of the batch to the listener.
    void Done();

    int Count() const;
    void SetCount(int count);
    bool IsRunning() const;
    void SetIsRunning(bool running);
    int QueuedCount() const;
    int InFlightCount() const;
    int FailedCount() const;

    // The list reply handler (state, reply text); public so that a reply can
    // be fed without a server.
    void OnListReply(int state, const std::string& text);

private:
    struct State {
        std::deque<DownloadData> m_List;
        std::deque<DownloadData> m_Fails;
        std::map<std::string, DownloadData> m_Downloading;
        int Count = 0;
        bool IsRunning = false;
        Listener m_Fun;
        int batch = 0;
    };
    static void OnFileReply(const std::shared_ptr<State>& state, int batch, const DownloadData& data,
                            int requestState, const std::optional<std::string>& bytes);
    void Notify(int kind, int value) const;

    std::shared_ptr<State> state_;
};

}  // namespace cove
