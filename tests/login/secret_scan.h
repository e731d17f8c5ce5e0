#pragma once
// Every console line written while a login test executable runs (LogMan
// entries reach the console too) is kept, and at the end of the run none of
// the credential values the tests registered may appear in any of them.
#include <string>

namespace cove::test {

// A password, token or sign value that must never be logged.
void RegisterSecret(const std::string& value);
// The lines so far that contain a registered secret.
std::string LinesWithSecrets();

}  // namespace cove::test
