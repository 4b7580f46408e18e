// Start-up helpers: the build identifier, writable folders, time stamps, the at-home check, the developer
// flag, the command line as a list of texts, and Qt's own messages in the log.
#include "app/build_config.h"
#include "app/command_line.h"
#include "app/errors.h"
#include "app/logging.h"
#include "app/messages.h"
#include "app/utils.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <future>

#include <unistd.h>

using namespace mirelo;

// These declarations let std::optional values serve as QTest data columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

// Turns each int into a char, so test rows can hold bytes above 0x7F and zero bytes that a string
// literal would cut off.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

// QVERIFY and QCOMPARE return only from this helper on failure; the failure is still recorded for
// the calling test.
void write_file(const QString& path, const QByteArray& content) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

} // namespace

class TestAppUtils : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void git_hash_decoding_data();
    void git_hash_decoding();
    void git_hash_file_in_working_directory_data();
    void git_hash_file_in_working_directory();

    void writable_path_is_created_data();
    void writable_path_is_created();
    void timestamp_is_local_time_in_14_digits();
    void installed_module_dir_data();
    void installed_module_dir();
    void installed_module_dir_of_the_build();

    void at_home_without_settings_looks_nothing_up();
    void at_home_compares_resolved_address_data();
    void at_home_compares_resolved_address();
    void at_home_abandons_a_slow_look_up();
    void at_home_with_system_resolver_on_loopback();

    void dev_flag_from_parent_names_data();
    void dev_flag_from_parent_names();
    void parent_process_names_are_found();

    void readable_dir_checks();
    void dev_defaults_data();
    void dev_defaults();
    void parsing_fills_arguments_data();
    void parsing_fills_arguments();
    void invalid_log_level_names_the_level_as_typed_data();
    void invalid_log_level_names_the_level_as_typed();

    void qt_messages_reach_the_log();
};

// The levels are registered once, so log_level_from_name and the log captures know their names.
void TestAppUtils::initTestCase() {
    LogFacility::instance().register_standard_levels();
}

// As the row names say: a trailing newline and a byte-order mark are removed and non-ASCII
// characters are dropped; invalid UTF-8 of even length is read as UTF-16, while odd lengths and
// broken surrogates give no value.
void TestAppUtils::git_hash_decoding_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("utf-8 line") << QByteArray("3f9a2c1\n") << std::optional<QString>("3f9a2c1");
    QTest::newRow("utf-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF"
                                                              "abc")
                                                << std::optional<QString>("abc");
    QTest::newRow("utf-8 non-ascii dropped")
        << QByteArray("v1-\xC3\xA9-\xE2\x82\xAC-x") << std::optional<QString>("v1---x");
    QTest::newRow("utf-16 le with byte-order mark")
        << bytes({0xFF, 0xFE, 'a', 0, '1', 0, 0xE9, 0, 'b', 0}) << std::optional<QString>("a1b");
    QTest::newRow("utf-16 le surrogate pair dropped")
        << bytes({0xFF, 0xFE, 'x', 0, 0x3D, 0xD8, 0x00, 0xDE, 'y', 0}) << std::optional<QString>("xy");
    // An empty file gives an empty text, not an empty optional.
    QTest::newRow("empty file") << QByteArray() << std::optional<QString>("");
    QTest::newRow("odd length, not utf-8") << bytes({0xFF, 0xFE, 'a'}) << std::optional<QString>();
    QTest::newRow("lone high surrogate") << bytes({0xFF, 0xFE, 0x00, 0xD8}) << std::optional<QString>();
    QTest::newRow("low surrogate first")
        << bytes({0xFF, 0xFE, 0x00, 0xDC, 0x3D, 0xD8}) << std::optional<QString>();
    QTest::newRow("truncated utf-8, even length: utf-16") << bytes({'a', 0xC3}) << std::optional<QString>("");
    QTest::newRow("truncated utf-8, odd length") << bytes({'a', 'b', 0xC3}) << std::optional<QString>();
}

void TestAppUtils::git_hash_decoding() {
    QFETCH(QByteArray, content);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(decode_git_hash(content), expected);
}

// A missing file and an undecodable one both fall back to GIT_HASH_UNCONTROLLED.
void TestAppUtils::git_hash_file_in_working_directory_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << false << QByteArray() << GIT_HASH_UNCONTROLLED;
    QTest::newRow("utf-16 with mark") << true << bytes({0xFF, 0xFE, 'd', 0, 'e', 0, 'v', 0}) << "dev";
    QTest::newRow("undecodable") << true << bytes({0xFF, 0xFE, 0x00}) << GIT_HASH_UNCONTROLLED;
}

void TestAppUtils::git_hash_file_in_working_directory() {
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    // Each row gets a folder named after its data tag, so a file written for one row is never read
    // by another.
    const QString dir = test::scratch_dir() + "/git-hash-" + QTest::currentDataTag();
    QVERIFY(QDir().mkpath(dir));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir));
    if (present) {
        write_file(GIT_HASH_FILE_NAME, content);
    }
    // get_git_hash reads GIT_HASH_FILE_NAME relative to the working directory, so that directory
    // is switched around the call and restored before the comparison can fail.
    const QString hash = get_git_hash();
    QDir::setCurrent(previous);
    QCOMPARE(hash, expected);
}

void TestAppUtils::writable_path_is_created_data() {
    QTest::addColumn<std::optional<QString>>("suffix");
    QTest::addColumn<bool>("document");
    QTest::addColumn<QString>("base");
    const QString documents = QDir::homePath() + "/Documents";
    // The test environment must set XDG_DATA_HOME; when it is empty, writable_path_is_created
    // fails with a message.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    QTest::newRow("documents sub-folder") << std::optional<QString>("mirelo") << true << documents;
    QTest::newRow("data sub-folders") << std::optional<QString>("calibrationData/deep") << false << data;
    QTest::newRow("data without suffix") << std::optional<QString>() << false << data;
}

void TestAppUtils::writable_path_is_created() {
    QFETCH(std::optional<QString>, suffix);
    QFETCH(bool, document);
    QFETCH(QString, base);
    QVERIFY2(!base.isEmpty(), "the test runs with its own data folder");
    const QString path = get_writable_path(suffix, document);
    QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
    QVERIFY2(QFileInfo(path).isWritable(), qPrintable(path));
    // Both paths go through cleanPath, so trailing slashes or ".." parts do not break the prefix
    // check.
    QVERIFY2(QDir::cleanPath(path).startsWith(QDir::cleanPath(base)), qPrintable(path + " not in " + base));
    if (suffix) {
        QVERIFY2(QDir::cleanPath(path).endsWith("/" + *suffix), qPrintable(path));
    }
}

// A modules folder beside the program wins; otherwise the relative path is resolved from bin; an
// empty relative path and "modules" both end at bin/modules.
void TestAppUtils::installed_module_dir_data() {
    QTest::addColumn<bool>("beside");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("expected");
    QTest::newRow("beside the program wins") << true << "../share/mirelo/modules" << "bin/modules";
    QTest::newRow("installed data folder") << false << "../share/mirelo/modules" << "share/mirelo/modules";
    QTest::newRow("no installed folder") << false << "" << "bin/modules";
    QTest::newRow("one-folder installation") << false << "modules" << "bin/modules";
}

void TestAppUtils::installed_module_dir() {
    QFETCH(bool, beside);
    QFETCH(QString, relative);
    QFETCH(QString, expected);
    // The counter gives each row a fresh prefix, so a bin/modules folder made for one row cannot
    // affect the next.
    static int counter = 0;
    const QString prefix = mirelo::test::scratch_dir() + QStringLiteral("/install-%1").arg(++counter);
    QVERIFY(QDir().mkpath(prefix + "/bin"));
    if (beside) {
        QVERIFY(QDir().mkpath(prefix + "/bin/modules"));
    }
    // The "installed data folder" row creates no share folder, yet expects
    // prefix/share/mirelo/modules: "../share/mirelo/modules" from bin is normalised, and that row
    // shows the folder does not have to exist.
    QCOMPARE(mirelo::installed_module_dir(prefix + "/bin", relative), prefix + "/" + expected);
}

void TestAppUtils::installed_module_dir_of_the_build() {
    // The build installs the definitions under the data folder of its prefix (on Windows: beside the
    // programs); an installed program finds them from its own folder.
    const QString prefix = mirelo::test::scratch_dir() + QStringLiteral("/install-build");
    QVERIFY(QDir().mkpath(prefix + "/bin"));
#ifdef Q_OS_WIN
    // Without a relative path the build's own default is used, and it differs by platform.
    QCOMPARE(mirelo::installed_module_dir(prefix + "/bin"), prefix + "/bin/modules");
#else
    QCOMPARE(mirelo::installed_module_dir(prefix + "/bin"), prefix + "/share/mirelo/modules");
#endif
}

void TestAppUtils::timestamp_is_local_time_in_14_digits() {
    // Each bound is widened by one second, because the stamp only has second resolution.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QString stamp = get_timestamp();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);
    QVERIFY2(QRegularExpression("^\\d{14}$").match(stamp).hasMatch(), qPrintable(stamp));
    const QDateTime parsed = QDateTime::fromString(stamp, "yyyyMMddHHmmss");
    QVERIFY(parsed.isValid());
    // The milliseconds are removed from before, so a stamp truncated to its second is not mistaken
    // for an earlier time.
    QVERIFY(parsed >= before.addMSecs(-before.time().msec()) && parsed <= after);
}

void TestAppUtils::at_home_without_settings_looks_nothing_up() {
    // Only meaningful when the build has no at-home host configured.
    if (QByteArray(build::AT_HOME_HOST).size() > 0) {
        QSKIP("this build has an at-home host");
    }
    test::LogCapture capture(LOG_DEBUG);
    QVERIFY(!check_at_home());
    QVERIFY(capture.contains(AT_HOME_NOT_CONFIGURED));
    // With nothing configured, nothing is looked up and the result is logged as False.
    QVERIFY(!capture.contains("looking up"));
    QVERIFY(capture.contains("DEBUG:at-home check: False"));
}

void TestAppUtils::at_home_compares_resolved_address_data() {
    QTest::addColumn<std::optional<QStringList>>("resolved");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("logged");
    // True when the configured address is among the resolved ones, even when it is not the first.
    QTest::newRow("the address") << std::optional<QStringList>(QStringList{"10.9.8.1", "10.9.8.7"}) << true
                                 << "at-home check: True";
    QTest::newRow("another address") << std::optional<QStringList>(QStringList{"10.9.8.6"}) << false
                                     << "at-home check: False";
    // The resolver returns no value and sets error, and the logged line ends with that error text.
    QTest::newRow("look-up fails") << std::optional<QStringList>() << false
                                   << "at-home check: look-up of factory.lan failed: no such host";
}

void TestAppUtils::at_home_compares_resolved_address() {
    QFETCH(std::optional<QStringList>, resolved);
    QFETCH(bool, expected);
    QFETCH(QString, logged);
    test::LogCapture capture(LOG_DEBUG);
    // Atomic because the resolver may be called from a worker thread, as the slow look-up test
    // shows.
    std::atomic<int> calls{0};
    QString asked;
    const auto resolver = [&](const QString& host, QString& error) -> std::optional<QStringList> {
        ++calls;
        asked = host;
        if (!resolved) {
            error = "no such host";
        }
        return resolved;
    };
    // The 10000 ms limit leaves this resolver, which answers at once, ample time.
    QCOMPARE(check_at_home("factory.lan", "10.9.8.7", 10000, resolver), expected);
    QCOMPARE(calls.load(), 1);
    QCOMPARE(asked, QString("factory.lan"));
    QVERIFY(capture.contains("at-home check: looking up factory.lan"));
    QVERIFY2(capture.contains(logged), qPrintable(capture.lines().join('\n')));
}

void TestAppUtils::at_home_abandons_a_slow_look_up() {
    test::LogCapture capture(LOG_DEBUG);
    // The promises are shared and captured by value, so the worker can still use them after
    // check_at_home has returned and given up on it.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> worker_done = finished->get_future();
    const auto resolver = [released, finished](const QString&, QString&) -> std::optional<QStringList> {
        // Holds the worker until the check has given up; bounded so a broken check cannot hang the test.
        released.wait_for(std::chrono::seconds(60));
        finished->set_value();
        return QStringList{"10.9.8.7"};
    };
    // A check that waited for the worker would only return after the 60 s bound above, with true.
    QVERIFY(!check_at_home("factory.lan", "10.9.8.7", 50, resolver));
    QVERIFY(capture.contains("DEBUG:at-home check: look-up of factory.lan timed out"));
    QVERIFY(capture.contains("DEBUG:at-home check: False"));
    // Releasing the worker lets it run to the end and set finished.
    release->set_value();
    // The abandoned worker still finishes, harmlessly.
    QCOMPARE(worker_done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

void TestAppUtils::at_home_with_system_resolver_on_loopback() {
    // "localhost" comes from the hosts file: nothing leaves the machine.
    QVERIFY(check_at_home("localhost", "127.0.0.1", 10000));
    QVERIFY(!check_at_home("localhost", "10.9.8.7", 10000));
}

void TestAppUtils::dev_flag_from_parent_names_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("expected");
    // A debugger or IDE name anywhere in the chain marks a development run; Windows names with
    // .exe count too, and an empty chain gives false.
    QTest::newRow("installed, from the desktop") << QStringList{"plasmashell", "systemd"} << false;
    QTest::newRow("from a terminal") << QStringList{"bash", "konsole", "systemd"} << false;
    QTest::newRow("under the debugger") << QStringList{"gdb", "qtcreator", "systemd"} << true;
    QTest::newRow("run from the IDE") << QStringList{"qtcreator_proce", "qtcreator", "systemd"} << true;
    // Names are matched whole: "gdbus" does not count as "gdb".
    QTest::newRow("name only similar") << QStringList{"gdbus", "codec"} << false;
    QTest::newRow("Windows names, from the IDE") << QStringList{"QtCreator.exe", "explorer.exe"} << true;
    QTest::newRow("Windows names, under Visual Studio") << QStringList{"devenv.exe"} << true;
    QTest::newRow("Windows names, installed") << QStringList{"explorer.exe", "codec.exe"} << false;
    QTest::newRow("nothing known") << QStringList{} << false;
}

void TestAppUtils::dev_flag_from_parent_names() {
    QFETCH(QStringList, names);
    QFETCH(bool, expected);
    QCOMPARE(is_dev_process_chain(names), expected);
}

void TestAppUtils::parent_process_names_are_found() {
#if defined(Q_OS_LINUX)
    const QStringList names = parent_process_names();
    QVERIFY(!names.isEmpty());
    // Every name must be non-empty.
    QVERIFY(!names.contains(QString()));
#else
    QSKIP("parent processes are read on Linux only");
#endif
}

void TestAppUtils::readable_dir_checks() {
    const QString dir = test::scratch_dir() + "/readable";
    QVERIFY(QDir().mkpath(dir));
    // A readable directory is returned unchanged.
    QCOMPARE(readable_dir(dir), dir);
    const QString file = dir + "/plain-file";
    write_file(file, "x");
    try {
        readable_dir(file);
        QFAIL("a file is not a directory");
    } catch (const ValueError& e) {
        // A plain file and a missing path get the same message.
        QCOMPARE(e.message(), file + " is not a valid path");
    }
    try {
        readable_dir(dir + "/missing");
        QFAIL("a missing directory is not a directory");
    } catch (const ValueError& e) {
        QCOMPARE(e.message(), dir + "/missing is not a valid path");
    }
    // The super-user bypasses the permission bits, so the closed directory would still be
    // readable.
    if (geteuid() == 0) {
        QSKIP("the super-user reads every directory");
    }
    const QString closed = dir + "/closed";
    QVERIFY(QDir().mkpath(closed));
    // Owner write only, with neither read nor execute.
    QVERIFY(QFile::setPermissions(closed, QFileDevice::WriteOwner));
    try {
        readable_dir(closed);
        // The permissions are restored in both branches, so the scratch folder can be removed
        // afterwards.
        QFile::setPermissions(closed,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFAIL("an unreadable directory must be refused");
    } catch (const ValueError& e) {
        QFile::setPermissions(closed,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(e.message(), closed + " is not a readable dir");
    }
}

void TestAppUtils::dev_defaults_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("expected");
    const QString home = QDir::homePath();
    // The log file path uses native separators, as the expected argument text does.
    const QString logfile = QDir::toNativeSeparators(home + "/mirelo.log");
    // A release version adds nothing; a "-DEV" version with no arguments adds trace logging and a
    // log file in the home folder; any given argument suppresses the defaults; the marker is
    // case-sensitive.
    QTest::newRow("release, nothing given") << QStringList{} << "1.0.7" << QStringList{};
    QTest::newRow("development, nothing given")
        << QStringList{} << "1.0.8-DEV" << QStringList{"--loglevel=trace", "--logfile=" + logfile};
    QTest::newRow("development, something given")
        << QStringList{"--clear-settings"} << "1.0.8-DEV" << QStringList{"--clear-settings"};
    QTest::newRow("marker is case-sensitive") << QStringList{} << "1.0.8-dev" << QStringList{};
}

void TestAppUtils::dev_defaults() {
    QFETCH(QStringList, given);
    QFETCH(QString, version);
    QFETCH(QStringList, expected);
    QCOMPARE(with_dev_defaults(given, version, QDir::homePath()), expected);
}

void TestAppUtils::parsing_fills_arguments_data() {
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<std::optional<QString>>("logfile");
    QTest::addColumn<QString>("loglevel");
    QTest::addColumn<bool>("clear");
    QTest::addColumn<bool>("default_dir");
    // With no arguments: no log file, level "info", settings kept, and the default module folder.
    QTest::newRow("nothing") << QStringList{} << std::optional<QString>() << "info" << false << true;
    QTest::newRow("short logfile, level") << QStringList{"-l", "a.log", "--loglevel", "Trace"}
                                          << std::optional<QString>("a.log") << "Trace" << false << true;
    QTest::newRow("long forms with =")
        << QStringList{"--logfile=b.log", "--loglevel=pickle", "--clear-settings"}
        << std::optional<QString>("b.log") << "pickle" << true << true;
    // An empty --logfile= is kept apart from a missing one: the optional holds an empty text.
    QTest::newRow("empty logfile is given")
        << QStringList{"--logfile="} << std::optional<QString>("") << "info" << false << true;
    // The "@" placeholder is replaced below with an existing scratch folder.
    QTest::newRow("module dir") << QStringList{"--module-dir", "@"} << std::optional<QString>() << "info"
                                << false << false;
}

void TestAppUtils::parsing_fills_arguments() {
    QFETCH(QStringList, given);
    QFETCH(std::optional<QString>, logfile);
    QFETCH(QString, loglevel);
    QFETCH(bool, clear);
    QFETCH(bool, default_dir);
    const QString dir = test::scratch_dir() + "/modules-here";
    QVERIFY(QDir().mkpath(dir));
    given.replaceInStrings("@", dir);
    // The arguments come without the program name, which is given separately, together with the
    // default module folder and the version.
    const CommandLineResult result = parse_command_line("mirelo", given, "/default/modules", "1.0.7");
    // A normal run must produce Arguments and not another alternative of the result.
    QVERIFY(std::holds_alternative<Arguments>(result));
    const Arguments& args = std::get<Arguments>(result);
    QCOMPARE(args.logfile, logfile);
    QCOMPARE(args.loglevel, loglevel);
    QCOMPARE(args.clear_settings, clear);
    QCOMPARE(args.module_dir, default_dir ? QString("/default/modules") : dir);
}

void TestAppUtils::invalid_log_level_names_the_level_as_typed_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "verbose";
    QTest::newRow("mixed case kept") << "VerBose";
    QTest::newRow("percent sign kept") << "50%s";
}

void TestAppUtils::invalid_log_level_names_the_level_as_typed() {
    QFETCH(QString, name);
    try {
        log_level_from_name(name);
        QFAIL("an unknown level must be refused");
    } catch (const ValueError& e) {
        // The message keeps the name exactly as typed, mixed case and percent sign included.
        QCOMPARE(e.message(), "Invalid log level: " + name);
    }
    // Names match regardless of case ("Trace"), and "fatal" maps to LOG_CRITICAL.
    QCOMPARE(log_level_from_name("Trace"), LOG_TRACE);
    QCOMPARE(log_level_from_name("fatal"), LOG_CRITICAL);
}

void TestAppUtils::qt_messages_reach_the_log() {
    test::LogCapture capture(LOG_DEBUG);
    logging::route_qt_messages();
    // The braces must reach the log unchanged; ignoreMessage also makes the test fail if the
    // message is never emitted.
    QTest::ignoreMessage(QtWarningMsg, "routed {} warning");
    qWarning("routed {} warning");
    QTest::ignoreMessage(QtDebugMsg, "routed debug");
    qDebug("routed debug");
    QVERIFY2(capture.messages().contains("WARNING:routed {} warning"),
             qPrintable(capture.lines().join('\n')));
    QVERIFY(capture.messages().contains("DEBUG:routed debug"));
}

// Runs with a GUI-less application object, so no display is needed.
QTEST_GUILESS_MAIN(TestAppUtils)
#include "tst_app_utils.moc"
