#pragma once
// A pager over a horizontal scroll container: the pages are children of
// the content, one viewport wide each. A drag turns at least one page in its
// direction (a strong one, projected by `sensitivity`, can skip further) and
// the view glides to the chosen page, landing on it 1 / smooting seconds
// later whatever the frame rate. Scripts turn pages in code, with or
// without the glide, and hear of every change through OnPageChanged.
//
// Until CreatePageView has found the scroll container there are no pages
// and every operation does nothing. A second CreatePageView replaces the
// pages. Content no wider than the viewport is one page.
#include <functional>
#include <vector>

#include "engine/component.h"
#include "engine/event_system.h"
#include "engine/reflection.h"

namespace cove {

class Node;
class ScrollRect;

class PageView : public Component, public DragHandler {
    COVE_COMPONENT(PageView)
public:
    // Glide speed: the glide lasts 1 / smooting seconds. (Spelled as the
    // scenes and scripts name it.)
    float smooting = 4;
    // How far the end of a drag is projected forward.
    float sensitivity = 0;
    // (page index, page node) when the current page changes.
    std::function<void(int index, Node* page)> OnPageChanged;
    // (page index) once per page while CreatePageView builds the pages.
    std::function<void(int index)> OnUpdatePageViewCell;

    void CreatePageView(int num);
    void pageTo(int targetPage, bool isPlayAnimation);
    void pageToLast(bool isPlayAnimation) { pageTo(currentPageIndex_ - 1, isPlayAnimation); }
    void pageToNext(bool isPlayAnimation) { pageTo(currentPageIndex_ + 1, isPlayAnimation); }
    int GetPageIndex() const { return currentPageIndex_; }

    // The normalised horizontal position of each page.
    const std::vector<float>& posList() const { return posList_; }
    int maxPage() const { return maxPage_; }
    bool Gliding() const { return !stopMove_; }
    float TargetPosition() const { return targethorizontal_; }

    void OnBeginDrag(const PointerEvent& e) override;
    void OnDrag(const PointerEvent&) override {}
    void OnEndDrag(const PointerEvent& e) override;

protected:
    void Update() override;

private:
    void SetPageIndex(int index);
    void StartGlide(int index);
    int ClampPage(int index) const;
    // The horizontal normalised position of the container; 0 without one.
    float Position() const;

    Ref<ScrollRect> rect_;
    float targethorizontal_ = 0;
    bool isDrag_ = false;
    std::vector<float> posList_;
    int currentPageIndex_ = 0;
    bool stopMove_ = true;
    double startTime_ = 0;
    int maxPage_ = 0;
    float startDragHorizontal_ = 0;
};

}  // namespace cove
