#include "hotupdate/version_update.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <random>

#include "assets/asset_bundle_config.h"
#include "assets/asset_bundle_manager.h"
#include "assets/loaded_asset_bundle.h"
#include "assets/asset_manager.h"
#include "assets/language_manager.h"
#include "base/console.h"
#include "base/format.h"
#include "base/text_util.h"
#include "core/kv_text_tool.h"
#include "core/log_man.h"
#include "core/rijndael.h"
#include "engine/engine.h"
#include "engine/resources.h"
#include "engine/slider.h"
#include "engine/ui.h"
#include "files/file_utility.h"
#include "hotupdate/resource_downloader.h"
#include "net/http/http_mono.h"
#include "platform/services.h"
#include "render/project_shaders.h"
#include "script/lua_manager.h"
#include "shell/shell.h"

namespace cove {

COVE_REGISTER_COMPONENT(VersionUpdate) {
    type.Field("m_SliderBar", &VersionUpdate::m_SliderBar)
        .Field("m_TxtPro", &VersionUpdate::m_TxtPro)
        .Field("m_TxtDes", &VersionUpdate::m_TxtDes)
        .Field("m_TxtVer", &VersionUpdate::m_TxtVer);
}

namespace {

using P = EM_PROCESS_TYPE;
using net::HttpMono;

constexpr int kTextQuit = 1020;
constexpr int kTextRetry = 1021;
constexpr int kTextOpenUrl = 1018;

int RandomSuffix() {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(100000, 999999)(engine);
}

// A whole integer, optionally signed and surrounded by white space.
std::optional<int64_t> ParseInteger(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The URL that reads a local file: LocalPathUrl gives a "file://" URL where
// the platform name reads that location as one; any other path is made one
// here, since GetFile and GetBytes take URLs.
std::string LocalFileUrl(const std::string& path, int pathType) {
    std::string url = HttpMono::LocalPathUrl(path, pathType);
    return url.find("://") == std::string::npos ? "file://" + path : path;
}

// None when the text is not cipher text of the key. An empty file is the
// cipher's form of the empty text.
std::optional<std::string> Decrypted(const std::string& text) {
    return Rijndael::Instance().DecryptBase64(text);
}

// A server file's text; none when the request failed or the body does not decrypt.
std::optional<std::string> ServerText(int failed, const std::string& body) {
    return failed == 0 ? Decrypted(body) : std::nullopt;
}

void SetShellVersions(const std::string& appVer, const std::string& resVer) {
    if (Shell* shell = CurrentShell()) shell->SetVer(appVer, resVer);
}

std::string FtpUrl() {
    Shell* shell = CurrentShell();
    return shell ? shell->ContentServerUrl() : std::string();
}

}  // namespace

// ---------------------------------------------------------------- screens

Node* VersionUpdate::CreateUILogo() {
    Engine* engine = Engine::Current();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    return resources ? resources->InstantiateTemplate(*engine, DEF_STR_PREFAB_LOGO) : nullptr;
}

VersionUpdate* VersionUpdate::CreateUI() {
    Engine* engine = Engine::Current();
    Resources* resources = engine ? engine->BuiltinResources() : nullptr;
    Node* node = resources ? resources->InstantiateTemplate(*engine, DEF_STR_PREFAB) : nullptr;
    return node ? node->GetComponentInChildren<VersionUpdate>(true) : nullptr;
}

void VersionUpdate::Start() {
    AssetManager* assets = AssetManager::Instance();
    bool local = assets && assets->m_ResourcesMode == AssetManager::ResourceMode::Local;
    StartProcess(local ? P::LOADING_GAME : P::CHECK_OLD_FILE);
}

void VersionUpdate::Update() {
    ResourceDownloader* downloader = ResourceDownloader::Peek();
    if (m_ProcessNow == P::DOWNLOAD_FILES && downloader && downloader->IsRunning()) {
        ResourceDownloader::Progress p = downloader->GetProgress(0);
        int percent = static_cast<int>(p.fraction * 100);
        SetUIProgress(P::DOWNLOAD_FILES, percent, Format("Downloading...   {0}%", percent),
                      Format("{0}   [{1}/{2}]", p.bytes, p.done, p.total));
    }
    if (Shell* shell = CurrentShell()) shell->SetUIVer(m_TxtVer.Get());
}

void VersionUpdate::StartProcess(EM_PROCESS_TYPE process, std::string param) {
    m_ProcessNow = process;
    m_Param = param;
    started_.push_back(process);
    StartTask(StartUpdateVersion(process, std::move(param)));
}

Task VersionUpdate::StartUpdateVersion(EM_PROCESS_TYPE process, std::string param) {
    switch (process) {
        case P::CHECK_OLD_FILE:
            co_await CheckOldFile();
            break;
        case P::PACK_0_GET:
        case P::PACK_1_GET:
            co_await PackGet(process);
            break;
        case P::PACK_0_UNZIP:
        case P::PACK_1_UNZIP:
            co_await PackUnzip(process, std::move(param));
            break;
        case P::APP_VER_LOCAL:
            co_await AppVerLocal();
            break;
        case P::RES_VER_LOCAL:
            co_await ResVerLocal();
            break;
        case P::APP_VER_SERVER:
            co_await AppVerServer();
            break;
        case P::RES_VER_SERVER:
            co_await ResVerServer();
            break;
        case P::RES_LIST_SERVER:
            co_await ResListServer();
            break;
        case P::RES_LIST_LOCAL:
            co_await ResListLocal();
            break;
        case P::DOWNLOAD_FILES:
            DownloadFiles();
            break;
        case P::SAVE_VER:
            co_await SaveVer();
            break;
        case P::LOADING_GAME:
            co_await LoadingGame();
            break;
        case P::START_GAME:
            StartGame();
            break;
        case P::NOTHING:
            break;
    }
}

int VersionUpdate::TextIdOf(EM_PROCESS_TYPE type) {
    switch (type) {
        case P::CHECK_OLD_FILE:
            return 1023;
        case P::PACK_0_GET:
        case P::PACK_0_UNZIP:
            return 1024;
        case P::PACK_1_GET:
        case P::PACK_1_UNZIP:
            return 1025;
        case P::APP_VER_LOCAL:
            return 1000;
        case P::RES_VER_LOCAL:
            return 1001;
        case P::APP_VER_SERVER:
            return 1002;
        case P::RES_VER_SERVER:
            return 1003;
        case P::RES_LIST_SERVER:
            return 1005;
        case P::RES_LIST_LOCAL:
            return 1006;
        case P::DOWNLOAD_FILES:
            return 1007;
        case P::SAVE_VER:
            return 1008;
        case P::LOADING_GAME:
            return 1004;
        case P::START_GAME:
            return 1009;
        default:
            return 0;
    }
}

void VersionUpdate::SetUIProgress(EM_PROCESS_TYPE type, int progress, std::optional<std::string> param,
                                  std::optional<std::string> title) {
    if (Slider* bar = m_SliderBar.Get()) bar->SetValue(static_cast<float>(progress) / 100.0f);
    if (Text* text = m_TxtPro.Get())
        text->text = param ? std::move(*param) : LanguageManager::Instance()->GetLang(TextIdOf(type));
    if (Text* des = m_TxtDes.Get()) {
        if (title) des->text = std::move(*title);
        des->node()->SetActive(title.has_value());
    }
}

// ---------------------------------------------------------------- notices

void VersionUpdate::ShowUINotice(EM_PROCESS_TYPE type, int state, const std::string& param) {
    Notice notice;
    notice.type = type;
    notice.state = state;
    notice.param = param;
    notice.leftId = kTextQuit;
    notice.rightId = kTextRetry;
    notice.left = [] { Services::App().Quit(0); };
    Ref<VersionUpdate> self(this);
    switch (type) {
        case P::PACK_0_GET:
        case P::PACK_0_UNZIP:
            notice.messageId = 1026;
            type = P::PACK_0_GET;
            break;
        case P::PACK_1_GET:
        case P::PACK_1_UNZIP:
            notice.messageId = 1026;
            type = P::PACK_1_GET;
            break;
        case P::APP_VER_SERVER:
            notice.messageId = state == 0 ? 1017 : 1012;
            break;
        case P::RES_VER_SERVER:
            notice.messageId = 1013;
            break;
        case P::RES_LIST_SERVER:
            notice.messageId = 1014;
            break;
        case P::DOWNLOAD_FILES:
            notice.messageId = 1016;
            break;
        default:
            return;
    }
    if (type == P::APP_VER_SERVER && state == 0) {
        notice.rightId = kTextOpenUrl;
        notice.right = [param] { Services::App().OpenURL(param); };
    } else {
        notice.right = [self, type] {
            if (VersionUpdate* screen = self.Get()) screen->Retry(type);
        };
    }
    notice_ = notice;
    if (Shell* shell = CurrentShell())
        shell->ShowMsgBox(LanguageManager::Instance()->GetLang(notice.messageId), notice.leftId, notice.rightId,
                          notice.left, notice.right);
}

void VersionUpdate::Retry(EM_PROCESS_TYPE process) {
    if (Shell* shell = CurrentShell()) shell->CloseMsgBox();
    notice_.reset();
    if (process == P::DOWNLOAD_FILES) {
        // Start again from what is stored: after a write failure from the
        // unpacking, otherwise from the local list as saved file by file.
        process = restartFromUnpack_ ? P::PACK_0_GET : P::RES_LIST_LOCAL;
        restartFromUnpack_ = false;
    }
    StartProcess(process);
}

// ---------------------------------------------------------------- paths and flags

std::string VersionUpdate::GetFTPPath() const {
    Shell* shell = CurrentShell();
    return FtpUrl() + "/" + m_StrAppVerLocal + "/" + (shell ? shell->GetGroup() : std::string("0")) + "/" +
           AssetBundleConfig::PlatformName();
}

std::string VersionUpdate::GetVersionSavePath() {
    return AssetBundleConfig::GetPersistentDataPath();
}

std::string VersionUpdate::FlagPath(EM_PROCESS_TYPE process) {
    return Format("{0}/flag_process_{1}.bytes", Services::App().PersistentDataPath(),
                  static_cast<int>(process));
}

void VersionUpdate::SaveLocalFlag(EM_PROCESS_TYPE process, int type) {
    if (type == 0) {
        FileUtility::SafeWriteAllText(FlagPath(process), "done");
    } else {
        FileUtility::SafeDeleteFile(FlagPath(process));
    }
}

bool VersionUpdate::LoadLocalFlag(EM_PROCESS_TYPE process) {
    std::optional<std::string> text = FileUtility::SafeReadAllText(FlagPath(process));
    return text && *text == "done";
}

void VersionUpdate::ClearOldABResource() {
    std::string marker = Services::App().PersistentDataPath() + "/test_ver.bytes";
    std::string appVersion = Services::App().AppVersion();
    std::optional<std::string> recorded = FileUtility::SafeReadAllText(marker);
    if (recorded && !recorded->empty() && *recorded == appVersion) {
        LogMan::Info("****** Version Test: Ignore" + GetVersionSavePath());
        return;
    }
    SaveLocalFlag(P::PACK_0_GET, 1);
    SaveLocalFlag(P::PACK_1_GET, 1);
    FileUtility::SafeDeleteDir(GetVersionSavePath());
    FileUtility::SafeDeleteDir(ResourceDownloader::PartialDir(GetVersionSavePath()));
    LogMan::Info("****** Delete Dir:" + GetVersionSavePath());
    FileUtility::SafeWriteAllText(marker, appVersion);
    LogMan::Info("****** Version Test: Clear");
}

bool VersionUpdate::CheckVersionIsNeedUpdate(const std::string& serverVer, const std::string& localVer,
                                             bool* malformed) {
    if (malformed) *malformed = false;
    if (serverVer.empty()) return false;
    if (serverVer.find('.') == std::string::npos) {
        return ParseInteger(localVer).value_or(0) < ParseInteger(serverVer).value_or(0);
    }
    std::vector<std::string> server = SplitText(serverVer, '.'), local = SplitText(localVer, '.');
    if (server.size() < 3 || local.size() < 3) return false;
    bool need = false;
    for (size_t i = 0; i < 3; ++i) {
        std::optional<int64_t> s = ParseInteger(server[i]), l = ParseInteger(local[i]);
        if (!s || !l) {
            if (malformed) *malformed = true;
            return false;
        }
        need = need || *l < *s;
    }
    return need;
}

// ---------------------------------------------------------------- reading files

Task VersionUpdate::ReadLocalFile(const std::string& fileName, Reply* out) {
    int pathType = 0;
    std::string path = AssetBundleConfig::GetLocalVersionFilePath(fileName, pathType);
    auto callback = [out](int failed, int64_t code, const std::string& value) {
        *out = Reply{true, failed, code, value};
    };
    Task read = HttpMono::GetFile(LocalFileUrl(path, pathType), pathType, callback);
    co_await std::move(read);
}

Task VersionUpdate::ReadServerFile(const std::string& fileName, bool cacheBusting, Reply* out) {
    std::string url = GetFTPPath() + "/" + fileName;
    if (cacheBusting) url += Format("?t={0}", RandomSuffix());
    auto callback = [out](int failed, int64_t code, const std::string& value) {
        *out = Reply{true, failed, code, value};
    };
    Task read = HttpMono::Get(url, callback);
    co_await std::move(read);
}

// ---------------------------------------------------------------- the processes

Task VersionUpdate::CheckOldFile() {
    SetUIProgress(P::CHECK_OLD_FILE, 5);
    co_await WaitSeconds{0.1};
    ClearOldABResource();
    StartProcess(P::PACK_0_GET);
}

Task VersionUpdate::PackGet(EM_PROCESS_TYPE process) {
    bool scripts = process == P::PACK_0_GET;
    if (LoadLocalFlag(process)) {
        StartProcess(scripts ? P::PACK_1_GET : P::APP_VER_LOCAL);
        co_return;
    }
    std::string path =
        AssetBundleConfig::GetStreamingAssetsPath() + (scripts ? "/LuaScripts.zip" : "/Config.zip");
    Reply reply;
    auto callback = [out = &reply](int failed, int64_t code, const std::string& value) {
        *out = Reply{true, failed, code, value};
    };
    Task read = HttpMono::GetBytes(LocalFileUrl(path, 1), 1, callback);
    co_await std::move(read);
    if (scripts) SetUIProgress(process, 50);
    if (reply.failed != 0) {
        ShowUINotice(process, -1);
        co_return;
    }
    StartProcess(scripts ? P::PACK_0_UNZIP : P::PACK_1_UNZIP, std::move(reply.value));
}

Task VersionUpdate::PackUnzip(EM_PROCESS_TYPE process, std::string bytes) {
    bool scripts = process == P::PACK_0_UNZIP;
    EM_PROCESS_TYPE read = scripts ? P::PACK_0_GET : P::PACK_1_GET;
    int result = 0;
    Ref<VersionUpdate> self(this);
    auto handler = [self, scripts, out = &result](int state, int64_t progress,
                                                  const std::optional<std::string>& name) {
        if (state == 0) {
            Console::Log(std::string(scripts ? "UNZIP_0:" : "UNZIP_1:") + name.value_or(""));
            if (VersionUpdate* screen = self.Get())
                screen->SetUIProgress(screen->m_ProcessNow,
                                      static_cast<int>(std::min<int64_t>(progress, 100)));
        } else {
            *out = state;
        }
    };
    Task unzip = FileUtility::UnZip(std::move(bytes), GetVersionSavePath(), handler);
    co_await std::move(unzip);
    if (result != 1) {
        ShowUINotice(read, -1);
        co_return;
    }
    SaveLocalFlag(read, 0);
    StartProcess(scripts ? P::PACK_1_GET : P::APP_VER_LOCAL);
}

Task VersionUpdate::AppVerLocal() {
    SetUIProgress(P::APP_VER_LOCAL, 50);
    co_await WaitSeconds{0.5};
    Reply reply;
    co_await ReadLocalFile(AssetBundleConfig::STR_FILE_NAME_VAPP, &reply);
    SetUIProgress(P::APP_VER_LOCAL, 100);
    std::string text = reply.failed == 0 ? Decrypted(reply.value).value_or("") : std::string();
    if (text.empty()) {
        m_StrAppVerLocal = Services::App().AppVersion();
        LogMan::Debug("###### there hasn't ver-app file");
    } else {
        m_StrAppVerLocal = text;
    }
    SetShellVersions(m_StrAppVerLocal, "");
    StartProcess(P::RES_VER_LOCAL);
}

Task VersionUpdate::ResVerLocal() {
    SetUIProgress(P::RES_VER_LOCAL, 20);
    Reply reply;
    co_await ReadLocalFile(AssetBundleConfig::STR_FILE_NAME_VRES, &reply);
    SetUIProgress(P::RES_VER_LOCAL, 100);
    std::string text = reply.failed == 0 ? Decrypted(reply.value).value_or("") : std::string();
    if (text.empty()) {
        m_StrResVerLocal = "0";
        LogMan::Debug("###### there hasn't ver-res file : " +
                      (reply.failed ? reply.value : "cannot decrypt"));
    } else {
        m_StrResVerLocal = text;
    }
    SetShellVersions("", m_StrResVerLocal);
    StartProcess(P::APP_VER_SERVER);
}

Task VersionUpdate::AppVerServer() {
    SetUIProgress(P::APP_VER_SERVER, 20);
    Reply reply;
    co_await ReadServerFile(AssetBundleConfig::STR_FILE_NAME_VAPP, true, &reply);
    SetUIProgress(P::APP_VER_SERVER, 100);
    // A reply that does not decrypt is no version file (a proxy's page, a
    // damaged copy). An empty one is an empty version text: not a command.
    std::optional<std::string> reading = ServerText(reply.failed, reply.value);
    if (!reading) {
        ShowUINotice(P::APP_VER_SERVER, -1);
        co_return;
    }
    std::string text = std::move(*reading);
    static constexpr std::string_view kOpenUrl = "OpenUrl:", kCloseNotice = "CloseNotice:";
    if (text.starts_with(kOpenUrl)) {
        ShowUINotice(P::APP_VER_SERVER, 0, text.substr(kOpenUrl.size()));
        co_return;
    }
    if (text.starts_with(kCloseNotice)) {
        SetUIProgress(P::APP_VER_SERVER, 100, text.substr(kCloseNotice.size()));
        co_return;
    }
    m_StrAppVerServer = text;
    StartProcess(P::RES_VER_SERVER);
}

Task VersionUpdate::ResVerServer() {
    SetUIProgress(P::RES_VER_SERVER, 20);
    Reply reply;
    co_await ReadServerFile(AssetBundleConfig::STR_FILE_NAME_VRES, true, &reply);
    SetUIProgress(P::RES_VER_SERVER, 100);
    // An empty version needs no update.
    std::optional<std::string> text = ServerText(reply.failed, reply.value);
    if (!text) {
        ShowUINotice(P::RES_VER_SERVER, -1);
        co_return;
    }
    m_StrResVerServer = std::move(*text);
    bool malformed = false;
    bool need = CheckVersionIsNeedUpdate(m_StrResVerServer, m_StrResVerLocal, &malformed);
    if (malformed) {
        Console::Error("###### Resource version is not a dotted integer version: server [" +
                       m_StrResVerServer + "], local [" + m_StrResVerLocal + "]");
        ShowUINotice(P::RES_VER_SERVER, -1);
        co_return;
    }
    StartProcess(need ? P::RES_LIST_SERVER : P::LOADING_GAME);
}

Task VersionUpdate::ResListServer() {
    SetUIProgress(P::RES_LIST_SERVER, 20);
    Reply reply;
    co_await ReadServerFile(AssetBundleConfig::STR_FILE_NAME_VCOM, false, &reply);
    SetUIProgress(P::RES_LIST_SERVER, 100);
    // An empty list would delete every file the archives put in place.
    std::string text = ServerText(reply.failed, reply.value).value_or("");
    if (text.empty()) {
        ShowUINotice(P::RES_LIST_SERVER, -1);
        co_return;
    }
    m_StrFileListServer = text;
    StartProcess(P::RES_LIST_LOCAL);
}

Task VersionUpdate::ResListLocal() {
    SetUIProgress(P::RES_LIST_LOCAL, 20);
    Reply reply;
    co_await ReadLocalFile(AssetBundleConfig::STR_FILE_NAME_VCOM, &reply);
    SetUIProgress(P::RES_LIST_LOCAL, 100);
    m_StrFileListLocal =
        reply.failed == 0 && !reply.value.empty() ? Decrypted(reply.value).value_or("") : std::string();
    StartProcess(P::DOWNLOAD_FILES);
}

void VersionUpdate::DownloadFiles() {
    ResourceDownloader* downloader = ResourceDownloader::Instance();
    if (!downloader) return;
    Ref<VersionUpdate> self(this);
    downloader->InitDownloader(
        GetFTPPath(), GetVersionSavePath(),
        [self] {
            if (VersionUpdate* screen = self.Get()) screen->StartProcess(P::SAVE_VER);
        },
        [self](int d, int w) {
            if (VersionUpdate* screen = self.Get()) screen->OnDownloadFailed(d, w);
        });
    downloader->SetKVData(KVTextTool(m_StrFileListLocal), true);
    downloader->SetKVData(KVTextTool(m_StrFileListServer), false);
    downloader->StartDownload();
}

void VersionUpdate::OnDownloadFailed(int d, int w) {
    if (w > 0) {
        ResourceDownloader::Instance()->ClearFileDownloaded();
        // The unpacked archives and the stored list went with the files: drop
        // the flags and what is left of the directory, so that the next
        // attempt unpacks again and rebuilds the list from the shipped copy.
        SaveLocalFlag(P::PACK_0_GET, 1);
        SaveLocalFlag(P::PACK_1_GET, 1);
        FileUtility::SafeDeleteDir(GetVersionSavePath());
        m_StrFileListLocal.clear();
        restartFromUnpack_ = true;
    }
    ShowUINotice(P::DOWNLOAD_FILES, -1);
}

bool VersionUpdate::SaveResVersion(const std::string& path, const std::string& version) {
    std::optional<std::string> cipher = Rijndael::Instance().EncryptBase64(version);
    if (!cipher || cipher->empty()) {
        Console::Error("###### The resource version does not encrypt: " + path);
        return false;
    }
    if (FileUtility::SafeWriteAllText(path, *cipher)) return true;
    Console::Error("###### The resource version is not written: " + path);
    return false;
}

Task VersionUpdate::SaveVer() {
    SetUIProgress(P::SAVE_VER, 20);
    // The version is stored only after the list it describes: when either
    // write fails, the stored version stays the old one, so the next start
    // finds the update still to do and runs it again.
    const bool listSaved =
        ResourceDownloader::Instance()->SaveLocalVersion(AssetBundleConfig::STR_FILE_NAME_VCOM, true);
    std::string path = GetVersionSavePath() + "/" + AssetBundleConfig::STR_FILE_NAME_VRES;
    const bool versionSaved = listSaved && SaveResVersion(path, m_StrResVerServer);
    Console::Log("save local ver: " + path);
    if (!versionSaved)
        Console::Error("###### The update is not recorded; the next start updates again: " + path);
    SetShellVersions("", m_StrResVerServer);
    co_await NextFrame{};
    SetUIProgress(P::SAVE_VER, 100);
    co_await NextFrame{};
    StartProcess(P::LOADING_GAME);
}

void VersionUpdate::PrepareLoadedShaders() {
    std::vector<std::pair<std::string, std::string>> files;
    std::string error;
    LoadedAssetBundle* bundle = AssetBundleManager::GetLoadedAssetBundle("shader", error);
    if (bundle && bundle->m_AssetBundle && AssetBundleManager::Loader())
        for (const AssetPtr& asset : AssetBundleManager::Loader()->LoadAllAssets(bundle->m_AssetBundle))
            if (asset && asset->name().ends_with(".shader")) files.emplace_back(asset->name(), asset->text());
    render::PrepareShaders(files);
}

Task VersionUpdate::LoadingGame() {
    SetUIProgress(P::LOADING_GAME, 0);
    AssetManager* assets = AssetManager::Instance();
    if (assets) {
        if (assets->ABManager()) assets->Cleanup();
        co_await assets->InitABManager();
    }
    SetUIProgress(P::LOADING_GAME, 5);
    SetUIProgress(P::LOADING_GAME, 10);
    if (assets) co_await assets->PreLoadAssetBundle("shader");
    PrepareLoadedShaders();
    SetUIProgress(P::LOADING_GAME, 15);
    SetUIProgress(P::LOADING_GAME, 20);
    SetUIProgress(P::LOADING_GAME, 30);
    co_await LuaManager::Instance()->Initialize();
    SetUIProgress(P::LOADING_GAME, 100);
    co_await NextFrame{};
    StartProcess(P::START_GAME);
}

void VersionUpdate::StartGame() {
    done_ = true;
    if (Shell* shell = CurrentShell()) shell->OnUpdateDone();
}

}  // namespace cove
