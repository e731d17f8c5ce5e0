#pragma once
// A small game project in a temporary folder, its secrets, and the outside
// tools (python3's zipfile, the openssl command) the suites check the
// packer's output with, so that the runtime's own readers are not the only
// judges of what the packer writes.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tools/cove_pack/content_build.h"
#include "tools/cove_pack/pack_secrets.h"

namespace cove::test {

struct CommandResult {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};
// Runs a shell command line (its arguments quoted by the caller).
CommandResult RunCommand(const std::string& command);
// The argument in single quotes for the shell.
std::string Quote(const std::string& text);

// What python3's zipfile sees: each entry's name, date and method, in order;
// the entries are extracted below `into`. Fails the test on a bad archive.
struct ZipView {
    std::vector<std::string> names;
    std::vector<std::string> dates;  // "1980-1-1 0:0:0"
};
ZipView PythonUnzip(const std::filesystem::path& zip, const std::filesystem::path& into);

// The openssl command's AES-ECB decryption: `base64` for the record cipher's
// text form, `noPadding` for the config cipher's zero padding.
std::string OpensslDecryptEcb(const std::filesystem::path& file, const std::string& key, bool base64,
                              bool noPadding);
std::string OpensslMd5(const std::filesystem::path& file);

// XXTEA decryption written from the published algorithm, for the script files.
std::string ReferenceXxteaDecrypt(const std::string& data, const std::string& sign, const std::string& key);

class PackProject {
public:
    PackProject();

    std::filesystem::path project() const { return dir_ / "project"; }
    std::filesystem::path out() const { return dir_ / "out"; }
    std::filesystem::path secretsFile() const { return dir_ / "keys.json"; }
    const pack::PackSecrets& secrets() const { return secrets_; }
    const TempDir& dir() const { return dir_; }

    // A file below the project.
    void Write(const std::string& rel, const std::string& content);
    void Remove(const std::string& rel);
    // cove.json with the given versions and two groups' worth of defaults.
    void WriteProjectFile(const std::string& resVersion = "1", const std::string& groups = R"(["0"])");
    // Scripts, tables, one bundle and a resource.
    void WriteSources();

    pack::BuildResult Build(std::vector<std::string> addresses = {});

    std::filesystem::path ContentHotData(const std::string& group = "0") const;
    std::filesystem::path PackageHotData() const;

private:
    TempDir dir_;
    pack::PackSecrets secrets_;
};

// Every file below `root` with its bytes, the cache state left out (it
// holds stats and clock readings, which differ from folder to folder).
std::map<std::string, std::string> OutputSnapshot(const std::filesystem::path& root);
// The paths whose bytes differ between two snapshots, or that only one has.
std::vector<std::string> SnapshotDifferences(const std::map<std::string, std::string>& a,
                                             const std::map<std::string, std::string>& b);

}  // namespace cove::test
