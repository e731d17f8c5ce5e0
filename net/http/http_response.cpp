#include "net/http/http_response.h"

#include "base/utf8.h"

namespace cove::net {

HTTPResponse::HTTPResponse(int statusCode, std::string data, int control)
    : data_(std::move(data)), control(control), statusCode(statusCode) {}

HTTPResponse HTTPResponse::Failure(std::string error, int control) {
    HTTPResponse response;
    response.statusCode = ERR_EXCEPTION;
    response.error = std::move(error);
    response.control = control;
    return response;
}

const std::string& HTTPResponse::GetUTF8() const {
    if (!m_UTF8) m_UTF8 = data_ ? utf8::Sanitize(*data_) : std::string();
    return *m_UTF8;
}

}  // namespace cove::net
