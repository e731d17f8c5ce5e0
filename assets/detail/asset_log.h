#pragma once
// The leveled log lines of the assets subsystem, in one place so that the
// subsystem's messages all reach the logger the same way.
#include <string_view>

namespace cove::assets_log {

void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);

}  // namespace cove::assets_log
