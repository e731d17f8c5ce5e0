// The login SDK reads its server, entry "1" of the game URL table, itself:
// when it wakes and whenever the entry is replaced.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "login/login_sdk_manager.h"
#include "net/http/game_http.h"

namespace cove {
namespace {

TEST(LoginSDKManagerServer, ReadsEntryOneWhenItWakesAndWhenItIsReplaced) {
    Engine engine;
    net::GameHttp* http = net::GameHttp::Instance();
    http->AddUrl("1", "http://sdk:1", "c1", "s1", "", 0);

    LoginSDKManager* sdk = LoginSDKManager::Instance();
    ASSERT_NE(sdk, nullptr);
    EXPECT_EQ(sdk->URL_HEAD, "http://sdk:1");
    EXPECT_EQ(sdk->SDK_Secret, "s1");
    EXPECT_EQ(sdk->SDK_Channel, "c1");
    EXPECT_EQ(sdk->SDK_VERSION, "1.0");

    http->AddUrl("1", "http://sdk:2", "c2", "s2", "", 0);
    EXPECT_EQ(sdk->URL_HEAD, "http://sdk:2");
    EXPECT_EQ(sdk->SDK_Channel, "c2");
    // Other entries are not the SDK's; empty fields leave the SDK's as they are.
    http->AddUrl("3", "http://uc:3", "c3", "s3", "", 0);
    EXPECT_EQ(sdk->URL_HEAD, "http://sdk:2");
    http->AddUrl("1", "", "", "", "", 0);
    EXPECT_EQ(sdk->SDK_Secret, "s2");

    engine.DestroyImmediate(sdk->node());
    http->AddUrl("1", "http://sdk:3", "c3", "s3", "", 0);  // no listener left behind
}

}  // namespace
}  // namespace cove
