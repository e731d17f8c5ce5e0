#pragma once
// The game packet layer: the server URL table (entries "1" to "4"), the
// common and device parameters, signing, the two wire encodings, and the
// hand-over of each reply to its packet's callback on the main thread, one
// completion per frame.
//
// SendHttpPacket may run on the background worker as well as on the main
// thread: it reads the table and the header texts under a lock and takes its
// request index from an atomic counter.
#include <rapidjson/document.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "net/http/game_url.h"
#include "net/http/http_packet.h"

namespace cove::net {

class GameHttp {
public:
    // The process-wide instance, created on first use from any thread; it
    // lives until the process ends.
    static GameHttp* Instance();

    // The request time-out of every packet, in milliseconds.
    static constexpr int kRequestTimeoutMs = 30000;
    // The most of a reply body a "RECEIVE" line shows.
    static constexpr size_t kLoggedReplyBytes = 4096;

    // What the URL table is built from; start-up hands it over.
    struct Setup {
        // The package record's "server_info", or none.
        const rapidjson::Value* serverInfo = nullptr;
        // Names the member of "server_info" (and the built-in address set).
        int urlSelector = 0;
        // Login through the login SDK (chooses the built-in UC channel).
        bool isSDK = false;
    };
    // Builds the URL table from `serverInfo` (its member named by the
    // selector) or, without one, from the build's settings. False when
    // "server_info" is present but incomplete; the table then holds the
    // entries read before the gap.
    bool Init(const Setup& setup);
    // Init with what the installed setup source gives (an empty Setup
    // without one): the form HttpMono and scripts call.
    bool Init();
    void SetSetupSource(std::function<Setup()> source);
    // Why the last Init left the table incomplete; empty when it did not.
    std::string InitError() const;

    // Called after every AddUrl with the key and its new entry, on the
    // caller's thread. Returns a handle for RemoveUrlListener.
    using UrlListener = std::function<void(const std::string& key, const GameUrl& entry)>;
    int AddUrlListener(UrlListener listener);
    void RemoveUrlListener(int handle);
    // Main thread, once per frame: delivers at most one completion.
    void onUpdateMainThread();
    // Adds or replaces an entry. flagPostAndGameServer: % 10 == 1 signs for
    // POST; >= 1000 marks the game server. The URL listeners hear of it.
    void AddUrl(const std::string& key, const std::string& url, const std::string& channel,
                const std::string& secret, const std::string& sign, int flagPostAndGameServer);
    // Completes, signs, encodes and sends a packet; the reply reaches
    // packet->CallBack on the main thread. Safe from the background worker.
    // A packet whose endpoint has no table entry is not sent; its callback
    // gets a failure report (state Error) naming the entry and, after an
    // incomplete Init, why the table is incomplete.
    void SendHttpPacket(const std::shared_ptr<HttpPacket>& packet);
    // Fills the device keys the caller put in with empty values.
    static void AddDeviceParams(ParamMap* tParams);

    // Runs the packet's callback and ends the request; without a packet the
    // request only ends, with an error line.
    void OnRequestFinish(HTTPRequest& request, HTTPResponse& response,
                         const std::shared_ptr<HttpPacket>& packet = nullptr);
    std::shared_ptr<const GameUrl> GetServerUrl(const HttpPacket& packet) const;
    void AddCommonParams(HttpPacket& packet) const;
    // Accepted and ignored: packets never lock touches.
    void SetTouchLockByPacket(bool isLock, const HttpPacket& packet) {}

    // The texts scripts set; read by senders on any thread.
    std::string Version() const;
    void SetVersion(std::string value);
    std::string Token() const;
    void SetToken(std::string value);
    std::string Lang() const;
    void SetLang(std::string value);
    std::string UrlConfig() const;
    void SetUrlConfig(std::string value);
    int UIdx() const { return uidx_.load(); }
    void SetUIdx(int value) { uidx_.store(value); }

    // The request time-out, kRequestTimeoutMs unless a test shortens it.
    std::atomic<int> RequestTimeoutMs{kRequestTimeoutMs};

    // The table's keys, for diagnostics and tests.
    std::map<std::string, std::shared_ptr<const GameUrl>> UrlTable() const;

private:
    // Empty when complete, else what is missing.
    std::string InitFromRecord(const rapidjson::Value& serverInfo, int urlSelector);
    void ReportNoServer(const std::shared_ptr<HttpPacket>& packet);
    void InitFromBuildSettings(const Setup& setup);

    mutable std::mutex m_Lock;
    std::map<std::string, std::shared_ptr<const GameUrl>> m_MapUrlInfo;
    std::string version_;
    std::string m_Token;
    std::string lang_;
    std::string urlConfig_;
    std::string initError_;
    std::atomic<int> uidx_{0};
    std::function<Setup()> setupSource_;
    std::map<int, UrlListener> urlListeners_;
    int nextListener_ = 0;
};

}  // namespace cove::net
