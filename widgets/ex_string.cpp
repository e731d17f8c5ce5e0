#include "widgets/ex_string.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <vector>

#include "base/base64.h"
#include "base/console.h"
#include "base/format.h"
#include "base/text_escape.h"
#include "base/utf8.h"
#include "core/md5_tools.h"

namespace cove {

namespace {

// Code points of a text in the 1-4 byte pattern of UTF-8, read without the
// Unicode range checks so that GetXOR's own results (surrogate values, values
// up to 0x1FFFFF) read back as they were written. A byte that starts no
// sequence, or a cut sequence, reads as U+FFFD.
std::vector<char32_t> LenientCodePoints(std::string_view s) {
    std::vector<char32_t> out;
    size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80             ? 0
                    : (b & 0xE0) == 0xC0 ? 1
                    : (b & 0xF0) == 0xE0 ? 2
                    : (b & 0xF8) == 0xF0 ? 3
                                         : -1;
        if (extra < 0 || i + extra >= s.size()) {  // no lead byte, or the sequence is cut
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += extra + 1;
    }
    return out;
}

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

const pcre2_code* EmailPattern() {
    static const std::unique_ptr<pcre2_code, CodeFree> code = [] {
        static constexpr char pattern[] = R"(^[\w-]+(\.[\w-]+)*@[\w-]+(\.[\w-]+)+$)";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return std::unique_ptr<pcre2_code, CodeFree>(
            pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                          PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_MATCH_INVALID_UTF, &error,
                          &offset, nullptr));
    }();
    return code.get();
}

}  // namespace

std::string Ex_String::ToEscapeStr(std::string_view str) {
    return EscapeText(str);
}

std::string Ex_String::ToLiteralStr(std::string_view str) {
    std::string out;
    out.reserve(str.size());
    for (char16_t unit : utf8::ToUtf16(str)) {
        if (const char* escape = LetterEscape(unit))
            out += escape;
        else if (unit >= 32 && unit <= 126)
            out += static_cast<char>(unit);
        else
            out += Format("\\u{0:x4}", static_cast<unsigned>(unit));
    }
    return out;
}

bool Ex_String::IsValidCharInFilePath(char32_t t) {
    return (t >= '0' && t <= '9') || (t >= 'A' && t <= 'Z') || (t >= 'a' && t <= 'z') || t == '.' ||
           t == '/' || t == '\\' || t == '_';
}

int Ex_String::IndexValidToLeft(std::string_view str, int idx) {
    if (str.empty() || idx <= 0) return 0;
    std::u32string chars = utf8::ToUtf32(str);
    size_t end = std::min(static_cast<size_t>(idx), chars.size());
    int count = 0;
    for (size_t i = end; i > 0 && IsValidCharInFilePath(chars[i - 1]); --i) ++count;
    return count;
}

std::optional<std::string> Ex_String::MD5String(std::string_view str) {
    if (str.empty()) return std::nullopt;
    return MD5Tools::MD5String(str);
}

std::optional<std::string> Ex_String::Base64ToString(std::string_view str) {
    std::optional<std::string> bytes = base64::Decode(str);
    if (!bytes) {
        Console::Error("###### Ex_String.Base64ToString: the text is not Base64");
        return std::nullopt;
    }
    return utf8::Sanitize(*bytes);
}

std::string Ex_String::GetXOR(std::string_view str, std::string_view strKey) {
    std::vector<char32_t> key = LenientCodePoints(strKey);
    if (key.empty()) return std::string(str);
    std::vector<char32_t> text = LenientCodePoints(str);
    std::string out;
    out.reserve(str.size());
    for (size_t i = 0; i < text.size(); ++i)
        utf8::AppendPattern(out, (text[i] ^ key[i % key.size()]) & 0x1FFFFF);
    return out;
}

bool Ex_String::EmailIsMatch(std::string_view str) {
    const pcre2_code* code = EmailPattern();
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return false;
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(str.data()), str.size(), 0, 0, data.get(),
                       nullptr) >= 0;
}

}  // namespace cove
