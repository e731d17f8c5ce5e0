#pragma once
// One report of an HTTP exchange: the reply body with its status (a data
// report) or a failure text with status ERR_EXCEPTION (a failure report).
#include <optional>
#include <string>

namespace cove::net {

class HTTPResponse {
public:
    // The status of every failure report.
    static constexpr int ERR_EXCEPTION = -1;

    HTTPResponse() = default;
    // A data report.
    HTTPResponse(int statusCode, std::string data, int control = 0);
    // A failure report.
    static HTTPResponse Failure(std::string error, int control = 0);

    // Exactly the bytes received; none in failure reports.
    const std::optional<std::string>& Data() const { return data_; }
    // 1 for the time-out report, 0 otherwise.
    int Control() const { return control; }
    void SetControl(int value) { control = value; }
    int StatusCode() const { return statusCode; }
    void SetStatusCode(int value) { statusCode = value; }
    const std::optional<std::string>& Error() const { return error; }
    void SetError(std::string value) { error = std::move(value); }

    // The body decoded as UTF-8 (invalid sequences as U+FFFD), cached; empty
    // text for a report without body, so check StatusCode first.
    const std::string& GetUTF8() const;
    // 200 to 299, or exactly 304.
    bool IsSuccess() const { return (statusCode >= 200 && statusCode <= 299) || statusCode == 304; }
    void Done() {}

private:
    std::optional<std::string> data_;
    mutable std::optional<std::string> m_UTF8;
    int control = 0;
    int statusCode = 0;
    std::optional<std::string> error;
};

}  // namespace cove::net
