#include "assets/detail/asset_log.h"

#include "core/console.h"

namespace cove::assets_log {

void Info(std::string_view message) { Console::Log(message); }
void Warning(std::string_view message) { Console::Warning(message); }
void Error(std::string_view message) { Console::Error(message); }

}  // namespace cove::assets_log
