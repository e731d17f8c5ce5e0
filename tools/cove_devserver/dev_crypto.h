#pragma once
// Random tokens, digests for what the server keeps of a credential, and the
// salted slow hash of account passwords.
#include <string>
#include <string_view>

namespace cove::devserver {

// `bytes` random bytes as lowercase hex (twice as many characters).
std::string RandomHex(size_t bytes);
// A random decimal code of `digits` digits, uniformly drawn.
std::string RandomDigits(int digits);
// SHA-256 of the text, lowercase hex: how tokens, sign values and recovery
// codes are stored, so the database never holds one that works.
std::string Sha256Hex(std::string_view text);
// Comparison whose time does not depend on where the texts differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// A stored password: PBKDF2-HMAC-SHA256 of the client's password digest.
struct PasswordRecord {
    std::string salt;  // 16 random bytes, hex
    std::string hash;  // 32 bytes, hex
    int iterations = 0;
};
PasswordRecord HashPassword(std::string_view password, int iterations);
bool VerifyPassword(std::string_view password, const PasswordRecord& record);

}  // namespace cove::devserver
