#pragma once
// The leveled log lines of the assets subsystem. They go to LogMan with the
// caller's position, so an entry names the operation that wrote it.
#include <source_location>
#include <string_view>

namespace cove::assets_log {

void Info(std::string_view message, std::source_location caller = std::source_location::current());
void Warning(std::string_view message, std::source_location caller = std::source_location::current());
void Error(std::string_view message, std::source_location caller = std::source_location::current());

}  // namespace cove::assets_log
