// The safety net through the command-line front end, as its own process against the simulator process on
// a pseudo-terminal: the back-ups of a read and a write and the ids that name them, a back-up folder that
// cannot be written, the dry run of a write against what the real write then sends, the read-back check,
// the comparison of configurations, and a tool entry that asks first.
#include "cli_process.h"
#include "operations_rig.h"

#include "safety/backup_store.h"
#include "settings/settings.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <optional>

using namespace mirelo;
using namespace mirelo::test;

namespace {

const QString DEVICE_PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");

QStringList lines_of(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QJsonArray json_array(const CliResult& result) {
    return QJsonDocument::fromJson(result.out.toUtf8()).array();
}

// A 4471 on a pty, read once into a file by the front end; back-ups in a folder of the test's own.
class ReadDevice {
public:
    explicit ReadDevice(const QString& name, const QStringList& simulator_arguments = {})
        : simulator(name + QStringLiteral("-record.txt"),
                    QStringList{"--family", "4471"} + simulator_arguments) {
        folder = scratch_dir() + QStringLiteral("/backups-") + name;
        QDir(folder).removeRecursively();
        settings = settings_with_backups(folder);
        file = scratch_dir() + QLatin1Char('/') + name + QStringLiteral(".mrc");
        QFile::remove(file);
        read = cli({"read", "-o", file});
        read_commands = int(simulator.commands().size());
    }

    // A run of the front end with the definitions, this device's settings and its link.
    CliResult cli(const QStringList& arguments, const QStringList& link_extra = {}) const {
        return run_cli(QStringList{"--module-dir", source_path("modules")} + arguments +
                           QStringList{"--device", DEVICE_4471, "--serial", simulator.endpoint()} +
                           link_extra,
                       settings);
    }
    // The same without link options (commands that do not talk to the device).
    CliResult offline(const QStringList& arguments) const {
        return run_cli(QStringList{"--module-dir", source_path("modules")} + arguments, settings);
    }
    std::vector<BackupEntry> backups() const { return BackupStore(folder).list(); }
    // The group that holds the widget of this label in the read file, for GROUP/LABEL edits. The file
    // does not change, so the front end shows it once.
    QString group_of(const QString& label) const {
        if (shown_.isEmpty()) {
            shown_ = json_array(offline({"show", file, "--json"}));
        }
        for (const QJsonValue& row : shown_) {
            if (row.toObject().value("label").toString() == label) {
                return row.toObject().value("group").toString();
            }
        }
        return QString();
    }
    QString edit(const QString& label, const QString& value, int position = -1) const {
        const QString at = position < 0 ? QString() : QStringLiteral("[%1]").arg(position);
        return group_of(label) + QLatin1Char('/') + label + at + QLatin1Char('=') + value;
    }

    SimulatorProcess simulator;
    QString folder;
    QString settings;
    QString file;
    CliResult read;
    int read_commands = 0;

private:
    mutable QJsonArray shown_;
};

// What a write sent to the device between its set-up and its clean-up: the item commands alone.
QStringList item_commands(const QStringList& received) {
    static const QStringList frame =
        sent({"+CFGMODE=1", "+CFGMODE=0", "+NETCFG=1", "+NETCFG=0", "+SAVE", "+RST"});
    QStringList items;
    for (const QString& command : received) {
        if (!frame.contains(command)) {
            items << command;
        }
    }
    return items;
}

} // namespace

class TestCliSafety : public QObject {
    Q_OBJECT
    // Devices read once and shared by the rows of a test, by name, where what a row sends does not
    // depend on what an earlier row left on the device: each start of the simulator and read of the
    // device costs seconds under the sanitizers.
    std::map<QString, std::unique_ptr<ReadDevice>> shared_;
    const ReadDevice& shared_device(const QString& name) {
        std::unique_ptr<ReadDevice>& device = shared_[name];
        if (!device) {
            device = std::make_unique<ReadDevice>(name);
        }
        return *device;
    }

private Q_SLOTS:
    void cleanupTestCase() { shared_.clear(); }
    void backups_of_a_read_and_a_write();
    void backup_folder_that_cannot_be_written();
    void dry_run_lists_what_the_write_sends_data();
    void dry_run_lists_what_the_write_sends();
    void read_back_data();
    void read_back();
    void diff_data();
    void diff();
    void tool_that_asks_first_data();
    void tool_that_asks_first();
};

void TestCliSafety::backups_of_a_read_and_a_write() {
    ReadDevice device(QStringLiteral("backups"));
    QVERIFY2(device.read.status == 0, qPrintable(device.read.err));
    std::vector<BackupEntry> entries = device.backups();
    QCOMPARE(entries.size(), std::size_t(1));
    QVERIFY2(device.read.err.contains(QStringLiteral("Back-up saved: ") + entries.front().path),
             qPrintable(device.read.err));

    // The list names it: id, device, time, serial number, kind.
    const CliResult listed = device.offline({"backups"});
    QCOMPARE(listed.status, 0);
    const QString read_id = entries.front().id;
    QCOMPARE(lines_of(listed.out),
             QStringList{read_id + "\t" + DEVICE_4471 + "\t" +
                         entries.front().time.toString("yyyy-MM-dd HH:mm:ss") + "\t00123456\tread"});

    // A listed back-up is written back by its id, as a file would be; the write makes a back-up of its own.
    const CliResult written =
        device.cli({"write", read_id, "--set", device.edit("Transmitter name", "Hilltop")},
                   {"--reset-after-write", "no"});
    QVERIFY2(written.status == 0, qPrintable(written.err));
    QVERIFY(device.simulator.commands().contains(quoted(QStringLiteral("+NAME=Hilltop\r"))));
    entries = device.backups();
    QCOMPARE(entries.size(), std::size_t(2));
    QCOMPARE(entries.front().kind, BackupKind::Written);

    // Newest first, by device; the written one holds the edit, shown by DEVICE/ID.
    const QJsonArray json = json_array(device.offline({"backups", DEVICE_4471, "--json"}));
    QCOMPARE(json.size(), 2);
    QCOMPARE(json[0].toObject().value("kind").toString(), QStringLiteral("written"));
    // Written from a file: the file's serial number need not be the device's, so the name holds none.
    QVERIFY(json[0].toObject().value("serial").isNull());
    QCOMPARE(json[1].toObject().value("serial").toString(), QStringLiteral("00123456"));
    QCOMPARE(json[0].toObject().value("path").toString(), entries.front().path);
    QCOMPARE(json[1].toObject().value("id").toString(), read_id);
    const CliResult shown = device.offline({"show", DEVICE_4471 + "/" + entries.front().id});
    QCOMPARE(shown.status, 0);
    QVERIFY2(shown.out.contains(QStringLiteral("\tTransmitter name\t0\tHilltop\n")), qPrintable(shown.out));

    // Another device has none.
    const CliResult other = device.offline({"backups", "Quarlen PE-20 Pager Encoder"});
    QCOMPARE(other.status, 0);
    QCOMPARE(other.out, QString());
}

void TestCliSafety::backup_folder_that_cannot_be_written() {
    const QString blocker = scratch_dir() + QStringLiteral("/cli-blocking-file");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    SimulatorProcess simulator(QStringLiteral("blocked.txt"), {"--family", "4471"});
    const QString saved = scratch_dir() + QStringLiteral("/blocked");
    QFile::remove(saved + QStringLiteral(".mrc"));
    const CliResult result = run_cli({"--module-dir", source_path("modules"), "read", "-o", saved, "--device",
                                      DEVICE_4471, "--serial", simulator.endpoint()},
                                     settings_with_backups(blocker + QStringLiteral("/backups")));
    // The read is done and saved; the back-up that failed is a warning, not a failure.
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QVERIFY(QFile::exists(saved + QStringLiteral(".mrc")));
    QVERIFY2(result.err.contains(QStringLiteral("warning: Back-up not saved: cannot create the folder ") +
                                 blocker),
             qPrintable(result.err));
}

void TestCliSafety::dry_run_lists_what_the_write_sends_data() {
    QTest::addColumn<QStringList>("labels"); // label, position (-1: none), value
    QTest::addColumn<bool>("all");
    QTest::newRow("one edit") << QStringList{"Transmitter name", "-1", "Hilltop"} << false;
    QTest::newRow("edits in two groups, one of them a mapped value")
        << QStringList{"Transmitter name", "-1", "Ridge", "FSK deviation", "-1", "3.5 kHz"} << false;
    QTest::newRow("one position of an indexed item")
        << QStringList{"Power detector points", "2", "3333"} << false;
    QTest::newRow("everything") << QStringList{"Transmitter name", "-1", "Peak"} << true;
}

void TestCliSafety::dry_run_lists_what_the_write_sends() {
    QFETCH(QStringList, labels);
    QFETCH(bool, all);
    // The commands of a write come from the file and the edits alone, whatever an earlier row wrote.
    const ReadDevice& device = shared_device(QStringLiteral("dry-run"));
    QVERIFY2(device.read.status == 0, qPrintable(device.read.err));
    const int before = int(device.simulator.commands().size());
    QStringList arguments{"write", device.file};
    for (int i = 0; i + 2 < labels.size(); i += 3) {
        arguments << "--set" << device.edit(labels[i], labels[i + 2], labels[i + 1].toInt());
    }
    if (all) {
        arguments << "--all";
    }
    arguments << "--reset-after-write"
              << "no";

    // The dry run sends nothing at all.
    const CliResult json = device.cli(arguments + QStringList{"--dry-run", "--json"});
    QVERIFY2(json.status == 0, qPrintable(json.err));
    const CliResult text = device.cli(arguments + QStringList{"--dry-run"});
    QCOMPARE(text.status, 0);
    QCOMPARE(int(device.simulator.commands().size()), before);

    const QJsonArray rows = json_array(json);
    QVERIFY(!rows.isEmpty());
    QStringList listed;
    int changed = 0;
    for (int i = 0; i < rows.size(); ++i) {
        const QJsonObject row = rows[i].toObject();
        const QString command = quoted(row.value("command").toString());
        if (!listed.contains(command)) {
            listed << command;
        }
        // Changed ones first.
        if (row.value("changed").toBool()) {
            QCOMPARE(i, changed);
            ++changed;
        }
        // A restored file: nothing was read from the device.
        QCOMPARE(row.value("read_known").toBool(), false);
    }
    QCOMPARE(changed, int(labels.size() / 3));
    // The text form: one line per element, "-" for the value read.
    const QStringList lines = lines_of(text.out);
    QCOMPARE(lines.size(), rows.size());
    for (const QString& line : lines) {
        QCOMPARE(line.split(QLatin1Char('\t')).value(3), QStringLiteral("-"));
    }

    // The real write sends exactly the commands listed.
    const CliResult written = device.cli(arguments);
    QVERIFY2(written.status == 0, qPrintable(written.err));
    QStringList received = item_commands(device.simulator.commands().mid(before));
    QStringList expected = listed;
    received.sort();
    expected.sort();
    QCOMPARE(received, expected);
}

void TestCliSafety::read_back_data() {
    QTest::addColumn<QStringList>("fault"); // the simulator's --stores arguments
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("faithful device") << QStringList() << 0
                                     << QStringList{"Write verified: the device holds every value written "
                                                    "(1 element(s) read back)"};
    QTest::newRow("device that stores another value") << QStringList{"--stores", "NAME=Valley"} << 1
                                                      << QStringList{"Failed to verify all items in tab",
                                                                     "Written",
                                                                     "Read back",
                                                                     "'+NAME=Hilltop\\r'",
                                                                     "'+NAME=Valley\\r'",
                                                                     "'Hilltop'",
                                                                     "'Valley'"};
}

void TestCliSafety::read_back() {
    QFETCH(QStringList, fault);
    QFETCH(int, status);
    QFETCH(QStringList, messages);
    ReadDevice device(QStringLiteral("read-back"), fault);
    QVERIFY2(device.read.status == 0, qPrintable(device.read.err));
    const CliResult result =
        device.cli({"write", device.file, "--set", device.edit("Transmitter name", "Hilltop"), "--verify"},
                   {"--reset-after-write", "yes"});
    QCOMPARE(result.status, status);
    for (const QString& message : messages) {
        QVERIFY2(result.err.contains(message), qPrintable(message + QLatin1Char('\n') + result.err));
    }
    // Read back after the write's clean-up, before the reset, which comes last.
    const QStringList received = device.simulator.commands().mid(device.read_commands);
    const int save = int(received.indexOf(quoted(QStringLiteral("+SAVE\r"))));
    const int read_back = int(received.indexOf(quoted(QStringLiteral("+NAME?\r"))));
    QVERIFY2(save > 0 && read_back > save, qPrintable(received.join(QLatin1Char(' '))));
    QCOMPARE(received.last(), quoted(QStringLiteral("+RST\r")));
}

void TestCliSafety::diff_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    // The lines expected, "GROUP" standing for the group of the label.
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("a file and its back-up") << "backup" << 0 << QStringList();
    QTest::newRow("a file and the device read now") << "device" << 0 << QStringList();
    QTest::newRow("a changed value") << "changed" << 1
                                     << QStringList{"GROUP\tTransmitter name\t0\tQuarlen 4471\tHilltop"};
    // Every element of the group, as show prints them, with "(missing)" for the second.
    QTest::newRow("a group the second lacks") << "no group" << 1 << QStringList{"SHOWN"};
    QTest::newRow("positions the first lacks")
        << "fewer positions" << 1 << QStringList{"GROUP\tPower detector points\t3\t(missing)\t4040"};
    QTest::newRow("a file that is not there") << "missing" << 2 << QStringList();
}

void TestCliSafety::diff() {
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    // The rows that send the device nothing share one; the one that writes has a device of its own.
    std::optional<ReadDevice> own;
    if (how == QLatin1String("changed")) {
        own.emplace(QStringLiteral("diff-written"));
    }
    const ReadDevice& device = own ? *own : shared_device(QStringLiteral("diff"));
    QVERIFY2(device.read.status == 0, qPrintable(device.read.err));
    QString first = device.file;
    QString second;
    QString label;
    if (how == QLatin1String("backup")) {
        second = device.backups().front().id;
    } else if (how == QLatin1String("device")) {
        second = QStringLiteral("device");
    } else if (how == QLatin1String("changed")) {
        label = QStringLiteral("Transmitter name");
        QCOMPARE(device.cli({"write", device.file, "--set", device.edit(label, "Hilltop")}).status, 0);
        second = device.backups().front().id;
    } else if (how == QLatin1String("missing")) {
        second = scratch_dir() + QStringLiteral("/no-such-file.mrc");
    } else {
        // A copy of the file with a group, or a widget's last position, taken out.
        QFile file(device.file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject root = document.value("root").toObject();
        QJsonArray groups = root.value("groups").toArray();
        label = how == QLatin1String("no group") ? QStringLiteral("Calibrated on")
                                                 : QStringLiteral("Power detector points");
        const QString group = device.group_of(label);
        for (int g = 0; g < groups.size(); ++g) {
            QJsonObject object = groups[g].toObject();
            if (object.value("name").toString() != group) {
                continue;
            }
            if (how == QLatin1String("no group")) {
                groups.removeAt(g);
                break;
            }
            QJsonArray items = object.value("config_items").toArray();
            for (int i = 0; i < items.size(); ++i) {
                QJsonObject item = items[i].toObject();
                QJsonArray widgets = item.value("widgets").toArray();
                QJsonObject widget = widgets[0].toObject();
                if (widget.value("label").toString() != label) {
                    continue;
                }
                for (const char* list : {"value_original", "value_current", "mapped_value"}) {
                    QJsonArray values = widget.value(list).toArray();
                    values.removeLast();
                    widget.insert(list, values);
                }
                widgets[0] = widget;
                item.insert("widgets", widgets);
                items[i] = item;
            }
            object.insert("config_items", items);
            groups[g] = object;
        }
        root.insert("groups", groups);
        document.insert("root", root);
        const QString changed = scratch_dir() + QStringLiteral("/diff-changed.mrc");
        QFile out(changed);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(QJsonDocument(document).toJson());
        out.close();
        // Positions only the device's file has: the changed file comes first.
        if (how == QLatin1String("fewer positions")) {
            first = changed;
            second = device.file;
        } else {
            second = changed;
        }
    }
    const QString group = label.isEmpty() ? QString() : device.group_of(label);
    QStringList expected;
    for (const QString& line : lines) {
        if (line != QLatin1String("SHOWN")) {
            expected << QString(line).replace(QStringLiteral("GROUP"), group);
            continue;
        }
        for (const QString& shown : lines_of(device.offline({"show", device.file}).out)) {
            if (shown.startsWith(group + QLatin1Char('\t'))) {
                expected << shown + QStringLiteral("\t(missing)");
            }
        }
    }
    QVERIFY(!expected.isEmpty() || lines.isEmpty());
    const CliResult text = device.cli({"diff", first, second});
    QVERIFY2(text.status == status, qPrintable(text.err));
    QCOMPARE(lines_of(text.out), expected);
    if (status == 2) {
        QVERIFY(text.err.contains(QStringLiteral("no such file or back-up")));
        return;
    }
    const QJsonArray json = json_array(device.cli({"diff", first, second, "--json"}));
    QCOMPARE(json.size(), expected.size());
    if (how == QLatin1String("changed")) {
        const QJsonObject row = json[0].toObject();
        QCOMPARE(row.value("difference").toString(), QStringLiteral("changed"));
        QCOMPARE(row.value("group").toString(), group);
        QCOMPARE(row.value("a").toString(), QStringLiteral("Quarlen 4471"));
        QCOMPARE(row.value("b").toString(), QStringLiteral("Hilltop"));
    } else if (how == QLatin1String("fewer positions")) {
        QCOMPARE(json[0].toObject().value("difference").toString(), QStringLiteral("only_in_b"));
        QVERIFY(json[0].toObject().value("a").isNull());
    }
}

void TestCliSafety::tool_that_asks_first_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("status");
    QTest::newRow("refused without --yes") << false << 1;
    QTest::newRow("run with --yes") << true << 0;
}

void TestCliSafety::tool_that_asks_first() {
    QFETCH(bool, yes);
    QFETCH(int, status);
    SimulatorProcess simulator(QStringLiteral("confirm.txt"), {"--family", "pe20"});
    QStringList arguments{
        "--module-dir", source_path("modules"), "tool", "Restore factory defaults", "--device", DEVICE_PE20,
        "--serial",     simulator.endpoint()};
    if (yes) {
        arguments << "--yes";
    }
    const CliResult result = run_cli(arguments, settings_with_backups(scratch_dir() + "/backups-confirm"));
    QVERIFY2(result.status == status, qPrintable(result.err));
    QVERIFY2(result.err.contains(QStringLiteral(
                 "This sets every setting of the device to its factory value and stores it.\nDo "
                 "you want to continue?")),
             qPrintable(result.err));
    QCOMPARE(simulator.commands().contains(quoted(QStringLiteral("AT&F\r"))), yes);
}

QTEST_GUILESS_MAIN(TestCliSafety)
#include "tst_cli_safety.moc"
