#pragma once
// The desktop clipboard: the desktop session's own while a window layer
// has installed one (SetSessionClipboard), else the file "clipboard.txt"
// in the app home, so that copies survive the run and tests can read them.
#include <string>

#include "platform/clipboard.h"

namespace cove {

class FileClipboard : public Clipboard {
public:
    static constexpr const char* kFileName = "clipboard.txt";
    explicit FileClipboard(std::string path) : path_(std::move(path)) {}

    bool SetText(const std::string& text) override;
    std::optional<std::string> GetText() override;

private:
    std::string path_;
};

}  // namespace cove
