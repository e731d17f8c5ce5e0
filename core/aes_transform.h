#pragma once
// The AES block transform every cipher of this folder runs (AES, Rijndael,
// AesRijndael), on OpenSSL. Ciphers are fetched once per key length and
// mode; a caller that transforms often hands in a context of its own.
#include <openssl/evp.h>

#include <optional>
#include <string>
#include <string_view>

namespace cove {

enum class AesChaining { ECB, CBC, CFB };

struct AesRun {
    std::string_view key;  // 16, 24 or 32 bytes
    std::string_view iv;   // 16 bytes for CBC and CFB, unused for ECB
    AesChaining chaining = AesChaining::ECB;
    bool encrypt = true;
    // OpenSSL's PKCS#7 padding (added on encrypt, checked and removed on
    // decrypt); without it the input must be whole blocks.
    bool padding = false;
    // Reused when given (one thread at a time), else a fresh one per call.
    EVP_CIPHER_CTX* context = nullptr;
};

// `in` through the cipher. Failures: "key length must be 16, 24 or 32
// bytes", "cipher is not available", "cipher set-up failed", "cipher
// transform failed", "padding is invalid".
std::optional<std::string> AesTransform(const AesRun& run, std::string_view in, std::string* error);

// `in`, zero-padded to whole blocks, through the cipher (no PKCS#7
// padding) into `out`; false on failure. Reads the input once: the whole
// blocks go straight from `in` to `out`, only the tail is copied first.
bool AesTransformZeroPadded(const AesRun& run, std::string_view in, std::string& out);

}  // namespace cove
