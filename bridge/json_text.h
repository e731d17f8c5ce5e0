#pragma once
// JSON documents from outside input, and JSON Schema checks over them, on
// RapidJSON's own schema support. Shared by the "rapidjson" script library
// and the packer's table checks.
//   ParseJson: iterative (no recursion per level), UTF-8 checked, at most
//   kMaxJsonDepth levels of arrays and objects.
//   SchemaProblem: what would make RapidJSON's schema compiler loop, read a
//   value as the wrong type or leave a schema it later uses unset (a $ref
//   chain that comes back on itself, a local $ref that leads nowhere or to
//   something that is not a schema object, "allOf"/"anyOf"/"oneOf"/"items"
//   arrays or "patternProperties" holding a non-object, a "not" that is not
//   an object), or "" for a schema
//   it compiles safely.
//   ValidateJson: ok, or the failed keyword with the schema's and the
//   document's JSON Pointers (URI fragment form, "#/items/0").
// RapidJSON 1.1.0 names a failure only by its keyword ("type", "required",
// "minimum", ...) and those two pointers; later releases add an error object
// with expected and actual values, which this version cannot give.
#include <rapidjson/document.h>
#include <rapidjson/schema.h>

#include <optional>
#include <string>
#include <string_view>

namespace cove::json {

constexpr int kMaxJsonDepth = 1000;

// Parses `text` into `doc`; false with "<reason> (at <offset>)" otherwise.
bool ParseJson(std::string_view text, rapidjson::Document& doc, std::string& error);

// The number of nested arrays and objects in `value` (0 for a scalar).
int JsonDepth(const rapidjson::Value& value);

std::string SchemaProblem(const rapidjson::Value& schema);

struct SchemaFailure {
    std::string keyword;
    std::string schemaPointer;
    std::string documentPointer;
};

// `validator` is reset before and after use.
std::optional<SchemaFailure> ValidateJson(rapidjson::SchemaValidator& validator,
                                          const rapidjson::Value& value);

// "invalid "<keyword>" in document at pointer "<document pointer>"".
std::string DescribeFailure(const SchemaFailure& failure);

}  // namespace cove::json
