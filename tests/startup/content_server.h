#pragma once
// A loopback content server for the start-up tests: the record and the run
// settings under the app version, each of which a test can serve, leave
// missing, fail on GET only, or hold back until released; and the
// development key endpoint.
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "tests/net/http/loopback_http_server.h"
#include "tests/startup/record_fixture.h"

namespace cove::test {

class ContentServer {
public:
    // The routes: "/" + app version + "/record_list.bytes" and
    // "/test_inf.bytes", and "/security/jmk.php".
    ContentServer() {
        for (const char* name : {"record_list.bytes", "test_inf.bytes"}) {
            files_[name] = File{};
            server_.Get(std::string("/") + kAppVersion + "/" + name,
                        [this, name = std::string(name)](const httplib::Request& req,
                                                         httplib::Response& res) { Answer(name, req, res); });
        }
        server_.Get("/security/jmk.php", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            res.set_content(keyReply_, "application/json");
        });
        server_.Start();
    }
    ~ContentServer() { ReleaseAll(); }

    void Serve(const std::string& name, std::string body) { Set(name, 200, 200, std::move(body)); }
    void Missing(const std::string& name) { Set(name, 404, 404, ""); }
    // HEAD finds the file, GET fails.
    void FailGet(const std::string& name) { Set(name, 200, 500, ""); }
    void Hold(const std::string& name) {
        std::lock_guard lock(mutex_);
        files_[name].held = true;
    }
    void Release(const std::string& name) {
        {
            std::lock_guard lock(mutex_);
            files_[name].held = false;
        }
        released_.notify_all();
    }
    void ReleaseAll() {
        {
            std::lock_guard lock(mutex_);
            for (auto& [name, file] : files_) file.held = false;
        }
        released_.notify_all();
    }
    void SetKeyReply(std::string json) {
        std::lock_guard lock(mutex_);
        keyReply_ = std::move(json);
    }

    std::string Base() const { return server_.Base(); }
    std::vector<SeenRequest> Requests() const { return server_.Requests(); }
    bool WaitForRequests(size_t count) const { return server_.WaitForRequests(count); }
    // "METHOD path" of each request, in order.
    std::vector<std::string> Seen() const {
        std::vector<std::string> seen;
        for (const SeenRequest& r : server_.Requests()) seen.push_back(r.method + " " + r.path);
        return seen;
    }

private:
    struct File {
        int headStatus = 404;
        int getStatus = 404;
        std::string body;
        bool held = false;
    };

    void Set(const std::string& name, int head, int get, std::string body) {
        std::lock_guard lock(mutex_);
        File& f = files_[name];
        f.headStatus = head;
        f.getStatus = get;
        f.body = std::move(body);
    }

    void Answer(const std::string& name, const httplib::Request& req, httplib::Response& res) {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, LoopbackHttpServer::kWait, [&] { return !files_[name].held; });
        const File& f = files_[name];
        res.status = req.method == "HEAD" ? f.headStatus : f.getStatus;
        if (res.status < 400) res.set_content(f.body, "application/octet-stream");
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::map<std::string, File> files_;
    std::string keyReply_ = "{}";
    LoopbackHttpServer server_;
};

}  // namespace cove::test
