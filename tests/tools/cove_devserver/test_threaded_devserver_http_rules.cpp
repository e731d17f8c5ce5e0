// The content server as an HTTP server: ranges and validators as the curl
// command line sees them, kept-alive connections (more of them than
// workers, and requests pipelined on one), and clients that never finish
// their headers, which are dropped while ordinary requests go on.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <utility>

#include "tests/tools/cove_devserver/devserver_fixture.h"

namespace cove::devserver::test {
namespace {

using Clock = std::chrono::steady_clock;

struct CurlReply {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string RunText(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    ::pclose(pipe);
    return out;
}

bool HaveCurl() {
    return RunText("command -v curl").find("curl") != std::string::npos;
}

// One GET with curl; `headers` are "Name: value" lines.
CurlReply Curl(const std::string& url, const std::vector<std::string>& headers,
               const std::filesystem::path& bodyFile) {
    std::string command = "curl -s --max-time 30 -o " + Quote(bodyFile.string()) + " -D - ";
    for (const auto& h : headers) command += "-H " + Quote(h) + " ";
    CurlReply reply;
    std::string text = RunText(command + Quote(url));
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = text.substr(at, end - at);
        if (line.rfind("HTTP/", 0) == 0) {
            reply.status = std::atoi(line.c_str() + line.find(' ') + 1);
            reply.headers.clear();
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        reply.headers.emplace(name, line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    reply.body = cove::test::ReadFileBytes(bodyFile);
    std::filesystem::remove(bodyFile);
    return reply;
}

using DevServerHttpRules = DevServerTest;

TEST_F(DevServerHttpRules, RangesAndValidatorsAsCurlSeesThem) {
    if (!HaveCurl()) GTEST_SKIP() << "no curl on PATH (scripts/install-deps)";
    const std::string url = server->addresses().content + "/1.0.0/record_list.bytes";
    const std::string file = cove::test::ReadFileBytes(buildDir / "content/1.0.0/record_list.bytes");
    ASSERT_EQ(18u, file.size());
    const auto bodyFile = temp / "body";
    const CurlReply plain = Curl(url, {}, bodyFile);
    ASSERT_EQ(200, plain.status);
    const std::string etag = plain.Header("etag");
    const std::string date = plain.Header("last-modified");
    ASSERT_FALSE(etag.empty());
    ASSERT_FALSE(date.empty());
    EXPECT_EQ("bytes", plain.Header("accept-ranges"));

    struct Case {
        const char* what;
        std::vector<std::string> headers;
        int status;
        std::string body;          // exact body; empty: see `contains`
        std::string contentRange;  // expected "Content-Range", empty: none
        std::vector<std::string> contains = {};
    };
    const std::vector<Case> cases = {
        {"an unknown unit is ignored", {"Range: items=0-3"}, 200, file, ""},
        {"one range", {"Range: bytes=0-3"}, 206, file.substr(0, 4), "bytes 0-3/18"},
        {"the unit in capitals", {"Range: BYTES=2-4"}, 206, file.substr(2, 3), "bytes 2-4/18"},
        {"an open range", {"Range: bytes=10-"}, 206, file.substr(10), "bytes 10-17/18"},
        {"a suffix", {"Range: bytes=-4"}, 206, file.substr(14), "bytes 14-17/18"},
        {"a last position past the end", {"Range: bytes=16-100"}, 206, file.substr(16), "bytes 16-17/18"},
        {"a suffix longer than the file", {"Range: bytes=-100"}, 206, file, "bytes 0-17/18"},
        {"a reversed range is invalid and ignored", {"Range: bytes=5-2"}, 200, file, ""},
        {"a range that does not parse is ignored", {"Range: bytes=abc"}, 200, file, ""},
        {"an empty range set is ignored", {"Range: bytes="}, 200, file, ""},
        {"overlapping ranges get the whole file", {"Range: bytes=0-5,2-8"}, 200, file, ""},
        {"nothing satisfiable", {"Range: bytes=100-"}, 416, "", "bytes */18"},
        {"unsatisfiable ones beside a good one",
         {"Range: bytes=100-200,1-2"},
         206,
         file.substr(1, 2),
         "bytes 1-2/18"},
        {"several ranges",
         {"Range: bytes=0-1, 4-5"},
         206,
         "",
         "",
         {"Content-Range: bytes 0-1/18\r\n\r\n" + file.substr(0, 2) + "\r\n",
          "Content-Range: bytes 4-5/18\r\n\r\n" + file.substr(4, 2) + "\r\n"}},
        {"the same tag", {"If-None-Match: " + etag}, 304, "", ""},
        {"the tag among others", {"If-None-Match: \"x\", " + etag}, 304, "", ""},
        {"the tag as a weak one", {"If-None-Match: W/" + etag}, 304, "", ""},
        {"any tag", {"If-None-Match: *"}, 304, "", ""},
        {"another tag", {"If-None-Match: \"other\""}, 200, file, ""},
        {"another tag wins over a date",
         {"If-None-Match: \"other\"", "If-Modified-Since: " + date},
         200,
         file,
         ""},
        {"not modified since its own date", {"If-Modified-Since: " + date}, 304, "", ""},
        {"modified since an older date", {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT"}, 200, file, ""},
        {"a date that does not parse", {"If-Modified-Since: yesterday"}, 200, file, ""},
        {"a range if the tag still holds",
         {"Range: bytes=0-3", "If-Range: " + etag},
         206,
         file.substr(0, 4),
         "bytes 0-3/18"},
        {"a range if the date still holds",
         {"Range: bytes=0-3", "If-Range: " + date},
         206,
         file.substr(0, 4),
         "bytes 0-3/18"},
        {"the whole file once the tag changed", {"Range: bytes=0-3", "If-Range: \"other\""}, 200, file, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CurlReply r = Curl(url, c.headers, bodyFile);
        EXPECT_EQ(c.status, r.status);
        EXPECT_EQ(c.contentRange, r.Header("content-range"));
        const bool multipart = r.Header("content-type").rfind("multipart/byteranges; boundary=", 0) == 0;
        EXPECT_EQ(!c.contains.empty(), multipart) << r.Header("content-type");
        if (c.contains.empty()) {
            EXPECT_EQ(c.body, r.body);
        }
        for (const auto& part : c.contains) EXPECT_NE(std::string::npos, r.body.find(part)) << r.body;
        if (c.status == 304 || c.status == 206) {
            EXPECT_EQ(etag, r.Header("etag"));
        }
    }
}

TEST_F(DevServerHttpRules, AMultipartReplyHasEveryPartBetweenItsBoundaries) {
    if (!HaveCurl()) GTEST_SKIP() << "no curl on PATH (scripts/install-deps)";
    const std::string big = BigBundleBytes();
    const CurlReply r = Curl(server->addresses().content + kResDir + "/bundles/big.ab",
                             {"Range: bytes=-10,0-99999,200000-200009"}, temp / "body");
    ASSERT_EQ(206, r.status);
    const std::string type = r.Header("content-type");
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"bytes 307190-307199/307200", big.substr(307190)},
        {"bytes 0-99999/307200", big.substr(0, 100000)},
        {"bytes 200000-200009/307200", big.substr(200000, 10)},
    };
    std::string expected;
    for (const auto& [range, bytes] : parts)
        expected += "--" + boundary +
                    "\r\nContent-Type: application/octet-stream\r\nContent-Range: " + range + "\r\n\r\n" +
                    bytes + "\r\n";
    expected += "--" + boundary + "--\r\n";
    EXPECT_TRUE(r.body == expected) << r.body.size() << " bytes, expected " << expected.size();
    EXPECT_EQ(std::to_string(expected.size()), r.Header("content-length"));
}

// A plain loopback socket, for what no client library does on purpose.
class RawSocket {
public:
    explicit RawSocket(const std::string& baseUrl) {
        const int port = std::atoi(baseUrl.substr(baseUrl.rfind(':') + 1).c_str());
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawSocket(RawSocket&& other) noexcept : fd_(std::exchange(other.fd_, -1)), in_(std::move(other.in_)) {}
    bool ok() const { return fd_ >= 0; }
    bool Send(const std::string& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Waits up to `until` for bytes; false at the end of the stream or the time.
    bool ReadSome(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        in_.append(chunk, static_cast<size_t>(n));
        return true;
    }
    // One whole response (with a Content-Length); its status and body.
    std::optional<std::pair<int, std::string>> Response(Clock::time_point until) {
        for (;;) {
            const size_t end = in_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = in_.substr(0, end);
                const size_t at = head.find("Content-Length: ");
                const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
                if (in_.size() >= end + 4 + length) {
                    std::pair<int, std::string> out{std::atoi(head.c_str() + 9), in_.substr(end + 4, length)};
                    in_.erase(0, end + 4 + length);
                    return out;
                }
            }
            if (!ReadSome(until)) return std::nullopt;
        }
    }
    // True once the server has closed the connection (within `until`).
    bool ClosedBy(Clock::time_point until) {
        while (Clock::now() < until) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return true;
            in_.append(chunk, static_cast<size_t>(n));
        }
        return false;
    }
    const std::string& received() const { return in_; }

private:
    int fd_ = -1;
    std::string in_;
};

std::string Get(const std::string& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

TEST_F(DevServerHttpRules, PipelinedRequestsOnOneConnectionAreAnsweredInOrder) {
    const std::string file = cove::test::ReadFileBytes(buildDir / "content/1.0.0/record_list.bytes");
    RawSocket s(server->addresses().content);
    ASSERT_TRUE(s.ok());
    const auto until = Clock::now() + std::chrono::seconds(30);
    // Three requests in one write, then one after the answers, all on one connection.
    ASSERT_TRUE(s.Send(Get("/1.0.0/record_list.bytes") + "\r\n" + Get("/missing") +
                       "GET /1.0.0/record_list.bytes HTTP/1.1\r\nHost: x\r\nRange: bytes=0-1\r\n\r\n"));
    const std::vector<std::pair<int, std::string>> expected = {
        {200, file}, {404, ""}, {206, file.substr(0, 2)}, {200, file}};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i == 3) {
            ASSERT_TRUE(s.Send(Get("/1.0.0/record_list.bytes")));
        }
        auto r = s.Response(until);
        ASSERT_TRUE(r) << i << ": " << s.received();
        EXPECT_EQ(expected[i].first, r->first) << i;
        if (expected[i].first != 404) {
            EXPECT_EQ(expected[i].second, r->second) << i;
        }
    }
}

TEST_F(DevServerHttpRules, MoreKeptAliveConnectionsThanWorkersAreAllServed) {
    DevServerOptions options;
    options.service.threads = 2;
    StartServer(options);
    const std::string file = cove::test::ReadFileBytes(buildDir / "content/1.0.0/record_list.bytes");
    std::vector<RawSocket> sockets;
    for (int i = 0; i < 40; ++i) sockets.emplace_back(server->addresses().content);
    const auto until = Clock::now() + std::chrono::seconds(60);
    // Two rounds: after the first every connection sits idle and kept alive.
    for (int round = 0; round < 2; ++round) {
        for (auto& s : sockets) ASSERT_TRUE(s.ok() && s.Send(Get("/1.0.0/record_list.bytes")));
        for (size_t i = 0; i < sockets.size(); ++i) {
            auto r = sockets[i].Response(until);
            ASSERT_TRUE(r) << "round " << round << ", connection " << i;
            EXPECT_EQ(200, r->first);
            EXPECT_EQ(file, r->second);
        }
    }
}

TEST_F(DevServerHttpRules, SlowClientsAreDroppedWhileOrdinaryRequestsGoOn) {
    DevServerOptions options;
    options.service.headerSeconds = 1;
    StartServer(options);
    const std::string base = server->addresses().content;
    // Every slow client has sent part of its headers and nothing more.
    constexpr int kSlow = 300;
    std::vector<RawSocket> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.emplace_back(base);
        ASSERT_TRUE(slow.back().ok() && slow.back().Send("GET /1.0.0/record_list.bytes HTTP/1.1\r\nHo")) << i;
    }
    std::atomic<int> answered{0};
    std::vector<std::thread> ordinary;
    for (int t = 0; t < 8; ++t)
        ordinary.emplace_back([&] {
            auto client = Client(base);
            client.set_read_timeout(30);
            for (int i = 0; i < 10; ++i) {
                auto r = client.Get("/1.0.0/record_list.bytes");
                if (r && r->status == 200) ++answered;
            }
        });
    for (auto& t : ordinary) t.join();
    EXPECT_EQ(80, answered.load());
    // Each slow client is told so and closed once its header time is up.
    const auto until = Clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < kSlow; ++i) {
        ASSERT_TRUE(slow[i].ClosedBy(until)) << i;
        EXPECT_EQ(0u, slow[i].received().rfind("HTTP/1.1 408", 0)) << slow[i].received();
    }
}

TEST_F(DevServerHttpRules, OversizedHeadersAreRefused) {
    RawSocket s(server->addresses().content);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s.Send("GET / HTTP/1.1\r\nX-Long: " + std::string(70 * 1024, 'a')));
    ASSERT_TRUE(s.ClosedBy(Clock::now() + std::chrono::seconds(30)));
    EXPECT_EQ(0u, s.received().rfind("HTTP/1.1 431", 0)) << s.received().substr(0, 100);
}

}  // namespace
}  // namespace cove::devserver::test
