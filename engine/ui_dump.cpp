/*
 * Walks each root's subtree depth-first and streams JSON through one shared writer, so entries
 * come out parent before children in a flat array. Visit carries the path down and decides for
 * each node whether it gets an entry. DumpUiTree supplies the enclosing object and array, and
 * WriteUiTree puts that text in a file.
 */
#include "engine/ui_dump.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/ui.h"

namespace cove {

namespace {

bool UnderCanvas(const Node& node) {
    for (const Node* n = &node; n; n = n->parent())
        if (n->GetComponent<Canvas>()) return true;
    return false;
}

void Visit(Engine& engine, const Node& node, const std::string& parentPath, int screenHeight,
           rapidjson::Writer<rapidjson::StringBuffer>& w) {
    // A skipped node still adds its name here, so paths can hold names that have no entry.
    std::string path = parentPath.empty() ? node.name() : parentPath + "/" + node.name();
    if (node.GetComponent<RectTransform>() && UnderCanvas(node)) {
        Rect r = engine.Events().ScreenRect(node);
        w.StartObject();
        w.Key("path");
        w.String(path.c_str(), static_cast<rapidjson::SizeType>(path.size()));
        w.Key("active");
        w.Bool(node.activeInHierarchy());
        w.Key("rect");
        w.StartArray();
        w.Double(r.x);
        // ScreenRect measures y from the bottom; with height 600, a rectangle at y 100 and 50 high
        // is written as 450.
        w.Double(static_cast<double>(screenHeight) - r.y - r.height);
        w.Double(r.width);
        w.Double(r.height);
        w.EndArray();
        if (auto* text = node.GetComponent<Text>()) {
            w.Key("text");
            w.String(text->text.c_str(), static_cast<rapidjson::SizeType>(text->text.size()));
        }
        w.EndObject();
    }
    for (const auto& child : node.Children()) Visit(engine, *child, path, screenHeight, w);
}

}  // namespace

std::string DumpUiTree(Engine& engine, int screenHeight) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("nodes");
    w.StartArray();
    for (const auto& root : engine.Roots())
        if (!root->PendingDestroy()) Visit(engine, *root, "", screenHeight, w);
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

bool WriteUiTree(Engine& engine, int screenHeight, const std::string& path, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << DumpUiTree(engine, screenHeight) << "\n";
    // A failed open leaves the stream failed and turns the output into a no-op, so one test covers
    // both.
    if (!out) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace cove
