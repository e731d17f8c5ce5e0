#pragma once

// A fake phone screen with a canvas on it, for tests that press, drag and
// scroll UI boxes.

#include <gtest/gtest.h>

#include <memory>

#include "engine/engine.h"
#include "engine/ui.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"

namespace cove::test {

// Installs fake app services reporting a `width` x `height` pixel screen.
inline void UseFakeScreen(int width = 720, int height = 1280) {
    auto app = std::make_shared<FakeAppServices>();
    app->screenWidth = width;
    app->screenHeight = height;
    Services::SetApp(app);
}

// A root canvas node named `name`.
inline Node* AddCanvas(Engine& engine, const char* name = "Canvas") {
    Node* canvas = engine.CreateNode(name);
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    return canvas;
}

// A box that takes pointer hits: `size` units at `pos` from the parent's centre.
inline Node* AddBox(Engine& engine, const char* name, Node* parent, Vec2 size, Vec2 pos = {}) {
    Node* n = engine.CreateNode(name, parent);
    auto* rt = n->AddComponent<RectTransform>();
    rt->anchoredPosition = pos;
    rt->sizeDelta = size;
    n->AddComponent<Image>();
    return n;
}

// A test on the fake screen with a canvas in pixels.
class UiScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseFakeScreen();
        canvas = AddCanvas(engine);
    }
    void TearDown() override { Services::Reset(); }
    Node* Box(const char* name, Node* parent, Vec2 size) { return AddBox(engine, name, parent, size); }

    Engine engine;
    Node* canvas = nullptr;
};

}  // namespace cove::test
