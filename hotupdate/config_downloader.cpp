#include "hotupdate/config_downloader.h"

#include <rapidjson/document.h>

#include <vector>

#include "assets/asset_bundle_config.h"
#include "base/console.h"
#include "base/text_util.h"
#include "core/player_prefs_ex.h"
#include "files/file_utility.h"
#include "hotupdate/content_path.h"
#include "net/http/game_http.h"
#include "net/http/http_mono.h"
#include "platform/services.h"

namespace cove {

namespace {

constexpr int kFinished = static_cast<int>(net::HTTPRequestStates::Finished);

// Digests are texts; a number written by the server counts as its text.
std::string DigestText(const rapidjson::Value& value) {
    if (value.IsString()) return std::string(value.GetString(), value.GetStringLength());
    if (value.IsInt64()) return std::to_string(value.GetInt64());
    if (value.IsUint64()) return std::to_string(value.GetUint64());
    return {};
}

}  // namespace

ConfigDownloader::ConfigDownloader(Listener onListener) : state_(std::make_shared<State>()) {
    state_->m_Fun = std::move(onListener);
}

void ConfigDownloader::Notify(int kind, int value) const {
    if (Listener fun = state_->m_Fun) fun(kind, value);
}

void ConfigDownloader::RequestVersionData(int serverId) {
    state_->m_List.clear();
    state_->m_Fails.clear();
    state_->m_Downloading.clear();
    int batch = ++state_->batch;
    net::ParamMap params{{"version", Services::App().AppVersion()},
                         {"sid", std::to_string(serverId)},
                         {"pkg", ""},
                         {"preCheck", "0"}};
    std::weak_ptr<State> weak = state_;
    net::HttpMono::SendToUC(LIST_PACKET_ID, "/debug/vercheckperfile", std::move(params),
                            [weak, batch](int state, int64_t, const std::string& text, const std::any&) {
                                std::shared_ptr<State> alive = weak.lock();
                                if (!alive || alive->batch != batch) return;
                                ConfigDownloader self(nullptr);
                                self.state_ = alive;
                                self.OnListReply(state, text);
                            });
}

void ConfigDownloader::OnListReply(int state, const std::string& text) {
    if (state != kFinished) return Notify(0, -1);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return Notify(0, -2);
    auto data = doc.FindMember("data");
    if (data == doc.MemberEnd() || !data->value.IsObject()) return Notify(0, -3);
    auto ver = data->value.FindMember("ver");
    if (ver == data->value.MemberEnd() || !ver->value.IsString()) return Notify(0, -4);
    if (ver->value.GetStringLength() == 0) return Notify(0, -5);
    for (const std::string& folder : SplitText(ver->value.GetString(), '|')) {
        auto files = data->value.FindMember(folder.c_str());
        if (folder.empty() || files == data->value.MemberEnd() || !files->value.IsObject()) continue;
        for (auto& file : files->value.GetObject()) {
            std::string name(file.name.GetString(), file.name.GetStringLength());
            DownloadData entry{folder + "/" + name, name, DigestText(file.value)};
            if (!IsSafeContentPath(entry.Path)) {
                Console::Error("###### Refused a config path outside the hot-data directory: [" + entry.Path +
                               "]");
                continue;
            }
            std::string stored;
            PlayerPrefsEx::GetString(entry.Path, stored);
            if (entry.MD5 != stored) state_->m_List.push_back(std::move(entry));
        }
    }
    state_->Count = static_cast<int>(state_->m_List.size());
    Notify(0, state_->Count);
}

float ConfigDownloader::Tick() {
    State& s = *state_;
    if (s.Count == 0 || !s.IsRunning) return -2;
    if (s.m_List.empty() && s.m_Downloading.empty()) {
        Done();
        s.IsRunning = false;
        return -3;
    }
    if (s.m_List.empty() || s.m_Downloading.size() > 4) return -1;
    DownloadData next = std::move(s.m_List.front());
    s.m_List.pop_front();
    Downloading(next);
    return static_cast<float>(s.m_List.size()) / static_cast<float>(s.Count);
}

void ConfigDownloader::Downloading(const DownloadData& data) {
    if (state_->m_Downloading.count(data.Path)) return;
    state_->m_Downloading[data.Path] = data;
    auto packet = std::make_shared<net::HttpPacket>();
    packet->Id = FILE_PACKET_ID;
    packet->Url = "/debug/verupdateperfile";
    packet->Method = net::HTTPMethods::Get;
    packet->ShowLog = 1;
    packet->Params.Set("version", Services::App().AppVersion());
    packet->Params.Set("confver", data.Path);
    std::shared_ptr<State> state = state_;
    int batch = state_->batch;
    packet->CallBack = [state, batch, data](net::HTTPRequest& request, net::HTTPResponse& response) {
        OnFileReply(state, batch, data, static_cast<int>(request.State()), response.Data());
    };
    net::GameHttp::Instance()->SendHttpPacket(packet);
}

void ConfigDownloader::OnFileReply(const std::shared_ptr<State>& state, int batch, const DownloadData& data,
                                   int requestState, const std::optional<std::string>& bytes) {
    bool current = state->batch == batch;
    if (current) state->m_Downloading.erase(data.Path);
    if (requestState != kFinished) {
        if (current) state->m_Fails.push_back(data);
        return;
    }
    if (!bytes || bytes->empty()) return;
    std::string target = AssetBundleConfig::GetPersistentDataPath() + "/" + data.Path;
    // The digest marks the file as current, so it is stored only once the
    // file is really there; a failed write is a failed file of the batch.
    if (!StaysInsideDirectory(AssetBundleConfig::GetPersistentDataPath(), data.Path) ||
        !FileUtility::SafeWriteAllBytes(target, *bytes)) {
        if (current) state->m_Fails.push_back(data);
        return;
    }
    PlayerPrefsEx::SetString(data.Path, data.MD5);
}

void ConfigDownloader::Retry() {
    State& s = *state_;
    while (!s.m_Fails.empty()) {
        s.m_List.push_back(std::move(s.m_Fails.front()));
        s.m_Fails.pop_front();
    }
    s.Count = static_cast<int>(s.m_List.size());
    s.IsRunning = true;
}

void ConfigDownloader::Done() {
    if (state_->m_Fails.empty()) return Notify(2, 0);
    Notify(1, static_cast<int>(state_->m_Fails.size()));
}

int ConfigDownloader::Count() const {
    return state_->Count;
}
void ConfigDownloader::SetCount(int count) {
    state_->Count = count;
}
bool ConfigDownloader::IsRunning() const {
    return state_->IsRunning;
}
void ConfigDownloader::SetIsRunning(bool running) {
    state_->IsRunning = running;
}
int ConfigDownloader::QueuedCount() const {
    return static_cast<int>(state_->m_List.size());
}
int ConfigDownloader::InFlightCount() const {
    return static_cast<int>(state_->m_Downloading.size());
}
int ConfigDownloader::FailedCount() const {
    return static_cast<int>(state_->m_Fails.size());
}

}  // namespace cove
