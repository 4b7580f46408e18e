/*
 * Builds and writes the exception log for an error that reached the top of the program.
 * record_unhandled_error describes the exception and composes a notice naming the log path. The
 * notice is followed by a report: time, type and message, stack, and version with hash, each
 * section after a separator. The text is written atomically and returned for display, with one
 * notice line changed when the file could not be written.
 */
#include "exception_report.h"

#include "app/build_config.h"
#include "errors.h"
#include "messages.h"
#include "text_format.h"
#include "utils.h"

#include <QDir>
#include <QSaveFile>

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>

namespace mirelo {

namespace {

QString current_exception_type_name() {
#if defined(__GNUC__)
    // __cxa_current_exception_type names the exception currently being handled, so it yields a
    // type only inside a catch block; describe_error calls it from catch (...).
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return QString::fromLatin1(EXC_UNKNOWN_ERROR_TYPE);
    }
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                 std::free);
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(type->name());
#else
    // Visual C++ has no portable way to name an exception that is not a std::exception.
    return QString::fromLatin1(EXC_UNKNOWN_ERROR_TYPE);
#endif
}

} // namespace

ErrorDescription describe_error(const std::exception_ptr& error) {
    ErrorDescription description;
    // A null pointer is not rethrown; it gets the unknown type and the message of its own.
    if (!error) {
        description.type_name = QString::fromLatin1(EXC_UNKNOWN_ERROR_TYPE);
        description.message = QString::fromLatin1(EXC_TERMINATE_WITHOUT_ERROR);
        return description;
    }
    try {
        // Rethrowing is the way to reach the exception's type. An exception not derived from
        // std::exception keeps an empty message and an empty stack.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        description.type_name = error_type_name(e);
        description.message = error_message(e);
        description.call_stack = error_call_stack(e);
    } catch (...) {
        description.type_name = current_exception_type_name();
    }
    return description;
}

QString exception_log_path() {
    const QString folder = get_writable_path(QString::fromLatin1(APP_SHORT_NAME), true);
    const QString name = format(QString::fromLatin1(EXC_LOG_FILE_NAME), APP_SHORT_NAME);
    return QDir(folder).absoluteFilePath(name);
}

QString compose_exception_notice(const QString& log_path) {
    const QStringList lines = {
        QString::fromLatin1(EXC_NOTICE_OCCURRED),
        QString::fromLatin1(EXC_NOTICE_REPORT),
        QString(),
        QString::fromLatin1(EXC_NOTICE_WRITTEN),
        format(QString::fromLatin1(EXC_NOTICE_PATH), log_path),
        QString(),
        QString::fromLatin1(EXC_NOTICE_INFORMATION),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString compose_exception_report(const ErrorDescription& error, const QDateTime& when, const QString& version,
                                 const QString& hash) {
    const QString separator(EXC_SEPARATOR_WIDTH, QLatin1Char('-'));
    // An empty stack, as for any exception other than a MireloError or on a build without glibc,
    // shows a fixed text instead.
    const QString stack = error.call_stack.isEmpty() ? QString::fromLatin1(EXC_NO_CALL_STACK)
                                                     : error.call_stack.join(QLatin1Char('\n'));
    const QStringList sections = {
        separator, when.toString(QString::fromLatin1(EXC_TIME_FORMAT)),
        separator, format(QString::fromLatin1(EXC_TYPE_AND_MESSAGE), error.type_name, error.message),
        separator, stack,
        separator, format(QString::fromLatin1(EXC_VERSION_AND_HASH), version, hash),
    };
    return sections.join(QLatin1Char('\n'));
}

bool write_exception_log(const QString& path, const QString& text) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves no partial log behind.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    file.write(text.toUtf8());
    return file.commit();
}

QString record_unhandled_error(const std::exception_ptr& error) {
    const QString hash = get_git_hash();
    const QString path = exception_log_path();
    const QString text = compose_exception_notice(path) +
                         compose_exception_report(describe_error(error), QDateTime::currentDateTime(),
                                                  QString::fromUtf8(build::VERSION_TEXT), hash);
    if (write_exception_log(path, text)) {
        return text;
    }
    // The user still gets the report, told that the file is missing.
    QString shown = text;
    // Only the notice line about the written file is swapped; the rest of the text stays as
    // composed.
    shown.replace(QString::fromLatin1(EXC_NOTICE_WRITTEN), QString::fromLatin1(EXC_NOTICE_NOT_WRITTEN));
    return shown;
}

} // namespace mirelo
