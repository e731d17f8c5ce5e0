#pragma once
// PNG and JPEG decoding for textures, with a bound on what one picture may
// allocate: a damaged or hostile file (a huge size in its header, a
// compressed stream that inflates without end) fails as a value instead of
// asking for gigabytes. PNG decodes with stb_image, JPEG with libjpeg-turbo.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cove::image {

// The most one allocation of a decode may ask for: the pixels of the largest
// texture (Texture::kMaxPixels in RGBA) with room for the decoder's rows.
inline constexpr size_t kMaxAllocation = size_t{160} << 20;

struct Size {
    int width = 0;
    int height = 0;
};

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
};

// The picture's size from its header alone; none when it is no PNG or JPEG.
std::optional<Size> ReadSize(std::string_view bytes);

// The pixels as RGBA; none with `reason` set when the bytes do not decode
// or the decode would allocate more than kMaxAllocation at once.
std::optional<Decoded> DecodeRgba(std::string_view bytes, std::string* reason);

}  // namespace cove::image
