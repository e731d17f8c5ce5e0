// Throughput of the config cipher, the script cipher and the digests, each
// next to the bare library primitive it stands on, so that the cost of our
// own layer (padding, packing, text checks, copies) shows as the difference.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "core/aes.h"
#include "core/md5_tools.h"
#include "core/xxtea.h"

namespace cove {
namespace {

constexpr size_t kMiB = 1 << 20;

// A JSON-like ASCII table, the shape config tables have.
std::string MakeTable(size_t size) {
    std::string table;
    table.reserve(size);
    for (int row = 0; table.size() < size; ++row)
        table += "{\"id\":" + std::to_string(row) + ",\"name\":\"item_" + std::to_string(row * 7) + "\"},";
    table.resize(size);
    return table;
}

void SetThroughput(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

AES& TableCipher() {
    static AES& aes = []() -> AES& {
        AES::Instance().SetEncryptKey(std::string("bench table key"), false);
        return AES::Instance();
    }();
    return aes;
}

const std::string& EncryptedTable() {
    static const std::string cipher = *TableCipher().Encrypt(MakeTable(kMiB));
    return cipher;
}

void BM_Baseline_EvpAes128EcbDecrypt(benchmark::State& state) {
    const std::string& cipher = EncryptedTable();
    const std::string key = AES::GetKeyBytes("bench table key");
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        std::string out(cipher.size(), '\0');
        int written = 0;
        EVP_DecryptInit_ex(ctx, aes, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(cipher.data()),
                          static_cast<int>(cipher.size()));
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(aes);
    SetThroughput(state, cipher.size());
}
BENCHMARK(BM_Baseline_EvpAes128EcbDecrypt);

void BM_AesDecrypt(benchmark::State& state) {
    const std::string& cipher = EncryptedTable();
    for (auto _ : state) benchmark::DoNotOptimize(TableCipher().Decrypt(cipher));
    SetThroughput(state, cipher.size());
}
BENCHMARK(BM_AesDecrypt);

void BM_AesDecryptToStr(benchmark::State& state) {
    const std::string& cipher = EncryptedTable();
    for (auto _ : state) benchmark::DoNotOptimize(TableCipher().DecryptToStr(cipher));
    SetThroughput(state, cipher.size());
}
BENCHMARK(BM_AesDecryptToStr);

// A straightforward XXTEA (Corrected Block TEA) decryption as the algorithm
// is published, over words already in memory: what any plain XXTEA costs
// before a file format is read or written.
void ReferenceXxteaDecrypt(uint32_t* v, uint32_t n, const uint32_t key[4]) {
    constexpr uint32_t kDelta = 0x9E3779B9u;
    uint32_t rounds = 6 + 52 / n;
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0], z;
    do {
        const uint32_t e = (sum >> 2) & 3;
        for (uint32_t p = n - 1; p > 0; --p) {
            z = v[p - 1];
            y = v[p] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z)));
        }
        z = v[n - 1];
        y = v[0] -= (((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (key[e] ^ z)));
        sum -= kDelta;
    } while (--rounds);
}

void BM_Baseline_XxteaReference(benchmark::State& state) {
    const uint32_t key[4] = {0x01234567u, 0x89abcdefu, 0xfedcba98u, 0x76543210u};
    std::vector<uint32_t> words(kMiB / 4 + 1, 0x5a5a5a5au);
    for (auto _ : state) {
        ReferenceXxteaDecrypt(words.data(), static_cast<uint32_t>(words.size()), key);
        benchmark::DoNotOptimize(words.data());
    }
    SetThroughput(state, kMiB);
}
BENCHMARK(BM_Baseline_XxteaReference);

void BM_XxteaDecrypt(benchmark::State& state) {
    XXTEA::SetEncryptKey(std::string("SIGN"), std::string("bench script key"));
    const std::string cipher = *XXTEA::Encrypt(MakeTable(kMiB));
    for (auto _ : state) benchmark::DoNotOptimize(XXTEA::Decrypt(cipher));
    SetThroughput(state, kMiB);
}
BENCHMARK(BM_XxteaDecrypt);

void BM_Baseline_EvpMd5(benchmark::State& state) {
    const std::string data = MakeTable(kMiB);
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    for (auto _ : state) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), digest, &length, md5, nullptr);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_free(md5);
    SetThroughput(state, data.size());
}
BENCHMARK(BM_Baseline_EvpMd5);

void BM_Md5Bytes(benchmark::State& state) {
    const std::string data = MakeTable(kMiB);
    for (auto _ : state) benchmark::DoNotOptimize(MD5Tools::MD5Bytes(data));
    SetThroughput(state, data.size());
}
BENCHMARK(BM_Md5Bytes);

}  // namespace
}  // namespace cove

BENCHMARK_MAIN();
