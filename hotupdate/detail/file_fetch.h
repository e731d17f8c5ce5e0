#pragma once
// One resource file fetched straight to disk: the body is written to a
// partial file as it arrives (on the web client's transfer thread) and its
// MD5 is computed on the way; the finished file is flushed and renamed into
// place there too. A listed digest is a version marker; with `checkDigest`,
// one of 32 hexadecimal characters must also be the MD5 of the file's bytes
// or its text digest (MD5Tools::MD5FromFile, which lists made from text
// use), and any other value is still taken as a marker. A large file never
// sits whole in memory and the frame loop never waits for a disk write. A
// partial file left by an earlier attempt resumes with a byte range; a
// server that answers the range with the whole file starts it afresh.
//
// Partial files are named after the resource path and its listed digest, so
// a partial of another digest is never resumed.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/web_client.h"

namespace cove::hotupdate {

enum class FetchEnd {
    Running,
    Complete,        // the whole file, renamed into place
    Transient,       // refused, reset, timed out, cut short, or a 5xx: worth retrying
    Refused,         // a 4xx, or a request that could not be set up
    DigestMismatch,  // the bytes do not have the listed MD5
    RangeRefused,    // the server refused the resume range; the partial is gone
    WriteFailed,     // the partial file could not be written or put in place
};

// "DigestMismatch" and the like, for error lines.
const char* FetchEndName(FetchEnd end);

class FileSink;
class FileFetch;

struct Standby;

class FileFetch {
public:
    struct Options {
        std::string url;
        std::string partialPath;
        std::string targetPath;  // where the checked file is renamed to
        std::string digest;      // the listed digest (see above)
        bool checkDigest = false;
        int stallTimeoutSeconds = 30;
    };

    // Starts the request; a fetch that could not be set up is done at once
    // with Refused.
    static std::shared_ptr<FileFetch> Start(Options options, WebClient& client);
    ~FileFetch();

    bool IsDone() const;
    FetchEnd End() const;
    std::string ErrorText() const;
    // Bytes of this request's body so far, and its announced length.
    int64_t BytesReceived() const;
    std::optional<uint64_t> ContentLength() const;
    // Resumed from this many bytes of an earlier attempt (0: from the start).
    int64_t ResumedFrom() const { return resumeFrom_; }
    const std::string& PartialPath() const { return options_.partialPath; }
    void Abort();
    // Starts `next` when this fetch ends with its file in place. False when
    // this fetch has already ended (the caller then starts `next` itself).
    bool Chain(std::shared_ptr<Standby> next);

    // Whether an earlier fetch (an aborted one still draining) holds the
    // partial file open; a new fetch of it waits until it is released.
    static bool IsPartialBusy(const std::string& partialPath);

private:
    explicit FileFetch(Options options) : options_(std::move(options)) {}

    Options options_;
    int64_t resumeFrom_ = 0;
    std::shared_ptr<FileSink> sink_;
    std::shared_ptr<WebTransfer> transfer_;
    std::string setupError_;
};

// The next file, prepared on the main thread and started on the transfer
// thread the moment the fetch it follows has put its file in place, so that
// a slot does not wait for the next frame. The main thread adopts (or
// cancels) it when it collects the fetch it follows.
struct Standby {
    std::mutex mutex;
    bool cancelled = false;
    std::shared_ptr<FileFetch> started;  // set on the transfer thread, on the client of the fetch it follows
    FileFetch::Options options;

    // The started fetch, or none; either way it is not started afterwards.
    std::shared_ptr<FileFetch> Take();
};

}  // namespace cove::hotupdate
