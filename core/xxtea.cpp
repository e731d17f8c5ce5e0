#include "core/xxtea.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/aes.h"
#include "core/cipher_failure.h"

namespace cove {
namespace {

// The key text itself is not kept: only its words are ever used, and the
// fewer copies of a secret the better.
struct KeyState {
    XXTEA::Key encrypt_key_int{};
    std::string encrypt_sign_bytes;
    bool installed = false;
};

// Written by the start-up code, read by script loads on any thread.
std::shared_mutex& StateLock() {
    static std::shared_mutex lock;
    return lock;
}

KeyState& State() {
    static KeyState state;
    return state;
}

struct Snapshot {
    XXTEA::Key key;
    std::string sign;
};

std::optional<Snapshot> CurrentKey() {
    std::shared_lock lock(StateLock());
    if (!State().installed) return std::nullopt;
    return Snapshot{State().encrypt_key_int, State().encrypt_sign_bytes};
}

uint32_t Mix(uint32_t y, uint32_t z, uint32_t sum, uint32_t p, uint32_t e, const XXTEA::Key& k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// The length word is read back as a signed 32-bit number.
constexpr size_t kMaxInput = 0x7FFFFFFF;

uint32_t Cycles(size_t n) {
    return static_cast<uint32_t>(6 + 52 / n);
}

}  // namespace

XXTEA& XXTEA::Instance() {
    static XXTEA instance;
    return instance;
}

bool XXTEA::SetEncryptKey(const std::optional<std::string>& sign, const std::optional<std::string>& key,
                          std::string* error) {
    if (!sign || !key) {
        if (error) *error = !sign ? "XXTEA sign is none" : "XXTEA key is none";
        return false;
    }
    auto words = ToIntArray(XXTeaKeyToBytes(*key), 0, 16, false);
    std::unique_lock lock(StateLock());
    KeyState& state = State();
    std::copy(words->begin(), words->end(), state.encrypt_key_int.begin());
    state.encrypt_sign_bytes = *sign;
    state.installed = true;
    return true;
}

std::optional<std::string> XXTEA::Encrypt(std::string_view data, std::string* error) {
    auto current = CurrentKey();
    if (!current) return CipherFailure<std::string>(error, "XXTEA has no key");
    if (data.empty()) return std::string();
    if (data.size() > kMaxInput) return CipherFailure<std::string>(error, "XXTEA input is too long");
    auto words = ToIntArray(data, 0, static_cast<int>(data.size()), true);
    Encrypt(*words, current->key);
    auto out = ToByteArray(*words, false, static_cast<int>(current->sign.size()));
    out->replace(0, current->sign.size(), current->sign);
    return out;
}

std::optional<std::string> XXTEA::Decrypt(std::string_view data, std::string* error) {
    auto current = CurrentKey();
    if (!current) return CipherFailure<std::string>(error, "XXTEA has no key");
    if (!data.starts_with(current->sign)) return std::string(data);
    if (data.size() > kMaxInput) return CipherFailure<std::string>(error, "XXTEA input is too long");
    int headerLen = static_cast<int>(current->sign.size());
    auto words = ToIntArray(data, headerLen, static_cast<int>(data.size()) - headerLen, false);
    if (words->empty()) return CipherFailure<std::string>(error, "XXTEA input holds only the header");
    Decrypt(*words, current->key);
    auto out = ToByteArray(*words, true, 0);
    if (!out) return CipherFailure<std::string>(error, "XXTEA length word is out of range");
    return out;
}

bool XXTEA::IsHasHeader(std::string_view data) {
    auto current = CurrentKey();
    return current && data.starts_with(current->sign);
}

std::string XXTEA::XXTeaKeyToBytes(std::string_view key) {
    return AES::GetKeyBytes(key);
}

std::optional<std::vector<uint32_t>> XXTEA::ToIntArray(std::string_view data, int dataIdx, int dataLen,
                                                       bool isLenAtEnd) {
    if (dataIdx < 0 || dataLen < 0 ||
        static_cast<size_t>(dataIdx) + static_cast<size_t>(dataLen) > data.size())
        return std::nullopt;
    size_t words = (static_cast<size_t>(dataLen) + 3) / 4;
    std::vector<uint32_t> out(words + (isLenAtEnd ? 1 : 0), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + dataIdx;
    if constexpr (std::endian::native == std::endian::little) {
        if (dataLen > 0) std::memcpy(out.data(), bytes, static_cast<size_t>(dataLen));
    } else {
        for (size_t j = 0; j < static_cast<size_t>(dataLen); ++j)
            out[j >> 2] |= uint32_t{bytes[j]} << ((j & 3) * 8);
    }
    if (isLenAtEnd) out.back() = static_cast<uint32_t>(dataLen);
    return out;
}

std::optional<std::string> XXTEA::ToByteArray(std::span<const uint32_t> data, bool IncludeLength,
                                              int spaceFront) {
    if (spaceFront < 0) return std::nullopt;
    size_t capacity = data.size() * 4;
    size_t count = capacity;
    if (IncludeLength) {
        if (data.empty()) return std::nullopt;
        auto stored = static_cast<int32_t>(data.back());
        if (stored < 0 || static_cast<size_t>(stored) > capacity) return std::nullopt;
        count = static_cast<size_t>(stored);
    }
    std::string out(static_cast<size_t>(spaceFront) + count, '\0');
    char* dest = out.data() + spaceFront;
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0) std::memcpy(dest, data.data(), count);
    } else {
        for (size_t j = 0; j < count; ++j) dest[j] = static_cast<char>(data[j >> 2] >> ((j & 3) * 8));
    }
    return out;
}

void XXTEA::Encrypt(std::span<uint32_t> v, const Key& k) {
    const size_t n = v.size();
    if (n == 0) return;
    uint32_t z = v[n - 1], y, sum = 0;
    for (uint32_t q = Cycles(n); q > 0; --q) {
        sum += DELTA;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            y = v[p + 1];
            z = v[p] += Mix(y, z, sum, static_cast<uint32_t>(p), e, k);
        }
        y = v[0];
        z = v[n - 1] += Mix(y, z, sum, static_cast<uint32_t>(p), e, k);
    }
}

void XXTEA::Decrypt(std::span<uint32_t> v, const Key& k) {
    const size_t n = v.size();
    if (n < 2) return;
    uint32_t z, y = v[0];
    uint32_t sum = Cycles(n) * DELTA;
    while (sum != 0) {
        uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= Mix(y, z, sum, static_cast<uint32_t>(p), e, k);
        }
        z = v[n - 1];
        y = v[0] -= Mix(y, z, sum, 0, e, k);
        sum -= DELTA;
    }
}

}  // namespace cove
