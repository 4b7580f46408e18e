// What the unhandled-error handler writes: the notice naming the exception log, the report of the error
// (time, kind, message, call stack, version and build identifier) and the exception log file itself.
// Kept apart from any window so both front ends and the tests compose the very same text.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>

namespace mirelo {

// The parts of an error the report shows.
struct ErrorDescription {
    QString type_name;
    QString message;
    QStringList call_stack; // innermost frame first; empty when the kind of error records none
};

// Describes any escaped error: ours with their recorded stack, standard ones by their C++ type name,
// anything else by the thrown type as far as the run-time knows it.
ErrorDescription describe_error(const std::exception_ptr& error);

// The absolute path of the exception log ("mirelo-exception.log" in "mirelo" of the documents folder);
// the folder is created when missing.
QString exception_log_path();

// The lines that tell the user where the report went; ends with a line break.
QString compose_exception_notice(const QString& log_path);
// The report: eight sections joined by line breaks, "version {} hash {}" last.
QString compose_exception_report(const ErrorDescription& error, const QDateTime& when, const QString& version,
                                 const QString& hash);

// Writes `text` as the whole content of the file at `path`; returns false when that fails.
bool write_exception_log(const QString& path, const QString& text);

// Does everything the handler does short of showing it: reads the build identifier, composes notice and
// report, replaces the exception log with them (a failure to write is ignored) and returns notice + report.
QString record_unhandled_error(const std::exception_ptr& error);

} // namespace mirelo
