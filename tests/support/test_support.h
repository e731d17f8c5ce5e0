#pragma once
// Helpers shared by the test suites.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/console.h"

namespace cove::test {

struct CapturedLine {
    std::string message;
    std::string stackTrace;
    ConsoleMessageType type;
};

// Collects console lines for the duration of a test and keeps them off stderr,
// so that expected error lines can be asserted instead of cluttering output.
class ConsoleCapture {
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::vector<CapturedLine> Lines() const;
    std::vector<std::string> Messages() const;
    std::vector<std::string> Messages(ConsoleMessageType type) const;
    bool Contains(const std::string& fragment) const;
    void Clear();

private:
    struct State;
    State* state_;
    int token_;
    bool previousEcho_;
};

// A fresh temporary folder, removed with everything in it at the end of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Lower-case hexadecimal text of bytes, and bytes of such text.
std::string Hex(std::string_view bytes);
std::string Unhex(std::string_view hex);

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);
// The same, readable and writable by the owner only, as hosts want an app
// home's secrets file.
void WritePrivateFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace cove::test
