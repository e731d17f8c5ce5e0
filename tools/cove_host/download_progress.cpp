#include "tools/cove_host/download_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/console.h"

namespace cove {

namespace {

constexpr std::string_view kCountLine = "****** need update files count : ";
constexpr std::string_view kWriteLine = "****** Write Res : ";
constexpr int kBarWidth = 20;

// The first line of a message (log entries carry their caller below).
std::string_view FirstLine(std::string_view message) {
    return message.substr(0, message.find('\n'));
}

}  // namespace

DownloadProgress::DownloadProgress(bool terminal) {
    if (!terminal) return;
    token_ = Console::Subscribe([count = count_](const std::string& message, const std::string&, ConsoleMessageType) {
        std::string line = count->Feed(message);
        if (line.empty()) return;
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    });
}

DownloadProgress::~DownloadProgress() {
    if (token_ != 0) Console::Unsubscribe(token_);
}

std::string DownloadProgress::Feed(std::string_view message) {
    return count_->Feed(message);
}

std::string DownloadProgress::Count::Feed(std::string_view message) {
    std::string_view line = FirstLine(message);
    std::lock_guard lock(mutex);
    if (line.substr(0, kCountLine.size()) == kCountLine) {
        total = std::strtoll(std::string(line.substr(kCountLine.size())).c_str(), nullptr, 10);
        done = 0;
        return total > 0 ? "download " + std::to_string(total) + " files\n" : "";
    }
    if (line.substr(0, kWriteLine.size()) != kWriteLine) return "";
    ++done;
    const int64_t shown = std::max(total, done);
    int filled = static_cast<int>(kBarWidth * done / shown);
    std::string text = "\rdownload [" + std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] " +
                       std::to_string(done) + "/" + std::to_string(shown) + " " +
                       std::string(line.substr(kWriteLine.size()));
    // Pads over a longer earlier name; ends the line after the last file.
    if (text.size() < 79) text += std::string(79 - text.size(), ' ');
    return text + (done >= shown ? "\n" : "");
}

}  // namespace cove
