// Bytes from a game connection cut into frames, in the pieces a socket read
// may deliver: the first byte chooses the piece size.
#include <algorithm>
#include <cstdint>

#include "net/tcp/message_stream.h"
#include "net/tcp/tcp_frame.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cove::fuzz::QuietConsole();
    if (size == 0) return 0;
    const size_t piece = 1 + data[0];
    cove::net::MessageStream stream;
    size_t payloadBytes = 0;
    for (size_t at = 1; at < size; at += piece) {
        const size_t n = std::min(piece, size - at);
        stream.push_bytes(cove::fuzz::AsText(data + at, n));
        const auto result = cove::net::CutFrames(
            stream, [&](uint16_t, std::string_view payload) { payloadBytes += payload.size(); });
        if (result.malformed) break;
    }
    return payloadBytes > size ? 1 : 0;
}
