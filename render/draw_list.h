#pragma once
// One frame as a list of drawing commands, free of any graphics API: the
// builder (render/draw_list_builder.h) fills it from the scene after the
// late tick, a backend (null or GLES) executes it.
//
// Vertices are in pixels of their target, origin at the bottom-left; UVs
// have their origin at the bottom-left of the texture. Colours are straight
// (not premultiplied) 8-bit; textures are premultiplied when uploaded.
// A render texture is a target that outlives the frame: the backend keeps
// its picture and hands it to draws that name the texture.
// Stencil: a draw passes where the stencil equals its `stencil` level;
// PushMask draws the mask's shape at that level and raises it by one,
// PopMask lowers it again.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/material.h"
#include "engine/math.h"
#include "engine/mesh.h"
#include "engine/texture.h"

namespace cove::render {

struct Vertex {
    float x = 0, y = 0;
    float u = 0, v = 0;
    Color32 color;
};

enum class CommandType { SetTarget, Clear, PushMask, PopMask, Draw, Blit, ReadBack };

const char* CommandTypeName(CommandType type);

// A CPU image read back from a target: RGBA rows from the top.
struct ReadBackImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

struct DrawCommand {
    CommandType type = CommandType::Draw;
    // Draw, PushMask, PopMask: indices [firstIndex, firstIndex + indexCount).
    std::shared_ptr<Material> material;
    std::shared_ptr<Texture> texture;  // nullptr: white
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    int stencil = 0;
    bool colorWrite = true;  // false: a mask that shapes the stencil only
    bool scissor = false;
    Rect scissorRect;  // pixels of the target
    // SetTarget, Clear, Blit, ReadBack: render targets by id (0: the screen).
    // A SetTarget with `texture` set draws into that render texture instead.
    int target = 0;
    int source = 0;
    int pass = 0;
    Color clearColor{0, 0, 0, 1};
    // ReadBack: called with the pixels once the backend has them.
    std::function<void(ReadBackImage)> onReadBack;
    // Draw: the node that asked for it (the first of a batch), for tests and dumps.
    std::string label;
};

struct RenderTargetDesc {
    int id = 0;
    int width = 0, height = 0;
    bool bilinear = true;
};

class DrawList {
public:
    int width = 0, height = 0;  // the screen's target
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<DrawCommand> commands;
    std::vector<RenderTargetDesc> targets;  // besides the screen (id 0)

    void Clear();
    // A target of its own for this frame; its id.
    int AddTarget(int width, int height, bool bilinear = true);
    const RenderTargetDesc* Target(int id) const;
    // Size of target `id` (the screen for 0).
    std::pair<int, int> SizeOf(int id) const;

    void SetTarget(int id);
    // Draws what follows into a render texture (Texture::isRenderTexture),
    // which later draws of the list may sample; vertices are its pixels.
    void SetTarget(std::shared_ptr<Texture> renderTexture);
    void ClearTarget(Color color);
    // Appends a draw of `vertexCount` vertices already added at `firstVertex`
    // with `indices` relative to it; merges into the previous draw when
    // material, texture, stencil and scissor are the same.
    void Draw(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, const uint32_t* indices,
              size_t indexCount, uint32_t firstVertex, int stencil, bool scissor, Rect scissorRect,
              const std::string& label = {});
    void PushMask(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, uint32_t firstIndex,
                  uint32_t indexCount, int level, bool colorWrite, bool scissor, Rect scissorRect);
    void PopMask(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture, uint32_t firstIndex,
                 uint32_t indexCount, int level, bool scissor, Rect scissorRect);
    // Copies `source` into `dest` through `material`'s pass (nullptr: a plain copy).
    void Blit(int source, int dest, std::shared_ptr<Material> material, int pass = 0);
    void ReadBack(int target, std::function<void(ReadBackImage)> done);

    size_t DrawCallCount() const;
};

}  // namespace cove::render
