// The queue pair on its own: requests and results keep their order and their
// payloads through batches taken whole or by budget, and the poller is woken
// once per batch, only when it waits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/tcp/network_queues.h"

namespace cove::net {
namespace {

using Type = NetworkEventType;

// The wake-ups written since the last call (the eventfd's counter).
uint64_t TakeWakeups(NetworkQueues& queues) {
    uint64_t count = 0;
    if (::read(queues.Wakeup()->Fd(), &count, sizeof count) != sizeof count) return 0;
    return count;
}

TEST(NetworkQueues, RequestsKeepTheirOrderAndPayloads) {
    NetworkQueues queues;
    const std::string big(3000, 'b');
    queues.AddActiveEvent(std::make_unique<NetworkEvent_StartConnect>(1, "127.0.0.1", 80));
    queues.AddSendMessage(1, 10, "a");
    queues.AddSendMessage(1, 11, "");
    queues.AddSendMessage(2, 12, big);
    queues.AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(1));
    queues.AddSendMessage(1, 13, "late");

    struct Expected {
        bool event;
        int64_t id;
        int proto;
        std::string payload;
    };
    const std::vector<Expected> expected = {
        {true, 1, 0, ""},    {false, 1, 10, "a"}, {false, 1, 11, ""},
        {false, 2, 12, big}, {true, 1, 0, ""},    {false, 1, 13, "late"},
    };
    ActiveBatch batch;
    queues.PopAllActiveEvent(batch);
    ASSERT_EQ(expected.size(), batch.Requests().size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ActiveBatch::Request& got = batch.Requests()[i];
        EXPECT_EQ(expected[i].event, got.event != nullptr) << i;
        EXPECT_EQ(expected[i].id, got.connectID) << i;
        if (expected[i].event) continue;
        EXPECT_EQ(expected[i].proto, got.protoID) << i;
        EXPECT_TRUE(batch.Payload(got) == expected[i].payload) << i;
    }
    queues.PopAllActiveEvent(batch);
    EXPECT_TRUE(batch.Empty());

    // Taken as event objects, a queued message is a SendMessage event.
    queues.AddSendMessage(5, 1, "x");
    queues.AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(5));
    const auto events = queues.PopAllActiveEvent();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(Type::NetworkEvent_SendMessage, events[0]->EventType());
    EXPECT_EQ(5, events[0]->ConnectID());
    EXPECT_EQ(Type::NetworkEvent_Disconnect, events[1]->EventType());
}

TEST(NetworkQueues, APollerIsWokenOncePerBatchAndOnlyWhileItWaits) {
    NetworkQueues queues;
    ASSERT_GE(queues.Wakeup()->Fd(), 0);
    ActiveBatch batch;

    // A working poller takes the requests on its next cycle: no wake-up.
    for (int i = 0; i < 100; ++i) queues.AddSendMessage(1, 1, "m");
    EXPECT_EQ(0u, TakeWakeups(queues));
    // Requests already queued: the poller must not block.
    EXPECT_TRUE(queues.BeginPollerWait());
    queues.EndPollerWait();
    queues.PopAllActiveEvent(batch);
    EXPECT_EQ(100u, batch.Requests().size());

    // A waiting poller is woken by the first request of a batch only.
    EXPECT_FALSE(queues.BeginPollerWait());
    for (int i = 0; i < 100; ++i) queues.AddSendMessage(1, 1, "m");
    queues.AddActiveEvent(std::make_unique<NetworkEvent_Disconnect>(1));
    EXPECT_EQ(1u, TakeWakeups(queues));
    queues.EndPollerWait();
    queues.PopAllActiveEvent(batch);
    EXPECT_EQ(101u, batch.Requests().size());

    // Once the batch is taken, the next one wakes it again.
    EXPECT_FALSE(queues.BeginPollerWait());
    queues.AddSendMessage(1, 1, "m");
    queues.AddSendMessage(1, 1, "m");
    EXPECT_EQ(1u, TakeWakeups(queues));
    queues.EndPollerWait();
}

struct Added {
    Type type;
    int64_t id;
    int proto;
    std::string payload;
};

// Queues `count` results the three ways the poller does, recording them.
void AddResults(NetworkQueues& queues, int first, int count, std::vector<Added>& added) {
    PassiveBatch frames;
    for (int i = first; i < first + count; ++i) {
        const std::string payload(static_cast<size_t>(i % 40), static_cast<char>('a' + i % 26));
        if (i % 10 == 0) {
            queues.AddPassiveEvent(Type::NetworkEvent_ConnectOK, i);
            added.push_back({Type::NetworkEvent_ConnectOK, i, 0, ""});
        } else if (i % 10 == 1) {
            queues.AddPassiveEvent(std::make_unique<NetworkEvent_ReceivedMessage>(i, i, payload));
            added.push_back({Type::NetworkEvent_ReceivedMessage, i, i, payload});
        } else {
            frames.AddMessage(i, i, payload);
            added.push_back({Type::NetworkEvent_ReceivedMessage, i, i, payload});
            if (i % 10 == 9) queues.AddPassiveEvents(frames);
            EXPECT_TRUE(i % 10 != 9 || frames.Empty());
        }
    }
    queues.AddPassiveEvents(frames);
}

TEST(NetworkQueues, ResultsTakenByBudgetKeepTheirOrderAndPayloads) {
    for (size_t budget : {size_t{1}, size_t{7}, size_t{100}, SIZE_MAX}) {
        NetworkQueues queues;
        std::vector<Added> added;
        AddResults(queues, 0, 250, added);
        std::vector<Added> taken;
        PassiveBatch batch;
        bool moreAdded = false;
        for (;;) {
            queues.PopPassiveEvents(budget, batch);
            if (batch.Empty()) break;
            EXPECT_LE(batch.Size(), budget);
            for (const PassiveBatch::Result& r : batch.Results())
                taken.push_back({r.type, r.connectID, r.protoID, std::string(batch.Payload(r))});
            // Results that arrive while older ones wait go behind them.
            if (!moreAdded) {
                AddResults(queues, 250, 120, added);
                moreAdded = true;
            }
            EXPECT_EQ(added.size() - taken.size(), queues.PassiveEventCount()) << budget;
        }
        ASSERT_EQ(added.size(), taken.size()) << budget;
        for (size_t i = 0; i < added.size(); ++i) {
            EXPECT_EQ(added[i].type, taken[i].type) << budget << " at " << i;
            EXPECT_EQ(added[i].id, taken[i].id) << budget << " at " << i;
            EXPECT_EQ(added[i].proto, taken[i].proto) << budget << " at " << i;
            EXPECT_EQ(added[i].payload, taken[i].payload) << budget << " at " << i;
        }
    }
}

TEST(NetworkQueues, ResultsTakenAsObjectsOwnTheirPayloads) {
    NetworkQueues queues;
    PassiveBatch frames;
    frames.AddMessage(3, 7, "hello");
    frames.Add(Type::NetworkEvent_ConnectionLost, 3);
    queues.AddPassiveEvents(frames);
    auto events = queues.PopAllPassiveEvent();
    // The queue's storage is reused by the next results; the objects keep theirs.
    frames.AddMessage(3, 8, "other");
    queues.AddPassiveEvents(frames);
    ASSERT_EQ(2u, events.size());
    auto* msg = dynamic_cast<NetworkEvent_ReceivedMessage*>(events[0].get());
    ASSERT_NE(nullptr, msg);
    EXPECT_EQ("hello", msg->Msg());
    EXPECT_EQ(7, msg->ProtoID());
    EXPECT_EQ(Type::NetworkEvent_ConnectionLost, events[1]->EventType());
    EXPECT_EQ(1u, queues.PassiveEventCount());
}

}  // namespace
}  // namespace cove::net
