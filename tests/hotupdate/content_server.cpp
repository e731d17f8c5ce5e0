#include "tests/hotupdate/content_server.h"

#include <algorithm>
#include <memory>

namespace cove::test {

ContentServer::ContentServer(std::string appVersion, std::string group, std::string platform)
    : dirPath_("/" + appVersion + "/" + group + "/" + platform) {
    http_.Get("/(.*)", [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); });
}

void ContentServer::Put(const std::string& relPath, std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[relPath] = std::make_shared<const std::string>(std::move(bytes));
}

void ContentServer::Remove(const std::string& relPath) {
    std::lock_guard lock(mutex_);
    files_.erase(relPath);
}

void ContentServer::Fault(const std::string& relPath, std::vector<ContentFault> faults) {
    std::lock_guard lock(mutex_);
    for (ContentFault f : faults) faults_[relPath].push_back(f);
}

void ContentServer::Hold(const std::string& relPath) {
    std::lock_guard lock(mutex_);
    held_.push_back(relPath);
}

void ContentServer::Release(const std::string& relPath) {
    std::lock_guard lock(mutex_);
    std::erase(held_, relPath);
}

void ContentServer::Start() {
    http_.Start();
}

int ContentServer::RequestsFor(const std::string& relPath) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count(requested_.begin(), requested_.end(), relPath));
}

std::vector<std::string> ContentServer::RequestedPaths() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

int ContentServer::RangeRequestsFor(const std::string& relPath) const {
    std::lock_guard lock(mutex_);
    auto it = ranged_.find(relPath);
    return it == ranged_.end() ? 0 : it->second;
}

void ContentServer::Serve(const httplib::Request& req, httplib::Response& res) {
    int now = ++active_;
    for (int seen = maxActive_.load(); now > seen && !maxActive_.compare_exchange_weak(seen, now);) {
    }
    struct Leave {
        std::atomic<int>& active;
        ~Leave() { --active; }
    } leave{active_};
    if (int delay = delayMs_.load()) http_.HoldBack(std::chrono::milliseconds(delay));

    if (req.path.rfind(dirPath_ + "/", 0) != 0) {
        res.status = 404;
        return;
    }
    std::string rel = req.path.substr(dirPath_.size() + 1);
    auto held = [&] {
        std::lock_guard lock(mutex_);
        return std::find(held_.begin(), held_.end(), rel) != held_.end();
    };
    auto until = std::chrono::steady_clock::now() + LoopbackHttpServer::kWait;
    while (held() && std::chrono::steady_clock::now() < until) http_.HoldBack(std::chrono::milliseconds(1));
    std::shared_ptr<const std::string> stored;
    bool found = false, faulted = false;
    ContentFault fault{};
    {
        std::lock_guard lock(mutex_);
        requested_.push_back(rel);
        if (req.has_header("Range")) ++ranged_[rel];
        if (auto it = files_.find(rel); it != files_.end()) {
            stored = it->second;
            found = true;
        }
        if (auto it = faults_.find(rel); it != faults_.end() && !it->second.empty()) {
            fault = it->second.front();
            it->second.pop_front();
            faulted = true;
        }
    }
    if (!found && !(faulted && fault == ContentFault::WrongFile)) {
        res.status = 404;
        return;
    }
    if (!faulted && streaming_) {
        res.set_content_provider(stored->size(), "application/octet-stream",
                                 [stored](size_t offset, size_t length, httplib::DataSink& sink) {
                                     sink.write(stored->data() + offset, std::min<size_t>(length, 64 * 1024));
                                     return true;
                                 });
        return;
    }
    if (!faulted) {
        res.set_content(*stored, "application/octet-stream");
        return;
    }
    auto shared = stored ? stored : std::make_shared<const std::string>();
    switch (fault) {
        case ContentFault::DropMidBody:
            res.set_chunked_content_provider("application/octet-stream",
                                             [shared](size_t offset, httplib::DataSink& sink) {
                                                 if (offset > 0) return false;
                                                 sink.write(shared->data(), shared->size() / 2);
                                                 return true;
                                             });
            break;
        case ContentFault::ShortBody:
            res.set_content_provider(shared->size(), "application/octet-stream",
                                     [shared](size_t offset, size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;
                                         sink.write(shared->data(), shared->size() / 2);
                                         return true;
                                     });
            break;
        case ContentFault::NotFound:
            res.status = 404;
            break;
        case ContentFault::ServerError:
            res.status = 500;
            res.set_content("busy", "text/plain");
            break;
        case ContentFault::WrongFile:
            res.set_content("<html>a proxy's error page</html>", "text/html");
            break;
        case ContentFault::IgnoreRange:
            res.set_chunked_content_provider("application/octet-stream",
                                             [shared](size_t offset, httplib::DataSink& sink) {
                                                 if (offset > 0) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 sink.write(shared->data(), shared->size());
                                                 return true;
                                             });
            break;
    }
}

}  // namespace cove::test
