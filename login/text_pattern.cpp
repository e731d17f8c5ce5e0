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
    Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), PCRE2_UTF | PCRE2_UCP,
                            &error, &offset, nullptr));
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
    std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code, nullptr));
    if (!data) return false;
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(), nullptr);
    return rc >= 0;
}

}  // namespace cove::login_detail
