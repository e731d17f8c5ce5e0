#include "core/aes_rijndael.h"

#include <openssl/rand.h>

#include <memory>

#include "base/base64.h"
#include "base/utf8.h"
#include "core/aes_transform.h"
#include "core/cipher_failure.h"
#include "files/file_utility.h"

namespace cove {
namespace {

constexpr size_t kBlock = 16;
constexpr const char* kEmptyKey = "key值不能为空 (Parameter 'key')";

// --- Text encodings ---

std::string EncodeText(std::string_view text, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::ASCII:
            return utf8::ToAsciiLossy(text);
        case TextEncoding::Unicode: {
            std::string out;
            for (char16_t unit : utf8::ToUtf16(text)) {
                out += static_cast<char>(unit & 0xFF);
                out += static_cast<char>(unit >> 8);
            }
            return out;
        }
        case TextEncoding::UTF8:
            break;
    }
    return std::string(text);
}

std::string DecodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::ASCII: {
            std::string out(bytes);
            for (char& c : out)
                if (static_cast<unsigned char>(c) >= 0x80) c = '?';
            return out;
        }
        case TextEncoding::Unicode: {
            std::u16string units;
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                               static_cast<uint8_t>(bytes[i + 1]) << 8);
            std::string out = utf8::FromUtf16(units);
            if (bytes.size() % 2) out += utf8::FromCodePoint(0xFFFD);
            return out;
        }
        case TextEncoding::UTF8:
            break;
    }
    return utf8::Sanitize(bytes);
}

// --- Padding ---

std::optional<std::string> Pad(std::string_view data, PaddingMode mode, std::string* error) {
    size_t fill = kBlock - data.size() % kBlock;
    std::string out(data);
    switch (mode) {
        case PaddingMode::None:
            if (data.size() % kBlock) return CipherFailure(error, "data length is not a multiple of the block size");
            return out;
        case PaddingMode::Zeros:
            if (data.size() % kBlock) out.append(fill, '\0');
            return out;
        case PaddingMode::PKCS7:
            out.append(fill, static_cast<char>(fill));
            return out;
        case PaddingMode::ANSIX923:
            out.append(fill - 1, '\0');
            out += static_cast<char>(fill);
            return out;
        case PaddingMode::ISO10126: {
            std::string noise(fill - 1, '\0');
            if (fill > 1 &&
                RAND_bytes(reinterpret_cast<unsigned char*>(noise.data()), static_cast<int>(fill - 1)) != 1)
                return CipherFailure(error, "random padding failed");
            out += noise;
            out += static_cast<char>(fill);
            return out;
        }
    }
    return CipherFailure(error, "unknown padding mode");
}

bool Unpad(std::string& data, PaddingMode mode) {
    if (mode == PaddingMode::None || mode == PaddingMode::Zeros) return true;
    if (data.empty()) return false;
    size_t fill = static_cast<unsigned char>(data.back());
    if (fill < 1 || fill > kBlock || fill > data.size()) return false;
    for (size_t i = data.size() - fill; i + 1 < data.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(data[i]);
        if (mode == PaddingMode::PKCS7 && b != fill) return false;
        if (mode == PaddingMode::ANSIX923 && b != 0) return false;
    }
    data.resize(data.size() - fill);
    return true;
}

// --- The cipher ---

struct Request {
    std::string_view key;
    std::string_view iv;
    int keySize;
    int blockSize;
    CipherMode mode;
    PaddingMode padding;
};

const char* CheckRequest(const Request& r) {
    if (r.key.size() != 16 && r.key.size() != 24 && r.key.size() != 32)
        return "key length must be 16, 24 or 32 bytes";
    if (r.keySize != 128 && r.keySize != 192 && r.keySize != 256)
        return "key size must be 128, 192 or 256 bits";
    if (r.blockSize != 128) return "block size must be 128 bits";
    if (r.mode != CipherMode::ECB && r.mode != CipherMode::CBC && r.mode != CipherMode::CFB)
        return "cipher mode is not supported";
    if (r.mode != CipherMode::ECB && r.iv.size() != kBlock) return "initialisation vector must be 16 bytes";
    if (r.padding < PaddingMode::None || r.padding > PaddingMode::ISO10126) return "unknown padding mode";
    return nullptr;
}

// Whole blocks through the cipher, padding handled by the caller.
std::optional<std::string> Transform(const Request& r, std::string_view in, bool encrypt,
                                     std::string* error) {
    const AesChaining chaining = r.mode == CipherMode::ECB   ? AesChaining::ECB
                                 : r.mode == CipherMode::CBC ? AesChaining::CBC
                                                             : AesChaining::CFB;
    return AesTransform({r.key, r.iv, chaining, encrypt, false}, in, error);
}

std::optional<std::string> EncryptBytes(const Request& r, std::string_view data, std::string* error) {
    if (const char* problem = CheckRequest(r)) return CipherFailure(error, problem);
    auto padded = Pad(data, r.padding, error);
    if (!padded) return std::nullopt;
    return Transform(r, *padded, true, error);
}

std::optional<std::string> DecryptBytes(const Request& r, std::string_view data, std::string* error) {
    if (const char* problem = CheckRequest(r)) return CipherFailure(error, problem);
    if (data.size() % kBlock) return CipherFailure(error, "data length is not a multiple of the block size");
    auto plain = Transform(r, data, false, error);
    if (!plain) return std::nullopt;
    if (!Unpad(*plain, r.padding)) return CipherFailure(error, "padding is invalid");
    return plain;
}

Request TextRequest(std::string_view key) {
    return {key, {}, 256, 128, CipherMode::ECB, PaddingMode::PKCS7};
}

}  // namespace

std::optional<std::string> AesRijndael::Encrypt(std::string_view toEncrypt, std::string_view key,
                                                TextEncoding encoding, std::string* error) {
    if (key.empty()) return CipherFailure(error, kEmptyKey);
    if (toEncrypt.empty()) return std::string();
    std::string keyBytes = EncodeText(key, encoding);
    auto cipher = EncryptBytes(TextRequest(keyBytes), EncodeText(toEncrypt, encoding), error);
    if (!cipher) return std::nullopt;
    return base64::Encode(*cipher);
}

std::optional<std::string> AesRijndael::EncryptFromFile(std::string_view filePath, std::string_view key,
                                                        TextEncoding encoding, std::string* error) {
    if (key.empty()) return CipherFailure(error, kEmptyKey);
    auto bytes = FileUtility::SafeReadAllBytes(filePath);
    if (!bytes) return CipherFailure(error, "file cannot be read");
    std::string keyBytes = EncodeText(key, encoding);
    auto cipher = EncryptBytes(TextRequest(keyBytes), *bytes, error);
    if (!cipher) return std::nullopt;
    return base64::Encode(*cipher);
}

std::optional<std::string> AesRijndael::Decrypt(std::string_view toDecrypt, std::string_view key,
                                                TextEncoding encoding, std::string* error) {
    if (key.empty()) return CipherFailure(error, kEmptyKey);
    if (toDecrypt.empty()) return std::string();
    auto cipher = base64::Decode(toDecrypt);
    if (!cipher) return CipherFailure(error, "input is not valid Base64");
    std::string keyBytes = EncodeText(key, encoding);
    auto plain = DecryptBytes(TextRequest(keyBytes), *cipher, error);
    if (!plain) return std::nullopt;
    return DecodeText(*plain, encoding);
}

std::optional<std::string> AesRijndael::Encrypt(std::string_view keyArray, std::string_view toEncryptArray,
                                                std::string_view iv, int keySize, int blockSize,
                                                CipherMode cipherMode, PaddingMode paddingMode,
                                                std::string* error) {
    return EncryptBytes({keyArray, iv, keySize, blockSize, cipherMode, paddingMode}, toEncryptArray, error);
}

std::optional<std::string> AesRijndael::Decrypt(std::string_view keyArray, std::string_view toDecryptArray,
                                                std::string_view iv, int keySize, int blockSize,
                                                CipherMode cipherMode, PaddingMode paddingMode,
                                                std::string* error) {
    return DecryptBytes({keyArray, iv, keySize, blockSize, cipherMode, paddingMode}, toDecryptArray, error);
}

}  // namespace cove
