// `mirelo-cli fleet` end to end: the program as its own process against many simulator processes at once,
// each a 4471 with a serial number and a transmitter name of its own, on loopback TCP or a pseudo-terminal.
// The test lives in a network namespace of its own, where the discovered fleet's gateways and the devices
// behind them sit on a veth pair, so that every broadcast stays inside it.
#include "cli_process.h"
#include "operations_rig.h"

#include "file/module_codec.h"
#include "safety/backup_store.h"
#include "settings/settings.h"
#include "support/private_network.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <csignal>
#include <memory>

using namespace mirelo;
using namespace mirelo::test;

namespace {

const QString LOCAL = QStringLiteral("10.78.0.1");
// The port on which every device behind a discovered gateway serves.
const quint16 GATEWAY_DEVICE_PORT = 40123;
const QString HEADER = QStringLiteral("name,serial,ethernet,mode,file,set");

// A simulated 4471 with its own serial number and transmitter name.
class FleetDevice {
public:
    FleetDevice(int number, bool tcp, const QStringList& more = {})
        : serial(QStringLiteral("%1").arg(100000 + number, 8, 10, QLatin1Char('0'))),
          name(QStringLiteral("Unit %1").arg(number)), tcp(tcp),
          simulator(QStringLiteral("fleet-%1-%2.txt").arg(QTest::currentTestFunction()).arg(number),
                    QStringList{"--family", "4471", "--serial", serial, "--state", state_file(number, name),
                                "--link", tcp ? "tcp-server" : "pty"} +
                        more) {}

    // The row of a list for this device, with the file and edits to write.
    QString row(const QString& file = QString(), const QString& set = QString()) const {
        const QString link = tcp ? QStringLiteral(",%1,TCP Server").arg(simulator.endpoint())
                                 : QStringLiteral("%1,,").arg(simulator.endpoint());
        return QStringLiteral("%1,%2,%3,\"%4\"").arg(DEVICE_4471, link, file, set);
    }
    QString link() const { return simulator.endpoint(); }

    QString serial;
    QString name;
    bool tcp;
    SimulatorProcess simulator;

private:
    static QString state_file(int number, const QString& name) {
        const QString path = scratch_dir() + QStringLiteral("/fleet-state-%1.json").arg(number);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(QJsonDocument(QJsonObject{{"parameters", QJsonObject{{"NAME", name}}}}).toJson());
        }
        return path;
    }
};

using Devices = std::vector<std::unique_ptr<FleetDevice>>;

Devices make_devices(
    int count, const std::function<bool(int)>& tcp = [](int) { return true; },
    const std::function<QStringList(int)>& more = [](int) { return QStringList(); }) {
    Devices devices;
    for (int i = 1; i <= count; ++i) {
        devices.push_back(std::make_unique<FleetDevice>(i, tcp(i), more(i)));
    }
    return devices;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString write_list(const QString& name, const QStringList& rows) {
    const QString path = scratch_dir() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write((QStringList{HEADER} + rows).join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    return path;
}

QString list_of(const QString& name, const Devices& devices) {
    QStringList rows;
    for (const auto& device : devices) {
        rows << device->row();
    }
    return write_list(name, rows);
}

QString fresh_dir(const QString& name) {
    QDir dir(scratch_dir() + QLatin1Char('/') + name);
    dir.removeRecursively();
    return dir.path();
}

// The shipped definitions with answer waits ten times as long: twenty sessions, twenty simulators and the
// sanitizers share a machine that other work loads too, and an answer that comes late must not read as a
// device that did not answer.
QString patient_modules() {
    const QString dir = scratch_dir() + QStringLiteral("/patient-modules");
    if (QDir(dir).exists()) {
        return dir;
    }
    QDir().mkpath(dir);
    const QDir shipped(source_path("modules"));
    for (const QString& name : shipped.entryList({QStringLiteral("*.ini")}, QDir::Files)) {
        QFile in(shipped.filePath(name));
        QFile out(dir + QLatin1Char('/') + name);
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
            QByteArray text = in.readAll();
            text.replace("response_wait_ms_default = 300", "response_wait_ms_default = 3000");
            text.replace("setup01_response_wait_ms = 500", "setup01_response_wait_ms = 5000");
            out.write(text);
        }
    }
    return dir;
}

QStringList fleet(const QStringList& words) {
    return QStringList{"--module-dir", patient_modules(), "fleet"} + words;
}

// The result objects of a --json run, by link.
std::map<QString, QJsonObject> results_by_link(const CliResult& result) {
    std::map<QString, QJsonObject> rows;
    for (const QJsonValue& value : QJsonDocument::fromJson(result.out.toUtf8()).array()) {
        rows[value.toObject().value("link").toString()] = value.toObject();
    }
    return rows;
}

// The display value at position 0 of a widget in a saved configuration.
QString saved_value(const QString& path, const QString& group, const QString& label) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("(no file)");
    }
    const RestoredModuleData restored = decode_module_data(file.readAll());
    for (const auto& g : restored.data->get_groups()) {
        for (const auto& item : g->config_items) {
            for (const auto& widget : item->widgets) {
                if (g->name == group && widget->label == label && !widget->value_current->empty()) {
                    return widget->value_current->front().value_or(QStringLiteral("(none)"));
                }
            }
        }
    }
    return QStringLiteral("(no widget)");
}

// When a simulator received its first and its last command.
std::pair<QDateTime, QDateTime> command_span(const QString& record) {
    QFile file(record);
    QDateTime first;
    QDateTime last;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
            const QDateTime time = QDateTime::fromString(line.section('\t', 0, 0), Qt::ISODateWithMs);
            if (!first.isValid()) {
                first = time;
            }
            last = time;
        }
    }
    return {first, last};
}

QString record_of(const FleetDevice& device) {
    return scratch_dir() + QStringLiteral("/fleet-%1-%2.txt")
                               .arg(QString::fromLatin1(QTest::currentTestFunction()))
                               .arg(device.name.section(' ', 1));
}

// The line of the results table that holds the link: the last such line, since a discovered fleet's list
// comes before the table.
QString table_line(const QString& out, const QString& link) {
    const QStringList lines = out.split('\n');
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->contains(link + QLatin1Char(' ')) || line->endsWith(link)) {
            return *line;
        }
    }
    return QString();
}

// What explains a run that did not complete: the rows of its results that did not, and the end of what
// it wrote on standard error (the whole output is too long for a test message).
QByteArray why(const CliResult& result) {
    QStringList lines;
    for (const QString& line : result.out.split('\n')) {
        if (line.contains("failed") || line.contains("skipped") || line.contains("\"result\": \"f") ||
            line.contains("\"message\": \"")) {
            lines << line.trimmed();
        }
    }
    const QStringList err = result.err.split('\n', Qt::SkipEmptyParts);
    lines << QStringLiteral("status %1; stderr ends:").arg(result.status)
          << err.mid(std::max(0, int(err.size()) - 6));
    return lines.join('\n').toLocal8Bit();
}

} // namespace

class TestCliFleet : public QObject {
    Q_OBJECT
public:
    explicit TestCliFleet(std::optional<QString> no_private_network)
        : no_private_network_(std::move(no_private_network)) {}

private Q_SLOTS:
    void twenty_devices_read_at_once();
    void failing_devices_do_not_stop_the_others();
    void malformed_list_sends_nothing_data();
    void malformed_list_sends_nothing();
    void write_data();
    void write();
    void diff_against_the_saved_files();
    void tool_on_every_device();
    void discovered_fleet_data();
    void discovered_fleet();
    void interrupt_cancels_a_fleet_write();
    void usage_errors_data();
    void usage_errors();

private:
    std::optional<QString> no_private_network_;
};

void TestCliFleet::twenty_devices_read_at_once() {
    // Every fifth device on a pseudo-terminal, the others on TCP.
    const Devices devices = make_devices(20, [](int i) { return i % 5 != 0; });
    const QString out = fresh_dir("read-20");
    const QString settings = fresh_settings();
    const CliResult result =
        run_cli(fleet({list_of("twenty.csv", devices), "read", "-o", out, "-j", "20", "--json"}), settings);
    QVERIFY2(result.status == 0, why(result));
    const auto rows = results_by_link(result);
    QCOMPARE(int(rows.size()), 20);
    for (const auto& device : devices) {
        const QJsonObject row = rows.at(device->link());
        QCOMPARE(row.value("result").toString(), QStringLiteral("completed"));
        QCOMPARE(row.value("serial").toString(), device->serial);
        const QString file = row.value("file").toString();
        QCOMPARE(QFileInfo(file).absolutePath(), QDir(out).absolutePath());
        QVERIFY2(QFileInfo(file).fileName().contains(QLatin1Char('_') + device->serial + QLatin1Char('_')),
                 qPrintable(file));
        // Each file holds its own device's values.
        QCOMPARE(saved_value(file, "Identity", "Transmitter name"), device->name);
        QCOMPARE(saved_value(file, "Identity", "Serial number"), device->serial);
        // And each session backed up what it read, as a single read does.
        const QString backup = row.value("backup").toString();
        QVERIFY2(backup.endsWith("_" + device->serial + "_read.mrc"), qPrintable(backup));
        QCOMPARE(saved_value(backup, "Identity", "Transmitter name"), device->name);
    }
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 20);
    // The sessions ran at once: at one moment many devices were between their first and their last
    // command (one at a time would make that one).
    std::vector<std::pair<QDateTime, int>> edges;
    for (const auto& device : devices) {
        const auto [first, last] = command_span(record_of(*device));
        QVERIFY(first.isValid() && last.isValid());
        edges.emplace_back(first, 1);
        edges.emplace_back(last, -1);
    }
    std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    });
    int busy = 0;
    int most_busy = 0;
    for (const auto& edge : edges) {
        busy += edge.second;
        most_busy = std::max(most_busy, busy);
    }
    QVERIFY2(most_busy >= 5, qPrintable(QString::number(most_busy)));
    // The settings store was read, never written: the run's store file does not even exist.
    QVERIFY(!QFile::exists(settings));
}

void TestCliFleet::failing_devices_do_not_stop_the_others() {
    FleetDevice good(1, true);
    FleetDevice silent(2, true, {"--silent"});
    FleetDevice refusing(3, true, {"--refuse", "+DEV?"});
    FleetDevice serial(4, false);
    const QString list = write_list("faults.csv", {good.row(), silent.row(), refusing.row(), serial.row()});
    const QString out = fresh_dir("read-faults");
    const CliResult result = run_cli(fleet({list, "read", "-o", out, "-j", "2"}));
    QCOMPARE(result.status, 1);
    QVERIFY2(table_line(result.out, good.link()).contains(" completed "), qPrintable(result.out));
    QVERIFY2(table_line(result.out, serial.link()).contains(" completed "), qPrintable(result.out));
    QVERIFY2(
        table_line(result.out, silent.link()).contains("failed: Error: Did not get response from device."),
        qPrintable(result.out));
    QVERIFY2(table_line(result.out, refusing.link())
                 .contains("completed with failures: 1 item(s) failed in Transmitter"),
             qPrintable(result.out));
    // The table's header, then one line per device in list order.
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.value(0).startsWith("Device") && lines.value(0).contains("Serial number"),
             qPrintable(result.out));
    QVERIFY(lines.value(2).contains(good.link()) && lines.value(5).contains(serial.link()));
    // The silent device left no file; every device that answered did, the refused item aside.
    QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
    // Each device saw its own session only: the same number of identification commands.
    QCOMPARE(good.simulator.commands().count(quoted(QStringLiteral("+ID?\r"))), 1);
}

void TestCliFleet::malformed_list_sends_nothing_data() {
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("message");
    // %1 stands for the good device's row.
    QTest::newRow("bad cell") << QStringList{"%1", DEVICE_4471 + ",,127.0.0.1,,,"} << QStringList()
                              << "row 3, column ethernet: expected HOST:PORT, not '127.0.0.1'";
    QTest::newRow("unterminated quote") << QStringList{"%1", DEVICE_4471 + ",\"/dev/null,,,,"}
                                        << QStringList() << "row 3, column 2: a quote that is never closed";
    QTest::newRow("write without a configuration")
        << QStringList{"%1"} << QStringList{"write"}
        << "row 2, column file: a write needs a file or edits (set)";
}

void TestCliFleet::malformed_list_sends_nothing() {
    QFETCH(QStringList, rows);
    QFETCH(QStringList, more);
    QFETCH(QString, message);
    FleetDevice device(1, true);
    rows.replaceInStrings("%1", device.row());
    const QString list = write_list("malformed.csv", rows);
    const CliResult result =
        run_cli(fleet(QStringList{list} + (more.isEmpty() ? QStringList{"read", "-o", "x"} : more)));
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(list + ": " + message), qPrintable(result.err));
    QCOMPARE(result.out, QString());
    QTest::qWait(200);
    QCOMPARE(device.simulator.commands(), QStringList());
}

void TestCliFleet::write_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("written") << "written";
    QTest::newRow("dry run") << "dry run";
    QTest::newRow("read back; one device stores another name") << "verified";
}

void TestCliFleet::write() {
    QFETCH(QString, how);
    const bool dry_run = how == QLatin1String("dry run");
    const bool verify = how == QLatin1String("verified");
    // The second device (on a pseudo-terminal) stores another transmitter name than the one it is sent.
    const Devices devices = make_devices(
        3, [](int i) { return i != 2; },
        [verify](int i) {
            return verify && i == 2 ? QStringList{"--stores", "NAME=Altered"} : QStringList();
        });
    const QString saved = fresh_dir("write-saved");
    const CliResult read =
        run_cli(fleet({list_of("write-read.csv", devices), "read", "-o", saved, "--json"}));
    QVERIFY2(read.status == 0, why(read));
    const auto files = results_by_link(read);
    QList<int> read_commands;
    // Each device gets its own file back with its own new name; the third is written as read now.
    QStringList rows;
    const auto edits_of = [](const FleetDevice& device) {
        return QStringList{"Identity/Transmitter name=New " + device.name,
                           "Transmitter/FSK deviation=3.5 kHz"};
    };
    for (const auto& device : devices) {
        read_commands << device->simulator.commands().size();
        const QString file =
            device->serial.endsWith('3') ? QString() : files.at(device->link()).value("file").toString();
        rows << device->row(file, edits_of(*device).join(';'));
    }
    QStringList words{write_list("write.csv", rows), "write", "--json", "--reset-after-write", "no"};
    if (dry_run) {
        words << "--dry-run";
    }
    if (verify) {
        words << "--verify";
    }
    // Back-ups in a folder of the test's own; the three rows share one device folder.
    const QString backups = fresh_dir("write-backups");
    const QString settings = settings_with_backups(backups);
    const QByteArray stored = contents(settings);
    const CliResult result = run_cli(fleet(words), settings);
    QVERIFY2(result.status == (verify ? 1 : 0), why(result));
    // The settings store was only read.
    QCOMPARE(contents(settings), stored);
    // A back-up of every write, as a single write makes, and of the one read (the row without a file).
    int written_backups = 0;
    int read_backups = 0;
    for (const BackupEntry& entry : BackupStore(backups).list()) {
        ++(entry.kind == BackupKind::Written ? written_backups : read_backups);
    }
    QCOMPARE(read_backups, 1);
    QCOMPARE(written_backups, dry_run ? 0 : 3);
    const auto written = results_by_link(result);
    for (int i = 0; i < int(devices.size()); ++i) {
        const FleetDevice& device = *devices[std::size_t(i)];
        const bool from_file = !device.serial.endsWith('3');
        const QJsonObject row = written.at(device.link());
        const QString backup = row.value("backup").toString();
        const QStringList expected = sent({"+NAME=New " + device.name, "+DEV=3500"});
        const QStringList received =
            device.simulator.commands_when(read_commands[i] + (dry_run ? 0 : 7)).mid(read_commands[i]);
        if (verify && i == 1) {
            // The read-back found the other name: this row failed, and only this one.
            QCOMPARE(row.value("result").toString(), QStringLiteral("failed"));
            const QString message = row.value("message").toString();
            QVERIFY2(message.startsWith("verify: 1 element(s) differ from what was written; Identity: ") &&
                         message.endsWith("device holds 'Altered'"),
                     qPrintable(message));
        } else {
            QCOMPARE(row.value("result").toString(), QStringLiteral("completed"));
        }
        if (dry_run) {
            // What each device would receive: the changed elements are the row's edits.
            const QJsonArray review = row.value("review").toArray();
            QStringList changed;
            for (const QJsonValue& element : review) {
                const QJsonObject object = element.toObject();
                if (object.value("changed").toBool()) {
                    changed << object.value("group").toString() + '/' + object.value("label").toString() +
                                   '=' + object.value("value").toString();
                    QCOMPARE(object.value("read_known").toBool(), !from_file);
                }
            }
            changed.sort();
            QCOMPARE(changed, edits_of(device));
            if (from_file) {
                // The same list as `write --dry-run` gives for that file and those edits.
                QStringList single{"--module-dir", patient_modules(), "write",
                                   files.at(device.link()).value("file").toString()};
                for (const QString& edit : edits_of(device)) {
                    single << "--set" << edit;
                }
                single << "--dry-run"
                       << "--json"
                       << "--device" << DEVICE_4471;
                single << (device.tcp ? QStringList{"--ethernet", device.link(), "--mode", "TCP Server"}
                                      : QStringList{"--serial", device.link()});
                const CliResult alone = run_cli(single);
                QVERIFY2(alone.status == 0, why(alone));
                QCOMPARE(review, QJsonDocument::fromJson(alone.out.toUtf8()).array());
            }
            QTest::qWait(200);
            // Only the device without a file was read to know its values; nothing was written anywhere.
            const QStringList after = device.simulator.commands().mid(read_commands[i]);
            QVERIFY2(!after.contains(expected.at(0)) && !after.contains(quoted(QStringLiteral("+SAVE\r"))),
                     qPrintable(after.join(' ')));
            QCOMPARE(after.isEmpty(), from_file);
            QCOMPARE(row.value("serial").toString(), from_file ? QString() : device.serial);
            QCOMPARE(backup.contains(QRegularExpression("_read(-\\d+)?\\.mrc$")), !from_file);
        } else {
            QCOMPARE(row.value("review").toArray().size(), 0);
            for (const QString& command : expected) {
                QVERIFY2(received.contains(command), qPrintable(device.name + ": " + received.join(' ')));
            }
            QVERIFY(!received.contains(quoted(QStringLiteral("+RST\r"))));
            // The row's back-up holds the configuration as written (back-ups of one second are numbered).
            QVERIFY2(backup.startsWith(backups) &&
                         backup.contains(QRegularExpression("_written(-\\d+)?\\.mrc$")),
                     qPrintable(backup));
            QCOMPARE(saved_value(backup, "Identity", "Transmitter name"), "New " + device.name);
        }
    }
}

void TestCliFleet::diff_against_the_saved_files() {
    const Devices devices = make_devices(2);
    const QString saved = fresh_dir("diff-saved");
    const QString list = list_of("diff.csv", devices);
    QCOMPARE(run_cli(fleet({list, "read", "-o", saved})).status, 0);
    // The second device changes behind the fleet's back.
    const CliResult changed = run_cli(QStringList{
        "--module-dir", patient_modules(), "write",
        QDir(saved).entryInfoList(QDir::Files, QDir::Name).last().filePath(), "--set",
        "Identity/Transmitter name=Renamed", "--device", DEVICE_4471, "--ethernet", devices[1]->link(),
        "--mode", "TCP Server", "--check-sn", "no", "--reset-after-write", "no"});
    QVERIFY2(changed.status == 0, why(changed));
    const CliResult result = run_cli(fleet({list, "diff", saved, "--json"}));
    QCOMPARE(result.status, 1);
    const auto rows = results_by_link(result);
    const QJsonObject same = rows.at(devices[0]->link());
    const QJsonObject differs = rows.at(devices[1]->link());
    QCOMPARE(same.value("result").toString(), QStringLiteral("completed"));
    QCOMPARE(same.value("differences").toArray().size(), 0);
    QCOMPARE(differs.value("result").toString(), QStringLiteral("completed with failures"));
    QCOMPARE(differs.value("message").toString(), QStringLiteral("1 element(s) differ from the file"));
    // As `diff device FILE --json` shows it: a the device, b its file.
    const QJsonObject difference = differs.value("differences").toArray().at(0).toObject();
    QCOMPARE(difference.value("group").toString(), QStringLiteral("Identity"));
    QCOMPARE(difference.value("label").toString(), QStringLiteral("Transmitter name"));
    QCOMPARE(difference.value("difference").toString(), QStringLiteral("changed"));
    QCOMPARE(difference.value("a").toString(), QStringLiteral("Renamed"));
    QCOMPARE(difference.value("b").toString(), devices[1]->name);
    // A folder without the device's file: the row fails and says so.
    const QString empty = fresh_dir("diff-empty");
    QDir().mkpath(empty);
    const CliResult missing = run_cli(fleet({list, "diff", empty}));
    QCOMPARE(missing.status, 1);
    QVERIFY2(
        table_line(missing.out, devices[0]->link()).contains("failed: no file 'Quarlen-4471-Transmitter_"),
        qPrintable(missing.out));
}

void TestCliFleet::tool_on_every_device() {
    const Devices devices = make_devices(3, [](int i) { return i != 3; });
    const CliResult result =
        run_cli(fleet({list_of("tool.csv", devices), "tool", "Key the transmitter for 5 s", "--json"}));
    QVERIFY2(result.status == 0, why(result));
    const auto rows = results_by_link(result);
    for (const auto& device : devices) {
        QCOMPARE(rows.at(device->link()).value("result").toString(), QStringLiteral("completed"));
        QTRY_VERIFY_WITH_TIMEOUT(device->simulator.commands().contains(quoted(QStringLiteral("+TXKEY=5\r"))),
                                 RECORD_WAIT_MS);
    }
    const CliResult unknown = run_cli(fleet({list_of("tool.csv", devices), "tool", "No such tool"}));
    QCOMPARE(unknown.status, 1);
    QVERIFY2(
        table_line(unknown.out, devices[0]->link()).contains("failed: the device has no tool 'No such tool'"),
        qPrintable(unknown.out));
}

void TestCliFleet::discovered_fleet_data() {
    QTest::addColumn<QStringList>("action");
    QTest::addColumn<int>("status");
    // Whether the devices received a write.
    QTest::addColumn<bool>("written");
    QTest::newRow("read") << QStringList{"read", "-o", "DIR"} << 0 << false;
    QTest::newRow("write asks first; refused without --yes")
        << QStringList{"write", "--set", "Identity/Transmitter name=Found"} << 1 << false;
    QTest::newRow("write with --yes")
        << QStringList{"write", "--set", "Identity/Transmitter name=Found", "--yes"} << 0 << true;
}

void TestCliFleet::discovered_fleet() {
    if (no_private_network_) {
        QSKIP(qPrintable(QStringLiteral("no private network: ") + *no_private_network_));
    }
    QFETCH(QStringList, action);
    QFETCH(int, status);
    QFETCH(bool, written);
    const SimulatorProcess gateways(
        {"--gateways", fixture_path("gateways/fleet.json"), "--listen", "0.0.0.0:0"});
    std::vector<std::unique_ptr<SimulatorProcess>> behind;
    QStringList serials;
    for (int i = 1; i <= 3; ++i) {
        serials << QStringLiteral("0077000%1").arg(i);
        behind.push_back(std::make_unique<SimulatorProcess>(
            QStringLiteral("behind-%1.txt").arg(i),
            QStringList{"--family", "4471", "--serial", serials.last(), "--link", "tcp-server", "--listen",
                        QStringLiteral("10.78.0.3%1:%2").arg(i).arg(GATEWAY_DEVICE_PORT)}));
    }
    const QString out = fresh_dir("discovered");
    action.replaceInStrings("DIR", out);
    const CliResult result =
        run_cli(fleet(QStringList{"--discover", "--local", LOCAL, "--discovery-port",
                                  QString::number(gateways.port()), "--timeout", "1", "--device", DEVICE_4471,
                                  "--port", QString::number(GATEWAY_DEVICE_PORT)} +
                      action + QStringList{"--reset-after-write", "no"}));
    QVERIFY2(result.status == status, why(result));
    // The list comes first: each gateway once (the one that answers twice too), with the device's port.
    const QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i <= 3; ++i) {
        const QString link = QStringLiteral("10.78.0.3%1:%2").arg(i).arg(GATEWAY_DEVICE_PORT);
        QCOMPARE(result.out.count(link), status == 0 ? 2 : 1);
        // Listed before the results: among the first lines, with its gateway's MAC address.
        const QStringList listed = lines.mid(0, 5).filter(link);
        QVERIFY2(listed.size() == 1 && listed.first().contains(QStringLiteral("02:00:00:00:0f:0%1").arg(i)),
                 qPrintable(result.out));
        const QStringList received = behind[std::size_t(i - 1)]->commands();
        QCOMPARE(received.contains(quoted(QStringLiteral("+NAME=Found\r"))), written);
        if (action.first() == QLatin1String("read")) {
            QVERIFY2(table_line(result.out, link).contains(" " + serials[i - 1] + " "),
                     qPrintable(result.out));
        }
    }
    if (action.first() == QLatin1String("read")) {
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
    }
    if (status != 0) {
        QVERIFY2(result.err.contains("Write to the 3 device(s) listed above?"), qPrintable(result.err));
        for (const auto& device : behind) {
            QCOMPARE(device->commands(), QStringList());
        }
    }
}

void TestCliFleet::interrupt_cancels_a_fleet_write() {
    // A quick device gives the configuration; four slow ones receive it, two at a time.
    FleetDevice source(9, true);
    const QString saved = fresh_dir("interrupt-saved");
    const CliResult read =
        run_cli(fleet({write_list("source.csv", {source.row()}), "read", "-o", saved, "--json"}));
    QVERIFY2(read.status == 0, why(read));
    const QString file = results_by_link(read).at(source.link()).value("file").toString();
    Devices slow;
    QStringList rows;
    for (int i = 1; i <= 4; ++i) {
        slow.push_back(std::make_unique<FleetDevice>(i, true, QStringList{"--delay", "120"}));
        rows << slow.back()->row(file);
    }
    CliProcess cli(
        fleet({write_list("slow.csv", rows), "write", "--all", "-j", "2", "--reset-after-write", "no"}));
    // Both running sessions are writing items.
    const QString write = quoted(QStringLiteral("+NAME=Unit 9\r"));
    QElapsedTimer timer;
    timer.start();
    const auto writing = [&slow, &write] {
        int count = 0;
        for (const auto& device : slow) {
            count += device->simulator.commands().contains(write) ? 1 : 0;
        }
        return count;
    };
    while (writing() < 2 && timer.elapsed() < CLI_FINISH_MS) {
        QTest::qWait(20);
    }
    QCOMPARE(writing(), 2);
    ::kill(pid_t(cli.process.processId()), SIGINT);
    const CliResult result = cli.finish();
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("Cancelled; cleaning up..."), qPrintable(result.err));
    int cancelled = 0;
    int skipped = 0;
    for (const auto& device : slow) {
        const QString line = table_line(result.out, device->link());
        QStringList commands = device->simulator.commands();
        if (line.contains("skipped")) {
            ++skipped;
            QCOMPARE(commands, QStringList());
            continue;
        }
        QVERIFY2(line.contains("failed: cancelled"), qPrintable(result.out));
        ++cancelled;
        // The clean-up reached the device after the interrupt, and the write went no further than its group.
        QElapsedTimer wait;
        wait.start();
        while (commands.last() != quoted(QStringLiteral("+CFGMODE=0\r")) && wait.elapsed() < RECORD_WAIT_MS) {
            QTest::qWait(20);
            commands = device->simulator.commands();
        }
        QCOMPARE(commands.last(), quoted(QStringLiteral("+CFGMODE=0\r")));
        QCOMPARE(commands.filter(QStringLiteral("+CALPWR=")), QStringList());
    }
    QCOMPARE(cancelled, 2);
    QCOMPARE(skipped, 2);
}

void TestCliFleet::usage_errors_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("reason");
    const QString list = write_list("usage.csv", {DEVICE_4471 + ",,127.0.0.1:9,TCP Server,,"});
    QTest::newRow("no list") << QStringList() << "fleet needs a LIST file, or --discover";
    QTest::newRow("no action") << QStringList{list} << "fleet needs an action: read, write, tool or diff";
    QTest::newRow("unknown action") << QStringList{list, "erase"} << "unknown fleet action 'erase'";
    QTest::newRow("read without a folder") << QStringList{list, "read"} << "fleet read needs -o DIR";
    QTest::newRow("tool without a label")
        << QStringList{list, "tool"} << "wrong number of arguments for fleet tool";
    QTest::newRow("option of another action")
        << QStringList{list, "read", "-o", "x", "--all"} << "option --all does not apply to fleet read";
    QTest::newRow("discovery option without --discover")
        << QStringList{list, "read", "-o", "x", "--port", "8234"} << "option --port needs --discover";
    QTest::newRow("discovery without the device")
        << QStringList{"--discover", "read", "-o", "x"} << "--discover needs --device NAME and --port P";
    QTest::newRow("no sessions") << QStringList{list, "read", "-o", "x", "-j", "0"}
                                 << "-j expects a whole number from 1 to 256, not '0'";
    QTest::newRow("verify and dry run")
        << QStringList{list, "write", "--verify", "--dry-run", "--set", "a/b=c"}
        << "--verify reads back a write; --dry-run sends nothing to read back";
    QTest::newRow("no such list") << QStringList{"nosuch.csv", "read", "-o", "x"}
                                  << "cannot read the list 'nosuch.csv'";
    QTest::newRow("unknown option") << QStringList{list, "read", "-o", "x", "--fast"}
                                    << "unknown fleet option --fast";
}

void TestCliFleet::usage_errors() {
    QFETCH(QStringList, words);
    QFETCH(QString, reason);
    const CliResult result = run_cli(fleet(words));
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(reason), qPrintable(result.err));
    QCOMPARE(result.out, QString());
}

int main(int argc, char* argv[]) {
    // The namespace must be entered before any thread starts; the application comes after.
    std::optional<QString> unavailable = enter_private_network();
    if (!unavailable) {
        unavailable = add_veth_pair("fl0", LOCAL + "/24", "fl1", "10.78.0.2/24");
    }
    for (int i = 1; i <= 3 && !unavailable; ++i) {
        unavailable = add_address("fl1", i, QStringLiteral("10.78.0.3%1/24").arg(i));
    }
    QCoreApplication app(argc, argv);
    TestCliFleet test(unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cli_fleet.moc"
