#pragma once
// An engine with the base package's built-in resources, a screen-space
// canvas and the UI event system, for the login SDK's panels and views.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/event_system.h"
#include "engine/resources.h"
#include "tests/support/test_support.h"

namespace cove::test {

class LoginUiFixture : public ::testing::Test {
protected:
    LoginUiFixture();
    ~LoginUiFixture() override;

    // Presses and releases the pointer over the centre of the node at `path`
    // below `root`, through the event system. False when the node is missing.
    bool Tap(Node* root, const std::string& path);
    void Frames(int count);
    // Steps frames for `seconds` of game time.
    void Seconds(double seconds);

    Engine engine;
    std::unique_ptr<Resources> resources;
    std::unique_ptr<EventSystem> events;
    ConsoleCapture console;
    Node* canvas = nullptr;
};

}  // namespace cove::test
