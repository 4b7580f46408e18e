// Reporting a fault from the field, end to end: the traffic trace that the front end records of a read
// against the simulator, the support bundle made afterwards, and the simulator's replay of the trace, which
// must lead a second read to the very pages and failure report of the first.
#include "cli_process.h"
#include "device_state.h"
#include "protocol_engine.h"
#include "support/simulator_process.h"

#include "app/text_format.h"
#include "device/traffic_trace.h"

#include <KZip>

#include <KArchiveDirectory>
#include <KArchiveFile>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>

using namespace mirelo;
using namespace mirelo::test;

// Lets TraceEvent values travel through QTest data columns: failed_link_shows_data adds a
// TraceEvent column and failed_link_shows fetches it, which needs the type registered.
Q_DECLARE_METATYPE(mirelo::TraceEvent)

namespace {

const QString PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");
const QString T4471 = QStringLiteral("Quarlen 4471 Transmitter");
// Logins nothing else in a run would contain.
const QString SECRET_USER = QStringLiteral("Uq7Zx");
const QString SECRET_PASSWORD = QStringLiteral("Pw3Kv");

// A path inside the scratch directory, so every trace, saved file and bundle a test writes lands
// there.
QString in_scratch(const QString& name) {
    return scratch_dir() + QLatin1Char('/') + name;
}

// The whole file, or an empty array when it cannot be opened; a missing trace then fails the
// checks on its content instead of stopping the test.
QByteArray file_content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The trace's events in file order. Lines are split at '\n' with empty ones skipped, and a line
// that parse_trace_line does not take, such as the remark line a trace opens with, adds nothing;
// the tests rely on this when they expect the first entry to be Opened.
std::vector<TraceEntry> entries_of(const QByteArray& content) {
    std::vector<TraceEntry> entries;
    for (const QString& line : QString::fromUtf8(content).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const std::optional<TraceEntry> entry = parse_trace_line(line)) {
            entries.push_back(*entry);
        }
    }
    return entries;
}

// The text of each Sent entry, in trace order and through quoted(), so the list compares directly
// with the simulator's commands() and with the sent list of a second trace.
QStringList sent_of(const QByteArray& trace) {
    QStringList sent;
    for (const TraceEntry& entry : entries_of(trace)) {
        if (entry.event == TraceEvent::Sent) {
            sent << quoted(entry.text);
        }
    }
    return sent;
}

// The options that reach a simulator: its pty, or its TCP server with the program as TCP client.
QStringList link_options(const QString& device, const QString& link, const QString& endpoint) {
    if (link == QLatin1String("pty")) {
        return {"--device", device, "--serial", endpoint};
    }
    // Any link other than "pty", including "tcp-server" and the "tcp" of the refused case, gets
    // the ethernet options.
    return {"--device", device, "--ethernet", endpoint, "--mode", "TCP Server", "--local", "127.0.0.1:0"};
}

// A local port with nothing listening: the server takes a free port from the system and closes
// when it goes out of scope on return, so a connection to that number is refused unless something
// else takes the port meanwhile.
quint16 closed_tcp_port() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// A settings file whose gateway login is set.
QString settings_with_login() {
    const QString path = fresh_settings();
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QStringLiteral("discovery/username"), SECRET_USER);
    settings.setValue(QStringLiteral("discovery/password"), SECRET_PASSWORD);
    // Writes the values to the file before its path is handed to the program.
    settings.sync();
    return path;
}

// Every entry of a zip file by name, read with the archive library.
QMap<QString, QByteArray> zip_entries(const QString& path) {
    QMap<QString, QByteArray> entries;
    KZip zip(path);
    // A zip that cannot be opened yields an empty map, which fails any comparison of its names.
    if (!zip.open(QIODevice::ReadOnly)) {
        return entries;
    }
    // A std::function rather than an auto lambda, because the lambda calls itself through walk for
    // each subdirectory, which an auto variable cannot do in its own initializer.
    const std::function<void(const KArchiveDirectory*, const QString&)> walk =
        [&](const KArchiveDirectory* dir, const QString& prefix) {
            for (const QString& name : dir->entries()) {
                const KArchiveEntry* entry = dir->entry(name);
                if (entry->isDirectory()) {
                    // A subdirectory adds its name and '/' to the prefix, so a nested file is
                    // keyed as, say, "definitions/quarlen_base.ini".
                    walk(static_cast<const KArchiveDirectory*>(entry), prefix + name + QLatin1Char('/'));
                } else {
                    entries.insert(prefix + name, static_cast<const KArchiveFile*>(entry)->data());
                }
            }
        };
    walk(zip.directory(), QString());
    return entries;
}

} // namespace

// QtTest runs each slot that has a _data twin once per row of that twin, fetching the row's cells
// by column name.
class TestCliTrace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void trace_holds_every_exchange_data();
    void trace_holds_every_exchange();
    void failed_link_shows_data();
    void failed_link_shows();
    void bundle_of_the_last_session();
    void replay_reproduces_the_read_data();
    void replay_reproduces_the_read();
};

void TestCliTrace::trace_holds_every_exchange_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("link_prefix");
    // Each row gives the simulator family, the device name for --device, the link kind, and the
    // text every trace entry's link field must begin with for that kind.
    QTest::newRow("serial") << "pe20" << PE20 << "pty"
                            << "serial ";
    QTest::newRow("tcp") << "4471" << T4471 << "tcp-server"
                         << "tcpc remote=";
}

void TestCliTrace::trace_holds_every_exchange() {
    QFETCH(QString, family);
    QFETCH(QString, device);
    QFETCH(QString, link);
    QFETCH(QString, link_prefix);
    // The link kind goes into each file name, so the serial and tcp rows keep separate traces and
    // outputs.
    const QString name = QStringLiteral("exchange-") + link;
    SimulatorProcess simulator(name + QStringLiteral("-record.txt"), {"--family", family, "--link", link});
    const QString trace = in_scratch(name + QStringLiteral(".txt"));
    const CliResult read = run_cli(QStringList{"--trace", trace, "-q", "read", "-o", in_scratch(name)} +
                                   link_options(device, link, simulator.endpoint()));
    QVERIFY2(read.status == 0, qPrintable(read.err));

    const QByteArray content = file_content(trace);
    QVERIFY(content.startsWith("# mirelo-cli "));
    const std::vector<TraceEntry> entries = entries_of(content);
    QVERIFY(entries.size() > 4);
    // The link lines frame the session; every line names the link.
    QCOMPARE(entries.front().event, TraceEvent::Opened);
    QCOMPARE(entries.back().event, TraceEvent::Closed);
    for (const TraceEntry& entry : entries) {
        // All entries carry one and the same link, and it is of this row's kind, e.g. starting
        // with "serial " on the pty row.
        QVERIFY2(entry.link.startsWith(link_prefix), qPrintable(entry.link));
        QCOMPARE(entry.link, entries.front().link);
    }
    // Every command the device received, in order, and nothing else.
    const QStringList received = simulator.commands();
    QCOMPARE(sent_of(content), received);
    // Every answer: a device of the same kind, given the same commands, answers what the trace holds.
    devsim::DeviceState state(devsim::DeviceProfile::by_name(family),
                              devsim::DeviceProfile::by_name(family).variants().front().key,
                              QStringLiteral("00123456"));
    devsim::ProtocolEngine engine(state);
    // read_trace groups the trace into exchanges, one per command the simulator received, as the
    // next check shows.
    const TraceReading reading = read_trace(content);
    QCOMPARE(int(reading.exchanges.size()), received.size());
    for (const TraceExchange& exchange : reading.exchanges) {
        QByteArray answer;
        // An answer may have arrived in several chunks; joined, they must equal the engine's
        // single answer.
        for (const TraceAnswerChunk& chunk : exchange.answer) {
            answer += chunk.bytes;
        }
        QByteArray command = exchange.command.toLatin1();
        command.chop(1);
        QCOMPARE(answer, engine.answer(command));
    }
    // Times go forward.
    for (size_t i = 1; i < entries.size(); ++i) {
        // Equal times pass; only a step backwards fails.
        QVERIFY(entries[i - 1].time <= entries[i].time);
    }
}

void TestCliTrace::failed_link_shows_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QStringList>("simulator");
    QTest::addColumn<QString>("link");
    QTest::addColumn<TraceEvent>("event");
    QTest::addColumn<QString>("reason");
    // Without a simulator the link is the text given; a reason "" only asks for one.
    QTest::newRow("serial port missing")
        << PE20 << QStringList() << "/dev/no-such-mirelo-port" << TraceEvent::Failed << "";
    QTest::newRow("connection refused") << PE20 << QStringList() << "refused" << TraceEvent::Failed << "";
    // Here a simulator runs with --drop-after, so the link opens before it fails, and the reason
    // text must match exactly.
    QTest::newRow("serial device gone") << PE20 << QStringList{"--family", "pe20", "--drop-after", "8"}
                                        << "pty" << TraceEvent::Failed << "Exception in RX SERIAL";
    QTest::newRow("network device gone") << T4471 << QStringList{"--family", "4471", "--drop-after", "8"}
                                         << "tcp-server" << TraceEvent::Failed << "Connection closed by peer";
    // The replay of a trace cut short: the device answers the first commands, then nothing.
    QTest::newRow("device falls silent") << PE20 << QStringList{"--replay", "cut"} << "pty"
                                         << TraceEvent::TimedOut << "Communication port timed out";
}

void TestCliTrace::failed_link_shows() {
    QFETCH(QString, device);
    QFETCH(QStringList, simulator);
    QFETCH(QString, link);
    QFETCH(TraceEvent, event);
    QFETCH(QString, reason);
    // A row with simulator options expects the link to open before it fails; an empty list means
    // no device at all.
    const bool opens = !simulator.isEmpty();
    // For the silent-device row: record a full pe20 read, then keep only its first 20 lines, so
    // the replay answers the early commands and then no more.
    if (simulator.contains(QStringLiteral("cut"))) {
        const QString whole = in_scratch(QStringLiteral("whole.txt"));
        {
            SimulatorProcess full({"--family", "pe20"});
            QCOMPARE(run_cli(QStringList{"--trace", whole, "-q", "read", "-o", in_scratch("whole")} +
                             link_options(PE20, "pty", full.endpoint()))
                         .status,
                     0);
        }
        const QList<QByteArray> lines = file_content(whole).split('\n');
        // More than 30 lines makes sure the cut really drops part of the session.
        QVERIFY(lines.size() > 30);
        QFile cut(in_scratch(QStringLiteral("cut.txt")));
        QVERIFY(cut.open(QIODevice::WriteOnly));
        // Lines are written back with their '\n', since split removed it.
        for (const QByteArray& line : lines.mid(0, 20)) {
            cut.write(line + '\n');
        }
        simulator.replace(simulator.indexOf(QStringLiteral("cut")), cut.fileName());
    }
    std::unique_ptr<SimulatorProcess> played;
    QStringList options;
    if (opens) {
        // The simulator gets the row's options plus its link kind; its endpoint then feeds
        // link_options.
        played = std::make_unique<SimulatorProcess>(simulator + QStringList{"--link", link});
        options = link_options(device, link, played->endpoint());
    } else if (link == QLatin1String("refused")) {
        options = link_options(device, QStringLiteral("tcp"),
                               QStringLiteral("127.0.0.1:%1").arg(closed_tcp_port()));
    } else {
        // Otherwise the row's link text is used as a serial port that does not exist.
        options = link_options(device, QStringLiteral("pty"), link);
    }
    const QString trace = in_scratch(QStringLiteral("failed.txt"));
    const CliResult read =
        run_cli(QStringList{"--trace", trace, "-q", "read", "-o", in_scratch("failed")} + options);
    // Every failure row makes the read exit with status 1.
    QCOMPARE(read.status, 1);
    const std::vector<TraceEntry> entries = entries_of(file_content(trace));
    const auto shown =
        std::find_if(entries.begin(), entries.end(), [&](const TraceEntry& e) { return e.event == event; });
    // If no entry has the expected event, the assertion prints the whole trace.
    QVERIFY2(shown != entries.end(), file_content(trace).constData());
    QVERIFY(!shown->text.isEmpty());
    if (!reason.isEmpty()) {
        QCOMPARE(shown->text, reason);
    }
    if (opens) {
        // The link that failed on the way is still closed, last.
        QCOMPARE(entries.front().event, TraceEvent::Opened);
        QCOMPARE(entries.back().event, TraceEvent::Closed);
        // The failure is not the last entry: the closing line follows it.
        QVERIFY(shown + 1 != entries.end());
    } else {
        // It never opened: the failure is the whole session.
        QCOMPARE(int(entries.size()), 1);
    }
}

void TestCliTrace::bundle_of_the_last_session() {
    const QString settings = settings_with_login();
    // The simulator refuses one command, so the read ends with status 1 while still saving its
    // file, and the trace holds the refused answer.
    SimulatorProcess simulator({"--family", "pe20", "--refuse", "AT+IPADDR?"});
    const QString trace = in_scratch(QStringLiteral("bundled.txt"));
    const QString saved = in_scratch(QStringLiteral("bundled"));
    const QString read_log = in_scratch(QStringLiteral("bundled-read.log"));
    // Logged at trace level, so the logs searched for the login below are as full as the option
    // makes them.
    const CliResult read = run_cli(QStringList{"--trace", trace, "--logfile", read_log, "--loglevel", "trace",
                                               "-q", "read", "-o", saved} +
                                       link_options(PE20, "pty", simulator.endpoint()),
                                   settings);
    // One item refused: the file is saved all the same.
    QCOMPARE(read.status, 1);
    // An exception log of an earlier failure lies where the program writes it.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/mirelo";
    QVERIFY(QDir().mkpath(documents));
    const QByteArray exception_report = "An unhandled exception occurred.\n";
    QFile exception_log(documents + "/mirelo-exception.log");
    QVERIFY(exception_log.open(QIODevice::WriteOnly));
    exception_log.write(exception_report);
    exception_log.close();

    const QString bundle = in_scratch(QStringLiteral("support.zip"));
    // An earlier bundle is removed so that the checks read this run's zip.
    QFile::remove(bundle);
    const QString bundle_log = in_scratch(QStringLiteral("bundle.log"));
    // The link options of the run describe the device, as they would for a read.
    const CliResult made = run_cli(
        QStringList{"--logfile", bundle_log, "--loglevel", "trace", "bundle", "-o", bundle, saved + ".mrc"} +
            link_options(PE20, "pty", simulator.endpoint()),
        settings);
    QVERIFY2(made.status == 0, qPrintable(made.err));
    QVERIFY(made.err.contains(bundle));

    // Every entry reads back with the archive library, with what it should hold.
    const QMap<QString, QByteArray> entries = zip_entries(bundle);
    // QMap keys come sorted, so the expected names are listed alphabetically.
    QCOMPARE(QStringList(entries.keys()),
             QStringList({"about.txt", "configuration.mrc", "definitions/quarlen_base.ini",
                          "definitions/quarlen_pe20.ini", "definitions/quarlen_pe20_factory.ini",
                          "definitions/quarlen_pe20_paging.ini", "mirelo-exception.log", "mirelo.log",
                          "trace.txt"}));
    QByteArray recorded = file_content(trace);
    recorded.remove(0, recorded.indexOf('\n') + 1); // the file's own remark line
    QCOMPARE(entries.value("trace.txt"), recorded);
    // The refused command shows in the bundled trace as an error answer received.
    QVERIFY(entries.value("trace.txt").contains("RX 'ERROR:1\\r'"));
    QCOMPARE(entries.value("configuration.mrc"), file_content(saved + ".mrc"));
    // Three definition files must equal their sources under modules/; quarlen_pe20_factory.ini is
    // only required to be present.
    for (const char* name : {"quarlen_base.ini", "quarlen_pe20.ini", "quarlen_pe20_paging.ini"}) {
        QCOMPARE(entries.value(QStringLiteral("definitions/") + name),
                 file_content(source_path(QStringLiteral("modules/") + name)));
    }
    QCOMPARE(entries.value("mirelo-exception.log"), exception_report);
    QVERIFY(entries.value("mirelo.log").contains("INFO:command: "));
    const QString about = QString::fromUtf8(entries.value("about.txt"));
    // about.txt starts with the program and build, names the Qt version, and lists the settings,
    // with the password shown as <secret>.
    QVERIFY2(about.startsWith("program: mirelo 1.0.7\nbuild: "), qPrintable(about));
    QVERIFY(about.contains("\nQt: 5."));
    QVERIFY(about.contains("\n  device/name = " + PE20 + "\n"));
    QVERIFY(about.contains("\n  device/port = " + simulator.endpoint() + "\n"));
    QVERIFY(about.contains("\n  discovery/password = <secret>\n"));

    // Any unzip tool takes it.
    QProcess unzip;
    // unzip -t tests every entry of the archive; the tool must be found on the PATH.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), bundle});
    QVERIFY(unzip.waitForFinished(30000));
    QCOMPARE(unzip.exitCode(), 0);
    QVERIFY(unzip.readAllStandardOutput().contains("No errors detected"));

    // The login is in no trace, log or entry.
    const QList<QByteArray> searched = QList<QByteArray>{file_content(trace), file_content(read_log),
                                                         file_content(bundle_log), file_content(bundle)} +
                                       entries.values();
    for (const QByteArray& content : searched) {
        // An empty or missing file would pass the search without proving anything, so each must
        // hold something.
        QVERIFY(!content.isEmpty());
        QVERIFY(!content.contains(SECRET_USER.toUtf8()));
        QVERIFY(!content.contains(SECRET_PASSWORD.toUtf8()));
    }
}

void TestCliTrace::replay_reproduces_the_read_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QStringList>("fault");
    // status is the exit status the first read must have; the replay must then match the first
    // read.
    QTest::addColumn<int>("status");
    QTest::newRow("refused command") << "pe20" << PE20 << "pty" << QStringList{"--refuse", "AT+NETMASK?"}
                                     << 1;
    QTest::newRow("garbled answers") << "4471" << T4471 << "tcp-server" << QStringList{"--garbage"} << 1;
    // Answers split into pieces still give a good read, exit 0.
    QTest::newRow("answers in two pieces") << "4471" << T4471 << "pty" << QStringList{"--split", "3"} << 0;
    // This row's name, holding "bundle", makes replay_reproduces_the_read replay a support bundle
    // instead of the trace file.
    QTest::newRow("replayed from a bundle")
        << "pe20" << PE20 << "pty" << QStringList{"--refuse", "AT+BAUD?"} << 1;
}

void TestCliTrace::replay_reproduces_the_read() {
    QFETCH(QString, family);
    QFETCH(QString, device);
    QFETCH(QString, link);
    QFETCH(QStringList, fault);
    QFETCH(int, status);
    // Chosen by the data tag's text, so renaming the row changes what is replayed.
    const bool from_bundle = QString::fromLatin1(QTest::currentDataTag()).contains("bundle");
    // Spaces become '-' so the tag can name files, e.g. "refused-command-first.txt".
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
    const QString first_trace = in_scratch(tag + "-first.txt");
    const QString second_trace = in_scratch(tag + "-second.txt");
    const QString first = in_scratch(tag + "-first");
    const QString second = in_scratch(tag + "-second");
    // Old saved files are removed, so the existence checks below reflect only this run.
    QFile::remove(first + ".mrc");
    QFile::remove(second + ".mrc");

    CliResult original;
    {
        SimulatorProcess simulator(QStringList{"--family", family, "--link", link} + fault);
        original = run_cli(QStringList{"--trace", first_trace, "-q", "read", "-o", first} +
                           link_options(device, link, simulator.endpoint()));
    }
    QCOMPARE(original.status, status);
    QString replayed_file = first_trace;
    if (from_bundle) {
        replayed_file = in_scratch(tag + ".zip");
        // The bundle is made with neither a trace nor link options; the replay is then given this
        // zip in place of the trace file.
        const CliResult made = run_cli({"-q", "bundle", "-o", replayed_file});
        QCOMPARE(made.status, 0);
    }

    SimulatorProcess replay(tag + "-replay-record.txt", {"--replay", replayed_file, "--link", link});
    const CliResult again = run_cli(QStringList{"--trace", second_trace, "-q", "read", "-o", second} +
                                    link_options(device, link, replay.endpoint()));
    // The same outcome, the same alerts and failure report.
    QCOMPARE(again.status, original.status);
    QCOMPARE(again.err, original.err);
    // A failing read must have reported something on stderr, so the equal err above compares real
    // text.
    QVERIFY(!original.err.isEmpty() || status == 0);
    // The same commands, and every one of them was in the trace.
    const QStringList sent = sent_of(file_content(first_trace));
    QCOMPARE(sent_of(file_content(second_trace)), sent);
    // The replay device received exactly the commands of the first trace.
    QCOMPARE(replay.commands(), sent);
    // The same pages.
    QCOMPARE(QFile::exists(second + ".mrc"), QFile::exists(first + ".mrc"));
    if (QFile::exists(first + ".mrc")) {
        // show --json renders each saved file; identical output stands for identical pages, and
        // more than 100 bytes rules out an empty rendering.
        const CliResult shown_first = run_cli({"show", first + ".mrc", "--json"});
        const CliResult shown_second = run_cli({"show", second + ".mrc", "--json"});
        QCOMPARE(shown_first.status, 0);
        QVERIFY(shown_first.out.size() > 100);
        QCOMPARE(shown_second.out, shown_first.out);
    }
}

QTEST_GUILESS_MAIN(TestCliTrace)
#include "tst_cli_trace.moc"
