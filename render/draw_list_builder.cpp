/*
 * Turns the scene into one frame's draw list. Build runs a pass for each camera that draws into a
 * render texture, then the screen's pass. A camera's pass holds canvases only; the screen's draws
 * the sorted world renderers first and its canvases over them. For canvases, UiWalker collects the
 * graphics with the masks above them, then Ui sorts the graphics and opens and closes masks
 * between them as needed. Positions become target pixels on the CPU, and meshes share the list's
 * vertex and index arrays.
 */
#include "render/draw_list_builder.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "engine/camera.h"
#include "engine/engine.h"
#include "engine/mesh.h"
#include "engine/particle_system.h"
#include "engine/scene_2d.h"
#include "engine/sorting_layers.h"
#include "engine/ui.h"
#include "engine/vertex_helper.h"
#include "render/text_mesh.h"

namespace cove::render {

namespace {

// screen = offset + scale * local, per axis (the hit test's layout).
struct Xform {
    Vec2 offset;
    Vec2 scale{1, 1};
    Vec2 Apply(Vec3 p) const { return {offset.x + scale.x * p.x, offset.y + scale.y * p.y}; }
};

// One enabled mask met by the walk, named elsewhere by its index in UiWalker::masks. `graphic` may
// be null for a scissor mask, but not when `stencil` is set, since ClipsToShape is false for null.
struct MaskInfo {
    Node* node = nullptr;
    Graphic* graphic = nullptr;
    Xform xform;
    Rect screenRect;
    bool stencil = false;  // else the scissor
    bool showGraphic = true;
    float alpha = 1;
};

// A graphic to draw, with what it inherited on the way down already resolved, so that items can be
// sorted freely without going back to their parents.
struct UiItem {
    int order = 0;
    size_t sequence = 0;
    Graphic* graphic = nullptr;
    Xform xform;
    float alpha = 1;
    int chain = 0;  // index into the walker's chains: the masks above, outermost first
};

// What the walker needs of a node's components, found in one pass.
struct NodeParts {
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;
    CanvasGroup* group = nullptr;
    Mask* mask = nullptr;
    Graphic* graphic = nullptr;  // the first enabled one
};

// The first component of a kind wins. Apart from the graphic, parts are returned even when
// disabled, so the caller has to check enabled() where it matters.
NodeParts PartsOf(const Node& node) {
    NodeParts parts;
    for (const auto& c : node.Components()) {
        Component* p = c.get();
        if (!parts.rect) parts.rect = dynamic_cast<RectTransform*>(p);
        if (!parts.canvas) parts.canvas = dynamic_cast<Canvas*>(p);
        if (!parts.group) parts.group = dynamic_cast<CanvasGroup*>(p);
        if (!parts.mask) parts.mask = dynamic_cast<Mask*>(p);
        if (!parts.graphic)
            if (auto* g = dynamic_cast<Graphic*>(p); g && g->enabled()) parts.graphic = g;
    }
    return parts;
}

struct WorldItem {
    int layerRank = 0;
    int order = 0;
    size_t sequence = 0;
    Renderer* renderer = nullptr;
};

float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Rectangles that do not meet give a size of 0, not a negative one: spans 0..10 and 20..30 give x0
// = 20, x1 = 10 and width 0. DrawItem relies on this to skip hidden graphics.
Rect Intersect(Rect a, Rect b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// A negative scale swaps the corners, hence min and abs: offset 100, scale -2 and local 0..10 give
// corners 100 and 80, so x = 80 and width 20.
Rect ScreenRectOf(const Xform& x, Rect local) {
    Vec2 a = x.Apply({local.x, local.y, 0}), b = x.Apply({local.x + local.width, local.y + local.height, 0});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// A mask clips to its image's shape when that image shows a sprite.
bool ClipsToShape(const Graphic* g) {
    // The cast of a null graphic is null too, so a mask without one falls back to the scissor.
    auto* image = dynamic_cast<const Image*>(g);
    return image && image->sprite;
}

// Walks the nodes depth first and flattens them into `items`. Masks are kept as chains of indices:
// a graphic stores the number of its chain, and graphics under the same masks share one, so Ui can
// see by comparing two numbers that nothing changes.
class UiWalker {
public:
    // `camera`: the target camera whose canvases this pass draws; nullptr for the screen's.
    UiWalker(const BuildOptions& o, const Camera* camera) : options_(o), camera_(camera) {
        // Chain 0, the empty one, must exist before the walk, because Visit copies the current
        // chain to extend it and starts from 0.
        chains.emplace_back();
    }

    std::vector<UiItem> items;
    std::vector<MaskInfo> masks;
    std::vector<std::vector<int>> chains;  // 0: no mask

    void Walk(Engine& engine) {
        for (auto& root : engine.Roots()) Visit(*root, nullptr, nullptr, 0, 1, 0);
    }

private:
    // `parentXform` is null above the first canvas.
    void Visit(Node& node, const Xform* parentXform, RectTransform* parentRect, int order, float alpha, int chain) {
        // Returning here drops the whole subtree, not just this node.
        if (!node.activeSelf() || node.PendingDestroy()) return;
        // Numbers nodes parent first, so at equal order a parent is painted before its children
        // and earlier siblings before later ones.
        ++sequence_;
        NodeParts parts = PartsOf(node);
        RectTransform* rt = parts.rect;
        std::optional<Xform> xform;
        if (parts.canvas && !parentXform) {
            // Only the topmost canvas is asked for its camera; canvases nested in it belong to the
            // same pass.
            if (parts.canvas->TargetCamera() != camera_) return;  // another pass draws it
            if (rt) xform = RootXform(*parts.canvas, *rt);
            order = parts.canvas->sortingOrder;
        } else if (parentXform && rt && parentRect) {
            Rect pr = parentRect->rect();
            // The anchor point in the parent's rect, taken at the pivot's share between the two
            // anchors. For a parent spanning -400..400 with anchors 0 and 1 and pivot 0.5, the
            // share is 0.5 and ref.x is 0; with both anchors at 1 it is 400.
            Vec2 ref{pr.x + pr.width * Lerp(rt->anchorMin.x, rt->anchorMax.x, rt->pivot.x),
                     pr.y + pr.height * Lerp(rt->anchorMin.y, rt->anchorMax.y, rt->pivot.y)};
            Vec2 pivotPos = ref + rt->anchoredPosition;
            Vec3 s = node.localScale();
            // Composes with the parent: offset 960, scale 2 and a pivot 100 units to the right put
            // this node's origin at 1160, and its own scale multiplies the 2. Offset and scale are
            // all that Xform carries.
            xform = Xform{{parentXform->offset.x + parentXform->scale.x * pivotPos.x,
                           parentXform->offset.y + parentXform->scale.y * pivotPos.y},
                          {parentXform->scale.x * s.x, parentXform->scale.y * s.y}};
            // A nested canvas changes the order only on request; otherwise the order inherited
            // from above stays in force. Either way it passes down to the children.
            if (parts.canvas && parts.canvas->enabled() && parts.canvas->overrideSorting)
                order = parts.canvas->sortingOrder;
        }
        // Group alphas multiply down the tree, so 0.5 inside 0.5 gives 0.25; ignoreParentGroups
        // starts afresh from the group's own value.
        if (parts.group && parts.group->enabled())
            alpha = parts.group->ignoreParentGroups ? parts.group->alpha : alpha * parts.group->alpha;
        if (alpha <= 0) return;  // nothing below shows
        // There is no transform above the first canvas, or where a RectTransform is missing on the
        // node or its parent; such a node draws nothing itself, but its children are still
        // visited.
        if (xform) {
            Graphic* graphic = parts.graphic;
            if (parts.mask && parts.mask->enabled() && rt) {
                MaskInfo info;
                info.node = &node;
                info.graphic = graphic;
                info.xform = *xform;
                info.screenRect = ScreenRectOf(*xform, rt->rect());
                info.stencil = ClipsToShape(graphic);
                info.showGraphic = parts.mask->showMaskGraphic;
                info.alpha = alpha;
                // A scissor mask's own graphic draws as any other, clipped by the masks above
                // it; a stencil mask's graphic is drawn by its PushMask (where it shows).
                if (graphic && !info.stencil && info.showGraphic) Add(graphic, *xform, order, alpha, chain);
                masks.push_back(info);
                // Extends a copy, so siblings outside the mask keep the old chain: under {0}, a
                // mask with index 1 gives its children {0, 1}. The mask's own graphic was added
                // before `chain` changes, so it is not clipped by its own mask.
                std::vector<int> inner = chains[static_cast<size_t>(chain)];
                inner.push_back(static_cast<int>(masks.size()) - 1);
                chains.push_back(std::move(inner));
                chain = static_cast<int>(chains.size()) - 1;
            } else if (graphic) {
                Add(graphic, *xform, order, alpha, chain);
            }
        }
        // Points into this call's local `xform`, which stays alive while the children are visited.
        // The pointer must not be kept beyond that.
        const Xform* childXform = xform ? &*xform : parentXform;
        for (auto& child : node.Children()) Visit(*child, childXform, rt, order, alpha, chain);
    }

    // A Text is kept even when its own colour is fully transparent. A stencil mask's graphic does
    // not come through here, so one with zero alpha still gets its PushMask.
    void Add(Graphic* g, const Xform& x, int order, float alpha, int chain) {
        if (g->color.a <= 0 && !dynamic_cast<Text*>(g)) return;
        items.push_back({order, sequence_, g, x, alpha, chain});
    }

    Xform RootXform(const Canvas& canvas, const RectTransform& rt) const {
        Rect cr = rt.rect();
        // A camera's canvas fills its target (the pass's size); others may have a size of their own.
        Vec2 pixels = camera_ ? Vec2{} : canvas.size;
        // If either side is unset, both are taken from the pass, so a canvas size counts only when
        // complete.
        if (pixels.x <= 0 || pixels.y <= 0)
            pixels = {static_cast<float>(options_.width), static_cast<float>(options_.height)};
        // Stretches the canvas rect over the pixels, with its lower-left corner at 0. A rect
        // spanning -960..960 on 960 pixels gives scale 0.5 and offset 480, so local -960 lands on
        // 0 and local 0 on 480. An empty rect keeps scale 1 to avoid dividing by zero.
        float kx = cr.width > 0 ? pixels.x / cr.width : 1, ky = cr.height > 0 ? pixels.y / cr.height : 1;
        return {{-cr.x * kx, -cr.y * ky}, {kx, ky}};
    }

    // Held by reference, so the options must outlive the walker.
    const BuildOptions& options_;
    const Camera* camera_;
    size_t sequence_ = 0;
};

Color32 Fade(Color32 c, float alpha) {
    if (alpha >= 1) return c;
    return {c.r, c.g, c.b, static_cast<uint8_t>(std::lround(c.a * std::clamp(alpha, 0.0f, 1.0f)))};
}

// The clamp keeps a tint above 1 from wrapping the byte; 255 times 0.5 is 127.5 and rounds to 128.
Color32 Tint(Color32 c, Color t) {
    auto mul = [](uint8_t v, float k) { return static_cast<uint8_t>(std::lround(v * std::clamp(k, 0.0f, 1.0f))); };
    return {mul(c.r, t.r), mul(c.g, t.g), mul(c.b, t.b), mul(c.a, t.a)};
}

}  // namespace

// The state of one pass. Build fills it by position, so the order of the fields down to `level_`
// must match its initialisers. `options` is a reference and has to outlive the pass.
struct DrawListBuilder::Impl {
    const BuildOptions& options;  // the pass's: a target camera's pass has its texture's size
    const Camera* camera;         // the target camera of the pass; nullptr for the screen's
    DrawList& out;
    VertexHelper vh;
    std::vector<uint32_t> scratch;

    // Appends `vh` transformed to the screen; the first vertex's index.
    uint32_t AppendUi(const Xform& x, float alpha) {
        auto first = static_cast<uint32_t>(out.vertices.size());
        for (const UIVertex& v : vh.vertices()) {
            Vec2 p = x.Apply(v.position);
            out.vertices.push_back({p.x, p.y, v.uv0.x, v.uv0.y, Fade(v.color, alpha)});
        }
        return first;
    }

    // Guards the shared vertex array: an index past the mesh's own vertices would, once rebased,
    // pick up another draw's vertices or run off the end. An empty mesh passes.
    bool IndicesInRange() const {
        auto n = static_cast<uint32_t>(vh.vertices().size());
        return std::all_of(vh.indices().begin(), vh.indices().end(), [n](uint32_t i) { return i < n; });
    }

    void World(Engine& engine) {
        std::vector<WorldItem> items;
        size_t sequence = 0;
        const SortingLayers& layers = SortingLayers::Current();
        std::vector<Node*> stack;
        // Pushed in reverse because the stack hands back the last one first: roots A, B go in as
        // B, A and A is visited first. Children below follow the same rule.
        for (auto it = engine.Roots().rbegin(); it != engine.Roots().rend(); ++it) stack.push_back(it->get());
        while (!stack.empty()) {
            Node* n = stack.back();
            stack.pop_back();
            if (!n->activeSelf() || n->PendingDestroy()) continue;
            ++sequence;
            for (Renderer* r : n->GetComponents<Renderer>())
                if (r->enabled()) items.push_back({layers.RankOf(r->sortingLayerID()), r->sortingOrder(), sequence, r});
            for (auto c = n->Children().rbegin(); c != n->Children().rend(); ++c) stack.push_back(c->get());
        }
        // Layer, then order, then place in the scene. Several renderers on one node share a
        // sequence, and the stable sort keeps them in component order.
        std::stable_sort(items.begin(), items.end(), [](const WorldItem& a, const WorldItem& b) {
            if (a.layerRank != b.layerRank) return a.layerRank < b.layerRank;
            if (a.order != b.order) return a.order < b.order;
            return a.sequence < b.sequence;
        });
        WorldCamera view = options.camera;
        // Without a view given, the scene's main orthographic camera decides what shows.
        if (view.orthographicSize <= 0)
            if (Camera* cam = mainCamera; cam && cam->orthographic && cam->orthographicSize > 0)
                view = {{cam->node()->position().x, cam->node()->position().y}, cam->orthographicSize};
        // With no usable camera, 200 pixels of height count as one unit of size: height 1080 gives
        // 5.4, and the next line then comes to 100 pixels per unit.
        float size = view.orthographicSize > 0 ? view.orthographicSize : static_cast<float>(options.height) / 200.0f;
        // The size is half the visible height, so size 5 at height 1080 gives 108 pixels per unit.
        // The same factor serves x, so a wider target shows more of the world instead of
        // stretching it.
        float ppu = static_cast<float>(options.height) / (2 * size);
        Vec2 centre{options.width / 2.0f, options.height / 2.0f};
        auto toScreen = [&](Vec3 w) {
            return Vec2{centre.x + (w.x - view.center.x) * ppu, centre.y + (w.y - view.center.y) * ppu};
        };
        for (const WorldItem& item : items) {
            if (auto* sr = dynamic_cast<SpriteRenderer*>(item.renderer)) Sprite2D(*sr, toScreen);
            else if (auto* mr = dynamic_cast<MeshRenderer*>(item.renderer)) MeshItem(*mr, toScreen);
            else if (auto* pr = dynamic_cast<ParticleSystemRenderer*>(item.renderer)) ParticleItem(*pr, toScreen);
        }
    }

    template <typename ToScreen>
    void Sprite2D(SpriteRenderer& sr, ToScreen toScreen) {
        if (!sr.sprite || sr.color.a <= 0) return;
        const Sprite& s = *sr.sprite;
        float ppu = s.pixelsPerUnit();
        Vec2 pivot = s.pivotPixels();
        // The quad in world units around the pivot: 100 pixels wide at 100 per unit with the pivot
        // at 50 spans -0.5..0.5.
        float x0 = -pivot.x / ppu, y0 = -pivot.y / ppu;
        float x1 = x0 + s.rect().width / ppu, y1 = y0 + s.rect().height / ppu;
        // A flip mirrors the quad about the pivot; each corner keeps its UV.
        if (sr.flipX) x0 = -x0, x1 = -x1;
        if (sr.flipY) y0 = -y0, y1 = -y1;
        Vec4 uv = s.outerUV();
        Matrix4x4 m = sr.node()->LocalToWorldMatrix();
        auto first = static_cast<uint32_t>(out.vertices.size());
        Color32 c = Color32::From(sr.color);
        // Bottom-left, top-left, top-right, bottom-right; `uvs` and `quad` depend on this same
        // order.
        const Vec3 corners[4] = {{x0, y0, 0}, {x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}};
        const Vec2 uvs[4] = {{uv.x, uv.y}, {uv.x, uv.w}, {uv.z, uv.w}, {uv.z, uv.y}};
        for (int i = 0; i < 4; ++i) {
            Vec2 p = toScreen(m.MultiplyPoint(corners[i]));
            out.vertices.push_back({p.x, p.y, uvs[i].x, uvs[i].y, c});
        }
        static const uint32_t quad[6] = {0, 1, 2, 2, 3, 0};
        // World draws use stencil 0 and no scissor, as masks apply to canvases alone.
        out.Draw(sr.materialForRendering(), s.texture(), quad, 6, first, 0, false, {}, sr.name());
    }

    template <typename ToScreen>
    void MeshItem(MeshRenderer& mr, ToScreen toScreen) {
        auto mesh = mr.DrawnMesh();
        if (!mesh || mesh->triangles().empty()) return;
        auto material = mr.materialForRendering();
        // The material's colour is multiplied into the vertices here, so it is already part of the
        // recorded mesh.
        Color tint = material ? material->GetColor("_Color", {1, 1, 1, 1}) : Color{1, 1, 1, 1};
        Matrix4x4 m = mr.node()->LocalToWorldMatrix();
        auto first = static_cast<uint32_t>(out.vertices.size());
        const auto& vs = mesh->vertices();
        for (size_t i = 0; i < vs.size(); ++i) {
            Vec2 p = toScreen(m.MultiplyPoint(vs[i]));
            // A mesh may have fewer UVs or colours than vertices; the rest get default values
            // instead of a read past the end.
            Vec2 uv = i < mesh->uv().size() ? mesh->uv()[i] : Vec2{};
            Color32 c = i < mesh->colors().size() ? mesh->colors()[i] : Color32{};
            out.vertices.push_back({p.x, p.y, uv.x, uv.y, Tint(c, tint)});
        }
        out.Draw(material, material ? material->mainTexture() : nullptr, mesh->triangles().data(),
                 mesh->triangles().size(), first, 0, false, {}, mr.name());
    }

    template <typename ToScreen>
    void ParticleItem(ParticleSystemRenderer& pr, ToScreen toScreen) {
        // One mesh object serves the particle renderers of the pass in turn. Its vertices and
        // indices are copied into the list before the next renderer builds into it. The loop below
        // needs a UV and a colour for each vertex.
        pr.BuildMesh(particleMesh_);
        if (particleMesh_.triangles().empty()) return;
        auto material = pr.material();
        Matrix4x4 m = pr.node()->LocalToWorldMatrix();
        auto first = static_cast<uint32_t>(out.vertices.size());
        const auto& vs = particleMesh_.vertices();
        for (size_t i = 0; i < vs.size(); ++i) {
            Vec2 p = toScreen(m.MultiplyPoint(vs[i]));
            out.vertices.push_back({p.x, p.y, particleMesh_.uv()[i].x, particleMesh_.uv()[i].y, particleMesh_.colors()[i]});
        }
        out.Draw(material, material ? material->mainTexture() : nullptr, particleMesh_.triangles().data(),
                 particleMesh_.triangles().size(), first, 0, false, {}, pr.name());
    }

    // Sorting can mix graphics from different masks, so masks are opened and closed on demand
    // while drawing. Those still open at the end are popped, which pairs each PushMask with a
    // PopMask before the pass ends.
    void Ui(Engine& engine) {
        UiWalker walker(options, camera);
        walker.Walk(engine);
        std::stable_sort(walker.items.begin(), walker.items.end(), [](const UiItem& a, const UiItem& b) {
            return a.order != b.order ? a.order < b.order : a.sequence < b.sequence;
        });
        std::vector<int> open;  // the masks in effect, outermost first
        int openChain = 0;
        for (const UiItem& item : walker.items) {
            if (item.chain != openChain) {
                const std::vector<int>& want = walker.chains[static_cast<size_t>(item.chain)];
                // Masks shared by both chains stay open. Going from {0, 1} to {0, 2}, the common
                // length is 1: mask 1 is popped, 2 is pushed and 0 is left alone. Pops come first
                // because masks nest.
                size_t common = 0;
                while (common < open.size() && common < want.size() && open[common] == want[common]) ++common;
                while (open.size() > common) Pop(walker.masks, open);
                while (open.size() < want.size()) Push(walker.masks, open, want[open.size()]);
                openChain = item.chain;
                // Kept for DrawItem until the chain changes again; both must be taken after the
                // pops and pushes.
                clip_ = Scissor(walker.masks, open);
                level_ = StencilLevel(walker.masks, open, open.size());
            }
            DrawItem(item);
        }
        while (!open.empty()) Pop(walker.masks, open);
    }

    // Counts the stencil masks among the first `count` of the chain; scissor masks leave the level
    // alone. For stencil, scissor, stencil the graphics inside draw at level 2, and the last
    // mask's own shape at 1.
    int StencilLevel(const std::vector<MaskInfo>& masks, const std::vector<int>& chain, size_t count) const {
        int level = 0;
        for (size_t i = 0; i < count; ++i) level += masks[static_cast<size_t>(chain[i])].stencil ? 1 : 0;
        return level;
    }

    // No value means no clipping, while an empty rectangle means that nothing shows; callers must
    // keep the two apart.
    std::optional<Rect> Scissor(const std::vector<MaskInfo>& masks, const std::vector<int>& chain) const {
        std::optional<Rect> clip;
        for (int m : chain) {
            const MaskInfo& info = masks[static_cast<size_t>(m)];
            if (info.stencil) continue;
            clip = clip ? Intersect(*clip, info.screenRect) : info.screenRect;
        }
        return clip;
    }

    // The mask's shape: its graphic's mesh, appended; (first index, count).
    std::pair<uint32_t, uint32_t> MaskGeometry(const MaskInfo& info) {
        vh.Clear();
        if (info.graphic) info.graphic->BuildMesh(vh);
        auto firstVertex = AppendUi(info.xform, info.alpha);
        auto firstIndex = static_cast<uint32_t>(out.indices.size());
        // A mesh with bad indices yields a count of 0. Its mask is still pushed and popped, so the
        // levels stay paired, but with no shape drawn the stencil is not raised anywhere.
        if (IndicesInRange())
            for (uint32_t i : vh.indices()) out.indices.push_back(firstVertex + i);
        return {firstIndex, static_cast<uint32_t>(out.indices.size()) - firstIndex};
    }

    void Push(std::vector<MaskInfo>& masks, std::vector<int>& open, int index) {
        MaskInfo& info = masks[static_cast<size_t>(index)];
        open.push_back(index);
        // A scissor mask needs no command: being in `open` is enough for Scissor to include it.
        if (!info.stencil) return;
        // The shape is tested against the masks above it, so this mask is left out of both the
        // level and the clip.
        int level = StencilLevel(masks, open, open.size() - 1);
        std::vector<int> above(open.begin(), open.end() - 1);
        auto clip = Scissor(masks, above);
        auto [first, count] = MaskGeometry(info);
        out.PushMask(info.graphic->materialForRendering(), info.graphic->mainTexture(), first, count, level,
                     info.showGraphic, clip.has_value(), clip.value_or(Rect{}));
        // Remembered so that Pop can redraw the very same indices. A mask opened again later
        // appends new geometry and replaces the entry, which is fine because its earlier Pop has
        // run by then.
        maskGeometry_[index] = {first, count};
    }

    // `open` must not be empty. Level and clip are worked out as in Push, leaving out the mask
    // itself, so the index is removed only after they have been used.
    void Pop(std::vector<MaskInfo>& masks, std::vector<int>& open) {
        int index = open.back();
        const MaskInfo& info = masks[static_cast<size_t>(index)];
        if (info.stencil) {
            int level = StencilLevel(masks, open, open.size() - 1);
            std::vector<int> above(open.begin(), open.end() - 1);
            auto clip = Scissor(masks, above);
            auto [first, count] = maskGeometry_[index];
            out.PopMask(info.graphic->materialForRendering(), info.graphic->mainTexture(), first, count, level,
                        clip.has_value(), clip.value_or(Rect{}));
        }
        open.pop_back();
    }

    void DrawItem(const UiItem& item) {
        if (clip_ && (clip_->width <= 0 || clip_->height <= 0)) return;
        vh.Clear();
        // The raster scale is set outside the graphic, so it is put back to 1 right after the
        // build and does not leak into other meshes. The larger axis counts: scale 2 by 1.5 sets
        // 2.
        SetTextRasterScale(std::max(std::abs(item.xform.scale.x), std::abs(item.xform.scale.y)));
        item.graphic->BuildMesh(vh);
        SetTextRasterScale(1);
        // Tested before AppendUi, so a rejected graphic leaves no stray vertices in the list.
        if (vh.indices().empty() || !IndicesInRange()) return;
        uint32_t first = AppendUi(item.xform, item.alpha);
        out.Draw(item.graphic->materialForRendering(), item.graphic->mainTexture(), vh.indices().data(),
                 vh.indices().size(), first, level_, clip_.has_value(), clip_.value_or(Rect{}),
                 item.graphic->name());
    }

    std::unordered_map<int, std::pair<uint32_t, uint32_t>> maskGeometry_;
    std::optional<Rect> clip_;  // of the masks open
    int level_ = 0;
    Mesh particleMesh_{"particles"};
    Camera* mainCamera = nullptr;  // the screen pass's: the lowest enabled camera without a target
};

void DrawListBuilder::Build(Engine& engine, const BuildOptions& options, DrawList& out) {
    InstallTextMeshes();
    // Clear does not touch the size, so it is set anew for each frame.
    out.Clear();
    out.width = options.width;
    out.height = options.height;
    // The cameras that draw into textures go first, so that the screen's draws sample this frame's pictures.
    Camera* mainCamera = nullptr;  // as Camera::Main, from the one walk over the scene
    for (Camera* camera : Camera::AllCameras(engine)) {
        const std::shared_ptr<Texture>& texture = camera->targetTexture;
        // The first camera without a texture in AllCameras order becomes the main one; World uses
        // its view when the options give none.
        if (!texture && !mainCamera) mainCamera = camera;
        if (!texture || !texture->isRenderTexture()) continue;
        // A copy, so the screen's pass keeps its own size. It is declared before `impl`, which
        // refers to it, and so outlives it.
        BuildOptions pass = options;
        pass.width = texture->width();
        pass.height = texture->height();
        // The target has to be set before the clear, which applies to the current target.
        out.SetTarget(texture);
        out.ClearTarget(camera->backgroundColor);
        Impl impl{pass, camera, out, {}, {}, {}, {}, 0};
        impl.Ui(engine);
    }
    out.SetTarget(0);
    out.ClearTarget(options.clearColor);
    Impl impl{options, nullptr, out, {}, {}, {}, {}, 0};
    impl.mainCamera = mainCamera;
    // The world goes in before the canvases, which puts the UI on top.
    impl.World(engine);
    impl.Ui(engine);
}

}  // namespace cove::render
