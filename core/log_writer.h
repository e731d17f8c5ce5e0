#pragma once
// Collects log entries in memory and saves the whole collection to a named
// file in the log directory on request. Used only through LogMan.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/log_level.h"

namespace cove {

class LogWriter {
public:
    enum class WriteType : int { Cache2Write = 0 };

    // Names saved files: title, time.
    static constexpr std::string_view DEF_LOG_FILE_FORMAT = "{0}_{1}.txt";

    // `persistentDataPath` is the app's persistent data directory; the log
    // directory "/log/" below it is created when missing.
    explicit LogWriter(std::string_view persistentDataPath);
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Appends the entry and a line end to the buffer. `level` is not used.
    void WriteLog(std::string_view msg, LogLevel level);

    // Saves the whole buffer as m_logPath + logTitle + "_" + time + ".txt",
    // every "." of the title turned into "_". Nothing happens for an empty
    // title or time, nor (with an error line) for a title or time holding a
    // path separator. The buffer is kept.
    void ReName(std::string_view logTitle, std::string_view time);

    // Full paths of every "*.txt" under the log directory; none when it is missing.
    std::optional<std::vector<std::string>> GetLogs() const;

    // The saved logs whose time part (the third "_" part of the file name)
    // equals timeSt when both bounds are equal, else lies strictly between
    // them as text. None for an empty bound, no logs, or two files with the
    // same time part.
    std::optional<std::vector<std::string>> GetLogs(std::string_view timeSt, std::string_view timeEd) const;

    // Waits for any append in progress; there is no open file in Cache2Write.
    void Release();

    // A copy of everything written since start.
    std::string Record() const;
    const std::string& LogPath() const { return m_logPath; }

private:
    WriteType m_writeType = WriteType::Cache2Write;
    std::string m_logPath;
    std::string m_LogRecord;
    // One lock for the whole class, as every writer shares the process's log.
    static std::mutex m_locker;
};

}  // namespace cove
