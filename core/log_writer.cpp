#include "core/log_writer.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "base/console.h"
#include "base/format.h"
#include "base/text_util.h"
#include "files/file_utility.h"

namespace cove {

std::mutex LogWriter::m_locker;

namespace {

// The name of a listed file without its extension.
std::string NameWithoutExtension(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Title and time come from scripts; a separator in either would put the
// file somewhere other than the log directory.
bool HoldsPathSeparator(std::string_view text) {
    return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

struct TimedLog {
    std::string time;
    std::string path;
};

// The logs named title_part_time, in listing order; none when two share a time.
std::optional<std::vector<TimedLog>> LogsByTime(const std::vector<std::string>& paths) {
    std::vector<TimedLog> logs;
    std::set<std::string, std::less<>> seen;
    for (const std::string& path : paths) {
        std::vector<std::string> parts = SplitText(NameWithoutExtension(path), '_');
        if (parts.size() != 3) continue;
        if (!seen.insert(parts[2]).second) {
            Console::Error(Format("###### GetLogs: two log files have the time {0}", parts[2]));
            return std::nullopt;
        }
        logs.push_back({parts[2], path});
    }
    return logs;
}

}  // namespace

LogWriter::LogWriter(std::string_view persistentDataPath) : m_logPath(std::string(persistentDataPath) + "/log/") {
    FileUtility::CheckDirAndCreateWhenNeeded(m_logPath);
}

void LogWriter::WriteLog(std::string_view msg, LogLevel) {
    std::string failure;
    {
        std::lock_guard lock(m_locker);
        try {
            m_LogRecord.append(msg).append("\n").append("\r\n");
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    // Printed outside the lock: the console feed may log again.
    if (!failure.empty()) Console::Error(failure);
}

void LogWriter::ReName(std::string_view logTitle, std::string_view time) {
    if (logTitle.empty() || time.empty()) return;
    if (HoldsPathSeparator(logTitle) || HoldsPathSeparator(time)) {
        Console::Error(Format("###### ReName: a log title or time holds a path separator: {0}_{1}", logTitle, time));
        return;
    }
    std::string title(logTitle);
    for (char& c : title)
        if (c == '.') c = '_';
    const std::string path = m_logPath + Format(DEF_LOG_FILE_FORMAT, title, time);
    FileUtility::SafeWriteAllText(path, Record());
}

std::optional<std::vector<std::string>> LogWriter::GetLogs() const {
    // Checked first: the listing would print an error line for a missing folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(m_logPath, ec)) return std::nullopt;
    return FileUtility::GetSpecifyFilesInFolder(m_logPath, "*.txt");
}

std::optional<std::vector<std::string>> LogWriter::GetLogs(std::string_view timeSt, std::string_view timeEd) const {
    if (timeSt.empty() || timeEd.empty()) return std::nullopt;
    auto all = GetLogs();
    if (!all || all->empty()) return std::nullopt;
    auto logs = LogsByTime(*all);
    if (!logs) return std::nullopt;
    std::vector<std::string> found;
    for (const TimedLog& log : *logs) {
        const bool match = timeSt == timeEd ? log.time == timeSt : log.time > timeSt && log.time < timeEd;
        if (match) found.push_back(log.path);
    }
    return found;
}

void LogWriter::Release() { std::lock_guard lock(m_locker); }

std::string LogWriter::Record() const {
    std::lock_guard lock(m_locker);
    return m_LogRecord;
}

}  // namespace cove
