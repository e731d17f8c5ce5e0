#pragma once
// The package record and run settings. This package's section of the
// decrypted record is kept as a JSON node whose members the rest of the
// runtime reads by name.
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace cove {

class VersionConfig {
public:
    // The section's member `key`; none when there is no section or no such
    // member. The node stays valid until the section is replaced.
    static const rapidjson::Value* GetJson(std::string_view key);
    // Replaces the section with the JSON object text (what loading the
    // record keeps). False, leaving the section as it was, when the text is
    // not a JSON object.
    static bool SetSection(std::string_view json);
    // Drops the section, as before any load.
    static void ClearSection();

private:
    static rapidjson::Document& s_Info();
};

}  // namespace cove
