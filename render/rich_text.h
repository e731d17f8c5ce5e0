#pragma once
// The markup texts may carry when `richText` is on: <color=#RRGGBB>,
// <color=#RRGGBBAA> or <color=name> ... </color> (nested), <b>, <i> and
// <size=N> with their closing tags (kept out of the shown text; bold, italic
// and size are not drawn differently). Anything else, an unknown or
// malformed tag included, is shown as it is.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace cove::render {

struct RichText {
    std::string plain;                      // the text without its tags
    std::vector<std::optional<Color>> color;  // per code point of `plain`: the colour of its tag, if any
};

RichText ParseRichText(std::string_view text);

// "#RRGGBB", "#RRGGBBAA" or a colour name ("red", "green", "white", ...).
std::optional<Color> ParseColorValue(std::string_view value);

}  // namespace cove::render
