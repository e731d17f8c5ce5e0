// Tweens for scripts. A tween is a handle: its operations return it, so
// they chain, and it keeps working while the tween runs.
//   Tweens.LocalMove(node, 0, 120, 0, 0.3):SetEase(Tween.Ease.OutBack):SetDelay(0.1)
//       :OnComplete(function() ... end)
//   local s = Tweens.Sequence()
//   s:Append(Tweens.AnchorPos(rt, 0, -40, 0.2)):Join(Tweens.Fade(group, 1, 0.2))
//    :AppendInterval(1):AppendCallback(function() ... end):SetLoops(2, Tween.LoopType.Yoyo)
//   Tweens.Kill(node)            -- stops the node's tweens where they are
//   Tweens.LocalMove(node, 0, 100, 0, 0.5):SetRelative()   -- 100 up from where it starts
//   for _, t in ipairs(Tweens.Find(node)) do ... end
#include <functional>

#include "engine/animation_curve.h"
#include "engine/detail/engine_bindings.h"
#include "engine/lua_tween.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"

namespace cove::detail {

namespace {

using lua::SequenceHandle;
using lua::TweenHandle;

Tween& TweenOf(const TweenHandle& h) {
    return *h.tween;
}
Tween& TweenOf(const SequenceHandle& h) {
    return *h.sequence;
}
// A chained operation hands back a handle of the same tween (a copy: a
// reference into the calling userdata would die with it).
TweenHandle Same(const TweenHandle& h) {
    return h;
}
SequenceHandle Same(const SequenceHandle& h) {
    return h;
}

// Operations both handles have; each returns the handle itself.
template <typename H>
void BindTweenOps(lua::Class<H>& c) {
    c.Method("SetDelay", [](const H& h, double s) { return TweenOf(h).SetDelay(s), Same(h); })
        .Method("SetLoops",
                [](const H& h, int count, std::optional<LoopType> type) {
                    return TweenOf(h).SetLoops(count, type.value_or(LoopType::Restart)), Same(h);
                })
        .Overloads("SetEase",
                   lua::Overload([](const H& h, Ease e) { return TweenOf(h).SetEase(e), Same(h); }),
                   lua::Overload([](const H& h, const AnimationCurve& curve) {
                       return TweenOf(h).SetEase([curve](float t) { return curve.Evaluate(t); }), Same(h);
                   }),
                   lua::Overload([](const H& h, std::function<float(float)> f) {
                       return TweenOf(h).SetEase(std::move(f)), Same(h);
                   }))
        .Method("SetRelative",
                [](const H& h, std::optional<bool> on) {
                    return TweenOf(h).SetRelative(on.value_or(true)), Same(h);
                })
        .Method("IsRelative", [](const H& h) { return TweenOf(h).IsRelative(); })
        .Method("SetIgnoreTimeScale",
                [](const H& h, bool on) { return TweenOf(h).SetIgnoreTimeScale(on), Same(h); })
        .Method(
            "OnComplete",
            [](const H& h, std::function<void()> f) { return TweenOf(h).OnComplete(std::move(f)), Same(h); })
        .Method(
            "OnUpdate",
            [](const H& h, std::function<void()> f) { return TweenOf(h).OnUpdate(std::move(f)), Same(h); })
        .Method("Pause", [](const H& h) { TweenOf(h).Pause(); })
        .Method("Play", [](const H& h) { TweenOf(h).Play(); })
        .Method("Kill",
                [](const H& h, std::optional<bool> complete) { TweenOf(h).Kill(complete.value_or(false)); })
        .Method("IsActive", [](const H& h) { return TweenOf(h).IsActive(); })
        .Method("IsPlaying", [](const H& h) { return TweenOf(h).IsPlaying(); })
        .Property("duration", [](const H& h) { return TweenOf(h).Duration(); })
        .Property("elapsed", [](const H& h) { return TweenOf(h).Elapsed(); });
}

std::shared_ptr<Tween> Wrap(std::shared_ptr<Tween> t) {
    return t;
}

std::shared_ptr<Tween> Item(std::shared_ptr<Tween> t) {
    if (!t) throw lua::ScriptError("a tween is needed, not nil");
    return t;
}

void BindTweenHandles(lua_State* L) {
    lua::Class<TweenHandle> tween(L, "Tween");
    tween
        .Enum<Ease>("Ease", {{"Linear", Ease::Linear},          {"InSine", Ease::InSine},
                             {"OutSine", Ease::OutSine},        {"InOutSine", Ease::InOutSine},
                             {"InQuad", Ease::InQuad},          {"OutQuad", Ease::OutQuad},
                             {"InOutQuad", Ease::InOutQuad},    {"InCubic", Ease::InCubic},
                             {"OutCubic", Ease::OutCubic},      {"InOutCubic", Ease::InOutCubic},
                             {"InQuart", Ease::InQuart},        {"OutQuart", Ease::OutQuart},
                             {"InOutQuart", Ease::InOutQuart},  {"InQuint", Ease::InQuint},
                             {"OutQuint", Ease::OutQuint},      {"InOutQuint", Ease::InOutQuint},
                             {"InCirc", Ease::InCirc},          {"OutCirc", Ease::OutCirc},
                             {"InOutCirc", Ease::InOutCirc},    {"InExpo", Ease::InExpo},
                             {"OutExpo", Ease::OutExpo},        {"InOutExpo", Ease::InOutExpo},
                             {"InBack", Ease::InBack},          {"OutBack", Ease::OutBack},
                             {"InOutBack", Ease::InOutBack},    {"InElastic", Ease::InElastic},
                             {"OutElastic", Ease::OutElastic},  {"InOutElastic", Ease::InOutElastic},
                             {"InBounce", Ease::InBounce},      {"OutBounce", Ease::OutBounce},
                             {"InOutBounce", Ease::InOutBounce}})
        .Enum<LoopType>("LoopType", {{"Restart", LoopType::Restart},
                                     {"Yoyo", LoopType::Yoyo},
                                     {"Incremental", LoopType::Incremental}});
    BindTweenOps(tween);

    lua::Class<SequenceHandle> seq(L, "Sequence");
    BindTweenOps(seq);
    using S = SequenceHandle;
    using T = std::shared_ptr<Tween>;
    // Items: tweens or other sequences, added in the frame they are made.
    seq.Method("Append", [](const S& s, T t) { return s.sequence->Append(Item(t)), Same(s); })
        .Method("Join", [](const S& s, T t) { return s.sequence->Join(Item(t)), Same(s); })
        .Method("Insert", [](const S& s, double at, T t) { return s.sequence->Insert(at, Item(t)), Same(s); })
        .Method("AppendInterval",
                [](const S& s, double seconds) { return s.sequence->AppendInterval(seconds), Same(s); })
        .Method("AppendCallback",
                [](const S& s, std::function<void()> f) {
                    return s.sequence->AppendCallback(std::move(f)), Same(s);
                })
        .Method("InsertCallback", [](const S& s, double at, std::function<void()> f) {
            return s.sequence->InsertCallback(at, std::move(f)), Same(s);
        });
}

// Factories take a vector value or plain numbers.
template <typename F>
auto Vec3Overloads(F make) {
    return std::make_tuple(
        lua::Overload([make](Node& n, const Vec3& to, double d) { return Wrap(make(&n, to, d)); }),
        lua::Overload([make](Node& n, float x, float y, float z, double d) {
            return Wrap(make(&n, Vec3{x, y, z}, d));
        }));
}

template <typename F>
void BindNodeFactory(lua::Class<Tweens>& c, const char* name, F make) {
    auto [byValue, byNumbers] = Vec3Overloads(make);
    c.Overloads(name, byValue, byNumbers);
}

void BindFactories(lua_State* L) {
    lua::Class<Tweens> c(L, "Tweens");
    BindNodeFactory(c, "Move", &Tweens::Move);
    BindNodeFactory(c, "LocalMove", &Tweens::LocalMove);
    BindNodeFactory(c, "LocalRotate", &Tweens::LocalRotate);
    BindNodeFactory(c, "Rotate", &Tweens::Rotate);
    BindNodeFactory(c, "Scale", &Tweens::Scale);
    c.Overloads("AnchorPos", lua::Overload([](RectTransform& r, const Vec2& to, double d) {
                    return Wrap(Tweens::AnchorPos(&r, to, d));
                }),
                lua::Overload([](RectTransform& r, float x, float y, double d) {
                    return Wrap(Tweens::AnchorPos(&r, Vec2{x, y}, d));
                }))
        .Overloads("Color", lua::Overload([](Graphic& g, const Color& to, double d) {
                       return Wrap(Tweens::Color(&g, to, d));
                   }),
                   lua::Overload([](Graphic& g, float r, float gr, float b, float a, double d) {
                       return Wrap(Tweens::Color(&g, Color{r, gr, b, a}, d));
                   }),
                   lua::Overload([](SpriteRenderer& s, const Color& to, double d) {
                       return Wrap(Tweens::Color(&s, to, d));
                   }),
                   lua::Overload([](SpriteRenderer& s, float r, float g, float b, float a, double d) {
                       return Wrap(Tweens::Color(&s, Color{r, g, b, a}, d));
                   }))
        .Overloads(
            "Fade",
            lua::Overload([](CanvasGroup& g, float to, double d) { return Wrap(Tweens::Fade(&g, to, d)); }),
            lua::Overload([](Graphic& g, float to, double d) { return Wrap(Tweens::Fade(&g, to, d)); }),
            lua::Overload(
                [](SpriteRenderer& s, float to, double d) { return Wrap(Tweens::Fade(&s, to, d)); }))
        // Any number through a getter and a setter, for as long as `owner` lives.
        .Overloads("To",
                   lua::Overload(
                       [](Node& owner, std::function<float()> get, std::function<void(float)> set, float to,
                          double d) { return Wrap(Tweens::To(Ref<Object>(&owner), get, set, to, d)); }),
                   lua::Overload([](Component& owner, std::function<float()> get,
                                    std::function<void(float)> set, float to, double d) {
                       return Wrap(Tweens::To(Ref<Object>(&owner), get, set, to, d));
                   }))
        .Static("Sequence", [] { return Tweens::Sequence(); })
        // The running tweens of a node or component, oldest first.
        .Overloads("Find", lua::Overload([](Node& n) { return Tweens::Find(&n); }),
                   lua::Overload([](Component& c) { return Tweens::Find(&c); }))
        .Overloads("IsTweening", lua::Overload([](Node& n) { return Tweens::IsTweening(&n); }),
                   lua::Overload([](Component& c) { return Tweens::IsTweening(&c); }))
        // How many tweens of the target ended.
        .Overloads("Kill", lua::Overload([](Node& n, std::optional<bool> complete) {
                       return Tweens::Kill(&n, complete.value_or(false));
                   }),
                   lua::Overload([](Component& c, std::optional<bool> complete) {
                       return Tweens::Kill(&c, complete.value_or(false));
                   }));
}

}  // namespace

void BindTweens(lua_State* L) {
    BindTweenHandles(L);
    BindFactories(L);
}

}  // namespace cove::detail
