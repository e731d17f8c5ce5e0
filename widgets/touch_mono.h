#pragma once
// Touches for scripts at a fixed rate: a sampler reads the input source's
// fingers every m_TouchFPS seconds (a period, 0.04 by default: 25 samples a
// second) and reports a change of the finger count as one begin or one end
// and an unchanged, non-zero count as a move, each with the remembered
// finger positions. Beside it: an image hit test on a texture's pixels, a
// UI raycast, and a simulated tap for tutorial guidance that goes to the UI
// element under a point, or to the touch callbacks when none takes it.
//
// The sampler keeps its timeline on the frame loop's unscaled clock: sample
// k falls due at start + k × period, so the rate holds at 1 / period on
// average whatever the frame rate, a sample that falls due within a frame
// runs in that frame, and at least one frame passes between two samples
// (one that falls due in the same frame again waits for the next). It
// stops after a sample once m_State is 0. There is never more than one:
// SetEnable(1) while one still runs (switched off and on again before it
// woke) replaces it.
//
// Settled here: a raised TOUCH_POINT_MAX grows m_LastTouchPos before it is
// written; a simulated tap that UI elements were hit by but none took
// returns kSimulationUnhandled (3) instead of claiming the UI took it.
#include <functional>
#include <memory>
#include <vector>

#include "base/task.h"
#include "engine/math.h"
#include "engine/mono_singleton.h"
#include "engine/reflection.h"

namespace cove {

class Node;
class Texture;

class TouchMono : public MonoSingleton<TouchMono> {
    COVE_COMPONENT(TouchMono)
public:
    using Positions = std::vector<Vec2>;

    // The states handed from a sample to TouchedEvent.
    static constexpr int kTouchBegan = 0, kTouchMoved = 1, kTouchEnded = 2, kSimulatedBegan = -1;
    // What SimulationTouch did with the tap.
    static constexpr int kSimulationToUi = 1, kSimulationToCallbacks = 2, kSimulationUnhandled = 3;
    // The tutorial overlay that simulated taps pass through.
    static constexpr const char* kGuideNodeName = "m_btnGuide";

    // Positions of the first fingers remembered (scripts may raise it).
    int TOUCH_POINT_MAX = 2;
    std::function<void(const Positions& positions, int touchCount, int isSimulated)> m_FunTouchBegin;
    std::function<void(const Positions& positions, int touchCount)> m_FunTouchMove;
    std::function<void(const Positions& positions, int touchCount)> m_FunTouchEnd;
    int m_LastTouchCount = 0;
    // The array every callback for real touches gets, overwritten by each sample.
    Positions m_LastTouchPos;
    // The sampling period in seconds (named as a rate, as scripts know it).
    float m_TouchFPS = 0.04f;
    int m_State = 0;  // 1 sampling, 0 stopped
    bool m_IsLock = false;

    void Init() override;
    // The period for the next start of the sampler.
    void SetTouchFPS(float duration) { m_TouchFPS = duration; }
    void SetEnable(int state);
    void SetLock(int isLock) { m_IsLock = isLock == 1; }
    // One sample; the current finger count.
    int UpdateTouchState();
    // The input source's finger count (0 where touches are not supported).
    int GetTouchCount() const;
    // Finger idx's position, remembered for idx below TOUCH_POINT_MAX; the
    // remembered one when the finger is gone; (0, 0) with a warning beyond.
    Vec2 GetTouchPos(int idx);
    void GetTouchXY(float& x, float& y) const;
    // Whether the texture is opaque (alpha above 0.5) where a one-pixel copy
    // of it, shifted by `offset` (in texture widths and heights), samples
    // it: at (0.5 + offset.x, 0.5 + offset.y) from the bottom left, filtered
    // bilinearly and clamped to the edges. False without pixels.
    static bool TouchImgOffset(const Texture* txt, Vec2 offset);
    // Every UI element under the screen point, frontmost first; true when any.
    bool GetUIReacastResultByPos(Vec2 pos, std::vector<Node*>& results) const;  // spelled as scripts call it
    int SimulationTouch(float x, float y);
    // Pointer down, up, submit and click to the node; whether it took the click.
    bool OnEventExecute(Node* obj);
    // Calls the callback of `state` (any state but 0, 1 and -1 is an end).
    void TouchedEvent(const Positions& positions, int state, int count);

    bool SamplerRunning() const;

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;

private:
    Task Sampler(double period);
    void SampleGuarded();
    void Dispatch(int state, int count);
    void StartSampler();
    void GrowPositions();

    TaskScheduler::TaskId sampler_ = 0;
    bool started_ = false;
};

}  // namespace cove
