#include "hotupdate/detail/list_writer.h"

#include <utility>

#include "base/console.h"
#include "core/rijndael.h"
#include "files/file_utility.h"

namespace cove::hotupdate {

ListWriter::ListWriter() : thread_([this] { Run(); }) {}

ListWriter::~ListWriter() {
    // Whatever is still waiting is written; a failure is logged by WriteNow.
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ListWriter::Post(std::string path, std::string text) {
    {
        std::lock_guard lock(mutex_);
        pending_[std::move(path)] = std::move(text);
    }
    changed_.notify_all();
}

bool ListWriter::Flush() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.empty() && !writing_; });
    return !std::exchange(failed_, false);
}

bool ListWriter::WriteNow(const std::string& path, const std::string& text) {
    std::string data;
    if (!text.empty()) {
        std::optional<std::string> encrypted = Rijndael::Instance().EncryptBase64(text);
        if (!encrypted || encrypted->empty()) {
            Console::Error("###### The local list does not encrypt; kept the old one: " + path);
            return false;
        }
        data = std::move(*encrypted);
    }
    if (FileUtility::SafeWriteAllText(path, data)) return true;
    Console::Error("###### The local list is not written; kept the old one: " + path);
    return false;
}

void ListWriter::Run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return;  // stopping, and everything written
        auto next = pending_.extract(pending_.begin());
        writing_ = true;
        lock.unlock();
        const bool written = WriteNow(next.key(), next.mapped());
        lock.lock();
        failed_ = failed_ || !written;
        writing_ = false;
        changed_.notify_all();
    }
}

}  // namespace cove::hotupdate
