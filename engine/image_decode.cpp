#include "engine/image_decode.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include <turbojpeg.h>

namespace {

// Every allocation of the decoder goes through these: one above the bound
// fails, which the decoder reports as out of memory.
void* BoundedMalloc(size_t size) {
    return size > cove::image::kMaxAllocation ? nullptr : std::malloc(size);
}
void* BoundedRealloc(void* p, size_t size) {
    return size > cove::image::kMaxAllocation ? nullptr : std::realloc(p, size);
}

}  // namespace

// The PNG decoder is compiled here, private to this file, so that its
// allocator is ours. JPEG goes through libjpeg-turbo, whose decoder is made
// for files from anywhere.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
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

const stbi_uc* Bytes(std::string_view bytes) {
    return reinterpret_cast<const stbi_uc*>(bytes.data());
}
bool Fits(std::string_view bytes) {
    return !bytes.empty() && bytes.size() <= static_cast<size_t>(INT_MAX);
}
bool IsPng(std::string_view bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

struct JpegHandleFree {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using JpegHandle = std::unique_ptr<void, JpegHandleFree>;

const unsigned char* JpegBytes(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

std::optional<Size> JpegHeader(tjhandle handle, std::string_view bytes) {
    Size size;
    int subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle, JpegBytes(bytes), static_cast<unsigned long>(bytes.size()), &size.width,
                            &size.height, &subsampling, &colorspace) != 0)
        return std::nullopt;
    return size;
}

std::optional<Size> JpegSize(std::string_view bytes) {
    JpegHandle handle(tjInitDecompress());
    return handle ? JpegHeader(handle.get(), bytes) : std::nullopt;
}

// A damaged file fails rather than decoding to a partly grey picture, and a
// progressive file may not make the decoder run scan after scan without end.
std::optional<Decoded> DecodeJpeg(std::string_view bytes, std::string* reason) {
    JpegHandle handle(tjInitDecompress());
    auto size = handle ? JpegHeader(handle.get(), bytes) : std::nullopt;
    if (!size) {
        if (reason) *reason = handle ? tjGetErrorStr2(handle.get()) : "no decoder";
        return std::nullopt;
    }
    if (static_cast<size_t>(size->width) * static_cast<size_t>(size->height) * 4 >
        cove::image::kMaxAllocation) {
        if (reason) *reason = "too many pixels";
        return std::nullopt;
    }
    Decoded out{size->width, size->height, {}};
    out.rgba.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
    if (tjDecompress2(handle.get(), JpegBytes(bytes), static_cast<unsigned long>(bytes.size()),
                      out.rgba.data(), out.width, 0, out.height, TJPF_RGBA,
                      TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS) != 0) {
        if (reason) *reason = tjGetErrorStr2(handle.get());
        return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<Size> ReadSize(std::string_view bytes) {
    Size size;
    int channels = 0;
    if (!Fits(bytes)) return std::nullopt;
    if (!IsPng(bytes)) return JpegSize(bytes);
    if (!stbi_info_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), &size.width, &size.height,
                               &channels))
        return std::nullopt;
    return size;
}

std::optional<Decoded> DecodeRgba(std::string_view bytes, std::string* reason) {
    if (!Fits(bytes)) {
        if (reason) *reason = "no image data";
        return std::nullopt;
    }
    if (!IsPng(bytes)) return DecodeJpeg(bytes, reason);
    Decoded out;
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(Bytes(bytes), static_cast<int>(bytes.size()), &out.width,
                                          &out.height, &channels, 4);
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
