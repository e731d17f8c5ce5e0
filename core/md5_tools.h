#pragma once
// MD5 digests as 32 lowercase hexadecimal characters, for packet signatures,
// save-file integrity, preference keys and scripts. The forms differ only in
// which bytes of a text they digest.
#include <string>
#include <string_view>

namespace cove {

class MD5Tools {
public:
    static std::string MD5Bytes(std::string_view data);
    // The text re-encoded as ASCII first: each character outside ASCII
    // becomes one "?" (also one outside the Basic Multilingual Plane).
    // Digests of non-ASCII texts therefore collide easily.
    static std::string MD5String(std::string_view jsonData);
    // The text's UTF-8 bytes, as they stand.
    static std::string NetMD5(std::string_view s);
    // `MD5String` of the file's decoded text (byte-order mark dropped,
    // invalid sequences as U+FFFD), not of its raw bytes. Empty text for an
    // empty path or a file that cannot be read.
    static std::string MD5FromFile(std::string_view filePath);
};

}  // namespace cove
