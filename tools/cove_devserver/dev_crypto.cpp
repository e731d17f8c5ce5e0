#include "tools/cove_devserver/dev_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>

namespace cove::devserver {
namespace {

std::string ToHex(const unsigned char* data, size_t size) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

std::string FromHex(std::string_view hex) {
    std::string out;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = value(hex[i]), lo = value(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

void RandomBytes(unsigned char* out, size_t size) {
    // Without entropy the server must not hand out guessable tokens.
    if (RAND_bytes(out, static_cast<int>(size)) != 1) std::abort();
}

std::string Pbkdf2(std::string_view password, const std::string& salt, int iterations) {
    unsigned char out[32];
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), sizeof out, out) != 1)
        return {};
    return ToHex(out, sizeof out);
}

}  // namespace

std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    RandomBytes(reinterpret_cast<unsigned char*>(raw.data()), bytes);
    return ToHex(reinterpret_cast<const unsigned char*>(raw.data()), bytes);
}

std::string RandomDigits(int digits) {
    std::string out;
    while (static_cast<int>(out.size()) < digits) {
        unsigned char b;
        RandomBytes(&b, 1);
        if (b < 250) out += static_cast<char>('0' + b % 10);  // 250 = 25 * 10: no bias
    }
    return out;
}

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return ToHex(digest, length);
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

PasswordRecord HashPassword(std::string_view password, int iterations) {
    PasswordRecord record;
    record.salt = RandomHex(16);
    record.iterations = iterations;
    record.hash = Pbkdf2(password, FromHex(record.salt), iterations);
    return record;
}

bool VerifyPassword(std::string_view password, const PasswordRecord& record) {
    if (record.iterations <= 0 || record.hash.empty()) return false;
    return ConstantTimeEqual(Pbkdf2(password, FromHex(record.salt), record.iterations), record.hash);
}

}  // namespace cove::devserver
