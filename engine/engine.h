#pragma once
// The headless engine: the scene graph of the loaded scene, the frame loop
// with its clock and step-wise task scheduler, and the built-in resources.
//
// One Engine is current per process (the host's, or a test's); engine-aware
// code that is not handed one reaches it through Engine::Current().
//
// One frame (Step):
//   1. clock: frame count, frame time, game and real time; the touches of
//      the frame (TouchInput::BeginFrame)
//   2. Start of every component that is enabled and has not started
//   3. fixed steps: the frame time is accumulated and FixedUpdate runs once
//      per whole fixed step in it (possibly zero or several times)
//   4. Update of every enabled component, in creation order
//   5. step-wise tasks (TaskScheduler::Tick)
//   6. LateUpdate, in creation order
//   7. end of frame: the actions asked for with AtEndOfFrame run, nodes and
//      components passed to Destroy go, then a requested scene change happens
//
// Nothing thrown inside a component's callback leaves the frame: it is
// printed to the console as an exception naming the component and the frame
// goes on.
#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/task.h"
#include "engine/frame_time.h"
#include "engine/node.h"

namespace cove {

class Component;
class EventSystem;
class Resources;
class TouchInput;

// A detached copy of a tree: nodes, components and their reflected field
// values; references into the tree are redirected into the copy.
std::unique_ptr<Node> CloneTree(const Node& source);

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine made most recently and still alive; nullptr when none.
    static Engine* Current();

    // --- scene graph ---
    // A new active root node of the loaded scene, or a child of `parent`.
    Node* CreateNode(std::string name, Node* parent = nullptr);
    // Moves a detached tree into the scene under `parent` (nullptr: a root);
    // its components awake and enable in tree order. Returns the tree's root.
    Node* Adopt(std::unique_ptr<Node> tree, Node* parent = nullptr, bool worldPositionStays = false);
    // A copy of `source` (live or detached) with its components and their
    // reflected field values, placed under `parent` (nullptr: a root). Fields
    // that point into the copied tree point into the copy; others keep
    // their target.
    Node* Instantiate(const Node& source, Node* parent = nullptr, bool worldPositionStays = false);

    const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
    // A node by name anywhere in the scene (active ones only, unless
    // includeInactive), depth-first from the roots in order. A name with
    // "/" is a path from a root ("Managers/AssetManager").
    Node* FindNode(std::string_view nameOrPath, bool includeInactive = false) const;
    // The first component of type T in the scene (nodes and components that
    // are being destroyed are skipped).
    template <typename T>
    T* FindComponentOfType(bool includeInactive = false) const;
    template <typename T>
    std::vector<T*> FindComponentsOfType(bool includeInactive = false) const;

    // Destroys at the end of the frame (after LateUpdate).
    void Destroy(Node* node);
    void Destroy(Component* component);
    // Destroys now: OnDisable / OnDestroy run inside this call and references
    // read as none at once; the memory goes at the end of the frame.
    void DestroyImmediate(Node* node);
    void DestroyImmediate(Component* component);

    // Keeps the node's tree across scene changes. What is kept is a whole
    // root: for a node below a root, its root is kept.
    void KeepAcrossScenes(Node* node);
    bool IsKeptAcrossScenes(const Node* node) const;

    // --- scenes ---
    const std::string& SceneName() const { return sceneName_; }
    // Replaces the loaded scene now: every root not kept across scenes is
    // destroyed, then `roots` are adopted. Used by the scene loader.
    void ReplaceScene(std::string name, std::vector<std::unique_ptr<Node>> roots);
    // Asks for a scene change at the end of the current frame. The loader
    // function builds the new roots; when it fails (nullopt) the current
    // scene stays.
    using SceneBuilder = std::function<std::optional<std::vector<std::unique_ptr<Node>>>()>;
    void RequestSceneChange(std::string name, SceneBuilder builder);

    // --- frame loop ---
    // Runs one frame with the given real frame time in seconds (manual
    // stepping: tests, tools, fast mode).
    void Step(double realDeltaSeconds);
    // Runs frames paced to the target frame rate (or back to back in fast
    // mode, each with the fixed frame time 1/target) until Quit, or until
    // maxFrames frames have run (0: no limit). Returns the exit code.
    int Run(int64_t maxFrames = 0);
    void SetTargetFrameRate(int fps);
    int TargetFrameRate() const { return targetFrameRate_; }
    void SetFastMode(bool fast) { fastMode_ = fast; }
    bool FastMode() const { return fastMode_; }
    // Ends Run after the current frame; sends OnApplicationQuit once.
    void Quit(int exitCode = 0);
    bool QuitRequested() const { return quitRequested_; }
    int ExitCode() const { return exitCode_; }

    // Application focus events, reaching every awoken component.
    void SendApplicationPause(bool paused);
    void SendApplicationQuit();

    const FrameTime& Time() const { return time_; }
    // Values out of range are ignored: a fixed step from kMinFixedDeltaTime,
    // a time scale from 0 to kMaxTimeScale, a positive finite maximum
    // frame time (a step of 1e-300 s or a scale of inf would never let a
    // frame's fixed steps end).
    static constexpr double kMinFixedDeltaTime = 0.0001;
    static constexpr double kMaxTimeScale = 100;
    bool SetFixedDeltaTime(double seconds);
    bool SetTimeScale(double scale);
    bool SetMaximumDeltaTime(double seconds);
    // The frame loop's scheduler; components start tasks through
    // Component::StartTask.
    TaskScheduler& Tasks() { return tasks_; }
    // Runs `action` once, after every LateUpdate of the current frame (of the
    // next frame when called between frames), before destroyed objects go:
    // layouts are rebuilt there, once everything that moves them has run.
    // Actions added by an action run in the same frame.
    void AtEndOfFrame(std::function<void()> action);
    // Frame phase, for assertions and diagnostics.
    enum class Phase { Idle, Start, FixedUpdate, Update, Tasks, LateUpdate, EndOfFrame };
    Phase CurrentPhase() const { return phase_; }

    // --- resources ---
    // The built-in resources (nullptr until set; the host sets one).
    Resources* BuiltinResources() const { return resources_; }
    void SetBuiltinResources(Resources* resources) { resources_ = resources; }

    // --- input ---
    // The UI event system of this scene: every pointer source (a script, a
    // replay, a host's button press) goes through this one, so a press and
    // its release meet whatever their source. Made on first use; defined
    // with the UI kit (event_system.cpp), which stands on this scene core.
    EventSystem& Events();
    // The fingers on the screen this frame (published at the start of every
    // frame, before Start); the event system's presses are among them.
    TouchInput& Touches();

    // Component and node counts, for diagnostics and benchmarks.
    size_t LiveComponentCount() const;

    // --- drawing ---
    // Runs `draw` in every frame after LateUpdate (before the frame's
    // destroys), where a renderer builds its draw list; nullptr removes it.
    // What it throws is printed and the frame goes on.
    void SetAfterLateUpdate(std::function<void()> draw) { afterLateUpdate_ = std::move(draw); }

    // --- teardown ---
    // Runs `stop` when this engine is destroyed, after its scene and tasks
    // are gone, in the reverse order of registration. Services that keep
    // threads across frames (background readers) stop and join here, before
    // the process's own exit clean-up runs under them. A second registration
    // under the same `key` replaces the first.
    void AtTeardown(std::string key, std::function<void()> stop);

private:
    friend class Node;
    friend class Component;
    friend class SceneGraph;
    friend class ComponentLifecycle;

    // Lifecycle plumbing used by Node and Component.
    void OnComponentAttached(Component* c);
    void OnComponentEnabledChanged(Component* c);
    void OnActiveChanged(Node* node, bool wasActive);
    void ActivateTree(Node* node);
    void DeactivateTree(Node* node);
    void AwakeAndEnable(Component* c);
    void DisableComponent(Component* c);
    void DestroyComponentNow(Component* c);
    void DestroyTreeNow(Node* node);
    void DetachIntoGraveyard(Node* node);
    std::vector<std::unique_ptr<Node>>& SiblingsOf(Node* node);
    void SetEngineRecursive(Node* node);
    template <typename F>
    void Guarded(Component* c, const char* callback, F&& f);
    static void ReportCallbackError(Component* c, const char* callback, const std::string& what);
    void RefreshTicking(Component* c);
    void RegisterTick(Component* c);
    void UnregisterTick(Component* c);
    void RunStarts();
    void RunFixedSteps(double scaledDelta);
    void RunUpdates();
    void RunLateUpdates();
    void RunAfterLateUpdate();
    void EndOfFrame();
    void RunEndOfFrameActions();
    void AdvanceClock(double realDelta);
    template <void (Component::*Callback)()>
    void RunPass(size_t list, const char* callback);
    void ForEachAwoken(const std::function<void(Component&)>& f);
    void StepWith(double realDelta, double realtimeNow);
    void CompactTicks();
    void CompactComponents();

    std::vector<std::unique_ptr<Node>> roots_;
    std::function<void()> afterLateUpdate_;
    // The tick lists, each in creation order with nulls where a component
    // left: every awoken component, then those that override FixedUpdate,
    // Update and LateUpdate. A component that overrides none of the three
    // costs the frame loop nothing.
    static constexpr size_t kAwokenList = 0, kFixedList = 1, kUpdateList = 2, kLateList = 3, kTickLists = 4;
    // Each entry carries the component's ticking state (started, enabled and
    // not destroyed), so that a pass reads the list alone to decide.
    struct TickEntry {
        Component* component;
        bool ticking;
    };
    std::array<std::vector<TickEntry>, kTickLists> ticks_;
    std::array<size_t, kTickLists> tickHoles_{};
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<std::unique_ptr<Node>> nodeGraveyard_;
    std::vector<std::unique_ptr<Component>> componentGraveyard_;
    std::vector<Ref<Node>> nodesToCompact_;
    std::vector<Ref<Node>> pendingNodeDestroys_;
    std::vector<Ref<Component>> pendingComponentDestroys_;
    std::string sceneName_ = "Untitled";
    std::optional<std::pair<std::string, SceneBuilder>> pendingScene_;

    TaskScheduler tasks_;
    FrameTime time_;
    double fixedAccumulator_ = 0;
    Phase phase_ = Phase::Idle;
    int targetFrameRate_ = 60;
    bool fastMode_ = false;
    bool quitRequested_ = false;
    bool quitSent_ = false;
    int exitCode_ = 0;
    bool manualClock_ = false;
    std::chrono::steady_clock::time_point startedAt_;
    Resources* resources_ = nullptr;
    // Deleted through the function the UI kit gives, so the scene core needs
    // no definition of the event system.
    std::unique_ptr<EventSystem, void (*)(EventSystem*)> events_{nullptr, nullptr};
    std::unique_ptr<TouchInput> touches_;
    Engine* previousCurrent_ = nullptr;
    std::vector<std::pair<std::string, std::function<void()>>> teardowns_;
    std::vector<std::function<void()>> endOfFrameActions_;
};

namespace detail {
template <typename T>
T* FindFirstLive(const Node& node, bool includeInactive) {
    if (node.PendingDestroyFlag() || (!includeInactive && !node.activeSelf())) return nullptr;
    for (auto& c : node.Components()) {
        if (c->PendingDestroy() || c->Destroyed()) continue;
        if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
    }
    for (auto& child : node.Children())
        if (T* found = FindFirstLive<T>(*child, includeInactive)) return found;
    return nullptr;
}
}  // namespace detail

template <typename T>
T* Engine::FindComponentOfType(bool includeInactive) const {
    for (auto& root : roots_)
        if (T* found = detail::FindFirstLive<T>(*root, includeInactive)) return found;
    return nullptr;
}

template <typename T>
std::vector<T*> Engine::FindComponentsOfType(bool includeInactive) const {
    std::vector<T*> out;
    for (auto& root : roots_) {
        if (root->PendingDestroy()) continue;
        for (T* c : root->GetComponentsInChildren<T>(includeInactive))
            if (!c->PendingDestroy() && !c->node()->PendingDestroy()) out.push_back(c);
    }
    return out;
}

}  // namespace cove
