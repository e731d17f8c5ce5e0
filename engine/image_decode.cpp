#include "engine/image_decode.h"

#include <climits>
#include <cstdlib>

namespace {

// Every allocation of the decoder goes through these: one above the bound
// fails, which the decoder reports as out of memory.
void* BoundedMalloc(size_t size) { return size > cove::image::kMaxAllocation ? nullptr : std::malloc(size); }
void* BoundedRealloc(void* p, size_t size) {
    return size > cove::image::kMaxAllocation ? nullptr : std::realloc(p, size);
}

}  // namespace

// The decoder is compiled here, private to this file, so that its allocator
// is ours; only PNG and JPEG are built in.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MALLOC(size) BoundedMalloc(size)
#define STBI_REALLOC(p, size) BoundedRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace cove::image {

namespace {

const stbi_uc* Bytes(std::string_view bytes) { return reinterpret_cast<const stbi_uc*>(bytes.data()); }
bool Fits(std::string_view bytes) { return !bytes.empty() && bytes.size() <= static_cast<size_t>(INT_MAX); }

// Whether every Huffman table a JPEG defines holds at most 256 codes. The
// decoder writes a table's codes into fixed arrays of that size without
// checking, so a damaged count would write past them: such a file is refused
// before it reaches the decoder. The walk reads the segments as the decoder
// does, entropy-coded data between them included.
bool HuffmanTablesFit(std::string_view b) {
    auto byte = [&](size_t at) { return at < b.size() ? static_cast<uint8_t>(b[at]) : uint8_t{0}; };
    if (byte(0) != 0xFF || byte(1) != 0xD8) return true;
    size_t at = 2;
    while (at + 1 < b.size()) {
        const uint8_t marker = byte(at + 1);
        if (byte(at) != 0xFF || marker == 0xFF) {
            ++at;
            continue;
        }
        const bool standalone = marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
        if (standalone) {
            at += 2;
            continue;
        }
        if (marker == 0xD9) return true;
        const size_t segmentEnd = at + 2 + (size_t{byte(at + 2)} << 8 | byte(at + 3));
        if (marker == 0xC4) {
            for (size_t p = at + 4; p < segmentEnd && p < b.size();) {
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) codes += byte(p + i);
                if (codes > 256) return false;
                p += 17 + codes;
            }
        }
        at = segmentEnd;
    }
    return true;
}

}  // namespace

std::optional<Size> ReadSize(std::string_view bytes) {
    Size size;
    int channels = 0;
    if (!Fits(bytes) || !stbi_info_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), &size.width,
                                               &size.height, &channels))
        return std::nullopt;
    return size;
}

std::optional<Decoded> DecodeRgba(std::string_view bytes, std::string* reason) {
    if (!Fits(bytes)) {
        if (reason) *reason = "no image data";
        return std::nullopt;
    }
    if (!HuffmanTablesFit(bytes)) {
        if (reason) *reason = "a Huffman table of more than 256 codes";
        return std::nullopt;
    }
    Decoded out;
    int channels = 0;
    stbi_uc* data =
        stbi_load_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), &out.width, &out.height, &channels, 4);
    if (!data) {
        const char* failure = stbi_failure_reason();
        if (reason) *reason = failure ? failure : "unknown";
        return std::nullopt;
    }
    out.rgba.assign(data, data + static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    stbi_image_free(data);
    return out;
}

}  // namespace cove::image
