#pragma once
// Stateless AES text and file helpers for scripts and tools. The text forms
// use ECB with PKCS#7 padding and carry the ciphertext as Base64; the key is
// the text's bytes in the chosen encoding, used as they are, and its length
// (16, 24 or 32 bytes) chooses AES-128, -192 or -256.
//
// Failures (an empty key, a key of another length, bad Base64, bad padding,
// an unreadable file) come back as none, with a short reason in `error` when
// it is given. Reasons never hold key material.
#include <optional>
#include <string>
#include <string_view>

namespace cove {

// How texts become bytes and back. UTF8 texts are taken as they stand; ASCII
// turns each character outside ASCII into one "?"; Unicode is UTF-16LE.
enum class TextEncoding { UTF8, ASCII, Unicode };

// Numbered as scripts know them. Only CBC, ECB and CFB (128-bit feedback) are
// supported; the others fail.
enum class CipherMode : int { CBC = 1, ECB = 2, OFB = 3, CFB = 4, CTS = 5 };
enum class PaddingMode : int { None = 1, PKCS7 = 2, Zeros = 3, ANSIX923 = 4, ISO10126 = 5 };

class AesRijndael {
public:
    // Empty `toEncrypt` gives the empty text; an empty key fails.
    static std::optional<std::string> Encrypt(std::string_view toEncrypt, std::string_view key,
                                              TextEncoding encoding = TextEncoding::UTF8,
                                              std::string* error = nullptr);
    // The file's raw bytes, encrypted as `Encrypt` does a text's.
    static std::optional<std::string> EncryptFromFile(std::string_view filePath, std::string_view key,
                                                      TextEncoding encoding = TextEncoding::UTF8,
                                                      std::string* error = nullptr);
    // Empty `toDecrypt` gives the empty text; an empty key fails.
    static std::optional<std::string> Decrypt(std::string_view toDecrypt, std::string_view key,
                                              TextEncoding encoding = TextEncoding::UTF8,
                                              std::string* error = nullptr);

    // The byte forms. `keySize` (bits) must be 128, 192 or 256 but the key's
    // own length wins; `blockSize` must be 128; `iv` (16 bytes) is needed by
    // the chained modes and ignored by ECB.
    static std::optional<std::string> Encrypt(std::string_view keyArray, std::string_view toEncryptArray,
                                              std::string_view iv, int keySize, int blockSize,
                                              CipherMode cipherMode, PaddingMode paddingMode,
                                              std::string* error = nullptr);
    static std::optional<std::string> Decrypt(std::string_view keyArray, std::string_view toDecryptArray,
                                              std::string_view iv, int keySize, int blockSize,
                                              CipherMode cipherMode, PaddingMode paddingMode,
                                              std::string* error = nullptr);
};

}  // namespace cove
