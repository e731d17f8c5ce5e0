/*
 * Keeps the highlight cells on the grid canvas in step with the list a script hands over. SetGrids
 * works out which cells are no longer wanted and passes every change to DoShowHide, which creates,
 * moves, fades in or fades out one cell. Cells are found by name, so the canvas's children are
 * themselves the record of what is shown. Only running fade-outs are kept apart, in fadingOut_,
 * and a finished fade destroys its cell only if it is still the one recorded there.
 */
#include "widgets/tutorial_block.h"

#include <charconv>

#include "engine/engine.h"
#include "engine/node.h"
#include "engine/tween.h"

namespace cove {

// The sprite and the render texture are not registered themselves; Awake makes them from the path
// and the size given here.
COVE_REGISTER_COMPONENT(TutorialBlock) {
    type.Field("m_Camera", &TutorialBlock::m_Camera)
        .Field("m_Canvas", &TutorialBlock::m_Canvas)
        .Field("m_SpGridPath", &TutorialBlock::m_SpGridPath)
        .Field("m_SpRender", &TutorialBlock::m_SpRender)
        .Field("m_RenderTextureSize", &TutorialBlock::m_RenderTextureSize);
}

namespace {

// A cell's id from its name; 0 when the name is not a whole number.
int IdOfName(const std::string& name) {
    int id = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
    // A child with a name such as "frame" counts as id 0. When 0 is unwanted, the hide looks for a
    // cell named "0", so that child itself stays.
    return ec == std::errc() && end == name.data() + name.size() ? id : 0;
}

}  // namespace

void TutorialBlock::Awake() {
    if (!m_SpGrid && !m_SpGridPath.empty()) m_SpGrid = ResolveSprite(m_SpGridPath, *node());
    const int w = static_cast<int>(m_RenderTextureSize.x), h = static_cast<int>(m_RenderTextureSize.y);
    if (!m_RenderTexture && w > 0 && h > 0)
        m_RenderTexture = Texture::CreateRenderTexture("TutorialMask", w, h);
}

// Without a camera the canvas keeps its render mode and stays on the screen.
void TutorialBlock::Start() {
    Camera* camera = m_Camera.Get();
    if (!camera) return;
    camera->targetTexture = m_RenderTexture;
    // The grid canvas is the camera's to draw, into the texture, unless a template tied it already.
    if (Canvas* canvas = m_Canvas.Get(); canvas && canvas->renderMode == Canvas::ScreenSpaceOverlay) {
        canvas->renderMode = Canvas::ScreenSpaceCamera;
        canvas->worldCamera = camera;
    }
}

Node* TutorialBlock::Cell(int id) const {
    Canvas* canvas = m_Canvas.Get();
    return canvas ? canvas->node()->FindChild(std::to_string(id)) : nullptr;
}

Node* TutorialBlock::CreateCell(int id) {
    Canvas* canvas = m_Canvas.Get();
    Engine* engine = node()->engine();
    if (!canvas || !engine) return nullptr;
    Node* cell = engine->CreateNode(std::to_string(id), canvas->node());
    cell->AddComponent<RectTransform>();
    cell->SetLocalScale({1, 1, 1});
    auto* image = cell->AddComponent<Image>();
    image->sprite = m_SpGrid;
    image->raycastTarget = false;
    image->SetNativeSize();
    // Alpha starts at 0 before the fade to 1 begins, so a new cell does not flash up at full
    // strength.
    image->color = {1, 1, 1, 0};
    Tweens::Fade(image, 1, kFadeSeconds);
    return cell;
}

void TutorialBlock::SetGrids(const std::optional<std::vector<std::vector<float>>>& list) {
    Canvas* canvas = m_Canvas.Get();
    if (!canvas) return;
    Engine* engine = node()->engine();
    if (!list) {
        // The pointers are copied first because destroying a cell changes the child list being
        // walked.
        std::vector<Node*> cells;
        for (const auto& child : canvas->node()->Children()) cells.push_back(child.get());
        for (Node* cell : cells) {
            fadingOut_.erase(cell);
            if (engine) engine->DestroyImmediate(cell);
        }
        return;
    }
    if (list->empty()) return;
    auto entryId = [](const std::vector<float>& e) { return e.empty() ? 0 : static_cast<int>(e[0]); };
    // Ids are collected before any cell is hidden, so the children are not walked while they may
    // change.
    std::vector<int> unwanted;
    for (const auto& child : canvas->node()->Children()) {
        int id = IdOfName(child->name());
        bool wanted = false;
        for (const auto& entry : *list) wanted = wanted || entryId(entry) == id;
        if (!wanted) unwanted.push_back(id);
    }
    for (int id : unwanted) DoShowHide(id, true, 0, 0);
    for (const auto& entry : *list) {
        // Missing values read as 0: [5] hides cell 5, [5, 1] shows it at (0, 0), and [5, 0.9]
        // hides it because 0.9 truncates to 0.
        auto at = [&](size_t i) { return i < entry.size() ? entry[i] : 0.0f; };
        DoShowHide(entryId(entry), static_cast<int>(at(1)) == 0, at(2), at(3));
    }
}

bool TutorialBlock::FadingOut(const Node* cell) {
    auto it = fadingOut_.find(cell);
    if (it == fadingOut_.end()) return false;
    // The key is a bare address that a later node may reuse; the reference tells whether the entry
    // still means this cell.
    if (it->second.cell.Get() == cell) return true;
    fadingOut_.erase(it);
    return false;
}

void TutorialBlock::DoShowHide(int id, bool isHide, float x, float y) {
    Node* cell = Cell(id);
    if (isHide) {
        auto* image = cell ? cell->GetComponent<Image>() : nullptr;
        // A repeated hide leaves the running fade-out alone instead of starting its time again.
        if (!image || FadingOut(cell)) return;
        // A fade-in may still be running and would pull the alpha the other way.
        Tweens::Kill(image);
        auto fade = Tweens::Fade(image, 0, kFadeSeconds);
        fadingOut_[cell] = {Ref<Node>(cell), fade};
        Ref<Node> target(cell);
        Ref<TutorialBlock> owner(this);
        // Held weakly because the tween owns this callback; a shared pointer to itself would keep
        // it alive for good.
        std::weak_ptr<Tween> self = fade;
        fade->OnComplete([owner, target, self] {
            TutorialBlock* block = owner.Get();
            Node* n = target.Get();
            if (!block || !n) return;
            auto it = block->fadingOut_.find(n);
            if (it == block->fadingOut_.end() || it->second.fade != self.lock()) return;  // shown again since
            block->fadingOut_.erase(it);
            if (Engine* engine = n->engine()) engine->Destroy(n);
        });
        return;
    }
    if (!cell) {
        cell = CreateCell(id);
        if (!cell) return;
    } else if (FadingOut(cell)) {
        // With the entry gone, a late completion of the old fade finds nothing recorded and leaves
        // the cell alive.
        fadingOut_.erase(cell);
        if (auto* image = cell->GetComponent<Image>()) {
            Tweens::Kill(image);
            Tweens::Fade(image, 1, kFadeSeconds);
        }
    }
    // The UI lays cells out by their anchored position; the node's own position follows it.
    if (auto* rt = cell->GetComponent<RectTransform>()) rt->anchoredPosition = {x, y};
    // A cell that is already shown or still fading in is only moved; its alpha is not restarted.
    cell->SetLocalPosition({x, y, 0});
}

}  // namespace cove
