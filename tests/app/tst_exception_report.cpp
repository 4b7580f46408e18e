// What the unhandled-error handler writes: the notice, the eight-section report with the call stack of
// the error, the exception log in the documents folder, and the guard that hands errors to the handler.
#include "app/build_config.h"
#include "app/errors.h"
#include "app/exception_report.h"
#include "app/unhandled_error.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <stdexcept>

using namespace mirelo;

// Kept out of line and outside any namespace so that the stack names it plainly.
__attribute__((noinline)) void raise_value_error_for_report(const QString& message) {
    // The error carries the given text as its message.
    throw ValueError(message);
}

namespace {

// Eighty dashes, the separator between the sections of the report.
const QString SEPARATOR(80, '-');

// The error is thrown and caught here to obtain an exception_ptr whose recorded stack includes
// raise_value_error_for_report.
std::exception_ptr captured_value_error(const QString& message) {
    try {
        raise_value_error_for_report(message);
    } catch (...) {
        return std::current_exception();
    }
    // This is reached only if the call returned without throwing.
    return nullptr;
}

QString read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

// This is the last line expected in a real log: the build's version text with "Uncontrolled
// version" as its hash.
QString version_line() {
    return QString("version %1 hash Uncontrolled version").arg(build::VERSION_TEXT);
}

} // namespace

class TestExceptionReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void report_sections();
    void notice_names_the_log_file();
    void foreign_errors_are_described_data();
    void foreign_errors_are_described();
    void log_is_written_and_replaced();
    void unwritable_log_is_reported_in_the_notice();
    void guarded_hands_errors_to_the_handler();
    void failing_handler_falls_back_to_the_log();
};

void TestExceptionReport::report_sections() {
    const ErrorDescription error = describe_error(captured_value_error("Invalid log level: verbose"));
    QCOMPARE(error.type_name, QString("ValueError"));
    QCOMPARE(error.message, QString("Invalid log level: verbose"));

    const QDateTime when(QDate(2024, 1, 31), QTime(23, 59, 58));
    // The version and hash arguments go straight into the final line, as the last check shows.
    const QStringList lines = compose_exception_report(error, when, "1.0.7", "abc123").split('\n');
    QVERIFY(lines.size() >= 10);
    QCOMPARE(lines[0], SEPARATOR);
    QCOMPARE(lines[1], QString("2024-01-31, 23:59:58"));
    QCOMPARE(lines[2], SEPARATOR);
    QCOMPARE(lines[3], QString("ValueError: "));
    QCOMPARE(lines[4], QString("Invalid log level: verbose"));
    QCOMPARE(lines[5], SEPARATOR);
    const int stack_end = lines.indexOf(SEPARATOR, 6);
    QVERIFY(stack_end > 6);
    const QStringList stack = lines.mid(6, stack_end - 6);
    QCOMPARE(stack, error.call_stack);
    // Innermost first: the function that raised it, not the error's own constructor.
    QVERIFY2(stack.first().contains("raise_value_error_for_report"), qPrintable(stack.join('\n')));
    QVERIFY(!stack.first().contains("MireloError"));
    QCOMPARE(stack_end, lines.size() - 2);
    QCOMPARE(lines.last(), QString("version 1.0.7 hash abc123"));
}

void TestExceptionReport::notice_names_the_log_file() {
    const QString notice = compose_exception_notice("/home/user/Documents/mirelo/mirelo-exception.log");
    // The path is quoted and indented, and the notice ends with "Error information:\n" so the
    // report can follow directly.
    QCOMPARE(notice, QString("An unhandled exception occurred.\n"
                             "Please report the problem to your supplier\n"
                             "\n"
                             "This information has been written to file:\n"
                             "  \"/home/user/Documents/mirelo/mirelo-exception.log\".\n"
                             "\n"
                             "Error information:\n"));
}

void TestExceptionReport::foreign_errors_are_described_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("type_name");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard error") << 0 << "std::out_of_range"
                                    << "index 7";
    // A thrown int has no message, so the message line stays empty.
    QTest::newRow("not an exception class") << 1 << "int"
                                            << "";
}

void TestExceptionReport::foreign_errors_are_described() {
    QFETCH(int, kind);
    QFETCH(QString, type_name);
    QFETCH(QString, message);
    std::exception_ptr thrown;
    try {
        if (kind == 0) {
            throw std::out_of_range("index 7");
        }
        // This runs for kind 1; kind 0 has already thrown above.
        throw 7;
    } catch (...) {
        thrown = std::current_exception();
    }
    const ErrorDescription error = describe_error(thrown);
    QCOMPARE(error.type_name, type_name);
    QCOMPARE(error.message, message);
    // Errors that are not thrown as the program's own error types come with no recorded stack.
    QVERIFY(error.call_stack.isEmpty());
    // The stack section still says something rather than being blank.
    const QStringList lines =
        compose_exception_report(error, QDateTime::currentDateTime(), "1", "h").split('\n');
    // The type line keeps its ": " suffix even when the message is empty.
    QCOMPARE(lines[3], type_name + ": ");
    QVERIFY(!lines[6].trimmed().isEmpty());
    // An empty stack still takes exactly one line at index 6, followed at index 7 by the closing
    // separator.
    QCOMPARE(lines[7], SEPARATOR);
}

void TestExceptionReport::log_is_written_and_replaced() {
    const QString expected_path = QDir::homePath() + "/Documents/mirelo/mirelo-exception.log";
    QCOMPARE(exception_log_path(), expected_path);

    // The returned text must equal the file exactly: notice followed by report.
    const QString first = record_unhandled_error(captured_value_error("first failure"));
    QCOMPARE(read_file(expected_path), first);
    // The second record replaces the first rather than appending to it, as the absence of "first
    // failure" confirms.
    const QString second = record_unhandled_error(captured_value_error("second failure"));
    const QString content = read_file(expected_path);
    QCOMPARE(content, second);
    QVERIFY(!content.contains("first failure"));
    // The log starts with the notice and then directly with the report's first separator.
    QVERIFY(content.startsWith(compose_exception_notice(expected_path) + SEPARATOR + "\n"));
    QVERIFY(content.contains("\nValueError: \nsecond failure\n"));
    QVERIFY(content.contains("raise_value_error_for_report"));
    QCOMPARE(content.split('\n').last(), version_line());
}

void TestExceptionReport::unwritable_log_is_reported_in_the_notice() {
    // A plain file where the folder should be: neither the folder nor the log can be made.
    const QString documents = QDir::homePath() + "/Documents";
    // Any earlier folder is removed so a plain file can take its name.
    QDir(documents + "/mirelo").removeRecursively();
    QFile blocker(documents + "/mirelo");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Even when writing fails, the full text is still returned to the caller.
    const QString text = record_unhandled_error(captured_value_error("cannot be written"));
    QVERIFY(text.contains("cannot be written"));
    // The notice does not claim a file that is not there.
    QVERIFY(!text.contains("This information has been written to file:"));
    QVERIFY(text.contains("This information could not be written to file:\n  \"" + documents +
                          "/mirelo/mirelo-exception.log\"."));
    // The blocking file must be left as it was and not replaced by a folder. It is removed
    // afterwards so later runs can create the folder.
    QVERIFY(QFileInfo(documents + "/mirelo").isFile());
    QVERIFY(QFile::remove(documents + "/mirelo"));
}

void TestExceptionReport::guarded_hands_errors_to_the_handler() {
    QStringList handled;
    // The previous handler is returned and put back after the guarded calls.
    const UnhandledErrorHandler previous = set_unhandled_error_handler([&](const std::exception_ptr& error) {
        handled << describe_error(error).type_name + "|" + describe_error(error).message;
    });
    int ran = 0;
    // guarded returns true when the callable finishes, and false after the handler has received
    // its error.
    QVERIFY(guarded([&] { ++ran; }));
    QVERIFY(handled.isEmpty());
    QVERIFY(!guarded([&] {
        ++ran;
        throw SerialLinkError("Communication port timed out");
    }));
    QVERIFY(!guarded([&] { throw std::runtime_error("plain"); }));
    // The handler is restored before the comparisons, so a failed check does not leave this
    // capturing handler installed.
    set_unhandled_error_handler(previous);
    // Only the first two callables increment ran; the third throws without touching it.
    QCOMPARE(ran, 2);
    QCOMPARE(handled,
             QStringList({"SerialLinkError|Communication port timed out", "std::runtime_error|plain"}));
}

void TestExceptionReport::failing_handler_falls_back_to_the_log() {
    const UnhandledErrorHandler previous = set_unhandled_error_handler(
        [](const std::exception_ptr&) { throw std::runtime_error("handler broke"); });
    // The handler itself throws, yet this call returns, and the original error still reaches the
    // log file.
    handle_unhandled_error(captured_value_error("reaches the log anyway"));
    set_unhandled_error_handler(previous);
    const QString content = read_file(exception_log_path());
    QVERIFY2(content.contains("ValueError: \nreaches the log anyway"), qPrintable(content));
}

QTEST_GUILESS_MAIN(TestExceptionReport)
#include "tst_exception_report.moc"
