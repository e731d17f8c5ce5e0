#include "engine/layout_group.h"

#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "engine/layout_element.h"
#include "engine/scroll_rect.h"
#include "engine/ui.h"

namespace cove {

namespace {

Vec4 PaddingAsVec4(const RectOffset& p) {
    return {p.left, p.right, p.top, p.bottom};
}

}  // namespace

COVE_REGISTER_COMPONENT(LayoutGroup) {
    // padding as (left, right, top, bottom)
    type.Property<Vec4>(
            "padding", [](const LayoutGroup& g) { return PaddingAsVec4(g.padding); },
            [](LayoutGroup& g, Vec4 v) {
                g.padding = {v.x, v.y, v.z, v.w};
            })
        .Field("spacing", &LayoutGroup::spacing)
        .Field("childAlignment", &LayoutGroup::childAlignment)
        .Field("childControlWidth", &LayoutGroup::childControlWidth)
        .Field("childControlHeight", &LayoutGroup::childControlHeight)
        .Field("childForceExpandWidth", &LayoutGroup::childForceExpandWidth)
        .Field("childForceExpandHeight", &LayoutGroup::childForceExpandHeight);
}

COVE_REGISTER_COMPONENT(VerticalLayoutGroup) {
    type.Base<LayoutGroup>();
}

COVE_REGISTER_COMPONENT(HorizontalLayoutGroup) {
    type.Base<LayoutGroup>();
}

void RegisterScrollingUiComponents() {
    RegisterComponentTypes<LayoutElement, LayoutGroup, VerticalLayoutGroup, HorizontalLayoutGroup, ScrollRect>();
}

// ---------------------------------------------------------------- sizes

namespace {

const LayoutElement* ElementOf(const Node& node) {
    for (auto* e : node.GetComponents<LayoutElement>())
        if (e->enabled()) return e;
    return nullptr;
}

const LayoutGroup* GroupOf(const Node& node) {
    for (auto* g : node.GetComponents<LayoutGroup>())
        if (g->enabled()) return g;
    return nullptr;
}

float StartPadding(const RectOffset& p, int axis) {
    return axis == 0 ? p.left : p.top;
}
float PaddingTotal(const RectOffset& p, int axis) {
    return axis == 0 ? p.left + p.right : p.top + p.bottom;
}

// How far along the free space an alignment puts the children: 0 at the
// left (top), 1 at the right (bottom).
float AlignmentFraction(int alignment, int axis) {
    int column = alignment % 3, row = alignment / 3;
    return 0.5f * static_cast<float>(axis == 0 ? column : row);
}

bool Controls(const LayoutGroup& g, int axis) {
    return axis == 0 ? g.childControlWidth : g.childControlHeight;
}
bool ForcesExpand(const LayoutGroup& g, int axis) {
    return axis == 0 ? g.childForceExpandWidth : g.childForceExpandHeight;
}

std::vector<RectTransform*> LayoutChildren(const Node& node) {
    std::vector<RectTransform*> out;
    for (auto& child : node.Children())
        if (LayoutUtility::TakesPart(*child)) out.push_back(child->GetComponent<RectTransform>());
    return out;
}

// A child's sizes as its group counts them: its own size when the group
// does not control that axis.
LayoutSizes ChildSizes(const LayoutGroup& g, const RectTransform& child, int axis) {
    if (Controls(g, axis)) return LayoutUtility::Sizes(child, axis);
    float size = axis == 0 ? child.width() : child.height();
    return {size, size, 0};
}

// Places a child's rectangle at `pos` from the parent's left (top) edge.
void PlaceChild(RectTransform& child, int axis, float pos, float size, bool setSize) {
    if (!setSize) size = axis == 0 ? child.width() : child.height();
    if (axis == 0) {
        child.anchorMin.x = child.anchorMax.x = 0;
        child.sizeDelta.x = size;
        child.anchoredPosition.x = pos + size * child.pivot.x;
    } else {
        child.anchorMin.y = child.anchorMax.y = 1;
        child.sizeDelta.y = size;
        child.anchoredPosition.y = -pos - size * (1 - child.pivot.y);
    }
}

}  // namespace

bool LayoutUtility::TakesPart(const Node& node) {
    if (!node.activeSelf() || node.PendingDestroyFlag() || !node.GetComponent<RectTransform>()) return false;
    const LayoutElement* e = ElementOf(node);
    return !(e && e->ignoreLayout);
}

LayoutSizes LayoutUtility::Sizes(const RectTransform& rect, int axis) {
    const Node& node = *rect.node();
    const LayoutElement* e = ElementOf(node);
    const LayoutGroup* g = GroupOf(node);
    LayoutSizes s;
    if (e && e->Min(axis) >= 0)
        s.min = e->Min(axis);
    else if (g)
        s.min = g->MinSize(axis);
    if (e && e->Preferred(axis) >= 0)
        s.preferred = e->Preferred(axis);
    else if (g)
        s.preferred = g->PreferredSize(axis);
    s.preferred = std::max(s.preferred, s.min);
    if (e && e->Flexible(axis) >= 0) s.flexible = e->Flexible(axis);
    return s;
}

float LayoutGroup::TotalSize(int axis, bool preferred) const {
    float total = 0;
    int count = 0;
    for (RectTransform* child : LayoutChildren(*node())) {
        LayoutSizes s = ChildSizes(*this, *child, axis);
        float size = preferred ? s.preferred : s.min;
        total = axis == StackAxis() ? total + size : std::max(total, size);
        ++count;
    }
    if (axis == StackAxis() && count > 1) total += spacing * static_cast<float>(count - 1);
    return total + PaddingTotal(padding, axis);
}

float LayoutGroup::MinSize(int axis) const {
    return TotalSize(axis, false);
}

float LayoutGroup::PreferredSize(int axis) const {
    return TotalSize(axis, true);
}

// ---------------------------------------------------------------- placing

void LayoutGroup::LayoutAlong(int axis) {
    auto* own = GetComponent<RectTransform>();
    std::vector<RectTransform*> children = LayoutChildren(*node());
    if (!own || children.empty()) return;
    float inner = (axis == 0 ? own->width() : own->height()) - PaddingTotal(padding, axis);
    float gaps = spacing * static_cast<float>(children.size() - 1);
    bool control = Controls(*this, axis);
    std::vector<LayoutSizes> sizes;
    float minSum = 0, prefSum = 0, flexSum = 0;
    for (RectTransform* child : children) {
        LayoutSizes s = ChildSizes(*this, *child, axis);
        if (control && ForcesExpand(*this, axis)) s.flexible = std::max(s.flexible, 1.0f);
        minSum += s.min;
        prefSum += s.preferred;
        flexSum += s.flexible;
        sizes.push_back(s);
    }
    float room = inner - gaps;
    // Short of room: each child shrinks the same fraction of the way from
    // its preferred length towards its minimum. Room to spare: the flexible
    // children share it by weight.
    float shrink = 0;
    if (control && room < prefSum && prefSum > minSum)
        shrink = std::clamp((prefSum - room) / (prefSum - minSum), 0.0f, 1.0f);
    float extra = control && flexSum > 0 && room > prefSum ? room - prefSum : 0;
    float used = gaps;
    std::vector<float> lengths;
    for (const LayoutSizes& s : sizes) {
        float length = s.preferred - (s.preferred - s.min) * shrink;
        if (extra > 0) length += extra * s.flexible / flexSum;
        lengths.push_back(length);
        used += length;
    }
    float pos =
        StartPadding(padding, axis) + std::max(0.0f, inner - used) * AlignmentFraction(childAlignment, axis);
    for (size_t i = 0; i < children.size(); ++i) {
        PlaceChild(*children[i], axis, pos, lengths[i], control);
        pos += lengths[i] + spacing;
    }
}

void LayoutGroup::LayoutAcross(int axis) {
    auto* own = GetComponent<RectTransform>();
    if (!own) return;
    float inner = (axis == 0 ? own->width() : own->height()) - PaddingTotal(padding, axis);
    bool control = Controls(*this, axis);
    for (RectTransform* child : LayoutChildren(*node())) {
        LayoutSizes s = ChildSizes(*this, *child, axis);
        bool expands = s.flexible > 0 || ForcesExpand(*this, axis);
        float size = expands ? std::max(s.min, inner) : std::max(s.min, std::min(s.preferred, inner));
        if (!control) size = axis == 0 ? child->width() : child->height();
        float pos = StartPadding(padding, axis) + (inner - size) * AlignmentFraction(childAlignment, axis);
        PlaceChild(*child, axis, pos, size, control);
    }
}

void LayoutGroup::SetLayout() {
    int along = StackAxis();
    LayoutAlong(along);
    LayoutAcross(1 - along);
}

void LayoutGroup::OnEnable() {
    LayoutRebuilder::MarkForRebuild(this);
}

void LayoutGroup::LateUpdate() {
    LayoutRebuilder::MarkForRebuild(this);
}

// ---------------------------------------------------------------- rebuilding

namespace {

void LayoutTree(Node& node) {
    if (!node.activeSelf()) return;
    for (auto* g : node.GetComponents<LayoutGroup>())
        if (g->enabled()) {
            g->SetLayout();
            break;
        }
    for (auto& child : node.Children()) LayoutTree(*child);
}

bool AncestorRebuildPending(const Node& node) {
    for (const Node* n = node.parent(); n; n = n->parent())
        for (auto* g : n->GetComponents<LayoutGroup>())
            if (g->enabled() && g->IsActiveAndEnabled() && LayoutRebuilder::Pending(g)) return true;
    return false;
}

}  // namespace

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (rect && rect->node()) LayoutTree(*rect->node());
}

bool LayoutRebuilder::Pending(const LayoutGroup* group) {
    return group->rebuildScheduled_;
}

void LayoutRebuilder::MarkForRebuild(LayoutGroup* group) {
    Engine* engine = group && group->node() ? group->node()->engine() : nullptr;
    if (!engine || group->rebuildScheduled_) return;
    group->rebuildScheduled_ = true;
    engine->AtEndOfFrame([ref = Ref<LayoutGroup>(group)] {
        LayoutGroup* g = ref.Get();
        if (!g) return;
        g->rebuildScheduled_ = false;
        // An outer group still to come lays this one out after itself.
        if (!g->IsActiveAndEnabled() || AncestorRebuildPending(*g->node())) return;
        LayoutTree(*g->node());
    });
}

}  // namespace cove
