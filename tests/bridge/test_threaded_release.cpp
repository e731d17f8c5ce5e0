/*
 * Checks what happens when a Lua reference is released on another thread: the release waits in the
 * main thread's queue until Drain runs it, which frees the table or, once the environment is gone,
 * does nothing.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <thread>

#include "base/main_thread.h"
#include "bridge/lua_value.h"
#include "tests/bridge/bridge_fixture.h"

namespace cove {
namespace {

class OffThreadRelease : public test::BridgeTest {
protected:
    void SetUp() override {
        BridgeTest::SetUp();
        main_thread::Drain();  // nothing left from other suites
        // A table that sets COLLECTED when the collector frees it.
        Eval("local t = setmetatable({}, {__gc = function() COLLECTED = true end}) HELD = t return 1");
        lua_getglobal(L(), "HELD");
        value = lua::Value(L(), -1);
        lua_pop(L(), 1);
        // Leaves `value` as the only thing that keeps the table; with HELD still set, Collected()
        // could not turn true.
        Eval("HELD = nil return 1");
    }
    bool Collected() {
        Eval("collectgarbage() collectgarbage() return 1");
        return Eval("return COLLECTED == true") == "true";
    }
    void ReleaseOnAnotherThread() {
        // join() makes the release finish before the test looks at the pending work.
        std::thread([moved = std::move(value)]() mutable { moved.Reset(); }).join();
    }

    lua::Value value;
};

TEST_F(OffThreadRelease, TheReferenceIsFreedOnTheMainThreadWhenItDrains) {
    ASSERT_FALSE(Collected()) << "the reference keeps the table";
    ReleaseOnAnotherThread();
    EXPECT_FALSE(Collected()) << "not freed on the releasing thread";
    EXPECT_EQ(main_thread::Pending(), 1u);
    EXPECT_EQ(main_thread::Drain(), 1u);
    EXPECT_TRUE(Collected());
}

TEST_F(OffThreadRelease, AReleaseThatArrivesAfterTheEnvironmentClosedDoesNothing) {
    ReleaseOnAnotherThread();
    env.reset();
    EXPECT_EQ(main_thread::Drain(), 1u);  // runs, and touches no closed state
}

}  // namespace
}  // namespace cove
