#include "tools/cove_devserver/status_page.h"

#include <ctime>
#include <map>

namespace cove::devserver {
namespace {

std::string Time(int64_t unix) {
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

std::string Row(const std::vector<std::string>& cells) {
    std::string out = "<tr>";
    for (const auto& c : cells) out += "<td>" + HtmlEscape(c) + "</td>";
    return out + "</tr>\n";
}

std::string Table(const std::string& title, const std::vector<std::string>& heads,
                  const std::vector<std::vector<std::string>>& rows) {
    std::string out = "<h2>" + HtmlEscape(title) + "</h2>\n";
    if (rows.empty()) return out + "<p class=\"none\">none</p>\n";
    out += "<table>\n<tr>";
    for (const auto& h : heads) out += "<th>" + HtmlEscape(h) + "</th>";
    out += "</tr>\n";
    for (const auto& r : rows) out += Row(r);
    return out + "</table>\n";
}

std::string Binding(int binding) {
    std::string out;
    if (binding & 1) out += "e-mail ";
    if (binding & 2) out += "facebook ";
    if (binding & 4) out += "google ";
    if (binding & 8) out += "apple ";
    return out.empty() ? "guest" : out;
}

}  // namespace

std::string HtmlEscape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string RenderStatusPage(const StatusData& d) {
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>cove-devserver</title>\n"
        "<meta http-equiv=\"refresh\" content=\"" + std::to_string(kStatusRefreshSeconds) + "\">\n"
        "<style>body{font-family:sans-serif;margin:1.5em}table{border-collapse:collapse;margin-bottom:1em}"
        "td,th{border:1px solid #bbb;padding:2px 6px;font-size:90%;text-align:left}th{background:#eee}"
        ".none{color:#777}</style></head><body>\n";
    out += "<h1>cove-devserver: " + HtmlEscape(d.package) + " " + HtmlEscape(d.appVersion) + "</h1>\n";
    out += "<p>Content version " + HtmlEscape(d.contentVersion.empty() ? "(none)" : d.contentVersion) + "</p>\n";
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, address] : d.addresses)
        rows.push_back({name, address.empty() ? "(off)" : address});
    rows.push_back({"tcp connections", std::to_string(d.tcpConnections)});
    out += Table("Servers", {"server", "address"}, rows);

    rows.clear();
    for (const auto& f : d.faults) rows.push_back({f});
    out += Table("Faults in force", {"rule"}, rows);

    rows.clear();
    for (const auto& u : d.users)
        rows.push_back({std::to_string(u.id), u.name, std::to_string(u.saves), u.restartPending ? "yes" : "",
                        Time(u.created)});
    out += Table("Game users", {"id", "name", "saved keys", "restart ordered", "created"}, rows);

    rows.clear();
    for (const auto& a : d.accounts)
        rows.push_back({std::to_string(a.id), a.email, Binding(a.binding), Time(a.created)});
    out += Table("Login SDK accounts", {"id", "e-mail", "sign-ins", "created"}, rows);

    rows.clear();
    for (const auto& s : d.saves)
        rows.push_back({std::to_string(s.user), s.key, std::to_string(s.bytes), Time(s.stamp)});
    out += Table("Saves", {"user", "key", "bytes", "saved"}, rows);

    // The content files the recent requests fetched, each with its count.
    std::map<std::string, int> served;
    for (const auto& r : d.requests)
        if (r.server == "content" && r.status == 200 && !r.route.starts_with("/_")) ++served[r.route];
    rows.clear();
    for (const auto& [route, count] : served) rows.push_back({route, std::to_string(count)});
    out += Table("Files served", {"file", "times"}, rows);

    rows.clear();
    for (auto it = d.requests.rbegin(); it != d.requests.rend() && rows.size() < 100; ++it)
        rows.push_back({it->time, it->server, it->method, it->route, std::to_string(it->status),
                        std::to_string(it->bytes), it->fault, it->error});
    out += Table("Recent requests",
                 {"time", "server", "method", "route", "status", "bytes", "fault", "refused"}, rows);
    return out + "</body></html>\n";
}

}  // namespace cove::devserver
