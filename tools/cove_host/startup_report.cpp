#include "tools/cove_host/startup_report.h"

#include <cstdlib>
#include <filesystem>

#include "assets/asset_bundle_config.h"
#include "base/console.h"
#include "engine/engine.h"
#include "platform/services.h"
#include "script/lua_manager.h"
#include "startup/app.h"
#include "startup/ui_login.h"
#include "startup/version_config.h"

namespace cove {

std::string WithoutQuery(const std::string& url) {
    return url.substr(0, url.find_first_of("?#"));
}

// Passes every call on, and tells the client of a failed end (on the
// transfer thread).
class WatchedWebClient::Observer final : public WebObserver {
public:
    Observer(std::shared_ptr<Failures> failures, std::string url, std::shared_ptr<WebObserver> inner)
        : failures_(std::move(failures)), url_(std::move(url)), inner_(std::move(inner)) {}

    void OnHeaders(int status) override {
        if (inner_) inner_->OnHeaders(status);
    }
    void OnHeadersTimeout() override {
        if (inner_) inner_->OnHeadersTimeout();
    }
    void OnBody(std::string_view bytes) override {
        if (inner_) inner_->OnBody(bytes);
    }
    void OnComplete(const WebTransfer& transfer) override {
        if (transfer.Result() != WebResult::Success) {
            std::string reason = transfer.Error();
            if (reason.empty()) reason = "status " + std::to_string(transfer.Status());
            failures_->Note(url_ + ": " + reason);
        }
        if (inner_) inner_->OnComplete(transfer);
    }

private:
    std::shared_ptr<Failures> failures_;
    std::string url_;
    std::shared_ptr<WebObserver> inner_;
};

void WatchedWebClient::Failures::Note(std::string failure) {
    std::lock_guard lock(mutex);
    last = std::move(failure);
}

std::shared_ptr<WebTransfer> WatchedWebClient::Start(WebRequestOptions options, std::shared_ptr<WebObserver> observer,
                                                     std::string* error) {
    std::string url = WithoutQuery(options.url);
    auto watching = std::make_shared<Observer>(failures_, url, std::move(observer));
    auto transfer = inner_->Start(std::move(options), std::move(watching), error);
    if (!transfer) {
        failures_->Note(url + ": " + (error ? *error : std::string("could not start")));
        return transfer;
    }
    std::lock_guard lock(mutex_);
    exchanges_.push_back({std::move(url), transfer});
    return transfer;
}

std::optional<std::string> WatchedWebClient::Pending() const {
    std::lock_guard lock(mutex_);
    std::optional<std::string> pending;
    std::vector<Exchange> kept;
    for (Exchange& exchange : exchanges_) {
        auto transfer = exchange.transfer.lock();
        if (!transfer || transfer->IsDone()) continue;
        if (!pending) pending = exchange.url;
        kept.push_back(std::move(exchange));
    }
    exchanges_ = std::move(kept);
    return pending;
}

std::optional<std::string> WatchedWebClient::LastFailure() const {
    std::lock_guard lock(failures_->mutex);
    return failures_->last;
}

std::shared_ptr<WatchedWebClient> WatchedWebClient::Install() {
    auto watched = std::make_shared<WatchedWebClient>(CurrentWebClient());
    Services::Set<WebClient>(watched);
    return watched;
}

COVE_REGISTER_COMPONENT(StartupReport) {}

namespace {

const App* FindApp(const Engine& engine) {
    return engine.FindComponentOfType<App>(true);
}

std::string KeyEndpoint() {
    std::string base = Services::Build().GetString(std::string(VersionConfig::DEV_KEY_ENDPOINT_SETTING));
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base.empty() ? base : base + std::string(VersionConfig::DEV_KEY_PATH);
}

std::string SecretSource() {
    std::string variable = BuildSettings::SecretEnvironmentName("record_key");
    if (std::getenv(variable.c_str())) return "the environment variable " + variable;
    return "secrets.json in the app home";
}

}  // namespace

std::optional<std::string> StartupReport::WebStep(const std::string& what) const {
    if (!web) return std::nullopt;
    if (auto pending = web->Pending()) return what + ": a download of " + *pending;
    if (auto failed = web->LastFailure()) return what + ": the last request failed, " + *failed;
    return std::nullopt;
}

// The record-key step, while no record is loaded.
std::optional<std::string> StartupReport::KeyStep() const {
    if (VersionConfig::Section()) return std::nullopt;
    const App* app = FindApp(*node()->engine());
    if (!app) return std::nullopt;
    if (!app->m_KeyRecordFile.empty())
        return "the package record: it does not decrypt with the record key from " + SecretSource() +
               " (the keys of another project?)";
    std::string keyFile = AssetBundleConfig::GetDevScriptPath() + std::string(VersionConfig::DEV_KEY_FILE);
    std::error_code ec;
    if (std::filesystem::is_regular_file(keyFile, ec))
        return "the package record: it does not decrypt with the key file " + keyFile;
    std::string endpoint = KeyEndpoint();
    if (endpoint.empty())
        return "the record key: the scene names no secret key, there is no key file " + keyFile +
               " and the build names no development key endpoint";
    std::string step = "the record key from the development key endpoint " + endpoint;
    const std::string hint = " (cove-devserver serves it with --dev-keys)";
    if (auto web = WebStep(step)) return *web + hint;
    return step + hint;
}

std::optional<std::string> StartupReport::WhatStartupWaitsFor() const {
    const Engine& engine = *node()->engine();
    LuaManager* lua = LuaManager::Peek();
    if (lua && lua->IsGameStart) return std::nullopt;
    // A scene without the boot component has no start-up to wait on.
    const App* app = FindApp(engine);
    if (!app) return std::nullopt;
    if (auto key = KeyStep()) return key;
    if (app && !app->GameStarted())
        return WebStep("the package record and run settings").value_or("the package record and run settings");
    if (UILogin* login = engine.FindComponentOfType<UILogin>(); login && login->IsActiveAndEnabled())
        return std::string("the login: the login screen waits for a press of \"btn_login\" (--click btn_login)");
    return WebStep("the content update").value_or("the content update, before the Lua program starts");
}

void StartupReport::Update() {
    if (luaFrames > 0 && !luaFramesDone) {
        LuaManager* lua = LuaManager::Peek();
        if (lua && lua->IsGameStart && ++luaFramesRun_ >= luaFrames) {
            luaFramesDone = true;
            node()->engine()->Quit(0);
        }
    }
    if (keyWaitTold_) return;
    const App* app = FindApp(*node()->engine());
    if (!app || !app->m_KeyRecordFile.empty() || VersionConfig::Section()) return;
    keyWaitTold_ = true;
    std::string endpoint = KeyEndpoint();
    if (!endpoint.empty())
        Console::Log("cove-host: waiting for the record key from the development key endpoint " + endpoint);
}

}  // namespace cove
