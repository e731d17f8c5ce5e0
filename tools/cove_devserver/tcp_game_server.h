#pragma once
// The TCP game server: framed connections (2-byte little-endian total
// length, 2-byte little-endian protocol id, payload) served by one poll
// thread. Protocols (payloads are UTF-8 text):
//   1   heartbeat     reply 1 with the server's Unix time in milliseconds
//   2   echo          reply 2 with the same payload
//   10  room join     payload = room name (1-64 bytes); reply 10 "room|members|your id";
//                     the other members get 14 "join|id"
//   11  room leave    reply 11 "room"; the other members get 14 "leave|id"
//   12  room say      every member, the sender too, gets 13 "id|text"
//   255 error         sent by the server: what was wrong with the last frame
// A frame longer than the frame limit, a length field below 4, a send
// buffer over its limit (a reader that does not keep up) or no frame for
// the idle time closes the connection.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "tools/cove_devserver/dev_build.h"
#include "tools/cove_devserver/http_service.h"

namespace cove::devserver {

enum TcpProto : uint16_t {
    kProtoHeartbeat = 1,
    kProtoEcho = 2,
    kProtoRoomJoin = 10,
    kProtoRoomLeave = 11,
    kProtoRoomSay = 12,
    kProtoRoomMessage = 13,
    kProtoRoomEvent = 14,
    kProtoError = 255,
};

struct TcpOptions {
    size_t maxFrame = 65535;
    size_t maxSendBuffer = 1u << 20;
    int idleSeconds = 120;
    size_t maxConnections = 1024;
};

class TcpGameServer {
public:
    TcpGameServer(ServiceContext& context, TcpOptions options);
    ~TcpGameServer();
    TcpGameServer(const TcpGameServer&) = delete;
    TcpGameServer& operator=(const TcpGameServer&) = delete;

    bool Start(const Endpoint& endpoint, std::string* error);
    void Stop();
    // "host:port" once started.
    std::string Address() const;
    int Port() const { return port_; }
    size_t Connections() const { return connections_.load(); }

private:
    struct Conn;
    void Run();
    void Accept();
    void Read(Conn& c);
    void Write(Conn& c, int64_t nowMs);
    void OnFrame(Conn& c, uint16_t proto, std::string_view payload, int64_t nowMs);
    void Queue(Conn& c, uint16_t proto, std::string_view payload);
    void LeaveRoom(Conn& c);
    void Close(int fd, const char* why);

    ServiceContext& context_;
    TcpOptions options_;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::string host_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> connections_{0};

    // Poll thread only.
    std::map<int, std::unique_ptr<Conn>> conns_;
    std::map<std::string, std::set<int>> rooms_;
    int64_t nextId_ = 1;
    // Frames queued for a connection are tagged with the fault of the frame
    // that caused them, if any.
    std::optional<FaultRule> currentFault_;
};

}  // namespace cove::devserver
