#pragma once
// In-memory compressors: zlib streams for stored data and brotli for the
// bodies of game requests. Bytes are carried in std::string.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cove {

// kept: scripts call it by this name (CompressTookit).
class CompressTookit {
public:
    // A zlib stream (RFC 1950) at level 9. None, with an error line, only
    // when the codec fails (out of memory).
    static std::optional<std::string> Compress(std::string_view pBytes);
    // The default cap of DeCompress's output.
    static constexpr size_t kMaxDeCompressOutput = 64u << 20;

    // Inflates a zlib stream; bytes after its end are ignored. None, with an
    // error line, for a damaged or truncated stream and for one that
    // inflates past `maxOutput` bytes (a bomb: inflating stops there).
    static std::optional<std::string> DeCompress(std::string_view pBytes,
                                                 size_t maxOutput = kMaxDeCompressOutput);
    // A brotli stream (RFC 7932): quality 9, window 19 bits, generic mode.
    // The input comes back unchanged when the encoder fails.
    // kept: scripts call it by this name (Brocli).
    static std::string Brocli(std::string_view pBytes);
};

}  // namespace cove
