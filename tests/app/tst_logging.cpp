// The log facility: level names and numbers, registration of levels, filters and line formats.
#include "app/errors.h"
#include "app/logging.h"
#include "support/test_support.h"

#include <QFile>
#include <QThread>
#include <QtTest>

using namespace mirelo;

class TestLogging : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void level_names_data();
    void level_names();
    void registering_known_names_is_refused_data();
    void registering_known_names_is_refused();
    void long_format_and_level_threshold();
    void pickle_filter_and_short_format();
    void file_is_emptied_and_null_device_discards();
    void concurrent_records_stay_whole();
};

void TestLogging::initTestCase() {
    // The standard names are registered once for all tests. level_names and the refusal rows rely
    // on TRACE and PICKLE existing.
    LogFacility::instance().register_standard_levels();
}

// Lookup ignores case ("Trace", "debug"), and the aliases map to the same numbers: fatal to 50,
// warn to 30.
void TestLogging::level_names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::newRow("critical") << "CRITICAL" << 50;
    QTest::newRow("fatal alias") << "fatal" << 50;
    QTest::newRow("error") << "error" << 40;
    QTest::newRow("warn alias") << "Warn" << 30;
    QTest::newRow("info") << "INFO" << 20;
    QTest::newRow("debug") << "debug" << 10;
    QTest::newRow("trace any case") << "Trace" << 8;
    QTest::newRow("pickle") << "PICKLE" << 6;
    QTest::newRow("notset") << "notset" << 0;
}

void TestLogging::level_names() {
    QFETCH(QString, name);
    QFETCH(int, number);
    QCOMPARE(LogFacility::instance().level_number(name), std::optional<int>(number));
    // An unknown name gives an empty optional, not a number.
    QVERIFY(!LogFacility::instance().level_number("verbose"));
    QCOMPARE(LogFacility::instance().level_name(LOG_TRACE), QString("TRACE"));
    // The number maps back to the full capitalised name, "WARNING", never to the alias.
    QCOMPARE(LogFacility::instance().level_name(LOG_WARNING), QString("WARNING"));
}

void TestLogging::registering_known_names_is_refused_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("message");
    // Each row expects the message to name whichever name clashes, whether the level name or the
    // method name.
    QTest::newRow("level name known") << "TRACE" << "other" << "TRACE already defined in logging module";
    QTest::newRow("builtin level") << "DEBUG" << "" << "DEBUG already defined in logging module";
    QTest::newRow("method known at top level") << "NEWLEVEL" << "pickle" << "pickle already defined in logging module";
    QTest::newRow("default method known") << "Info2" << "info" << "info already defined in logging module";
}

void TestLogging::registering_known_names_is_refused() {
    QFETCH(QString, level);
    QFETCH(QString, method);
    QFETCH(QString, message);
    try {
        LogFacility::instance().addLoggingLevel(level, 3, method);
        // This is reached only if registration did not throw. Any exception other than
        // AttributeError escapes the try and fails the test as well.
        QFAIL("registration must be refused");
    } catch (const AttributeError& e) {
        QCOMPARE(e.message(), message);
    }
}

void TestLogging::long_format_and_level_threshold() {
    // The threshold is DEBUG (10), so the TRACE record (8) below it is dropped.
    test::LogCapture capture(LOG_DEBUG);
    logging::trace("not written");
    // The numbered placeholders are filled by position. quoted wraps the value in single quotes
    // and writes the carriage return as backslash-r, as the pattern below expects.
    logging::debug("read section [{0}] option {1} is {2}", "s", "o", quoted(QStringLiteral("v\r")));
    logging::warning("plain {} braces kept when no arguments");
    const QStringList lines = capture.lines();
    // Two lines: the debug record and the warning. The trace record never arrives.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(QRegularExpression("^\\d+:DEBUG:read section \\[s\\] option o is 'v\\\\r'$").match(lines[0]).hasMatch(),
             qPrintable(lines[0]));
    QVERIFY(lines[1].endsWith(":WARNING:plain {} braces kept when no arguments"));
}

void TestLogging::pickle_filter_and_short_format() {
    LogFacility& log = LogFacility::instance();
    // The PICKLE threshold (6) would let info, pickle and trace through. The filter then drops the
    // info and trace records, leaving only the PICKLE one.
    test::LogCapture capture(LOG_PICKLE);
    log.set_line_format(LogLineFormat::Short);
    LogLevelFilter only_pickle(LOG_PICKLE);
    log.add_filter([only_pickle](const LogRecord& r) { return only_pickle.filter(r); });
    logging::info("session log, started at {}", "20261215000000");
    logging::pickle("GROUP");
    logging::trace("a trace");
    // The facility is a single shared instance, so filters and format are put back before the
    // check that could end the test early.
    log.clear_filters();
    log.set_line_format(LogLineFormat::Long);
    // The short format drops the numeric prefix: just level and message.
    QCOMPARE(capture.lines(), QStringList{"PICKLE:GROUP"});
}

void TestLogging::file_is_emptied_and_null_device_discards() {
    LogFacility& log = LogFacility::instance();
    test::LogCapture capture(LOG_INFO);
    const QString path = test::scratch_dir() + "/old.log";
    {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content\n");
    }
    // Opening the file empties it; the old content must not survive.
    log.open_file(path);
    logging::info("new line");
    // An empty name switches to a device that discards everything, which is why "discarded" must
    // not appear in the file.
    log.open_file(QString());
    logging::info("discarded");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(!content.contains("old content"));
    QVERIFY(content.contains(":INFO:new line\n"));
    QVERIFY(!content.contains("discarded"));
    // A path whose folder does not exist makes open_file throw.
    QVERIFY_EXCEPTION_THROWN(log.open_file(test::scratch_dir() + "/no/such/dir/x.log"), MireloError);
}

void TestLogging::concurrent_records_stay_whole() {
    test::LogCapture capture(LOG_DEBUG);
    constexpr int per_thread = 500;
    auto writer = [](int id) {
        for (int i = 0; i < per_thread; ++i) {
            logging::debug("thread {} record {}", id, i);
        }
    };
    // Both threads log to the same facility at the same time.
    QThread* a = QThread::create(writer, 1);
    QThread* b = QThread::create(writer, 2);
    a->start();
    b->start();
    QVERIFY(a->wait(10000) && b->wait(10000));
    delete a;
    delete b;
    // messages() lines carry no numeric prefix, as the pattern shows. There must be 2 × 500 = 1000
    // of them, so no record is lost or merged.
    const QStringList lines = capture.messages();
    QCOMPARE(lines.size(), 2 * per_thread);
    // The array is indexed by thread id 1 or 2; index 0 is unused.
    int last[3] = {-1, -1, -1};
    for (const QString& line : lines) {
        const auto m = QRegularExpression("^DEBUG:thread (\\d) record (\\d+)$").match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        const int id = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        QCOMPARE(n, last[id] + 1); // each thread's records in the order written
        last[id] = n;
    }
}

QTEST_APPLESS_MAIN(TestLogging)
#include "tst_logging.moc"
