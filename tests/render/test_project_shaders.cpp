/*
 * Checks how shader files are registered: RegisterShaderSource on single JSON texts with the exact
 * message for each fault, then PrepareShaders on a set of named files. Registered shaders stay in
 * the static ShaderRegistry, so each test clears them at its end.
 */
#include <gtest/gtest.h>

#include "engine/material.h"
#include "render/gl_context.h"
#include "render/project_shaders.h"
#include "tests/support/test_support.h"

namespace cove::render {
namespace {

TEST(ProjectShaders, ShaderFilesRegisterByNameAndFaultsAreNamed) {
    struct Case {
        const char* json;
        const char* fault;  // empty: registers
    };
    const Case cases[] = {
        {R"({"name": "Game/Glow", "passes": [{"vertex": "v", "fragment": "f"}, {"vertex": "v", "fragment": "g"}]})", ""},
        {"[1]", "not a JSON object"},
        {R"({"passes": [{"vertex": "v", "fragment": "f"}]})", "\"name\" must be a non-empty string"},
        {R"({"name": "X", "passes": []})", "\"passes\" must be a non-empty array"},
        {R"({"name": "X", "passes": [{"vertex": "v"}]})", "each pass needs \"vertex\" and \"fragment\" sources"},
        {R"({"name": "UI/Default", "passes": [{"vertex": "v", "fragment": "f"}]})", "UI/Default is a built-in shader"},
    };
    for (const Case& c : cases) {
        std::string error;
        // An empty fault starts with the terminating zero, so the call is expected to return true
        // just for the cases without a message.
        EXPECT_EQ(RegisterShaderSource(c.json, &error), *c.fault == 0) << c.json;
        EXPECT_EQ(error, c.fault) << c.json;
    }
    auto glow = ShaderRegistry::Find("Game/Glow");
    ASSERT_TRUE(glow);
    // From the first case, the only one with two passes.
    EXPECT_EQ(glow->passCount, 2);
    ShaderRegistry::ClearProjectShaders();
}

TEST(ProjectShaders, TheUpdateStepTakesShaderFilesOnlyAndOpensNoGraphicsWithoutARenderer) {
    test::ConsoleCapture console;
    int registered = PrepareShaders({{"glow.shader", R"({"name": "Game/Glow", "passes": [{"vertex": "v", "fragment": "f"}]})"},
                                     {"notes.txt", "not a shader"},
                                     {"broken.shader", "{"}});
    // Only glow.shader counts: notes.txt is passed over by its extension, and broken.shader is
    // reported on the console without stopping the others.
    EXPECT_EQ(registered, 1);
    EXPECT_TRUE(ShaderRegistry::Find("Game/Glow"));
    EXPECT_TRUE(console.Contains("###### shader broken.shader: not a JSON object"));
    EXPECT_FALSE(GlContext::Opened());
    ShaderRegistry::ClearProjectShaders();
}

}  // namespace
}  // namespace cove::render
