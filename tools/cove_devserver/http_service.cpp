#include "tools/cove_devserver/http_service.h"

#include <fcntl.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "base/ordered_map.h"
#include "net/http/game_url.h"
#include "tools/cove_devserver/byte_ranges.h"
#include "tools/cove_devserver/dev_crypto.h"

namespace cove::devserver {
namespace {

constexpr size_t kChunk = 64 * 1024;

// Where the bytes of a reply come from: pieces of text and of an open file,
// one after the other.
struct BodySource {
    struct Piece {
        std::string text;
        int64_t fileOffset = -1;  // >= 0: `length` bytes of the file from here
        int64_t length = 0;
    };
    std::vector<Piece> pieces;
    int fd = -1;
    ~BodySource() {
        if (fd >= 0) ::close(fd);
    }
    void AddText(std::string text) {
        const auto n = static_cast<int64_t>(text.size());
        pieces.push_back({std::move(text), -1, n});
    }
    void AddFile(int64_t offset, int64_t length) { pieces.push_back({{}, offset, length}); }
    int64_t Size() const {
        int64_t n = 0;
        for (const auto& p : pieces) n += p.length;
        return n;
    }
    // Up to `length` bytes at `offset`; fewer only at the end.
    std::string Read(int64_t offset, size_t length) const {
        std::string out;
        int64_t at = 0;
        for (const auto& p : pieces) {
            if (out.size() >= length) break;
            if (offset >= at + p.length) {
                at += p.length;
                continue;
            }
            const int64_t from = std::max<int64_t>(0, offset - at);
            const auto want = static_cast<size_t>(std::min<int64_t>(p.length - from, length - out.size()));
            if (p.fileOffset < 0) {
                out.append(p.text, static_cast<size_t>(from), want);
            } else {
                const size_t old = out.size();
                out.resize(old + want);
                const ssize_t n = ::pread(fd, out.data() + old, want, p.fileOffset + from);
                out.resize(old + (n > 0 ? static_cast<size_t>(n) : 0));
                if (n != static_cast<ssize_t>(want)) break;  // the file shrank: the reply ends short
            }
            offset = at + p.length;
            at += p.length;
        }
        return out;
    }
};

// What the provider does to the bytes as they leave, per response.
struct FaultedStream {
    std::shared_ptr<BodySource> source;
    std::optional<FaultRule> fault;
    int64_t corruptAt = -1;  // relative to the first byte sent
    int64_t cutAt = -1;      // drop or stall point, relative to the first byte sent
    int64_t sent = 0;
    const std::atomic<bool>* stopping = nullptr;

    bool Provide(size_t offset, size_t length, httplib::DataSink& sink) {
        std::string chunk = source->Read(static_cast<int64_t>(offset), std::min(length, kChunk));
        if (chunk.empty()) return false;
        const auto rel = static_cast<int64_t>(offset);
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

std::vector<std::string> HeaderValues(const httplib::Request& req, const char* name) {
    std::vector<std::string> out;
    auto [from, to] = req.headers.equal_range(name);
    for (auto it = from; it != to; ++it) out.push_back(it->second);
    return out;
}

// A static file's reply: its validators, "not modified", and the ranges
// asked for. `size` is what the file holds as served (a truncating fault
// makes it shorter). False when the reply is complete without a body.
bool PlanFileBody(const httplib::Request& req, httplib::Response& res, const struct stat& st, int64_t size,
                  const std::string& contentType, BodySource& body, std::string& bodyType) {
    const std::string etag = EntityTag(st.st_size, st.st_mtim);
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("ETag", etag);
    res.set_header("Last-Modified", HttpDate(st.st_mtime));
    const bool readOnly = req.method == "GET" || req.method == "HEAD";
    if (readOnly && req.has_header("If-None-Match")) {
        if (NoneMatchHits(req.get_header_value("If-None-Match"), etag)) {
            res.status = 304;
            return false;
        }
    } else if (readOnly && req.has_header("If-Modified-Since")) {
        auto since = ParseHttpDate(req.get_header_value("If-Modified-Since"));
        if (since && st.st_mtime <= *since) {
            res.status = 304;
            return false;
        }
    }
    RangePlan plan;
    if (req.method == "GET" &&
        (!req.has_header("If-Range") || IfRangeHolds(req.get_header_value("If-Range"), etag, st.st_mtime)))
        plan = PlanRanges(HeaderValues(req, "Range"), size);
    bodyType = contentType;
    if (plan.answer == RangeAnswer::Unsatisfiable) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return false;
    }
    if (plan.answer == RangeAnswer::Whole) {
        body.AddFile(0, size);
        return true;
    }
    res.status = 206;
    auto contentRange = [size](const ByteRange& r) {
        return "bytes " + std::to_string(r.first) + "-" + std::to_string(r.last) + "/" + std::to_string(size);
    };
    if (plan.ranges.size() == 1) {
        res.set_header("Content-Range", contentRange(plan.ranges[0]));
        body.AddFile(plan.ranges[0].first, plan.ranges[0].Length());
        return true;
    }
    const std::string boundary = "cove-" + RandomHex(12);
    bodyType = "multipart/byteranges; boundary=" + boundary;
    for (const auto& r : plan.ranges) {
        body.AddText("--" + boundary + "\r\nContent-Type: " + contentType +
                     "\r\nContent-Range: " + contentRange(r) + "\r\n\r\n");
        body.AddFile(r.first, r.Length());
        body.AddText("\r\n");
    }
    body.AddText("--" + boundary + "--\r\n");
    return true;
}

void WriteReply(const httplib::Request& req, httplib::Response& res, const Reply& reply,
                const std::optional<FaultRule>& fault, const std::atomic<bool>& stopping) {
    res.status = reply.status;
    const bool shapes = fault && fault->kind != FaultKind::Delay && fault->kind != FaultKind::Status;
    auto truncated = [&](int64_t size) {
        if (!shapes || fault->kind != FaultKind::Truncate) return size;
        return std::min<int64_t>(size, fault->value >= 0 ? fault->value : size / 2);
    };
    auto source = std::make_shared<BodySource>();
    std::string contentType = reply.contentType;
    if (reply.file) {
        source->fd = ::open(reply.file->c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (source->fd < 0 || ::fstat(source->fd, &st) != 0) {
            res.status = 500;
            res.set_content("{\"info\":{\"result\":\"500\",\"msg\":\"cannot read the file\"}}",
                            "application/json");
            return;
        }
        const int64_t size = truncated(st.st_size);
        if (reply.status != 200) {
            source->AddFile(0, size);
        } else if (!PlanFileBody(req, res, st, size, reply.contentType, *source, contentType)) {
            return;
        }
    } else {
        source->AddText(
            reply.body.substr(0, static_cast<size_t>(truncated(static_cast<int64_t>(reply.body.size())))));
    }
    const int64_t size = source->Size();

    FaultedStream stream;
    stream.source = source;
    stream.stopping = &stopping;
    if (shapes) {
        stream.fault = fault;
        if (fault->kind == FaultKind::Corrupt) stream.corruptAt = fault->value >= 0 ? fault->value : size / 2;
        if (fault->kind == FaultKind::Drop) stream.cutAt = std::max<int64_t>(0, fault->value);
        if (fault->kind == FaultKind::Stall) stream.cutAt = size / 2;
    }
    if (size == 0) {
        res.set_content("", contentType);
        return;
    }
    if (!shapes && !reply.file) {
        res.set_content(reply.body, contentType);
        return;
    }
    auto state = std::make_shared<FaultedStream>(std::move(stream));
    res.set_content_provider(static_cast<size_t>(size), contentType,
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

namespace {

ListenerOptions ListenerOptionsOf(const ServiceOptions& o) {
    ListenerOptions l;
    l.threads = std::max(1, o.threads);
    l.headerSeconds = o.headerSeconds;
    l.idleSeconds = o.idleSeconds;
    return l;
}

}  // namespace

HttpService::HttpService(std::string name, ServiceContext& context)
    : context_(context), name_(std::move(name)), listener_(server_, ListenerOptionsOf(context.options)) {
    server_.set_payload_max_length(context.options.maxBody);
}

HttpService::~HttpService() {
    Stop();
}

bool HttpService::Start(const Endpoint& endpoint, std::string* error) {
    host_ = endpoint.host;
    std::string why;
    if (!listener_.Start(endpoint.host, endpoint.port, &port_, &why)) {
        *error = name_ + ": " + why;
        return false;
    }
    started_ = true;
    return true;
}

void HttpService::Stop() {
    if (!started_) return;
    started_ = false;
    listener_.Stop();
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
