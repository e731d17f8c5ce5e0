#pragma once
// The script cipher: XXTEA (Corrected Block TEA) behind a sign header.
//
// An encrypted file is the UTF-8 bytes of the sign text followed by the
// XXTEA ciphertext of the plaintext's little-endian words plus one word that
// holds the plaintext length. Bytes that do not begin with the sign pass
// through `Decrypt` unchanged, so plain script files load as they are.
//
// The key state belongs to the class; it is installed at start-up and may be
// read from any thread afterwards. Failures come back as none, with a short
// reason in `error` when it is given; reasons never hold key material.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cove {

class XXTEA {
public:
    using Key = std::array<uint32_t, 4>;

    static constexpr uint32_t DELTA = 0x9E3779B9u;

    // Access to the class-level operations (the state is shared by all).
    static XXTEA& Instance();

    // Installs both texts; none for either fails and leaves the keys as they were.
    static bool SetEncryptKey(const std::optional<std::string>& sign, const std::optional<std::string>& key,
                              std::string* error = nullptr);

    // Header + ciphertext; empty input comes back empty, with no header.
    static std::optional<std::string> Encrypt(std::string_view data, std::string* error = nullptr);
    // The plaintext when `data` carries the header, otherwise `data` itself.
    // Fails when there is no key, when the input is the header alone, or when
    // the decrypted length word is negative or longer than the words.
    static std::optional<std::string> Decrypt(std::string_view data, std::string* error = nullptr);
    static bool IsHasHeader(std::string_view data);

    // Key text -> 16 key bytes, as for the config cipher.
    static std::string XXTeaKeyToBytes(std::string_view key);

    // Bytes [dataIdx, dataIdx + dataLen) as little-endian words, the last one
    // zero-extended; with `isLenAtEnd` one more word holds `dataLen`. None
    // when the range falls outside `data`.
    static std::optional<std::vector<uint32_t>> ToIntArray(std::string_view data, int dataIdx, int dataLen,
                                                           bool isLenAtEnd);
    // Words -> bytes behind `spaceFront` free bytes. With `IncludeLength` the
    // last word (signed) is the byte count, which must lie in [0, 4 * words].
    static std::optional<std::string> ToByteArray(std::span<const uint32_t> data, bool IncludeLength,
                                                  int spaceFront);

    // The block transforms, in place. Encryption leaves only an empty array
    // untouched, decryption any array of fewer than 2 words.
    static void Encrypt(std::span<uint32_t> v, const Key& k);
    static void Decrypt(std::span<uint32_t> v, const Key& k);
};

}  // namespace cove
