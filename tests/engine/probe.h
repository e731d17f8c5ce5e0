#pragma once
// Test components shared by the engine suites.
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/reflection.h"

namespace cove::test {

// Records each lifecycle call as "<label>.<Callback>" in a shared journal.
class Probe : public Component {
    COVE_COMPONENT(Probe)
public:
    std::string label;
    std::vector<std::string>* journal = nullptr;
    std::function<void(Probe&)> onUpdate;
    std::function<void(Probe&)> onStart;
    std::function<void(Probe&)> onAwake;

    void Record(const char* what) {
        if (journal) journal->push_back(label + "." + what);
    }

protected:
    void Awake() override {
        Record("Awake");
        if (onAwake) onAwake(*this);
    }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override {
        Record("Start");
        if (onStart) onStart(*this);
    }
    void Update() override {
        Record("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Record("LateUpdate"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
    void OnApplicationPause(bool paused) override { Record(paused ? "Pause" : "Resume"); }
    void OnApplicationQuit() override { Record("Quit"); }
};

// Reflected fields of every kind, and references for copy tests.
class Holder : public Component {
    COVE_COMPONENT(Holder)
public:
    bool flag = false;
    int count = 0;
    uint8_t small = 0;
    float ratio = 0;
    double precise = 0;
    std::string text;
    Vec2 size;
    Vec3 offset;
    Color tint;
    Rect area;
    std::vector<int> ids;
    std::vector<std::string> names;
    Ref<Node> target;
    Ref<Holder> peer;
};

// Counts ticks without recording them (benchmarks, many-component tests).
class Counter : public Component {
    COVE_COMPONENT(Counter)
public:
    int updates = 0;
    int fixedUpdates = 0;
    int lateUpdates = 0;

protected:
    void Update() override { ++updates; }
    void FixedUpdate() override { ++fixedUpdates; }
    void LateUpdate() override { ++lateUpdates; }
};

}  // namespace cove::test
