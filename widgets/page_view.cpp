#include "widgets/page_view.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/layout_group.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"

namespace cove {

COVE_REGISTER_COMPONENT(PageView) {
    type.Field("smooting", &PageView::smooting).Field("sensitivity", &PageView::sensitivity);
}

namespace {
// Frame times add up in floating point: a glide of 0.25 s over 30 frames of
// 1/120 s must count as over.
constexpr double kGlideDone = 1 - 1e-6;
}  // namespace

void PageView::CreatePageView(int num) {
    if (OnUpdatePageViewCell)
        for (int i = 0; i < num; ++i) OnUpdatePageViewCell(i);
    maxPage_ = std::max(num, 0);
    rect_ = GetComponent<ScrollRect>();
    posList_.clear();
    ScrollRect* scroll = rect_.Get();
    RectTransform* content = scroll ? scroll->content.Get() : nullptr;
    stopMove_ = true;
    isDrag_ = false;
    if (!content) return;
    LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    auto* own = GetComponent<RectTransform>();
    float view = own ? own->width() : 0;
    float width = content->width();
    posList_.push_back(0);
    // Content no wider than the viewport is a single page: no page k to
    // divide out, and no second page to turn to.
    if (width - view > 1e-3f && view > 0) {
        for (int k = 1; k <= maxPage_ - 2; ++k)
            posList_.push_back(view * static_cast<float>(k) / (width - view));
        if (maxPage_ >= 2) posList_.push_back(1);
    }
    currentPageIndex_ = ClampPage(currentPageIndex_);
}

int PageView::ClampPage(int index) const {
    return std::clamp(index, 0, static_cast<int>(posList_.size()) - 1);
}

float PageView::Position() const {
    ScrollRect* scroll = rect_.Get();
    return scroll ? scroll->horizontalNormalizedPosition() : 0;
}

void PageView::SetPageIndex(int index) {
    if (index == currentPageIndex_) return;
    currentPageIndex_ = index;
    if (!OnPageChanged) return;
    ScrollRect* scroll = rect_.Get();
    RectTransform* content = scroll ? scroll->content.Get() : nullptr;
    Node* page = content && index < static_cast<int>(content->node()->ChildCount())
                     ? content->node()->Child(static_cast<size_t>(index))
                     : nullptr;
    OnPageChanged(index, page);
}

void PageView::StartGlide(int index) {
    isDrag_ = false;
    startTime_ = 0;
    targethorizontal_ = posList_[static_cast<size_t>(index)];
    stopMove_ = false;
    // The container's own inertia would carry the content past the page.
    if (ScrollRect* scroll = rect_.Get()) scroll->StopMovement();
}

void PageView::pageTo(int targetPage, bool isPlayAnimation) {
    if (posList_.empty() || !rect_.Get()) return;
    int index = ClampPage(targetPage);
    SetPageIndex(index);
    if (isPlayAnimation) {
        StartGlide(index);
        return;
    }
    // A glide still running would carry the view off the page again.
    stopMove_ = true;
    rect_.Get()->StopMovement();
    rect_.Get()->SetHorizontalNormalizedPosition(posList_[static_cast<size_t>(index)]);
}

void PageView::OnBeginDrag(const PointerEvent&) {
    if (posList_.empty() || !rect_.Get()) return;
    isDrag_ = true;
    startDragHorizontal_ = Position();
}

void PageView::OnEndDrag(const PointerEvent&) {
    if (posList_.empty() || !rect_.Get() || !isDrag_) return;
    float x = Position();
    float moved = x - startDragHorizontal_;
    float p = std::clamp(x + moved * sensitivity, 0.0f, 1.0f);
    int index = 0;
    for (size_t i = 1; i < posList_.size(); ++i)
        if (std::fabs(posList_[i] - p) < std::fabs(posList_[static_cast<size_t>(index)] - p))
            index = static_cast<int>(i);
    if (index == currentPageIndex_) {
        // Short of another page: still one page on, the way the finger went;
        // a drag that went nowhere goes by where the view stands.
        bool back = moved != 0 ? moved < 0 : posList_[static_cast<size_t>(index)] - x > 0;
        index = ClampPage(back ? index - 1 : index + 1);
    }
    SetPageIndex(index);
    StartGlide(index);
}

void PageView::Update() {
    ScrollRect* scroll = rect_.Get();
    if (isDrag_ || stopMove_ || !scroll) return;
    Engine* engine = node()->engine();
    startTime_ += engine ? engine->Time().deltaTime : 0;
    double t = startTime_ * smooting;
    float x = Position();
    float f = static_cast<float>(std::clamp(t, 0.0, 1.0));
    if (t >= kGlideDone) f = 1;
    scroll->SetHorizontalNormalizedPosition(x + (targethorizontal_ - x) * f);
    if (t >= kGlideDone) stopMove_ = true;
}

}  // namespace cove
