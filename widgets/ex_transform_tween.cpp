// The one-call tweens of Ex_Transform: node and sprite tweens with their
// start values, the ease and loop numbers scripts use, and group tweens.
#include <array>
#include <optional>

#include "base/console.h"
#include "base/format.h"
#include "engine/node.h"
#include "engine/scene_2d.h"
#include "engine/tween.h"
#include "shell/shell.h"
#include "widgets/ex_transform.h"

namespace cove {

// Scratch list that GetParamComByActType fills and hands out by pointer: three start numbers, then
// three target numbers. Each successful call overwrites it, so a caller that wants to keep the
// numbers must copy them, as DOActionAll does.
Ex_Transform::FloatList Ex_Transform::s_ListFloatTemper(6, 0.f);

namespace {

using TweenPtr = Ex_Transform::TweenPtr;
using EaseFunction = Tween::EaseFunction;

// Ease numbers as scripts write them; the engine's own enum has another
// order (its back eases come before the elastic ones), so the numbers go
// through this table and never through a cast.
// clang-format off
constexpr std::array<Ease, 31> kEaseByNumber = {
    Ease::Linear,                                               // 1
    Ease::InSine,    Ease::OutSine,    Ease::InOutSine,         // 2-4
    Ease::InQuad,    Ease::OutQuad,    Ease::InOutQuad,         // 5-7
    Ease::InCubic,   Ease::OutCubic,   Ease::InOutCubic,        // 8-10
    Ease::InQuart,   Ease::OutQuart,   Ease::InOutQuart,        // 11-13
    Ease::InQuint,   Ease::OutQuint,   Ease::InOutQuint,        // 14-16
    Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,         // 17-19
    Ease::InCirc,    Ease::OutCirc,    Ease::InOutCirc,         // 20-22
    Ease::InElastic, Ease::OutElastic, Ease::InOutElastic,      // 23-25
    Ease::InBack,    Ease::OutBack,    Ease::InOutBack,         // 26-28
    Ease::InBounce,  Ease::OutBounce,  Ease::InOutBounce,       // 29-31
};
// clang-format on
constexpr int kEaseConstantZero = 32;
// Gives the linear ease without a warning, like a curve number whose curve is not found.
constexpr int kEaseCustomWithoutCurve = 33;
// Numbers from here up pick a shared curve by index: 1000 is curve 0 and 1002 is curve 2.
constexpr int kEaseCurveBase = 1000;

float Identity(float t) {
    return t;
}

// The ease for a number above 0.
EaseFunction EaseForNumber(int easeType) {
    // Script numbers count from 1 and the table from 0, so 27 reads entry 26, Ease::OutBack. The
    // upper bound follows the table's size; a 32nd entry would hide kEaseConstantZero, which is
    // tested after it.
    if (easeType >= 1 && easeType <= static_cast<int>(kEaseByNumber.size())) {
        Ease ease = kEaseByNumber[easeType - 1];
        return [ease](float t) { return EaseValue(ease, t); };
    }
    if (easeType == kEaseConstantZero) return [](float) { return 0.f; };
    if (easeType == kEaseCustomWithoutCurve) return Identity;
    if (easeType >= kEaseCurveBase) {
        size_t index = static_cast<size_t>(easeType - kEaseCurveBase);
        Shell* shell = CurrentShell();
        // A missing shell and an index without a curve both give an empty optional and fall
        // through to the linear ease. The lambda holds the curve by value, because this local
        // optional is gone when the ease runs.
        if (std::optional<AnimationCurve> curve = shell ? shell->SharedCurve(index) : std::nullopt)
            return [curve = *curve](float t) { return curve.Evaluate(t); };
        return Identity;  // the custom-curve ease without a curve
    }
    // TweenSetup passes only numbers above 0, so it is 34 to 999 that end here.
    Console::Warning(
        Format("###### Ex_Transform.TweenSetup: ease {0} is not an ease number; linear instead", easeType));
    return Identity;
}

// Picks the loop type of an endless tween. TweenSetup calls it only for 0 and below, hence the
// flipped sign: 0 restarts, -1 is a yoyo, -2 is incremental, and -3 warns and restarts.
LoopType LoopKind(int loopTimes) {
    switch (-loopTimes) {
        case 0:
            return LoopType::Restart;
        case 1:
            return LoopType::Yoyo;
        case 2:
            return LoopType::Incremental;
        default:
            Console::Warning(Format(
                "###### Ex_Transform.TweenSetup: loop kind {0} is unknown; restart instead", -loopTimes));
            return LoopType::Restart;
    }
}

// Call it before the new tween is made: Kill goes by target, not by single tween. The callers have
// already ruled out a null node.
void KillNode(Node* n, bool isKillBefore) {
    if (isKillBefore) Tweens::Kill(n);
}

// Null both for a missing node and for a node without a sprite renderer, so callers need a single
// check.
SpriteRenderer* RendererOf(Node* n) {
    return n ? n->GetComponent<SpriteRenderer>() : nullptr;
}

// How many numbers each action type reads from its parameter list.
std::optional<size_t> ParamsNeeded(int actType) {
    // Two vectors: the start in entries 0 to 2, the target in 3 to 5.
    if (actType >= 0 && actType <= 4) return 6;
    if (actType >= 5 && actType <= 9) return 3;
    // Two colours of four numbers each, the start first; action 11 has the target colour alone.
    if (actType == 10) return 8;
    if (actType == 11) return 4;
    // DOAction treats the empty result as an unknown action, so a new action type needs a count
    // here as well as a case in its switch.
    return std::nullopt;
}

// Reads three entries from `at` with no bounds check, so callers compare the list's size first.
// V3(p, 3) on {0, 0, 0, 1, 2, 3} gives (1, 2, 3).
Vec3 V3(const Ex_Transform::FloatList& p, size_t at) {
    return {p[at], p[at + 1], p[at + 2]};
}
Color C4(const Ex_Transform::FloatList& p, size_t at) {
    return {p[at], p[at + 1], p[at + 2], p[at + 3]};
}

// The items' completions: listFun[i] when the list is not empty.
Ex_Transform::Finished FinishedFor(const std::vector<Ex_Transform::Finished>& listFun, size_t i) {
    // An item past the end of the list gets an empty function, which TweenSetup does not attach.
    return i < listFun.size() ? listFun[i] : Ex_Transform::Finished();
}

}  // namespace

// Tweens::LocalMove takes only a target, so the start value is put on the node first. The node
// therefore jumps to `from` during this call, even when TweenSetup adds a delay afterwards.
// DOMove, DOLocalRotate, DORotate and DOScale take the same steps for their own property.
TweenPtr Ex_Transform::DOLocalMove(Node* t, Vec3 from, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    // Old tweens go before the start value is set, so that they cannot write over it. With
    // isKillBefore false this call leaves them alone.
    KillNode(t, isKillBefore);
    t->SetLocalPosition(from);
    return Tweens::LocalMove(t, to, duration);
}
TweenPtr Ex_Transform::DOMove(Node* t, Vec3 from, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    t->SetPosition(from);
    return Tweens::Move(t, to, duration);
}
TweenPtr Ex_Transform::DOLocalRotate(Node* t, Vec3 from, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    t->SetLocalEulerAngles(from);
    return Tweens::LocalRotate(t, to, duration);
}
TweenPtr Ex_Transform::DORotate(Node* t, Vec3 from, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    t->SetEulerAngles(from);
    return Tweens::Rotate(t, to, duration);
}
TweenPtr Ex_Transform::DOScale(Node* t, Vec3 from, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    t->SetLocalScale(from);
    return Tweens::Scale(t, to, duration);
}

// The Base forms set no start value: the node stays as it is and the tween leaves from there.
TweenPtr Ex_Transform::DOLocalMoveBase(Node* t, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    return Tweens::LocalMove(t, to, duration);
}
TweenPtr Ex_Transform::DOMoveBase(Node* t, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    return Tweens::Move(t, to, duration);
}
TweenPtr Ex_Transform::DOLocalRotateBase(Node* t, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    return Tweens::LocalRotate(t, to, duration);
}
TweenPtr Ex_Transform::DORotateBase(Node* t, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    return Tweens::Rotate(t, to, duration);
}
TweenPtr Ex_Transform::DOScaleBase(Node* t, Vec3 to, float duration, bool isKillBefore) {
    if (!t) return nullptr;
    KillNode(t, isKillBefore);
    return Tweens::Scale(t, to, duration);
}

// The tween's target is the renderer and not the node, so the kill must name the renderer too. A
// node given no sprite renderer yields null before anything is changed.
TweenPtr Ex_Transform::DOColorSpriteRendererTrans(Node* t, Color from, Color to, float duration,
                                                  bool isKillBefore) {
    SpriteRenderer* sr = RendererOf(t);
    if (!sr) return nullptr;
    if (isKillBefore) Tweens::Kill(sr);
    sr->color = from;
    return Tweens::Color(sr, to, duration);
}
TweenPtr Ex_Transform::DOColorSpriteRendererBaseTrans(Node* t, Color to, float duration, bool isKillBefore) {
    SpriteRenderer* sr = RendererOf(t);
    if (!sr) return nullptr;
    if (isKillBefore) Tweens::Kill(sr);
    return Tweens::Color(sr, to, duration);
}
TweenPtr Ex_Transform::DOFadeSpriteRendererTrans(Node* t, float from, float to, float duration,
                                                 bool isKillBefore) {
    SpriteRenderer* sr = RendererOf(t);
    if (!sr) return nullptr;
    if (isKillBefore) Tweens::Kill(sr);
    // Only alpha gets a start value; red, green and blue stay as they are.
    sr->color.a = from;
    return Tweens::Fade(sr, to, duration);
}

// Applies the scripts' numbers to a tween that has already been made. A null tween is accepted, so
// DOAction can pass on whatever its helper returned; onFinished is then dropped without being
// called.
void Ex_Transform::TweenSetup(const TweenPtr& t, float delay, int loopTimes, int easeType,
                              Finished onFinished) {
    if (!t) return;
    if (delay > 0) t->SetDelay(delay);
    // A positive number is a count of restarting loops, so 3 means three. Zero and below mean
    // endless, and the number itself then chooses the loop type.
    if (loopTimes > 0)
        t->SetLoops(loopTimes, LoopType::Restart);
    else
        t->SetLoops(-1, LoopKind(loopTimes));
    // Zero and below leave the tween with the ease it already has.
    if (easeType > 0) t->SetEase(EaseForNumber(easeType));
    if (onFinished) t->OnComplete(std::move(onFinished));
}

// Starts the tween that actType names and sets it up in one go. Null comes back quietly for an
// unknown action or a missing node or renderer, and with an error line for a short parameter list.
// Numbers beyond those the action needs are ignored.
TweenPtr Ex_Transform::DOAction(Node* t, int actType, float duration, float delay, int loopTimes,
                                int easeType, bool isKillBefore, Finished onFinished, const FloatList& p) {
    std::optional<size_t> needed = ParamsNeeded(actType);
    if (!needed) return nullptr;
    // Checked before the switch because V3 and C4 index without checks. A short list leaves the
    // node and its running tweens untouched: action 10 with 6 numbers stops here, as it needs 8.
    if (p.size() < *needed) {
        Console::Error(Format("###### Ex_Transform.DOAction: action {0} needs {1} numbers, got {2}", actType,
                              *needed, p.size()));
        return nullptr;
    }
    TweenPtr tween;
    // Needs no default case, since ParamsNeeded has turned away every number outside 0 to 11.
    // Actions 5 to 9 repeat 0 to 4 in the same order, without a start value.
    switch (actType) {
        case 0:
            tween = DOLocalMove(t, V3(p, 0), V3(p, 3), duration, isKillBefore);
            break;
        case 1:
            tween = DOMove(t, V3(p, 0), V3(p, 3), duration, isKillBefore);
            break;
        case 2:
            tween = DOLocalRotate(t, V3(p, 0), V3(p, 3), duration, isKillBefore);
            break;
        case 3:
            tween = DORotate(t, V3(p, 0), V3(p, 3), duration, isKillBefore);
            break;
        case 4:
            tween = DOScale(t, V3(p, 0), V3(p, 3), duration, isKillBefore);
            break;
        case 5:
            tween = DOLocalMoveBase(t, V3(p, 0), duration, isKillBefore);
            break;
        case 6:
            tween = DOMoveBase(t, V3(p, 0), duration, isKillBefore);
            break;
        case 7:
            tween = DOLocalRotateBase(t, V3(p, 0), duration, isKillBefore);
            break;
        case 8:
            tween = DORotateBase(t, V3(p, 0), duration, isKillBefore);
            break;
        case 9:
            tween = DOScaleBase(t, V3(p, 0), duration, isKillBefore);
            break;
        case 10:
            tween = DOColorSpriteRendererTrans(t, C4(p, 0), C4(p, 4), duration, isKillBefore);
            break;
        case 11:
            tween = DOColorSpriteRendererBaseTrans(t, C4(p, 0), duration, isKillBefore);
            break;
    }
    TweenSetup(tween, delay, loopTimes, easeType, std::move(onFinished));
    return tween;
}

// Builds the six numbers that actions 0 to 4 read: the node's present value as the start, then the
// first three of `extra` as the target. The result points at the shared list, so the next
// successful call changes what an earlier pointer shows.
const Ex_Transform::FloatList* Ex_Transform::GetParamComByActType(int actType, Node* t,
                                                                  const FloatList& extra) {
    if (extra.size() < 3) {
        Console::Error(
            Format("###### Ex_Transform.GetParamComByActType: needs 3 numbers, got {0}", extra.size()));
        return nullptr;
    }
    // Stays (1, 1, 1) for action types outside 0 to 4, with or without a node.
    Vec3 now = Vec3::One();
    if (t) {
        switch (actType) {
            case 0:
                now = t->localPosition();
                break;
            case 1:
                now = t->position();
                break;
            case 2:
                now = t->localEulerAngles();
                break;
            case 3:
                now = t->eulerAngles();
                break;
            case 4:
                now = t->localScale();
                break;
            default:
                break;
        }
    } else if (actType >= 0 && actType <= 4) {
        now = {};
    }
    // For action 0, a node at local position (5, 0, 0) and an extra of {0, 100, 0} give {5, 0, 0,
    // 0, 100, 0}. The extra numbers are the target itself, not an offset from the present value.
    s_ListFloatTemper.assign({now.x, now.y, now.z, extra[0], extra[1], extra[2]});
    return &s_ListFloatTemper;
}

// paramType says where each item's numbers come from. 0 joins the item's present value with
// paramStart, and 1 joins it with paramOne[i]; 2 takes paramOne[i] as the whole list, and 3 takes
// paramStart as the whole list.
void Ex_Transform::DOActionAll(const std::vector<Node*>& items, int actType, int paramType, int loopTimes,
                               int easeType, bool isKillBefore, const std::vector<Finished>& listFun,
                               const FloatList& paramStart, float duration, float delay,
                               const std::vector<FloatList>& paramOne) {
    if (paramType < 0 || paramType > 3) return;
    for (size_t i = 0; i < items.size(); ++i) {
        Node* item = items[i];
        bool needsOne = paramType == 1 || paramType == 2;
        // Entries pair with items by index, so a short paramOne skips only the items past its end.
        // The message counts items from 1.
        if (needsOne && i >= paramOne.size()) {
            Console::Error(Format("###### Ex_Transform.DOActionAll: no paramOne entry for item {0} of {1}",
                                  i + 1, items.size()));
            continue;
        }
        FloatList tParam;
        if (paramType == 0 || paramType == 1) {
            const FloatList* p =
                GetParamComByActType(actType, item, paramType == 0 ? paramStart : paramOne[i]);
            if (!p) continue;
            // Copied, because the pointer leads to the shared list that the next item overwrites.
            tParam = *p;
        } else {
            tParam = paramType == 2 ? paramOne[i] : paramStart;
        }
        // A null item makes no tween but still uses up its index, so later items keep their own
        // completion and parameters.
        DOAction(item, actType, duration, delay, loopTimes, easeType, isKillBefore, FinishedFor(listFun, i),
                 tParam);
    }
}

// Gathers the direct children only; paramOne[i] and listFun[i] belong to the child at position i
// in Children().
void Ex_Transform::DoActionAll(Node* parent, int actType, int paramType, int loopTimes, int easeType,
                               bool isKillBefore, const std::vector<Finished>& listFun,
                               const FloatList& paramStart, float duration, float delay,
                               const std::vector<FloatList>& paramOne) {
    if (!parent) return;
    std::vector<Node*> children;
    for (auto& child : parent->Children()) children.push_back(child.get());
    DOActionAll(children, actType, paramType, loopTimes, easeType, isKillBefore, listFun, paramStart,
                duration, delay, paramOne);
}

void Ex_Transform::SetLocalPositionAll(const std::vector<Node*>& tList,
                                       const std::vector<FloatList>& tListPos, int specialId) {
    // Lists of different lengths move nothing at all, whereas a single short position below skips
    // just its own node.
    if (tList.size() != tListPos.size()) return;
    for (size_t i = 0; i < tList.size(); ++i) {
        Node* n = tList[i];
        if (!n) continue;
        if (tListPos[i].size() < 3) {
            Console::Error(
                Format("###### Ex_Transform.SetLocalPositionAll: position {0} has {1} of 3 numbers", i + 1,
                       tListPos[i].size()));
            continue;
        }
        // A tween still running on the node could move it away again after the position is set.
        if (specialId != 0) Tweens::Kill(n);
        n->SetLocalPosition(V3(tListPos[i], 0));
    }
}

// Reaches the direct children only, not the parent itself or deeper nodes.
void Ex_Transform::DOKillAll(Node* tParent) {
    if (!tParent) return;
    for (auto& child : tParent->Children()) Tweens::Kill(child.get());
}

void Ex_Transform::DOKillAll(const std::vector<Node*>& tList) {
    for (Node* n : tList)
        if (n) Tweens::Kill(n);
}

void Ex_Transform::DOKillSpriteRenderer(Node* tParent) {
    if (SpriteRenderer* sr = RendererOf(tParent)) Tweens::Kill(sr);
}

// Like DOKillAll for the children, but names their sprite renderers, which are the targets of the
// colour and fade tweens. Children without a renderer are passed over.
void Ex_Transform::DOKillAllSpriteRenderer(Node* tParent) {
    if (!tParent) return;
    for (auto& child : tParent->Children())
        if (SpriteRenderer* sr = RendererOf(child.get())) Tweens::Kill(sr);
}

}  // namespace cove
