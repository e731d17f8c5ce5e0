#pragma once
// One report waiting for the main thread: the request, its report and the
// request's callback as it was when the report was queued.
#include <memory>

#include "net/http/http_request.h"
#include "net/http/http_response.h"

namespace cove::net {

class HttpQueueData {
public:
    HttpQueueData(std::shared_ptr<HTTPRequest> request, std::shared_ptr<HTTPResponse> response,
                  HTTPRequest::Callback callback)
        : Request(std::move(request)), Response(std::move(response)), CallBack(std::move(callback)) {}

    void run() {
        if (CallBack) CallBack(*Request, *Response);
    }

    std::shared_ptr<HTTPRequest> Request;
    std::shared_ptr<HTTPResponse> Response;
    HTTPRequest::Callback CallBack;
};

}  // namespace cove::net
