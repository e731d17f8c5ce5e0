#pragma once
// The live UI tree as JSON, for tests and bug reports:
//   {"nodes": [{"path": "Canvas/Login/btn_login", "active": true,
//               "rect": [x, y, w, h], "text": "..."}, ...]}
// Every node with a rectangle under a canvas, depth-first from the roots;
// rectangles in screen pixels with the origin at the top-left (as in a
// screenshot); "text" only for nodes with a Text.
#include <string>

namespace cove {

class Engine;

std::string DumpUiTree(Engine& engine, int screenHeight);
// Writes DumpUiTree to `path`; false with the reason in `error`.
bool WriteUiTree(Engine& engine, int screenHeight, const std::string& path, std::string* error = nullptr);

}  // namespace cove
