#include "net/http/credential_mask.h"

#include <array>

#include "base/ascii.h"

namespace cove::net {
namespace {

// The end of a JSON string that starts after its opening quote at `from`.
size_t StringEnd(std::string_view text, size_t from) {
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i;
        }
    }
    return text.size();
}

// The end of a bare value (number, literal, nested text up to the next
// separator at this level).
size_t BareValueEnd(std::string_view text, size_t from) {
    int depth = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            i = StringEnd(text, i + 1);
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0) return i;
            --depth;
        } else if (c == ',' && depth == 0) {
            return i;
        }
    }
    return text.size();
}

size_t SkipSpaces(std::string_view text, size_t i) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

}  // namespace

bool IsCredentialName(std::string_view name) {
    std::string lower = AsciiLower(name);
    if (lower == "uid") return true;
    static constexpr std::array<std::string_view, 5> kParts = {"token", "pass", "pwd", "secret", "sig"};
    for (std::string_view part : kParts)
        if (lower.find(part) != std::string::npos) return true;
    return false;
}

std::string MaskCredentialMembers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '"') {
            out += text[i++];
            continue;
        }
        size_t nameEnd = StringEnd(text, i + 1);
        std::string_view name = text.substr(i + 1, nameEnd - i - 1);
        size_t after = nameEnd + 1;
        out.append(text.substr(i, std::min(after, text.size()) - i));
        i = after;
        size_t colon = SkipSpaces(text, i);
        if (colon >= text.size() || text[colon] != ':' || !IsCredentialName(name)) continue;
        size_t valueStart = SkipSpaces(text, colon + 1);
        out.append(text.substr(i, valueStart - i));
        if (valueStart < text.size() && text[valueStart] == '"') {
            size_t valueEnd = StringEnd(text, valueStart + 1);
            out += '"';
            out += kCredentialMask;
            out += '"';
            i = std::min(valueEnd + 1, text.size());
        } else {
            size_t valueEnd = BareValueEnd(text, valueStart);
            out += kCredentialMask;
            i = valueEnd;
        }
    }
    return out;
}

}  // namespace cove::net
