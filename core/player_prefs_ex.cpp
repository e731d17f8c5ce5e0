#include "core/player_prefs_ex.h"

#include <charconv>
#include <cmath>

#include "base/format.h"
#include "core/log_man.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "platform/services.h"

namespace cove {

namespace {

std::string HashedKey(std::string_view key) { return MD5Tools::MD5String(key); }

std::string_view TrimSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// The sign-less body after an optional "+" (from_chars takes "-" itself).
std::string_view WithoutPlus(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') return text.substr(1);
    return text;
}

}  // namespace

void PlayerPrefsEx::SetString(std::string_view key, std::string_view value) {
    std::string cipher = Rijndael::Instance().EncryptBase64(value).value_or(std::string());
    if (cipher.empty() && !value.empty()) {
        LogMan::Error("###### PlayerPrefsEx.SetString: the value could not be encrypted");
        return;
    }
    Services::Prefs().SetString(HashedKey(key), cipher);
}

bool PlayerPrefsEx::GetString(std::string_view key, std::string& data) {
    data.clear();
    const std::string hashed = HashedKey(key);
    PrefsStore& prefs = Services::Prefs();
    if (!prefs.HasKey(hashed)) return false;
    const std::string stored = prefs.GetString(hashed);
    if (stored.empty()) return true;
    std::optional<std::string> plain = Rijndael::Instance().DecryptBase64(stored);
    if (!plain) {
        LogMan::Error("###### PlayerPrefsEx.GetString: the stored value does not decrypt");
        return false;
    }
    data = std::move(*plain);
    return true;
}

void PlayerPrefsEx::SetInt(std::string_view key, int value) { SetString(key, std::to_string(value)); }

void PlayerPrefsEx::SetDouble(std::string_view key, double value) { SetString(key, DoubleToString(value)); }

bool PlayerPrefsEx::ParseInt(std::string_view text, int& value) {
    std::string_view body = WithoutPlus(TrimSpace(text));
    int parsed = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), parsed);
    if (body.empty() || ec != std::errc() || end != body.data() + body.size()) return false;
    value = parsed;
    return true;
}

bool PlayerPrefsEx::ParseDouble(std::string_view text, double& value) {
    std::string_view body = WithoutPlus(TrimSpace(text));
    double parsed = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), parsed);
    if (body.empty() || ec != std::errc() || end != body.data() + body.size()) return false;
    value = parsed;
    return true;
}

bool PlayerPrefsEx::GetInt(std::string_view key, int& data) {
    data = 0;
    std::string text;
    return GetString(key, text) && ParseInt(text, data);
}

bool PlayerPrefsEx::GetDouble(std::string_view key, double& data) {
    data = 0;
    std::string text;
    return GetString(key, text) && ParseDouble(text, data);
}

bool PlayerPrefsEx::HasKey(std::string_view key) { return Services::Prefs().HasKey(HashedKey(key)); }

bool PlayerPrefsEx::DeleteKey(std::string_view key) {
    const std::string hashed = HashedKey(key);
    PrefsStore& prefs = Services::Prefs();
    if (!prefs.HasKey(hashed)) return false;
    prefs.DeleteKey(hashed);
    return true;
}

void PlayerPrefsEx::DeleteAll() { Services::Prefs().DeleteAll(); }

}  // namespace cove
