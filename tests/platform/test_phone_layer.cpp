// The desktop forms of the phone layer's services: push notices in one
// JSON file of the app home, the clipboard, the development sign-in gate.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "base/time_stamp.h"
#include "platform/clipboard.h"
#include "platform/desktop/file_clipboard.h"
#include "platform/desktop/file_push_notices.h"
#include "platform/push_notices.h"
#include "platform/services.h"
#include "platform/social_sign_in.h"
#include "tests/support/test_support.h"

namespace cove {
namespace {

TEST(FilePushNotices, NoticesSurviveTheRunAndAreListedWhenTheHostStarts) {
    test::TempDir dir;
    const std::string path = (dir / FilePushNotices::kFileName).string();
    // Fixes the clock so that the due time is known: 1609459200 plus the delay of 7200 gives
    // 1609466400.
    SetFixedUnixTime(1609459200);
    {
        FilePushNotices notices(path);
        notices.AddOncePushTimer(3, "Chest", "Your chest is ready", 3600);
        notices.AddRepeatPushTimer(4, "Daily", "Come back", 9, 5);
        notices.AddOncePushTimer(5, "Gone", "Removed below", 60);
        notices.RemovePushTimer(5);
        notices.AddOncePushTimer(3, "Chest", "Replaced", 7200);  // the same id replaces
    }
    // The clock is released before the file is read again. The due time must therefore come from
    // the file and not be worked out anew from the delay.
    SetFixedUnixTime(std::nullopt);
    // The first object is gone by now, so this list can only come from the file.
    FilePushNotices again(path);
    std::vector<PushNotice> list = again.Scheduled();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (PushNotice{.id = 3,
                                   .title = "Chest",
                                   .text = "Replaced",
                                   .kind = PushNotice::Once,
                                   .delay = 7200,
                                   .dueAt = 1609459200 + 7200}));
    // Fields not named here keep their defaults, so a daily notice must come back without a delay
    // or due time of its own.
    EXPECT_EQ(list[1], (PushNotice{.id = 4,
                                   .title = "Daily",
                                   .text = "Come back",
                                   .kind = PushNotice::Daily,
                                   .hour = 9,
                                   .minute = 5}));
    test::ConsoleCapture console;
    again.ListOnConsole();
    // Minutes are padded to two digits and hours are not, hence 9:05.
    EXPECT_EQ(console.Messages(), (std::vector<std::string>{"****** push notices pending: 2",
                                                            "******   3 once at 1609466400: Chest / Replaced",
                                                            "******   4 daily at 9:05: Daily / Come back"}));
    again.RemoveAllNotifiID();
    // The object called again is still alive, so the removal must reach the file during the call
    // and not wait for the destructor.
    EXPECT_TRUE(FilePushNotices(path).Scheduled().empty());
}

TEST(FilePushNotices, BadEntriesInTheFileAreSkippedAndGoodOnesKept) {
    // Entries are judged one by one: id 2 is a string, 3 has no text, 4 has an unknown kind, and
    // the last two are not objects. Entry 5 holds the latest valid time of day, 23:59.
    const std::string text = R"({"notices": [
        {"id": 1, "title": "A", "text": "a", "kind": "once", "delay": 5, "due_at": 10},
        {"id": "2", "title": "B", "text": "b", "kind": "once", "delay": 5, "due_at": 10},
        {"id": 3, "title": "C", "kind": "daily", "hour": 1, "minute": 2},
        {"id": 4, "title": "D", "text": "d", "kind": "weekly"},
        {"id": 5, "title": "E", "text": "e", "kind": "daily", "hour": 23, "minute": 59},
        7, null]})";
    std::vector<PushNotice> list;
    // A bad entry does not fail the whole parse; the result is still true.
    ASSERT_TRUE(FilePushNotices::FromJson(text, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, 1);
    EXPECT_EQ(list[1].id, 5);
    // Here the document itself is at fault: not JSON, cut short, or without a list under
    // "notices". Then the parse returns false.
    for (const char* broken : {"", "[]", "{\"notices\": 3}", "{\"notices\": [", "nonsense"}) {
        std::vector<PushNotice> none;
        EXPECT_FALSE(FilePushNotices::FromJson(broken, none)) << broken;
    }
    // Texts round-trip, quotes and all.
    std::vector<PushNotice> odd = {
        {.id = -7, .title = "\"q\" \\ 登录", .text = "line\nnext", .kind = PushNotice::Once}};
    std::vector<PushNotice> back;
    // The odd notice has a negative id, quotes, a backslash, a line break and characters beyond
    // ASCII, so both escaping and unescaping must work for it to come back equal.
    ASSERT_TRUE(FilePushNotices::FromJson(FilePushNotices::ToJson(odd), back));
    EXPECT_EQ(back, odd);
}

TEST(FilePushNotices, AnUnreadableFileStartsEmptyWithAWarning) {
    test::TempDir dir;
    test::WriteFileBytes(dir / "push_notices.json", "{ not json");
    // Capturing starts before the object is made, because the warning comes from its constructor.
    test::ConsoleCapture console;
    FilePushNotices notices((dir / "push_notices.json").string());
    EXPECT_TRUE(notices.Scheduled().empty());
    EXPECT_EQ(console.Messages(ConsoleMessageType::Warning).size(), 1u);
}

TEST(FileClipboard, TextRoundTripsWithCharactersBeyondAscii) {
    test::TempDir dir;
    const std::string path = (dir / FileClipboard::kFileName).string();
    FileClipboard clipboard(path);
    // A clipboard never written gives no value, which differs from holding an empty text.
    EXPECT_FALSE(clipboard.GetText().has_value());
    const std::string text = "邀请码: ÅB-42 ✓ 😀\nzweite Zeile";
    ASSERT_TRUE(clipboard.SetText(text));
    EXPECT_EQ(clipboard.GetText(), text);
    EXPECT_EQ(FileClipboard(path).GetText(), text) << "kept for the next run";
    // The struct keyword is needed because the function stat hides the type of the same name.
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask picks the permission bits of group and others: mode 0600 leaves 0, while 0644 would
    // leave 044.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "readable by the user alone";
}

TEST(FileClipboard, TheDesktopSessionsClipboardIsUsedWhileThereIsOne) {
    // Stands in for the desktop's clipboard and keeps the text in memory, so the test can see
    // which of the two places was written.
    struct Session : SessionClipboard {
        std::optional<std::string> text;
        bool SetText(const std::string& t) override {
            text = t;
            return true;
        }
        std::optional<std::string> GetText() override { return text; }
    } session;
    test::TempDir dir;
    FileClipboard clipboard((dir / "clipboard.txt").string());
    // Returns the clipboard registered before, which has to be put back: the new one is a local of
    // this test and the pointer must not outlive it.
    SessionClipboard* before = SetSessionClipboard(&session);
    ASSERT_TRUE(clipboard.SetText("über"));
    EXPECT_EQ(session.text, "über");
    EXPECT_EQ(clipboard.GetText(), "über");
    SetSessionClipboard(before);
    EXPECT_FALSE(clipboard.GetText().has_value()) << "the file was not written";
}

TEST(DesktopPhoneLayer, TheAppHomeKeepsNoticesAndTheClipboard) {
    test::TempDir dir;
    DesktopOptions options;
    // This folder does not exist yet, so the phone layer has to create it for its files.
    options.appHome = (dir / "home").string();
    ASSERT_TRUE(Services::InstallDesktop(options));
    ASSERT_NE(PushNotices::Current(), nullptr);
    ASSERT_NE(Clipboard::Current(), nullptr);
    PushNotices::Current()->AddOncePushTimer(1, "T", "X", 10);
    Clipboard::Current()->SetText("copied");
    // The files are read only after the services are gone, so what is found there was really
    // saved.
    Services::Reset();
    // Searches for the compact form without a space after the colon, so it depends on how the JSON
    // is written out.
    EXPECT_NE(test::ReadFileBytes(dir / "home" / "push_notices.json").find("\"id\":1"), std::string::npos);
    EXPECT_EQ(test::ReadFileBytes(dir / "home" / "clipboard.txt"), "copied");
    EXPECT_EQ(PushNotices::Current(), nullptr) << "no phone layer once reset";
}

TEST(DevelopmentSignIn, OnlyABuildThatEnablesItSignsIn) {
    Services::InstallFakes();
    struct Case {
        // No value means the setting is never written, which must refuse the sign-in just as
        // "false" does.
        std::optional<std::string> enabled;
        std::string userId;
        int code;
    };
    const Case cases[] = {
        {"true", "fb-1", 0},
        {"false", "fb-1", SocialSignInResult::kSignInDisabled},
        {std::nullopt, "fb-1", SocialSignInResult::kSignInDisabled},
        {"true", "", SocialSignInResult::kNoAccount},
    };
    for (const Case& c : cases) {
        // Fresh settings for each case; otherwise the unset case would still see the "false" of
        // the case before it.
        Services::SetBuild(std::make_shared<BuildSettings>());
        if (c.enabled) Services::Build().Set("dev_sign_in.enabled", *c.enabled);
        Services::Build().Set("dev_sign_in.facebook.user_id", c.userId);
        std::optional<SocialSignInResult> got;
        // The callback writes to a local of this pass of the loop, so it must run before SignIn
        // returns.
        SocialSignIn::Current().SignIn(SocialProvider::Facebook,
                                       [&](const SocialSignInResult& r) { got = r; });
        ASSERT_TRUE(got.has_value()) << "answered before SignIn returned";
        EXPECT_EQ(got->code, c.code) << c.enabled.value_or("unset") << " " << c.userId;
        EXPECT_EQ(got->userId, c.code == 0 ? c.userId : "");
        // A message comes with each failure and is absent on success.
        EXPECT_EQ(got->message.empty(), c.code == 0);
    }
    Services::Reset();
}

}  // namespace
}  // namespace cove
