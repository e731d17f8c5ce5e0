#pragma once
// What every fuzz target shares: a quiet console (parsers report bad input
// as console lines, which would drown the fuzzer's own output), a scratch
// folder of the process, and the fixed test keys that let inputs reach past
// decryption and authentication.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cove::fuzz {

// Silences the console once per process.
void QuietConsole();

// A folder of this process under the system's temporary folder, created on
// first use and emptied by Reset.
const std::string& ScratchDir();
void ResetScratchDir();

// Keys of the fuzzing runs; not the keys of any package.
inline constexpr std::string_view kTestKey16 = "cove-fuzz-key-16";
inline constexpr std::string_view kTestKey32 = "cove-fuzz-test-key-32-bytes-long";

inline std::string_view AsText(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace cove::fuzz
