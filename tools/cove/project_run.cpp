/*
 * Runs a project from source: loads it, builds it, installs the package in a folder that stands
 * for the device, starts the dev server and then the host, and supervises the host until it ends
 * or a signal asks for a stop. Ports are chosen before the build because their addresses are built
 * in. The work folder carries the ports, the build number and the device from one run to the next,
 * so they must stay in step. With watching on, a changed snapshot leads to a rebuild, and its
 * scripts and tables go to the host through its standard input.
 */
#include "tools/cove/project_run.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include "tools/cove/child_process.h"
#include "tools/cove_cli/tool_cli.h"
#include "tools/cove_pack/content_build.h"
#include "tools/cove_pack/pack_project.h"
#include "tools/cove_pack/pack_secrets.h"

namespace cove::tools {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Set by the signal handler and read in Supervise's loop; it holds the signal's number, and 0
// means that none has come.
std::atomic<int> stopSignal{0};
// How long the host and the dev server get to end after SIGTERM before
// SIGKILL (the host writes the saves asked for until then).
constexpr double kHostStopSeconds = 30;
constexpr double kServerStopSeconds = 10;

// The flush keeps these lines in order with the host's output, which goes to the same stdout but
// does not share this buffer.
void Say(const std::string& line) {
    std::printf("cove: %s\n", line.c_str());
    std::fflush(stdout);
}

void Complain(const std::string& line) {
    std::fprintf(stderr, "cove: %s\n", line.c_str());
}

// A variable that is set but empty counts as unset. With XDG_CACHE_HOME=/c the result is /c,
// without it HOME/.cache, and without HOME as well /tmp/.cache.
fs::path UserFolder(const char* variable, const char* underHome) {
    if (const char* set = std::getenv(variable); set && *set) return set;
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / underHome;
}

// The servers of one run, in the order of cove-pack's --address names.
const char* const kServerNames[] = {"content", "key", "uc", "gs", "sdk", "tcp"};
constexpr size_t kServerCount = std::size(kServerNames);
using Ports = std::map<std::string, int>;

// Port and address go in network byte order. Port 0 asks the system to choose a free one when the
// socket is bound.
sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// `reuse`: binds as the dev server's listeners do (SO_REUSEADDR and
// SO_REUSEPORT), which the last run's connections in TIME_WAIT allow.
int BindLoopback(int port, bool reuse) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    if (reuse) {
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    }
    sockaddr_in address = Loopback(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Free for the dev server: it can bind there, and nobody listens there
// (SO_REUSEPORT would let a second listener in beside a live one).
bool PortFree(int port) {
    int fd = BindLoopback(port, true);
    if (fd < 0) return false;
    ::close(fd);
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in address = Loopback(port);
    // A successful connection proves a listener, which the bind test alone cannot do when the
    // listener also set SO_REUSEPORT.
    bool listened = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return !listened;
}

// Clearing the list makes a second call harmless and keeps a closed descriptor number from being
// closed again.
void Release(std::vector<int>& held) {
    for (int fd : held) ::close(fd);
    held.clear();
}

// Free ports, each held by a bound socket in `held` until the dev server is
// about to bind them, so that no other program is handed them meanwhile.
std::optional<Ports> FreshPorts(std::vector<int>& held) {
    Ports ports;
    for (const char* name : kServerNames) {
        // Bound without the reuse options, and each socket stays open while the next is made, so
        // the system cannot hand out the same port twice.
        int fd = BindLoopback(0, false);
        if (fd < 0) break;
        held.push_back(fd);
        sockaddr_in address{};
        socklen_t size = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ports[name] = ntohs(address.sin_port);
    }
    // A failed bind ends the loop early and leaves the map short; the ports already held are then
    // given back before the failure is reported.
    if (ports.size() != kServerCount) {
        Release(held);
        return std::nullopt;
    }
    return ports;
}

// Accepts only a complete set: exactly the known names, each with a number. A missing, cut or
// differently named file gives none, and the caller then picks fresh ports as on a first run.
std::optional<Ports> ReadPorts(const fs::path& file) {
    std::ifstream in(file);
    Ports ports;
    std::string name;
    int port = 0;
    while (in >> name >> port) ports[name] = port;
    if (ports.size() != kServerCount) return std::nullopt;
    for (const char* known : kServerNames)
        if (!ports.count(known)) return std::nullopt;
    return ports;
}

void WritePorts(const fs::path& file, const Ports& ports) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [name, port] : ports) out << name << " " << port << "\n";
}

std::vector<std::string> AddressOverrides(const Ports& ports) {
    std::vector<std::string> overrides;
    for (const auto& [name, port] : ports)
        overrides.push_back(name + "=" + (name == "tcp" ? "" : "http://") + "127.0.0.1:" + std::to_string(port));
    return overrides;
}

// The last build's number, from WORK/build_number; 0 before the first.
int64_t ReadNumber(const fs::path& file) {
    // A missing or unreadable file leaves 0, so the first build becomes number 1.
    std::ifstream in(file);
    int64_t number = 0;
    in >> number;
    return number;
}

void WriteNumber(const fs::path& file, int64_t number) {
    std::ofstream(file, std::ios::trunc) << number << "\n";
}

// Every file cove-pack reads, with its time and size.
using Snapshot = std::map<std::string, std::pair<fs::file_time_type, uintmax_t>>;

// Two snapshots are compared as whole maps, so an added, removed or renamed file counts as a
// change just like a new time or size.
Snapshot TakeSnapshot(const fs::path& project) {
    Snapshot snapshot;
    std::error_code ec;
    if (fs::is_regular_file(project / "cove.json", ec))
        snapshot["cove.json"] = {fs::last_write_time(project / "cove.json", ec), fs::file_size(project / "cove.json", ec)};
    for (const char* folder : {"scripts", "config", "assets", "resources", "scenes"}) {
        for (auto it = fs::recursive_directory_iterator(project / folder, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // Kept apart from `ec`, so that a file vanishing while an editor saves does not end
            // the walk of its folder.
            std::error_code fileEc;
            if (!it->is_regular_file(fileEc)) continue;
            snapshot[it->path().lexically_relative(project).string()] = {it->last_write_time(fileEc),
                                                                         it->file_size(fileEc)};
        }
        // A project may lack some of these folders; the error from a missing one must not carry
        // over to the next.
        ec.clear();
    }
    return snapshot;
}

class ProjectRun {
public:
    explicit ProjectRun(const RunOptions& options) : options_(options) {}

    int Run();

private:
    bool Prepare();
    bool EnsureKeys();
    bool ChoosePorts();
    bool LockWork();
    bool Build(bool first);
    bool InstallDevice();
    bool StartServer();
    bool StartHost();
    int Supervise();
    void Rebuild();

    // A reference, so the options have to outlive this object; RunProject keeps them for the whole
    // call.
    const RunOptions& options_;
    pack::Project project_;
    fs::path work_, build_, device_, secrets_;
    Ports ports_;
    bool portsChanged_ = false;
    // Members are destroyed in reverse order, so when Run returns early the host is stopped before
    // the server it talks to.
    std::optional<ChildProcess> server_, host_;
    // Filled by a successful Build and read by Rebuild to find what to send to the host.
    std::vector<std::string> lastWritten_;
    int lock_ = -1;  // held until the process ends
    std::vector<int> heldPorts_;  // fresh ports, until the dev server starts
};

// One run of a project at a time: a second would take the first's ports
// for taken and install the package under its running host.
bool ProjectRun::LockWork() {
    // Close-on-exec keeps the lock out of the host and the server, so it goes when this process
    // ends even if one of them lives on. The file's content has no meaning, only the lock on it
    // counts.
    lock_ = ::open((work_ / "run.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // LOCK_NB makes a second run fail at once instead of waiting for the first to end.
    if (lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0) return true;
    Complain("another cove run of " + project_.package + " is running (" + work_.string() + "); end it first");
    return false;
}

// Loads the project, settles the folders and then takes the lock, the keys and the ports; the
// first failure has already printed its reason when false comes back.
bool ProjectRun::Prepare() {
    std::string error;
    auto project = pack::LoadProject(options_.project, error);
    if (!project) {
        Complain(error);
        return false;
    }
    project_ = std::move(*project);
    work_ = options_.work.empty() ? UserFolder("XDG_CACHE_HOME", ".cache") / "cove" / project_.package : options_.work;
    work_ = fs::absolute(work_).lexically_normal();
    build_ = work_ / "build";
    device_ = work_ / "device";
    std::error_code ec;
    fs::create_directories(work_, ec);
    if (ec) {
        Complain("cannot make the work folder " + work_.string() + ": " + ec.message());
        return false;
    }
    // The lock has to come first: ChoosePorts may delete the device's package, which must not
    // happen under another run's host.
    return LockWork() && EnsureKeys() && ChoosePorts();
}

bool ProjectRun::EnsureKeys() {
    // Only the default file is ever generated. A path given with --secrets must exist, so a
    // mistyped one is reported and does not quietly bring in new keys.
    secrets_ = options_.secrets.empty() ? DefaultKeysFile(project_.package) : fs::absolute(options_.secrets);
    std::error_code ec;
    if (fs::exists(secrets_, ec)) return true;
    if (!options_.secrets.empty()) {
        Complain("no secrets file " + secrets_.string());
        return false;
    }
    // The folder is closed to other users before the keys are written into it.
    fs::create_directories(secrets_.parent_path(), ec);
    ::chmod(secrets_.parent_path().c_str(), 0700);
    std::string error;
    if (!pack::WriteSecretsFile(secrets_, pack::PackSecrets::Generate({"0"}), error)) {
        Complain(error);
        return false;
    }
    Say("fresh keys for " + project_.package + " in " + secrets_.string() + " (mode 0600, made once)");
    return true;
}

// The ports of the last run while they are all free: the device keeps the
// servers' addresses from its downloaded record.
bool ProjectRun::ChoosePorts() {
    fs::path file = work_ / "ports.txt";
    if (auto kept = ReadPorts(file)) {
        bool free = true;
        // After the first port that is taken, the && skips the test of the rest, since one is
        // enough to replace the whole set.
        for (const auto& [name, port] : *kept) free = free && PortFree(port);
        if (free) {
            ports_ = *kept;
            return true;
        }
        portsChanged_ = true;
        Say("the servers' ports of the last run are taken: new ones, and the package is installed on the device "
            "again (its saves stay)");
    }
    auto fresh = FreshPorts(heldPorts_);
    if (!fresh) {
        Complain("no free loopback ports for the dev server");
        return false;
    }
    ports_ = *fresh;
    // The device's package and its stored copy of the record name the old
    // ports: both go now (so that a build failing first does not leave them
    // behind); the saves and the downloaded content stay.
    std::error_code ec;
    // Without the package folder, InstallDevice copies the newly built one. On a first run no
    // ports were kept, so the flag is false and nothing is removed.
    if (portsChanged_) {
        fs::remove_all(device_ / "package", ec);
        fs::remove(device_ / "home/persistent/record_list.bytes", ec);
    }
    // Written before the build, so a run that fails later still leaves these ports for the next
    // one to try.
    WritePorts(file, ports_);
    return true;
}

// The table "cove_servers" (one row): where this run's servers listen, for
// scripts that talk to them (the HTTP and TCP steps of docs/first-game.md).
fs::path WriteServersTable(const fs::path& work, const Ports& ports) {
    std::ostringstream row;
    row << "[\n  {\"id\": 1";
    for (const auto& [name, port] : ports) {
        if (name == "tcp") row << ", \"tcp_host\": \"127.0.0.1\", \"tcp_port\": " << port;
        else row << ", \"" << name << "\": \"http://127.0.0.1:" << port << "\"";
    }
    row << "}\n]\n";
    fs::path file = work / "tables" / "cove_servers.json";
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ifstream in(file);
    std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written only when the text differs, so rebuilds with the same ports leave the file and its
    // time alone.
    if (old != row.str()) std::ofstream(file, std::ios::trunc) << row.str();
    return file;
}

// Used for the first build and for each rebuild. On failure it prints the errors and leaves the
// number and lastWritten_ as they were; on success it stores both.
bool ProjectRun::Build(bool first) {
    fs::path numberFile = work_ / "build_number";
    // With 6 stored, this build is number 7: a project version of "1.2" becomes "1.2.7", and "3",
    // which has no dot, becomes "3.0.7".
    int64_t number = ReadNumber(numberFile) + 1;
    pack::BuildOptions build;
    build.project = options_.project;
    build.secretsFile = secrets_;
    build.out = build_;
    build.environment = "dev";
    build.addresses = AddressOverrides(ports_);
    build.extraTables = {WriteServersTable(work_, ports_)};
    std::optional<fs::path> base = FindBasePackage();
    if (!base) {
        Complain("no base package beside the program (share/cove/base_package)");
        return false;
    }
    build.basePackage = *base;
    // One step above the last build, so that the device sees an update.
    build.resVersion = project_.resVersion + (project_.resVersion.find('.') == std::string::npos ? ".0." : ".") +
                       std::to_string(number);
    auto started = Clock::now();
    pack::BuildResult result = pack::BuildProject(build);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    for (const std::string& warning : result.warnings) Complain("warning: " + warning);
    if (!result.ok) {
        for (const std::string& error : result.errors) Complain("error: " + error);
        Complain(first ? "the project does not build" : "the change does not build; the game runs on as it was");
        return false;
    }
    // Stored only after a successful build, so a failed one does not use up a number.
    WriteNumber(numberFile, number);
    lastWritten_ = result.written;
    std::string changed;
    for (const std::string& source : result.changed)
        if (!fs::path(source).is_absolute()) changed += (changed.empty() ? "" : ", ") + source;  // the project's own
    Say("built " + std::to_string(result.summary.scripts) + " scripts, " + std::to_string(result.summary.tables) +
        " tables in " + std::to_string(ms) + " ms" + (changed.empty() ? "" : ": " + changed));
    return true;
}

bool ProjectRun::InstallDevice() {
    std::error_code ec;
    // Removes the whole device folder, the app home with its saves included, whereas changed ports
    // take away only the package and the stored record.
    if (options_.reinstall) fs::remove_all(device_, ec);
    // An installed package is left as it is; a newer build reaches it as an update, through the
    // higher version number.
    if (fs::exists(device_ / "package", ec)) return true;
    // Making "home" also makes the device folder itself, which the copy below needs as its parent.
    fs::create_directories(device_ / "home", ec);
    fs::copy(build_ / "package", device_ / "package", fs::copy_options::recursive, ec);
    if (ec) {
        Complain("cannot install the package on the device: " + ec.message());
        return false;
    }
    Say("installed the package on the device " + device_.string());
    return true;
}

bool ProjectRun::StartServer() {
    std::optional<fs::path> program = FindSiblingProgram("cove-devserver");
    if (!program) {
        Complain("cove-devserver is not beside this program");
        return false;
    }
    fs::path addresses = work_ / "addresses.json";
    std::error_code ec;
    // A file left by the last run would end the wait below at once, so its return has to mean that
    // this server wrote it.
    fs::remove(addresses, ec);
    fs::path log = work_ / "devserver.log";
    std::string error;
    // The held sockets were bound without the reuse options and would block the server's own bind,
    // so they are closed only now, right before it starts. With kept ports the list is empty.
    Release(heldPorts_);
    auto started = ChildProcess::Start({program->string(), "--build", build_.string(), "--data",
                                        (work_ / "server").string(), "--dev-keys", "--addresses",
                                        addresses.string(), "--threads", "2"},
                                       {false, log.string()}, error);
    if (!started) {
        Complain(error);
        return false;
    }
    server_.emplace(std::move(*started));
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!fs::exists(addresses, ec)) {
        // A server that has already ended is reported at once, without waiting out the 30 seconds.
        if (server_->Poll() || Clock::now() > deadline) {
            Complain("cove-devserver did not start; its log: " + log.string());
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Say("dev server on http://127.0.0.1:" + std::to_string(ports_["content"]) + " with the development keys (log: " +
        log.string() + ")");
    return true;
}

bool ProjectRun::StartHost() {
    std::optional<fs::path> program = FindSiblingProgram("cove-host");
    if (!program) {
        Complain("cove-host is not beside this program");
        return false;
    }
    std::vector<std::string> argv{program->string(), "--app-home", (device_ / "home").string(),
                                  "--package", (device_ / "package").string(), "--click", "btn_login"};
    // The same option makes the pipe below, so the host is told to read commands only when Rebuild
    // can send them.
    if (options_.watch) argv.push_back("--reload-commands");
    // The user's own flags come last, after the ones set here.
    argv.insert(argv.end(), options_.hostArgs.begin(), options_.hostArgs.end());
    std::string error;
    auto started = ChildProcess::Start(argv, {options_.watch, ""}, error);
    if (!started) {
        Complain(error);
        return false;
    }
    host_.emplace(std::move(*started));
    return true;
}

// Hands the rebuilt scripts and tables to the running game.
void ProjectRun::Rebuild() {
    if (!Build(false)) return;
    // For version "1.0", group "main" and platform "p" this is "content/1.0/main/p/". Only the
    // first group's files are sent to the running game.
    std::string prefix = "content/" + project_.appVersion + "/" + project_.groups.front() + "/" + project_.platform + "/";
    bool packageChanged = false;
    for (const std::string& written : lastWritten_) {
        // The package's own files (resources, scenes, settings) are not
        // hot content: they reach the device when it is installed anew.
        if (written.rfind("package/", 0) == 0 && written.rfind("package/StreamingAssets/", 0) != 0)
            packageChanged = true;
        if (written.rfind(prefix, 0) != 0) continue;
        // Cutting the prefix from "content/1.0/main/p/LuaScripts/a.lua" leaves "LuaScripts/a.lua",
        // the name the game knows. The command carries that name and the built file's full path,
        // and the newline ends it.
        std::string contentPath = written.substr(prefix.size());
        bool script = contentPath.rfind("LuaScripts/", 0) == 0;
        bool table = contentPath.rfind("Config/", 0) == 0;
        if (script || table) host_->Write("update " + contentPath + " " + (build_ / written).string() + "\n");
    }
    if (packageChanged) Say("the package itself changed (resources, scenes): cove run --reinstall puts it on the device");
}

int ProjectRun::Supervise() {
    Snapshot seen = options_.watch ? TakeSnapshot(options_.project) : Snapshot{};
    if (options_.watch) Say("watching " + options_.project.string() + " for saved changes (Ctrl-C ends the run)");
    for (;;) {
        // Asked before the stop signal, so a host that has ended by itself gives its own exit
        // code.
        if (auto code = host_->Poll()) return *code;
        if (stopSignal.load()) return host_->Stop(kHostStopSeconds);
        // Watching walks the whole project on each turn, so it pauses longer than a run that only
        // looks at the host.
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.watch ? 50 : 20));
        if (!options_.watch) continue;
        Snapshot now = TakeSnapshot(options_.project);
        if (now == seen) continue;
        // Stored before the rebuild, so a file saved while it builds differs from `seen` and
        // starts another one. A build that fails is not tried again until something changes.
        seen = std::move(now);
        Rebuild();
    }
}

// Each step needs the one before: the device gets the built package, the server serves the build
// folder, and the host needs both. Failures before the host runs have their own codes; after that
// the host's code is returned.
int ProjectRun::Run() {
    if (!Prepare()) return kRunSetupFailed;
    if (!Build(true)) return kRunBuildFailed;
    if (!InstallDevice() || !StartServer() || !StartHost()) return kRunSetupFailed;
    int code = Supervise();
    if (code != 0) Complain("cove-host exited with " + std::to_string(code));
    // Comes after Supervise, so the server is still there while the host shuts down.
    server_->Stop(kServerStopSeconds);
    return code;
}

}  // namespace

fs::path DefaultKeysFile(const std::string& package) {
    return UserFolder("XDG_CONFIG_HOME", ".config") / "cove" / "keys" / (package + ".json");
}

int RunProject(const RunOptions& options) {
    struct sigaction action {};
    // The handler only stores the number, as little else is allowed inside one; the stopping
    // itself happens in Supervise. SIGPIPE is ignored so that writing to a host that has ended
    // makes Write return false and does not kill this process.
    action.sa_handler = [](int signal) { stopSignal = signal; };
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return ProjectRun(options).Run();
}

}  // namespace cove::tools
