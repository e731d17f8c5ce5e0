#pragma once
// Where the TCP layer's lines go. Connection problems are engine console
// lines; routing them elsewhere is a change in this one place.
#include <string_view>

#include "base/console.h"

namespace cove::net::detail {

inline void TcpLog(std::string_view message) {
    Console::Log(message);
}
inline void TcpWarning(std::string_view message) {
    Console::Warning(message);
}

}  // namespace cove::net::detail
