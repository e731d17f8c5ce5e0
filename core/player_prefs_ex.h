#pragma once
// Small settings in the platform's preferences store, with hashed keys
// (MD5Tools.MD5String) and encrypted values (Rijndael.EncryptBase64), so that
// neither names nor values can be read or edited from the store directly.
// Main thread, after the package record has installed the cipher key.
#include <string>
#include <string_view>

namespace cove {

class PlayerPrefsEx {
public:
    static void SetString(std::string_view key, std::string_view value);
    // data = the decrypted value and true when the key exists (an empty
    // stored value gives ""); otherwise data = "" and false. A value that no
    // longer decrypts is logged and reads as missing.
    static bool GetString(std::string_view key, std::string& data);

    // SetString with the number's decimal text ("." as decimal point; a
    // double in its shortest round-trip form).
    static void SetInt(std::string_view key, int value);
    static void SetDouble(std::string_view key, double value);
    // GetString, then parse; a missing key or a text that is not a number
    // gives data = 0 and false.
    static bool GetInt(std::string_view key, int& data);
    static bool GetDouble(std::string_view key, double& data);

    static bool HasKey(std::string_view key);
    // Deletes the key and tells whether it was there.
    static bool DeleteKey(std::string_view key);
    // Deletes every entry of the store, including ones written elsewhere.
    static void DeleteAll();

    // The number parsers GetInt and GetDouble use: surrounding white space
    // and a leading sign allowed, nothing else.
    static bool ParseInt(std::string_view text, int& value);
    static bool ParseDouble(std::string_view text, double& value);
};

}  // namespace cove
