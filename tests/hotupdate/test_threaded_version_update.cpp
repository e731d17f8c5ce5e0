// The update pipeline end to end: the update screen from the base package's
// template, shipped archives and version files in the streaming folder, and
// a content server on loopback. Message boxes are pressed through the
// notice the screen keeps (the same actions it hands to the shell's box).
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/resources.h"
#include "engine/slider.h"
#include "engine/ui.h"
#include "hotupdate/resource_downloader.h"
#include "hotupdate/version_update.h"
#include "script/lua_manager.h"
#include "shell/shell.h"
#include "startup/game.h"
#include "startup/game_shell.h"
#include "startup/version_config.h"
#include "tests/hotupdate/update_fixture.h"
#include "tools/cove_pack/bundle_packer.h"

namespace cove {
namespace {

namespace fs = std::filesystem;
using P = EM_PROCESS_TYPE;
using test::Encrypt;
using test::Md5;

std::string MakeZip(const fs::path& scratch,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string file = scratch.string();
    int error = 0;
    zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    zip_close(z);
    std::string bytes = test::ReadFileBytes(file);
    fs::remove(file);
    return bytes;
}

const std::string kMain = "function Main() STARTED = 1 end";
const std::string kConfig = "config a";
const std::string kRes = "resource a";

class PipelineSuite : public test::UpdateFixture {
protected:
    void SetUp() override {
        UpdateFixture::SetUp();
        resources = std::make_unique<Resources>(fs::path(COVE_BASE_PACKAGE_DIR) / "Resources");
        engine->SetBuiltinResources(resources.get());
        VersionConfig::SetSection("{\"ftp\": \"" + server.Base() + "\"}");
        ShipArchives();
        ShipBundles();
        Ship("vapp.bytes", Encrypt("1.0.0"));
        Ship("vres.bytes", Encrypt("9"));
        Ship("vcom.bytes", Encrypt(ShippedList()));
        Publish("12", {{"res/a.bin", kRes}});
        server.Start();
    }
    void TearDown() override {
        VersionConfig::ClearSection();
        UpdateFixture::TearDown();
    }

    std::string ShippedList() const {
        return test::ListText(
            {{"LuaScripts/Main.lua.bytes", Md5(kMain)}, {"Config/comm/a.bytes", Md5(kConfig)}});
    }
    void Ship(const std::string& name, const std::string& bytes) {
        fs::create_directories(ShippedPath());
        test::WriteFileBytes(fs::path(ShippedPath()) / name, bytes);
    }
    void ShipArchives() {
        Ship("LuaScripts.zip", MakeZip(home / "s.zip", {{"LuaScripts/Main.lua.bytes", kMain}}));
        Ship("Config.zip", MakeZip(home / "c.zip", {{"Config/comm/a.bytes", kConfig}}));
    }
    // The manifest bundle and a "shader" bundle, which loading the game opens.
    void ShipBundles() {
        fs::path source = home / "bundles-src";
        fs::create_directories(source / "Assets" / "ResPackage" / "shader");
        test::WriteFileBytes(source / "Assets" / "ResPackage" / "shader" / "note.txt", "shaders");
        AssetBundleConfig::ECode = "bundle-key-for-update-tests";
        pack::BundlePackResult packed =
            pack::PackBundles({source, ShippedPath(), AssetBundleConfig::ECode, "Android"});
        ASSERT_TRUE(packed.ok);
    }
    // The server's version, and its list: the shipped files plus `files`.
    void Publish(const std::string& resVersion,
                 const std::vector<std::pair<std::string, std::string>>& files) {
        server.Put("vapp.bytes", Encrypt("1.0.0"));
        server.Put("vres.bytes", Encrypt(resVersion));
        std::string list = ShippedList();
        for (const auto& [path, bytes] : files) {
            server.Put(path, bytes);
            list += path + " = " + Md5(bytes) + "\n";
        }
        server.Put("vcom.bytes", Encrypt(list));
    }

    VersionUpdate* Open() {
        VersionUpdate* screen = VersionUpdate::CreateUI();
        EXPECT_NE(screen, nullptr);
        return screen;
    }
    bool Reaches(VersionUpdate* screen, P process) {
        return StepUntil([&] { return screen->m_ProcessNow == process; });
    }
    bool NoticeShown(VersionUpdate* screen) {
        return StepUntil([&] { return screen->ShownNotice().has_value(); });
    }
    bool Started() {
        LuaManager* lua = LuaManager::Peek();
        return lua && lua->IsGameStart;
    }
    bool RunToGame(VersionUpdate* screen) {
        bool ok = StepUntil([&] { return Started(); });
        if (!ok) {
            std::string seen;
            for (P p : screen->StartedProcesses()) seen += std::to_string(static_cast<int>(p)) + " ";
            ADD_FAILURE() << "processes: " << seen;
        }
        return ok;
    }
    void Close(VersionUpdate* screen) {
        engine->DestroyImmediate(screen->node());
        Frame();
    }
    int Lines(const std::string& fragment) const {
        auto all = console.Messages();
        return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& m) {
            return m.find(fragment) != std::string::npos;
        }));
    }
    std::string ProTextOf(VersionUpdate* screen) const { return screen->m_TxtPro.Get()->text; }

    std::unique_ptr<Resources> resources;
};

TEST_F(PipelineSuite, FirstRunWipesUnpacksBothArchivesDownloadsAndStartsTheScripts) {
    WriteSaved("junk.txt", "from another app version");
    server.SetDelay(std::chrono::milliseconds(30));
    VersionUpdate* screen = Open();
    ASSERT_NE(screen->m_SliderBar.Get(), nullptr) << "the template wires the screen";
    std::vector<std::string> texts, titles;
    ASSERT_TRUE(StepUntil([&] {
        if (screen->m_ProcessNow == P::DOWNLOAD_FILES) {
            if (ProTextOf(screen).rfind("Downloading", 0) == 0) texts.push_back(ProTextOf(screen));
            if (screen->m_TxtDes.Get()->node()->activeSelf()) titles.push_back(screen->m_TxtDes.Get()->text);
        }
        return Started();
    }));

    const std::vector<P> expected = {
        P::CHECK_OLD_FILE, P::PACK_0_GET,     P::PACK_0_UNZIP,   P::PACK_1_GET,     P::PACK_1_UNZIP,
        P::APP_VER_LOCAL,  P::RES_VER_LOCAL,  P::APP_VER_SERVER, P::RES_VER_SERVER, P::RES_LIST_SERVER,
        P::RES_LIST_LOCAL, P::DOWNLOAD_FILES, P::SAVE_VER,       P::LOADING_GAME,   P::START_GAME};
    EXPECT_EQ(screen->StartedProcesses(), expected);
    EXPECT_FALSE(Exists(Saved("junk.txt")));
    EXPECT_EQ(test::ReadFileBytes(home / "persistent" / "test_ver.bytes"), "1.0.0");
    EXPECT_TRUE(VersionUpdate::LoadLocalFlag(P::PACK_0_GET));
    EXPECT_TRUE(VersionUpdate::LoadLocalFlag(P::PACK_1_GET));
    EXPECT_EQ(test::ReadFileBytes(Saved("LuaScripts/Main.lua.bytes")), kMain);
    EXPECT_EQ(test::ReadFileBytes(Saved("Config/comm/a.bytes")), kConfig);
    EXPECT_EQ(test::ReadFileBytes(Saved("res/a.bin")), kRes);
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "12");
    EXPECT_EQ(StoredList().GetValue("res/a.bin"), Md5(kRes));
    EXPECT_EQ(Game::Instance()->StrVerApp, "1.0.0");
    EXPECT_EQ(Game::Instance()->StrVerRes, "12");
    EXPECT_EQ(screen->m_TxtVer.Get()->text, "1.0.0_12_0");
    EXPECT_EQ(server.RequestsFor("LuaScripts/Main.lua.bytes"), 0) << "the unpacked copy is current";
    EXPECT_TRUE(console.Contains("UNZIP_0:LuaScripts/Main.lua.bytes"));
    EXPECT_TRUE(console.Contains("------ Lua Start"));
    ASSERT_FALSE(texts.empty());
    for (const std::string& t : texts) {
        std::string number = t.substr(std::string("Downloading...   ").size());
        EXPECT_TRUE(t.rfind("Downloading...   ", 0) == 0 && number.size() >= 2 && number.back() == '%' &&
                    std::all_of(number.begin(), number.end() - 1, ::isdigit))
            << t;
    }
    ASSERT_FALSE(titles.empty());
    EXPECT_NE(titles.back().find("   [0/1]"), std::string::npos) << titles.back();
    for (const auto& seen : server.http().Requests()) {
        if (seen.path.ends_with("/vapp.bytes") || seen.path.ends_with("/vres.bytes") ||
            seen.path.ends_with(".bin")) {
            EXPECT_EQ(seen.params.count("t"), 1u) << seen.target;
        }
        if (seen.path.ends_with("/vcom.bytes")) {
            EXPECT_EQ(seen.params.count("t"), 0u) << seen.target;
        }
    }
}

TEST_F(PipelineSuite, ASecondRunWithNothingNewSkipsUnpackingAndTheLists) {
    VersionUpdate* first = Open();
    ASSERT_TRUE(RunToGame(first));
    Close(first);
    console.Clear();
    int listRequests = server.RequestsFor("vcom.bytes");
    LuaManager::Peek()->IsGameStart = false;

    VersionUpdate* second = Open();
    ASSERT_TRUE(RunToGame(second));
    const std::vector<P> expected = {P::CHECK_OLD_FILE, P::PACK_0_GET,    P::PACK_1_GET,
                                     P::APP_VER_LOCAL,  P::RES_VER_LOCAL, P::APP_VER_SERVER,
                                     P::RES_VER_SERVER, P::LOADING_GAME,  P::START_GAME};
    EXPECT_EQ(second->StartedProcesses(), expected);
    EXPECT_EQ(Lines("UNZIP_"), 0);
    EXPECT_TRUE(console.Contains("****** Version Test: Ignore"));
    EXPECT_EQ(server.RequestsFor("vcom.bytes"), listRequests);
}

TEST_F(PipelineSuite, OpenUrlShowsItsBoxAndOpensTheAddress) {
    server.Put("vapp.bytes", Encrypt("OpenUrl:https://store.example/app"));
    VersionUpdate* screen = Open();
    ASSERT_TRUE(NoticeShown(screen));
    const VersionUpdate::Notice& notice = *screen->ShownNotice();
    EXPECT_EQ(notice.messageId, 1017);
    EXPECT_EQ(notice.leftId, 1020);
    EXPECT_EQ(notice.rightId, 1018);
    notice.right();
    EXPECT_EQ(app->OpenedURLs(), std::vector<std::string>{"https://store.example/app"});
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(screen->ShownNotice().has_value()) << "the box stays";
    EXPECT_EQ(screen->m_ProcessNow, P::APP_VER_SERVER);
}

TEST_F(PipelineSuite, CloseNoticeLeavesTheMessageOnScreenAndStops) {
    server.Put("vapp.bytes", Encrypt("CloseNotice:Closed for maintenance"));
    VersionUpdate* screen = Open();
    ASSERT_TRUE(StepUntil([&] { return ProTextOf(screen) == "Closed for maintenance"; }));
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_EQ(screen->m_ProcessNow, P::APP_VER_SERVER);
    EXPECT_FALSE(screen->ShownNotice().has_value());
    EXPECT_FLOAT_EQ(screen->m_SliderBar.Get()->value(), 1.0f);
}

TEST_F(PipelineSuite, TheResourceVersionDecidesWhetherTheListIsFetched) {
    struct Case {
        const char* server;
        const char* shipped;
        bool update;
    };
    for (const Case& c : {Case{"12", "9", true}, Case{"9", "12", false}, Case{"1.0.10", "1.0.9", true}}) {
        SCOPED_TRACE(std::string(c.server) + " vs " + c.shipped);
        fs::remove(Saved("vres.bytes"));
        Ship("vres.bytes", Encrypt(c.shipped));
        server.Put("vres.bytes", Encrypt(c.server));
        VersionUpdate* screen = Open();
        ASSERT_TRUE(Reaches(screen, P::START_GAME));
        const auto& seen = screen->StartedProcesses();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), P::RES_LIST_SERVER), c.update ? 1 : 0);
        Close(screen);
    }
}

TEST_F(PipelineSuite, AServerFileThatIsMissingOrDoesNotDecryptRaisesItsNoticeAndTheRetryFetchesItAgain) {
    struct Case {
        const char* file;
        std::optional<std::string> body;  // none: the server does not have it
        int messageId;
        P process;
    };
    const Case cases[] = {
        {"vapp.bytes", std::nullopt, 1012, P::APP_VER_SERVER},
        {"vapp.bytes", "not a version file", 1012, P::APP_VER_SERVER},
        {"vres.bytes", std::nullopt, 1013, P::RES_VER_SERVER},
        {"vres.bytes", "not a version file", 1013, P::RES_VER_SERVER},
        {"vcom.bytes", std::nullopt, 1014, P::RES_LIST_SERVER},
        {"vcom.bytes", "not a list", 1014, P::RES_LIST_SERVER},
        {"vcom.bytes", "", 1014, P::RES_LIST_SERVER},  // an empty list would delete the unpacked files
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + (c.body ? "[" + *c.body + "]" : "missing"));
        fs::remove(Saved("vres.bytes"));  // the server's version is new each time
        Publish("12", {{"res/a.bin", kRes}});
        if (c.body) {
            server.Put(c.file, *c.body);
        } else {
            server.Remove(c.file);
        }
        VersionUpdate* screen = Open();
        ASSERT_TRUE(NoticeShown(screen));
        EXPECT_EQ(screen->ShownNotice()->messageId, c.messageId);
        EXPECT_EQ(screen->ShownNotice()->leftId, 1020);
        EXPECT_EQ(screen->ShownNotice()->rightId, 1021);
        EXPECT_EQ(screen->m_ProcessNow, c.process);
        EXPECT_TRUE(fs::exists(Saved("LuaScripts/Main.lua.bytes")));

        Publish("12", {{"res/a.bin", kRes}});
        size_t before = screen->StartedProcesses().size();
        screen->ShownNotice()->right();
        ASSERT_TRUE(Reaches(screen, P::START_GAME));
        EXPECT_EQ(screen->StartedProcesses()[before], c.process);
        EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "12");
        Close(screen);
    }
}

// An empty file is the cipher's form of the empty text: an empty app
// version is no command, and an empty resource version needs no update.
TEST_F(PipelineSuite, EmptyServerVersionFilesAreEmptyVersionTexts) {
    struct Case {
        const char* file;
        bool listFetched;
    };
    for (const Case& c : {Case{"vapp.bytes", true}, Case{"vres.bytes", false}}) {
        SCOPED_TRACE(c.file);
        fs::remove(Saved("vres.bytes"));
        Publish("12", {{"res/a.bin", kRes}});
        server.Put(c.file, "");
        VersionUpdate* screen = Open();
        ASSERT_TRUE(Reaches(screen, P::START_GAME));
        EXPECT_FALSE(screen->ShownNotice().has_value());
        const auto& seen = screen->StartedProcesses();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), P::RES_LIST_SERVER), c.listFetched ? 1 : 0);
        if (std::string(c.file) == "vapp.bytes") {
            EXPECT_EQ(screen->m_StrAppVerServer, "");
        }
        Close(screen);
    }
}

TEST_F(PipelineSuite, AResourceVersionPartThatIsNotAnIntegerRaisesItsNotice) {
    Ship("vres.bytes", Encrypt("1.0.0"));
    server.Put("vres.bytes", Encrypt("1.x.2"));
    VersionUpdate* screen = Open();
    ASSERT_TRUE(NoticeShown(screen));
    EXPECT_EQ(screen->ShownNotice()->messageId, 1013);
    EXPECT_EQ(screen->ShownNotice()->rightId, 1021);
    EXPECT_EQ(screen->m_ProcessNow, P::RES_VER_SERVER);
}

TEST_F(PipelineSuite, AFailingConfigUnpackIsRetriedFromTheReadAndTheScriptsStayUnpacked) {
    Ship("Config.zip", "this is not an archive");
    VersionUpdate* screen = Open();
    ASSERT_TRUE(NoticeShown(screen));
    EXPECT_EQ(screen->ShownNotice()->messageId, 1026);
    EXPECT_EQ(screen->ShownNotice()->type, P::PACK_1_GET)
        << "raised for the read, which the retry runs again";
    EXPECT_TRUE(VersionUpdate::LoadLocalFlag(P::PACK_0_GET));
    EXPECT_FALSE(VersionUpdate::LoadLocalFlag(P::PACK_1_GET));
    int scriptUnpacks = Lines("UNZIP_0:");

    ShipArchives();
    size_t before = screen->StartedProcesses().size();
    screen->ShownNotice()->right();
    ASSERT_TRUE(RunToGame(screen));
    EXPECT_EQ(screen->StartedProcesses()[before], P::PACK_1_GET);
    EXPECT_EQ(Lines("UNZIP_0:"), scriptUnpacks);
    EXPECT_GT(Lines("UNZIP_1:"), 0);
    EXPECT_TRUE(VersionUpdate::LoadLocalFlag(P::PACK_1_GET));
}

// The game shell, with the "done" report counted instead of acted on.
class CountingShell : public GameShell {
public:
    void OnUpdateDone() override { ++done; }
    int done = 0;
};

TEST_F(PipelineSuite, TheEndOfThePipelineIsReportedToTheShellWhichStartsTheScripts) {
    CountingShell shell;
    Shell* previous = InstallShell(&shell);
    struct Restore {
        Shell* shell;
        ~Restore() { InstallShell(shell); }
    } restore{previous};
    ASSERT_NE(previous, nullptr) << "the game shell is installed";
    VersionUpdate* screen = Open();
    ASSERT_TRUE(StepUntil([&] { return screen->Done(); }));
    for (int i = 0; i < 3; ++i) Frame();
    EXPECT_EQ(shell.done, 1);
    EXPECT_EQ(screen->StartedProcesses().back(), P::START_GAME);
    EXPECT_FALSE(Started()) << "the update screen does not start the scripts itself";
    previous->OnUpdateDone();  // the game shell's answer: the boot order's script start
    EXPECT_TRUE(Started());
    EXPECT_TRUE(console.Contains("------ Lua Start"));
}

TEST_F(PipelineSuite, AListThatCannotBeStoredKeepsTheOldVersionSoTheNextStartUpdatesAgain) {
    VersionUpdate* first = Open();
    ASSERT_TRUE(RunToGame(first));
    Close(first);
    LuaManager::Peek()->IsGameStart = false;
    Publish("13", {{"res/a.bin", kRes}, {"res/b.bin", "second file"}});
    fs::remove(Saved("vcom.bytes"));
    WriteSaved("vcom.bytes/obstacle", "a folder where the list goes");

    // The update runs to the game, but records neither the list nor the version.
    VersionUpdate* failing = Open();
    ASSERT_TRUE(RunToGame(failing));
    EXPECT_TRUE(failing->Done());
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "12");
    EXPECT_TRUE(console.Contains("###### The update is not recorded; the next start updates again"));
    Close(failing);
    LuaManager::Peek()->IsGameStart = false;

    fs::remove_all(Saved("vcom.bytes"));
    VersionUpdate* next = Open();
    ASSERT_TRUE(RunToGame(next));
    const auto& seen = next->StartedProcesses();
    EXPECT_NE(std::find(seen.begin(), seen.end(), P::RES_LIST_SERVER), seen.end()) << "it updates again";
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "13");
    EXPECT_EQ(StoredList().GetValue("res/b.bin"), Md5("second file"));
}

TEST_F(PipelineSuite, TheResourceVersionIsStoredOnlyWhenItIsWritten) {
    WriteSaved("vres.bytes", Encrypt("12"));
    WriteSaved("blocked/obstacle", "a folder where the version goes");
    EXPECT_TRUE(VersionUpdate::SaveResVersion(Saved("vres.bytes").string(), "14"));
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "14");
    EXPECT_FALSE(VersionUpdate::SaveResVersion(Saved("blocked").string(), "14"));
    EXPECT_TRUE(console.Contains("###### The resource version is not written"));
    EXPECT_TRUE(fs::is_directory(Saved("blocked"))) << "a failed write leaves what was there";
}

TEST_F(PipelineSuite, AWriteFailureEmptiesTheDirectoryDropsTheFlagsAndTheRetryConverges) {
    VersionUpdate* first = Open();
    ASSERT_TRUE(RunToGame(first));
    Close(first);
    LuaManager::Peek()->IsGameStart = false;
    Publish("13", {{"res/a.bin", kRes}, {"res/blocked.bin", "new file"}});
    WriteSaved("res/blocked.bin/obstacle", "a folder where the file goes");

    VersionUpdate* screen = Open();
    ASSERT_TRUE(NoticeShown(screen));
    EXPECT_EQ(screen->ShownNotice()->messageId, 1016);
    EXPECT_FALSE(Exists(SavePath())) << "the hot-data directory is emptied";
    EXPECT_FALSE(VersionUpdate::LoadLocalFlag(P::PACK_0_GET));
    EXPECT_FALSE(VersionUpdate::LoadLocalFlag(P::PACK_1_GET));

    size_t before = screen->StartedProcesses().size();
    screen->ShownNotice()->right();
    ASSERT_TRUE(RunToGame(screen));
    EXPECT_EQ(screen->StartedProcesses()[before], P::PACK_0_GET);
    EXPECT_EQ(test::ReadFileBytes(Saved("res/blocked.bin")), "new file");
    EXPECT_EQ(test::ReadFileBytes(Saved("LuaScripts/Main.lua.bytes")), kMain);
    EXPECT_EQ(test::Decrypt(test::ReadFileBytes(Saved("vres.bytes"))), "13");
}

TEST_F(PipelineSuite, ARetryAfterADownloadFailureFetchesOnlyWhatIsStillMissing) {
    Publish("12", {{"res/a.bin", kRes}, {"res/b.bin", "bee"}, {"res/c.bin", "sea"}});
    server.Fault("res/c.bin", {test::ContentFault::NotFound});
    server.Hold("res/c.bin");  // its failure comes once the others are in
    VersionUpdate* screen = Open();
    ASSERT_TRUE(StepUntil([&] {
        ResourceDownloader* d = ResourceDownloader::Peek();
        return d && d->IsRunning() && d->GetProgress().done == 2;
    }));
    server.Release("res/c.bin");
    ASSERT_TRUE(NoticeShown(screen));
    EXPECT_EQ(screen->ShownNotice()->messageId, 1016);
    EXPECT_TRUE(VersionUpdate::LoadLocalFlag(P::PACK_0_GET)) << "no write failed: nothing is wiped";

    screen->ShownNotice()->right();
    ASSERT_TRUE(RunToGame(screen));
    EXPECT_EQ(server.RequestsFor("res/a.bin"), 1);
    EXPECT_EQ(server.RequestsFor("res/b.bin"), 1);
    EXPECT_EQ(server.RequestsFor("res/c.bin"), 2);
    EXPECT_EQ(test::ReadFileBytes(Saved("res/c.bin")), "sea");
}

// The whole flow with the shell: DoUpdate opens the screen under the UI
// root's top layer, a notice is the shell's own message box, and its right
// button retries.
TEST_F(PipelineSuite, TheShellOpensTheScreenAndItsMessageBoxRetries) {
    engine->CreateNode("Entity");
    Game* game = Game::Instance();
    game->InitUI();
    ASSERT_NE(game->TopLayer(), nullptr);
    server.Put("vapp.bytes", "not a version file");
    game->DoUpdate();
    auto* screen = dynamic_cast<VersionUpdate*>(game->m_GoVer.Get());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(NoticeShown(screen));
    EXPECT_EQ(screen->ShownNotice()->messageId, 1012);
    Node* dialog = game->m_GoDialog.Get();
    ASSERT_NE(dialog, nullptr);
    Node* right = dialog->Find("anim/horizontal/btn_right");
    ASSERT_NE(right, nullptr);

    server.Put("vapp.bytes", Encrypt("1.0.0"));
    ASSERT_TRUE(right->GetComponent<Button>()->Click());
    EXPECT_FALSE(game->m_GoDialog.Get()) << "the retry closes the box";
    ASSERT_TRUE(RunToGame(screen));
    Game::Release();
}

}  // namespace
}  // namespace cove
