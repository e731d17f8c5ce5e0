#include "engine/scene_loader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "base/console.h"
#include "engine/engine.h"
#include "engine/reflection.h"
#include "files/file_utility.h"
#include "platform/services.h"

namespace cove {

std::string LoadError::ToString() const {
    std::string text = file;
    if (!item.empty()) text += ": " + item;
    return text + ": " + message;
}

namespace {

std::mutex secretMutex;
SecretLookup secretLookup;

std::optional<std::string> LookUpSecret(std::string_view name) {
    std::lock_guard lock(secretMutex);
    if (secretLookup) return secretLookup(name);
    return Services::Build().GetSecret(name);
}

using Json = rapidjson::Value;

struct PendingField {
    Component* component;
    const FieldInfo* field;
    const Json* value;
    std::string item;
};

class TreeBuilder {
public:
    explicit TreeBuilder(std::string_view file) { error_.file = std::string(file); }

    bool Fail(std::string item, std::string message) {
        if (!failed_) {
            error_.item = std::move(item);
            error_.message = std::move(message);
            failed_ = true;
        }
        return false;
    }
    bool failed() const { return failed_; }
    const LoadError& error() const { return error_; }

    std::unique_ptr<Node> BuildNode(const Json& json, const std::string& parentPath);
    bool ResolveFields(const std::vector<std::unique_ptr<Node>>& roots);

private:
    bool ReadTransform(const Json& json, Node& node, const std::string& item);
    bool BuildComponent(const Json& json, Node& node, const std::string& nodeItem, size_t index);
    bool RegisterId(const Json& json, Object* object, const std::string& item);
    bool Convert(const PendingField& p, FieldValue& out);
    bool ConvertReference(const PendingField& p, FieldValue& out);
    Node* NodeByPath(std::string_view path) const;

    LoadError error_;
    bool failed_ = false;
    std::map<std::string, Object*, std::less<>> ids_;
    std::vector<PendingField> fields_;
    const std::vector<std::unique_ptr<Node>>* roots_ = nullptr;
};

// A JSON number that a float holds: one beyond a float's range would load
// as an infinity that no file can hold again. Numbers a rounding step past
// the largest float (as a written largest float may read back) still count.
bool IsFloat(const Json& v) {
    constexpr double kLimit = static_cast<double>(std::numeric_limits<float>::max()) * (1 + 0x1p-24);
    return v.IsNumber() && std::fabs(v.GetDouble()) < kLimit;
}

constexpr double kFloatMax = std::numeric_limits<float>::max();

float ToFloat(const Json& v) {
    return static_cast<float>(std::clamp(v.GetDouble(), -kFloatMax, kFloatMax));
}

bool ReadFloats(const Json& v, float* out, size_t count, const char* const* names, size_t required) {
    if (v.IsArray()) {
        if (v.Size() < required || v.Size() > count) return false;
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
            if (!IsFloat(v[i])) return false;
            out[i] = ToFloat(v[i]);
        }
        return true;
    }
    if (v.IsObject()) {
        for (size_t i = 0; i < count; ++i) {
            auto it = v.FindMember(names[i]);
            if (it == v.MemberEnd()) {
                if (i < required) return false;
                continue;
            }
            if (!IsFloat(it->value)) return false;
            out[i] = ToFloat(it->value);
        }
        return true;
    }
    return false;
}

// A curve number: a JSON number, or "Infinity" / "-Infinity" for the slope
// of a step (JSON has no infinite numbers).
bool ReadCurveNumber(const Json& v, float& out) {
    if (v.IsNumber()) return IsFloat(v) && (out = ToFloat(v), true);
    if (!v.IsString()) return false;
    std::string_view text(v.GetString(), v.GetStringLength());
    if (text == "Infinity") return out = std::numeric_limits<float>::infinity(), true;
    if (text == "-Infinity") return out = -std::numeric_limits<float>::infinity(), true;
    return false;
}

// A key: an object { "time", "value", "inTangent", "outTangent" } or an
// array in that order; time and value are required, the slopes default to 0.
bool ReadKeyframe(const Json& v, Keyframe& key) {
    static const char* const names[] = {"time", "value", "inTangent", "outTangent"};
    float* slots[] = {&key.time, &key.value, &key.inTangent, &key.outTangent};
    if (v.IsArray()) {
        if (v.Size() < 2 || v.Size() > 4) return false;
        for (rapidjson::SizeType i = 0; i < v.Size(); ++i)
            if (!ReadCurveNumber(v[i], *slots[i])) return false;
        return true;
    }
    if (!v.IsObject()) return false;
    for (size_t i = 0; i < 4; ++i) {
        auto it = v.FindMember(names[i]);
        if (it == v.MemberEnd()) {
            if (i < 2) return false;
            continue;
        }
        if (!ReadCurveNumber(it->value, *slots[i])) return false;
    }
    return true;
}

// A list of curves: [ { "keys": [ key, ... ] }, ... ].
bool ReadCurves(const Json& v, CurveList& out) {
    if (!v.IsArray()) return false;
    for (auto& curve : v.GetArray()) {
        if (!curve.IsObject()) return false;
        auto keys = curve.FindMember("keys");
        if (keys == curve.MemberEnd() || !keys->value.IsArray()) return false;
        std::vector<Keyframe> frames;
        for (auto& key : keys->value.GetArray()) {
            Keyframe k;
            if (!ReadKeyframe(key, k)) return false;
            frames.push_back(k);
        }
        out.emplace_back(std::move(frames));
    }
    return true;
}

bool RejectUnknownMembers(TreeBuilder& b, const Json& json, std::initializer_list<const char*> known,
                          const std::string& item) {
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it) {
        std::string_view name(it->name.GetString(), it->name.GetStringLength());
        bool ok = false;
        for (const char* k : known) ok = ok || name == k;
        if (!ok) return b.Fail(item, "unknown member \"" + std::string(name) + "\"");
    }
    return true;
}

bool TreeBuilder::RegisterId(const Json& json, Object* object, const std::string& item) {
    auto it = json.FindMember("id");
    if (it == json.MemberEnd()) return true;
    if (!it->value.IsString()) return Fail(item, "\"id\" must be a string");
    std::string id = it->value.GetString();
    if (!ids_.emplace(id, object).second) return Fail(item, "duplicate id \"" + id + "\"");
    return true;
}

bool TreeBuilder::ReadTransform(const Json& json, Node& node, const std::string& item) {
    static const char* const xyz[] = {"x", "y", "z"};
    float v[3];
    if (auto it = json.FindMember("position"); it != json.MemberEnd()) {
        if (!ReadFloats(it->value, v, 3, xyz, 3)) return Fail(item, "\"position\" must be three numbers");
        node.SetLocalPosition({v[0], v[1], v[2]});
    }
    if (auto it = json.FindMember("rotation"); it != json.MemberEnd()) {
        if (!ReadFloats(it->value, v, 3, xyz, 3))
            return Fail(item, "\"rotation\" must be three angles in degrees");
        node.SetLocalEulerAngles({v[0], v[1], v[2]});
    }
    if (auto it = json.FindMember("scale"); it != json.MemberEnd()) {
        if (!ReadFloats(it->value, v, 3, xyz, 3)) return Fail(item, "\"scale\" must be three numbers");
        node.SetLocalScale({v[0], v[1], v[2]});
    }
    return true;
}

std::unique_ptr<Node> TreeBuilder::BuildNode(const Json& json, const std::string& parentPath) {
    std::string where = parentPath.empty() ? "node" : parentPath + "/?";
    if (!json.IsObject()) return Fail(where, "a node must be an object"), nullptr;
    auto nameIt = json.FindMember("name");
    if (nameIt == json.MemberEnd() || !nameIt->value.IsString())
        return Fail(where, "a node needs a \"name\" string"), nullptr;
    std::string name = nameIt->value.GetString();
    std::string item = parentPath.empty() ? name : parentPath + "/" + name;
    if (!RejectUnknownMembers(
            *this, json,
            {"name", "id", "active", "layer", "position", "rotation", "scale", "components", "children"},
            item))
        return nullptr;

    auto node = Node::CreateDetached(name);
    if (!RegisterId(json, node.get(), item)) return nullptr;
    if (auto it = json.FindMember("active"); it != json.MemberEnd()) {
        if (!it->value.IsBool()) return Fail(item, "\"active\" must be true or false"), nullptr;
        node->SetActive(it->value.GetBool());
    }
    if (auto it = json.FindMember("layer"); it != json.MemberEnd()) {
        if (!it->value.IsInt()) return Fail(item, "\"layer\" must be an integer"), nullptr;
        node->SetLayer(it->value.GetInt());
    }
    if (!ReadTransform(json, *node, item)) return nullptr;
    if (auto it = json.FindMember("components"); it != json.MemberEnd()) {
        if (!it->value.IsArray()) return Fail(item, "\"components\" must be an array"), nullptr;
        for (rapidjson::SizeType i = 0; i < it->value.Size(); ++i)
            if (!BuildComponent(it->value[i], *node, item, i)) return nullptr;
    }
    if (auto it = json.FindMember("children"); it != json.MemberEnd()) {
        if (!it->value.IsArray()) return Fail(item, "\"children\" must be an array"), nullptr;
        for (auto& childJson : it->value.GetArray()) {
            auto child = BuildNode(childJson, item);
            if (!child) return nullptr;
            node->AddChild(std::move(child));
        }
    }
    return node;
}

bool TreeBuilder::BuildComponent(const Json& json, Node& node, const std::string& nodeItem, size_t index) {
    std::string item = nodeItem + ": component #" + std::to_string(index);
    if (!json.IsObject()) return Fail(item, "a component must be an object");
    auto typeIt = json.FindMember("type");
    if (typeIt == json.MemberEnd() || !typeIt->value.IsString())
        return Fail(item, "a component needs a \"type\" string");
    std::string typeName = typeIt->value.GetString();
    item = nodeItem + ": component " + typeName;
    if (!RejectUnknownMembers(*this, json, {"type", "id", "enabled", "fields"}, item)) return false;
    const ComponentType* type = ComponentRegistry::Find(typeName);
    if (!type) return Fail(item, "unknown component type");
    if (!type->create) return Fail(item, "the component type cannot be created (abstract)");
    Component* component = node.AddComponent(type->create());
    if (!RegisterId(json, component, item)) return false;
    if (auto it = json.FindMember("enabled"); it != json.MemberEnd()) {
        if (!it->value.IsBool()) return Fail(item, "\"enabled\" must be true or false");
        component->SetEnabled(it->value.GetBool());
    }
    if (auto it = json.FindMember("fields"); it != json.MemberEnd()) {
        if (!it->value.IsObject()) return Fail(item, "\"fields\" must be an object");
        for (auto f = it->value.MemberBegin(); f != it->value.MemberEnd(); ++f) {
            std::string fieldName = f->name.GetString();
            const FieldInfo* info = type->Field(fieldName);
            std::string fieldItem = item + ": field " + fieldName;
            if (!info) return Fail(fieldItem, "unknown field");
            fields_.push_back({component, info, &f->value, fieldItem});
        }
    }
    return true;
}

Node* TreeBuilder::NodeByPath(std::string_view path) const {
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    for (auto& root : *roots_) {
        if (root->name() != rootName) continue;
        if (slash == std::string_view::npos) return root.get();
        if (Node* found = root->Find(path.substr(slash + 1))) return found;
    }
    return nullptr;
}

bool TreeBuilder::ConvertReference(const PendingField& p, FieldValue& out) {
    const Json& v = *p.value;
    if (v.IsNull()) return out = std::monostate{}, true;
    if (!v.IsObject()) return Fail(p.item, "a reference must be null, {\"ref\": id} or {\"path\": path}");
    Object* target = nullptr;
    if (auto it = v.FindMember("ref"); it != v.MemberEnd() && it->value.IsString()) {
        auto found = ids_.find(std::string_view(it->value.GetString()));
        if (found == ids_.end())
            return Fail(p.item, "missing reference: no node or component has id \"" +
                                    std::string(it->value.GetString()) + "\"");
        target = found->second;
    } else if (auto it = v.FindMember("path"); it != v.MemberEnd() && it->value.IsString()) {
        target = NodeByPath(it->value.GetString());
        if (!target)
            return Fail(p.item,
                        "missing reference: no node at path \"" + std::string(it->value.GetString()) + "\"");
    } else {
        return Fail(p.item, "a reference must be null, {\"ref\": id} or {\"path\": path}");
    }
    auto* node = dynamic_cast<Node*>(target);
    auto* component = dynamic_cast<Component*>(target);
    if (p.field->type == FieldType::NodeRef) {
        if (!node && component) node = component->node();
        return out = Ref<Node>(node), true;
    }
    const ComponentType* wanted = p.field->RefType();
    if (node) {
        component = nullptr;
        for (Component* c : node->AllComponents())
            if (!wanted || wanted->isInstance(*c)) {
                component = c;
                break;
            }
        if (!component)
            return Fail(p.item, "missing reference: node '" + node->name() + "' has no " +
                                    (wanted ? wanted->name : "component"));
    }
    if (wanted && !wanted->isInstance(*component))
        return Fail(p.item, "the referenced " + component->Type().name + " is not a " + wanted->name);
    return out = Ref<Component>(component), true;
}

template <typename List, typename Check, typename Get>
bool ReadList(const Json& v, List& out, Check check, Get get) {
    if (!v.IsArray()) return false;
    for (auto& e : v.GetArray()) {
        if (!check(e)) return false;
        out.push_back(get(e));
    }
    return true;
}

bool TreeBuilder::Convert(const PendingField& p, FieldValue& out) {
    const Json& v = *p.value;
    auto wrong = [&] { return Fail(p.item, std::string("expected a ") + FieldTypeName(p.field->type)); };
    static const char* const xyzw[] = {"x", "y", "z", "w"};
    static const char* const rgba[] = {"r", "g", "b", "a"};
    static const char* const rect[] = {"x", "y", "width", "height"};
    float f[4] = {0, 0, 0, 1};
    switch (p.field->type) {
        case FieldType::Bool:
            if (!v.IsBool()) return wrong();
            return out = v.GetBool(), true;
        case FieldType::Int:
            if (v.IsInt64()) return out = v.GetInt64(), true;
            if (v.IsUint64()) return Fail(p.item, "integer out of range");
            if (v.IsDouble()) return out = v.GetDouble(), true;  // the setter rejects fractions
            return wrong();
        case FieldType::Float:
            if (!v.IsNumber()) return wrong();
            if (!IsFloat(v)) return Fail(p.item, "number out of the range of a float");
            return out = std::clamp(v.GetDouble(), -kFloatMax, kFloatMax), true;
        case FieldType::String:
            if (v.IsString()) return out = std::string(v.GetString(), v.GetStringLength()), true;
            if (v.IsObject() && v.HasMember("secret") && v["secret"].IsString() && v.MemberCount() == 1) {
                auto secret = LookUpSecret(v["secret"].GetString());
                if (!secret)
                    return Fail(p.item, "secret \"" + std::string(v["secret"].GetString()) + "\" is not set");
                return out = std::move(*secret), true;
            }
            return wrong();
        case FieldType::Vec2:
            if (!ReadFloats(v, f, 2, xyzw, 2)) return wrong();
            return out = Vec2{f[0], f[1]}, true;
        case FieldType::Vec3:
            if (!ReadFloats(v, f, 3, xyzw, 3)) return wrong();
            return out = Vec3{f[0], f[1], f[2]}, true;
        case FieldType::Vec4:
            if (!ReadFloats(v, f, 4, xyzw, 4)) return wrong();
            return out = Vec4{f[0], f[1], f[2], f[3]}, true;
        case FieldType::Color:
            if (!ReadFloats(v, f, 4, rgba, 3)) return wrong();
            return out = Color{f[0], f[1], f[2], f[3]}, true;
        case FieldType::Rect:
            if (!ReadFloats(v, f, 4, rect, 4)) return wrong();
            return out = Rect{f[0], f[1], f[2], f[3]}, true;
        case FieldType::NodeRef:
        case FieldType::ComponentRef:
            return ConvertReference(p, out);
        case FieldType::IntList: {
            IntList list;
            if (!ReadList(
                    v, list, [](const Json& e) { return e.IsInt64(); },
                    [](const Json& e) { return e.GetInt64(); }))
                return wrong();
            return out = std::move(list), true;
        }
        case FieldType::FloatList: {
            FloatList list;
            if (!ReadList(
                    v, list, [](const Json& e) { return IsFloat(e); },
                    [](const Json& e) { return e.GetDouble(); }))
                return wrong();
            return out = std::move(list), true;
        }
        case FieldType::StringList: {
            StringList list;
            if (!ReadList(
                    v, list, [](const Json& e) { return e.IsString(); },
                    [](const Json& e) { return std::string(e.GetString(), e.GetStringLength()); }))
                return wrong();
            return out = std::move(list), true;
        }
        case FieldType::CurveList: {
            CurveList curves;
            if (!ReadCurves(v, curves)) return wrong();
            return out = std::move(curves), true;
        }
    }
    return wrong();
}

bool TreeBuilder::ResolveFields(const std::vector<std::unique_ptr<Node>>& roots) {
    roots_ = &roots;
    for (auto& p : fields_) {
        FieldValue value;
        if (!Convert(p, value)) return false;
        if (!p.field->set(*p.component, value)) return Fail(p.item, "the value does not fit the field");
    }
    return true;
}

std::optional<std::vector<std::unique_ptr<Node>>> Report(const LoadError& e, LoadError* out) {
    Console::Error(e.ToString());
    if (out) *out = e;
    return std::nullopt;
}

std::string LineAndColumn(std::string_view text, size_t offset) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Whether arrays and objects nest deeper than `limit` (walked with a stack
// of our own: the building after it recurses per level).
bool NestsDeeperThan(const Json& top, size_t limit) {
    std::vector<std::pair<const Json*, size_t>> pending{{&top, 1}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->IsArray() && !value->IsObject()) continue;
        if (depth > limit) return true;
        if (value->IsArray()) {
            for (const Json& e : value->GetArray()) pending.emplace_back(&e, depth + 1);
        } else {
            for (const auto& m : value->GetObject()) pending.emplace_back(&m.value, depth + 1);
        }
    }
    return false;
}

std::optional<std::vector<std::unique_ptr<Node>>> Parse(std::string_view json, std::string_view sourceName,
                                                        bool single, LoadError* error) {
    rapidjson::Document doc;
    // Iterative: a hostile file's nesting costs heap, not the stack. Numbers
    // are read in the parser's default precision (within a few units of the
    // last place of a double, far below a float's): its full-precision path
    // reads past its own table of powers on numbers of a hundred digits.
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        LoadError e{std::string(sourceName), LineAndColumn(json, doc.GetErrorOffset()),
                    std::string("malformed JSON: ") + rapidjson::GetParseError_En(doc.GetParseError())};
        return Report(e, error);
    }
    if (NestsDeeperThan(doc, SceneLoader::MAX_DEPTH)) {
        LoadError e{std::string(sourceName), "",
                    "the data nests deeper than " + std::to_string(SceneLoader::MAX_DEPTH) + " levels"};
        return Report(e, error);
    }
    TreeBuilder builder(sourceName);
    std::vector<std::unique_ptr<Node>> roots;
    if (!doc.IsObject()) {
        builder.Fail("", "the file must hold a JSON object");
    } else if (auto root = doc.FindMember("root"); root != doc.MemberEnd()) {
        if (auto node = builder.BuildNode(root->value, "")) roots.push_back(std::move(node));
    } else if (auto nodes = doc.FindMember("nodes"); nodes != doc.MemberEnd() && nodes->value.IsArray()) {
        if (single && nodes->value.Size() != 1) builder.Fail("nodes", "a template has exactly one root node");
        for (auto& n : nodes->value.GetArray()) {
            auto node = builder.BuildNode(n, "");
            if (!node) break;
            roots.push_back(std::move(node));
        }
    } else {
        builder.Fail("", single ? "a template needs a \"root\" node" : "a scene needs a \"nodes\" array");
    }
    if (!builder.failed()) builder.ResolveFields(roots);
    if (builder.failed()) return Report(builder.error(), error);  // the partial trees are dropped here
    return roots;
}

// ---------------------------------------------------------------- writing

// JSON has no infinities and no NaN: a value set at run time that is one
// is written as the nearest number a file holds (NaN as 0), so that the
// output always reads back.
void WriteFloat(rapidjson::Writer<rapidjson::StringBuffer>& w, double f) {
    if (std::isnan(f)) f = 0;
    const double largest = std::numeric_limits<float>::max();
    w.Double(std::clamp(f, -largest, largest));
}

void WriteCurveNumber(rapidjson::Writer<rapidjson::StringBuffer>& w, float f) {
    if (std::isinf(f))
        w.String(f > 0 ? "Infinity" : "-Infinity");
    else
        WriteFloat(w, f);
}

void WriteCurves(rapidjson::Writer<rapidjson::StringBuffer>& w, const CurveList& curves) {
    w.StartArray();
    for (const AnimationCurve& curve : curves) {
        w.StartObject();
        w.Key("keys");
        w.StartArray();
        for (const Keyframe& k : curve.keys()) {
            w.StartObject();
            w.Key("time");
            WriteCurveNumber(w, k.time);
            w.Key("value");
            WriteCurveNumber(w, k.value);
            w.Key("inTangent");
            WriteCurveNumber(w, k.inTangent);
            w.Key("outTangent");
            WriteCurveNumber(w, k.outTangent);
            w.EndObject();
        }
        w.EndArray();
        w.EndObject();
    }
    w.EndArray();
}

void WriteValue(rapidjson::Writer<rapidjson::StringBuffer>& w, const FieldValue& value,
                const std::map<const Object*, std::string>& ids) {
    auto floats = [&](std::initializer_list<float> list) {
        w.StartArray();
        for (float f : list) WriteFloat(w, f);
        w.EndArray();
    };
    auto reference = [&](const Object* target) {
        auto it = ids.find(target);
        if (!target || it == ids.end()) return (void)w.Null();
        w.StartObject();
        w.Key("ref");
        w.String(it->second.c_str());
        w.EndObject();
    };
    std::visit(
        [&](auto&& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>)
                w.Null();
            else if constexpr (std::is_same_v<V, bool>)
                w.Bool(v);
            else if constexpr (std::is_same_v<V, int64_t>)
                w.Int64(v);
            else if constexpr (std::is_same_v<V, double>)
                WriteFloat(w, v);
            else if constexpr (std::is_same_v<V, std::string>)
                w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
            else if constexpr (std::is_same_v<V, Vec2>)
                floats({v.x, v.y});
            else if constexpr (std::is_same_v<V, Vec3>)
                floats({v.x, v.y, v.z});
            else if constexpr (std::is_same_v<V, Vec4>)
                floats({v.x, v.y, v.z, v.w});
            else if constexpr (std::is_same_v<V, Color>)
                floats({v.r, v.g, v.b, v.a});
            else if constexpr (std::is_same_v<V, Rect>)
                floats({v.x, v.y, v.width, v.height});
            else if constexpr (std::is_same_v<V, Ref<Node>>)
                reference(v.Get());
            else if constexpr (std::is_same_v<V, Ref<Component>>)
                reference(v.Get());
            else if constexpr (std::is_same_v<V, CurveList>)
                WriteCurves(w, v);
            else {
                w.StartArray();
                for (auto& e : v) {
                    if constexpr (std::is_same_v<V, IntList>)
                        w.Int64(e);
                    else if constexpr (std::is_same_v<V, FloatList>)
                        WriteFloat(w, e);
                    else
                        w.String(e.c_str(), static_cast<rapidjson::SizeType>(e.size()));
                }
                w.EndArray();
            }
        },
        value);
}

void AssignIds(const Node& node, std::map<const Object*, std::string>& ids) {
    ids[&node] = "n" + std::to_string(ids.size());
    for (Component* c : node.AllComponents()) ids[c] = "c" + std::to_string(ids.size());
    for (auto& child : node.Children()) AssignIds(*child, ids);
}

void WriteNode(rapidjson::Writer<rapidjson::StringBuffer>& w, const Node& node,
               const std::map<const Object*, std::string>& ids) {
    w.StartObject();
    w.Key("name");
    w.String(node.name().c_str());
    w.Key("id");
    w.String(ids.at(&node).c_str());
    if (!node.activeSelf()) {
        w.Key("active");
        w.Bool(false);
    }
    if (node.layer() != 0) {
        w.Key("layer");
        w.Int(node.layer());
    }
    Vec3 p = node.localPosition(), r = node.localEulerAngles(), s = node.localScale();
    w.Key("position");
    WriteValue(w, p, ids);
    w.Key("rotation");
    WriteValue(w, r, ids);
    w.Key("scale");
    WriteValue(w, s, ids);
    w.Key("components");
    w.StartArray();
    for (Component* c : node.AllComponents()) {
        w.StartObject();
        w.Key("type");
        w.String(c->Type().name.c_str());
        w.Key("id");
        w.String(ids.at(c).c_str());
        if (!c->enabled()) {
            w.Key("enabled");
            w.Bool(false);
        }
        w.Key("fields");
        w.StartObject();
        for (auto& f : c->Type().fields) {
            w.Key(f.name.c_str());
            WriteValue(w, f.get(*c), ids);
        }
        w.EndObject();
        w.EndObject();
    }
    w.EndArray();
    w.Key("children");
    w.StartArray();
    for (auto& child : node.Children()) WriteNode(w, *child, ids);
    w.EndArray();
    w.EndObject();
}

}  // namespace

std::optional<std::vector<std::unique_ptr<Node>>> SceneLoader::ParseScene(std::string_view json,
                                                                          std::string_view sourceName,
                                                                          LoadError* error) {
    return Parse(json, sourceName, false, error);
}

std::unique_ptr<Node> SceneLoader::ParseTemplate(std::string_view json, std::string_view sourceName,
                                                 LoadError* error) {
    auto roots = Parse(json, sourceName, true, error);
    if (!roots) return nullptr;
    return std::move(roots->front());
}

std::optional<std::vector<std::unique_ptr<Node>>> SceneLoader::LoadSceneFile(const std::string& path,
                                                                             LoadError* error) {
    std::optional<std::string> text = FileUtility::ReadWholeFile(path);
    if (!text) return Report(LoadError{path, "", "cannot read the file"}, error);
    return ParseScene(*text, path, error);
}

bool SceneLoader::LoadSceneInto(Engine& engine, const std::string& path, LoadError* error) {
    auto roots = LoadSceneFile(path, error);
    if (!roots) return false;
    std::string name = path;
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (size_t dot = name.find('.'); dot != std::string::npos) name = name.substr(0, dot);
    engine.ReplaceScene(name, std::move(*roots));
    return true;
}

void SceneLoader::SetSecretLookup(SecretLookup lookup) {
    std::lock_guard lock(secretMutex);
    secretLookup = std::move(lookup);
}

std::string SceneLoader::WriteTemplate(const Node& root) {
    std::map<const Object*, std::string> ids;
    AssignIds(root, ids);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("root");
    WriteNode(w, root, ids);
    w.EndObject();
    return buffer.GetString();
}

}  // namespace cove
