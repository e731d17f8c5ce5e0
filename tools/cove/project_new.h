#pragma once
// `cove new DIR`: a game project that builds and runs with no error line,
// copied from the template (share/cove/template beside the program).
#include <filesystem>
#include <string>

namespace cove::tools {

// The package id made from a folder name: "com.example." + its letters and
// digits, lower case ("My Game" -> "com.example.mygame").
std::string PackageIdFor(const std::string& folderName);

// Writes the template into `dir`, which must not exist or be empty.
// "{{name}}" and "{{package}}" in the template's text files become the
// folder's name and PackageIdFor of it.
bool CreateProject(const std::filesystem::path& dir, std::string& error);

}  // namespace cove::tools
