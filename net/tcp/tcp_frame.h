#pragma once
// The frame of game connections, both directions: a 2-byte little-endian total
// length (header included), a 2-byte little-endian protocol id, the payload.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "net/tcp/message_stream.h"

namespace cove::net {

inline constexpr size_t FRAME_HEADER_SIZE = 4;
inline constexpr size_t FRAME_MAX_SIZE = 65535;
inline constexpr size_t FRAME_MAX_PAYLOAD = FRAME_MAX_SIZE - FRAME_HEADER_SIZE;

// Appends one frame; false (nothing appended) when the payload is too long.
bool AppendFrame(MessageStream& out, uint16_t protoId, std::string_view payload);

struct FrameCutResult {
    size_t frames = 0;       // complete frames handed to the callback
    bool malformed = false;  // stopped at a length field below the header size
    uint16_t badLength = 0;  // that length field
};

// Called once per complete frame; the payload view lives until the call returns.
using FrameHandler = std::function<void(uint16_t protoId, std::string_view payload)>;

// Hands every complete frame at the front of `in` to `onFrame`, in order, then
// removes them in one move and sets the cursor to 0, so a partial frame stays
// at the front for the next read. At a malformed frame the bytes from it on
// stay, with the cursor past its header.
FrameCutResult CutFrames(MessageStream& in, const FrameHandler& onFrame);

}  // namespace cove::net
