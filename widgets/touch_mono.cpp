/*
 * Turns the input source's finger count into begin, move and end callbacks, and answers hit tests
 * and simulated taps. A sampler task calls UpdateTouchState, which compares the count with the one
 * kept from the last sample; Dispatch then refreshes the remembered positions and TouchedEvent
 * calls the matching callback. Simulated taps go through the UI's events first and use the same
 * TouchedEvent when nothing is under the point. The position array is shared by samples and direct
 * position queries, so it is grown before each use.
 */
#include "widgets/touch_mono.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "base/format.h"
#include "core/log_man.h"
#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/texture.h"
#include "engine/touch_input.h"

namespace cove {

COVE_REGISTER_COMPONENT(TouchMono) {
    type.Field("TOUCH_POINT_MAX", &TouchMono::TOUCH_POINT_MAX)
        .Field("m_TouchFPS", &TouchMono::m_TouchFPS)
        .Field("m_State", &TouchMono::m_State)
        .Field("m_IsLock", &TouchMono::m_IsLock);
}

void TouchMono::Awake() {
    GrowPositions();
}

// Until started_ is set, OnEnable leaves the sampler alone; the first start from a preset m_State
// of 1 happens here.
void TouchMono::Start() {
    started_ = true;
    if (m_State == 1) StartSampler();
}

void TouchMono::OnEnable() {
    // Tasks end with the node's deactivation; sampling resumes with it.
    if (started_ && m_State == 1 && !SamplerRunning()) StartSampler();
}

void TouchMono::Init() {
    LogMan::Info("****** TouchMono Win");
}

// Switching off only changes m_State: the running task sees it at its next wake and ends without
// another sample. A state other than 0 or 1 starts nothing, but lets a running sampler go on.
void TouchMono::SetEnable(int state) {
    if (state == m_State) return;
    if (state == 1) StartSampler();
    m_State = state;
}

// The period is handed over by value, so a new m_TouchFPS counts only from the next start.
void TouchMono::StartSampler() {
    if (sampler_) StopTask(sampler_);
    sampler_ = StartTask(Sampler(m_TouchFPS));
}

// sampler_ keeps its id after the task has ended, so a non-zero id proves nothing and the
// scheduler has to be asked.
bool TouchMono::SamplerRunning() const {
    Engine* engine = node() ? node()->engine() : nullptr;
    return sampler_ && engine && engine->Tasks().IsRunning(sampler_);
}

// The array only grows; lowering TOUCH_POINT_MAX leaves the old entries in place. The test for a
// positive value comes before the cast, which would turn a negative one into a huge size.
void TouchMono::GrowPositions() {
    if (TOUCH_POINT_MAX > 0 && m_LastTouchPos.size() < static_cast<size_t>(TOUCH_POINT_MAX))
        m_LastTouchPos.resize(static_cast<size_t>(TOUCH_POINT_MAX));
}

// Steps along due times, not from wake to wake. With a period of 0.04 and a start at 10.00, the
// second sample is due at 10.04; if it runs at 10.05, the next is due at 10.08 and the wait is
// 0.03. If that one wakes at 10.15, the following due time 10.12 has passed, so the timeline
// restarts at the next frame. A lock skips the samples but keeps the loop going.
Task TouchMono::Sampler(double period) {
    Engine* engine = node()->engine();
    if (!engine) co_return;
    double due = engine->Time().realtimeSinceStartup;
    for (;;) {
        if (!m_IsLock) SampleGuarded();
        due += period;
        double now = engine->Time().realtimeSinceStartup;
        if (due > now) {
            co_await WaitSeconds{due - now, true};
        } else {
            // Late, or no period: the next sample waits for a new frame and
            // the timeline starts again there, instead of a burst to catch up.
            co_await NextFrame{};
            due = engine->Time().realtimeSinceStartup;
        }
        if (m_State == 0) co_return;
    }
}

// An exception caught here costs one sample and not the whole task. If it came before the count
// was stored, the next sample compares with the old count again.
void TouchMono::SampleGuarded() {
    try {
        UpdateTouchState();
    } catch (const std::exception& e) {
        LogMan::Warning(std::string("###### Touch err : ") + e.what());
    }
}

int TouchMono::GetTouchCount() const {
    Engine* engine = node() && node()->engine() ? node()->engine() : Engine::Current();
    return engine ? engine->Touches().touchCount() : 0;
}

// An end passes the earlier count: going from 2 fingers to 1 reports an end with count 2, where
// entry 0 is read afresh and entry 1 is the remembered position. Going from 0 to 2 is a single
// begin with count 2.
int TouchMono::UpdateTouchState() {
    int n = GetTouchCount();
    int last = m_LastTouchCount;
    if (n > last)
        Dispatch(kTouchBegan, n);
    else if (n < last)
        Dispatch(kTouchEnded, last);
    else if (n > 0)
        Dispatch(kTouchMoved, n);
    // Stored after the callbacks, so during a callback m_LastTouchCount still holds the previous
    // sample's count.
    m_LastTouchCount = n;
    return n;
}

// The count may exceed the array: with TOUCH_POINT_MAX at 2 and three fingers down, callbacks get
// count 3 but only the first two positions are kept.
void TouchMono::Dispatch(int state, int count) {
    GrowPositions();
    for (int idx = 0; idx < count; ++idx) GetTouchPos(idx);
    TouchedEvent(m_LastTouchPos, state, count);
}

Vec2 TouchMono::GetTouchPos(int idx) {
    GrowPositions();
    bool remembered = idx >= 0 && idx < TOUCH_POINT_MAX;
    // A finger that is down is read afresh even beyond TOUCH_POINT_MAX; it is just not stored.
    if (idx >= 0 && idx < GetTouchCount()) {
        Engine* engine = node() && node()->engine() ? node()->engine() : Engine::Current();
        const Touch* touch = engine ? engine->Touches().GetTouch(idx) : nullptr;
        Vec2 at = touch ? touch->position : Vec2{};
        if (remembered) m_LastTouchPos[static_cast<size_t>(idx)] = at;
        return at;
    }
    if (remembered) return m_LastTouchPos[static_cast<size_t>(idx)];
    LogMan::Warning(Format("****** GetTouchPos: {0}", idx));
    return {};
}

void TouchMono::GetTouchXY(float& x, float& y) const {
    x = y = 0;
    // The count is 0 without an engine, so past this line the engine pointer is known to be set.
    if (GetTouchCount() == 0) return;
    Engine* engine = node() && node()->engine() ? node()->engine() : Engine::Current();
    if (const Touch* touch = engine->Touches().GetTouch(0)) x = touch->position.x, y = touch->position.y;
}

// Exceptions from a callback stop here, so a failing begin does not keep a simulated tap from
// sending its end.
void TouchMono::TouchedEvent(const Positions& positions, int state, int count) {
    try {
        switch (state) {
            case kTouchBegan:
            case kSimulatedBegan:
                if (m_FunTouchBegin) m_FunTouchBegin(positions, count, state == kSimulatedBegan ? 1 : 0);
                break;
            case kTouchMoved:
                if (m_FunTouchMove) m_FunTouchMove(positions, count);
                break;
            default:
                if (m_FunTouchEnd) m_FunTouchEnd(positions, count);
                break;
        }
    } catch (const std::exception& e) {
        LogMan::Error(std::string("###### TouchedEvent: ") + e.what());
    }
}

namespace {
// Alpha (0..1) of the pixel at (x, y) counted from the bottom left, the
// coordinates clamped to the picture.
float AlphaAt(const Texture& t, int x, int y) {
    x = std::clamp(x, 0, t.width() - 1);
    y = std::clamp(y, 0, t.height() - 1);
    return t.GetPixel(x, t.height() - 1 - y).a;
}
}  // namespace

bool TouchMono::TouchImgOffset(const Texture* txt, Vec2 offset) {
    if (!txt || txt->width() <= 0 || txt->height() <= 0) return false;
    // A NaN offset fails the negated range test below and counts as a miss.
    double u = 0.5 + offset.x, v = 0.5 + offset.y;
    // Outside the picture nothing is hit (an edge pixel is not stretched out).
    if (!(u >= 0 && u <= 1 && v >= 0 && v <= 1)) return false;
    // Pixel centres lie at half coordinates, hence the 0.5. In a texture 4 wide, u = 0.5 gives fx
    // = 1.5, an equal blend of pixels 1 and 2; u = 0 gives -0.5, where both neighbours clamp to
    // pixel 0.
    double fx = u * txt->width() - 0.5, fy = v * txt->height() - 0.5;
    int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    float tx = static_cast<float>(fx - x0), ty = static_cast<float>(fy - y0);
    float bottom = AlphaAt(*txt, x0, y0) * (1 - tx) + AlphaAt(*txt, x0 + 1, y0) * tx;
    float top = AlphaAt(*txt, x0, y0 + 1) * (1 - tx) + AlphaAt(*txt, x0 + 1, y0 + 1) * tx;
    return bottom * (1 - ty) + top * ty > 0.5f;
}

bool TouchMono::GetUIReacastResultByPos(Vec2 pos, std::vector<Node*>& results) const {
    Engine* engine = node() && node()->engine() ? node()->engine() : Engine::Current();
    results = engine ? engine->Events().RaycastAll(pos) : std::vector<Node*>{};
    return !results.empty();
}

int TouchMono::SimulationTouch(float x, float y) {
    LogMan::Debug(Format("***** OnSimulationTouch {0} , {1}", x, y));
    std::vector<Node*> hits;
    GetUIReacastResultByPos({x, y}, hits);
    size_t first = 0;
    // Only a frontmost guide node is skipped. If it is the sole hit, first equals the hit count
    // and the tap goes to the touch callbacks.
    if (!hits.empty() && hits.front()->name() == kGuideNodeName) first = 1;
    if (first < hits.size()) {
        // Held by reference: a click may destroy the hits below it.
        std::vector<Ref<Node>> targets(hits.begin() + static_cast<std::ptrdiff_t>(first), hits.end());
        for (const Ref<Node>& target : targets)
            if (Node* n = target.Get(); n && OnEventExecute(n)) return kSimulationToUi;
        return kSimulationUnhandled;
    }
    // The tap has its own one-entry array, so m_LastTouchPos and m_LastTouchCount stay as the last
    // real sample left them.
    Positions single{{x, y}};
    TouchedEvent(single, kSimulatedBegan, 1);
    TouchedEvent(single, kTouchEnded, 1);
    return kSimulationToCallbacks;
}

// A handler may destroy the node, so it is checked again after each event before obj is used. The
// results of down, up and submit are ignored; only the click decides.
bool TouchMono::OnEventExecute(Node* obj) {
    Engine* engine = node() && node()->engine() ? node()->engine() : Engine::Current();
    if (!obj || !engine) return false;
    Ref<Node> target(obj);
    EventSystem& events = engine->Events();
    events.Execute(*obj, ExecuteEvent::PointerDown, EventSystem::FreshPointerData());
    if (!target.Alive()) return false;
    events.Execute(*obj, ExecuteEvent::PointerUp, EventSystem::FreshPointerData());
    if (!target.Alive()) return false;
    events.Execute(*obj, ExecuteEvent::Submit, EventSystem::FreshPointerData());
    if (!target.Alive()) return false;
    return events.Execute(*obj, ExecuteEvent::PointerClick, EventSystem::FreshPointerData());
}

}  // namespace cove
