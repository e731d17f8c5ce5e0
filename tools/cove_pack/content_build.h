#pragma once
// `cove-pack build`: a game project (pack_project.h) and its secrets turned
// into the app package, the content-server tree and what the dev server needs:
//
//   DIR/package/    build_settings.json, Resources/ (base package, the
//                   project's resources, "Config/record_list.bytes"),
//                   StreamingAssets/HotData/<platform>/ (LuaScripts.zip,
//                   Config.zip, the bundles, vapp/vres/vcom.bytes)
//   DIR/content/    <app version>/record_list.bytes, test_inf.bytes and
//                   <app version>/<group>/<platform>/ with the version files
//                   and every hot-updatable file
//   DIR/servers/    servers.json, secrets.json (0600), config_files.json and
//                   config/<folder>/<file>
//   DIR/.cache/     what the next build needs to redo only what changed
//
// Every source is checked before anything is written: a Lua syntax error or
// a bad table stops the build with the output as it was. Outputs are written
// only when their bytes change, and the same sources and keys give the same
// bytes (fixed archive dates and order, ciphers without random parts).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace cove::pack {

// Progress of one stage: `done` of `total` items ("scripts", "tables", ...).
using ProgressFn = std::function<void(std::string_view stage, size_t done, size_t total)>;

struct BuildOptions {
    std::filesystem::path project;
    std::filesystem::path secretsFile;
    std::filesystem::path out;
    std::string environment = "dev";
    std::vector<std::string> addresses;  // "NAME=URL" overrides
    std::filesystem::path basePackage;   // copied into the package first; empty: none
    std::string resVersion;              // non-empty: replaces the project's "res_version"
    // Tables from outside the project (JSON files), built as if they lay in
    // config/comm/ (`cove run` adds the dev servers' addresses so).
    std::vector<std::filesystem::path> extraTables;
    ProgressFn progress;  // called on the thread that called BuildProject
    // Threads for listing, stat calls, checking and packing: 0 one per core,
    // 1 all on the calling thread. The output is the same either way.
    size_t threads = 0;
};

struct BuildSummary {
    size_t scripts = 0, tables = 0, bundles = 0, resources = 0;
    size_t changedSources = 0;  // scripts and tables whose content changed since the last build
    uint64_t bytesWritten = 0;
};

struct BuildResult {
    bool ok = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> written;  // output files rewritten, relative to DIR, sorted
    std::vector<std::string> removed;  // output files deleted because their source is gone
    std::vector<std::string> changed;  // scripts and tables packed anew, relative to the project
    BuildSummary summary;
};

BuildResult BuildProject(const BuildOptions& options);

// The first scene written when neither the base package nor the project has
// one: the shared curves, the node "Entity" the shell builds its UI under,
// and the boot component. The record key comes from
// the development key endpoint when there is one, otherwise from the host's
// secret "record_key". `extraNodes`: more root nodes (JSON objects).
std::string DefaultBootScene(int urlId, bool keyFromEndpoint, const std::string& extraNodes = "");

// Syntax check of one Lua source; the error names `fileName` and the line.
bool CheckLuaSyntax(std::string_view source, const std::string& fileName, std::string& error);
// Checks a table: a JSON array of objects, each with an "id" that no earlier
// row has. The error names `fileName` and the line or row.
bool CheckTable(std::string_view json, const std::string& fileName, std::string& error);
// Checks a table against the JSON Schema (text `schema`, from `schemaName`)
// kept beside it; the error names `fileName`, the row, the pointer inside
// the row and the rule (the schema keyword and where it is in the schema).
bool CheckTableSchema(std::string_view json, std::string_view schema, const std::string& fileName,
                      const std::string& schemaName, std::string& error);

}  // namespace cove::pack
