#pragma once
// The record step of a package's boot for cove-lua --package: with the
// package installed as the app package (build settings, built-in resources),
// the package record is decrypted with the record key and its keys
// installed, so that a game's scripts run against its real keys and tables.
// No scene is loaded and nothing is downloaded.
namespace cove::tools {

// The secret holding the record key; a package's first scene names the same.
inline constexpr const char* kRecordKeySecret = "record_key";

// Loads the record with the key from the secret, or else from the
// development key file. False, with a line on stderr, when there is no key.
bool LoadPackageRecord();

}  // namespace cove::tools
