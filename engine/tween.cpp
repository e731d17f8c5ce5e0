#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/console.h"
#include "engine/engine.h"
#include "engine/scene_2d.h"
#include "engine/ui.h"

namespace cove {

namespace {

constexpr float kPi = 3.14159265358979323846f;

float OutBounce(float t) {
    const float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) return t -= 1.5f / d, n * t * t + 0.75f;
    if (t < 2.5f / d) return t -= 2.25f / d, n * t * t + 0.9375f;
    return t -= 2.625f / d, n * t * t + 0.984375f;
}

template <typename In>
float InOut(In in, float t) {
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}

}  // namespace

float EaseValue(Ease ease, float t) {
    if (t <= 0) return 0;
    if (t >= 1) return 1;
    const float back = 1.70158f;
    auto inPow = [](float p) { return [p](float x) { return std::pow(x, p); }; };
    auto inSine = [](float x) { return 1 - std::cos(x * kPi / 2); };
    auto inExpo = [](float x) { return x == 0 ? 0.0f : std::pow(2.0f, 10 * x - 10); };
    auto inBack = [back](float x) { return (back + 1) * x * x * x - back * x * x; };
    auto inElastic = [](float x) {
        return x == 0 || x == 1 ? x
                                : -std::pow(2.0f, 10 * x - 10) * std::sin((x * 10 - 10.75f) * (2 * kPi / 3));
    };
    auto inBounce = [](float x) { return 1 - OutBounce(1 - x); };
    auto inCirc = [](float x) { return 1 - std::sqrt(1 - x * x); };
    auto out = [](auto in, float x) { return 1 - in(1 - x); };
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return inSine(t);
        case Ease::OutSine:
            return out(inSine, t);
        case Ease::InOutSine:
            return InOut(inSine, t);
        case Ease::InQuad:
            return inPow(2)(t);
        case Ease::OutQuad:
            return out(inPow(2), t);
        case Ease::InOutQuad:
            return InOut(inPow(2), t);
        case Ease::InCubic:
            return inPow(3)(t);
        case Ease::OutCubic:
            return out(inPow(3), t);
        case Ease::InOutCubic:
            return InOut(inPow(3), t);
        case Ease::InQuart:
            return inPow(4)(t);
        case Ease::OutQuart:
            return out(inPow(4), t);
        case Ease::InOutQuart:
            return InOut(inPow(4), t);
        case Ease::InQuint:
            return inPow(5)(t);
        case Ease::OutQuint:
            return out(inPow(5), t);
        case Ease::InOutQuint:
            return InOut(inPow(5), t);
        case Ease::InCirc:
            return inCirc(t);
        case Ease::OutCirc:
            return out(inCirc, t);
        case Ease::InOutCirc:
            return InOut(inCirc, t);
        case Ease::InExpo:
            return inExpo(t);
        case Ease::OutExpo:
            return out(inExpo, t);
        case Ease::InOutExpo:
            return InOut(inExpo, t);
        case Ease::InBack:
            return inBack(t);
        case Ease::OutBack:
            return out(inBack, t);
        case Ease::InOutBack:
            return InOut(inBack, t);
        case Ease::InElastic:
            return inElastic(t);
        case Ease::OutElastic:
            return out(inElastic, t);
        case Ease::InOutElastic:
            return InOut(inElastic, t);
        case Ease::InBounce:
            return inBounce(t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            return InOut(inBounce, t);
    }
    return t;
}

namespace {
// Seconds as a tween takes them: a negative, infinite or NaN time is none.
double Seconds(double s) {
    return std::isfinite(s) && s > 0 ? s : 0;
}
}  // namespace

Tween::Tween(Target target, double duration)
    : target_(std::move(target)),
      duration_(Seconds(duration)),
      ease_([](float t) { return EaseValue(Ease::OutQuad, t); }) {}

std::shared_ptr<Tween> Tween::SetDelay(double seconds) {
    delay_ = Seconds(seconds);
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::SetLoops(int count, LoopType type) {
    loops_ = count == 0 ? 1 : count;
    loopType_ = type;
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::SetEase(Ease ease) {
    ease_ = [ease](float t) { return EaseValue(ease, t); };
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::SetEase(EaseFunction ease) {
    if (ease) ease_ = std::move(ease);
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::SetIgnoreTimeScale(bool ignore) {
    ignoreTimeScale_ = ignore;
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::SetRelative(bool relative) {
    relative_ = relative && target_.makeRelative;
    return shared_from_this();
}

void Tween::CaptureStart() {
    if (target_.captureStart) target_.captureStart();
    if (relative_ && target_.makeRelative) target_.makeRelative();
}

std::shared_ptr<Tween> Tween::OnComplete(Action action) {
    onComplete_ = std::move(action);
    return shared_from_this();
}

std::shared_ptr<Tween> Tween::OnUpdate(Action action) {
    onUpdate_ = std::move(action);
    return shared_from_this();
}

void Tween::ApplyAt(double local) {
    int loop = 0;
    double frac = 1;
    if (duration_ > 0) {
        // Kept in int range: a tiny duration over a long time counts many loops.
        double loops = std::min(std::floor(local / duration_), double(std::numeric_limits<int>::max() - 1));
        loop = static_cast<int>(loops);
        frac = std::clamp(local / duration_ - loops, 0.0, 1.0);
    }
    bool backwards = loopType_ == LoopType::Yoyo && loop % 2 == 1;
    float eased = ease_(static_cast<float>(backwards ? 1 - frac : frac));
    target_.apply(eased, loopType_ == LoopType::Incremental ? loop : 0);
}

void Tween::Finish(bool runCompletion) {
    if (finished_) return;
    finished_ = true;
    if (runCompletion && onComplete_) onComplete_();
}

bool Tween::Advance(double seconds) {
    if (finished_) return false;
    if (target_.alive && !target_.alive()) {
        finished_ = true;
        return false;
    }
    if (paused_) return true;
    elapsed_ += seconds;
    if (elapsed_ < delay_) return true;
    if (!started_) {
        started_ = true;
        CaptureStart();
    }
    double local = elapsed_ - delay_;
    if (loops_ > 0 && local >= duration_ * loops_) {
        ApplyEnd(loops_);
        Finish(true);
        return false;
    }
    ApplyAt(local);
    if (onUpdate_) onUpdate_();
    return true;
}

void Tween::ApplyEnd(int loops) {
    // The end of the last loop: a yoyo with an even count ends at the start.
    bool atStart = loopType_ == LoopType::Yoyo && loops % 2 == 0;
    target_.apply(atStart ? 0.0f : 1.0f, loopType_ == LoopType::Incremental ? loops - 1 : 0);
    if (onUpdate_) onUpdate_();
}

double Tween::FullDuration() const {
    return loops_ < 0 ? -1 : delay_ + duration_ * loops_;
}

void Tween::Goto(double t, bool forward) {
    if (finished_ || (target_.alive && !target_.alive())) return;
    int loops = loops_ > 0 ? loops_ : 1;
    if (t < delay_) {
        if (!started_) return;
        t = delay_;
    }
    if (!started_) {
        started_ = true;
        CaptureStart();
    }
    double local = t - delay_;
    if (local >= duration_ * loops) {
        ApplyEnd(loops);
        if (forward && !reachedEnd_ && onComplete_) onComplete_();
        reachedEnd_ = reachedEnd_ || forward;
        return;
    }
    reachedEnd_ = false;
    ApplyAt(local);
    if (onUpdate_) onUpdate_();
}

void Tween::Kill(bool complete) {
    if (finished_) return;
    if (complete) {
        if (!started_) CaptureStart();
        started_ = true;
        if (!target_.alive || target_.alive())
            target_.apply(1.0f, loopType_ == LoopType::Incremental && loops_ > 0 ? loops_ - 1 : 0);
    }
    Finish(complete);
}

// ---------------------------------------------------------------- factories

namespace {

Task Drive(std::shared_ptr<Tween> tween, Engine* engine, bool* ignoreScale) {
    for (;;) {
        co_await NextFrame{};
        if (tween->InSequence()) co_return;  // its sequence drives it from now on
        const FrameTime& t = engine->Time();
        if (!tween->Advance(*ignoreScale ? t.unscaledDeltaTime : t.deltaTime)) co_return;
    }
}

cove::Color operator-(cove::Color a, cove::Color b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a};
}
cove::Color operator+(cove::Color a, cove::Color b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}
cove::Color operator*(cove::Color a, float s) {
    return {a.r * s, a.g * s, a.b * s, a.a * s};
}

template <typename V>
V Lerp(V a, V b, float t) {
    return a + (b - a) * t;
}

// A tween between a captured start and `to`, read and written through get/set.
template <typename V, typename Get, typename Set>
std::shared_ptr<Tween> Make(Ref<Object> owner, Get get, Set set, V to, double duration) {
    auto start = std::make_shared<V>();
    auto end = std::make_shared<V>(to);
    Tween::Target target;
    target.owner = owner.ControlBlock();
    target.alive = [owner] { return owner.Alive(); };
    target.captureStart = [start, get] { *start = get(); };
    target.makeRelative = [start, end, to] { *end = *start + to; };
    target.apply = [start, end, set](float e, int loop) {
        V span = *end - *start;
        set(Lerp(*start, *end, e) + span * static_cast<float>(loop));
    };
    return Tweens::Run(std::make_shared<Tween>(std::move(target), duration));
}

// Every tween started, for Tweens::Kill; main thread only.
std::vector<std::weak_ptr<Tween>>& Running() {
    static std::vector<std::weak_ptr<Tween>> running;
    return running;
}

}  // namespace

std::shared_ptr<Tween> Tweens::Run(std::shared_ptr<Tween> tween, Engine* engine) {
    auto& running = Running();
    std::erase_if(running, [](const std::weak_ptr<Tween>& w) {
        auto t = w.lock();
        return !t || !t->IsActive();
    });
    running.push_back(tween);
    if (!engine) engine = Engine::Current();
    if (!engine) {
        Console::Error("Tween: no engine is running; the tween does not run");
        tween->finished_ = true;
        return tween;
    }
    engine->Tasks().Start(Drive(tween, engine, &tween->ignoreTimeScale_), tween.get());
    return tween;
}

std::shared_ptr<Tween> Tweens::Move(Node* node, Vec3 to, double duration) {
    Ref<Node> n(node);
    return Make<Vec3>(
        Ref<Object>::FromControl(node->Control()), [n] { return n.Get()->position(); },
        [n](Vec3 v) { n.Get()->SetPosition(v); }, to, duration);
}

std::shared_ptr<Tween> Tweens::LocalMove(Node* node, Vec3 to, double duration) {
    Ref<Node> n(node);
    return Make<Vec3>(
        Ref<Object>::FromControl(node->Control()), [n] { return n.Get()->localPosition(); },
        [n](Vec3 v) { n.Get()->SetLocalPosition(v); }, to, duration);
}

namespace {

// Start from the angles nearest to the target so that a turn takes the short
// way. Computed, not stepped by whole turns: a far target (1e30 degrees)
// would never be reached by steps of 360.
Vec3 NearestAngles(Vec3 from, Vec3 to) {
    auto fix = [](float a, float target) {
        if (!std::isfinite(a) || !std::isfinite(target)) return a;
        return target + std::remainder(a - target, 360.0f);
    };
    return {fix(from.x, to.x), fix(from.y, to.y), fix(from.z, to.z)};
}

}  // namespace

std::shared_ptr<Tween> Tweens::LocalRotate(Node* node, Vec3 toEuler, double duration) {
    Ref<Node> n(node);
    return Make<Vec3>(
        Ref<Object>::FromControl(node->Control()),
        [n, toEuler] { return NearestAngles(n.Get()->localEulerAngles(), toEuler); },
        [n](Vec3 v) { n.Get()->SetLocalEulerAngles(v); }, toEuler, duration);
}

std::shared_ptr<Tween> Tweens::Rotate(Node* node, Vec3 toEuler, double duration) {
    Ref<Node> n(node);
    return Make<Vec3>(
        Ref<Object>::FromControl(node->Control()),
        [n, toEuler] { return NearestAngles(n.Get()->eulerAngles(), toEuler); },
        [n](Vec3 v) { n.Get()->SetEulerAngles(v); }, toEuler, duration);
}

std::shared_ptr<Tween> Tweens::Scale(Node* node, Vec3 to, double duration) {
    Ref<Node> n(node);
    return Make<Vec3>(
        Ref<Object>::FromControl(node->Control()), [n] { return n.Get()->localScale(); },
        [n](Vec3 v) { n.Get()->SetLocalScale(v); }, to, duration);
}

std::shared_ptr<Tween> Tweens::Color(Graphic* graphic, cove::Color to, double duration) {
    Ref<Graphic> g(graphic);
    return Make<cove::Color>(
        Ref<Object>::FromControl(graphic->Control()), [g] { return g.Get()->color; },
        [g](cove::Color c) { g.Get()->color = c; }, to, duration);
}

std::shared_ptr<Tween> Tweens::Fade(Graphic* graphic, float toAlpha, double duration) {
    Ref<Graphic> g(graphic);
    return Make<float>(
        Ref<Object>::FromControl(graphic->Control()), [g] { return g.Get()->color.a; },
        [g](float a) { g.Get()->color.a = a; }, toAlpha, duration);
}

std::shared_ptr<Tween> Tweens::Fade(CanvasGroup* group, float toAlpha, double duration) {
    Ref<CanvasGroup> g(group);
    return Make<float>(
        Ref<Object>::FromControl(group->Control()), [g] { return g.Get()->alpha; },
        [g](float a) { g.Get()->alpha = a; }, toAlpha, duration);
}

std::shared_ptr<Tween> Tweens::Color(SpriteRenderer* renderer, cove::Color to, double duration) {
    Ref<SpriteRenderer> r(renderer);
    return Make<cove::Color>(
        Ref<Object>::FromControl(renderer->Control()), [r] { return r.Get()->color; },
        [r](cove::Color c) { r.Get()->color = c; }, to, duration);
}

std::shared_ptr<Tween> Tweens::Fade(SpriteRenderer* renderer, float toAlpha, double duration) {
    Ref<SpriteRenderer> r(renderer);
    return Make<float>(
        Ref<Object>::FromControl(renderer->Control()), [r] { return r.Get()->color.a; },
        [r](float a) { r.Get()->color.a = a; }, toAlpha, duration);
}

std::shared_ptr<Tween> Tweens::AnchorPos(RectTransform* rect, Vec2 to, double duration) {
    Ref<RectTransform> r(rect);
    return Make<Vec2>(
        Ref<Object>::FromControl(rect->Control()), [r] { return r.Get()->anchoredPosition; },
        [r](Vec2 v) { r.Get()->anchoredPosition = v; }, to, duration);
}

std::shared_ptr<Tween> Tweens::To(Ref<Object> owner, std::function<float()> get,
                                  std::function<void(float)> set, float to, double duration) {
    return Make<float>(std::move(owner), std::move(get), std::move(set), to, duration);
}

std::shared_ptr<Sequence> Tweens::Sequence() {
    return std::static_pointer_cast<cove::Sequence>(Run(std::make_shared<cove::Sequence>()));
}

std::vector<std::shared_ptr<Tween>> Tweens::Find(const Object* target) {
    std::vector<std::shared_ptr<Tween>> matching;
    if (!target) return matching;
    const ObjectControl* id = target->Control().get();
    for (auto& w : Running())
        if (auto t = w.lock(); t && t->IsActive() && t->target_.owner.get() == id) matching.push_back(t);
    return matching;
}

int Tweens::Kill(const Object* target, bool complete) {
    std::vector<std::shared_ptr<Tween>> matching = Find(target);
    for (auto& t : matching) t->Kill(complete);
    return static_cast<int>(matching.size());
}

// ---------------------------------------------------------------- sequences

Sequence::Sequence() : Tween(Target{}, 0) {
    ease_ = [](float t) { return t; };
    target_.apply = [this](float eased, int) { Play(eased * duration_); };
}

std::shared_ptr<Sequence> Sequence::Self() {
    return std::static_pointer_cast<Sequence>(shared_from_this());
}

std::shared_ptr<Sequence> Sequence::Add(double start, std::shared_ptr<Tween> tween, Action callback) {
    if (tween && (tween.get() == this || tween->inSequence_)) {
        Console::Error("Sequence: a tween can be in one sequence only, once");
        return Self();
    }
    start = Seconds(start);
    double length = 0;
    if (tween) {
        tween->inSequence_ = true;
        double full = tween->FullDuration();
        length = full < 0 ? tween->delay_ + tween->duration_ : full;
    }
    items_.push_back({start, std::move(tween), std::move(callback)});
    lastStart_ = start;
    if (start + length > duration_) duration_ = start + length;
    return Self();
}

std::shared_ptr<Sequence> Sequence::Append(std::shared_ptr<Tween> tween) {
    return Add(duration_, std::move(tween), nullptr);
}
std::shared_ptr<Sequence> Sequence::Join(std::shared_ptr<Tween> tween) {
    return Add(lastStart_, std::move(tween), nullptr);
}
std::shared_ptr<Sequence> Sequence::Insert(double atSeconds, std::shared_ptr<Tween> tween) {
    return Add(atSeconds, std::move(tween), nullptr);
}
std::shared_ptr<Sequence> Sequence::AppendInterval(double seconds) {
    duration_ += Seconds(seconds);
    return Self();
}
std::shared_ptr<Sequence> Sequence::AppendCallback(Action action) {
    return Add(duration_, nullptr, std::move(action));
}
std::shared_ptr<Sequence> Sequence::InsertCallback(double atSeconds, Action action) {
    return Add(atSeconds, nullptr, std::move(action));
}

void Sequence::Play(double position) {
    // A restarting loop first finishes the pass it leaves, then starts over.
    if (position < position_ && loopType_ == LoopType::Restart) {
        PlayTo(duration_);
        position_ = -1;
    }
    PlayTo(position);
}

void Sequence::PlayTo(double position) {
    bool forward = position >= position_;
    // Items not reached go back to their start, latest first, so that the
    // items played after them win on a shared target.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->tween && position < it->start && it->tween->started_) it->tween->Goto(0, false);
    for (size_t i = 0; i < items_.size(); ++i) {
        Item& item = items_[i];  // a callback may add items
        if (item.tween) {
            if (position >= item.start) item.tween->Goto(position - item.start, forward);
        } else if (forward && item.start > position_ && item.start <= position && item.callback) {
            Action callback = item.callback;
            callback();
        }
    }
    position_ = position;
}

}  // namespace cove
