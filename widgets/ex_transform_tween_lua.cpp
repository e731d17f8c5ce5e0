// One-call tweens for scripts. Each returns the tween (a Tween handle), or
// nil when the node (or its sprite renderer) is missing.
//   Ex_Transform.DOLocalMove(node, 0, 0, 0, 1, 2, 3, 0.5, true)
//   Ex_Transform.DOAction(node, 5, 1, 0, -1, 27, true, nil, {1, 2, 3})  -- endless out-back yoyo to (1, 2, 3)
//   Ex_Transform.DoActionAll(parent, 0, 0, 1, 6, true, nil, {0, 100, 0}, 0.3, 0, nil)
//   Ex_Transform.DOKillAll(parent)                         -- the direct children's tweens, where they are
// Ease and loop numbers: see widgets/ex_transform.h (TweenSetup).
#include "engine/lua_tween.h"
#include "widgets/detail/widgets_bindings.h"
#include "widgets/ex_transform.h"

namespace cove::detail {

namespace {

using T = Ex_Transform;
using F = std::function<void()>;
using Floats = std::vector<float>;
using Lists = std::vector<Floats>;

// Wraps a function that takes a start and a target vector in a lambda with plain number
// parameters, so one template serves the five calls that share this signature. In the DOLocalMove
// example above, 0, 0, 0 becomes the start, 1, 2, 3 the target and 0.5 the duration.
template <typename Make>
auto FromTo(Make make) {
    return [make](NodeArg n, float sx, float sy, float sz, float dx, float dy, float dz, float duration,
                  std::optional<bool> kill) {
        // An omitted kill flag counts as false, so running tweens are stopped only when the script
        // asks for it.
        return make(n, Vec3{sx, sy, sz}, Vec3{dx, dy, dz}, duration, kill.value_or(false));
    };
}

// The counterpart of FromTo for the Base calls, which take a target and no start: three numbers
// instead of six.
template <typename Make>
auto To(Make make) {
    return [make](NodeArg n, float x, float y, float z, float duration, std::optional<bool> kill) {
        return make(n, Vec3{x, y, z}, duration, kill.value_or(false));
    };
}

// A missing list becomes an empty one, so each item gets an empty completion from FinishedFor.
std::vector<T::Finished> Funs(const std::optional<std::vector<F>>& list) {
    return list.value_or(std::vector<F>{});
}

}  // namespace

// Adds the tween calls to the Ex_Transform class in the given Lua state. Calls whose C++
// parameters are vectors go through FromTo or To; the others have a lambda that fills in omitted
// arguments and unpacks script types.
void BindExTransformTweens(lua_State* L) {
    lua::Class<T> c(L, "Ex_Transform");
    c.Static("DOLocalMove", FromTo(&T::DOLocalMove))
        .Static("DOMove", FromTo(&T::DOMove))
        .Static("DOLocalRotate", FromTo(&T::DOLocalRotate))
        .Static("DORotate", FromTo(&T::DORotate))
        .Static("DOScale", FromTo(&T::DOScale))
        .Static("DOLocalMoveBase", To(&T::DOLocalMoveBase))
        .Static("DOMoveBase", To(&T::DOMoveBase))
        .Static("DOLocalRotateBase", To(&T::DOLocalRotateBase))
        .Static("DORotateBase", To(&T::DORotateBase))
        .Static("DOScaleBase", To(&T::DOScaleBase))
        .Static("DOColorSpriteRendererTrans",
                [](NodeArg n, float sr, float sg, float sb, float sa, float dr, float dg, float db, float da,
                   float duration, std::optional<bool> kill) {
                    // The eight numbers are the start colour and then the target colour, each as
                    // red, green, blue and alpha.
                    return T::DOColorSpriteRendererTrans(n, {sr, sg, sb, sa}, {dr, dg, db, da}, duration,
                                                         kill.value_or(false));
                })
        .Static("DOColorSpriteRendererBaseTrans",
                [](NodeArg n, float r, float g, float b, float a, float duration, std::optional<bool> kill) {
                    return T::DOColorSpriteRendererBaseTrans(n, {r, g, b, a}, duration, kill.value_or(false));
                })
        .Static("DOFadeSpriteRendererTrans",
                [](NodeArg n, float from, float to, float duration, std::optional<bool> kill) {
                    return T::DOFadeSpriteRendererTrans(n, from, to, duration, kill.value_or(false));
                })
        .Static("TweenSetup",
                [](std::shared_ptr<Tween> t, float delay, int loopTimes, int easeType, F onFinished) {
                    // A null tween is fine here, as TweenSetup returns at once, so a script can
                    // pass on the result of a tween call unchecked.
                    T::TweenSetup(t, delay, loopTimes, easeType, std::move(onFinished));
                })
        .Static("GetParamComByActType",
                [](int actType, NodeArg n, const Floats& extra) -> std::optional<Floats> {
                    const Floats* p = T::GetParamComByActType(actType, n, extra);
                    if (!p) return std::nullopt;
                    // Returns a copy, so the script's numbers do not change when the shared list
                    // behind the pointer is filled again.
                    return *p;
                })
        .Static("DOAction",
                [](NodeArg n, int actType, float duration, float delay, int loopTimes, int easeType,
                   bool kill, F onFinished, const Floats& tParam) {
                    // Unlike in the single tween calls above, the kill flag is a plain bool here,
                    // with no default.
                    return T::DOAction(n, actType, duration, delay, loopTimes, easeType, kill,
                                       std::move(onFinished), tParam);
                })
        .Static("DoActionAll",
                [](NodeArg parent, int actType, int paramType, int loopTimes, int easeType, bool kill,
                   std::optional<std::vector<F>> listFun, std::optional<Floats> paramStart, float duration,
                   float delay, std::optional<Lists> paramOne) {
                    // Omitted lists turn into empty ones, which is harmless only where paramType
                    // does not read them. Types 0 and 3 need paramStart, and 1 and 2 need
                    // paramOne; without it each item logs an error and gets no tween.
                    T::DoActionAll(parent, actType, paramType, loopTimes, easeType, kill, Funs(listFun),
                                   paramStart.value_or(Floats{}), duration, delay,
                                   paramOne.value_or(Lists{}));
                })
        .Static("DOActionAll",
                [](const ScriptNodeList& list, int actType, int paramType, int loopTimes, int easeType,
                   bool kill, std::optional<std::vector<F>> listFun, std::optional<Floats> paramStart,
                   float duration, float delay, std::optional<Lists> paramOne) {
                    // Takes the nodes from the script's list instead of a parent's children; the
                    // two script names differ only in the case of the second letter.
                    T::DOActionAll(list.nodes, actType, paramType, loopTimes, easeType, kill, Funs(listFun),
                                   paramStart.value_or(Floats{}), duration, delay,
                                   paramOne.value_or(Lists{}));
                })
        .Static("SetLocalPositionAll",
                [](const ScriptNodeList& list, const Lists& positions, std::optional<int> specialId) {
                    // Without specialId the value is 0, which sets the positions and leaves
                    // running tweens alone.
                    T::SetLocalPositionAll(list.nodes, positions, specialId.value_or(0));
                })
        .Overloads("DOKillAll", lua::Overload([](NodeArg parent) { T::DOKillAll(parent); }),
                   lua::Overload([](const ScriptNodeList& list) { T::DOKillAll(list.nodes); }))
        .Static("DOKillSpriteRenderer", [](NodeArg n) { T::DOKillSpriteRenderer(n); })
        .Static("DOKillAllSpriteRenderer", [](NodeArg n) { T::DOKillAllSpriteRenderer(n); });
}

}  // namespace cove::detail
