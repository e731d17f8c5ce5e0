#include "tools/cove_pack/content_ciphers.h"

#include "base/base64.h"
#include "core/aes.h"
#include "core/rijndael.h"
#include "core/xxtea.h"

namespace cove::pack {

namespace {

std::optional<XXTEA::Key> ScriptKey(std::string_view key) {
    auto words = XXTEA::ToIntArray(XXTEA::XXTeaKeyToBytes(key), 0, 16, false);
    if (!words || words->size() != 4) return std::nullopt;
    return XXTEA::Key{(*words)[0], (*words)[1], (*words)[2], (*words)[3]};
}

}  // namespace

std::optional<std::string> EncryptScript(std::string_view source, std::string_view sign,
                                         std::string_view key) {
    if (source.empty()) return std::string();  // the runtime's plain pass-through form
    auto k = ScriptKey(key);
    auto words = XXTEA::ToIntArray(source, 0, static_cast<int>(source.size()), true);
    if (!k || !words) return std::nullopt;
    XXTEA::Encrypt(std::span<uint32_t>(*words), *k);
    auto bytes = XXTEA::ToByteArray(*words, false, static_cast<int>(sign.size()));
    if (!bytes) return std::nullopt;
    bytes->replace(0, sign.size(), sign);
    return bytes;
}

std::optional<std::string> DecryptScript(std::string_view bytes, std::string_view sign,
                                         std::string_view key) {
    if (!bytes.starts_with(sign)) return std::string(bytes);
    auto k = ScriptKey(key);
    bytes.remove_prefix(sign.size());
    if (!k || bytes.empty()) return std::nullopt;
    auto words = XXTEA::ToIntArray(bytes, 0, static_cast<int>(bytes.size()), false);
    if (!words) return std::nullopt;
    XXTEA::Decrypt(std::span<uint32_t>(*words), *k);
    return XXTEA::ToByteArray(*words, true, 0);
}

std::optional<std::string> EncryptTable(std::string_view json, std::string_view key) {
    AES aes;
    return aes.AESEncrypt(json, AES::GetKeyBytes(key), false, true);
}

std::optional<std::string> DecryptTable(std::string_view bytes, std::string_view key) {
    AES aes;
    if (!aes.SetEncryptKey(std::string(key), true)) return std::nullopt;
    return aes.DecryptToStr(bytes);
}

std::optional<std::string> EncryptRecordText(std::string_view text, std::string_view key) {
    auto bytes = Rijndael::EncryptBytes(text, key);
    if (!bytes) return std::nullopt;
    return base64::Encode(*bytes);
}

std::optional<std::string> DecryptRecordText(std::string_view base64Text, std::string_view key) {
    auto bytes = base64::Decode(base64Text);
    if (!bytes) return std::nullopt;
    return Rijndael::DecryptBytes(*bytes, key);
}

}  // namespace cove::pack
