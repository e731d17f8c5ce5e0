#pragma once
// The script API as the bindings declare it: every class, its base, and
// each operation, field, property, enum and constant with the kinds of its
// arguments and values. `lua::Class` notes each declaration here while the
// catalog is recording (off by default: a normal run pays one flag test per
// declaration); `cove-lua --api` records one environment's registration
// and prints the catalog as JSON.
#include <map>
#include <string>
#include <vector>

namespace cove::lua {

struct ApiMember {
    std::string name;
    // "method" (obj:Name(...)), "function" (Class.Name(...)), "constructor",
    // "field", "property", "static field", "static property", "enum",
    // "constant".
    std::string kind;
    // Argument kinds in call order ("string", "integer", a class name);
    // an argument that may be left out ends in "?". Methods list no self.
    std::vector<std::string> args;
    // The value kind of a field or property, or an operation's result
    // ("" when the operation returns nothing).
    std::string type;
    bool readOnly = false;
};

struct ApiClass {
    std::string name;
    std::string base;  // "" when none
    std::map<std::string, ApiMember> members;  // by name
};

class ApiCatalog {
public:
    static void StartRecording();
    static void StopRecording();
    static bool Recording();

    static void NoteClass(const std::string& name);
    static void NoteBase(const std::string& name, const std::string& base);
    // A later note of the same name replaces the earlier one.
    static void NoteMember(const std::string& className, ApiMember member);

    // {"classes": [{"name", "base", "members": [{"name", "kind", "args",
    // "type", "readOnly"}]}]}, classes and members sorted by name.
    static std::string ToJson();
    static const std::map<std::string, ApiClass>& Classes();
};

}  // namespace cove::lua
