/*
 * Lays items out along a parabola, keeps the one nearest the centre line in nowItem and scrolls a
 * chosen item to that line. Start measures the view, makes the items, then listens to the scroll
 * rect and begins the first move. From then on each scroll change runs UpdateItemAllPos(false),
 * which bends, scales and selects anew. Clicks and drag ends both lead to MoveToTargetItem, whose
 * tween moves the content; isScrollAnim keeps a second move from starting while one runs.
 */
#include "widgets/curve_scroll_view.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "base/format.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/scroll_rect.h"
#include "engine/tween.h"
#include "engine/ui.h"
#include "script/control_expand.h"

namespace cove {

COVE_REGISTER_COMPONENT(CurveScrollView) {
    type.Field("itemGoRes", &CurveScrollView::itemGoRes)
        .Field("selectTrans", &CurveScrollView::selectTrans)
        .Field("scrollRect", &CurveScrollView::scrollRect)
        .Field("spacing", &CurveScrollView::spacing)
        .Field("parabolaP", &CurveScrollView::parabolaP)
        .Field("isScale", &CurveScrollView::isScale);
}

namespace {
// The item the list opens on, as the scenes expect.
constexpr int kFirstItem = 10;
constexpr double kSnapDelay = 0.1;
}  // namespace

float CurveScrollView::GetMoveTime(MoveItemType moveType) {
    switch (moveType) {
        case MoveItemType::InitMove:
            return 0.01f;
        case MoveItemType::ScrollMove:
            return 0.05f;
        case MoveItemType::ClickMove:
            return 0.2f;
    }
    return 0;
}

RectTransform* CurveScrollView::Content() const {
    ScrollRect* scroll = scrollRect.Get();
    return scroll ? scroll->content.Get() : nullptr;
}

void CurveScrollView::InitCurveData() {
    RectTransform* content = Content();
    Node* templ = itemGoRes.Get();
    auto* itemRect = templ ? templ->GetComponent<RectTransform>() : nullptr;
    itemHeight = itemRect ? itemRect->height() : 0;
    ScrollRect* scroll = scrollRect.Get();
    RectTransform* view = scroll ? scroll->viewport.Get() : nullptr;
    // A scroll rect without a viewport is measured by its own rectangle.
    if (!view && scroll) view = scroll->GetComponent<RectTransform>();
    scrollViewRect = view ? view->rect() : Rect{};
    float w = scrollViewRect.width, h = scrollViewRect.height;
    // The margin above the first and below the last item lets both reach the centre line. With a
    // view 500 high, items of 100, a spacing of 120 and 10 items, the margin is 200, the content
    // 400 + 100 + 1080 = 1580 high, and startY and originPos.y are both 540.
    float margin = h * 0.5f - itemHeight * 0.5f;
    float contentHeight =
        2 * margin + itemHeight + static_cast<float>(spacing) * static_cast<float>(maxCount - 1);
    if (content) content->SetSizeWithCurrentAnchors(1, contentHeight);
    startY = (contentHeight - 2 * margin - itemHeight) * 0.5f;
    float frameWidth = selectTrans.Alive() ? selectTrans.Get()->width() : 0;
    originPos = {(w - frameWidth) * 0.5f, (contentHeight - h) * 0.5f};
}

void CurveScrollView::PlaceItem(Node& item, int i, float& best) {
    auto* rect = item.GetComponent<RectTransform>();
    RectTransform* content = Content();
    if (!rect || !content) return;
    float y = rect->anchoredPosition.y;
    // The item's height on the view is its place in the content plus the content's scroll offset.
    // Only x is changed below, so this pass can run again on each scroll change without drift.
    float c = y + content->anchoredPosition.y;
    float fromCentre = c - originPos.y;
    // A parabola with its vertex on the centre line, opening to the left; no bend without a parameter.
    float bend = parabolaP != 0 ? fromCentre * fromCentre / (2 * parabolaP) : 0;
    // With a parabolaP of 500, an item 100 away from the centre line moves 100 * 100 / 1000 = 10
    // to the left.
    rect->anchoredPosition = {originPos.x - bend, y};
    float d = std::fabs(fromCentre);
    // `best` is carried through the whole pass, so a nearer item replaces the one before, and at
    // equal distance the earlier one stays. If no item is near enough, nowItem keeps its old
    // value.
    if (d < best) {
        nowItem = &item;
        best = d;
    }
    if (isScale) {
        // One spacing away gives a scale of 0.9; from five spacings on it stays at 0.5.
        float s = spacing > 0 ? std::clamp(1 - d / (10.0f * static_cast<float>(spacing)), 0.5f, 1.0f) : 1.0f;
        item.SetLocalScale({s, s, s});
    }
    (void)i;
}

void CurveScrollView::UpdateItemAllPos(bool isInit) {
    RectTransform* content = Content();
    Engine* engine = node()->engine();
    if (!content || !engine) return;
    Node* contentNode = content->node();
    // Within half a spacing of the centre line; the nearest item when the items share one place.
    float best = spacing > 0 ? static_cast<float>(spacing) * 0.5f : std::numeric_limits<float>::infinity();
    Ref<CurveScrollView> self(this);
    for (int i = 0; i < maxCount; ++i) {
        Node* item = nullptr;
        if (isInit) {
            Node* templ = itemGoRes.Get();
            if (!templ) {
                LogMan::Error("###### CurveScrollView: no item template (itemGoRes)");
                return;
            }
            item = engine->Instantiate(*templ, contentNode, false);
            // A template kept inactive in the scene still gives visible items.
            item->SetActive(true);
            Ref<Node> made(item);
            item->SetLocalScale({1, 1, 1});
            item->SetName(std::to_string(i + 1));
            // The script function may destroy the view or the new item, so both are checked before
            // either is used again.
            if (UpdateCurveItem) UpdateCurveItem(i, item);
            if (!self.Alive() || !made.Alive()) return;
            // PlaceItem reads this height, so it has to be set first. With startY 540 and spacing
            // 120, item 3 lies at 300 and is centred when the content stands at 240.
            if (auto* rect = item->GetComponent<RectTransform>())
                rect->anchoredPosition = {0, startY - static_cast<float>(i) * static_cast<float>(spacing)};
            if (auto* button = item->GetComponentInChildren<Button>(true)) {
                Node* buttonNode = button->node();
                auto* expand = buttonNode->GetComponent<ControlExpand>();
                if (!expand) expand = buttonNode->AddComponent<ControlExpand>();
                // The click listener reads the number from the button when the click comes, so a
                // later change of ParamInt changes where the click leads.
                expand->ParamInt = i + 1;
                Ref<ControlExpand> param(expand);
                button->onClick.AddListener([self, param] {
                    if (CurveScrollView* view = self.Get(); view && param.Alive())
                        view->MoveToTargetItem(param.Get()->ParamInt, MoveItemType::ClickMove);
                });
            }
        } else {
            // The items already exist here. With fewer children than maxCount the pass simply ends
            // early.
            if (static_cast<size_t>(i) >= contentNode->ChildCount()) break;
            item = contentNode->Child(static_cast<size_t>(i));
            // The name is more than a label: SnapAfterDrag reads the item number from it, so it is
            // set anew from the child's position.
            item->SetName(std::to_string(i + 1));
        }
        PlaceItem(*item, i, best);
    }
}

void CurveScrollView::Start() {
    InitCurveData();
    UpdateItemAllPos(true);
    // UpdateCurveItem may have destroyed this component during the pass above.
    if (Destroyed()) return;
    if (ScrollRect* scroll = scrollRect.Get()) {
        Ref<CurveScrollView> self(this);
        valueListener_ = scroll->onValueChanged.AddListener([self](Vec2) {
            if (CurveScrollView* view = self.Get()) view->UpdateItemAllPos(false);
        });
    }
    // This comes last because MoveToTargetItem needs the items as children and a nowItem chosen by
    // the layout pass.
    if (maxCount > 0) MoveToTargetItem(std::min(kFirstItem, maxCount), MoveItemType::InitMove);
}

void CurveScrollView::OnDestroy() {
    // The scroll rect and the tween can outlive this component, so the listener is removed and a
    // running move stopped.
    if (ScrollRect* scroll = scrollRect.Get(); scroll && valueListener_)
        scroll->onValueChanged.RemoveListener(valueListener_);
    if (move_) move_->Kill();
}

void CurveScrollView::MoveToTargetItem(int index, MoveItemType moveType) {
    RectTransform* content = Content();
    if (!content) return;
    Node* contentNode = content->node();
    if (index < 1 || index > maxCount || static_cast<size_t>(index) > contentNode->ChildCount()) {
        LogMan::Warning(
            Format("###### CurveScrollView.MoveToTargetItem: no item {0} (1 .. {1})", index,
                   std::min<size_t>(static_cast<size_t>(std::max(maxCount, 0)), contentNode->ChildCount())));
        return;
    }
    // A move whose tween was killed elsewhere never completes: it no longer counts as running.
    if (isScrollAnim && !(move_ && move_->IsActive())) isScrollAnim = false;
    // A request during a running move is dropped, not queued.
    if (!nowItem.Alive() || isScrollAnim) return;
    nowItem = contentNode->Child(static_cast<size_t>(index - 1));
    // Inertia or an older tween would write the content's position against the new move. Tweens
    // are killed by target, and both the node and its rect may be one.
    if (ScrollRect* scroll = scrollRect.Get()) scroll->StopMovement();
    Tweens::Kill(contentNode);
    Tweens::Kill(content);
    isScrollAnim = true;
    Ref<RectTransform> target(content);
    Ref<CurveScrollView> self(this);
    // The end value is one spacing for each item before the target: item 3 with a spacing of 120
    // needs 240. Callbacks hold refs, as content and view may die before the tween ends.
    move_ = Tweens::To(
        Ref<Object>(content), [target] { return target.Alive() ? target.Get()->anchoredPosition.y : 0.0f; },
        [target](float v) {
            if (RectTransform* r = target.Get()) r->anchoredPosition = {0, v};
        },
        static_cast<float>(spacing) * static_cast<float>(index - 1), GetMoveTime(moveType));
    // Without a tween no completion will come to clear the flag.
    if (!move_) {
        isScrollAnim = false;
        return;
    }
    move_->OnComplete([self, index, moveType] {
        CurveScrollView* view = self.Get();
        if (!view) return;
        // Cleared before the script hears of the move, so that SelectCurveItem can start the next
        // one at once.
        view->isScrollAnim = false;
        if (view->SelectCurveItem) view->SelectCurveItem(index);
        // SelectCurveItem may have destroyed the view.
        if (!self.Alive()) return;
        if (moveType == MoveItemType::InitMove) view->UpdateItemAllPos(false);
    });
}

void CurveScrollView::OnEndDrag(const PointerEvent&) {
    // A new drag that ends within the delay replaces the pending snap, so one snap at most is
    // waiting.
    if (scrollEndCoroutine) StopTask(scrollEndCoroutine);
    scrollEndCoroutine = StartTask(SnapAfterDrag());
}

Task CurveScrollView::SnapAfterDrag() {
    co_await WaitSeconds{kSnapDelay};
    // The task is no longer pending, so a later OnEndDrag must not try to stop it.
    scrollEndCoroutine = 0;
    // Read only after the wait: the inertia of the drag may have brought another item to the
    // centre by now.
    Node* item = nowItem.Get();
    if (!item) co_return;
    const std::string& name = item->name();
    int number = 0;
    auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole name has to be a number: "3" leads to item 3, while "3b" or "Item3" is reported
    // and the list stays where it is.
    if (ec != std::errc() || end != name.data() + name.size()) {
        LogMan::Error("###### CurveScrollView: the selected item was renamed to '" + name + "'");
        co_return;
    }
    MoveToTargetItem(number, MoveItemType::ScrollMove);
}

}  // namespace cove
