#pragma once
// Whole-text matches against fixed patterns with Unicode classes (\w, \s
// take any Unicode letter, digit, underscore or space). Patterns compile
// once per thread.
#include <string>
#include <string_view>
#include <vector>

namespace cove::login_detail {

// True when `pattern` matches `text` (UTF-8). Invalid UTF-8 never matches.
bool MatchesUnicode(std::string_view pattern, std::string_view text);
// Every match in order, each as its groups (group 0 the whole match; an
// unset group as empty text).
std::vector<std::vector<std::string>> FindAllUnicode(std::string_view pattern, std::string_view text);

}  // namespace cove::login_detail
