/*
 * Records a frame as plain data: the methods append commands, indices and target descriptions, and
 * nothing is drawn until a backend walks the list. Order matters, since a SetTarget governs the
 * commands after it. Draw copies and rebases its indices itself, while PushMask and PopMask take a
 * range the caller has already put into the shared index array.
 */
#include "render/draw_list.h"

namespace cove::render {

const char* CommandTypeName(CommandType type) {
    switch (type) {
        case CommandType::SetTarget: return "SetTarget";
        case CommandType::Clear: return "Clear";
        case CommandType::PushMask: return "PushMask";
        case CommandType::PopMask: return "PopMask";
        case CommandType::Draw: return "Draw";
        case CommandType::Blit: return "Blit";
        case CommandType::ReadBack: return "ReadBack";
    }
    // Reached only by a value outside the enumerators listed above.
    return "?";
}

// Leaves width and height as they were. Target ids start again at 1, so an id from before the call
// no longer names its old target.
void DrawList::Clear() {
    vertices.clear();
    indices.clear();
    commands.clear();
    targets.clear();
}

// An id is the position in `targets` plus one, because 0 means the screen: the first target gets
// 1, the second 2.
int DrawList::AddTarget(int w, int h, bool bilinear) {
    int id = static_cast<int>(targets.size()) + 1;
    targets.push_back({id, w, h, bilinear});
    return id;
}

// Gives nullptr for the screen and for unknown ids. The pointer leads into the vector, so a later
// AddTarget may invalidate it.
const RenderTargetDesc* DrawList::Target(int id) const {
    return id >= 1 && static_cast<size_t>(id) <= targets.size() ? &targets[static_cast<size_t>(id) - 1] : nullptr;
}

// An id without a description, not just 0, falls back to the screen's size.
std::pair<int, int> DrawList::SizeOf(int id) const {
    if (const RenderTargetDesc* t = Target(id)) return {t->width, t->height};
    return {width, height};
}

void DrawList::SetTarget(int id) {
    DrawCommand c;
    c.type = CommandType::SetTarget;
    c.target = id;
    commands.push_back(std::move(c));
}

// `target` keeps its default 0 here, so a backend has to look at `texture` first to tell this from
// a switch to the screen.
void DrawList::SetTarget(std::shared_ptr<Texture> renderTexture) {
    DrawCommand c;
    c.type = CommandType::SetTarget;
    c.texture = std::move(renderTexture);
    commands.push_back(std::move(c));
}

void DrawList::ClearTarget(Color color) {
    DrawCommand c;
    c.type = CommandType::Clear;
    c.clearColor = color;
    commands.push_back(std::move(c));
}

void DrawList::Draw(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, const uint32_t* idx,
                    size_t indexCount, uint32_t firstVertex, int stencil, bool scissor, Rect scissorRect,
                    const std::string& label) {
    // Returning before anything is recorded keeps an empty draw from splitting a batch.
    if (indexCount == 0) return;
    auto first = static_cast<uint32_t>(indices.size());
    // Rebases the mesh's own indices: with firstVertex 8, a quad's 0, 1, 2, 2, 3, 0 is stored as
    // 8, 9, 10, 10, 11, 8.
    for (size_t i = 0; i < indexCount; ++i) indices.push_back(firstVertex + idx[i]);
    if (!commands.empty()) {
        DrawCommand& last = commands.back();
        // Looking at the last command alone keeps the painting order. The ranges must also touch:
        // a draw of 6 indices from 0 can grow to 12 if the new ones start at 6, but not if other
        // indices were appended in between.
        if (last.type == CommandType::Draw && last.material == material && last.texture == texture &&
            last.stencil == stencil && last.scissor == scissor && (!scissor || last.scissorRect == scissorRect) &&
            last.firstIndex + last.indexCount == first) {
            last.indexCount += static_cast<uint32_t>(indexCount);
            return;
        }
    }
    DrawCommand c;
    c.type = CommandType::Draw;
    c.material = std::move(material);
    c.texture = std::move(texture);
    c.firstIndex = first;
    c.indexCount = static_cast<uint32_t>(indexCount);
    c.stencil = stencil;
    c.scissor = scissor;
    c.scissorRect = scissorRect;
    c.label = label;
    commands.push_back(std::move(c));
}

namespace {

// A mask's shape drawn at a stencil level: PushMask raises the level, PopMask
// lowers it again with the colour left untouched.
DrawCommand MaskCommand(CommandType type, std::shared_ptr<Material> material, std::shared_ptr<Texture> texture,
                        uint32_t firstIndex, uint32_t indexCount, int level, bool colorWrite, bool scissor,
                        Rect scissorRect) {
    DrawCommand c;
    c.type = type;
    c.material = std::move(material);
    c.texture = std::move(texture);
    c.firstIndex = firstIndex;
    c.indexCount = indexCount;
    c.stencil = level;
    c.colorWrite = colorWrite;
    c.scissor = scissor;
    c.scissorRect = scissorRect;
    return c;
}

}  // namespace

void DrawList::PushMask(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, uint32_t firstIndex,
                        uint32_t indexCount, int level, bool colorWrite, bool scissor, Rect scissorRect) {
    commands.push_back(MaskCommand(CommandType::PushMask, std::move(material), std::move(texture), firstIndex,
                                   indexCount, level, colorWrite, scissor, scissorRect));
}

// Takes the same range and level as the matching PushMask, so that the same pixels are lowered
// again.
void DrawList::PopMask(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, uint32_t firstIndex,
                       uint32_t indexCount, int level, bool scissor, Rect scissorRect) {
    commands.push_back(MaskCommand(CommandType::PopMask, std::move(material), std::move(texture), firstIndex,
                                   indexCount, level, false, scissor, scissorRect));
}

void DrawList::Blit(int source, int dest, std::shared_ptr<Material> material, int pass) {
    DrawCommand c;
    c.type = CommandType::Blit;
    c.source = source;
    c.target = dest;
    c.material = std::move(material);
    c.pass = pass;
    commands.push_back(std::move(c));
}

void DrawList::ReadBack(int target, std::function<void(ReadBackImage)> done) {
    DrawCommand c;
    c.type = CommandType::ReadBack;
    c.target = target;
    c.onReadBack = std::move(done);
    commands.push_back(std::move(c));
}

// Merged draws count once; target switches, clears and read-backs do not count.
size_t DrawList::DrawCallCount() const {
    size_t n = 0;
    for (const DrawCommand& c : commands)
        if (c.type == CommandType::Draw || c.type == CommandType::PushMask || c.type == CommandType::PopMask ||
            c.type == CommandType::Blit)
            ++n;
    return n;
}

}  // namespace cove::render
