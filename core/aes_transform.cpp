#include "core/aes_transform.h"

#include <array>
#include <cstring>
#include <memory>

#include "core/cipher_failure.h"
#include "core/openssl_ptr.h"

namespace cove {
namespace {

constexpr size_t kBlock = 16;

int KeyIndex(size_t keyLength) {
    switch (keyLength) {
        case 16: return 0;
        case 24: return 1;
        case 32: return 2;
        default: return -1;
    }
}

// Fetched once each: an implicit fetch on every call would cost a provider
// lookup per transform. Kept for the life of the process.
const EVP_CIPHER* Cipher(int keyIndex, AesChaining chaining) {
    static const auto ciphers = [] {
        using Legacy = const EVP_CIPHER* (*)();
        constexpr std::array<std::array<const char*, 3>, 3> names = {{
            {"AES-128-ECB", "AES-128-CBC", "AES-128-CFB"},
            {"AES-192-ECB", "AES-192-CBC", "AES-192-CFB"},
            {"AES-256-ECB", "AES-256-CBC", "AES-256-CFB"},
        }};
        constexpr std::array<std::array<Legacy, 3>, 3> legacy = {{
            {&EVP_aes_128_ecb, &EVP_aes_128_cbc, &EVP_aes_128_cfb128},
            {&EVP_aes_192_ecb, &EVP_aes_192_cbc, &EVP_aes_192_cfb128},
            {&EVP_aes_256_ecb, &EVP_aes_256_cbc, &EVP_aes_256_cfb128},
        }};
        std::array<std::array<const EVP_CIPHER*, 3>, 3> out{};
        for (size_t k = 0; k < 3; ++k)
            for (size_t m = 0; m < 3; ++m) {
                const EVP_CIPHER* fetched = EVP_CIPHER_fetch(nullptr, names[k][m], nullptr);
                out[k][m] = fetched ? fetched : legacy[k][m]();
            }
        return out;
    }();
    return ciphers[keyIndex][static_cast<size_t>(chaining)];
}

// Sets `ctx` up for the run; the reason of a failure, else nullptr.
const char* Begin(EVP_CIPHER_CTX* ctx, const AesRun& run) {
    const int keyIndex = KeyIndex(run.key.size());
    if (keyIndex < 0) return "key length must be 16, 24 or 32 bytes";
    const EVP_CIPHER* cipher = Cipher(keyIndex, run.chaining);
    if (!cipher || !ctx) return "cipher is not available";
    auto* iv = run.chaining == AesChaining::ECB ? nullptr : reinterpret_cast<const unsigned char*>(run.iv.data());
    if (EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(run.key.data()), iv,
                          run.encrypt ? 1 : 0) != 1)
        return "cipher set-up failed";
    EVP_CIPHER_CTX_set_padding(ctx, run.padding ? 1 : 0);
    return nullptr;
}

}  // namespace

std::optional<std::string> AesTransform(const AesRun& run, std::string_view in, std::string* error) {
    ossl::CipherCtxPtr own;
    EVP_CIPHER_CTX* ctx = run.context;
    if (!ctx) {
        own.reset(EVP_CIPHER_CTX_new());
        ctx = own.get();
    }
    if (const char* problem = Begin(ctx, run)) return CipherFailure(error, problem);
    std::string out(in.size() + kBlock, '\0');
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    int written = 0, final = 0;
    if (EVP_CipherUpdate(ctx, dest, &written, reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) != 1)
        return CipherFailure(error, "cipher transform failed");
    if (EVP_CipherFinal_ex(ctx, dest + written, &final) != 1)
        return CipherFailure(error, run.padding && !run.encrypt ? "padding is invalid" : "cipher transform failed");
    out.resize(static_cast<size_t>(written + final));
    return out;
}

bool AesTransformZeroPadded(const AesRun& run, std::string_view in, std::string& out) {
    AesRun whole = run;
    whole.padding = false;
    ossl::CipherCtxPtr own;
    EVP_CIPHER_CTX* ctx = whole.context;
    if (!ctx) {
        own.reset(EVP_CIPHER_CTX_new());
        ctx = own.get();
    }
    if (Begin(ctx, whole)) return false;
    const size_t head = in.size() / kBlock * kBlock;
    const size_t tail = in.size() - head;
    out.assign(head + (tail ? kBlock : 0), '\0');
    if (tail) std::memcpy(out.data() + head, in.data() + head, tail);
    auto* dest = reinterpret_cast<unsigned char*>(out.data());
    auto run_update = [&](unsigned char* to, const unsigned char* from, size_t size) {
        int written = 0;
        return size == 0 || (EVP_CipherUpdate(ctx, to, &written, from, static_cast<int>(size)) == 1 &&
                             static_cast<size_t>(written) == size);
    };
    return run_update(dest, reinterpret_cast<const unsigned char*>(in.data()), head) &&
           run_update(dest + head, dest + head, tail ? kBlock : 0);
}

}  // namespace cove
