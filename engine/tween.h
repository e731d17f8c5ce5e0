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
#include <vector>

#include "base/task.h"
#include "engine/math.h"
#include "engine/object.h"

namespace cove {

class Engine;
class Node;
class Graphic;
class CanvasGroup;
class RectTransform;
class SpriteRenderer;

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
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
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
    // The target becomes an amount added to the value the tween starts from
    // (read when its delay is over): LocalMove by (0, 100, 0) moves 100 up
    // from wherever the node is then.
    std::shared_ptr<Tween> SetRelative(bool relative = true);
    bool IsRelative() const { return relative_; }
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
    // Delay plus every loop; negative for endless loops.
    double FullDuration() const;
    // Whether the tween was put into a sequence (which then drives it).
    bool InSequence() const { return inSequence_; }

    // Building blocks for Tweens::To: reads the start value when the delay is
    // over; writes the value for an eased progress and a loop index. `owner`
    // is the object the tween moves (Tweens::Kill finds tweens by it).
    struct Target {
        std::function<bool()> alive;
        std::function<void()> captureStart;
        std::function<void(float eased, int loop)> apply;
        std::shared_ptr<ObjectControl> owner;
        // For relative tweens: turns the target into start + target, after
        // captureStart. Tweens without it cannot be relative.
        std::function<void()> makeRelative;
    };
    Tween(Target target, double duration);
    virtual ~Tween() = default;

protected:
    // Puts the tween where it is `t` seconds after its beginning (delay
    // included), as a sequence drives its items; `forward` runs the
    // completion when the end is reached.
    void Goto(double t, bool forward);
    void ApplyAt(double local);
    void ApplyEnd(int loops);
    void Finish(bool runCompletion);
    void CaptureStart();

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
    bool relative_ = false;
    bool started_ = false;
    bool paused_ = false;
    bool finished_ = false;
    bool inSequence_ = false;
    bool reachedEnd_ = false;

    friend class Tweens;
    friend class Sequence;
};

// Tweens and callbacks on one timeline, played as one tween (with its own
// delay, loops and completion). Items added to a sequence stop running on
// their own; add them in the frame they are made. Items with endless loops
// play once.
//
//     auto s = Tweens::Sequence();
//     s->Append(Tweens::LocalMove(a, {0, 100, 0}, 0.3))->Join(Tweens::Fade(g, 0, 0.3))
//         ->AppendInterval(0.5)->AppendCallback([] { ... });
class Sequence : public Tween {
public:
    Sequence();

    // After everything so far.
    std::shared_ptr<Sequence> Append(std::shared_ptr<Tween> tween);
    // At the start of the item added last.
    std::shared_ptr<Sequence> Join(std::shared_ptr<Tween> tween);
    // At `atSeconds` from the sequence's start.
    std::shared_ptr<Sequence> Insert(double atSeconds, std::shared_ptr<Tween> tween);
    std::shared_ptr<Sequence> AppendInterval(double seconds);
    std::shared_ptr<Sequence> AppendCallback(Action action);
    std::shared_ptr<Sequence> InsertCallback(double atSeconds, Action action);

    size_t ItemCount() const { return items_.size(); }

private:
    struct Item {
        double start;
        std::shared_ptr<Tween> tween;  // or a callback
        Action callback;
    };
    std::shared_ptr<Sequence> Add(double start, std::shared_ptr<Tween> tween, Action callback);
    std::shared_ptr<Sequence> Self();
    void Play(double position);
    void PlayTo(double position);

    std::vector<Item> items_;
    double lastStart_ = 0;
    double position_ = -1;  // nothing played yet
};

class Tweens {
public:
    // Node transforms (world or local).
    static std::shared_ptr<Tween> Move(Node* node, Vec3 to, double duration);
    static std::shared_ptr<Tween> LocalMove(Node* node, Vec3 to, double duration);
    // Euler degrees, each angle moved linearly.
    static std::shared_ptr<Tween> LocalRotate(Node* node, Vec3 toEuler, double duration);
    static std::shared_ptr<Tween> Rotate(Node* node, Vec3 toEuler, double duration);
    static std::shared_ptr<Tween> Scale(Node* node, Vec3 to, double duration);
    // Colour and alpha of a graphic; alpha of an opacity group.
    static std::shared_ptr<Tween> Color(Graphic* graphic, cove::Color to, double duration);
    static std::shared_ptr<Tween> Fade(Graphic* graphic, float toAlpha, double duration);
    static std::shared_ptr<Tween> Fade(CanvasGroup* group, float toAlpha, double duration);
    // Colour and alpha of a sprite renderer.
    static std::shared_ptr<Tween> Color(SpriteRenderer* renderer, cove::Color to, double duration);
    static std::shared_ptr<Tween> Fade(SpriteRenderer* renderer, float toAlpha, double duration);
    // The anchored position of a rectangle layout.
    static std::shared_ptr<Tween> AnchorPos(RectTransform* rect, Vec2 to, double duration);
    // Any float through a getter and setter, kept alive by `owner`.
    static std::shared_ptr<Tween> To(Ref<Object> owner, std::function<float()> get,
                                     std::function<void(float)> set, float to, double duration);
    // An empty sequence, started like the factories' tweens.
    static std::shared_ptr<cove::Sequence> Sequence();

    // Ends every running tween that moves `target` (a node's transform
    // tweens, a graphic's colour tweens, ...), where they are, or at their
    // end with their completion when `complete`. Returns how many.
    static int Kill(const Object* target, bool complete = false);
    // The running tweens that move `target`, oldest first.
    static std::vector<std::shared_ptr<Tween>> Find(const Object* target);
    static bool IsTweening(const Object* target) { return !Find(target).empty(); }

    // Starts a built tween on the engine's scheduler (Engine::Current() when
    // none). The factories above call it.
    static std::shared_ptr<Tween> Run(std::shared_ptr<Tween> tween, Engine* engine = nullptr);
};

}  // namespace cove
