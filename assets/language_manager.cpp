#include "assets/language_manager.h"

namespace cove {

std::string LanguageManager::GetLang(int id) const { return {}; }

}  // namespace cove
