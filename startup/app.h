#pragma once
// The boot component of the first scene. When it starts it brings up the
// logger and the atlas manager, loads the package record with the record key,
// applies the run settings of the last run, and fetches fresh copies of the
// record and the run settings side by side. Once both have reported, it
// starts the game shell with its fields as they stand then.
//
// The start-up accounting: the record's report adds 1000 to `startKey`, the
// settings' report adds 1; the shell starts when the total passes 1000,
// whichever report comes last.
//
// Fields come from the scene file. The record key is a secret: the scene
// names it ({ "secret": "record_key" }) and it is never written back out,
// shown or logged. Main thread only.
#include <string>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/reflection.h"

namespace cove {

class App : public Component {
    COVE_COMPONENT(App)

public:
    // The name of the scene node that carries the shared curves.
    static constexpr const char* CURVES_NODE = "Static_Curves";

    // --- switchable by the run settings ---
    int m_ResourcesMode = 0;  // a ResourceMode value
    bool m_IsPersistentLua = false;
    bool m_IsPersistentConfig = false;
    bool m_IsSimLocalConfig = false;
    bool m_IsSimLocalRes = false;
    bool m_IsSimLocalScript = false;
    bool m_IsSDK = false;
    int m_UrlID = 0;  // the server selector
    // --- set in the scene only ---
    bool m_IsDevLocalScript = false;
    // The record key; empty: the development lookup finds it.
    std::string m_KeyRecordFile;
    Vec2 m_VtResolution{0, 0};  // design resolution of the UI
    bool m_IsSDKRelease = false;
    int startKey = 0;

    // Points the content server at the record's address, applies the stored
    // run settings, then starts both downloads.
    void SetupRecord(const std::string& key);
    void RequestRecordFile(const std::string& key);
    void RequestSettingFile();
    // The start-up accounting (above).
    void DoStartGame(int id);

    // The outcome handlers of the two downloads (codes of
    // VersionConfig::DownloadInfo, -1 when the download could not start).
    void OnRecordState(const std::string& key, int code);
    void OnSettingState(int code);

    // Whether the game shell has been started.
    bool GameStarted() const { return gameStarted_; }

protected:
    void Start() override;

private:
    // Starts a download task of this component; false when it cannot run.
    bool StartDownload(const std::string& fileName, std::function<void(int)> handler);

    bool gameStarted_ = false;
};

}  // namespace cove
