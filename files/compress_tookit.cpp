#include "files/compress_tookit.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <memory>

#include "base/console.h"

namespace cove {
namespace {

constexpr size_t kChunk = 4096;

std::string ZlibError(const char* op, const z_stream& stream, int code) {
    return std::string("###### ") + op + ": " + (stream.msg ? stream.msg : zError(code));
}

struct Inflater {
    z_stream stream{};
    bool open = false;
    ~Inflater() {
        if (open) inflateEnd(&stream);
    }
};

struct Deflater {
    z_stream stream{};
    bool open = false;
    ~Deflater() {
        if (open) deflateEnd(&stream);
    }
};

// zlib counts in uInt; feeding a larger input in one go would truncate it.
void Feed(z_stream& stream, std::string_view& input) {
    if (stream.avail_in != 0 || input.empty()) return;
    size_t n = std::min<size_t>(input.size(), 1u << 30);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(n);
    input.remove_prefix(n);
}

}  // namespace

std::optional<std::string> CompressTookit::Compress(std::string_view pBytes) {
    Deflater d;
    int code = deflateInit(&d.stream, 9);
    if (code != Z_OK) {
        Console::Error(ZlibError("Compress", d.stream, code));
        return std::nullopt;
    }
    d.open = true;
    std::string out;
    out.resize(deflateBound(&d.stream, static_cast<uLong>(pBytes.size())) + 16);
    size_t produced = 0;
    std::string_view input = pBytes;
    do {
        Feed(d.stream, input);
        if (produced == out.size()) out.resize(out.size() * 2);
        d.stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        d.stream.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - produced, 1u << 30));
        uInt before = d.stream.avail_out;
        code = deflate(&d.stream, input.empty() && d.stream.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
        produced += before - d.stream.avail_out;
        if (code == Z_STREAM_ERROR) {
            Console::Error(ZlibError("Compress", d.stream, code));
            return std::nullopt;
        }
    } while (code != Z_STREAM_END);
    out.resize(produced);
    return out;
}

std::optional<std::string> CompressTookit::DeCompress(std::string_view pBytes, size_t maxOutput) {
    Inflater z;
    int code = inflateInit(&z.stream);
    if (code != Z_OK) {
        Console::Error(ZlibError("DeCompress", z.stream, code));
        return std::nullopt;
    }
    z.open = true;
    std::string out;
    char chunk[kChunk];
    std::string_view input = pBytes;
    for (;;) {
        Feed(z.stream, input);
        z.stream.next_out = reinterpret_cast<Bytef*>(chunk);
        z.stream.avail_out = kChunk;
        code = inflate(&z.stream, Z_NO_FLUSH);
        const size_t produced = kChunk - z.stream.avail_out;
        if (produced > maxOutput - out.size()) {
            Console::Error("###### DeCompress: the output would pass the limit of " + std::to_string(maxOutput) +
                           " bytes");
            return std::nullopt;
        }
        out.append(chunk, produced);
        if (code == Z_STREAM_END) return out;
        bool starved = code == Z_BUF_ERROR && z.stream.avail_in == 0 && input.empty();
        if (code != Z_OK && code != Z_BUF_ERROR) break;
        if (starved) {
            code = Z_DATA_ERROR;
            z.stream.msg = const_cast<char*>("truncated stream");
            break;
        }
    }
    Console::Error(ZlibError("DeCompress", z.stream, code));
    return std::nullopt;
}

std::string CompressTookit::Brocli(std::string_view pBytes) {
    size_t size = BrotliEncoderMaxCompressedSize(pBytes.size());
    if (size == 0) return std::string(pBytes);
    std::string out(size, '\0');
    bool ok = BrotliEncoderCompress(9, 19, BROTLI_MODE_GENERIC, pBytes.size(),
                                    reinterpret_cast<const uint8_t*>(pBytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())) == BROTLI_TRUE;
    if (!ok) return std::string(pBytes);
    out.resize(size);
    return out;
}

}  // namespace cove
