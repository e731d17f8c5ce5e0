#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <map>
#include <thread>

#include "base/console.h"
#include "base/main_thread.h"
#include "engine/component.h"
#include "engine/reflection.h"
#include "engine/touch_input.h"

namespace cove {

namespace {
Engine* currentEngine = nullptr;
constexpr double kStepEpsilon = 1e-9;
}  // namespace

Engine::Engine() : startedAt_(std::chrono::steady_clock::now()) {
    previousCurrent_ = currentEngine;
    currentEngine = this;
}

TouchInput& Engine::Touches() {
    if (!touches_) touches_ = std::make_unique<TouchInput>();
    return *touches_;
}

Engine::~Engine() {
    // Every live object gets its OnDisable / OnDestroy before memory goes.
    while (!roots_.empty()) DestroyImmediate(roots_.back().get());
    tasks_.StopAll();
    CompactComponents();
    componentGraveyard_.clear();
    nodeGraveyard_.clear();
    for (auto it = teardowns_.rbegin(); it != teardowns_.rend(); ++it) {
        try {
            it->second();
        } catch (const std::exception& e) {
            Console::Print(ConsoleMessageType::Exception,
                           std::string(e.what()) + " (in teardown " + it->first + ")");
        }
    }
    if (currentEngine == this) currentEngine = previousCurrent_;
}

void Engine::AtTeardown(std::string key, std::function<void()> stop) {
    for (auto& [k, fn] : teardowns_)
        if (k == key) {
            fn = std::move(stop);
            return;
        }
    teardowns_.emplace_back(std::move(key), std::move(stop));
}

Engine* Engine::Current() {
    return currentEngine;
}

// ---------------------------------------------------------------- guards

void Engine::ReportCallbackError(Component* c, const char* callback, const std::string& what) {
    const std::string where = c ? c->KindName() + "." + callback + " on '" + c->name() + "'"
                                : std::string("a destroyed component's ") + callback;
    Console::Print(ConsoleMessageType::Exception, what + " (in " + where + ")");
}

template <typename F>
void Engine::Guarded(Component* c, const char* callback, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        ReportCallbackError(c, callback, e.what());
    } catch (...) {
        ReportCallbackError(c, callback, "unknown exception");
    }
}

// ---------------------------------------------------------------- scene graph

void Engine::SetEngineRecursive(Node* node) {
    node->engine_ = this;
    for (auto& child : node->children_) SetEngineRecursive(child.get());
}

Node* Engine::CreateNode(std::string name, Node* parent) {
    auto node = Node::CreateDetached(std::move(name));
    return Adopt(std::move(node), parent, false);
}

Node* Engine::Adopt(std::unique_ptr<Node> tree, Node* parent, bool worldPositionStays) {
    if (!tree) return nullptr;
    if (parent && parent->engine_ != this) {
        Console::Error("Adopt: the parent '" + parent->name() + "' is not in this engine's scene");
        return nullptr;
    }
    Node* root = tree.get();
    Vec3 worldPos = root->localPosition_;
    Quat worldRot = root->localRotation_;
    SetEngineRecursive(root);
    root->parent_ = parent;
    if (parent)
        parent->children_.push_back(std::move(tree));
    else
        roots_.push_back(std::move(tree));
    if (worldPositionStays && parent) {
        root->SetPosition(worldPos);
        root->SetRotation(worldRot);
    }
    if (root->activeInHierarchy()) ActivateTree(root);
    return root;
}

namespace {

using ObjectMap = std::map<const Object*, Object*>;

struct ComponentPair {
    const Component* source;
    Component* copy;
};

std::unique_ptr<Node> CloneStructure(const Node& src, ObjectMap& map, std::vector<ComponentPair>& pairs) {
    auto copy = Node::CreateDetached(src.name());
    copy->SetActive(src.activeSelf());
    copy->SetLayer(src.layer());
    copy->SetLocalPosition(src.localPosition());
    copy->SetLocalRotation(src.localRotation());
    copy->SetLocalScale(src.localScale());
    map[&src] = copy.get();
    for (Component* c : src.AllComponents()) {
        const ComponentType& type = c->Type();
        if (!type.create) {
            Console::Warning("Instantiate: the " + type.name + " on '" + src.name() +
                             "' cannot be created; not copied");
            continue;
        }
        Component* made = copy->AddComponent(type.create());
        made->SetEnabled(c->enabled());
        map[c] = made;
        pairs.push_back({c, made});
    }
    for (auto& child : src.Children()) {
        if (child->PendingDestroy() && !child->Detached()) continue;
        copy->AddChild(CloneStructure(*child, map, pairs));
    }
    return copy;
}

FieldValue Remap(const FieldValue& value, const ObjectMap& map) {
    if (auto* r = std::get_if<Ref<Node>>(&value)) {
        auto it = map.find(r->Get());
        if (it != map.end()) return Ref<Node>(static_cast<Node*>(it->second));
    } else if (auto* r = std::get_if<Ref<Component>>(&value)) {
        auto it = map.find(r->Get());
        if (it != map.end()) return Ref<Component>(static_cast<Component*>(it->second));
    }
    return value;
}

}  // namespace

std::unique_ptr<Node> CloneTree(const Node& source) {
    ObjectMap map;
    std::vector<ComponentPair> pairs;
    auto copy = CloneStructure(source, map, pairs);
    for (auto& [src, dst] : pairs)
        for (const FieldInfo& f : src->Type().fields) f.set(*dst, Remap(f.get(*src), map));
    return copy;
}

Node* Engine::Instantiate(const Node& source, Node* parent, bool worldPositionStays) {
    return Adopt(CloneTree(source), parent, worldPositionStays);
}

namespace {
Node* FindByName(const Node& node, std::string_view name, bool includeInactive) {
    if (node.PendingDestroy()) return nullptr;
    if (!includeInactive && !node.activeSelf()) return nullptr;
    if (node.name() == name) return const_cast<Node*>(&node);
    for (auto& child : node.Children())
        if (Node* found = FindByName(*child, name, includeInactive)) return found;
    return nullptr;
}
}  // namespace

Node* Engine::FindNode(std::string_view nameOrPath, bool includeInactive) const {
    size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        std::string_view rootName = nameOrPath.substr(0, slash);
        for (auto& root : roots_) {
            if (root->name() != rootName || root->PendingDestroy()) continue;
            Node* found = root->Find(nameOrPath.substr(slash + 1));
            if (found && !found->PendingDestroy() && (includeInactive || found->activeInHierarchy()))
                return found;
        }
        return nullptr;
    }
    for (auto& root : roots_)
        if (Node* found = FindByName(*root, nameOrPath, includeInactive)) return found;
    return nullptr;
}

void Engine::KeepAcrossScenes(Node* node) {
    if (!node || node->engine_ != this) return;
    node->Root()->keepAcrossScenes_ = true;
}

bool Engine::IsKeptAcrossScenes(const Node* node) const {
    if (!node || node->engine_ != this) return false;
    const Node* root = node;
    while (root->parent_) root = root->parent_;
    return root->keepAcrossScenes_;
}

size_t Engine::LiveComponentCount() const {
    return ticks_[kAwokenList].size() - tickHoles_[kAwokenList];
}

// ---------------------------------------------------------------- lifecycle

void Engine::RefreshTicking(Component* c) {
    const bool ticking = c->started_ && c->enabledCalled_ && !c->destroyed_;
    const uint8_t wanted[kTickLists] = {Component::kAllTicks, Component::kFixedUpdateTick, Component::kUpdateTick,
                                        Component::kLateUpdateTick};
    for (size_t list = 0; list < kTickLists; ++list)
        if (c->tickSlots_[list] >= 0)
            ticks_[list][static_cast<size_t>(c->tickSlots_[list])].ticking =
                ticking && (c->ticksWanted_ & wanted[list]) != 0;
}

void Engine::RegisterTick(Component* c) {
    if (c->tickSlots_[kAwokenList] >= 0) return;
    const uint8_t overridden = c->OverriddenTicks();
    const bool listed[kTickLists] = {true, (overridden & Component::kFixedUpdateTick) != 0,
                                     (overridden & Component::kUpdateTick) != 0,
                                     (overridden & Component::kLateUpdateTick) != 0};
    for (size_t list = 0; list < kTickLists; ++list) {
        if (!listed[list]) continue;
        c->tickSlots_[list] = static_cast<int64_t>(ticks_[list].size());
        ticks_[list].push_back({c, false});
    }
}

void Engine::UnregisterTick(Component* c) {
    for (size_t list = 0; list < kTickLists; ++list) {
        int64_t& slot = c->tickSlots_[list];
        if (slot < 0) continue;
        ticks_[list][static_cast<size_t>(slot)] = {nullptr, false};
        slot = -1;
        ++tickHoles_[list];
    }
}

void Engine::CompactTicks() {
    for (size_t list = 0; list < kTickLists; ++list) {
        if (tickHoles_[list] == 0) continue;
        auto& ticks = ticks_[list];
        size_t out = 0;
        for (const TickEntry& entry : ticks) {
            if (!entry.component) continue;
            entry.component->tickSlots_[list] = static_cast<int64_t>(out);
            ticks[out++] = entry;
        }
        ticks.resize(out);
        tickHoles_[list] = 0;
    }
}

void Engine::AwakeAndEnable(Component* c) {
    if (c->destroyed_) return;
    if (!c->awoken_) {
        c->awoken_ = true;
        RegisterTick(c);
        Guarded(c, "BeforeAwake", [&] { c->BeforeAwake(); });
        if (c->destroyed_) return;
        Guarded(c, "Awake", [&] { c->Awake(); });
    }
    if (c->destroyed_ || !c->enabled_ || c->enabledCalled_ || !c->node_->activeInHierarchy()) return;
    c->enabledCalled_ = true;
    RefreshTicking(c);
    Guarded(c, "OnEnable", [&] { c->OnEnable(); });
    if (!c->started_) pendingStarts_.push_back(Ref<Component>(c));
}

void Engine::DisableComponent(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    RefreshTicking(c);
    Guarded(c, "OnDisable", [&] { c->OnDisable(); });
}

void Engine::OnComponentAttached(Component* c) {
    if (c->node_->activeInHierarchy() && !c->node_->PendingDestroy()) AwakeAndEnable(c);
}

void Engine::OnComponentEnabledChanged(Component* c) {
    if (!c->awoken_) return;
    if (c->enabled_)
        AwakeAndEnable(c);
    else
        DisableComponent(c);
}

namespace {
// Callbacks may add or destroy components and children, so passes walk a
// snapshot and skip what died meanwhile.
std::vector<Ref<Component>> ComponentSnapshot(const Node* node) {
    std::vector<Ref<Component>> out;
    out.reserve(node->Components().size());
    for (auto& c : node->Components()) out.emplace_back(c.get());
    return out;
}
std::vector<Ref<Node>> ChildSnapshot(const Node* node) {
    std::vector<Ref<Node>> out;
    out.reserve(node->Children().size());
    for (auto& c : node->Children()) out.emplace_back(c.get());
    return out;
}
}  // namespace

void Engine::ActivateTree(Node* node) {
    if (!node->activeSelf_ || node->PendingDestroy()) return;
    for (auto& ref : ComponentSnapshot(node))
        if (Component* c = ref.Get()) AwakeAndEnable(c);
    for (auto& ref : ChildSnapshot(node))
        if (Node* child = ref.Get(); child && child->parent_ == node && node->activeInHierarchy())
            ActivateTree(child);
}

void Engine::DeactivateTree(Node* node) {
    if (!node->activeSelf_) return;  // already inactive below here
    for (auto& ref : ComponentSnapshot(node)) {
        Component* c = ref.Get();
        if (!c) continue;
        DisableComponent(c);
        tasks_.StopOwnedBy(c);
    }
    for (auto& ref : ChildSnapshot(node))
        if (Node* child = ref.Get(); child && child->parent_ == node) DeactivateTree(child);
}

void Engine::OnActiveChanged(Node* node, bool wasActive) {
    bool isActive = node->activeInHierarchy();
    if (isActive == wasActive) return;
    if (isActive) {
        ActivateTree(node);
    } else {
        // DeactivateTree stops at inactive nodes, so walk as if this one were on.
        bool self = node->activeSelf_;
        node->activeSelf_ = true;
        DeactivateTree(node);
        node->activeSelf_ = self;
    }
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->destroyed_) return;
    DisableComponent(c);
    tasks_.StopOwnedBy(c);
    if (c->awoken_) Guarded(c, "OnDestroy", [&] { c->OnDestroy(); });
    c->destroyed_ = true;
    RefreshTicking(c);
    c->Control()->object = nullptr;
    UnregisterTick(c);
}

namespace {
void CollectPreOrder(Node* node, std::vector<Node*>& out) {
    out.push_back(node);
    for (auto& child : node->Children()) CollectPreOrder(child.get(), out);
}
}  // namespace

void Engine::DestroyTreeNow(Node* node) {
    std::vector<Node*> nodes;
    CollectPreOrder(node, nodes);
    for (Node* n : nodes) {
        n->pendingDestroy_ = true;
        for (size_t i = 0; i < n->components_.size(); ++i) {
            Component* c = n->components_[i].get();
            if (c->destroyed_) continue;
            DisableComponent(c);
            tasks_.StopOwnedBy(c);
        }
    }
    for (Node* n : nodes)
        for (size_t i = 0; i < n->components_.size(); ++i) DestroyComponentNow(n->components_[i].get());
    for (Node* n : nodes) n->Control()->object = nullptr;
}

std::vector<std::unique_ptr<Node>>& Engine::SiblingsOf(Node* node) {
    return node->parent_ ? node->parent_->children_ : roots_;
}

void Engine::DetachIntoGraveyard(Node* node) {
    auto& siblings = SiblingsOf(node);
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& n) { return n.get() == node; });
    if (it == siblings.end()) return;
    nodeGraveyard_.push_back(std::move(*it));
    siblings.erase(it);
}

void Engine::Destroy(Node* node) {
    if (!node || node->engine_ != this) return;
    node->pendingDestroy_ = true;
    pendingNodeDestroys_.push_back(Ref<Node>(node));
}

void Engine::Destroy(Component* component) {
    if (!component || component->destroyed_) return;
    component->pendingDestroy_ = true;
    pendingComponentDestroys_.push_back(Ref<Component>(component));
}

void Engine::DestroyImmediate(Node* node) {
    if (!node || node->engine_ != this || !node->Control()->object) return;
    DestroyTreeNow(node);
    DetachIntoGraveyard(node);
}

void Engine::DestroyImmediate(Component* component) {
    if (!component || component->destroyed_) return;
    DestroyComponentNow(component);
    // The entry stays in its node (skipped by every query) until the end of
    // the frame, so that passes over the node's components keep their place.
    if (component->node_) nodesToCompact_.emplace_back(component->node_);
}

void Engine::CompactComponents() {
    auto nodes = std::move(nodesToCompact_);
    nodesToCompact_.clear();
    for (auto& ref : nodes) {
        Node* node = ref.Get();
        if (!node) continue;
        auto& list = node->components_;
        for (auto it = list.begin(); it != list.end();) {
            if ((*it)->destroyed_) {
                componentGraveyard_.push_back(std::move(*it));
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// ---------------------------------------------------------------- scenes

void Engine::ReplaceScene(std::string name, std::vector<std::unique_ptr<Node>> roots) {
    std::vector<Node*> doomed;
    for (auto& root : roots_)
        if (!root->keepAcrossScenes_) doomed.push_back(root.get());
    for (Node* n : doomed) DestroyImmediate(n);
    sceneName_ = std::move(name);
    for (auto& root : roots) Adopt(std::move(root), nullptr, false);
}

void Engine::RequestSceneChange(std::string name, SceneBuilder builder) {
    pendingScene_ = std::make_pair(std::move(name), std::move(builder));
    if (phase_ == Phase::Idle) EndOfFrame();
}

// ---------------------------------------------------------------- frame loop

void Engine::SetTargetFrameRate(int fps) {
    targetFrameRate_ = fps;
}

bool Engine::SetFixedDeltaTime(double seconds) {
    if (!std::isfinite(seconds) || seconds < kMinFixedDeltaTime) return false;
    time_.fixedDeltaTime = seconds;
    return true;
}

bool Engine::SetTimeScale(double scale) {
    if (std::isnan(scale) || scale > kMaxTimeScale) return false;
    time_.timeScale = scale < 0 ? 0 : scale;
    return true;
}

bool Engine::SetMaximumDeltaTime(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return false;
    time_.maximumDeltaTime = seconds;
    return true;
}

void Engine::AdvanceClock(double realDelta) {
    ++time_.frameCount;
    double clipped = std::clamp(realDelta, 0.0, time_.maximumDeltaTime);
    time_.unscaledDeltaTime = clipped;
    time_.deltaTime = clipped * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.unscaledTime += clipped;
    time_.fixedStepsThisFrame = 0;
}

// One guard for the whole pass: an exception ends only the call it came
// from, is reported, and the pass goes on with the next component.
// Components added during the pass wait for their Start.
template <void (Component::*Callback)()>
void Engine::RunPass(size_t list, const char* callback) {
    const auto& ticks = ticks_[list];
    const size_t count = ticks.size();
    size_t i = 0;
    while (i < count) {
        try {
            for (; i < count; ++i) {
                if (ticks[i].ticking) (ticks[i].component->*Callback)();
            }
        } catch (const std::exception& e) {
            ReportCallbackError(ticks[i].component, callback, e.what());
            ++i;
        } catch (...) {
            ReportCallbackError(ticks[i].component, callback, "unknown exception");
            ++i;
        }
    }
}

void Engine::RunStarts() {
    phase_ = Phase::Start;
    // Starts can enable further components; they start in this same pass.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i].Get();
        if (!c || c->started_ || !c->enabledCalled_) continue;
        c->started_ = true;
        RefreshTicking(c);
        Guarded(c, "Start", [&] { c->Start(); });
    }
    pendingStarts_.clear();
}

void Engine::RunFixedSteps(double scaledDelta) {
    phase_ = Phase::FixedUpdate;
    fixedAccumulator_ += scaledDelta;
    while (fixedAccumulator_ + kStepEpsilon >= time_.fixedDeltaTime) {
        fixedAccumulator_ -= time_.fixedDeltaTime;
        time_.fixedTime += time_.fixedDeltaTime;
        ++time_.fixedStepsThisFrame;
        RunPass<&Component::FixedUpdate>(kFixedList, "FixedUpdate");
    }
    if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::RunUpdates() {
    phase_ = Phase::Update;
    RunPass<&Component::Update>(kUpdateList, "Update");
}

void Engine::RunLateUpdates() {
    phase_ = Phase::LateUpdate;
    RunPass<&Component::LateUpdate>(kLateList, "LateUpdate");
}

void Engine::AtEndOfFrame(std::function<void()> action) {
    if (action) endOfFrameActions_.push_back(std::move(action));
}

void Engine::RunEndOfFrameActions() {
    while (!endOfFrameActions_.empty()) {
        auto actions = std::move(endOfFrameActions_);
        endOfFrameActions_.clear();
        for (auto& action : actions) {
            try {
                action();
            } catch (const std::exception& e) {
                Console::Print(ConsoleMessageType::Exception,
                               std::string(e.what()) + " (at the end of the frame)");
            }
        }
    }
}

void Engine::EndOfFrame() {
    Phase previous = phase_;
    phase_ = Phase::EndOfFrame;
    RunEndOfFrameActions();
    // Destroys may queue more destroys (OnDestroy destroying others).
    while (!pendingComponentDestroys_.empty() || !pendingNodeDestroys_.empty()) {
        auto components = std::move(pendingComponentDestroys_);
        pendingComponentDestroys_.clear();
        for (auto& r : components)
            if (Component* c = r.Get()) DestroyImmediate(c);
        auto nodes = std::move(pendingNodeDestroys_);
        pendingNodeDestroys_.clear();
        for (auto& r : nodes)
            if (Node* n = r.Get()) DestroyImmediate(n);
    }
    if (pendingScene_) {
        auto [name, builder] = std::move(*pendingScene_);
        pendingScene_.reset();
        auto roots = builder ? builder() : std::nullopt;
        if (roots) ReplaceScene(std::move(name), std::move(*roots));
    }
    if (quitRequested_ && !quitSent_) SendApplicationQuit();
    CompactTicks();
    CompactComponents();
    componentGraveyard_.clear();
    nodeGraveyard_.clear();
    phase_ = previous == Phase::Idle ? Phase::Idle : Phase::EndOfFrame;
}

void Engine::StepWith(double realDelta, double realtimeNow) {
    if (phase_ != Phase::Idle) {
        Console::Error("Engine::Step called inside a frame; ignored");
        return;
    }
    time_.realtimeSinceStartup = realtimeNow;
    AdvanceClock(realDelta);
    // Work other threads handed to the main thread, before any component runs.
    main_thread::Drain();
    if (touches_) touches_->BeginFrame();
    RunStarts();
    RunFixedSteps(time_.deltaTime);
    RunUpdates();
    phase_ = Phase::Tasks;
    tasks_.Tick(FrameClock{time_.frameCount, time_.time, time_.realtimeSinceStartup});
    RunLateUpdates();
    RunAfterLateUpdate();
    EndOfFrame();
    phase_ = Phase::Idle;
}

void Engine::RunAfterLateUpdate() {
    if (!afterLateUpdate_) return;
    try {
        afterLateUpdate_();
    } catch (const std::exception& e) {
        Console::Error(std::string("drawing the frame failed: ") + e.what());
    }
}

void Engine::Step(double realDeltaSeconds) {
    manualClock_ = true;
    double delta = realDeltaSeconds < 0 ? 0 : realDeltaSeconds;
    StepWith(delta, time_.realtimeSinceStartup + delta);
}

int Engine::Run(int64_t maxFrames) {
    using clock = std::chrono::steady_clock;
    double frameSeconds = 1.0 / (targetFrameRate_ > 0 ? targetFrameRate_ : 60);
    auto last = clock::now();
    int64_t frames = 0;
    while (!quitRequested_ && (maxFrames <= 0 || frames < maxFrames)) {
        if (fastMode_) {
            Step(frameSeconds);
        } else {
            auto now = clock::now();
            double delta = frames == 0 ? 0 : std::chrono::duration<double>(now - last).count();
            last = now;
            StepWith(delta, std::chrono::duration<double>(now - startedAt_).count());
            auto next = now + std::chrono::duration_cast<clock::duration>(
                                  std::chrono::duration<double>(frameSeconds));
            std::this_thread::sleep_until(next);
        }
        ++frames;
        frameSeconds = 1.0 / (targetFrameRate_ > 0 ? targetFrameRate_ : 60);
    }
    if (!quitSent_) SendApplicationQuit();
    return exitCode_;
}

void Engine::Quit(int exitCode) {
    if (!quitRequested_) exitCode_ = exitCode;
    quitRequested_ = true;
    if (phase_ == Phase::Idle && !quitSent_) SendApplicationQuit();
}

void Engine::ForEachAwoken(const std::function<void(Component&)>& f) {
    const auto& awoken = ticks_[kAwokenList];
    size_t count = awoken.size();
    for (size_t i = 0; i < count; ++i)
        if (Component* c = awoken[i].component; c && !c->destroyed_) f(*c);
}

void Engine::SendApplicationPause(bool paused) {
    ForEachAwoken(
        [&](Component& c) { Guarded(&c, "OnApplicationPause", [&] { c.OnApplicationPause(paused); }); });
}

void Engine::SendApplicationQuit() {
    quitSent_ = true;
    ForEachAwoken([&](Component& c) { Guarded(&c, "OnApplicationQuit", [&] { c.OnApplicationQuit(); }); });
}

}  // namespace cove
