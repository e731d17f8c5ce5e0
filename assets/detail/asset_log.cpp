#include "assets/detail/asset_log.h"

#include <string>

#include "core/log_man.h"

namespace cove::assets_log {

void Info(std::string_view message, std::source_location caller) {
    LogMan::Info(std::string(message), LogMan::ShowStack, caller);
}
void Warning(std::string_view message, std::source_location caller) {
    LogMan::Warning(std::string(message), LogMan::ShowStack, caller);
}
void Error(std::string_view message, std::source_location caller) {
    LogMan::Error(std::string(message), LogMan::ShowStack, caller);
}

}  // namespace cove::assets_log
