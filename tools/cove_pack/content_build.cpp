#include "tools/cove_pack/content_build.h"

#include <lauxlib.h>
#include <lua.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "assets/data_config.h"
#include "base/text_util.h"
#include "bridge/json_text.h"
#include "files/package_files.h"
#include "core/kv_text_tool.h"
#include "core/md5_tools.h"
#include "engine/scene_loader.h"
#include "engine/sorting_layers.h"
#include "tools/cove_pack/build_cache.h"
#include "tools/cove_pack/bundle_packer.h"
#include "tools/cove_pack/content_ciphers.h"
#include "tools/cove_pack/file_walk.h"
#include "tools/cove_pack/output_tree.h"
#include "tools/cove_pack/pack_files.h"
#include "tools/cove_pack/pack_project.h"
#include "tools/cove_pack/pack_secrets.h"
#include "tools/cove_pack/parallel_work.h"
#include "tools/cove_pack/template_check.h"
#include "tools/cove_pack/zip_writer.h"

namespace cove::pack {
namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptsZip = package::kScriptArchive;
constexpr const char* kConfigZip = "Config.zip";
const std::string kSchemaSuffix = ".schema.json";

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

enum class SourceKind { Script, Table };

using LuaStatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

// One script or table: where it comes from, where it goes, and what the last
// build made of it.
struct Source {
    SourceKind kind = SourceKind::Script;
    std::string rel;    // below the project: "scripts/ui/login.lua"
    fs::path file;      // tables from outside the project; empty: the project's rel
    std::string entry;  // below the hot-data folder: "LuaScripts/ui/login.lua.bytes"
    FileStat stat;
    bool statted = false;  // a regular file was found
    std::string srcDigest, outDigest;
    uint32_t crc = 0;
    std::optional<std::string> out;  // the packed bytes, when made in this build
    std::unique_ptr<ZipEntry> zip;   // their archive entry, made beside them
    std::string schemaRel;           // tables: "config/comm/item.schema.json" when there is one
    FileStat schemaStat;
    CachedSource* cached = nullptr;        // the last build's record, when it stands
    bool outputsExist = false;             // every group's content file is as the last build left it
    bool trusted = false;                  // unchanged by its stat: not read at all
    bool sameContent = false;              // read, and its bytes are as the last build packed them
    bool schemaPassed = false;
    std::string error, schemaError;        // found by the worker, reported in source order
};

std::string StripBom(std::string text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

int LineOfOffset(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(
                   std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

// Why a hot-updatable path cannot be listed or fetched, or empty. The list
// is key-value text ("path = digest": a "=" or a line break would split the
// entry, white space at its ends is trimmed away) and the file's URL is the
// folder's URL + "/" + path, so "?", "#" and "%" would change what is asked
// for; a backslash is refused by the downloader.
std::string HotDataPathProblem(const std::string& path) {
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7F) return "a control character";
        if (c == '=' || c == '?' || c == '#' || c == '%' || c == '\\')
            return std::string("the character \"") + static_cast<char>(c) + "\"";
    }
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        const std::string segment = path.substr(start, slash - start);
        if (!segment.empty() && (std::isspace(static_cast<unsigned char>(segment.front())) ||
                                 std::isspace(static_cast<unsigned char>(segment.back()))))
            return "white space at the start or end of a name";
        if (slash == std::string::npos) return {};
        start = slash + 1;
    }
}

std::string PrettyJson(const std::function<void(rapidjson::PrettyWriter<rapidjson::StringBuffer>&)>& fill) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent(' ', 2);
    fill(w);
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

class ProjectBuilder {
public:
    explicit ProjectBuilder(const BuildOptions& options)
        : options_(options), tree_(options.out, options.threads) {}

    BuildResult Run() {
        if (RefuseLinks() && Prepare() && CollectSources() && PackSources() && PackBundleSources()) Write();
        result_.ok = result_.errors.empty();
        return std::move(result_);
    }

private:
    void Fail(std::string message) { result_.errors.push_back(std::move(message)); }
    bool Refuse(std::string message) {
        Fail(std::move(message));
        return false;
    }
    void Progress(std::string_view stage, size_t done, size_t total) {
        if (options_.progress) options_.progress(stage, done, total);
    }

    std::string ContentBase(const std::string& group) const {
        return "content/" + project_.appVersion + "/" + group + "/" + project_.platform;
    }
    std::string PackageHotData() const { return "package/StreamingAssets/HotData/" + project_.platform; }

    // ---- inputs -------------------------------------------------------------

    bool Prepare() {
        std::string error;
        auto project = LoadProject(options_.project, error);
        if (!project) return Refuse(error);
        project_ = std::move(*project);
        if (!options_.resVersion.empty()) {
            if (!IsResourceVersion(options_.resVersion))
                return Refuse("the resource version \"" + options_.resVersion + "\" is not an integer or three or more "
                              "integers joined by \".\"");
            project_.resVersion = options_.resVersion;
        }
        auto env = project_.environments.find(options_.environment);
        if (env == project_.environments.end()) {
            std::string known;
            for (const auto& [name, e] : project_.environments) known += (known.empty() ? "" : ", ") + name;
            return Refuse("cove.json has no environment \"" + options_.environment + "\" (it has " + known +
                          ")");
        }
        env_ = env->second;
        if (!ApplyAddressOverrides(env_, options_.addresses, error)) return Refuse(error);
        auto secrets = ReadSecretsFile(options_.secretsFile, error);
        if (!secrets) return Refuse(error);
        secrets_ = std::move(*secrets);
        for (const auto& [selector, endpoints] : env_.serverInfo)
            for (const auto& [id, info] : endpoints)
                if (!secrets_.server_info.contains(selector) || !secrets_.server_info[selector].contains(id))
                    return Refuse("the secrets file has no secrets for server " + selector + " endpoint " +
                                  id + " (cove-pack keys --selectors makes them)");
        return CheckOutputFolder();
    }

    // A link would let the build read from, or write to, outside the folders
    // it was given: none is followed, every one is refused before anything
    // is read or written. The listings taken here are all the build reads of
    // the project's and the base package's folders, and the output folder is
    // checked against the last build's records (output_tree.h).
    bool RefuseLinks() {
        sourcesCheckedAt_ = FileClockNow();
        project_tree_ = ListTree(options_.project, options_.threads);
        std::vector<std::string> errors;
        for (const auto& link : project_tree_.links) errors.push_back(LinkErrorLine(options_.project, link));
        if (!options_.basePackage.empty()) {
            base_tree_ = ListTree(options_.basePackage, options_.threads);
            for (const auto& link : base_tree_.links) errors.push_back(LinkErrorLine(options_.basePackage, link));
        }
        SettleRecentFiles();
        if (auto bytes = ReadFileBytes(options_.out / kCacheState)) {
            cacheBytes_ = std::move(*bytes);
            cache_ = ParseCache(cacheBytes_);
        }
        tree_.Inspect(cache_);
        for (const auto& e : tree_.linkErrors()) errors.push_back(e);
        for (auto& e : errors) Fail(std::move(e));
        return errors.empty();
    }

    // A file stamped within the clock tick the listing began in could be
    // changed again in that tick without its stat showing it, so the next
    // build could not trust its stat. Such files are few (just saved): the
    // build waits for the tick to pass and takes their stat again, so that
    // the clock reading it keeps vouches for every stat it lists (they are
    // read in this build anyway). A time far ahead of the clock is left as
    // it is: that file is read again by every build.
    void SettleRecentFiles() {
        std::vector<std::pair<fs::path, FileStat*>> recent;
        int64_t newest = 0;
        auto collect = [&](const fs::path& root, TreeListing& tree) {
            for (auto& [rel, stat] : tree.files)
                if (stat.mtime >= sourcesCheckedAt_) {
                    recent.emplace_back(root / rel, &stat);
                    newest = std::max(newest, stat.mtime);
                }
        };
        collect(options_.project, project_tree_);
        collect(options_.basePackage, base_tree_);
        constexpr int64_t kMostWait = 50'000'000;  // ns
        if (recent.empty() || newest > sourcesCheckedAt_ + kMostWait) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::nanoseconds(kMostWait);
        while (FileClockNow() <= newest && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        const int64_t settledAt = FileClockNow();
        if (settledAt <= newest) return;
        for (auto& [path, stat] : recent)
            if (auto now = StatRegular(AT_FDCWD, path.c_str())) *stat = *now;
        sourcesCheckedAt_ = settledAt;
    }

    // A build writes only into an empty folder or into its own earlier output.
    bool CheckOutputFolder() {
        std::error_code ec;
        const fs::path out = options_.out;
        if (fs::exists(out, ec) && !fs::is_directory(out, ec))
            return Refuse("the output " + out.string() + " is not a folder");
        if (fs::is_directory(out, ec) && !fs::is_empty(out, ec) && !fs::is_directory(out / kCacheDir, ec))
            return Fail("the output folder " + out.string() +
                        " holds files that no build wrote; give an empty or new folder"),
                   false;
        const fs::path project = fs::weakly_canonical(options_.project, ec);
        const fs::path target = fs::weakly_canonical(out, ec);
        auto inside = [](const fs::path& a, const fs::path& b) {
            auto rel = a.lexically_relative(b);
            return !rel.empty() && *rel.begin() != "..";
        };
        if (inside(target, project) || inside(project, target))
            return Refuse("the output folder must lie outside the project");
        if (inside(fs::weakly_canonical(options_.secretsFile, ec), project))
            return Refuse("the secrets file must lie outside the project, which gets shared and copied");
        return true;
    }

    std::string Fingerprint() const {
        return MD5Tools::MD5Bytes("cove-pack cache\n" + secrets_.xxtea_sign + "\n" + secrets_.xxtea_key +
                                  "\n" + secrets_.aes_key);
    }

    // The listed files below `prefix` ("scripts/"), in path order.
    std::span<const StatEntry> FilesUnder(const std::string& prefix) const {
        const auto& files = project_tree_.files;
        auto first = std::lower_bound(files.begin(), files.end(), prefix,
                                      [](const StatEntry& e, const std::string& p) { return e.first < p; });
        auto last = first;
        while (last != files.end() && last->first.starts_with(prefix)) ++last;
        return {first, last};
    }

    bool CollectSources() {
        // The runtime may meet them on a file system that ignores case. The
        // listing flags a clash among the entries of any folder; only then
        // are the names compared in full.
        if (project_tree_.caseClash &&
            (!RefuseCaseCollisions("scripts/") || !RefuseCaseCollisions("config/") ||
             !RefuseCaseCollisions("resources/")))
            return false;
        // Scripts are many: each one's source is made side by side, then
        // taken in path order with its warning or error.
        // (In place: the sources of a large project are many megabytes.)
        const std::span<const StatEntry> scriptFiles = FilesUnder("scripts/");
        const std::span<const StatEntry> configFiles = FilesUnder("config/");
        sources_.reserve(scriptFiles.size() + configFiles.size() + options_.extraTables.size());
        sources_.resize(scriptFiles.size());
        std::vector<Outcome> outcomes(scriptFiles.size());
        ParallelFor(scriptFiles.size(), 1024, options_.threads, [&](size_t, size_t i) {
            const auto& [path, stat] = scriptFiles[i];
            Outcome& o = outcomes[i];
            const std::string rel = path.substr(8);
            if (!rel.ends_with(".lua")) {
                o.warning = "skipped (not a .lua file): scripts/" + rel;
                return;
            }
            std::string module = rel.substr(0, rel.size() - 4);
            if (module.find('.') != std::string::npos) {
                o.error = "scripts/" + rel + ": a module path cannot hold \".\" (require turns it into a folder)";
                return;
            }
            o.made = MakeSource(sources_[i], o, SourceKind::Script, path, {}, package::ScriptEntry(module), &stat);
        });
        size_t kept = 0;
        for (size_t i = 0; i < outcomes.size(); ++i) {
            Note(outcomes[i]);
            if (!outcomes[i].made) continue;
            if (kept != i) sources_[kept] = std::move(sources_[i]);
            ++kept;
        }
        sources_.resize(kept);
        std::map<std::string, std::map<std::string, std::string>> namesByRoot;  // folder -> file name -> rel
        std::unordered_map<std::string_view, const FileStat*> files;  // below config/
        files.reserve(configFiles.size());
        for (const auto& [path, stat] : configFiles) files.emplace(std::string_view(path).substr(7), &stat);
        for (const auto& [path, stat] : configFiles) {
            const std::string rel = path.substr(7);
            if (rel.ends_with(kSchemaSuffix)) {  // the rules of the table beside it
                const std::string table = rel.substr(0, rel.size() - kSchemaSuffix.size()) + ".json";
                if (!files.contains(table))
                    result_.warnings.push_back("config/" + rel + " checks nothing: there is no config/" + table);
                continue;
            }
            if (!rel.ends_with(".json")) {
                result_.warnings.push_back("skipped (not a .json table): config/" + rel);
                continue;
            }
            auto slash = rel.find('/');
            if (slash == std::string::npos) {
                Fail("config/" + rel + ": a table belongs in a folder (\"comm\", \"s1\", ...)");
                continue;
            }
            const std::string stem = rel.substr(0, rel.size() - 5);
            if (rel.substr(0, rel.rfind('/')).find('|') != std::string::npos) {
                Fail("config/" + rel +
                     ": a table folder cannot hold \"|\" (the per-file listing joins folders with it)");
                continue;
            }
            const std::string fileName = stem.substr(stem.rfind('/') + 1) + ".bytes";
            auto& names = namesByRoot[rel.substr(0, slash)];
            if (auto [it, fresh] = names.emplace(fileName, rel); !fresh)
                result_.warnings.push_back("config/" + rel + " and config/" + it->second +
                                           " share the name " + fileName +
                                           "; the runtime's table map keeps only one");
            if (!AddSource(SourceKind::Table, path, {}, "Config/" + stem + ".bytes", &stat)) continue;
            if (auto schema = files.find(stem + kSchemaSuffix); schema != files.end()) {
                sources_.back().schemaRel = "config/" + stem + kSchemaSuffix;
                sources_.back().schemaStat = *schema->second;
            }
        }
        for (const fs::path& extra : options_.extraTables) {
            const std::string fileName = extra.stem().string() + ".bytes";
            if (auto it = namesByRoot["comm"].find(fileName); it != namesByRoot["comm"].end()) {
                Fail(extra.string() + ": the project has a table of this name already (config/" + it->second + ")");
                continue;
            }
            auto stat = StatRegular(AT_FDCWD, extra.c_str());
            AddSource(SourceKind::Table, extra.string(), extra, "Config/comm/" + fileName, stat ? &*stat : nullptr);
        }
        return result_.errors.empty();
    }

    bool RefuseCaseCollisions(const std::string& prefix) {
        std::vector<std::string> rels;
        for (const auto& [path, stat] : FilesUnder(prefix)) rels.push_back(path.substr(prefix.size()));
        std::vector<std::string> errors = CaseCollisions(rels, prefix);
        for (auto& e : errors) Fail(std::move(e));
        return errors.empty();
    }

    // What making a source said (a warning, or why the file is none),
    // found without touching the builder.
    struct Outcome {
        bool made = false;
        std::string warning, error;
    };

    static bool MakeSource(Source& s, Outcome& o, SourceKind kind, std::string rel, fs::path file,
                           std::string entry, const FileStat* stat) {
        if (auto problem = HotDataPathProblem(entry); !problem.empty()) {
            o.error = rel + ": its path holds " + problem + ", which the resource list and its URL cannot carry";
            return false;
        }
        if (entry.find(' ') != std::string::npos)
            o.warning = rel + ": a space in the path: only clients that escape URLs can fetch it";
        s.kind = kind;
        s.rel = std::move(rel);
        s.file = std::move(file);
        s.entry = std::move(entry);
        if (stat) {
            s.stat = *stat;
            s.statted = true;
        }
        return true;
    }

    void Note(Outcome& o) {
        if (!o.warning.empty()) result_.warnings.push_back(std::move(o.warning));
        if (!o.error.empty()) Fail(std::move(o.error));
    }

    bool AddSource(SourceKind kind, std::string rel, fs::path file, std::string entry, const FileStat* stat) {
        Outcome o;
        Source s;
        o.made = MakeSource(s, o, kind, std::move(rel), std::move(file), std::move(entry), stat);
        Note(o);
        if (o.made) sources_.push_back(std::move(s));
        return o.made;
    }

    fs::path FileOf(const Source& s) const { return s.file.empty() ? options_.project / s.rel : s.file; }

    // Under other keys the last build's packed sources and bundles stand for
    // nothing; its records of the output folder still do.
    void DropCacheOfOtherKeys() {
        if (cache_.fingerprint == Fingerprint()) return;
        cache_.sources.clear();
        cache_.bundles.clear();
        cache_.assetsSignature.clear();
        cache_.Index();
    }

    // Reads, checks and packs every source that changed since the last
    // build, spread over the cores. A source whose stat is as the last build
    // recorded it (and whose content files are there) is not read at all.
    bool PackSources() {
        DropCacheOfOtherKeys();
        for (const auto& group : project_.groups) contentBases_.push_back(ContentBase(group) + "/");
        outputIndex_.assign(sources_.size() * contentBases_.size(), OutputTree::kNotRecorded);
        // What each source needs, decided side by side (lookups only).
        std::vector<uint8_t> needsWork(sources_.size());
        ParallelFor(sources_.size(), 1024, options_.threads, [&](size_t, size_t i) {
            Source& s = sources_[i];
            CachedSource* cached = cache_.FindSource(s.rel, i);
            s.cached = cached && cached->kind == static_cast<uint8_t>(s.kind) ? cached : nullptr;
            s.outputsExist = OutputsExist(i);
            s.trusted = s.statted && s.cached && s.outputsExist &&
                        StatStillHolds(s.cached->stat, s.stat, cache_.sourcesCheckedAt);
            s.schemaPassed = !s.schemaRel.empty() && s.trusted && SchemaStands(s);
            if (s.trusted) Reuse(s, *s.cached);
            needsWork[i] = !s.trusted || (!s.schemaRel.empty() && !s.schemaPassed);
        });
        std::vector<size_t> work;
        for (size_t i = 0; i < sources_.size(); ++i)
            if (needsWork[i]) work.push_back(i);
        std::vector<LuaStatePtr> luaStates;
        const size_t workers = WorkerCount(work.size(), 16, options_.threads);
        for (size_t w = 0; w < workers; ++w) luaStates.emplace_back(nullptr, &lua_close);
        std::atomic<size_t> done{sources_.size() - work.size()};
        size_t reported = 0;
        Progress("check and pack", done, sources_.size());
        ParallelFor(work.size(), 16, options_.threads, [&](size_t worker, size_t item) {
            if (!luaStates[worker]) luaStates[worker].reset(luaL_newstate());
            Work(sources_[work[item]], luaStates[worker].get());
            const size_t now = ++done;
            if (worker == 0 && now - reported >= 64) Progress("check and pack", reported = now, sources_.size());
        });
        if (reported != sources_.size()) Progress("check and pack", sources_.size(), sources_.size());
        // Per kind: whether the archive and the lists would hold what the
        // last build put there (the same sources, none packed anew).
        size_t cachedOfKind[2] = {0, 0}, knownOfKind[2] = {0, 0}, ofKind[2] = {0, 0};
        bool packedOfKind[2] = {false, false};
        for (const auto& [rel, c] : cache_.sources) ++cachedOfKind[c.kind & 1];
        for (auto& s : sources_) {
            if (!s.error.empty()) Fail(s.error);
            (s.kind == SourceKind::Script ? result_.summary.scripts : result_.summary.tables)++;
            const size_t kind = s.kind == SourceKind::Table;
            ++ofKind[kind];
            if (s.cached) ++knownOfKind[kind];
            if (s.out) {
                ++result_.summary.changedSources;
                result_.changed.push_back(s.rel);
                packedOfKind[kind] = true;
            }
        }
        for (size_t kind = 0; kind < 2; ++kind)
            sameMembers_[kind] =
                ofKind[kind] == knownOfKind[kind] && cachedOfKind[kind] == ofKind[kind] && !packedOfKind[kind];
        // A schema may have changed while its table did not: checked on
        // every build unless both are as when the table last passed.
        for (const auto& s : sources_)
            if (!s.schemaError.empty()) Fail(s.schemaError);
        return result_.errors.empty();
    }

    // Whether the last build's pass of the schema still stands for the table as it is.
    bool SchemaStands(const Source& s) const {
        return s.cached && s.cached->schemaRel == s.schemaRel &&
               StatStillHolds(s.cached->schemaStat, s.schemaStat, cache_.sourcesCheckedAt) &&
               (s.trusted || s.sameContent);
    }

    // One source on a worker thread: everything it touches is its own.
    void Work(Source& s, lua_State* L) {
        if (!s.statted) {
            s.error = "cannot read " + s.rel;
            return;
        }
        auto bytes = ReadFileBytes(FileOf(s));
        if (!bytes) {
            s.error = "cannot read " + s.rel;
            return;
        }
        if (!s.trusted) Pack(s, *bytes, L);
        if (s.schemaRel.empty()) return;
        if (SchemaStands(s)) {
            s.schemaPassed = true;
            return;
        }
        auto schema = ReadFileBytes(options_.project / s.schemaRel);
        if (!schema) {
            s.schemaError = "cannot read " + s.schemaRel;
            return;
        }
        s.schemaPassed = CheckTableSchema(StripBom(std::move(*bytes)), StripBom(std::move(*schema)), s.rel,
                                          s.schemaRel, s.schemaError);
    }

    void Pack(Source& s, const std::string& bytes, lua_State* L) {
        s.srcDigest = MD5Tools::MD5Bytes(bytes);
        s.sameContent = s.cached && s.cached->srcDigest == s.srcDigest;
        if (s.sameContent && s.outputsExist) return Reuse(s, *s.cached);
        std::optional<std::string> packed;
        if (s.kind == SourceKind::Script) {
            if (!CheckLua(L, bytes, s.rel, s.error)) return;
            packed = EncryptScript(bytes, secrets_.xxtea_sign, secrets_.xxtea_key);
        } else {
            std::string json = StripBom(bytes);
            if (!CheckTable(json, s.rel, s.error)) return;
            packed = EncryptTable(json, secrets_.aes_key);
        }
        if (!packed) {
            s.error = "cannot encrypt " + s.rel;
            return;
        }
        s.outDigest = MD5Tools::MD5Bytes(*packed);
        s.zip = std::make_unique<ZipEntry>(MakeZipEntry(s.entry, *packed));
        s.crc = s.zip->crc;
        s.out = std::move(packed);
    }

    // Whether every group's content file of source `i` is as the last build
    // left it; notes where the records are for the writing later.
    bool OutputsExist(size_t i) {
        std::string rel;
        bool all = true;
        for (size_t g = 0; g < contentBases_.size(); ++g) {
            rel.assign(contentBases_[g]).append(sources_[i].entry);
            const size_t at = tree_.IndexOf(rel);
            outputIndex_[i * contentBases_.size() + g] = at;
            all = all && at != OutputTree::kNotRecorded && tree_.ExistsAt(at);
        }
        return all;
    }

    // Takes the digests over from the source's own record (each record
    // belongs to one source, and nothing reads it afterwards).
    void Reuse(Source& s, CachedSource& cached) {
        s.srcDigest = std::move(cached.srcDigest);
        s.outDigest = std::move(cached.outDigest);
        s.crc = cached.crc;
    }

    static bool CheckLua(lua_State* L, std::string_view source, const std::string& rel, std::string& error) {
        const std::string chunk = "@" + rel;
        if (luaL_loadbufferx(L, source.data(), source.size(), chunk.c_str(), "t") != LUA_OK) {
            const char* message = lua_tostring(L, -1);
            error = message ? message : rel + ": cannot be loaded";
            lua_pop(L, 1);
            return false;
        }
        lua_pop(L, 1);
        return true;
    }

    // What the bundles are made of: every asset file's path, size and time,
    // the bundle key and the platform. Unchanged, the cached bundles stand.
    std::string AssetsSignature() const {
        std::string text = MD5Tools::MD5Bytes("cove-pack bundles\n" + secrets_.encrypt_key_ab) + "\n" +
                           project_.platform + "\n";
        for (const auto& [path, stat] : FilesUnder("assets/"))
            text += path.substr(7) + "\t" + std::to_string(stat.size) + "\t" + std::to_string(stat.mtime) + "\n";
        return MD5Tools::MD5Bytes(text);
    }

    bool CachedBundlesStand(const fs::path& cacheFolder) const {
        if (assetsSignature_.empty() || cache_.assetsSignature != assetsSignature_ || cache_.bundles.empty())
            return false;
        std::error_code ec;
        for (const auto& b : cache_.bundles)
            if (!fs::is_regular_file(cacheFolder / b.name, ec)) return false;
        return cache_.bundles.back().name == project_.platform;
    }

    bool PackBundleSources() {
        fs::path assets = options_.project / "assets";
        std::error_code ec;
        if (!fs::is_directory(assets, ec)) {
            bundlesAsCached_ = cache_.bundles.empty();
            return true;
        }
        BundlePackOptions bundleOptions;
        if (fs::is_directory(assets / "Assets" / "ResPackage", ec))
            bundleOptions.source = assets;
        else
            bundleOptions.assetRoot = assets;
        bundleOptions.output = options_.out / kCacheBundles;
        bundleOptions.key = secrets_.encrypt_key_ab;
        bundleOptions.platformName = project_.platform;
        bundleOptions.checkTemplate = CheckTemplateWithSceneLoader;
        bundleOptions.removeStale = true;
        Progress("bundles", 0, 1);
        assetsSignature_ = AssetsSignature();
        if (CachedBundlesStand(bundleOptions.output)) {
            bundlesAsCached_ = true;
            for (const auto& b : cache_.bundles) bundles_.push_back({b.name, b.digest, std::nullopt});
            result_.summary.bundles = bundles_.size() - 1;
            Progress("bundles", 1, 1);
            return true;
        }
        auto packed = PackBundles(bundleOptions);
        for (auto& w : packed.warnings) result_.warnings.push_back("assets: " + w);
        for (auto& e : packed.errors) Fail("assets: " + e);
        if (!packed.ok) return false;
        std::vector<std::string> names;
        for (const auto& b : packed.bundles) names.push_back(b.name);
        names.push_back(project_.platform);
        for (const auto& name : names) {
            if (auto problem = HotDataPathProblem(name); !problem.empty())
                return Refuse("assets: the bundle name " + name + " holds " + problem +
                              ", which the resource list and its URL cannot carry");
            auto bytes = ReadFileBytes(bundleOptions.output / name);
            if (!bytes) return Refuse("cannot read the packed bundle " + name);
            std::string digest = MD5Tools::MD5Bytes(*bytes);
            bundles_.push_back({name, std::move(digest), std::move(bytes)});
        }
        result_.summary.bundles = packed.bundles.size();
        bundlesAsCached_ = bundles_.size() == cache_.bundles.size() &&
                           std::equal(bundles_.begin(), bundles_.end(), cache_.bundles.begin(),
                                      [](const BuiltBundle& a, const BuiltBundle& b) {
                                          return a.name == b.name && a.digest == b.digest;
                                      });
        Progress("bundles", 1, 1);
        return true;
    }

    // A bundle taken over from the cache is copied only where it is missing.
    void PutBundle(const std::string& rel, const BuiltBundle& b) {
        if (b.bytes) return tree_.PutView(rel, *b.bytes);
        if (tree_.Exists(rel)) return tree_.Keep(rel);
        auto bytes = ReadFileBytes(options_.out / kCacheBundles / b.name);
        if (!bytes) return Fail("cannot read the cached bundle " + b.name + "; remove the output's .cache");
        tree_.Put(rel, std::move(*bytes));
    }

    CacheState NextCache() {
        CacheState next;
        next.fingerprint = Fingerprint();
        next.sourcesCheckedAt = sourcesCheckedAt_;
        // The last use of the sources: their texts move into the state.
        next.sources.reserve(sources_.size());
        for (auto& s : sources_)
            next.sources.emplace_back(std::move(s.rel),
                                      CachedSource{static_cast<uint8_t>(s.kind), s.stat, std::move(s.srcDigest),
                                                   std::move(s.outDigest), s.crc,
                                                   s.schemaPassed ? std::move(s.schemaRel) : std::string(),
                                                   s.schemaStat});
        next.assetsSignature = assetsSignature_;
        std::vector<std::string> bundleFiles;
        for (const auto& b : bundles_) {
            next.bundles.push_back({b.name, b.digest, std::nullopt});
            bundleFiles.push_back(std::string(kCacheBundles) + "/" + b.name);
        }
        tree_.Record(next, bundleFiles);
        return next;
    }

    // The state for the next build, written only when it says more than the
    // one there (the clock readings alone do not count: older ones are safer).
    // Whether the state the last build left says all there is to say of
    // this one. Keeping a state that says less is always safe (the next
    // build then checks more), so this only has to be right when it says yes.
    bool StateStands() const {
        if (cacheBytes_.empty() || !tree_.AsRecorded() || cache_.fingerprint != Fingerprint() ||
            sources_.size() != cache_.sources.size() || !bundlesAsCached_ ||
            assetsSignature_ != cache_.assetsSignature)
            return false;
        for (size_t i = 0; i < sources_.size(); ++i) {
            const Source& s = sources_[i];
            if (!s.trusted || s.cached != &cache_.sources[i].second || s.cached->schemaRel != (s.schemaPassed ? s.schemaRel : ""))
                return false;
        }
        return true;
    }

    void WriteCache() {
        if (StateStands()) return;
        const std::string bytes = CacheBytes(NextCache());
        if (SameCacheContent(bytes, cacheBytes_)) return;
        std::string error;
        if (!WriteFileBytes(options_.out / kCacheState, bytes, error)) return Fail(error);
        tree_.NoteWritten(kCacheState, bytes.size());
    }

    // ---- outputs ------------------------------------------------------------

    void Write() {
        // The shipped archives are written beside the content tree.
        ArchiveJob scripts, tables;
        scripts.rel = PackageHotData() + "/" + kScriptsZip;
        tables.rel = PackageHotData() + "/" + kConfigZip;
        CheckArchive(scripts, SourceKind::Script);
        CheckArchive(tables, SourceKind::Table);
        std::thread archives([&] {
            WriteArchiveFile(scripts, SourceKind::Script);
            WriteArchiveFile(tables, SourceKind::Table);
        });
        Progress("content", 0, project_.groups.size());
        for (size_t i = 0; i < project_.groups.size(); ++i) {
            WriteHotData(ContentBase(project_.groups[i]), i);
            Progress("content", i + 1, project_.groups.size());
        }
        const std::string record = RecordText();
        tree_.Put("content/" + project_.appVersion + std::string(package::kRecordFilePath), record);
        tree_.Put("content/" + project_.appVersion + std::string(package::kRunSettingsFilePath), RunSettingsText());
        tree_.Sweep("content/" + project_.appVersion);

        Progress("package", 0, 1);
        WriteHotData(PackageHotData(), std::nullopt);
        WritePackageResources(record);
        tree_.Put("package/build_settings.json", BuildSettingsJson());
        WriteSortingLayers();
        tree_.Sweep("package");
        Progress("package", 1, 1);

        WriteServers();
        tree_.Sweep("servers");
        tree_.Flush();
        archives.join();
        FinishArchive(scripts);
        FinishArchive(tables);

        if (tree_.errors().empty()) WriteCache();
        for (auto& e : tree_.errors()) Fail(e);
        result_.written = tree_.written();
        result_.removed = tree_.removed();
        result_.summary.bytesWritten = tree_.bytes();
    }

    // The project's sorting layers go into the package as they are, once they read as a table.
    void WriteSortingLayers() {
        const fs::path file = options_.project / "sorting_layers.json";
        std::error_code ec;
        if (!fs::exists(file, ec)) return;
        auto bytes = ReadFileBytes(file);
        std::string error;
        if (!bytes) return Fail("cannot read sorting_layers.json");
        if (!SortingLayers::Parse(*bytes, &error)) return Fail("sorting_layers.json: " + error);
        tree_.Put("package/sorting_layers.json", std::move(*bytes));
    }

    // vcom: every hot-updatable file's path and the digest of its bytes.
    // The key-value text "path = digest", one line each, sorted by path (a
    // later entry of one path replaces an earlier one). The sources come
    // from a sorted listing, so each kind is mostly in order already.
    std::string ResourceList() const {
        using Line = std::pair<std::string_view, std::string_view>;
        auto byPath = [](const Line& a, const Line& b) { return a.first < b.first; };
        std::vector<Line> kinds[3];
        for (const auto& s : sources_)
            kinds[s.kind == SourceKind::Script ? 0 : 1].emplace_back(s.entry, s.outDigest);
        for (const auto& b : bundles_) kinds[2].emplace_back(b.name, b.digest);
        std::vector<Line> lines;
        for (auto& kind : kinds) {
            if (!std::is_sorted(kind.begin(), kind.end(), byPath)) std::stable_sort(kind.begin(), kind.end(), byPath);
            std::vector<Line> merged;
            merged.reserve(lines.size() + kind.size());
            std::merge(lines.begin(), lines.end(), kind.begin(), kind.end(), std::back_inserter(merged), byPath);
            lines = std::move(merged);
        }
        size_t length = 0;
        for (const auto& [path, digest] : lines) length += path.size() + digest.size() + 4;
        std::string text;
        text.reserve(length);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i + 1 < lines.size() && lines[i + 1].first == lines[i].first) continue;
            text.append(lines[i].first).append(" = ").append(lines[i].second).push_back('\n');
        }
        return text;
    }

    std::string VersionFile(std::string_view text) const {
        return EncryptRecordText(text, secrets_.encrypt_key).value_or("");
    }

    // Whether the resource list holds what the last build listed.
    bool SameList() const {
        return sameMembers_[0] && sameMembers_[1] && bundlesAsCached_;
    }

    const std::string& List() {
        if (!list_) list_ = VersionFile(ResourceList());
        return *list_;
    }

    // A group's content folder (`group` its index) or, without one, the
    // shipped hot-data folder.
    void WriteHotData(const std::string& base, std::optional<size_t> group) {
        for (size_t i = 0; group && i < sources_.size(); ++i) {
            const Source& s = sources_[i];
            const size_t at = outputIndex_[i * contentBases_.size() + *group];
            if (s.out)
                tree_.PutView(base + "/" + s.entry, *s.out);
            else if (at != OutputTree::kNotRecorded)
                tree_.KeepAt(at);
            else
                tree_.Keep(base + "/" + s.entry);
        }
        for (const auto& b : bundles_) PutBundle(base + "/" + b.name, b);
        tree_.Put(base + "/" + package::kAppVersionFile, VersionFile(project_.appVersion));
        tree_.Put(base + "/" + package::kResVersionFile, VersionFile(project_.resVersion));
        const std::string listRel = base + "/" + package::kResListFile;
        if (SameList() && tree_.Exists(listRel))
            tree_.Keep(listRel);
        else
            tree_.PutView(listRel, List());
    }

    // The packed bytes of a source not packed in this build: its content file.
    std::optional<std::string> PackedBytes(const Source& s) const {
        if (s.out) return s.out;
        return ReadFileBytes(tree_.root() / (ContentBase(project_.groups.front()) + "/" + s.entry));
    }

    // An archive of one kind's entries in path order, planned on the
    // calling thread and written on a thread of its own (WriteArchiveFile)
    // while the content tree is written.
    struct ArchiveJob {
        std::string rel;
        bool trusted = false;  // the file is as the last build left it
        bool keep = false;    // it holds just what it held: not written
        bool failed = false;  // an error was reported while planning
        struct Fd {
            int fd = -1;
            ~Fd() {
                if (fd >= 0) ::close(fd);
            }
        } old;
        std::optional<ZipDirectory> dir;
        std::vector<std::optional<ZipEntry>> made;
        std::vector<ZipMember> members;
        size_t reused = 0;
        bool ok = false, written = false;
        FileStat stat;
        std::string error;
    };

    // Unchanged entries are taken over from the archive of the last build
    // as they were stored and copied file to file, never read; an archive
    // that holds just what it held is not opened. The checks that need the
    // output tree are made here, on the calling thread.
    void CheckArchive(ArchiveJob& job, SourceKind kind) {
        if (!LandsInside(tree_.root(), job.rel)) {
            tree_.Refuse(job.rel);
            job.failed = true;
            return;
        }
        job.trusted = tree_.Exists(job.rel);
        job.keep = sameMembers_[kind == SourceKind::Table] && job.trusted;
        tree_.Keep(job.rel);  // the sweep leaves it; its new stat comes with FinishArchive
    }

    // The rest of the plan, on the archive thread: reads only the sources
    // and the old archive.
    void PlanArchive(ArchiveJob& job, SourceKind kind) const {
        if (job.keep || job.failed) return;
        std::vector<const Source*> members;
        for (const auto& s : sources_)
            if (s.kind == kind) members.push_back(&s);
        auto byEntry = [](const Source* a, const Source* b) { return a->entry < b->entry; };
        if (!std::is_sorted(members.begin(), members.end(), byEntry))
            std::sort(members.begin(), members.end(), byEntry);
        // Only an archive as the last build left it lends its entries.
        if (job.trusted && (job.old.fd = ::open((tree_.root() / job.rel).c_str(), O_RDONLY | O_CLOEXEC)) >= 0)
            job.dir = ReadZipDirectory(job.old.fd);
        // Both lists are in path order: matched in one pass.
        constexpr size_t kNone = static_cast<size_t>(-1);
        std::vector<size_t> match(members.size(), kNone);
        if (job.dir) {
            const auto& old = job.dir->entries;
            for (size_t m = 0, o = 0; m < members.size() && o < old.size();) {
                const int order = std::string_view(members[m]->entry).compare(old[o].name);
                if (order < 0) {
                    ++m;
                } else if (order > 0) {
                    ++o;
                } else {
                    if (!members[m]->out && old[o].crc == members[m]->crc) match[m] = o;
                    ++m;
                    ++o;
                }
            }
        }
        // Entries neither packed in this build nor found in the old archive
        // are made again from the content files, side by side.
        std::vector<size_t> missing;
        for (size_t m = 0; m < members.size(); ++m)
            if (!members[m]->zip && match[m] == kNone) missing.push_back(m);
        job.made.resize(members.size());
        ParallelFor(missing.size(), 16, options_.threads, [&](size_t, size_t i) {
            const Source* s = members[missing[i]];
            if (auto bytes = PackedBytes(*s)) job.made[missing[i]] = MakeZipEntry(s->entry, *bytes);
        });
        job.members.reserve(members.size());
        for (size_t m = 0; m < members.size(); ++m) {
            const Source* s = members[m];
            if (const size_t o = match[m]; o != kNone) {
                job.members.push_back({job.dir->entries[o], job.dir->offsets[o], job.dir->compressedSizes[o]});
                ++job.reused;
            } else if (s->zip) {
                job.members.push_back({ViewOf(*s->zip), std::nullopt, 0});
            } else if (const auto& entry = job.made[m]) {
                job.members.push_back({ViewOf(*entry), std::nullopt, 0});
            } else {
                job.failed = true;
                job.error = "cannot read the packed form of " + s->rel + "; remove the output's .cache";
                return;
            }
        }
        job.keep = job.dir && job.reused == members.size() && job.dir->entries.size() == members.size();
    }

    // The file I/O of a planned archive: touches nothing but the job.
    void WriteArchiveFile(ArchiveJob& job, SourceKind kind) const {
        PlanArchive(job, kind);
        if (job.keep || job.failed) return;
        const fs::path path = tree_.root() / job.rel;
        if (job.reused > 0) {
            // One entry differs from the old archive, so the archive does.
            job.written = true;
            job.ok = WriteFileWith(
                path, [&](int fd) { return WriteZipSpliced(fd, job.members, job.old.fd); }, job.error, &job.stat);
            return;
        }
        std::vector<ZipEntryView> entries;
        entries.reserve(job.members.size());
        for (const auto& m : job.members) entries.push_back(m.entry);
        auto zip = WriteZip(entries);
        if (!zip) {
            job.error = "the archive " + job.rel + " is too large for the zip format";
            return;
        }
        job.ok = WriteFileIfChanged(path, *zip, job.written, job.error, &job.stat);
    }

    void FinishArchive(ArchiveJob& job) {
        if (job.failed) {
            if (!job.error.empty()) Fail(job.error);
            return;
        }
        if (job.keep) return tree_.Keep(job.rel);
        if (!job.ok) return Fail(job.error);
        tree_.Adopt(job.rel, job.stat, job.written);
    }

    std::string RecordText() const {
        rapidjson::StringBuffer buffer;
        JsonWriter w(buffer);
        auto text = [&](const char* key, const std::string& value) { JsonStringMember(w, key, value); };
        w.StartObject();
        w.Key(project_.package.c_str());
        w.StartObject();
        text("ftp", env_.content);
        text("encrypt_key_ab", secrets_.encrypt_key_ab);
        text("xxtea_sign", secrets_.xxtea_sign);
        text("xxtea_key", secrets_.xxtea_key);
        text("aes_key", secrets_.aes_key);
        text("encrypt_key", secrets_.encrypt_key);
        w.Key("server_info");
        w.StartObject();
        for (const auto& [selector, endpoints] : env_.serverInfo) {
            w.Key(selector.c_str());
            w.StartObject();
            for (const auto& [id, info] : endpoints) {
                const EndpointSecret& secret = secrets_.server_info.at(selector).at(id);
                w.Key(id.c_str());
                w.StartObject();
                text("channel", info.channel);
                text("secret", secret.secret);
                text("url", info.url);
                text("sign", secret.sign);
                w.Key("flag");
                w.Int64(info.flag);
                w.EndObject();
            }
            w.EndObject();
        }
        w.EndObject();
        w.EndObject();
        w.EndObject();
        return EncryptRecordText(std::string_view(buffer.GetString(), buffer.GetSize()), secrets_.record_key)
            .value_or("");
    }

    std::string RunSettingsText() const {
        KVTextTool settings;
        for (const auto& [key, value] : env_.runSettings) settings.UpdateKV(key, std::to_string(value));
        if (!settings.HasKey("url_id")) settings.UpdateKV("url_id", env_.urlId);
        return settings.GetPrettyText(false);
    }

    std::string BuildSettingsJson() const {
        return PrettyJson([&](auto& w) {
            w.StartObject();
            for (const auto& [key, value] : std::initializer_list<std::pair<const char*, const std::string*>>{
                     {"first_scene", &project_.firstScene},
                     {"platform", &project_.platform},
                     {"platform_name", &project_.platform},
                     {"package_identifier", &project_.package},
                     {"app_version", &project_.appVersion},
                     {"dev_key_endpoint", &env_.key}}) {
                if (value->empty()) continue;
                JsonStringMember(w, key, *value);
            }
            // The resource list holds the MD5 of each file's bytes, so the
            // update can refuse a file that does not match.
            // The development social sign-in answers with one configured
            // account: a development build's only, never a shipped one's.
            if (options_.environment == "dev") {
                w.Key("dev_sign_in");
                w.StartObject();
                w.Key("enabled");
                w.Bool(true);
                w.EndObject();
            }
            w.Key("hotupdate");
            w.StartObject();
            w.Key("check_digests");
            w.Bool(true);
            w.EndObject();
            w.EndObject();
        });
    }

    void WritePackageResources(const std::string& record) {
        struct Copy {
            fs::path source;
            FileStat stat;
        };
        std::map<std::string, Copy> files;  // below package/ -> source file
        for (const auto& [rel, stat] : base_tree_.files) files["package/" + rel] = {options_.basePackage / rel, stat};
        for (const auto& [path, stat] : FilesUnder("resources/"))
            files["package/Resources/" + path.substr(10)] = {options_.project / path, stat};
        for (const auto& [path, stat] : FilesUnder("scenes/"))
            files["package/Scenes/" + path.substr(7)] = {options_.project / path, stat};
        const std::string recordRel = "package/Resources/" + std::string(package::kRecordResource) + ".bytes";
        if (files.erase(recordRel))
            result_.warnings.push_back("resources/Config/record_list.bytes is replaced by the built record");
        for (const auto& [rel, copy] : files) {
            // The stat of the listing: trusted when taken after the last build's.
            const bool trusted = copy.stat.mtime < cache_.sourcesCheckedAt;
            if (!tree_.PutCopy(rel, copy.source, copy.stat, trusted)) continue;
            ++result_.summary.resources;
        }
        tree_.Put(recordRel, record);
        if (!files.contains("package/" + project_.firstScene)) {
            tree_.Put("package/" + project_.firstScene, DefaultBootScene());
            result_.warnings.push_back("neither the base package nor scenes/ holds the first scene " +
                                       project_.firstScene + "; a default boot scene was written");
        }
    }

    std::string DefaultBootScene() const {
        return pack::DefaultBootScene(std::atoi(env_.urlId.c_str()), !env_.key.empty());
    }

    std::string EndpointUrl(const std::string& id) const {
        auto selector = env_.serverInfo.find(env_.urlId);
        if (selector == env_.serverInfo.end()) selector = env_.serverInfo.begin();
        auto it = selector->second.find(id);
        return it == selector->second.end() ? "" : it->second.url;
    }

    void WriteServers() {
        tree_.Put("servers/servers.json", PrettyJson([&](auto& w) {
                      auto text = [&](const char* key, const std::string& value) { JsonStringMember(w, key, value); };
                      w.StartObject();
                      text("env", env_.name);
                      text("package", project_.package);
                      text("app_version", project_.appVersion);
                      text("res_version", project_.resVersion);
                      text("platform", project_.platform);
                      w.Key("groups");
                      w.StartArray();
                      for (const auto& g : project_.groups) w.String(g.c_str());
                      w.EndArray();
                      text("content", env_.content);
                      text("key", env_.key);
                      text("uc", EndpointUrl("3"));
                      text("gs", EndpointUrl("4"));
                      text("sdk", EndpointUrl("1"));
                      text("tcp", env_.tcp);
                      text("url_id", env_.urlId);
                      text("config_files", "config_files.json");
                      w.EndObject();
                  }));
        tree_.Put("servers/secrets.json", PrettyJson([&](auto& w) {
                      w.StartObject();
                      w.Key("record_key");
                      w.String(secrets_.record_key.c_str());
                      w.Key("server_info");
                      w.StartObject();
                      for (const auto& [selector, endpoints] : env_.serverInfo) {
                          w.Key(selector.c_str());
                          w.StartObject();
                          for (const auto& [id, info] : endpoints) {
                              const EndpointSecret& s = secrets_.server_info.at(selector).at(id);
                              w.Key(id.c_str());
                              w.StartObject();
                              w.Key("secret");
                              w.String(s.secret.c_str());
                              w.Key("sign");
                              w.String(s.sign.c_str());
                              w.Key("channel");
                              w.String(info.channel.c_str());
                              w.Key("flag");
                              w.Int64(info.flag);
                              w.EndObject();
                          }
                          w.EndObject();
                      }
                      w.EndObject();
                      w.EndObject();
                  }),
                  true);
        WriteConfigListing();
    }

    // The per-file config listing: folder ("Config/comm") -> file name -> digest.
    void WriteConfigListing() {
        std::map<std::string, std::map<std::string, const Source*>> folders;
        for (const auto& s : sources_) {
            if (s.kind != SourceKind::Table) continue;
            auto slash = s.entry.rfind('/');
            folders[s.entry.substr(0, slash)][s.entry.substr(slash + 1)] = &s;
        }
        std::string ver;
        for (const auto& [folder, files] : folders) ver += (ver.empty() ? "" : "|") + folder;
        const std::string listing = "servers/config_files.json";
        if (sameMembers_[1] && tree_.Exists(listing))
            tree_.Keep(listing);
        else
            tree_.Put(listing, PrettyJson([&](auto& w) {
                      w.StartObject();
                      w.Key("ver");
                      w.String(ver.c_str());
                      w.Key("folders");
                      w.StartObject();
                      for (const auto& [folder, files] : folders) {
                          w.Key(folder.c_str());
                          w.StartObject();
                          for (const auto& [name, s] : files) {
                              w.Key(name.c_str());
                              w.String(s->outDigest.c_str());
                          }
                          w.EndObject();
                      }
                      w.EndObject();
                      w.EndObject();
                  }));
        for (const auto& s : sources_) {
            if (s.kind != SourceKind::Table) continue;
            const std::string rel = "servers/config/" + s.entry;
            if (!s.out && tree_.Exists(rel)) {
                tree_.Keep(rel);
                continue;
            }
            auto bytes = PackedBytes(s);
            if (!bytes) {
                Fail("cannot read the packed form of " + s.rel + "; remove the output's .cache");
                continue;
            }
            tree_.Put(rel, std::move(*bytes));
        }
    }

    const BuildOptions& options_;
    OutputTree tree_;
    BuildResult result_;
    Project project_;
    Environment env_;
    PackSecrets secrets_;
    CacheState cache_;
    std::string cacheBytes_;    // the state file as the last build left it
    int64_t sourcesCheckedAt_ = 0;
    std::vector<std::string> contentBases_;  // "content/<app version>/<group>/<platform>/"
    std::vector<size_t> outputIndex_;        // per source and group: the record of its content file
    TreeListing project_tree_;  // the project, listed once
    TreeListing base_tree_;     // the base package
    bool sameMembers_[2] = {false, false};  // scripts, tables: as the last build packed them
    bool bundlesAsCached_ = false;
    std::optional<std::string> list_;  // the encrypted resource list, made when needed
    std::vector<Source> sources_;
    std::vector<BuiltBundle> bundles_;  // the manifest bundle last
    std::string assetsSignature_;
};

}  // namespace

std::string DefaultBootScene(int urlId, bool keyFromEndpoint, const std::string& extraNodes) {
    const std::string key = keyFromEndpoint ? "" : R"("m_KeyRecordFile": {"secret": "record_key"}, )";
    std::string scene = R"({"nodes": [
  {"name": "Static_Curves", "components": [{"type": "AniCurves", "fields": {
    "m_Curves": [{"keys": [[0, 0, 0, 1], [1, 1, 1, 0]]}]}}]},
  {"name": "Entity"},
  {"name": "Boot", "components": [{"type": "App", "fields": {)" +
                        key + R"("m_ResourcesMode": 2, "m_UrlID": )" + std::to_string(urlId) +
                        R"(, "m_IsSDK": false, "m_VtResolution": [1080, 1920], "m_IsSDKRelease": false}}]})";
    if (!extraNodes.empty()) scene += ",\n  " + extraNodes;
    return scene + "]}\n";
}

BuildResult BuildProject(const BuildOptions& options) {
    return ProjectBuilder(options).Run();
}

bool CheckLuaSyntax(std::string_view source, const std::string& fileName, std::string& error) {
    std::unique_ptr<lua_State, decltype(&lua_close)> L(luaL_newstate(), &lua_close);
    const std::string chunk = "@" + fileName;
    if (luaL_loadbufferx(L.get(), source.data(), source.size(), chunk.c_str(), "t") == LUA_OK) return true;
    const char* message = lua_tostring(L.get(), -1);
    error = message ? message : fileName + ": cannot be loaded";
    return false;
}

bool CheckTable(std::string_view json, const std::string& fileName, std::string& error) {
    // The JSON reader stops at a NUL, and the config cipher's padding removal
    // would cut trailing ones: either way the runtime would see less.
    if (auto nul = json.find('\0'); nul != std::string_view::npos) {
        error = fileName + ":" + std::to_string(LineOfOffset(json, nul)) + ": a NUL byte inside the table";
        return false;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(json.data(), json.size());
    if (doc.HasParseError()) {
        error = fileName + ":" + std::to_string(LineOfOffset(json, doc.GetErrorOffset())) + ": " +
                rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    if (!doc.IsArray()) {
        error = fileName + ": a table is a JSON array of rows";
        return false;
    }
    // The runtime writes a cell back as text, level by level.
    if (JsonNestsDeeperThan(doc, SceneLoader::MAX_DEPTH)) {
        error =
            fileName + ": the data nests deeper than " + std::to_string(SceneLoader::MAX_DEPTH) + " levels";
        return false;
    }
    std::unordered_map<std::string, size_t> firstRow;
    size_t row = 0;
    for (const auto& v : doc.GetArray()) {
        ++row;
        if (!v.IsObject()) {
            error = fileName + ": row " + std::to_string(row) + " is not an object";
            return false;
        }
        auto id = v.FindMember("id");
        if (id == v.MemberEnd() || id->value.IsNull()) {
            error = fileName + ": row " + std::to_string(row) + " has no \"id\"";
            return false;
        }
        const std::string key = DataRow::CellText(id->value);
        if (auto [it, fresh] = firstRow.emplace(key, row); !fresh) {
            error = fileName + ": row " + std::to_string(row) + " repeats the id " + key + " of row " +
                    std::to_string(it->second);
            return false;
        }
    }
    return true;
}

namespace {

// The row (1-based) a document pointer "#/<index>/..." falls in, and the
// pointer inside that row; row 0 for the table as a whole.
std::pair<size_t, std::string> RowOfPointer(const std::string& pointer) {
    const std::string body = pointer.substr(pointer.starts_with("#") ? 1 : 0);
    if (body.size() < 2 || body[0] != '/') return {0, "#"};
    size_t end = body.find('/', 1);
    const std::string token = body.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos) return {0, pointer};
    return {std::stoul(token) + 1, "#" + (end == std::string::npos ? std::string() : body.substr(end))};
}

}  // namespace

bool CheckTableSchema(std::string_view json, std::string_view schema, const std::string& fileName,
                      const std::string& schemaName, std::string& error) {
    rapidjson::Document schemaDoc, tableDoc;
    std::string reason;
    if (!json::ParseJson(schema, schemaDoc, reason)) {
        error = schemaName + ": " + reason;
        return false;
    }
    if (std::string problem = json::SchemaProblem(schemaDoc); !problem.empty()) {
        error = schemaName + ": " + problem;
        return false;
    }
    if (!json::ParseJson(json, tableDoc, reason)) {
        error = fileName + ": " + reason;
        return false;
    }
    rapidjson::SchemaDocument compiled(schemaDoc);
    rapidjson::SchemaValidator validator(compiled);
    std::optional<json::SchemaFailure> failure = json::ValidateJson(validator, tableDoc);
    if (!failure) return true;
    auto [row, inRow] = RowOfPointer(failure->documentPointer);
    error = fileName + ": " + (row ? "row " + std::to_string(row) + " at " + inRow : "the table at " + inRow) +
            " breaks the rule \"" + failure->keyword + "\" of " + schemaName + " (" + failure->schemaPointer + ")";
    return false;
}

}  // namespace cove::pack
