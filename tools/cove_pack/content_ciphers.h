#pragma once
// The byte forms the runtime reads, written with explicit keys (the
// runtime's cipher instances hold process-wide keys; the packer never
// installs its keys there):
//   script files: the sign text, then XXTEA of the source words and its length;
//   config tables: AES-128 ECB with zero padding of the JSON text;
//   the record and the version files: Base64 of AES ECB PKCS#7 (record cipher).
#include <optional>
#include <string>
#include <string_view>

namespace cove::pack {

std::optional<std::string> EncryptScript(std::string_view source, std::string_view sign,
                                         std::string_view key);
std::optional<std::string> DecryptScript(std::string_view bytes, std::string_view sign, std::string_view key);

std::optional<std::string> EncryptTable(std::string_view json, std::string_view key);
std::optional<std::string> DecryptTable(std::string_view bytes, std::string_view key);

// Base64 text of the record cipher; none for a key that is not 16, 24 or 32 bytes.
std::optional<std::string> EncryptRecordText(std::string_view text, std::string_view key);
std::optional<std::string> DecryptRecordText(std::string_view base64Text, std::string_view key);

}  // namespace cove::pack
