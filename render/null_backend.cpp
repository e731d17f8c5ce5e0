/*
 * Runs draw lists without drawing: Execute keeps a copy of the list and answers its read-backs
 * with opaque black images of the right size. ReadScreen and Describe both work from that kept
 * copy, so they reflect the latest Execute, and Describe renders it as one line of text per
 * command.
 */
#include <cmath>

#include "render/backend.h"

namespace cove::render {

namespace {

// The colour is converted to bytes once, then repeated over w * h * 4 bytes.
ReadBackImage Filled(int w, int h, Color c) {
    ReadBackImage image;
    image.width = w;
    image.height = h;
    image.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    Color32 px = Color32::From(c);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        image.rgba[i] = px.r;
        image.rgba[i + 1] = px.g;
        image.rgba[i + 2] = px.b;
        image.rgba[i + 3] = px.a;
    }
    return image;
}

// Rounds to the nearest whole number, halves away from zero, so 12.5 prints as 13.
std::string Number(float v) {
    return std::to_string(static_cast<long>(std::lround(v)));
}

}  // namespace

void NullBackend::Execute(const DrawList& list) {
    // A copy, so the caller may rebuild its own list afterwards without changing what Describe
    // reports.
    last_ = list;
    ++executed_;
    for (const DrawCommand& c : list.commands)
        if (c.type == CommandType::ReadBack && c.onReadBack) {
            auto [w, h] = list.SizeOf(c.target);
            // Called before Execute returns, in command order; code waiting on a read-back
            // therefore completes within the same frame.
            c.onReadBack(Filled(w, h, {0, 0, 0, 1}));
        }
}

ReadBackImage NullBackend::ReadScreen() {
    return Filled(last_.width, last_.height, {0, 0, 0, 1});
}

std::vector<std::string> NullBackend::Describe() const {
    std::vector<std::string> lines;
    for (const DrawCommand& c : last_.commands) {
        std::string line = CommandTypeName(c.type);
        switch (c.type) {
            case CommandType::SetTarget:
                // A texture takes precedence over the numeric target, which is printed only when
                // no texture is set.
                line += c.texture ? " tex=" + c.texture->name() + " " + std::to_string(c.texture->width()) +
                                        "x" + std::to_string(c.texture->height())
                                  : " " + std::to_string(c.target);
                break;
            case CommandType::Clear: break;
            case CommandType::Blit:
                // Without a material the blit counts as a plain copy: source 0, target 1 and pass
                // 0 give " 0->1 copy pass 0".
                line += " " + std::to_string(c.source) + "->" + std::to_string(c.target) + " " +
                        (c.material ? c.material->shaderName() : std::string("copy")) + " pass " +
                        std::to_string(c.pass);
                break;
            case CommandType::ReadBack: line += " " + std::to_string(c.target); break;
            default:
                // The remaining types are described as geometry; a missing material shows as "?"
                // and a missing texture as "white".
                line += " " + (c.material ? c.material->shaderName() : std::string("?")) +
                        " tex=" + (c.texture ? c.texture->name() : std::string("white")) +
                        " n=" + std::to_string(c.indexCount) + " stencil=" + std::to_string(c.stencil);
                // Clip numbers are rounded, so rectangles differing by a fraction of a pixel can
                // read the same.
                if (c.scissor)
                    line += " clip=" + Number(c.scissorRect.x) + "," + Number(c.scissorRect.y) + "," +
                            Number(c.scissorRect.width) + "," + Number(c.scissorRect.height);
                if (!c.label.empty()) line += " " + c.label;
                break;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace cove::render
