#include "hotupdate/detail/file_fetch.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/text_util.h"
#include "core/md5_tools.h"
#include "files/file_utility.h"

namespace cove::hotupdate {

namespace fs = std::filesystem;

namespace {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// Never destroyed: a transfer thread may end a sink while the process's exit
// handlers run, after function-local statics are gone.
std::mutex& BusyLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::set<std::string>& BusyPartials() {
    static auto* busy = new std::set<std::string>;
    return *busy;
}

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A listed digest the bytes can be checked against: 32 hexadecimal
// characters. Lists may carry anything else as a plain version marker.
bool IsMd5Text(std::string_view digest) {
    return digest.size() == 32 && digest.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace

const char* FetchEndName(FetchEnd end) {
    switch (end) {
        case FetchEnd::Running:
            return "Running";
        case FetchEnd::Complete:
            return "Complete";
        case FetchEnd::Transient:
            return "Transient";
        case FetchEnd::Refused:
            return "Refused";
        case FetchEnd::DigestMismatch:
            return "DigestMismatch";
        case FetchEnd::RangeRefused:
            return "RangeRefused";
        case FetchEnd::WriteFailed:
            return "WriteFailed";
    }
    return "Unknown";
}

// Receives the body on the transfer thread and writes it to the partial
// file. The main thread reads the outcome once `done_` is set.
class FileSink : public WebObserver {
public:
    // `client` runs this sink's callbacks, so it outlives them; a standby
    // starts on it (holding a reference here could make the transfer thread
    // end its own client).
    FileSink(WebClient& client, std::string partialPath, std::string targetPath, std::string digest,
             bool checkDigest, int64_t resumeFrom)
        : client_(client),
          path_(std::move(partialPath)),
          target_(std::move(targetPath)),
          digest_(Lowered(std::move(digest))),
          checkDigest_(checkDigest),
          resumeFrom_(resumeFrom) {
        std::lock_guard lock(BusyLock());
        BusyPartials().insert(path_);
    }
    ~FileSink() override {
        CloseFile(false);
        Release();
    }

    void SetTransfer(const WebTransfer* transfer) { transfer_.store(transfer, std::memory_order_release); }

    bool Chain(std::shared_ptr<Standby> next) {
        std::lock_guard lock(chainLock_);
        if (ended_) return false;
        next_ = std::move(next);
        return true;
    }

    void OnHeaders(int status) override {
        status_ = status;
        if (status < 200 || status > 299) return;
        if (status == 206 && !RangeMatches()) {
            rangeMismatch_ = true;  // not the bytes asked for: nothing is written
            return;
        }
        md_.reset(EVP_MD_CTX_new());
        if (!md_ || EVP_DigestInit_ex(md_.get(), EVP_md5(), nullptr) != 1) return Fail("no MD5 digest");
        bool resume = status == 206 && resumeFrom_ > 0;
        if (resume && !HashExisting()) return;
        file_ = std::fopen(path_.c_str(), resume ? "ab" : "wb");
        if (!file_) Fail("cannot open " + path_);
    }

    void OnBody(std::string_view bytes) override {
        if (!file_ || writeFailed_) return;
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            return Fail("cannot write " + path_);
        EVP_DigestUpdate(md_.get(), bytes.data(), bytes.size());
    }

    void OnComplete(const WebTransfer& transfer) override {
        bool wrote = file_ != nullptr;
        if (wrote && !CloseFile(true)) Fail("cannot write " + path_);
        end_ = Classify(transfer, wrote);
        if (end_ == FetchEnd::Complete && !Install()) end_ = FetchEnd::WriteFailed;
        if (end_ == FetchEnd::DigestMismatch || end_ == FetchEnd::RangeRefused) {
            std::error_code ec;
            fs::remove(path_, ec);
        }
        Release();
        std::shared_ptr<Standby> next;
        {
            std::lock_guard lock(chainLock_);
            ended_ = true;
            next = std::move(next_);
        }
        if (next && end_ == FetchEnd::Complete) StartStandby(*next, client_);
        done_.store(true, std::memory_order_release);
    }

    bool Done() const { return done_.load(std::memory_order_acquire); }
    FetchEnd End() const { return Done() ? end_ : FetchEnd::Running; }
    std::string Error() const { return Done() ? error_ : std::string(); }

private:
    // A partial reply must start where the partial file ends. Some servers
    // answer a range they do not serve with 206 and the whole file.
    bool RangeMatches() {
        if (resumeFrom_ <= 0) return false;
        const WebTransfer* transfer = WaitForTransfer();
        std::optional<std::string> range = transfer ? transfer->Header("Content-Range") : std::nullopt;
        std::string expected = "bytes " + std::to_string(resumeFrom_) + "-";
        return range && range->rfind(expected, 0) == 0;
    }
    // The transfer is known to the sink right after it started; headers
    // cannot arrive much sooner.
    const WebTransfer* WaitForTransfer() const {
        for (int i = 0; i < 1000; ++i) {
            if (const WebTransfer* t = transfer_.load(std::memory_order_acquire)) return t;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }

    FetchEnd Classify(const WebTransfer& transfer, bool wrote) {
        if (writeFailed_) return FetchEnd::WriteFailed;
        if (rangeMismatch_)
            return Failed(FetchEnd::RangeRefused, "the reply does not continue the partial file");
        int status = transfer.Status();
        switch (transfer.Result()) {
            case WebResult::Success: {
                if (!wrote) return Failed(FetchEnd::Refused, "no body for status " + std::to_string(status));
                unsigned char raw[EVP_MAX_MD_SIZE];
                unsigned length = 0;
                EVP_DigestFinal_ex(md_.get(), raw, &length);
                std::string actual = LowerHex(raw, length);
                if (!checkDigest_ || actual == digest_ || !IsMd5Text(digest_) ||
                    MD5Tools::MD5FromFile(path_) == digest_)
                    return FetchEnd::Complete;
                return Failed(FetchEnd::DigestMismatch, "MD5 " + actual + " instead of " + digest_);
            }
            case WebResult::ProtocolError:
                error_ = transfer.Error();
                if (status == 416 && resumeFrom_ > 0) return FetchEnd::RangeRefused;
                return status >= 500 ? FetchEnd::Transient : FetchEnd::Refused;
            default:
                error_ = transfer.Error();
                return FetchEnd::Transient;
        }
    }
    FetchEnd Failed(FetchEnd end, std::string error) {
        error_ = std::move(error);
        return end;
    }

    static void StartStandby(Standby& next, WebClient& client) {
        std::lock_guard lock(next.mutex);
        if (next.cancelled || next.started) return;
        next.started = FileFetch::Start(next.options, client);
    }

    bool Install() {
        if (FileUtility::CheckFileAndCreateDirWhenNeeded(target_) &&
            FileUtility::SafeRenameFile(path_, target_))
            return true;
        error_ = "cannot put the file in place at " + target_;
        return false;
    }

    // The earlier attempt's bytes enter the digest before the new ones.
    bool HashExisting() {
        std::FILE* in = std::fopen(path_.c_str(), "rb");
        if (!in) {
            Fail("cannot read " + path_);
            return false;
        }
        char buffer[64 * 1024];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) EVP_DigestUpdate(md_.get(), buffer, n);
        bool ok = !std::ferror(in);
        std::fclose(in);
        if (!ok) Fail("cannot read " + path_);
        return ok;
    }

    // Flushed to the disk before the caller may rename it into place.
    bool CloseFile(bool sync) {
        if (!file_) return true;
        bool ok = std::fflush(file_) == 0;
        if (ok && sync) ok = ::fsync(fileno(file_)) == 0;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        return ok;
    }

    void Fail(std::string error) {
        if (writeFailed_) return;
        writeFailed_ = true;
        error_ = std::move(error);
        CloseFile(false);
    }

    void Release() {
        if (released_) return;
        released_ = true;
        std::lock_guard lock(BusyLock());
        BusyPartials().erase(path_);
    }

    WebClient& client_;
    std::string path_;
    std::string target_;
    std::string digest_;
    bool checkDigest_;
    int64_t resumeFrom_;
    std::FILE* file_ = nullptr;
    MdCtxPtr md_;
    int status_ = 0;
    std::atomic<const WebTransfer*> transfer_{nullptr};
    std::mutex chainLock_;
    bool ended_ = false;
    std::shared_ptr<Standby> next_;
    bool rangeMismatch_ = false;
    bool writeFailed_ = false;
    bool released_ = false;
    FetchEnd end_ = FetchEnd::Running;
    std::string error_;
    std::atomic<bool> done_{false};
};

std::shared_ptr<FileFetch> FileFetch::Start(Options options, WebClient& client) {
    std::shared_ptr<FileFetch> fetch(new FileFetch(std::move(options)));
    std::error_code ec;
    uintmax_t size = fs::file_size(fetch->options_.partialPath, ec);
    if (!ec && size > 0) fetch->resumeFrom_ = static_cast<int64_t>(size);

    WebRequestOptions request;
    request.url = fetch->options_.url;
    request.keepBody = false;
    request.stallTimeoutSeconds = fetch->options_.stallTimeoutSeconds;
    if (fetch->resumeFrom_ > 0) request.rangeFrom = fetch->resumeFrom_;
    fetch->sink_ = std::make_shared<FileSink>(client, fetch->options_.partialPath, fetch->options_.targetPath,
                                              fetch->options_.digest, fetch->options_.checkDigest,
                                              fetch->resumeFrom_);
    fetch->transfer_ = client.Start(std::move(request), fetch->sink_, &fetch->setupError_);
    if (!fetch->transfer_) {
        fetch->sink_.reset();
    } else {
        fetch->sink_->SetTransfer(fetch->transfer_.get());
    }
    return fetch;
}

FileFetch::~FileFetch() {
    if (transfer_ && !transfer_->IsDone()) transfer_->Abort();
}

bool FileFetch::IsDone() const {
    return !sink_ || sink_->Done();
}

FetchEnd FileFetch::End() const {
    return sink_ ? sink_->End() : FetchEnd::Refused;
}

std::string FileFetch::ErrorText() const {
    return sink_ ? sink_->Error() : setupError_;
}

int64_t FileFetch::BytesReceived() const {
    return transfer_ ? transfer_->BytesReceived() : 0;
}

std::optional<uint64_t> FileFetch::ContentLength() const {
    if (!transfer_) return std::nullopt;
    std::optional<std::string> header = transfer_->Header("Content-Length");
    if (!header || header->empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : *header) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

bool FileFetch::Chain(std::shared_ptr<Standby> next) {
    return sink_ && sink_->Chain(std::move(next));
}

std::shared_ptr<FileFetch> Standby::Take() {
    std::lock_guard lock(mutex);
    cancelled = true;
    return std::move(started);
}

void FileFetch::Abort() {
    if (transfer_) transfer_->Abort();
}

bool FileFetch::IsPartialBusy(const std::string& partialPath) {
    std::lock_guard lock(BusyLock());
    return BusyPartials().count(partialPath) > 0;
}

}  // namespace cove::hotupdate
