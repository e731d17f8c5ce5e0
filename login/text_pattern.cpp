#include "login/text_pattern_private.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <map>
#include <memory>
#include <string>

#include "base/console.h"

namespace cove::login_detail {
namespace {

struct CodeFree {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using Code = std::unique_ptr<pcre2_code, CodeFree>;

const pcre2_code* Compiled(std::string_view pattern) {
    thread_local std::map<std::string, Code, std::less<>> cache;
    if (auto it = cache.find(pattern); it != cache.end()) return it->second.get();
    int error = 0;
    PCRE2_SIZE offset = 0;
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                            PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr));
    if (!code) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        Console::Error("###### pattern does not compile: " + std::string(reinterpret_cast<char*>(message)));
    }
    return cache.emplace(std::string(pattern), std::move(code)).first->second.get();
}

}  // namespace

bool MatchesUnicode(std::string_view pattern, std::string_view text) {
    const pcre2_code* code = Compiled(pattern);
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return false;
    int rc =
        pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    return rc >= 0;
}

std::vector<std::vector<std::string>> FindAllUnicode(std::string_view pattern, std::string_view text) {
    std::vector<std::vector<std::string>> out;
    const pcre2_code* code = Compiled(pattern);
    if (!code) return out;
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(
        pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return out;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    PCRE2_SIZE start = 0;
    while (start <= text.size()) {
        int rc = pcre2_match(code, subject, text.size(), start, 0, data.get(), nullptr);
        if (rc < 0) break;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        std::vector<std::string> groups;
        for (int i = 0; i < rc; ++i) {
            if (ovector[2 * i] == PCRE2_UNSET) {
                groups.emplace_back();
            } else {
                groups.emplace_back(text.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]));
            }
        }
        out.push_back(std::move(groups));
        // An empty match moves on by one byte (the patterns here never match empty).
        start = ovector[1] > ovector[0] ? ovector[1] : ovector[1] + 1;
    }
    return out;
}

}  // namespace cove::login_detail
