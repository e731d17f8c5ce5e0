#pragma once
// Scenes and UI templates as JSON data files: node trees with components and
// their field values.
//
//   { "nodes": [                                  // a scene: any number of roots
//       { "name": "Canvas", "active": true, "layer": 5, "id": "canvas",
//         "position": [0, 0, 0], "rotation": [0, 0, 0], "scale": [1, 1, 1],
//         "components": [
//           { "type": "UILogin", "id": "login", "enabled": true,
//             "fields": { "m_Title": "Welcome",
//                         "m_Input": { "ref": "input" },         // by id
//                         "m_Back":  { "path": "Canvas/Back" },  // by path from a root
//                         "m_Key":   { "secret": "record_key" }, // from the secret store
//                         "m_None":  null } } ],
//         "children": [ { "name": "Input", "id": "input", ... } ] } ] }
//
//   { "root": { ...one node... } }                 // a template: one root
//
// "rotation" is Euler degrees. A reference to a node id in a component field
// takes that node's component of the field's type. References reach only
// nodes and components of the same file.
//
// A malformed file, an unknown component type or field, a value of the wrong
// kind or a reference that does not resolve is an error naming the file and
// the item; nothing is built then (no half tree is left anywhere). So is
// data nested deeper than SceneLoader::MAX_DEPTH arrays and objects (a node
// level takes two: the node and its "children").
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"

namespace cove {

class Engine;

struct LoadError {
    std::string file;
    std::string item;     // e.g. "Canvas/Input: component UILogin: field m_Input"
    std::string message;  // what is wrong
    // "<file>: <item>: <message>"
    std::string ToString() const;
};

// Where { "secret": name } values come from; without one they are errors.
using SecretLookup = std::function<std::optional<std::string>(std::string_view name)>;

class SceneLoader {
public:
    static constexpr size_t MAX_DEPTH = 512;

    // Detached trees from JSON text; `sourceName` names the file in errors.
    // On error: nullopt, one console error, and `error` filled when given.
    static std::optional<std::vector<std::unique_ptr<Node>>> ParseScene(std::string_view json,
                                                                        std::string_view sourceName,
                                                                        LoadError* error = nullptr);
    static std::unique_ptr<Node> ParseTemplate(std::string_view json, std::string_view sourceName,
                                               LoadError* error = nullptr);

    // Reads and parses a file.
    static std::optional<std::vector<std::unique_ptr<Node>>> LoadSceneFile(const std::string& path,
                                                                           LoadError* error = nullptr);

    // Loads the scene file and replaces the engine's scene with it now.
    // False (scene unchanged) on error.
    static bool LoadSceneInto(Engine& engine, const std::string& path, LoadError* error = nullptr);

    // The secret source for { "secret": ... } field values (process-wide).
    static void SetSecretLookup(SecretLookup lookup);

    // A tree as JSON in the same format (for tools and tests of round trips).
    static std::string WriteTemplate(const Node& root);
};

}  // namespace cove
