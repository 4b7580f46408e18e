// The command line of the windowed program, run as a separate process: version, help, rejected module
// folders, the log file and its first lines, the log levels, and start-up errors that reach the
// unhandled-error handler. The program runs on the offscreen platform with this test's own home folder.
#include "app/build_config.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <unistd.h>

namespace {

// The path is built from the environment variable MIRELO_BINARY_DIR. If that variable is unset,
// the path becomes "/src/mirelo" from the file system root, and initTestCase then stops the whole
// test on it.
QString program_path() {
    return QString::fromLocal8Bit(qgetenv("MIRELO_BINARY_DIR")) + "/src/mirelo";
}

// This is where the unhandled-error handler writes its log. init deletes it before every test row,
// so finding the file afterwards proves that this row's run wrote it.
QString exception_log() {
    return QDir::homePath() + "/Documents/mirelo/mirelo-exception.log";
}

// An unopenable or missing file reads as an empty string, the same as an empty file. A test that
// must tell the two apart checks QFile::exists first.
QString read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A status of -1 means the program timed out or crashed. It can never equal the exit codes the
// tests expect, which are 0 and 2.
struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// For command lines that end the program by themselves. Without a window system the program finds no
// platform to draw on, as over SSH without a display.
Finished run_to_end(const QStringList& arguments, bool window_system = true) {
    QProcess process;
    process.setWorkingDirectory(mirelo::test::scratch_dir());
    // Only the variables that point the program at a display or a platform plugin are dropped. The
    // rest of the environment, home folder included, is inherited unchanged.
    if (!window_system) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM_PLUGIN_PATH"}) {
            environment.remove(QString::fromLatin1(name));
        }
        process.setProcessEnvironment(environment);
    }
    process.start(program_path(), arguments);
    Finished result;
    // The program gets at most 60 seconds. After a timeout it is killed and reaped, and the
    // default Finished is returned: status -1 and empty output, so every comparison fails instead
    // of hanging.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    // A crash also maps to -1, so a crash that happens to leave exit code 0 cannot pass as a clean
    // exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Output is read only after the process has ended; QProcess keeps it buffered until then.
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// A running program, ended when this goes.
class Running {
public:
    // Starting does not wait. Callers must follow with wait_until_window_raised or wait_for before
    // they check anything.
    explicit Running(const QStringList& arguments) {
        process_.setWorkingDirectory(mirelo::test::scratch_dir());
        process_.start(program_path(), arguments);
    }
    // The program is killed whether or not it is still waiting on a message box, and
    // waitForFinished reaps it, so no process outlives the test function.
    ~Running() {
        process_.kill();
        process_.waitForFinished();
    }
    // The offscreen platform says so on standard error when the main window is raised, the last step of
    // start-up. Bounded generously; the machines are shared.
    bool wait_until_window_raised() {
        return wait_for([this] { return err_.contains("raise()"); });
    }
    // Each round first moves pending standard error into err_, then tests the condition, and only
    // then checks whether the program has ended. A condition met by the last output of a program
    // that already exited therefore still returns true. There are at most 600 rounds, each waiting
    // at most 100 ms for output, so roughly a minute in all.
    bool wait_for(const std::function<bool()>& condition) {
        for (int round = 0; round < 600; ++round) {
            err_ += QString::fromLocal8Bit(process_.readAllStandardError());
            if (condition()) {
                return true;
            }
            if (process_.state() == QProcess::NotRunning) {
                return false;
            }
            process_.waitForReadyRead(100);
        }
        return false;
    }
    // Pending output is drained first, so messages written after the last wait still show up in
    // failure texts.
    QString err() {
        err_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return err_;
    }

private:
    QProcess process_;
    QString err_;
};

// mkpath also succeeds when the folder already exists, so test functions that use the same name
// share one folder. The result is not checked.
QString make_dir(const QString& name) {
    const QString dir = mirelo::test::scratch_dir() + "/" + name;
    QDir().mkpath(dir);
    return dir;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void version_data();
    void version();
    void help_lists_every_option_data();
    void help_lists_every_option();
    void rejected_module_dir_data();
    void rejected_module_dir();
    void unknown_options_are_rejected_data();
    void unknown_options_are_rejected();
    void logfile_is_emptied_and_starts_with_the_session_lines();
    void pickle_level_keeps_start_lines_out();
    void no_arguments_discards_the_log();
    void start_up_errors_reach_the_handler_data();
    void start_up_errors_reach_the_handler();
};

void TestCommandLine::initTestCase() {
    // If the binary is missing or not executable, every test is skipped as a failure, and the path
    // is printed so the wrong build folder is easy to spot.
    QVERIFY2(QFileInfo(program_path()).isExecutable(), qPrintable(program_path()));
}

void TestCommandLine::init() {
    // This runs before every data row, not just every test function.
    QFile::remove(exception_log());
}

// version() splits the option text on single spaces, so each row is an argument list: "-style
// fusion --version" becomes three arguments.
void TestCommandLine::version_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("window_system");
    QTest::newRow("short") << "-v" << true;
    QTest::newRow("long") << "--version" << true;
    QTest::newRow("with other options") << "--clear-settings --version" << true;
    QTest::newRow("long, no window system") << "--version" << false;
    QTest::newRow("short, no window system") << "-v" << false;
    QTest::newRow("after an option of Qt's own") << "-style fusion --version" << true;
    QTest::newRow("after an option of Qt's own, two dashes") << "--style fusion --version" << true;
    QTest::newRow("with a palette") << "--palette dark --version" << true;
}

void TestCommandLine::version() {
    QFETCH(QString, option);
    QFETCH(bool, window_system);
    const Finished run = run_to_end(option.split(' '), window_system);
    // Stdout must hold exactly the version text and a newline, with nothing printed before it,
    // even when Qt or palette options come first.
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QString(mirelo::build::VERSION_TEXT) + "\n");
    // Printing the version must not go through the unhandled-error handler.
    QVERIFY(!QFile::exists(exception_log()));
}

void TestCommandLine::help_lists_every_option_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("window_system");
    QTest::newRow("short") << "-h" << true;
    QTest::newRow("long, no window system") << "--help" << false;
}

void TestCommandLine::help_lists_every_option() {
    QFETCH(QString, option);
    QFETCH(bool, window_system);
    const Finished run = run_to_end({option}, window_system);
    QCOMPARE(run.status, 0);
    // Help goes to standard output only; anything on standard error fails the row and is shown.
    QVERIFY2(run.err.isEmpty(), qPrintable(run.err));
    // The help wraps long texts; compare with the white space made single.
    const QString help = run.out.simplified();
    const QStringList texts = {
        "print version number and exit",
        "name of logfile to use (old content will be lost), if no name specified, a generic name will be "
        "used",
        "log level used in logfile",
        "clear settings",
        "directory where module configuration files are located",
        "colours of the windows: dark or light, in the Fusion style (default: the desktop's own)",
    };
    for (const QString& text : texts) {
        QVERIFY2(help.contains(text), qPrintable(text + "\nnot in\n" + run.out));
    }
    // The option spellings are checked in the same simplified text, so a wrapped option column
    // still matches.
    for (const char* option :
         {"-v, --version", "-l, --logfile", "--loglevel", "--clear-settings", "--module-dir", "--palette"}) {
        QVERIFY2(help.contains(QLatin1String(option)), option);
    }
}

// "{}" stands for the rejected path and is replaced with the real path in rejected_module_dir.
void TestCommandLine::rejected_module_dir_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file") << "file"
                            << "{} is not a valid path";
    QTest::newRow("missing") << "missing"
                             << "{} is not a valid path";
    QTest::newRow("unreadable") << "unreadable"
                                << "{} is not a readable dir";
}

void TestCommandLine::rejected_module_dir() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    const QString base = make_dir("rejected");
    // For "missing" nothing is created, so the path does not exist.
    QString path = base + "/" + kind;
    if (kind == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind == "unreadable") {
        // Under root, removing the read bit would not stop the program from reading the folder, so
        // this row is skipped there.
        if (geteuid() == 0) {
            QSKIP("the super-user reads every directory");
        }
        QVERIFY(QDir().mkpath(path));
        // The owner keeps only the write bit: no read and no execute, so the folder cannot be
        // listed.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    }
    const Finished run = run_to_end({"--module-dir", path});
    // Permissions are restored before any check can return early, so a failed row does not leave
    // an unreadable folder in the scratch area.
    if (kind == "unreadable") {
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Exit status 2 marks a rejected command line, as in unknown_options_are_rejected.
    QCOMPARE(run.status, 2);
    // A copy of message gets the placeholder replaced, e.g. "{} is not a valid path" becomes
    // "<base>/missing is not a valid path".
    QVERIFY2(run.err.contains(QString(message).replace("{}", path)), qPrintable(run.err));
    QVERIFY2(run.err.contains("--module-dir"), qPrintable(run.err));
    QVERIFY2(run.err.contains("Usage:"), qPrintable(run.err));
    QVERIFY2(!run.err.contains("raise()"), "no window before the command line is accepted");
}

void TestCommandLine::unknown_options_are_rejected_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("window_system");
    QTest::newRow("unknown option") << QStringList{"--colour"} << true;
    QTest::newRow("stray argument") << QStringList{"stray"} << true;
    QTest::newRow("logfile without name") << QStringList{"--logfile"} << true;
    QTest::newRow("unknown option, no window system") << QStringList{"--colour"} << false;
    QTest::newRow("palette of no kind") << QStringList{"--palette", "blue"} << true;
}

void TestCommandLine::unknown_options_are_rejected() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, window_system);
    const Finished run = run_to_end(arguments, window_system);
    QCOMPARE(run.status, 2);
    // Every rejection must carry the program-name error prefix, whatever the cause.
    QVERIFY2(run.err.contains("mirelo: error: "), qPrintable(run.err));
}

void TestCommandLine::logfile_is_emptied_and_starts_with_the_session_lines() {
    const QString logfile = make_dir("logs") + "/session.log";
    {
        QFile old(logfile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content is there so the test can see that opening the log empties the file
        // rather than appending to it.
        old.write("old content that must go\n");
    }
    const QString modules = mirelo::test::source_path("modules");
    // The same list is used to build the expected argument lines, so their order must match the
    // order the program logs them in.
    const QStringList arguments = {"-l",           logfile, "--loglevel=Trace", "--clear-settings",
                                   "--module-dir", modules};
    Running program(arguments);
    QVERIFY2(program.wait_until_window_raised(), qPrintable(program.err()));

    // The log is read while the program still runs. The session lines must already be in it by the
    // time the window is raised.
    const QString content = read_file(logfile);
    QVERIFY(!content.contains("old content"));
    // These are expected prefixes in order. With six arguments there are 2 + 6 + 1 = 9 of them.
    QStringList expected = {"INFO:session log, started at ", "INFO:command: " + program_path()};
    for (const QString& argument : arguments) {
        expected << "INFO:argument: " + argument;
    }
    expected << "DEBUG:Qt run-time version " + QString(qVersion());
    const QStringList lines = content.split('\n');
    // Strictly more lines than expected are required, because content ending in a newline splits
    // into a trailing empty element as well.
    QVERIFY2(lines.size() > expected.size(), qPrintable(content));
    // The long format is a number, the level in capitals, and a colon after each.
    static const QRegularExpression long_format("^\\d+:[A-Z]+:");
    for (int i = 0; i < expected.size(); ++i) {
        QVERIFY2(long_format.match(lines[i]).hasMatch(), qPrintable(lines[i]));
        // For "123:INFO:argument: -l" the message is "argument: -l" and the level is "INFO".
        // Rejoined, that gives "INFO:argument: -l", which is compared by prefix because the first
        // line ends in a timestamp.
        const QString message = QString(lines[i]).remove(long_format);
        const QString level = lines[i].section(':', 1, 1);
        QVERIFY2(QString(level + ":" + message).startsWith(expected[i]),
                 qPrintable(lines[i] + " vs " + expected[i]));
    }
    // The first line must end in exactly 14 digits after "started at".
    QVERIFY(QRegularExpression("session log, started at \\d{14}$").match(lines[0]).hasMatch());
    QVERIFY(!QFile::exists(exception_log()));
}

void TestCommandLine::pickle_level_keeps_start_lines_out() {
    const QString logfile = make_dir("logs") + "/pickle.log";
    {
        QFile old(logfile);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    Running program({"--logfile", logfile, "--loglevel=pickle", "--module-dir", mirelo::test::source_path("modules")});
    QVERIFY2(program.wait_until_window_raised(), qPrintable(program.err()));
    // Emptied, and nothing but PICKLE records (of which start-up writes none) gets in.
    QVERIFY(QFile::exists(logfile));
    // The existence check above is needed because read_file would also return an empty string for
    // a missing file.
    QCOMPARE(read_file(logfile), QString());
}

void TestCommandLine::no_arguments_discards_the_log() {
    // Only builds whose version text lacks "DEV" are expected to discard the log.
    if (QString(mirelo::build::VERSION_TEXT).contains("DEV")) {
        QSKIP("a development build logs into the home folder without arguments");
    }
    // Only plain files at the top of the home folder are compared. entryList sorts by name, so
    // equal sets compare equal.
    const QStringList home_before = QDir::home().entryList(QDir::Files);
    Running program({});
    QVERIFY2(program.wait_until_window_raised(), qPrintable(program.err()));
    QCOMPARE(QDir::home().entryList(QDir::Files), home_before);
    QVERIFY(!QFile::exists(exception_log()));
}

void TestCommandLine::start_up_errors_reach_the_handler_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("report");
    // "@" stands for the per-test folder. The "\n" in each report reflects that the report puts
    // the type line and the message on separate lines.
    QTest::newRow("unknown log level")
        << QStringList{"--loglevel=verbose"} << "ValueError: \nInvalid log level: verbose";
    // The parent folder does not exist, so the file cannot be created.
    QTest::newRow("log file cannot be created") << QStringList{"--logfile", "@/no-such-folder/x.log"}
                                                << "Could not open log file @/no-such-folder/x.log";
    // The folder exists, because make_dir created it, but it holds no modules.ini.
    QTest::newRow("no modules.ini in the module folder")
        << QStringList{"--module-dir", "@"} << "ModuleFileError: \nCould not find conf file @/modules.ini";
}

void TestCommandLine::start_up_errors_reach_the_handler() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, report);
    const QString base = make_dir("errors");
    // replaceInStrings substitutes inside every argument, not just whole arguments equal to "@".
    arguments.replaceInStrings("@", base);
    report.replace("@", base);
    Running program(arguments);
    // The handler writes the log before it shows its box, which waits for a user this test does not play;
    // the test ends the program once the log is there.
    QVERIFY2(program.wait_for([] { return read_file(exception_log()).contains("\nversion "); }),
             qPrintable(program.err()));
    const QString content = read_file(exception_log());
    QVERIFY(content.startsWith("An unhandled exception occurred.\n"));
    QVERIFY2(content.contains(report), qPrintable(content));
    QVERIFY2(content.contains("MireloApplication"), "the stack reaches back to start-up");
    // This uses split(...).last(), so the log must not end with a newline after the version line.
    QCOMPARE(content.split('\n').last(),
             QString("version %1 hash Uncontrolled version").arg(mirelo::build::VERSION_TEXT));
    QVERIFY2(!program.err().contains("raise()"), "no main window after a failed start");
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
