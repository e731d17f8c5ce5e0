// The process the kill drill starts and kills: one resource update of the
// app home's hot-data directory against the content server, as the update
// pipeline runs it (stored local list in, server list in, stored list out).
//
//   hotupdate_drill_child <app home> <content directory URL> <server list file>
//
// Exit codes: 0 finished, 3 failed (download or write failures), 2 bad use.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "assets/asset_bundle_config.h"
#include "core/kv_text_tool.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "files/file_utility.h"
#include "hotupdate/resource_downloader.h"
#include "platform/fake_app_services.h"
#include "platform/services.h"

int main(int argc, char** argv) {
    using namespace cove;
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <app home> <content dir URL> <server list file>\n", argv[0]);
        return 2;
    }
    const std::string home = argv[1], dir = argv[2];
    auto app = std::make_shared<FakeAppServices>();
    app->persistentDataPath = home + "/persistent";
    app->streamingAssetsPath = home + "/streaming";
    Services::InstallFakes();
    Services::SetApp(app);
    AssetBundleConfig::SetPlatformPaths(app->persistentDataPath, app->streamingAssetsPath, home);
    Rijndael::Instance().SetEncryptKey(std::string("0123456789abcdef"));
    Engine engine;

    const std::string save = AssetBundleConfig::GetPersistentDataPath();
    std::string local;
    if (auto stored = FileUtility::SafeReadAllText(save + "/vcom.bytes"); stored && !stored->empty())
        local = Rijndael::Instance().DecryptBase64(*stored).value_or("");
    std::string server = FileUtility::SafeReadAllText(argv[3]).value_or("");

    int result = -1;
    ResourceDownloader* downloader = ResourceDownloader::Instance();
    downloader->InitDownloader(
        dir, save, [&] { result = 0; }, [&](int, int) { result = 3; });
    downloader->SetKVData(KVTextTool(local), true);
    downloader->SetKVData(KVTextTool(server), false);
    downloader->StartDownload();
    while (result < 0) {
        engine.Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (result == 0) downloader->SaveLocalVersion("vcom.bytes", true);
    return result;
}
