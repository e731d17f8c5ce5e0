#pragma once
// One Lua environment: the state, its module loaders, chunk execution, the
// tick and the full collection.
//
// A new environment has the standard libraries, the bridge helpers (`cove`,
// `OrderedMap`) and every binding handed to AddBindings. `require` first
// looks among preloaded native libraries, then through the loaders added
// with AddLoader, in order; the file-system searchers of plain Lua are not
// used.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/lua_value.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

namespace cove::lua {

class Function;

// Adds a registration function that every environment created from now on
// runs (the folders' binding functions; see script/README.md).
void AddBindings(void (*registerFn)(lua_State* L));

// A module loader: given the module name (which it may change), returns the
// chunk's bytes or none (not found here, the next loader tries). A non-empty
// `error` makes the require fail with it (a file that cannot be decrypted).
using Loader = std::function<std::optional<std::string>(std::string& moduleName, std::string& error)>;

class Env {
public:
    Env();
    ~Env();
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    // The environment that owns L (any of its threads), or nullptr.
    static Env* From(lua_State* L);

    lua_State* L() const { return L_; }
    const std::shared_ptr<EnvLife>& Life() const { return life_; }

    // Runs a chunk; script errors come back in the result.
    CallResult DoString(std::string_view chunk, const char* chunkName = "chunk");
    // Loads and runs a chunk, passing it `args` (as `...`).
    CallResult DoBuffer(std::string_view bytes, const std::string& chunkName, const std::vector<std::string>& args = {});

    void AddLoader(Loader loader, std::string description);
    // Makes `require(name)` open a native library.
    void Preload(const char* name, lua_CFunction open);

    // The global `name` as a function: an empty Function when the global is
    // nil, none (with `error` set) when it holds something else.
    std::optional<Function> GlobalFunction(const char* name, std::string& error) const;

    void FullGc();
    // Full collections run so far (for diagnostics and tests).
    int64_t FullCollections() const { return fullCollections_; }

    // Marks the environment closed: every reference into it stops working at
    // once. The state itself goes with the object; owners that may be inside
    // a call into this environment close it first and destroy it later.
    void Close();
    bool Closed() const { return life_ == nullptr; }

private:
    struct LoaderEntry {
        Loader loader;
        std::string description;
    };
    static int Searcher(lua_State* L);
    static int SearcherInner(lua_State* L) noexcept;

    lua_State* L_ = nullptr;
    std::shared_ptr<EnvLife> life_;
    std::vector<std::unique_ptr<LoaderEntry>> loaders_;
    int64_t fullCollections_ = 0;
};

}  // namespace cove::lua
