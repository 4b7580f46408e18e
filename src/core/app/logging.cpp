/*
 * Implements the single log behind LogFacility::instance: a mutex-guarded table of level names and
 * numbers, a set of reserved operation names that refuses clashing registrations, an output file,
 * filters and sinks. log() tests the atomic level first. Under the lock it then builds a record,
 * lets every filter veto it, formats one line, and writes that line to the file and to each sink.
 * route_qt_messages feeds Qt's own messages into the same path.
 */
#include "logging.h"

#include "errors.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <vector>

namespace mirelo {

struct LogFacility::Private {
    // Mutable so that const readers such as level_name and has_method can lock it too.
    mutable QMutex mutex;
    QElapsedTimer clock;
    // Holds the names lines show; the aliases FATAL and WARN are never put here, so LOG_CRITICAL
    // is shown as CRITICAL.
    QMap<int, QString> names_by_level;
    QMap<QString, int> levels_by_name; // upper-case names, aliases included
    QSet<QString> top_level_names;     // what the facility itself has: level names and operations
    QSet<QString> logger_methods;      // what every logger has
    LogLineFormat line_format = LogLineFormat::Long;
    std::vector<std::function<bool(const LogRecord&)>> filters;
    QFile file;
    std::vector<std::pair<int, std::function<void(const QString&)>>> sinks;
    // Ids start at 1 and only ever grow, so a stale id given to remove_sink cannot remove a later
    // sink.
    int next_sink_id = 1;
};

LogFacility& LogFacility::instance() {
    // A function-local static is built on the first call, with thread-safe initialisation; its
    // clock starts then, so times count from the first use of the log.
    static LogFacility facility;
    return facility;
}

LogFacility::LogFacility() : d(new Private) {
    d->clock.start();
    const std::pair<int, const char*> levels[] = {{LOG_CRITICAL, "CRITICAL"}, {LOG_ERROR, "ERROR"},
                                                  {LOG_WARNING, "WARNING"},   {LOG_INFO, "INFO"},
                                                  {LOG_DEBUG, "DEBUG"},       {LOG_NOTSET, "NOTSET"}};
    for (const auto& [number, name] : levels) {
        d->names_by_level.insert(number, QString::fromLatin1(name));
        d->levels_by_name.insert(QString::fromLatin1(name), number);
        d->top_level_names.insert(QString::fromLatin1(name));
    }
    d->levels_by_name.insert(QStringLiteral("FATAL"), LOG_CRITICAL);
    d->levels_by_name.insert(QStringLiteral("WARN"), LOG_WARNING);
    d->top_level_names.insert(QStringLiteral("FATAL"));
    d->top_level_names.insert(QStringLiteral("WARN"));
    // Each built-in operation is reserved both at top level and on loggers, so addLoggingLevel
    // refuses, for example, a new level whose method is "info".
    for (const char* method : {"critical", "fatal", "error", "exception", "warning", "warn", "info", "debug", "log"}) {
        d->top_level_names.insert(QString::fromLatin1(method));
        d->logger_methods.insert(QString::fromLatin1(method));
    }
}

LogFacility::~LogFacility() {
    delete d;
}

void LogFacility::addLoggingLevel(const QString& levelName, int levelNum, const QString& methodName) {
    // Example: addLoggingLevel("TRACE", 8) reserves the operation "trace". The clash test uses the
    // level name as given, while the lookup table stores it upper-cased.
    const QString method = methodName.isEmpty() ? levelName.toLower() : methodName;
    QMutexLocker lock(&d->mutex);
    // All three checks run before any insert, so a refused registration leaves every table
    // unchanged.
    if (d->top_level_names.contains(levelName)) {
        throw AttributeError(format("{} already defined in logging module", levelName));
    }
    if (d->top_level_names.contains(method)) {
        throw AttributeError(format("{} already defined in logging module", method));
    }
    if (d->logger_methods.contains(method)) {
        throw AttributeError(format("{} already defined in logger class", method));
    }
    // QMap::insert replaces the entry, so a number that already had a name is shown under the
    // newest one.
    d->names_by_level.insert(levelNum, levelName);
    d->levels_by_name.insert(levelName.toUpper(), levelNum);
    d->top_level_names.insert(levelName);
    d->top_level_names.insert(method);
    d->logger_methods.insert(method);
}

void LogFacility::register_standard_levels() {
    // Checking first makes the call repeatable; without the check, a second call would throw
    // AttributeError.
    if (!has_method(QStringLiteral("trace"))) {
        addLoggingLevel(QStringLiteral("TRACE"), LOG_TRACE);
    }
    if (!has_method(QStringLiteral("pickle"))) {
        addLoggingLevel(QStringLiteral("PICKLE"), LOG_PICKLE);
    }
}

std::optional<int> LogFacility::level_number(const QString& name) const {
    QMutexLocker lock(&d->mutex);
    const auto it = d->levels_by_name.constFind(name.toUpper());
    if (it == d->levels_by_name.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QString LogFacility::level_name(int level) const {
    QMutexLocker lock(&d->mutex);
    // Unknown numbers are named on the fly; 7 gives "Level 7", and nothing is stored.
    return d->names_by_level.value(level, QStringLiteral("Level %1").arg(level));
}

bool LogFacility::has_method(const QString& methodName) const {
    QMutexLocker lock(&d->mutex);
    return d->logger_methods.contains(methodName);
}

void LogFacility::set_line_format(LogLineFormat format) {
    QMutexLocker lock(&d->mutex);
    d->line_format = format;
}

void LogFacility::add_filter(std::function<bool(const LogRecord&)> filter) {
    QMutexLocker lock(&d->mutex);
    d->filters.push_back(std::move(filter));
}

void LogFacility::clear_filters() {
    QMutexLocker lock(&d->mutex);
    d->filters.clear();
}

void LogFacility::open_file(const QString& path) {
    QMutexLocker lock(&d->mutex);
    // The old file is closed before the path is checked. An empty path, or a failed open,
    // therefore leaves no file open, and file_path returns empty.
    d->file.close();
    if (path.isEmpty()) {
        return; // the null device: lines go nowhere
    }
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        const QString reason = d->file.errorString();
        throw MireloError(format("Could not open log file {}: {}", path, reason));
    }
}

QString LogFacility::file_path() const {
    QMutexLocker lock(&d->mutex);
    return d->file.isOpen() ? d->file.fileName() : QString();
}

int LogFacility::add_sink(std::function<void(const QString&)> sink) {
    QMutexLocker lock(&d->mutex);
    const int id = d->next_sink_id++;
    d->sinks.emplace_back(id, std::move(sink));
    return id;
}

void LogFacility::remove_sink(int id) {
    QMutexLocker lock(&d->mutex);
    for (auto it = d->sinks.begin(); it != d->sinks.end(); ++it) {
        if (it->first == id) {
            d->sinks.erase(it);
            return;
        }
    }
}

qint64 LogFacility::msecs_since_start() const {
    return d->clock.elapsed();
}

void LogFacility::log(int level, const QString& message) {
    // The level is read from the atomic without locking, so a disabled record costs no mutex.
    if (!is_enabled_for(level)) {
        return;
    }
    QMutexLocker lock(&d->mutex);
    LogRecord record{level, d->names_by_level.value(level, QStringLiteral("Level %1").arg(level)), message,
                     d->clock.elapsed()};
    // Every filter must accept the record. The first one that returns false drops the record
    // before formatting, and the filters after it are not called.
    for (const auto& filter : d->filters) {
        if (!filter(record)) {
            return;
        }
    }
    QString line;
    // Examples: Short gives "INFO:ready"; Long gives "1532:INFO:ready" when 1532 ms have passed
    // since the clock started.
    if (d->line_format == LogLineFormat::Short) {
        line = record.level_name + QLatin1Char(':') + record.message;
    } else {
        line = QString::number(record.msecs_since_start) + QLatin1Char(':') + record.level_name + QLatin1Char(':') +
               record.message;
    }
    if (d->file.isOpen()) {
        d->file.write(line.toUtf8());
        d->file.write("\n", 1);
        // Flushing after each line keeps the file complete up to the last record, even if the
        // process ends right after.
        d->file.flush();
    }
    // Sinks are called while the mutex is held, in the order they were added. Each receives the
    // line without a line break.
    for (const auto& sink : d->sinks) {
        sink.second(line);
    }
}

namespace logging {

namespace {

QtMessageHandler previous_qt_handler = nullptr;

int level_of_qt_message(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return LOG_DEBUG;
    case QtInfoMsg:
        return LOG_INFO;
    case QtWarningMsg:
        return LOG_WARNING;
    case QtCriticalMsg:
        // Qt's critical level maps to ERROR; only qFatal maps to CRITICAL.
        return LOG_ERROR;
    case QtFatalMsg:
        return LOG_CRITICAL;
    }
    return LOG_WARNING;
}

void log_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The message is Qt's text, not a pattern: it goes in as it is.
    LogFacility::instance().log(level_of_qt_message(type), message);
    if (previous_qt_handler != nullptr) {
        previous_qt_handler(type, context, message); // ends the process for qFatal
    }
}

} // namespace

void route_qt_messages() {
    QtMessageHandler previous = qInstallMessageHandler(log_qt_message);
    // Guards against a second call. In that case qInstallMessageHandler returns our own handler,
    // and storing it would make log_qt_message call itself without end.
    if (previous != log_qt_message) {
        previous_qt_handler = previous;
    }
}

} // namespace logging
} // namespace mirelo
