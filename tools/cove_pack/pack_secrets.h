#pragma once
// The build's secrets: the record key, the cipher keys the record carries
// and the endpoints' signing secrets. They live in one JSON file outside the
// project, created by `cove-pack keys` with mode 0600:
//
//   {"record_key": "...", "encrypt_key": "...", "aes_key": "...",
//    "xxtea_sign": "...", "xxtea_key": "...", "encrypt_key_ab": "...",
//    "server_info": {"0": {"1": {"secret": "...", "sign": "..."}, ..., "4": {...}}}}
//
// A secrets file that its group or others may read or write is refused: a
// key that has been readable by everyone on the machine is no longer secret.
// Nothing here prints a key.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace cove::pack {

struct EndpointSecret {
    std::string secret;
    std::string sign;
};

struct PackSecrets {
    std::string record_key;      // 32 characters: AES-256 for the record cipher
    std::string encrypt_key;     // 32 characters: the version files' cipher
    std::string aes_key;         // 16 characters: the config cipher
    std::string xxtea_sign;      // the script files' header text
    std::string xxtea_key;       // 16 characters: the script cipher
    std::string encrypt_key_ab;  // the bundle key
    // selector ("0", "1", ...) -> endpoint ("1".."4") -> its secrets
    std::map<std::string, std::map<std::string, EndpointSecret>> server_info;

    // Fresh random keys, with endpoint secrets for each selector.
    static PackSecrets Generate(const std::vector<std::string>& selectors);
    std::string ToJson() const;
};

// Random text of `length` letters and digits from the system's generator.
std::string RandomKeyText(size_t length);

// Writes a new secrets file, created 0600; refuses to replace an existing file.
bool WriteSecretsFile(const std::filesystem::path& path, const PackSecrets& secrets, std::string& error);
// Reads and checks a secrets file (its mode, its members, the key lengths the
// ciphers need). Errors name the file and the member, never a value.
std::optional<PackSecrets> ReadSecretsFile(const std::filesystem::path& path, std::string& error);
// Parses the JSON text of a secrets file; `source` names it in errors.
std::optional<PackSecrets> ParseSecrets(const std::string& json, const std::string& source,
                                        std::string& error);

// The key text as it may be shown: its length only.
std::string MaskedKey(const std::string& key);

}  // namespace cove::pack
