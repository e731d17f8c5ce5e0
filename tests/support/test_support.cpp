#include "tests/support/test_support.h"

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace cove::test {

struct ConsoleCapture::State {
    mutable std::mutex mutex;
    std::vector<CapturedLine> lines;
};

ConsoleCapture::ConsoleCapture() : state_(new State), previousEcho_(Console::EchoToStderr()) {
    State* state = state_;
    token_ = Console::Subscribe([state](const std::string& m, const std::string& s, ConsoleMessageType t) {
        std::lock_guard lock(state->mutex);
        state->lines.push_back({m, s, t});
    });
    Console::SetEchoToStderr(false);
}

ConsoleCapture::~ConsoleCapture() {
    Console::Unsubscribe(token_);
    Console::SetEchoToStderr(previousEcho_);
    delete state_;
}

std::vector<CapturedLine> ConsoleCapture::Lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
}

std::vector<std::string> ConsoleCapture::Messages() const {
    std::vector<std::string> out;
    for (auto& l : Lines()) out.push_back(l.message);
    return out;
}

std::vector<std::string> ConsoleCapture::Messages(ConsoleMessageType type) const {
    std::vector<std::string> out;
    for (auto& l : Lines())
        if (l.type == type) out.push_back(l.message);
    return out;
}

bool ConsoleCapture::Contains(const std::string& fragment) const {
    for (auto& l : Lines())
        if (l.message.find(fragment) != std::string::npos) return true;
    return false;
}

void ConsoleCapture::Clear() {
    std::lock_guard lock(state_->mutex);
    state_->lines.clear();
}

TempDir::TempDir() {
    std::random_device rd;
    std::mt19937_64 rng(rd());
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        std::ostringstream name;
        name << "cove-test-" << std::hex << rng();
        path_ = base / name.str();
        std::error_code ec;
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

std::string Hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) out += {kDigits[b >> 4], kDigits[b & 15]};
    return out;
}

std::string Unhex(std::string_view hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    return out;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WritePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
    WriteFileBytes(path, bytes);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace cove::test
