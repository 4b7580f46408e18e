// The program's one log. Levels with numbers, a chosen destination (a file or nothing), the long and the
// short line format, and record filters. Any thread may log; records are written whole and in order.
#pragma once

#include "text_format.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace mirelo {

inline constexpr int LOG_NOTSET = 0;
inline constexpr int LOG_PICKLE = 6;  // nothing but the module-data dump
inline constexpr int LOG_TRACE = 8;   // the finest traces
inline constexpr int LOG_DEBUG = 10;
inline constexpr int LOG_INFO = 20;
inline constexpr int LOG_WARNING = 30;
inline constexpr int LOG_ERROR = 40;
inline constexpr int LOG_CRITICAL = 50;

struct LogRecord {
    int level = LOG_NOTSET;
    QString level_name;
    QString message;
    qint64 msecs_since_start = 0;
};

// Lets a record pass only when its level equals `level` exactly.
class LogLevelFilter {
public:
    explicit LogLevelFilter(int level) : level(level) {}
    bool filter(const LogRecord& record) const { return record.level == level; }
    int level;
};

enum class LogLineFormat {
    Long,  // "<ms since start>:<LEVEL>:<message>"
    Short, // "<LEVEL>:<message>"
};

class LogFacility {
public:
    static LogFacility& instance();

    // Registers a level name with its number and a convenience operation name (default: the name in lower
    // case). Throws AttributeError when the facility or its loggers already know either name.
    void addLoggingLevel(const QString& levelName, int levelNum, const QString& methodName = QString());
    // Registers TRACE and PICKLE unless they are there already.
    void register_standard_levels();

    // The number of a level name, case-insensitively; FATAL and WARN are accepted too.
    std::optional<int> level_number(const QString& name) const;
    // The name a log line shows for a level number ("Level 7" for one without a name).
    QString level_name(int level) const;
    // Whether the facility or its loggers have an operation of that name (debug, info, trace, ...).
    bool has_method(const QString& methodName) const;

    int level() const { return level_.load(std::memory_order_relaxed); }
    void set_level(int level) { level_.store(level, std::memory_order_relaxed); }
    bool is_enabled_for(int level) const { return level >= this->level() && level > LOG_NOTSET; }

    void set_line_format(LogLineFormat format);
    void add_filter(std::function<bool(const LogRecord&)> filter);
    void clear_filters();

    // Sends the log to the file at `path`, emptying it; an empty path discards every line. Throws
    // MireloError with the system's reason when the file cannot be created.
    void open_file(const QString& path);
    // The file the log goes to; empty when lines are discarded.
    QString file_path() const;
    // Extra receivers of every formatted line (tests, diagnostics). Returns an id for remove_sink.
    int add_sink(std::function<void(const QString& line)> sink);
    void remove_sink(int id);

    void log(int level, const QString& message);
    qint64 msecs_since_start() const;

    ~LogFacility();

private:
    LogFacility();
    LogFacility(const LogFacility&) = delete;
    LogFacility& operator=(const LogFacility&) = delete;

    struct Private;
    Private* d;
    std::atomic<int> level_{LOG_WARNING};
};

// The top-level operations. With arguments the message is a pattern whose "{}" fields are filled, and
// it is only filled when the level is enabled.
namespace logging {

template <typename... Args>
void log(int level, const QString& pattern, const Args&... args) {
    LogFacility& facility = LogFacility::instance();
    if (!facility.is_enabled_for(level)) {
        return;
    }
    if constexpr (sizeof...(Args) == 0) {
        facility.log(level, pattern);
    } else {
        facility.log(level, format(pattern, args...));
    }
}

template <typename... Args> void critical(const QString& p, const Args&... a) { log(LOG_CRITICAL, p, a...); }
template <typename... Args> void error(const QString& p, const Args&... a) { log(LOG_ERROR, p, a...); }
template <typename... Args> void warning(const QString& p, const Args&... a) { log(LOG_WARNING, p, a...); }
template <typename... Args> void info(const QString& p, const Args&... a) { log(LOG_INFO, p, a...); }
template <typename... Args> void debug(const QString& p, const Args&... a) { log(LOG_DEBUG, p, a...); }
template <typename... Args> void trace(const QString& p, const Args&... a) { log(LOG_TRACE, p, a...); }
template <typename... Args> void pickle(const QString& p, const Args&... a) { log(LOG_PICKLE, p, a...); }

inline bool is_enabled_for(int level) {
    return LogFacility::instance().is_enabled_for(level);
}

// Sends Qt's own messages (qDebug, qInfo, qWarning, qCritical, qFatal) into this log at the matching
// level, and on to the handler that was installed before, so a console still shows them.
void route_qt_messages();

} // namespace logging
} // namespace mirelo
