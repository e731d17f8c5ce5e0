#include "net/http/game_http.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>

#include "base/format.h"
#include "base/time_stamp.h"
#include "core/log_man.h"
#include "files/compress_tookit.h"
#include "net/http/credential_mask.h"
#include "net/http/http_param_field.h"
#include "net/http/http_queue.h"
#include "net/http/requests_in_flight.h"
#include "platform/services.h"

namespace cove::net {
namespace {

using Json = rapidjson::Value;

std::string JsonText(const Json& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

const Json* Member(const Json& object, const std::string& name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name.c_str());
    return it == object.MemberEnd() ? nullptr : &it->value;
}

struct RecordEntry {
    std::string url, channel, secret, sign;
    int flag = 0;
};

std::optional<RecordEntry> ReadRecordEntry(const Json& entry) {
    RecordEntry out;
    const std::array<std::pair<const char*, std::string*>, 4> texts = {
        {{"channel", &out.channel}, {"secret", &out.secret}, {"url", &out.url}, {"sign", &out.sign}}};
    for (const auto& [name, target] : texts) {
        const Json* value = Member(entry, name);
        if (!value || !value->IsString()) return std::nullopt;
        *target = value->GetString();
    }
    const Json* flag = Member(entry, "flag");
    if (!flag || !flag->IsInt()) return std::nullopt;
    out.flag = flag->GetInt();
    return out;
}

// The reply as the log shows it: credentials masked, and no more than
// kLoggedReplyBytes of it (cut at a character boundary) with the whole
// length noted, so a large reply costs the frame no console time.
std::string LoggedReply(const std::string& text) {
    if (text.size() <= GameHttp::kLoggedReplyBytes) return MaskCredentialMembers(text);
    size_t cut = GameHttp::kLoggedReplyBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return MaskCredentialMembers(std::string_view(text).substr(0, cut)) + "\n...[" +
           std::to_string(text.size()) + " bytes in all]";
}

// Ends the request once the packet's callback has run, even when it throws.
struct DoneOnExit {
    HTTPRequest& request;
    ~DoneOnExit() {
        request.Done();
        RequestsInFlight::Instance().Remove(request);
    }
};

}  // namespace

GameHttp* GameHttp::Instance() {
    static GameHttp* instance = new GameHttp();
    return instance;
}

bool GameHttp::Init() {
    std::function<Setup()> source;
    {
        std::lock_guard lock(m_Lock);
        source = setupSource_;
    }
    return Init(source ? source() : Setup{});
}

bool GameHttp::Init(const Setup& setup) {
    std::string problem;
    if (setup.serverInfo) {
        problem = InitFromRecord(*setup.serverInfo, setup.urlSelector);
    } else {
        InitFromBuildSettings(setup);
    }
    {
        std::lock_guard lock(m_Lock);
        initError_ = problem;
    }
    LogMan::Info("****** GameHttp Init");
    return problem.empty();
}

std::string GameHttp::InitError() const {
    std::lock_guard lock(m_Lock);
    return initError_;
}

void GameHttp::ReportNoServer(const std::shared_ptr<HttpPacket>& packet) {
    if (!packet->CallBack) return;
    std::string reason = "no server for packet " + std::to_string(packet->Id) +
                         ": the URL table has no entry \"" + std::to_string(packet->GetChannelType()) + "\"";
    const std::string initError = InitError();
    if (!initError.empty()) reason += " (" + initError + ")";
    auto request = HTTPRequest::Create(
        packet->Url, packet->Method, RequestTimeoutMs.load(),
        [packet](HTTPRequest& rq, HTTPResponse& rs) { Instance()->OnRequestFinish(rq, rs, packet); });
    request->FailWithoutSending(reason);
}

void GameHttp::SetSetupSource(std::function<Setup()> source) {
    std::lock_guard lock(m_Lock);
    setupSource_ = std::move(source);
}

std::string GameHttp::InitFromRecord(const Json& serverInfo, int urlSelector) {
    std::string selector = std::to_string(urlSelector);
    const Json* selected = Member(serverInfo, selector);
    if (!selected || !selected->IsObject()) {
        std::string problem = "server_info has no entry " + selector;
        LogMan::Error("###### " + problem);
        return problem;
    }
    SetUrlConfig(JsonText(*selected));
    for (int i = 1; i <= 4; ++i) {
        std::string key = std::to_string(i);
        const Json* entry = Member(*selected, key);
        std::optional<RecordEntry> read = entry ? ReadRecordEntry(*entry) : std::nullopt;
        if (!read) {
            std::string problem = "server_info " + selector + " lacks a complete entry " + key;
            LogMan::Error("###### " + problem);
            return problem;
        }
        AddUrl(key, read->url, read->channel, read->secret, read->sign, read->flag);
    }
    return {};
}

// The built-in table: endpoint addresses and channel ids are settings of the
// build, secrets and the sign word are its secrets. One address set serves
// selector 0, another every other selector.
void GameHttp::InitFromBuildSettings(const Setup& game) {
    BuildSettings& build = Services::Build();
    std::string set = game.urlSelector == 0 ? "game_http.default." : "game_http.alternate.";
    auto url = [&](int i) { return build.GetString(set + "url_" + std::to_string(i)); };
    auto secret = [&](const char* name) { return build.GetSecret(name).value_or(std::string()); };

    std::string ucChannel, ucSecret;
    if (!game.isSDK) {
        ucChannel = build.GetString("game_http.uc_channel_a");
        ucSecret = secret("game_http.uc_secret_a");
    } else if (game.urlSelector == 1) {
        ucChannel = build.GetString("game_http.uc_channel_b");
        ucSecret = secret("game_http.uc_secret_b");
    } else if (game.urlSelector == 2) {
        ucChannel = build.GetString("game_http.uc_channel_c");
        ucSecret = secret("game_http.uc_secret_c");
    }
    AddUrl("1", url(1), build.GetString("game_http.sdk_channel"), secret("game_http.sdk_secret"), "", 0);
    AddUrl("2", url(2), "", "", "", 1);
    AddUrl("3", url(3), ucChannel, ucSecret, "", 0);
    AddUrl("4", url(4), "", "", secret("game_http.gs_sign"), 1001);
}

void GameHttp::onUpdateMainThread() {
    HttpQueue::shareSelf().onUpdateMainThread();
}

void GameHttp::AddUrl(const std::string& key, const std::string& url, const std::string& channel,
                      const std::string& secret, const std::string& sign, int flagPostAndGameServer) {
    auto entry = std::make_shared<const GameUrl>(url, channel, secret, sign, flagPostAndGameServer % 10 == 1,
                                                 flagPostAndGameServer >= 1000);
    std::vector<UrlListener> listeners;
    {
        std::lock_guard lock(m_Lock);
        m_MapUrlInfo.erase(key);
        m_MapUrlInfo.emplace(key, entry);
        for (const auto& [handle, listener] : urlListeners_) listeners.push_back(listener);
    }
    for (const auto& listener : listeners) listener(key, *entry);
}

int GameHttp::AddUrlListener(UrlListener listener) {
    std::lock_guard lock(m_Lock);
    int handle = ++nextListener_;
    urlListeners_.emplace(handle, std::move(listener));
    return handle;
}

void GameHttp::RemoveUrlListener(int handle) {
    std::lock_guard lock(m_Lock);
    urlListeners_.erase(handle);
}

std::shared_ptr<const GameUrl> GameHttp::GetServerUrl(const HttpPacket& packet) const {
    std::string key = std::to_string(packet.GetChannelType());
    std::lock_guard lock(m_Lock);
    auto it = m_MapUrlInfo.find(key);
    return it == m_MapUrlInfo.end() ? nullptr : it->second;
}

std::map<std::string, std::shared_ptr<const GameUrl>> GameHttp::UrlTable() const {
    std::lock_guard lock(m_Lock);
    return m_MapUrlInfo;
}

void GameHttp::SendHttpPacket(const std::shared_ptr<HttpPacket>& packet) {
    if (!packet) {
        LogMan::Debug("###### sendHttpPacket -> null");
        return;
    }
    std::shared_ptr<const GameUrl> server = GetServerUrl(*packet);
    if (!server) {
        LogMan::Debug("###### objUrl -> null");
        ReportNoServer(packet);
        return;
    }
    std::string urlText = server->url + packet->Url;
    AddDeviceParams(&packet->Params);
    AddCommonParams(*packet);
    server->SetPacketSignParams(*packet);

    std::string encoded = packet->TranslateData();
    if (packet->Method == HTTPMethods::Get) urlText += encoded;
    auto request = HTTPRequest::Create(
        urlText, packet->Method, RequestTimeoutMs.load(),
        [packet](HTTPRequest& rq, HTTPResponse& rs) { Instance()->OnRequestFinish(rq, rs, packet); });
    int index = uidx_.fetch_add(1);
    request->SetIndex(index);
    // An orderly quit waits for these (save uploads among them).
    if (server->isGameServer) RequestsInFlight::Instance().Add(request, packet->Url);
    if (server->isGameServer) {
        request->AddHeader("User-Agent",
                           Version() + "|" + Token() + "|" + packet->Params.Get(HttpParamField::timestamp));
    }
    if (packet->Method == HTTPMethods::Post && packet->IsZip) {
        // A save body can be megabytes; it is compressed on the request's
        // background thread, not on the sender's (often the main) thread.
        request->SetPostBytesMaker(
            [body = encoded] { return "zip:" + CompressTookit::Brocli(body) + std::string(1, '\0'); });
    } else if (packet->Method == HTTPMethods::Post) {
        request->SetPostBytes(encoded);
    }
    LogMan::Info("++++++" + std::to_string(index) + " SEND_URL :\t\t" + packet->Url + "\n++++++ TRANS:\n" +
                 packet->EncodeParams(packet->Params, true));
    request->Send();
}

void GameHttp::AddDeviceParams(ParamMap* tParams) {
    if (!tParams) return;
    auto wanted = [tParams](const char* key) {
        const std::string* value = tParams->Find(key);
        return value && value->empty();
    };
    AppServices& app = Services::App();
    // Each fact is asked for only when the caller wants it.
    std::optional<DeviceFacts> facts;
    auto device = [&]() -> const DeviceFacts& {
        if (!facts) facts = app.Device();
        return *facts;
    };
    using F = HttpParamField;
    if (wanted(F::deviceUniqueIdentifier))
        tParams->Set(F::deviceUniqueIdentifier, app.DeviceUniqueIdentifier());
    if (wanted(F::os)) tParams->Set(F::os, device().operatingSystem);
    if (wanted(F::net)) tParams->Set(F::net, std::to_string(static_cast<int>(app.InternetReachability())));
    if (wanted(F::res)) tParams->Set(F::res, Format("{0}_{1}", app.ScreenWidth(), app.ScreenHeight()));
    if (wanted(F::model)) tParams->Set(F::model, device().deviceModel);
    if (wanted(F::device)) tParams->Set(F::device, device().deviceName);
    if (wanted(F::systemMemorySize))
        tParams->Set(F::systemMemorySize, std::to_string(device().systemMemorySize));
    if (wanted(F::graphicsDeviceName)) tParams->Set(F::graphicsDeviceName, device().graphicsDeviceName);
    if (wanted(F::graphicsDeviceVersion))
        tParams->Set(F::graphicsDeviceVersion, device().graphicsDeviceVersion);
    if (wanted(F::graphicsMemorySize))
        tParams->Set(F::graphicsMemorySize, std::to_string(device().graphicsMemorySize));
    if (wanted(F::maxTextureSize)) tParams->Set(F::maxTextureSize, std::to_string(device().maxTextureSize));
}

void GameHttp::AddCommonParams(HttpPacket& packet) const {
    ParamMap& params = packet.Params;
    const std::string* timestamp = params.Find(HttpParamField::timestamp);
    if (!timestamp || timestamp->empty() || *timestamp == "0") {
        params.Set(HttpParamField::timestamp, std::to_string(UnixTimeSeconds()));
    }
    if (!params.Contains(HttpParamField::lang)) params.Set(HttpParamField::lang, Lang());
}

void GameHttp::OnRequestFinish(HTTPRequest& request, HTTPResponse& response,
                               const std::shared_ptr<HttpPacket>& packet) {
    if (!packet) {
        LogMan::Error("###### OnRequestFinish -> packet == null", false);
        DoneOnExit done{request};
        return;
    }
    std::string index = std::to_string(request.Index());
    if (response.StatusCode() == HTTPResponse::ERR_EXCEPTION) {
        LogMan::Error("######" + index + " Net Err:\t\t" + packet->Url + "\n" +
                      response.Error().value_or("") + "\n" + std::to_string(response.Control()));
        if (response.Control() == 1) {
            // The abort makes the exchange fail; that second report runs the callback.
            request.Stop();
            return;
        }
    } else if (packet->ShowLog == 1) {
        LogMan::Info("======" + index + " RECEIVE:\t\t" + packet->Url);
    } else if (packet->ShowLog == 0) {
        LogMan::Info("======" + index + " RECEIVE:\t\t" + packet->Url + "\n" +
                     LoggedReply(response.GetUTF8()));
    }
    DoneOnExit done{request};
    packet->onFinished(request, response);
}

std::string GameHttp::Version() const {
    std::lock_guard lock(m_Lock);
    return version_;
}
void GameHttp::SetVersion(std::string value) {
    std::lock_guard lock(m_Lock);
    version_ = std::move(value);
}
std::string GameHttp::Token() const {
    std::lock_guard lock(m_Lock);
    return m_Token;
}
void GameHttp::SetToken(std::string value) {
    std::lock_guard lock(m_Lock);
    m_Token = std::move(value);
}
std::string GameHttp::Lang() const {
    std::lock_guard lock(m_Lock);
    return lang_;
}
void GameHttp::SetLang(std::string value) {
    std::lock_guard lock(m_Lock);
    lang_ = std::move(value);
}
std::string GameHttp::UrlConfig() const {
    std::lock_guard lock(m_Lock);
    return urlConfig_;
}
void GameHttp::SetUrlConfig(std::string value) {
    std::lock_guard lock(m_Lock);
    urlConfig_ = std::move(value);
}

}  // namespace cove::net
