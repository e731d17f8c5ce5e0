// The shared state of one web exchange and the choice of the runtime's client.
#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/utf8.h"
#include "platform/desktop/desktop_web_client.h"
#include "platform/services.h"
#include "platform/web_client.h"

namespace cove {
namespace {

std::mutex& ClientMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

WebResult WebTransfer::Result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

std::string WebTransfer::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::optional<std::string> WebTransfer::Header(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : headers_) {
        if (AsciiEqualsIgnoreCase(key, name)) return value;
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> WebTransfer::Headers() const {
    std::lock_guard lock(mutex_);
    return headers_;
}

std::string WebTransfer::Body() const {
    std::lock_guard lock(mutex_);
    return body_;
}

std::string WebTransfer::Text() const { return utf8::DecodeText(Body()); }

void WebTransfer::AddHeader(std::string name, std::string value) {
    std::lock_guard lock(mutex_);
    headers_.emplace_back(std::move(name), std::move(value));
}

void WebTransfer::ClearHeaders() {
    std::lock_guard lock(mutex_);
    headers_.clear();
}

void WebTransfer::AppendBody(std::string_view bytes, bool keep) {
    if (keep) {
        std::lock_guard lock(mutex_);
        body_.append(bytes);
    }
    bytesReceived_.fetch_add(static_cast<int64_t>(bytes.size()), std::memory_order_acq_rel);
}

void WebTransfer::Finish(WebResult result, std::string error) {
    {
        std::lock_guard lock(mutex_);
        result_ = result;
        error_ = std::move(error);
    }
    done_.store(true, std::memory_order_release);
}

static WebClientSettings SettingsFromBuild() {
    BuildSettings& build = Services::Build();
    WebClientSettings settings;
    settings.caBundlePath = build.GetString("web_client.ca_bundle");
    settings.userAgent = build.GetString("web_client.user_agent", settings.userAgent);
    settings.connectTimeoutMs = static_cast<int>(build.GetInt("web_client.connect_timeout_ms", settings.connectTimeoutMs));
    return settings;
}

std::shared_ptr<WebClient> CurrentWebClient() {
    std::lock_guard lock(ClientMutex());
    auto client = Services::Get<WebClient>();
    if (!client) {
        client = std::make_shared<DesktopWebClient>(SettingsFromBuild());
        Services::Set<WebClient>(client);
    }
    return client;
}

}  // namespace cove
