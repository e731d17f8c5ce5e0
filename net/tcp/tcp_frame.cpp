#include "net/tcp/tcp_frame.h"

#include <algorithm>

namespace cove::net {
namespace {

uint16_t ReadLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

}  // namespace

bool AppendFrame(MessageStream& out, uint16_t protoId, std::string_view payload) {
    if (payload.size() > FRAME_MAX_PAYLOAD) return false;
    const size_t length = payload.size() + FRAME_HEADER_SIZE;
    uint8_t* tail = out.prepare_tail(length);
    tail[0] = static_cast<uint8_t>(length & 0xFF);
    tail[1] = static_cast<uint8_t>(length >> 8);
    tail[2] = static_cast<uint8_t>(protoId & 0xFF);
    tail[3] = static_cast<uint8_t>(protoId >> 8);
    if (!payload.empty())
        std::copy(payload.begin(), payload.end(), reinterpret_cast<char*>(tail) + FRAME_HEADER_SIZE);
    out.commit_tail(length);
    return true;
}

FrameCutResult CutFrames(MessageStream& in, const FrameHandler& onFrame) {
    FrameCutResult result;
    size_t offset = 0;
    while (in.size() - offset >= FRAME_HEADER_SIZE) {
        const uint8_t* frame = in.buffer() + offset;
        const uint16_t length = ReadLe16(frame);
        if (length < FRAME_HEADER_SIZE) {
            result.malformed = true;
            result.badLength = length;
            break;
        }
        if (in.size() - offset < length) break;
        const std::string_view payload(reinterpret_cast<const char*>(frame) + FRAME_HEADER_SIZE,
                                       length - FRAME_HEADER_SIZE);
        onFrame(ReadLe16(frame + 2), payload);
        offset += length;
        ++result.frames;
    }
    if (offset > 0) in.erase(0, offset);
    in.reset_pos();
    if (result.malformed) {
        in.pull_ushort();
        in.pull_ushort();
    }
    return result;
}

}  // namespace cove::net
