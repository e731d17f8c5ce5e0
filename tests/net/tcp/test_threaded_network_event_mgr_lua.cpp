// NetworkEventMgr as scripts use it: a Lua chunk connects to a loopback echo
// peer, sends from its callback and disconnects; the test pumps Update the
// way the script host does before each "Update".
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/main_thread.h"
#include "net/tcp/network_event_mgr.h"
#include "bridge/lua_bind.h"
#include "bridge/lua_env.h"
#include "tests/net/tcp/loopback_peer.h"
#include "tests/support/test_support.h"

namespace cove {
void RegisterNetTcpBindings(lua_State* L);

namespace {

using namespace std::string_literals;
using net::NetworkEventMgr;
using test::LoopbackPeer;

class ScriptedConnection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lua::AddBindings(&RegisterNetTcpBindings); }
    void SetUp() override { NetworkEventMgr::Start(); }
    void TearDown() override {
        NetworkEventMgr::Stop();
        NetworkEventMgr::Instance().SetConnectTimeOut(NetworkEventMgr::DEF_CONNECT_TIMEOUT_MS);
    }

    std::string Global(const char* name) {
        lua_getglobal(env_.L(), name);
        size_t length = 0;
        const char* text = lua_isstring(env_.L(), -1) ? lua_tolstring(env_.L(), -1, &length) : nullptr;
        std::string out = text ? std::string(text, length) : "<not a string>";
        lua_pop(env_.L(), 1);
        return out;
    }
    bool Truthy(const char* name) {
        lua_getglobal(env_.L(), name);
        const bool out = lua_toboolean(env_.L(), -1);
        lua_pop(env_.L(), 1);
        return out;
    }
    bool PumpUntilGlobal(const char* name) {
        const auto deadline = std::chrono::steady_clock::now() + LoopbackPeer::kWait;
        while (!Truthy(name)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            NetworkEventMgr::Update();
            main_thread::Drain();  // as a frame does: values released off the main thread
        }
        return true;
    }
    void Run(const std::string& chunk) {
        const lua::CallResult r = env_.DoString(chunk, "test");
        ASSERT_TRUE(r.ok) << r.Describe();
    }

    test::ConsoleCapture console_;
    lua::Env env_;
};

TEST_F(ScriptedConnection, ConnectSendReceiveAndDisconnectFromScript) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Run("port = " + std::to_string(peer.Port()) + R"(
        local T = NetworkEventMgr.NetworkEventType
        log = ""
        id = NetworkEventMgr.StartConnect("127.0.0.1", port, function(type, cid, proto, text)
            log = log .. string.format("%d:%s:%d:%s;", type, tostring(cid == id), proto, tostring(text))
            if type == T.NetworkEvent_ConnectOK then
                connected = NetworkEventMgr.IsConnected(cid)
                NetworkEventMgr.SendMessage(cid, 513, "hello \0 bytes")
                NetworkEventMgr.SendMessage(cid, 2, "")
            elseif type == T.NetworkEvent_ReceivedMessage and proto == 2 then
                NetworkEventMgr.Disconnect(cid)
                stillConnected = NetworkEventMgr.IsConnected(cid)
            elseif type == T.NetworkEvent_SocketClosed then
                done = true
            end
        end)
    )");
    ASSERT_TRUE(PumpUntilGlobal("done")) << Global("log");
    EXPECT_EQ("4:true:0:nil;8:true:513:hello \0 bytes;8:true:2:;9:true:0:nil;"s, Global("log"));
    EXPECT_TRUE(Truthy("connected"));
    EXPECT_FALSE(Truthy("stillConnected"));
    EXPECT_EQ("\x11\x00\x01\x02hello \0 bytes\x04\x00\x02\x00"s, peer.Received(0));
}

// Scripts may call the operations on the class or on the instance; both
// forms reach the same connection.
TEST_F(ScriptedConnection, OperationsTakeTheClassAndTheInstanceForm) {
    for (const char* form : {"NetworkEventMgr.", "NetworkEventMgr.Instance:"}) {
        LoopbackPeer peer(LoopbackPeer::Mode::Echo);
        Run("port = " + std::to_string(peer.Port()) + "\nlocal function call(name, ...) return load('return ' .. '" +
            form + R"(' .. name .. '(...)')(...) end
            log = ""
            done = false
            first = call("AssignUniqueConnectID")
            id = call("StartConnect", "127.0.0.1", port, function(type, cid, proto, text)
                log = log .. type .. ";"
                if type == 4 then
                    connected = call("IsConnected", cid)
                    call("SetRawPayload", cid, true)
                    raw = call("IsRawPayload", cid)
                    call("SendMessage", cid, 3, "hi")
                elseif type == 8 then
                    reply = text
                    call("Disconnect", cid)
                elseif type == 9 then
                    done = true
                end
            end)
            assert(id == first + 1)
        )");
        ASSERT_TRUE(PumpUntilGlobal("done")) << form << " " << Global("log");
        EXPECT_EQ("4;8;9;", Global("log")) << form;
        EXPECT_EQ("hi", Global("reply")) << form;
        EXPECT_TRUE(Truthy("connected")) << form;
        EXPECT_TRUE(Truthy("raw")) << form;
        EXPECT_EQ("\x06\x00\x03\x00hi"s, peer.Received(0)) << form;
    }
}

TEST_F(ScriptedConnection, IdsTimeOutAndFailuresAreVisibleToScripts) {
    Run(R"(
        local mgr = NetworkEventMgr.Instance
        assert(mgr.ConnectTimeOut == 5000)
        assert(mgr.DisconnectTimeOut == 10000)
        assert(mgr.SendBufferLimit == 8 * 1024 * 1024)
        assert(mgr.PassiveEventBudget == 1000)
        mgr.ConnectTimeOut = 1234
        first = mgr:AssignUniqueConnectID()
        id = NetworkEventMgr.StartConnect("", 80, function(type, cid, proto, text)
            failed = type == NetworkEventMgr.NetworkEventType.NetworkEvent_ConnectFail and cid == id and text == nil
        end)
        assert(id == first + 1)
    )");
    EXPECT_EQ(1234, NetworkEventMgr::Instance().ConnectTimeOut());
    ASSERT_TRUE(PumpUntilGlobal("failed"));
    EXPECT_TRUE(console_.Contains("TCPConnect Open :80 failed: no host"));
}

TEST_F(ScriptedConnection, AScriptCanAskForRawPayloadBytesPerConnection) {
    LoopbackPeer peer(LoopbackPeer::Mode::Echo);
    Run("port = " + std::to_string(peer.Port()) + R"(
        local T = NetworkEventMgr.NetworkEventType
        local bytes = {}
        for b = 0, 255 do bytes[#bytes + 1] = string.char(b) end
        every = table.concat(bytes)
        local function open(raw)
            local id
            id = NetworkEventMgr.StartConnect("127.0.0.1", port, function(type, cid, proto, text)
                if type == T.NetworkEvent_ConnectOK then
                    NetworkEventMgr.SendMessage(cid, 1, every)
                elseif type == T.NetworkEvent_ReceivedMessage then
                    if raw then rawReply = text else textReply = text end
                end
            end)
            if raw then NetworkEventMgr.SetRawPayload(id, true) end
            return id
        end
        rawId = open(true)
        textId = open(false)
        assert(NetworkEventMgr.IsRawPayload(rawId) and not NetworkEventMgr.IsRawPayload(textId))
        done = function() return rawReply ~= nil and textReply ~= nil end
    )");
    const auto deadline = std::chrono::steady_clock::now() + LoopbackPeer::kWait;
    for (;;) {
        Run("finished = done()");
        if (Truthy("finished") || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        NetworkEventMgr::Update();
    }
    ASSERT_TRUE(Truthy("finished"));
    Run("rawSame = rawReply == every; textSame = textReply == every");
    EXPECT_TRUE(Truthy("rawSame"));
    EXPECT_FALSE(Truthy("textSame"));
}

TEST_F(ScriptedConnection, MisuseRaisesAScriptError) {
    const lua::CallResult r = env_.DoString("NetworkEventMgr.SendMessage('one', 2, 'x')", "test");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.empty());
}

}  // namespace
}  // namespace cove
