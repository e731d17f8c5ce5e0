#pragma once
// Tweens: a value moved from its current state to a target over a time,
// with delay, loops, easing and a completion action. Tweens run on the frame
// loop's task scheduler: they advance once per frame by the frame time (or
// the unscaled frame time) and begin with the frame after their creation.
// A tween whose target is destroyed ends quietly, without its completion.
// The default ease is OutQuad.
//
//     Tweens::LocalMove(node, {0, 120, 0}, 0.3)
//         ->SetEase(Ease::OutBack)->SetDelay(0.1)->OnComplete([] { ... });
#include <functional>
#include <memory>

#include "base/task.h"
#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Engine;
class Node;
class Graphic;
class CanvasGroup;

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// The eased progress for a linear progress t in [0, 1].
float EaseValue(Ease ease, float t);

enum class LoopType { Restart, Yoyo, Incremental };

class Tween : public std::enable_shared_from_this<Tween> {
public:
    using Action = std::function<void()>;
    using EaseFunction = std::function<float(float)>;

    std::shared_ptr<Tween> SetDelay(double seconds);
    // count -1 loops until killed; each loop lasts the tween's duration.
    std::shared_ptr<Tween> SetLoops(int count, LoopType type = LoopType::Restart);
    std::shared_ptr<Tween> SetEase(Ease ease);
    // A custom curve (an animation curve from the shell's curves, say).
    std::shared_ptr<Tween> SetEase(EaseFunction ease);
    // Runs on real frame time, unaffected by the time scale.
    std::shared_ptr<Tween> SetIgnoreTimeScale(bool ignore);
    std::shared_ptr<Tween> OnComplete(Action action);
    std::shared_ptr<Tween> OnUpdate(Action action);

    void Pause() { paused_ = true; }
    void Play() { paused_ = false; }
    // Ends the tween; with complete, it first jumps to its end and runs its
    // completion action.
    void Kill(bool complete = false);
    // Not yet completed or killed.
    bool IsActive() const { return !finished_; }
    bool IsPlaying() const { return !finished_ && !paused_; }
    double Duration() const { return duration_; }
    double Elapsed() const { return elapsed_; }

    // Advances by `seconds`; false once the tween has ended.
    bool Advance(double seconds);

    // Building blocks for Tweens::To: reads the start value when the delay is
    // over; writes the value for an eased progress and a loop index.
    struct Target {
        std::function<bool()> alive;
        std::function<void()> captureStart;
        std::function<void(float eased, int loop)> apply;
    };
    Tween(Target target, double duration);

private:
    void ApplyAt(double local);
    void Finish(bool runCompletion);

    Target target_;
    double duration_;
    double delay_ = 0;
    double elapsed_ = 0;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    EaseFunction ease_;
    Action onComplete_;
    Action onUpdate_;
    bool ignoreTimeScale_ = false;
    bool started_ = false;
    bool paused_ = false;
    bool finished_ = false;

    friend class Tweens;
};

class Tweens {
public:
    // Node transforms (world or local).
    static std::shared_ptr<Tween> Move(Node* node, Vec3 to, double duration);
    static std::shared_ptr<Tween> LocalMove(Node* node, Vec3 to, double duration);
    // Euler degrees, each angle moved linearly.
    static std::shared_ptr<Tween> LocalRotate(Node* node, Vec3 toEuler, double duration);
    static std::shared_ptr<Tween> Scale(Node* node, Vec3 to, double duration);
    // Colour and alpha of a graphic; alpha of an opacity group.
    static std::shared_ptr<Tween> Color(Graphic* graphic, cove::Color to, double duration);
    static std::shared_ptr<Tween> Fade(Graphic* graphic, float toAlpha, double duration);
    static std::shared_ptr<Tween> Fade(CanvasGroup* group, float toAlpha, double duration);
    // Any float through a getter and setter, kept alive by `owner`.
    static std::shared_ptr<Tween> To(Ref<Object> owner, std::function<float()> get,
                                     std::function<void(float)> set, float to, double duration);

    // Starts a built tween on the engine's scheduler (Engine::Current() when
    // none). The factories above call it.
    static std::shared_ptr<Tween> Run(std::shared_ptr<Tween> tween, Engine* engine = nullptr);
};

}  // namespace cove
