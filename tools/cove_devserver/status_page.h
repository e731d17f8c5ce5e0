#pragma once
// The status page of the content port: plain HTML, no scripts, every value
// escaped; it reloads itself every kStatusRefreshSeconds.
#include <string>
#include <utility>
#include <vector>

#include "tools/cove_devserver/dev_store.h"
#include "tools/cove_devserver/request_log.h"

namespace cove::devserver {

struct StatusData {
    std::string package, appVersion, contentVersion;
    std::vector<std::pair<std::string, std::string>> addresses;
    std::vector<std::string> faults;
    std::vector<UserRow> users;
    std::vector<SdkAccount> accounts;
    std::vector<SaveRow> saves;
    std::vector<RequestEntry> requests;  // oldest first
    size_t tcpConnections = 0;
};

constexpr int kStatusRefreshSeconds = 5;

std::string HtmlEscape(const std::string& text);
std::string RenderStatusPage(const StatusData& data);

}  // namespace cove::devserver
