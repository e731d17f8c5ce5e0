// Text functions for scripts.
//   Ex_String.ToLiteralStr(text)           Ex_String.ToEscapeStr(text)
//   Ex_String.IndexValidToLeft("a b_c.png", 9)   -- 7
//   local hidden = Ex_String.GetXOR(text, key); Ex_String.GetXOR(hidden, key) == text
//   Ex_String.MD5String(text)  Ex_String.Base64ToString(b64)  Ex_String.EmailIsMatch(mail)
//   Ex_String.IsValidCharInFilePath("_")   -- the first character of the text
#include "base/utf8.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_string.h"

namespace cove::detail {

// Registers the text functions as lambdas that pin the argument types the binding accepts. Two of
// them take an optional text: a missing one becomes an empty text for MD5String, which then gives
// none, and makes EmailIsMatch false before the text is read.
void BindExString(lua_State* L) {
    using S = std::string_view;
    lua::Class<Ex_String>(L, "Ex_String")
        .Static("ToEscapeStr", [](S text) { return Ex_String::ToEscapeStr(text); })
        .Static("ToLiteralStr", [](S text) { return Ex_String::ToLiteralStr(text); })
        .Overloads("IsValidCharInFilePath", lua::Overload([](lua_Integer code) {
                       // The sign is tested before the cast, because -1 would otherwise turn into
                       // the character value 0xFFFFFFFF.
                       return code >= 0 && Ex_String::IsValidCharInFilePath(static_cast<char32_t>(code));
                   }),
                   lua::Overload([](S text) {
                       // Decodes first, so that the test sees a whole character and not one UTF-8
                       // byte. An empty text is false before chars[0] is read.
                       std::u32string chars = utf8::ToUtf32(text);
                       return !chars.empty() && Ex_String::IsValidCharInFilePath(chars[0]);
                   }))
        .Static("IndexValidToLeft", [](S text, int idx) { return Ex_String::IndexValidToLeft(text, idx); })
        .Static("MD5String",
                [](std::optional<std::string> text) { return Ex_String::MD5String(text.value_or("")); })
        .Static("Base64ToString", [](S text) { return Ex_String::Base64ToString(text); })
        .Static("GetXOR", [](S text, S key) { return Ex_String::GetXOR(text, key); })
        .Static("EmailIsMatch",
                [](std::optional<std::string> text) { return text && Ex_String::EmailIsMatch(*text); });
}

}  // namespace cove::detail
