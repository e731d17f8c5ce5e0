#pragma once
// The accept and read side of the dev server's HTTP servers, around
// cpp-httplib's request processing. The library as Debian builds it gives
// each connection a worker thread for its whole life, waits for a client's
// headers without any deadline (a read timeout per byte only) and sets no
// TCP_NODELAY, so a kept-alive connection pays the delayed-ACK wait on every
// request. Here every connection waits in one epoll set; a worker takes a
// connection only when bytes have arrived, reads what is there and, once a
// whole header block is in, runs the library on it for that request, then
// puts the connection back. An idle kept-alive connection, or a client that
// sends its headers a byte at a time, costs a descriptor, not a thread; a
// client that does not finish its headers in time is dropped.
//
// Threads: Start() runs an accept thread (which also drops the connections
// whose time is up) and `threads` workers; Stop() ends them all and closes
// every connection. Handlers run on the workers.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "tools/cove_devserver/http_lib.h"

namespace cove::devserver {

struct ListenerOptions {
    int threads = 32;       // workers: requests served at the same time
    int headerSeconds = 5;  // a request's header block must arrive within this
    int idleSeconds = 30;   // a kept-alive connection may wait this long for its next request
    int ioSeconds = 10;     // longest wait for any progress reading a body or writing a reply
    size_t maxHeaderBytes = 64 * 1024;
};

// cpp-httplib's server with its per-request processing opened to the
// listener (the member is protected, hence the subclass).
class ListenServer : public httplib::Server {
public:
    // One request read from `stream` and answered on it; false when the
    // connection must close. `connectionClosed` is set when the client asked
    // for that ("Connection: close", HTTP/1.0).
    bool ProcessOne(httplib::Stream& stream, bool closeAfter, bool& connectionClosed,
                    const std::function<void(httplib::Request&)>& setup);
    // The library stops streaming replies once this is -1.
    void MarkServing(int fd) { svr_sock_ = fd; }
};

class HttpListener {
public:
    HttpListener(ListenServer& server, ListenerOptions options);
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Binds host:port (0: a free port) and starts serving; the bound port.
    bool Start(const std::string& host, int port, int* boundPort, std::string* error);
    // Closes the listener and every connection; returns once every thread has ended.
    void Stop();

    struct Connection;

private:
    void AcceptLoop();
    std::unique_ptr<Connection> Accept();
    void Sweep();
    void WorkerLoop();
    bool Handle(Connection& connection);
    bool Serve(Connection& connection);
    void Arm(int fd, int op);
    void Wake();

    ListenServer& server_;
    ListenerOptions options_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    int epollFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::unordered_map<int, std::unique_ptr<Connection>> connections_;  // every open connection
};

}  // namespace cove::devserver
