#pragma once
// Localised texts by integer id.
#include <string>

#include "core/singleton.h"

namespace cove {

class LanguageManager : public Singleton<LanguageManager> {
public:
    // The text of `id` in the current language; empty when there is none.
    std::string GetLang(int id) const;
};

}  // namespace cove
