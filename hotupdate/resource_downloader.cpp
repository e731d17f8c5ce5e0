#include "hotupdate/resource_downloader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#include "assets/asset_bundle_config.h"
#include "base/console.h"
#include "base/format.h"
#include "base/text_escape.h"
#include "core/log_man.h"
#include "core/md5_tools.h"
#include "core/rijndael.h"
#include "files/file_utility.h"
#include "hotupdate/content_path.h"
#include "hotupdate/detail/file_fetch.h"
#include "hotupdate/detail/list_writer.h"
#include "platform/services.h"
#include "platform/web_client.h"

namespace cove {

COVE_REGISTER_COMPONENT(ResourceDownloader) {}

namespace {

// Lists are trusted like the record, and their digests are version markers:
// a content pipeline may write any digest. A build whose lists carry the
// MD5 of each file's bytes (as cove-pack writes them) turns this on, and a
// file that does not match its digest is then not installed.
bool ChecksDigests() {
    return Services::Build().GetBool("hotupdate.check_digests", false);
}

int RandomSuffix() {
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(100000, 999999)(engine);
}

// A path from a list, printable on one line whatever it holds.
std::string Printable(std::string_view text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char buffer[5];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
            out += buffer;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Path bytes outside the unreserved set are percent-encoded; "/" stays.
std::string EscapeUrlPath(std::string_view path) {
    return PercentEncode(path, [](unsigned char c) { return IsUrlUnreserved(c) || c == '/'; });
}

std::string RelativeSlashPath(const std::string& full, const std::string& root) {
    std::string rel = full.size() > root.size() ? full.substr(root.size()) : std::string();
    std::replace(rel.begin(), rel.end(), '\\', '/');
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    return rel;
}

}  // namespace

ResourceDownloader::ResourceDownloader() = default;
ResourceDownloader::~ResourceDownloader() = default;

void ResourceDownloader::InitDownloader(std::string baseUrl, std::string savePath, Finished onFinished,
                                        Failed onFailed) {
    Clear();
    m_StrBaseUrl = std::move(baseUrl);
    m_StrSavePath = std::move(savePath);
    m_FunFinished = std::move(onFinished);
    m_FunFailed = std::move(onFailed);
}

void ResourceDownloader::SetKVData(const KVTextTool& kv, bool isLocal) {
    (isLocal ? m_LocalVerObj : m_ServerVerObj) = kv;
}

void ResourceDownloader::Clear() {
    m_LocalVerObj.Clear();
    m_ServerVerObj.Clear();
    m_HasNewRecord = false;
    _Clear();
}

void ResourceDownloader::_Clear() {
    m_ListSuccess.clear();
    m_ListFails.clear();
    m_ListWriteFails.clear();
    for (Request& request : m_DictRequesting) {
        if (request.fetch) request.fetch->Abort();
        DropStandby(request);
    }
    m_DictRequesting.clear();
    returned_.clear();
    adopted_.clear();
    m_ListAllFiles.reset();
    m_RequestIndex = 0;
    m_IsRunningDownload = false;
    ++runId_;
}

void ResourceDownloader::StartDownload() {
    Console::Log("****** local check:");
    LocalCheck();
    Console::Log("****** different check:");
    std::vector<Pair> fetchList;
    DifferentCheck(fetchList);
    SaveLocalVersion(AssetBundleConfig::STR_FILE_NAME_VCOM, false);
    m_ListAllFiles = std::move(fetchList);
    m_RequestIndex = 0;
    Console::Log(Format("****** need update files count : {0}", m_ListAllFiles->size()));
    if (m_ListAllFiles->empty()) return Finish();
    m_IsRunningDownload = true;
    StartTask(CompletionWatcher());
}

void ResourceDownloader::LocalCheck() {
    std::optional<FileUtility::FileList> files = FileUtility::GetAllFilesInFolder(m_StrSavePath);
    if (!files) return;
    for (const std::string& full : *files) {
        if (AssetBundleConfig::IsIgnoreRes(full)) {
            Console::Log(Format("****** pass: {0}", full));
            continue;
        }
        std::string rel = RelativeSlashPath(full, m_StrSavePath);
        if (m_ServerVerObj.GetValue(rel).empty()) DeleteOldFile(rel, true);
    }
}

void ResourceDownloader::DifferentCheck(std::vector<Pair>& fetchList) {
    std::optional<KVTextTool::PairList> diff = m_LocalVerObj.GetDiffValueList(m_ServerVerObj);
    if (!diff) return;
    for (Pair& pair : *diff) {
        const std::string& path = pair.first;
        if (AssetBundleConfig::IsIgnoreRes(path)) {
            Console::Log(Format("****** pass: {0}", path));
        } else if (Refuse(path)) {
            continue;
        } else if (pair.second.empty()) {
            DeleteOldFile(path, true);
            RenewLocalFileVersion(path, "");
        } else {
            fetchList.push_back(std::move(pair));
        }
    }
}

bool ResourceDownloader::Refuse(const std::string& path) const {
    if (IsSafeContentPath(path)) return false;
    Console::Error("###### Refused a path outside the hot-data directory: [" + Printable(path) + "]");
    return true;
}

void ResourceDownloader::Update() {
    if (!m_IsRunningDownload || !m_ListAllFiles || !m_ListFails.empty() || !m_ListWriteFails.empty()) return;
    // The frame after the last file: callers have seen the full count, and
    // the run need not wait for the watcher's next second.
    if (AllDone()) return Finish();
    IssueRequests();
    CollectRequests();
    // Slots freed by this frame's answers are filled now, not a frame later.
    if (m_IsRunningDownload && m_ListAllFiles && m_ListFails.empty() && m_ListWriteFails.empty())
        IssueRequests();
}

int ResourceDownloader::Unissued() const {
    int listed = m_ListAllFiles ? static_cast<int>(m_ListAllFiles->size()) - m_RequestIndex : 0;
    return listed + static_cast<int>(returned_.size());
}

ResourceDownloader::Pair ResourceDownloader::NextUnissued() {
    if (!returned_.empty()) {
        Pair entry = std::move(returned_.front());
        returned_.pop_front();
        return entry;
    }
    return (*m_ListAllFiles)[static_cast<size_t>(m_RequestIndex++)];
}

void ResourceDownloader::IssueRequests() {
    int k = std::min(Unissued(), MAX_REQUEST_ONCE - RequestsInFlight());
    for (int i = 0; i < k; ++i) {
        Request request;
        request.entry = NextUnissued();
        if (LeadsOut(request.entry)) {
            m_ListWriteFails.push_back(request.entry);
            continue;
        }
        Launch(request);
        m_DictRequesting.push_back(std::move(request));
    }
    ArmStandbys();
}

// Each fetch in flight gets the next entry as its standby, so that at most
// MAX_REQUEST_ONCE requests are ever on the wire and none waits for a frame.
void ResourceDownloader::ArmStandbys() {
    for (Request& request : m_DictRequesting) {
        if (Unissued() == 0 || !m_ListWriteFails.empty()) return;
        if (!request.fetch || request.next) continue;
        Pair entry = NextUnissued();
        std::string partial = PartialPath(entry);
        if (LeadsOut(entry)) {
            m_ListWriteFails.push_back(entry);
            return;
        }
        if (hotupdate::FileFetch::IsPartialBusy(partial)) {
            returned_.push_front(std::move(entry));
            return;
        }
        DropStalePartials(entry);
        auto standby = std::make_shared<hotupdate::Standby>();
        standby->options.url = FileUrl(entry.first);
        standby->options.partialPath = std::move(partial);
        standby->options.targetPath = m_StrSavePath + "/" + entry.first;
        standby->options.digest = entry.second;
        standby->options.checkDigest = ChecksDigests();
        standby->options.stallTimeoutSeconds = stallTimeoutSeconds_;
        if (!request.fetch->Chain(standby)) {
            returned_.push_front(std::move(entry));  // it ended already: the slot is filled next
            continue;
        }
        request.next = std::move(standby);
        request.nextEntry = std::move(entry);
    }
}

void ResourceDownloader::SettleStandby(Request& request) {
    if (!request.next) return;
    if (std::shared_ptr<hotupdate::FileFetch> started = request.next->Take()) {
        Request adopted;
        adopted.entry = std::move(request.nextEntry);
        adopted.fetch = std::move(started);
        adopted.attempts = 1;
        adopted_.push_back(std::move(adopted));
    } else {
        returned_.push_front(std::move(request.nextEntry));
    }
    request.next.reset();
}

void ResourceDownloader::DropStandby(Request& request) {
    if (!request.next) return;
    if (std::shared_ptr<hotupdate::FileFetch> started = request.next->Take()) started->Abort();
    request.next.reset();
}

void ResourceDownloader::CollectRequests() {
    // Collecting may start the next run (a caller's callback), so walk by index.
    for (size_t i = 0; i < m_DictRequesting.size();) {
        if (Collect(m_DictRequesting[i])) {
            m_DictRequesting.erase(m_DictRequesting.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (Request& request : adopted_) m_DictRequesting.push_back(std::move(request));
    adopted_.clear();
    // After a failure nothing new may start, standbys included.
    if (!m_ListFails.empty() || !m_ListWriteFails.empty())
        for (Request& request : m_DictRequesting) DropStandby(request);
}

bool ResourceDownloader::Launch(Request& request) {
    std::string partial = PartialPath(request.entry);
    if (hotupdate::FileFetch::IsPartialBusy(partial)) return false;
    DropStalePartials(request.entry);
    FileUtility::CheckDirAndCreateWhenNeeded(PartialDir(m_StrSavePath));
    hotupdate::FileFetch::Options options;
    options.url = FileUrl(request.entry.first);
    options.partialPath = std::move(partial);
    options.targetPath = m_StrSavePath + "/" + request.entry.first;
    options.digest = request.entry.second;
    options.checkDigest = ChecksDigests();
    options.stallTimeoutSeconds = stallTimeoutSeconds_;
    std::shared_ptr<WebClient> client = CurrentWebClient();
    request.fetch = hotupdate::FileFetch::Start(std::move(options), *client);
    ++request.attempts;
    return true;
}

bool ResourceDownloader::Collect(Request& request) {
    using hotupdate::FetchEnd;
    if (!request.fetch) {
        if (Now() >= request.retryAt) Launch(request);
        return false;
    }
    if (!request.fetch->IsDone()) return false;
    SettleStandby(request);
    const std::string& path = request.entry.first;
    FetchEnd end = request.fetch->End();
    std::string error = request.fetch->ErrorText();
    request.fetch.reset();
    switch (end) {
        case FetchEnd::Complete:
            LogMan::Info("****** Write Res : " + path);
            RenewLocalFileVersion(path, request.entry.second);
            SaveLocalVersion(AssetBundleConfig::STR_FILE_NAME_VCOM, false);
            m_ListSuccess.push_back(request.entry);
            return true;
        case FetchEnd::RangeRefused:
            --request.attempts;  // the partial is gone; the next request asks for the whole file
            request.retryAt = Now();
            return false;
        case FetchEnd::Transient:
            if (request.attempts <= static_cast<int>(std::size(RETRY_DELAYS))) {
                double delay = RETRY_DELAYS[request.attempts - 1];
                Console::Warning(Format("###### Retrying [{0}] in {1}s: {2}", Printable(path), delay, error));
                request.retryAt = Now() + delay;
                return false;
            }
            break;
        case FetchEnd::WriteFailed:
            Console::Error(Format("###### Writing Failed [{0}]: [{1}]", Printable(path), error));
            m_ListWriteFails.push_back(request.entry);
            return true;
        default:
            break;
    }
    Console::Error(Format("###### Downloading Failed [{0}]: [{1}]", hotupdate::FetchEndName(end),
                          Printable(path) + ": " + error));
    m_ListFails.push_back(request.entry);
    return true;
}

// A link already in the directory could lead the rename out of it.
bool ResourceDownloader::LeadsOut(const Pair& entry) const {
    if (StaysInsideDirectory(m_StrSavePath, entry.first)) return false;
    Console::Error("###### Refused a path that leads out of the hot-data directory: [" +
                   Printable(entry.first) + "]");
    return true;
}

hotupdate::ListWriter& ResourceDownloader::Writer() {
    if (!writer_) writer_ = std::make_unique<hotupdate::ListWriter>();
    return *writer_;
}

bool ResourceDownloader::AllDone() const {
    return m_ListAllFiles && m_ListFails.empty() && m_ListWriteFails.empty() &&
           m_ListSuccess.size() == m_ListAllFiles->size();
}

Task ResourceDownloader::CompletionWatcher() {
    const uint64_t run = runId_;
    while (run == runId_) {
        if (!m_ListAllFiles || m_ListAllFiles->empty()) {
            Finish();
            co_return;
        }
        int d = static_cast<int>(m_ListFails.size()), w = static_cast<int>(m_ListWriteFails.size());
        if (d > 0 || w > 0) {
            Fail(d, w);
            co_return;
        }
        if (AllDone()) {
            Finish();
            co_return;
        }
        co_await WaitSeconds{1.0, true};
    }
}

// The callbacks still see the run's counts; a callback that starts the next
// run keeps it (the run id tells).
void ResourceDownloader::Finish() {
    // Every file of the list is in place: no partial download is needed any more.
    if (!m_StrSavePath.empty()) FileUtility::SafeDeleteDir(PartialDir(m_StrSavePath));
    m_IsRunningDownload = false;
    const uint64_t run = runId_;
    if (Finished finished = m_FunFinished) finished();
    if (run == runId_) _Clear();
}

void ResourceDownloader::Fail(int d, int w) {
    for (Request& request : m_DictRequesting) {
        if (request.fetch) request.fetch->Abort();
        DropStandby(request);
    }
    m_IsRunningDownload = false;
    const uint64_t run = runId_;
    if (Failed failed = m_FunFailed) failed(d, w);
    if (run == runId_) _Clear();
}

ResourceDownloader::Progress ResourceDownloader::GetProgress(int) const {
    Progress progress;
    progress.total = m_ListAllFiles ? static_cast<int>(m_ListAllFiles->size()) : 0;
    progress.done = static_cast<int>(m_ListSuccess.size() + m_ListFails.size() + m_ListWriteFails.size());
    uint64_t announced = 0, received = 0;
    for (const Request& request : m_DictRequesting) {
        if (!request.fetch) continue;
        if (auto length = request.fetch->ContentLength()) announced += *length;
        received += static_cast<uint64_t>(request.fetch->BytesReceived());
    }
    if (progress.total > 0) {
        progress.fraction = static_cast<float>(progress.done) / static_cast<float>(progress.total + 2);
        progress.bytes = Format("{0}/{1}", ParseByteToMB(received), ParseByteToMB(announced));
    }
    return progress;
}

bool ResourceDownloader::SaveLocalVersion(const std::string& fileName, bool isForce) {
    if (!m_HasNewRecord && !isForce) return true;
    std::string path = m_StrSavePath + "/" + fileName;
    std::string text = m_LocalVerObj.GetPrettyText(isForce);
    if (!isForce) {
        Writer().Post(std::move(path), std::move(text));
        m_HasNewRecord = false;
        return true;
    }
    // A failed background save needs nothing more: this write replaces it.
    (void)Writer().Flush();
    const bool written = hotupdate::ListWriter::WriteNow(path, text);
    m_HasNewRecord = !written;
    return written;
}

bool ResourceDownloader::FlushListWrites() {
    if (!writer_ || writer_->Flush()) return true;
    m_HasNewRecord = true;  // the list on disk is behind the one in memory
    return false;
}

void ResourceDownloader::ClearFileDownloaded() {
    Console::Log("****** local clear");
    // No list write may land after the clearing; a failed one left nothing to clear.
    if (writer_) (void)writer_->Flush();
    if (std::optional<FileUtility::FileList> files = FileUtility::GetAllFilesInFolder(m_StrSavePath)) {
        for (const std::string& file : *files) DeleteOldFile(file, false);
    }
    if (!m_StrSavePath.empty()) FileUtility::SafeDeleteDir(PartialDir(m_StrSavePath));
}

void ResourceDownloader::DeleteOldFile(const std::string& filePath, bool isAddPrefix) {
    if (isAddPrefix && (Refuse(filePath) || !StaysInsideDirectory(m_StrSavePath, filePath))) return;
    std::string path = isAddPrefix ? m_StrSavePath + "/" + filePath : filePath;
    LogMan::Info("****** DeleteOldFile : " + path);
    FileUtility::SafeDeleteFile(path);
}

void ResourceDownloader::RenewLocalFileVersion(const std::string& k, const std::string& v) {
    if (v.empty()) {
        m_LocalVerObj.Remove(k);
    } else {
        m_LocalVerObj.UpdateKV(k, v);
    }
    m_HasNewRecord = true;
}

bool ResourceDownloader::CreateAndWriteResFile(const std::string& filePath, std::string_view data) {
    if (Refuse(filePath) || !StaysInsideDirectory(m_StrSavePath, filePath)) return false;
    LogMan::Info("****** Write Res : " + filePath);
    return FileUtility::SafeWriteAllBytes(m_StrSavePath + "/" + filePath, data);
}

// One decimal place, a midpoint rounded up (0.25K shows as 0.3K), computed
// in whole tenths so that no binary fraction decides the last digit.
std::string ResourceDownloader::ParseByteToMB(uint64_t byteLen) {
    const bool kilo = byteLen < 1048576;
    const uint64_t unit = kilo ? 1024 : 1048576;
    const uint64_t tenths = byteLen / unit * 10 + ((byteLen % unit) * 20 + unit) / (2 * unit);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + (kilo ? "K" : "M");
}

std::string ResourceDownloader::FileUrl(const std::string& path) const {
    return m_StrBaseUrl + "/" + EscapeUrlPath(path) + Format("?t={0}", RandomSuffix());
}

std::string ResourceDownloader::PartialPath(const Pair& entry) const {
    return PartialDir(m_StrSavePath) + "/" + MD5Tools::MD5Bytes(entry.first) + "." +
           MD5Tools::MD5Bytes(entry.second) + ".part";
}

void ResourceDownloader::DropStalePartials(const Pair& entry) const {
    std::string own = PartialPath(entry);
    std::string prefix = MD5Tools::MD5Bytes(entry.first) + ".";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(PartialDir(m_StrSavePath), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) == 0 && it->path().string() != own)
            FileUtility::SafeDeleteFile(it->path().string());
    }
}

double ResourceDownloader::Now() const {
    Engine* engine = node() ? node()->engine() : nullptr;
    return engine ? engine->Time().realtimeSinceStartup : 0;
}

void ResourceDownloader::OnDestroy() {
    _Clear();
    writer_.reset();
}

}  // namespace cove
