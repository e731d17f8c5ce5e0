#include "core/aes.h"

#include <openssl/evp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "base/utf8.h"
#include "core/aes_transform.h"
#include "core/cipher_failure.h"
#include "core/openssl_ptr.h"

namespace cove {
namespace {

// Config tables are mostly ASCII: testing 64 bytes at a time keeps the
// UTF-8 check from costing as much as the decryption itself.
bool IsAscii(std::string_view text) {
    constexpr size_t kChunk = 64;
    const char* p = text.data();
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + kChunk <= text.size(); i += kChunk) {
        __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16))),
                         _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32)),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48))));
        if (_mm_movemask_epi8(any)) return false;
    }
#else
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    for (; i + kChunk <= text.size(); i += kChunk) {
        uint64_t any = 0;
        for (size_t w = 0; w < kChunk; w += 8) {
            uint64_t word;
            std::memcpy(&word, p + i + w, 8);
            any |= word;
        }
        if (any & kHighBits) return false;
    }
#endif
    for (; i < text.size(); ++i)
        if (static_cast<uint8_t>(p[i]) >= 0x80) return false;
    return true;
}

std::string ToValidUtf8(std::string&& bytes) {
    if (IsAscii(bytes) || utf8::IsValid(bytes)) return std::move(bytes);
    return utf8::Sanitize(bytes);
}

}  // namespace

struct AES::SharedContext {
    ossl::CipherCtxPtr ctx{EVP_CIPHER_CTX_new()};
};

AES& AES::Instance() {
    static AES instance;
    return instance;
}

AES::AES() : shared_(std::make_unique<SharedContext>()) {}
AES::~AES() = default;

bool AES::SetEncryptKey(const std::optional<std::string>& key, bool isMultThread, std::string* error) {
    if (!key) {
        CipherFailure(error, "AES key is none");
        return false;
    }
    std::unique_lock lock(keyLock_);
    m_StrKey = *key;
    m_Key = GetKeyBytes(*key);
    SetIsMultThread(isMultThread);
    return true;
}

std::string AES::GetKeyBytes(std::string_view key) {
    std::string bytes(DEF_ALIGNMENT_16, '\0');
    std::copy_n(key.begin(), std::min(key.size(), DEF_ALIGNMENT_16), bytes.begin());
    return bytes;
}

std::string AES::GetKeyName() const {
    std::shared_lock lock(keyLock_);
    return m_StrKey;
}

std::optional<std::string> AES::KeyBytes(std::string* error) const {
    std::shared_lock lock(keyLock_);
    if (!m_Key) return CipherFailure(error, "AES has no key");
    return m_Key;
}

std::optional<std::string> AES::Encrypt(std::string_view data, std::string* error) {
    auto key = KeyBytes(error);
    if (!key) return std::nullopt;
    return AESEncrypt(data, *key, false, GetIsMultThread(), error);
}

std::optional<std::string> AES::Decrypt(std::string_view data, std::string* error) {
    auto key = KeyBytes(error);
    if (!key) return std::nullopt;
    return AESEncrypt(data, *key, true, GetIsMultThread(), error);
}

std::optional<std::string> AES::DecryptToStr(std::string_view data, std::string* error) {
    if (data.empty()) return CipherFailure(error, "AES input is empty");
    auto plain = Decrypt(data, error);
    if (!plain) return std::nullopt;
    size_t zeros = 0;
    while (zeros < DEF_ALIGNMENT_16 && (*plain)[plain->size() - 1 - zeros] == '\0') ++zeros;
    plain->resize(plain->size() - zeros);
    return ToValidUtf8(std::move(*plain));
}

std::optional<std::string> AES::AESEncrypt(std::string_view data, std::string_view keyBytes, bool isDecode,
                                           bool isMultThread, std::string* error) {
    if (keyBytes.size() != DEF_ALIGNMENT_16) return CipherFailure(error, "AES key must be 16 bytes");
    std::string out;
    ossl::CipherCtxPtr own;
    EVP_CIPHER_CTX* ctx = shared_->ctx.get();
    if (isMultThread) {
        own.reset(EVP_CIPHER_CTX_new());
        ctx = own.get();
    }
    // The key is expanded anew by the set-up on every call.
    AesRun run{keyBytes, {}, AesChaining::ECB, !isDecode, false, ctx};
    if (!ctx || !AesTransformZeroPadded(run, data, out)) return CipherFailure(error, "AES transform failed");
    return out;
}

}  // namespace cove
