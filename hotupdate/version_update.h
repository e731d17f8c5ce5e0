#pragma once
// The update screen and its pipeline: the component of the template
// "Prefabs/UI_VersionUpdate", opened by the game shell after the login. When
// it starts it runs the processes of EM_PROCESS_TYPE in order: the wipe on an
// app-version change, the unpacking of the shipped script and config
// archives (once per app version), the local and server version files, the
// resource download, the record of the new resource version, the bundles and
// the Lua environment; its last process reports to the shell that the update
// is done (Shell::OnUpdateDone), and the shell starts the script program.
//
// Each process is a step-wise task that starts the next as its last action.
// A failure stops the sequence with the shell's message box (shell/shell.h), which offers
// quitting (left) or a retry (right).
//
// Restoring consistency: after a download that failed on writes, the
// hot-data directory is emptied together with both archive flags and the
// stored local list, and the retry starts again from the unpacking, so it
// rebuilds what was deleted and converges. A retry after a plain download
// failure re-reads the stored local list first, so files installed before
// the failure are not fetched again.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/task.h"
#include "engine/component.h"
#include "engine/reflection.h"

namespace cove {

class Slider;
class Text;

enum class EM_PROCESS_TYPE : int {
    NOTHING = 0,
    CHECK_OLD_FILE = 1,
    PACK_0_GET = 2,
    PACK_0_UNZIP = 3,
    PACK_1_GET = 4,
    PACK_1_UNZIP = 5,
    APP_VER_LOCAL = 6,
    RES_VER_LOCAL = 7,
    APP_VER_SERVER = 8,
    RES_VER_SERVER = 9,
    RES_LIST_SERVER = 10,
    RES_LIST_LOCAL = 11,
    DOWNLOAD_FILES = 12,
    SAVE_VER = 13,
    LOADING_GAME = 14,
    START_GAME = 15,
};

class VersionUpdate : public Component {
    COVE_COMPONENT(VersionUpdate)

public:
    static constexpr const char* DEF_STR_PREFAB_LOGO = "Prefabs/UI_SplashLogo";
    static constexpr const char* DEF_STR_PREFAB = "Prefabs/UI_VersionUpdate";

    // A message box the pipeline raised: its texts and the actions of its
    // buttons, kept while it is on screen (tests press the buttons through it).
    struct Notice {
        EM_PROCESS_TYPE type = EM_PROCESS_TYPE::NOTHING;
        int state = 0;
        int messageId = 0;
        int leftId = 0;
        int rightId = 0;
        std::string param;
        std::function<void()> left;
        std::function<void()> right;
    };

    Ref<Slider> m_SliderBar;
    Ref<Text> m_TxtPro;
    Ref<Text> m_TxtDes;
    Ref<Text> m_TxtVer;

    EM_PROCESS_TYPE m_ProcessNow = EM_PROCESS_TYPE::NOTHING;
    std::string m_Param;  // the archive bytes of an unpacking process
    std::string m_StrAppVerLocal;
    std::string m_StrResVerLocal;
    std::string m_StrAppVerServer;
    std::string m_StrResVerServer;
    std::string m_StrFileListLocal;
    std::string m_StrFileListServer;

    // The splash template, instantiated as a root; nullptr when it is missing.
    static Node* CreateUILogo();
    // This screen's template, instantiated as a root; its component.
    static VersionUpdate* CreateUI();

    void StartProcess(EM_PROCESS_TYPE process, std::string param = {});
    Task StartUpdateVersion(EM_PROCESS_TYPE process, std::string param);
    void SetUIProgress(EM_PROCESS_TYPE type, int progress, std::optional<std::string> param = std::nullopt,
                       std::optional<std::string> title = std::nullopt);
    void ShowUINotice(EM_PROCESS_TYPE type, int state, const std::string& param = {});
    std::string GetFTPPath() const;
    static std::string GetVersionSavePath();
    static void ClearOldABResource();
    static void SaveLocalFlag(EM_PROCESS_TYPE process, int type);
    // Writes `version` encrypted to `path`; false (the old file kept, the
    // reason logged) when it does not encrypt or cannot be written.
    [[nodiscard]] static bool SaveResVersion(const std::string& path, const std::string& version);
    static bool LoadLocalFlag(EM_PROCESS_TYPE process);
    // The update decision, each of the three places on its own. A dotted
    // version whose part is not an integer sets `malformed` and gives false.
    static bool CheckVersionIsNeedUpdate(const std::string& serverVer, const std::string& localVer,
                                         bool* malformed = nullptr);
    // The localised progress text id of a process (0 for none).
    static int TextIdOf(EM_PROCESS_TYPE type);

    // The message box on screen, if the pipeline raised one.
    const std::optional<Notice>& ShownNotice() const { return notice_; }
    // Every process started so far, in order (diagnostics and tests).
    const std::vector<EM_PROCESS_TYPE>& StartedProcesses() const { return started_; }
    // Whether the pipeline has reported that it is done.
    bool Done() const { return done_; }

protected:
    void Start() override;
    void Update() override;

private:
    struct Reply {
        bool done = false;
        int failed = 1;
        int64_t code = 0;
        std::string value;
    };

    Task CheckOldFile();
    Task PackGet(EM_PROCESS_TYPE process);
    Task PackUnzip(EM_PROCESS_TYPE process, std::string bytes);
    Task AppVerLocal();
    Task ResVerLocal();
    Task AppVerServer();
    Task ResVerServer();
    Task ResListServer();
    Task ResListLocal();
    void DownloadFiles();
    void OnDownloadFailed(int d, int w);
    Task SaveVer();
    Task LoadingGame();
    // Registers the project shaders of the loaded "shader" bundle and, when a
    // renderer draws, compiles every shader before the game starts.
    void PrepareLoadedShaders();
    void StartGame();

    Task ReadLocalFile(const std::string& fileName, Reply* out);
    Task ReadServerFile(const std::string& fileName, bool cacheBusting, Reply* out);
    void Retry(EM_PROCESS_TYPE process);
    static std::string FlagPath(EM_PROCESS_TYPE process);

    std::optional<Notice> notice_;
    std::vector<EM_PROCESS_TYPE> started_;
    bool restartFromUnpack_ = false;  // the last download failure emptied the directory
    bool done_ = false;
};

}  // namespace cove
