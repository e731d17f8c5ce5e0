/*
 * Parses text into RapidJSON documents, measures their nesting, finds schemas that must not be
 * compiled, and validates values. ParseJson gives a TextGenerator to the document's Populate; the
 * generator runs the reader, whose events pass through a DepthLimitedSink into that same document.
 * SchemaProblem flattens a schema into parent-linked nodes, checks the keywords of its objects and
 * then walks their references, so it belongs before the building of the validator that
 * ValidateJson takes. AllValues and JsonDepth keep explicit lists in place of recursion, so deep
 * nesting costs them heap memory and not call stack.
 */
#include "bridge/json_text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/pointer.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <unordered_map>
#include <utility>
#include <vector>

namespace cove::json {

namespace {

// Forwards parse events to a document, refusing to open one level too many.
class DepthLimitedSink {
public:
    explicit DepthLimitedSink(rapidjson::Document& doc) : doc_(doc) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool StartObject() { return Open() && doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { return --depth_, doc_.EndObject(n); }
    bool StartArray() { return Open() && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { return --depth_, doc_.EndArray(n); }

    bool tooDeep = false;

private:
    // Counts the container about to open: level 1000 passes and 1001 is refused. The refusal comes
    // before the document sees the event, and returning false makes the reader stop with a generic
    // termination error, which tooDeep later tells apart from a syntax error.
    bool Open() {
        if (++depth_ <= kMaxJsonDepth) return true;
        tooDeep = true;
        return false;
    }

    rapidjson::Document& doc_;
    int depth_ = 0;
};

struct TextGenerator {
    std::string_view text;
    std::string error;

    bool operator()(rapidjson::Document& doc) {
        rapidjson::MemoryStream stream(text.data(), text.size());
        rapidjson::Reader reader;
        DepthLimitedSink sink(doc);
        rapidjson::ParseResult result =
            reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream,
                                                                                                 sink);
        if (!result) {
            const char* reason =
                sink.tooDeep ? "Nested deeper than 1000 levels." : rapidjson::GetParseError_En(result.Code());
            error = std::string(reason) + " (at " + std::to_string(result.Offset()) + ")";
            return false;
        }
        // The reader takes a NUL for the end of the text; anything after it is not JSON.
        if (stream.Tell() < text.size()) {
            error = "The document root must not be followed by other values. (at " +
                    std::to_string(stream.Tell()) + ")";
            return false;
        }
        return true;
    }
};

// Every value of a document, each with its parent, so that a problem found
// anywhere can be named by its pointer without recursion.
struct Node {
    const rapidjson::Value* value;
    int parent;
    std::string_view key;  // the member name, or empty for an array element
    rapidjson::SizeType index;
};

std::vector<Node> AllValues(const rapidjson::Value& root) {
    // The list doubles as the work queue: children are appended while the loop runs, so a parent
    // always precedes its children, and the root is node 0 with parent -1.
    std::vector<Node> nodes{{&root, -1, {}, 0}};
    for (size_t i = 0; i < nodes.size(); ++i) {
        // This refers to the value in the document, not to the list's element, so it stays valid
        // when push_back reallocates the list.
        const rapidjson::Value& v = *nodes[i].value;
        const int parent = static_cast<int>(i);
        if (v.IsObject()) {
            for (const auto& m : v.GetObject())
                nodes.push_back({&m.value, parent, {m.name.GetString(), m.name.GetStringLength()}, 0});
        } else if (v.IsArray()) {
            rapidjson::SizeType index = 0;
            for (const auto& e : v.GetArray()) nodes.push_back({&e, parent, {}, index++});
        }
    }
    return nodes;
}

// Climbs from the node to the root, gathering tokens leaf first, then writes them in reverse. For
// the 1 in {"items":[{"a":1}]} the tokens are a, 0, items and the result is #/items/0/a; the root
// itself gives #.
std::string PointerOf(const std::vector<Node>& nodes, int at) {
    std::vector<std::string> tokens;
    for (; nodes[at].parent >= 0; at = nodes[at].parent) {
        const Node& n = nodes[at];
        const bool inArray = nodes[n.parent].value->IsArray();
        tokens.push_back(inArray ? std::to_string(n.index) : std::string(n.key));
    }
    std::string out = "#";
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) out += "/" + *it;
    return out;
}

// Where a local $ref of `object` leads, as the schema compiler follows it:
// `local` is false when there is no such $ref (none, remote, or not a
// pointer), and `target` is null when it leads nowhere.
struct RefTarget {
    bool local = false;
    const rapidjson::Value* target = nullptr;
};

// `root` must be the whole schema, since the pointer is resolved from its top. A lone "#" is a
// valid pointer and leads to the root.
RefTarget LocalRef(const rapidjson::Value& object, const rapidjson::Value& root) {
    auto ref = object.FindMember("$ref");
    if (ref == object.MemberEnd() || !ref->value.IsString() || ref->value.GetStringLength() == 0) return {};
    if (ref->value.GetString()[0] != '#') return {};  // remote: never fetched
    rapidjson::Pointer pointer(ref->value.GetString(), ref->value.GetStringLength());
    if (!pointer.IsValid()) return {};
    return {true, pointer.Get(root)};
}

// The compiler takes these members' array elements (the values of
// "patternProperties", the value of "not") as schemas without looking, and
// dereferences them.
bool HoldsOnlySchemas(const rapidjson::Value& object, const char* keyword, std::string& problem) {
    // An absent keyword passes, and so do an empty array and, for the array keywords, a value that
    // is no array, such as "items" given as a single object.
    auto member = object.FindMember(keyword);
    if (member == object.MemberEnd()) return true;
    const rapidjson::Value& v = member->value;
    bool ok = true;
    if (std::string_view(keyword) == "not") {
        ok = v.IsObject();
    } else if (std::string_view(keyword) == "patternProperties") {
        ok = v.IsObject();
        if (ok)
            for (const auto& m : v.GetObject()) ok = ok && m.value.IsObject();
    } else if (v.IsArray()) {
        for (const auto& e : v.GetArray()) ok = ok && e.IsObject();
    }
    if (!ok) problem = std::string("\"") + keyword + "\" holds a value that is not a schema";
    return ok;
}

}  // namespace

bool ParseJson(std::string_view text, rapidjson::Document& doc, std::string& error) {
    TextGenerator generator{text, {}};
    doc.Populate(generator);
    if (generator.error.empty()) return true;
    error = std::move(generator.error);
    // Populate keeps the document's old value when the generator reports failure, so it is cleared
    // here to stop a caller from reading stale content.
    doc.SetNull();
    return false;
}

// Scalars are dropped without counting. For {"a":[1]} the object is popped at 0 and gives 1, the
// array is popped at 1 and gives 2, and the number adds nothing, so the result is 2.
int JsonDepth(const rapidjson::Value& value) {
    std::vector<std::pair<const rapidjson::Value*, int>> stack{{&value, 0}};
    int deepest = 0;
    while (!stack.empty()) {
        auto [v, depth] = stack.back();
        stack.pop_back();
        if (!v->IsObject() && !v->IsArray()) continue;
        deepest = std::max(deepest, depth + 1);
        if (v->IsObject())
            for (const auto& m : v->GetObject()) stack.push_back({&m.value, depth + 1});
        else
            for (const auto& e : v->GetArray()) stack.push_back({&e, depth + 1});
    }
    return deepest;
}

std::string SchemaProblem(const rapidjson::Value& schema) {
    const std::vector<Node> nodes = AllValues(schema);
    std::unordered_map<const rapidjson::Value*, int> indexOf;
    // Keyed by address: a resolved reference points into this same schema, so the lookup of its
    // target below always finds an entry.
    for (size_t i = 0; i < nodes.size(); ++i) indexOf[nodes[i].value] = static_cast<int>(i);
    enum State { Unseen, OnPath, Safe };
    // OnPath marks the nodes of the chain being followed now, Safe those whose chain is known to
    // end. Each node is therefore followed once: if a refers to b and b to c, starting at a
    // settles all three, and later starts at b or c stop at once.
    std::vector<State> state(nodes.size(), Unseen);
    for (size_t start = 0; start < nodes.size(); ++start) {
        const rapidjson::Value& v = *nodes[start].value;
        if (!v.IsObject()) continue;
        std::string problem;
        for (const char* keyword : {"patternProperties", "allOf", "anyOf", "oneOf", "items", "not"})
            if (!HoldsOnlySchemas(v, keyword, problem))
                return problem + " at " + PointerOf(nodes, static_cast<int>(start));
        // Follow the chain of $refs the compiler would follow from here.
        std::vector<int> path;
        for (int at = static_cast<int>(start); state[at] != Safe;) {
            if (state[at] == OnPath)
                return "a $ref chain comes back to itself at " + PointerOf(nodes, static_cast<int>(start));
            state[at] = OnPath;
            path.push_back(at);
            const RefTarget ref = LocalRef(*nodes[at].value, schema);
            if (!ref.local) break;
            if (!ref.target) return "a $ref leads nowhere at " + PointerOf(nodes, at);
            if (!ref.target->IsObject())
                return "a $ref leads to a value that is not a schema at " + PointerOf(nodes, at);
            at = indexOf.at(ref.target);
        }
        // Reached when the chain ended without a local reference or met a Safe node, so everything
        // on the path ends too.
        for (int at : path) state[at] = Safe;
    }
    return {};
}

std::optional<SchemaFailure> ValidateJson(rapidjson::SchemaValidator& validator,
                                          const rapidjson::Value& value) {
    validator.Reset();
    if (value.Accept(validator) && validator.IsValid()) {
        validator.Reset();
        return std::nullopt;
    }
    auto uri = [](const rapidjson::Pointer& pointer) {
        rapidjson::StringBuffer buffer;
        pointer.StringifyUriFragment(buffer);
        return std::string(buffer.GetString(), buffer.GetSize());
    };
    // The keyword and pointers are copied into strings before the reset below, which clears the
    // validator's record of the failure.
    const char* keyword = validator.GetInvalidSchemaKeyword();
    SchemaFailure failure{keyword ? keyword : "", uri(validator.GetInvalidSchemaPointer()),
                          uri(validator.GetInvalidDocumentPointer())};
    validator.Reset();
    return failure;
}

std::string DescribeFailure(const SchemaFailure& failure) {
    return "invalid \"" + failure.keyword + "\" in document at pointer \"" + failure.documentPointer + "\"";
}

}  // namespace cove::json
