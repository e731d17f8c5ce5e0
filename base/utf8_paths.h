#pragma once
// The decoders behind utf8::Sanitize, utf8::IsValid and utf8::DecodeText,
// by name, so that tests and the fuzz target can run each one and compare
// them. The runtime itself uses the widest the processor runs.
#include <string>
#include <string_view>

namespace cove::utf8 {

enum class DecodePath { kScalar, kSsse3, kAvx2 };
inline constexpr DecodePath kDecodePaths[] = {DecodePath::kScalar, DecodePath::kSsse3, DecodePath::kAvx2};

const char* DecodePathName(DecodePath path);
// Built into this program and supported by this processor.
bool DecodePathRuns(DecodePath path);
// The path Sanitize and IsValid take.
DecodePath ChosenDecodePath();

// Sanitize and IsValid on the given path, which must run here.
std::string SanitizeOn(DecodePath path, std::string_view text);
bool IsValidOn(DecodePath path, std::string_view text);
std::string DecodeTextOn(DecodePath path, std::string_view bytes);

}  // namespace cove::utf8
