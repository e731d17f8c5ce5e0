#include "tools/cove_devserver/http_service.h"

#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "base/ordered_map.h"
#include "net/http/game_url.h"
#include "tools/cove_devserver/dev_crypto.h"

namespace cove::devserver {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Where the bytes of a reply come from: its text or an open file.
struct BodySource {
    std::string text;
    int fd = -1;
    ~BodySource() {
        if (fd >= 0) ::close(fd);
    }
    // Up to `length` bytes at `offset`; fewer only at the end.
    std::string Read(int64_t offset, size_t length) const {
        if (fd < 0) {
            if (offset >= static_cast<int64_t>(text.size())) return {};
            return text.substr(static_cast<size_t>(offset), length);
        }
        std::string out(length, '\0');
        ssize_t n = ::pread(fd, out.data(), length, offset);
        out.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return out;
    }
};

// The number of bytes a single-range request asks for out of `size`.
int64_t SpanOf(const httplib::Request& req, int64_t size) {
    if (req.ranges.size() != 1) return size;
    auto [first, last] = req.ranges[0];
    if (first < 0) return std::min<int64_t>(last, size);
    if (last < 0 || last >= size) return std::max<int64_t>(0, size - first);
    return std::max<int64_t>(0, last - first + 1);
}

// What the provider does to the bytes as they leave, per response.
struct FaultedStream {
    std::shared_ptr<BodySource> source;
    std::optional<FaultRule> fault;
    int64_t corruptAt = -1;  // relative to the first byte sent
    int64_t cutAt = -1;      // drop or stall point, relative to the first byte sent
    int64_t base = -1;       // offset of the first byte asked for
    int64_t sent = 0;
    const std::atomic<bool>* stopping = nullptr;

    bool Provide(size_t offset, size_t length, httplib::DataSink& sink) {
        if (base < 0) base = static_cast<int64_t>(offset);
        std::string chunk = source->Read(static_cast<int64_t>(offset), std::min(length, kChunk));
        if (chunk.empty()) return false;
        const int64_t rel = static_cast<int64_t>(offset) - base;
        if (corruptAt >= rel && corruptAt < rel + static_cast<int64_t>(chunk.size()))
            chunk[static_cast<size_t>(corruptAt - rel)] ^= static_cast<char>(0xFF);
        if (cutAt >= 0 && sent + static_cast<int64_t>(chunk.size()) > cutAt) {
            chunk.resize(static_cast<size_t>(cutAt - sent));
            if (!chunk.empty()) sink.write(chunk.data(), chunk.size());
            if (fault && fault->kind == FaultKind::Stall)
                SleepUnlessStopping(fault->value >= 0 ? fault->value : 30000, *stopping);
            return false;  // closes the connection mid-body
        }
        sent += static_cast<int64_t>(chunk.size());
        return sink.write(chunk.data(), chunk.size());
    }
};

// A range a file of `size` bytes cannot satisfy (the first byte past its end).
bool Unsatisfiable(const httplib::Request& req, int64_t size) {
    for (auto [first, last] : req.ranges) {
        if (first < 0 && last <= 0) return true;
        if (first >= 0 && first >= size) return true;
        if (first >= 0 && last >= 0 && last < first) return true;
    }
    return false;
}

void WriteReply(const httplib::Request& req, httplib::Response& res, const Reply& reply,
                const std::optional<FaultRule>& fault, const std::atomic<bool>& stopping) {
    res.status = reply.status;
    if (reply.file && reply.status == 200) {
        res.set_header("Accept-Ranges", "bytes");
        if (!req.ranges.empty()) {
            // One range or none: the runtime asks for one, and several would
            // need a multipart reply.
            if (req.ranges.size() > 1 || Unsatisfiable(req, reply.fileSize)) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(reply.fileSize));
                return;
            }
            res.status = 206;
        }
    }
    auto source = std::make_shared<BodySource>();
    int64_t size = 0;
    if (reply.file) {
        source->fd = ::open(reply.file->c_str(), O_RDONLY | O_CLOEXEC);
        if (source->fd < 0) {
            res.status = 500;
            res.set_content("{\"info\":{\"result\":\"500\",\"msg\":\"cannot read the file\"}}",
                            "application/json");
            return;
        }
        size = reply.fileSize;
    } else {
        source->text = reply.body;
        size = static_cast<int64_t>(reply.body.size());
    }

    FaultedStream stream;
    stream.source = source;
    stream.stopping = &stopping;
    const bool shapes = fault && fault->kind != FaultKind::Delay && fault->kind != FaultKind::Status;
    if (shapes) {
        stream.fault = fault;
        if (fault->kind == FaultKind::Truncate)
            size = std::min<int64_t>(size, fault->value >= 0 ? fault->value : size / 2);
        const int64_t span = SpanOf(req, size);
        if (fault->kind == FaultKind::Corrupt) stream.corruptAt = fault->value >= 0 ? fault->value : span / 2;
        if (fault->kind == FaultKind::Drop) stream.cutAt = std::max<int64_t>(0, fault->value);
        if (fault->kind == FaultKind::Stall) stream.cutAt = span / 2;
    }
    if (size == 0) {
        res.set_content("", reply.contentType);
        return;
    }
    if (!shapes && !reply.file) {
        res.set_content(reply.body, reply.contentType);
        return;
    }
    auto state = std::make_shared<FaultedStream>(std::move(stream));
    res.set_content_provider(static_cast<size_t>(size), reply.contentType,
                             [state](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return state->Provide(offset, length, sink);
                             });
}

}  // namespace

std::string JsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

Reply JsonError(int httpStatus, int result, const std::string& message, Params logParams) {
    Reply r;
    r.status = httpStatus;
    r.body = "{\"info\":{\"result\":\"" + std::to_string(result) + "\",\"msg\":" + JsonString(message) + "}}";
    r.logParams = std::move(logParams);
    r.error = message;
    return r;
}

Reply JsonOk(const std::string& dataJson, Params logParams) {
    Reply r;
    r.body = "{\"info\":{\"result\":\"0\"},\"data\":" + dataJson + "}";
    r.logParams = std::move(logParams);
    return r;
}

Params QueryParams(const httplib::Request& req) {
    // httplib keeps the parameters in a multimap (sorted); the order does not
    // matter for the signature, which sorts them itself.
    return Params(req.params.begin(), req.params.end());
}

Params RawQueryParams(const httplib::Request& req) {
    Params out;
    const size_t question = req.target.find('?');
    if (question == std::string::npos) return out;
    std::string_view query(req.target);
    query.remove_prefix(question + 1);
    if (auto hash = query.find('#'); hash != std::string_view::npos) query = query.substr(0, hash);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        if (!pair.empty()) {
            const size_t eq = pair.find('=');
            out.emplace_back(std::string(pair.substr(0, eq)),
                             eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

const std::string* FindParam(const Params& params, const std::string& name) {
    for (const auto& [k, v] : params)
        if (k == name) return &v;
    return nullptr;
}

std::optional<Reply> CheckSigned(const Params& params, const std::string& key, const std::string* channel,
                                 const ServiceOptions& options) {
    net::ParamMap signedParams;
    bool sawSig = false;  // "sig" is not signed, so the map alone cannot see it twice
    for (const auto& [k, v] : params) {
        const bool repeated = k == "sig" ? std::exchange(sawSig, true) : signedParams.Contains(k);
        if (repeated) return JsonError(400, kResultBadRequest, "duplicate parameter " + k, params);
        if (k != "sig") signedParams.Set(k, v);
    }
    const std::string* sig = FindParam(params, "sig");
    const std::string* stamp = FindParam(params, "timestamp");
    if (!sig) return JsonError(403, kResultBadSignature, "missing sig", params);
    if (!stamp || stamp->empty() || stamp->size() > 12 ||
        stamp->find_first_not_of("0123456789") != std::string::npos)
        return JsonError(403, kResultStaleTime, "missing or malformed timestamp", params);
    if (std::llabs(std::strtoll(stamp->c_str(), nullptr, 10) - UnixNow()) > options.staleSeconds)
        return JsonError(403, kResultStaleTime, "stale timestamp", params);
    if (channel) {
        const std::string* sent = FindParam(params, "channel");
        if (!sent || *sent != *channel) return JsonError(403, kResultBadSignature, "wrong channel", params);
    }
    if (!ConstantTimeEqual(net::GameUrl::GetPacketSign(signedParams, key), *sig))
        return JsonError(403, kResultBadSignature, "bad signature", params);
    return std::nullopt;
}

std::optional<Reply> CheckSignedQuery(const httplib::Request& req, Params& params, const std::string& key,
                                      const std::string* channel, const ServiceOptions& options) {
    auto refused = CheckSigned(params, key, channel, options);
    if (!refused || refused->status != 403) return refused;
    Params raw = RawQueryParams(req);
    auto byName = [](Params p) {
        std::sort(p.begin(), p.end());
        return p;
    };
    if (byName(raw) == byName(params)) return refused;
    auto rawRefused = CheckSigned(raw, key, channel, options);
    if (rawRefused) return refused;
    params = std::move(raw);
    return std::nullopt;
}

Signing SigningOf(const EndpointSecret& entry, bool postSignedByDefault) {
    if (entry.PostSigned(postSignedByDefault)) return {&entry.sign, nullptr};
    return {&entry.secret, &entry.channel};
}

bool SleepUnlessStopping(int64_t milliseconds, const std::atomic<bool>& stopping) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
        if (stopping.load()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !stopping.load();
}

void ListenServer::RaiseBacklog(int backlog) {
    ::listen(svr_sock_, backlog);
}

HttpService::HttpService(std::string name, ServiceContext& context)
    : context_(context), name_(std::move(name)) {
    const int threads = std::max(1, context.options.threads);
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    server_.set_payload_max_length(context.options.maxBody);
    server_.set_keep_alive_timeout(2);
    server_.set_read_timeout(10);
    server_.set_write_timeout(10);
}

HttpService::~HttpService() {
    Stop();
}

bool HttpService::Start(const Endpoint& endpoint, std::string* error) {
    host_ = endpoint.host;
    if (endpoint.port == 0) {
        port_ = server_.bind_to_any_port(endpoint.host);
        if (port_ <= 0) {
            *error = name_ + ": cannot bind " + endpoint.host;
            return false;
        }
    } else {
        if (!server_.bind_to_port(endpoint.host, endpoint.port)) {
            *error = name_ + ": cannot bind " + endpoint.host + ":" + std::to_string(endpoint.port);
            return false;
        }
        port_ = endpoint.port;
    }
    server_.RaiseBacklog(1024);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost and leave the loop
    // running for ever: return only once it runs.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_.is_running()) {
        *error = name_ + ": the listener did not start";
        return false;
    }
    return true;
}

void HttpService::Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
}

std::string HttpService::BaseUrl() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

void HttpService::Get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        Serve(req, res, handler);
    });
}

void HttpService::Post(const std::string& pattern, Handler handler) {
    server_.Post(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        Serve(req, res, handler);
    });
}

void HttpService::Serve(const httplib::Request& req, httplib::Response& res, const Handler& handler) {
    std::optional<FaultRule> fault;
    if (req.path.rfind("/_", 0) != 0) fault = context_.faults.Pick(name_, req.path);
    Reply reply;
    if (fault && fault->kind == FaultKind::Delay)
        SleepUnlessStopping(fault->value >= 0 ? fault->value : 1000, context_.stopping);
    if (fault && fault->kind == FaultKind::Status) {
        const int code = fault->value >= 0 ? static_cast<int>(fault->value) : 500;
        reply = JsonError(code, code, "injected fault", QueryParams(req));
    } else {
        try {
            reply = handler(req);
        } catch (const std::exception& e) {
            reply = JsonError(500, 500, std::string("internal error: ") + e.what());
        }
    }

    WriteReply(req, res, reply, fault, context_.stopping);

    RequestEntry entry;
    entry.server = name_;
    entry.method = req.method;
    entry.route = req.path;
    entry.status = res.status;
    entry.bytes = reply.file ? reply.fileSize : static_cast<int64_t>(reply.body.size());
    entry.params = MaskParams(reply.logParams);
    if (fault) entry.fault = fault->Describe();
    entry.error = reply.error;
    if (!reply.error.empty() && reply.status >= 400 && !fault)
        context_.log.Event(name_ + " refused " + req.method + " " + req.path + ": " + reply.error);
    context_.log.Record(std::move(entry));
}

}  // namespace cove::devserver
