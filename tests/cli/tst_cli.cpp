// The command-line front end end to end: the program runs as its own process against the simulator
// process on a pseudo-terminal (and loopback TCP), each run with its own settings file. The record of the
// simulator shows exactly what reached the device.
#include "cli_process.h"
#include "operations_rig.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <map>
#include <memory>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Device name used for every family other than 4471. devices_in_file_order expects it to be listed
// before DEVICE_4471.
const QString DEVICE_PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");

// Options that choose the device definition and the serial port of the link. Every command that
// talks to a simulator appends them.
QStringList serial_link(const QString& device, const QString& port) {
    return {QStringLiteral("--device"), device, QStringLiteral("--serial"), port};
}

// A device of the family (a 4471 unless told) on a pty with the given serial number, and its configuration
// saved to a file by the front end.
class SavedDevice {
public:
    // Any family other than "4471" maps to DEVICE_PE20. The simulator is built in the member
    // initialisers, before the body uses its endpoint. A failed read does not throw; callers must
    // check read.status.
    SavedDevice(const QString& name, const QString& serial = QStringLiteral("00123456"),
                const QString& family = QStringLiteral("4471"))
        : simulator(name + QStringLiteral("-record.txt"), {"--family", family, "--serial", serial}),
          device(family == QLatin1String("4471") ? DEVICE_4471 : DEVICE_PE20) {
        file = scratch_dir() + QLatin1Char('/') + name;
        // The old output is removed first, so a file left by an earlier run cannot pass for a
        // successful read.
        QFile::remove(file + QStringLiteral(".mrc"));
        // -o takes the path without its extension. No --module-dir is passed on this read.
        read = run_cli(QStringList{QStringLiteral("read"), QStringLiteral("-o"), file} + link());
        // The front end writes the read to the given path with .mrc added, so file now names that
        // output.
        file += QStringLiteral(".mrc");
        // The number of commands recorded during the read. Later checks drop that many with mid()
        // to see only what followed.
        read_commands = simulator.commands().size();
    }

    // Adding --reset-after-write no keeps writes in these tests from ending with a reset of the
    // device.
    QStringList link() const {
        return serial_link(device, simulator.endpoint()) +
               QStringList{QStringLiteral("--reset-after-write"), QStringLiteral("no")};
    }
    // The commands after the read once `count` arrived and no more followed.
    QStringList commands_after_read(int count) const {
        // Waits for read_commands + count recorded commands, then drops the read's part. For
        // example, 20 read commands and count 6 return entries 20 onward.
        return simulator.commands_settled(read_commands + count).mid(read_commands);
    }

    SimulatorProcess simulator;
    QString device;
    QString file;
    CliResult read;
    int read_commands = 0;
};

// Returns the key of the first row whose label and position both match. It returns Undefined when
// no row matches, so a following toString() gives an empty string and the comparison fails
// cleanly.
QJsonValue field(const QJsonArray& rows, const QString& label, int position, const QString& key) {
    for (const QJsonValue& row : rows) {
        const QJsonObject object = row.toObject();
        if (object.value(QStringLiteral("label")).toString() == label &&
            object.value(QStringLiteral("position")).toInt() == position) {
            return object.value(key);
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

class TestCli : public QObject {
    Q_OBJECT
    // Devices read once and shared by the rows of a test that only read them or send them nothing, by
    // name: each start of the simulator and read of the device costs seconds under the sanitizers.
    std::map<QString, std::unique_ptr<SavedDevice>> shared_;
    // operator[] inserts an empty pointer the first time a name is used, and only then is the
    // device read. Later calls return the same device whatever serial and family they pass, so the
    // first call's arguments decide.
    const SavedDevice& shared_device(const QString& name, const QString& serial, const QString& family) {
        std::unique_ptr<SavedDevice>& device = shared_[name];
        if (!device) {
            device = std::make_unique<SavedDevice>(name, serial, family);
        }
        return *device;
    }

private Q_SLOTS:
    // Destroys the shared devices, and the SimulatorProcess each owns, when the last test ends
    // rather than when the test object is destroyed.
    void cleanupTestCase() { shared_.clear(); }
    void devices_in_file_order();
    void check_data();
    void check();
    void inspect_data();
    void inspect();
    void read_then_show();
    void show_streams_of_earlier_versions_data();
    void show_streams_of_earlier_versions();
    void write_with_edits_data();
    void write_with_edits();
    void write_all_sends_every_item();
    void write_with_nothing_changed();
    void serial_number_check_data();
    void serial_number_check();
    void silent_device_data();
    void silent_device();
    void interrupt_cancels_the_read();
    void read_over_tcp_data();
    void read_over_tcp();
    void tool_data();
    void tool();
    void usage_errors_data();
    void usage_errors();
    void bit_field_edits_write_the_register_value();
    void edit_errors_send_nothing_data();
    void edit_errors_send_nothing();
};

// Exit status 0, and one name per line in the order the definitions come in the module folder.
void TestCli::devices_in_file_order() {
    const CliResult result = run_cli(
        {QStringLiteral("--module-dir"), source_path(QStringLiteral("modules")), QStringLiteral("devices")});
    QCOMPARE(result.status, 0);
    QCOMPARE(result.out, DEVICE_PE20 + QLatin1Char('\n') + DEVICE_4471 + QLatin1Char('\n'));
}

void TestCli::check_data() {
    QTest::addColumn<QString>("module_dir");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("status");
    // Each expected line starts with the place of the fault.
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("shipped definitions")
        << source_path(QStringLiteral("modules")) << QStringList() << 0 << QStringList();
    const QString dir = fixture_path(QStringLiteral("cli"));
    // With no names given, every device in the fixture folder is checked. The nine expected lines
    // come in this exact order, which is not sorted by line (rules.ini:42 comes before
    // rules.ini:31). Each line is matched only by its "path:line: " prefix.
    QTest::newRow("every broken device")
        << dir << QStringList() << 1
        << QStringList{dir + "/syntax.ini:3: ",         dir + "/modules.ini:8: ",
                       dir + "/half.ini:54: ",          dir + "/percent_base.ini:4: ",
                       dir + "/grouped_items.ini:10: ", dir + "/grouped_items.ini:15: ",
                       dir + "/rules.ini:42: ",         dir + "/rules.ini:31: ",
                       dir + "/rules.ini:49: "};
    // The option that names a file that cannot be read holds the fault.
    QTest::newRow("one named device") << dir << QStringList{"Missing File Device"} << 1
                                      << QStringList{dir + "/modules.ini:8: Could not find conf file "};
    QTest::newRow("one variant of two broken")
        << dir << QStringList{"Half Broken Device"} << 1 << QStringList{dir + "/half.ini:54: Invalid regex"};
    QTest::newRow("lone per-cent sign in a base file")
        << dir << QStringList{"Percent In Base Device"} << 1
        << QStringList{dir +
                       "/percent_base.ini:4: no option 'reset01_response' in section [special_commands]"};
    QTest::newRow("faults in a group file")
        << dir << QStringList{"Group File Device"} << 1
        << QStringList{dir + "/grouped_items.ini:10: option name_order in section [identity]: expected a "
                             "decimal whole number, got 'fifty'",
                       dir +
                           "/grouped_items.ini:15: option config02_write_cmd in section [identity]: command "
                           "template '+PIN={data:05}\\r' cannot be filled: '=' alignment not allowed"};
    // A definition that loads can still break the rules of the format; each break is named once, however
    // many variants and groups meet it.
    QTest::newRow("rules broken by a definition that loads")
        << dir << QStringList{"Rule Breaking Device"} << 1
        << QStringList{dir + "/rules.ini:42: ' MAYFAIL' is not a keyword of an item's read command",
                       dir + "/rules.ini:31: group 'More' names the parent 'Settings', whose page has no TABBAR "
                             "widget to hold it",
                       dir + "/rules.ini:49: tool command '9000.calibrate\\r' names no method command; there "
                             "are 4471.reset_user_configuration, 4471.write_window_calibration_data"};
    // A name that matches no device is reported against modules.ini itself, with no line number.
    QTest::newRow("unknown name") << dir << QStringList{"No Such Device"} << 1
                                  << QStringList{dir + "/modules.ini: "};
}

// The number of lines on standard error must match exactly, and each line must start with its
// expected prefix. An extra or missing message fails the test.
void TestCli::check() {
    QFETCH(QString, module_dir);
    QFETCH(QStringList, names);
    QFETCH(int, status);
    QFETCH(QStringList, errors);
    const CliResult result = run_cli(QStringList{"--module-dir", module_dir, "check"} + names);
    QCOMPARE(result.status, status);
    const QStringList lines = result.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), errors.size());
    for (int i = 0; i < errors.size(); ++i) {
        QVERIFY2(lines[i].startsWith(errors[i]), qPrintable(lines[i]));
    }
    // Only in this row, the message must name dfvn '31' and not '30'.
    if (names == QStringList{"Half Broken Device"}) {
        // Only the variant with the broken item is named.
        QVERIFY2(lines[0].contains(QStringLiteral("'31'")) && !lines[0].contains(QStringLiteral("'30'")),
                 qPrintable(lines[0]));
    }
}

// A variant written as family:dfvn picks that dfvn; the bare family name "4471" gives its first,
// 30.
void TestCli::inspect_data() {
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("dfvn");
    // A read command only this variant has, and one it lacks.
    QTest::addColumn<QString>("has");
    QTest::addColumn<QString>("lacks");
    QTest::newRow("PE-20 TX1") << DEVICE_PE20 << "TX1"
                               << "12"
                               << "ATI"
                               << "AT+PWR2?";
    QTest::newRow("PE-20 TX2") << DEVICE_PE20 << "TX2"
                               << "14"
                               << "AT+PWR2?"
                               << "AT+NOSUCH?";
    QTest::newRow("4471 first dfvn") << DEVICE_4471 << "4471"
                                     << "30"
                                     << "+DEV?"
                                     << "+STATINT?";
    QTest::newRow("4471 dfvn 31") << DEVICE_4471 << "4471:31"
                                  << "31"
                                  << "+STATINT?"
                                  << "+NOSUCH?";
}

void TestCli::inspect() {
    QFETCH(QString, device);
    QFETCH(QString, variant);
    QFETCH(QString, dfvn);
    QFETCH(QString, has);
    QFETCH(QString, lacks);
    // The variant name comes after the device name; usage_errors expects a run without it to be
    // refused.
    const CliResult result = run_cli({"--module-dir", source_path("modules"), "inspect", device, variant});
    QCOMPARE(result.status, 0);
    // The parse error is used only in the failure message when the output is not a JSON object.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(result.out.toUtf8(), &error);
    QVERIFY2(doc.isObject(), qPrintable(error.errorString()));
    const QJsonObject root = doc.object();
    QCOMPARE(root.value("device").toString(), device);
    QCOMPARE(root.value("dfvn").toString(), dfvn);
    const QJsonObject module = root.value("module").toObject();
    QCOMPARE(module.value("device_dfvn").toString(), dfvn);
    const QJsonArray groups = module.value("groups").toArray();
    QVERIFY(!groups.isEmpty());
    QVERIFY(!groups.first().toObject().value("config_items").toArray().isEmpty());
    QVERIFY(!module.value("menus").toArray().isEmpty());
    // These checks search the raw text for "cmd": followed by a space, so they rely on the output
    // printing a space after each colon. The command only has to start the value.
    QVERIFY(result.out.contains(QStringLiteral("\"cmd\": \"") + has));
    QVERIFY(!result.out.contains(QStringLiteral("\"cmd\": \"") + lacks));
}

// The serial number given to the simulator must come back in the output of show. Each text line
// holds group, label, position and value, separated by tabs.
void TestCli::read_then_show() {
    SavedDevice device(QStringLiteral("show"), QStringLiteral("00765432"));
    QCOMPARE(device.read.status, 0);
    QVERIFY(QFile::exists(device.file));
    QVERIFY2(device.read.err.contains(QStringLiteral("Wrote data to file")), qPrintable(device.read.err));

    const CliResult text = run_cli({"--module-dir", source_path("modules"), "show", device.file});
    QCOMPARE(text.status, 0);
    const QStringList lines = text.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.contains(QStringLiteral("Identity\tSerial number\t0\t00765432")));
    QVERIFY(lines.contains(QStringLiteral("Transmitter\tFSK deviation\t0\t4.5 kHz")));
    QVERIFY(lines.contains(QStringLiteral("Calibration\tPower detector points\t3\t4040")));

    const CliResult json = run_cli({"--module-dir", source_path("modules"), "show", device.file, "--json"});
    QCOMPARE(json.status, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).array();
    // The JSON form holds one row for each text line. It also gives device_value, the raw value
    // ("4500") behind the shown one ("4.5 kHz").
    QCOMPARE(rows.size(), lines.size());
    QCOMPARE(field(rows, "Serial number", 0, "value").toString(), QStringLiteral("00765432"));
    QCOMPARE(field(rows, "FSK deviation", 0, "value").toString(), QStringLiteral("4.5 kHz"));
    QCOMPARE(field(rows, "FSK deviation", 0, "device_value").toString(), QStringLiteral("4500"));
    QCOMPARE(field(rows, "FSK deviation", 0, "group").toString(), QStringLiteral("Transmitter"));
}

void TestCli::show_streams_of_earlier_versions_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("current format, protocol 0")
        << "current_p0.mrc"
        << QStringList{"Channels\tState\t2\tOn", "Channels\tState\t3\t(none)", "Channels\tList\t1\tx"};
    // ".mrl": read as the old format, so range and map are exchanged and the serial number comes from the
    // widget that holds it.
    QTest::newRow("old format, protocol 4")
        << "old_format_p4.mrl"
        << QStringList{"Channels\tState\t0\tOn", "Channels\tState\t1\tOff", "Channels\tSerial Number\t0\t98765"};
}

void TestCli::show_streams_of_earlier_versions() {
    QFETCH(QString, file);
    QFETCH(QStringList, lines);
    // No --module-dir is passed here. Every expected line must be one of the output lines, and a
    // failure prints the whole output and error text.
    const CliResult shown = run_cli({"show", fixture_path(QStringLiteral("files/") + file)});
    QCOMPARE(shown.status, 0);
    const QStringList out = shown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        QVERIFY2(out.contains(line), qPrintable(shown.out + shown.err));
    }
}

void TestCli::write_with_edits_data() {
    QTest::addColumn<QStringList>("edits");
    // Writes of the groups before the network group, and of those after it.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // Transmitter name lies in a group before the network group and FSK deviation in one after it.
    // The "two groups" row gives the edits in the other order, so the writes must follow group
    // order, not the order of the --set options.
    QTest::newRow("text") << QStringList{"Identity/Transmitter name=Hilltop"} << sent({"+NAME=Hilltop"})
                          << QStringList();
    QTest::newRow("mapped value") << QStringList{"Transmitter/FSK deviation=3.5 kHz"} << QStringList()
                                  << sent({"+DEV=3500"});
    QTest::newRow("position") << QStringList{"Calibration/Power detector points[2]=3333"} << QStringList()
                              << sent({"+CALPWR=3,3333"});
    QTest::newRow("two groups") << QStringList{"Transmitter/FSK deviation=4.0 kHz",
                                               "Identity/Transmitter name=X"}
                                << sent({"+NAME=X"}) << sent({"+DEV=4000"});
}

void TestCli::write_with_edits() {
    QFETCH(QStringList, edits);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    // Each row uses a new device, because a write changes what the simulator holds and what it
    // records.
    SavedDevice device(QStringLiteral("edit"));
    QCOMPARE(device.read.status, 0);
    QStringList arguments{"--module-dir", source_path("modules"), "write", device.file};
    for (const QString& edit : edits) {
        // Each edit is its own --set of "Group/Label=value", with [n] after the label to choose a
        // position.
        arguments << "--set" << edit;
    }
    const CliResult result = run_cli(arguments + device.link());
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // Set-up, the edits in group order around the network group's unlock and lock, clean-up; nothing else.
    const QStringList expected = sent({"+CFGMODE=1"}) + before + sent({"+NETCFG=1", "+NETCFG=0"}) + after +
                                 sent({"+SAVE", "+CFGMODE=0"});
    // The comparison is exact once the count has arrived, so any extra command fails the row. For
    // the "text" row the count is 1 + 1 + 2 + 0 + 2 = 6.
    QCOMPARE(device.commands_after_read(int(expected.size())), expected);
}

void TestCli::write_all_sends_every_item() {
    SavedDevice device(QStringLiteral("all"));
    QCOMPARE(device.read.status, 0);
    const CliResult result = run_cli(
        QStringList{"--module-dir", source_path("modules"), "write", device.file, "--all"} + device.link());
    QVERIFY2(result.status == 0, qPrintable(result.err));
    const QStringList commands = device.simulator.commands().mid(device.read_commands);
    // With --all, only these four writes must appear, in any order among the others. The last two
    // commands must be the store and leaving configuration mode.
    for (const QString& write : sent({"+NAME=Quarlen 4471", "+PWR=500", "+DEV=4500", "+TXEN=1"})) {
        QVERIFY2(commands.contains(write), qPrintable(write));
    }
    QCOMPARE(commands.mid(commands.size() - 2), sent({"+SAVE", "+CFGMODE=0"}));
}

void TestCli::write_with_nothing_changed() {
    SavedDevice device(QStringLiteral("unchanged"));
    QCOMPARE(device.read.status, 0);
    // Even with -q, the message that nothing was written must reach standard error.
    const CliResult result = run_cli(
        QStringList{"--module-dir", source_path("modules"), "-q", "write", device.file} + device.link());
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.contains(QStringLiteral("No changes found; nothing written to device")),
             qPrintable(result.err));
    // Only the write set-up (the network group unlocked and locked again) and, with nothing written, the
    // clean-up of a read: no item, no store, no reset.
    QCOMPARE(device.simulator.commands().mid(device.read_commands),
             sent({"+CFGMODE=1", "+NETCFG=1", "+NETCFG=0", "+CFGMODE=0"}));
}

void TestCli::serial_number_check_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("status");
    QTest::newRow("refused without --yes") << false << 1;
    QTest::newRow("accepted with --yes") << true << 0;
}

void TestCli::serial_number_check() {
    QFETCH(bool, yes);
    QFETCH(int, status);
    // The file comes from one device, the write goes to another with a different serial number.
    const SavedDevice& source =
        shared_device(QStringLiteral("sn-source"), QStringLiteral("00111111"), QStringLiteral("4471"));
    QCOMPARE(source.read.status, 0);
    SimulatorProcess other(QStringLiteral("sn-other.txt"), {"--family", "4471", "--serial", "00222222"});
    QStringList arguments{"--module-dir",
                          source_path("modules"),
                          "write",
                          source.file,
                          "--set",
                          "Identity/Transmitter name=Hilltop",
                          "--check-sn",
                          "yes",
                          "--reset-after-write",
                          "no"};
    if (yes) {
        arguments << "--yes";
    }
    // serial_link is used directly so the write reaches the other simulator. --reset-after-write
    // no is already among the arguments.
    const CliResult result = run_cli(arguments + serial_link(DEVICE_4471, other.endpoint()));
    QCOMPARE(result.status, status);
    // Both rows show the question; without --yes it counts as refused and the run exits with 1.
    QVERIFY2(
        result.err.contains(QStringLiteral("Serial number of device is different\nDo you want to continue?")),
        qPrintable(result.err));
    // The count asked for differs by row: 3 when the write is refused, 6 when it goes ahead.
    const QStringList commands = other.commands_when(yes ? 6 : 3);
    QVERIFY(commands.contains(quoted(QStringLiteral("+ID?\r"))));
    // The name write must be present exactly when --yes was given.
    QCOMPARE(commands.contains(quoted(QStringLiteral("+NAME=Hilltop\r"))), yes);
    // Reading the serial number stores nothing on the other device; only a write that went ahead does.
    QCOMPARE(commands.contains(quoted(QStringLiteral("+SAVE\r"))), yes);
}

void TestCli::silent_device_data() {
    QTest::addColumn<QString>("module_dir");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("message");
    QTest::newRow("no answer to the identification") << source_path(QStringLiteral("modules")) << DEVICE_4471
                                                     << "Error: Did not get response from device.";
    // Four unanswered commands in a row end the link.
    QTest::newRow("four unanswered") << fixture_path(QStringLiteral("operations")) << "Quiet Test Device"
                                     << "[05] Error: Communication port timed out";
}

void TestCli::silent_device() {
    QFETCH(QString, module_dir);
    QFETCH(QString, device);
    QFETCH(QString, message);
    // Both rows use a silent simulator of the 4471 family, whichever definition folder the row
    // names.
    SimulatorProcess simulator(QStringLiteral("silent.txt"), {"--family", "4471", "--silent"});
    const QString file = scratch_dir() + QStringLiteral("/silent");
    const CliResult result = run_cli(QStringList{"--module-dir", module_dir, "read", "-o", file} +
                                     serial_link(device, simulator.endpoint()));
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // A failed read leaves no output file behind.
    QVERIFY(!QFile::exists(file + QStringLiteral(".mrc")));
}

void TestCli::interrupt_cancels_the_read() {
    // Slow answers (still within the answer waits of the definitions) keep the read going long enough to
    // be interrupted in its group reads.
    SimulatorProcess simulator(QStringLiteral("interrupt.txt"), {"--family", "4471", "--delay", "120"});
    const QString file = scratch_dir() + QStringLiteral("/interrupted");
    QFile::remove(file + QStringLiteral(".mrc"));
    // A CliProcess rather than run_cli, so the test can signal the program while it runs.
    CliProcess cli(QStringList{"--module-dir", source_path("modules"), "read", "-o", file} +
                   serial_link(DEVICE_4471, simulator.endpoint()));
    // Identification (3 commands) done and the first group read under way.
    const QStringList started = simulator.commands_when(6, CLI_FINISH_MS);
    QVERIFY2(started.size() >= 6, qPrintable(started.join(QLatin1Char(' ')) + QLatin1Char('\n') +
                                             QString::fromUtf8(cli.process.readAllStandardError())));
    ::kill(pid_t(cli.process.processId()), SIGINT);
    // finish() leaves status at -1 on an abnormal exit, so status 1 shows that the program handled
    // SIGINT and exited normally.
    const CliResult result = cli.finish();
    QCOMPARE(result.status, 1);
    QVERIFY(!QFile::exists(file + QStringLiteral(".mrc")));
    // The clean-up reached the device after the interrupt: the last command leaves configuration mode.
    QElapsedTimer timer;
    timer.start();
    QStringList commands = simulator.commands();
    // The record can lag behind the program's exit, so it is read again every 20 ms until the last
    // command is the clean-up or RECORD_WAIT_MS runs out. started already holds commands, so
    // last() has an element.
    while (commands.last() != quoted(QStringLiteral("+CFGMODE=0\r")) && timer.elapsed() < RECORD_WAIT_MS) {
        QTest::qWait(20);
        commands = simulator.commands();
    }
    QCOMPARE(commands.last(), quoted(QStringLiteral("+CFGMODE=0\r")));
    // Cancelled well before the end of a full read.
    QVERIFY(!commands.contains(quoted(QStringLiteral("+CALDATE?\r"))));
}

void TestCli::read_over_tcp_data() {
    QTest::addColumn<bool>("verbose");
    QTest::newRow("plain") << false;
    QTest::newRow("verbose") << true;
}

void TestCli::read_over_tcp() {
    QFETCH(bool, verbose);
    SimulatorProcess simulator(QStringLiteral("tcp.txt"), {"--family", "4471", "--link", "tcp-server"});
    const QString file = scratch_dir() + QStringLiteral("/tcp");
    const QString log = scratch_dir() + QStringLiteral("/tcp.log");
    QStringList arguments{"--module-dir", source_path("modules"), "--logfile", log, "read", "-o", file,
                          "--device", DEVICE_4471, "--ethernet", simulator.endpoint(), "--mode", "TCP Server",
                          "--local", "127.0.0.1:0"};
    if (verbose) {
        arguments << "--verbose";
    }
    const CliResult result = run_cli(arguments);
    QVERIFY2(result.status == 0, qPrintable(result.err));
    QVERIFY(QFile::exists(file + QStringLiteral(".mrc")));
    // The connection layer's lines never mix with what a command writes on standard output; they go to
    // the log, and to standard error only when asked for.
    const QString line = QStringLiteral("on_finished:[ipconnect][20] must_stop");
    // Standard output stays empty in both rows; only standard error and the log depend on
    // --verbose.
    QCOMPARE(result.out, QString());
    QCOMPARE(result.err.contains(line), verbose);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(written.readAll()).contains(line));
}

void TestCli::tool_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<int>("status");
    // What the device receives first after the read (nothing at all when empty), and later.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("later");
    QTest::newRow("serial command") << "Key the transmitter for 5 s" << false << 0
                                    << sent({"+CFGMODE=1", "+TXKEY=5", "+CFGMODE=0"})
                                    << QStringList();
    // The reset of the user configuration asks first; refused, it sends nothing.
    QTest::newRow("method command refused")
        << "Reset user configuration" << false << 1 << QStringList() << QStringList();
    // Accepted, it backs the calibration up, resets, writes the calibration back, and the device is read
    // again.
    QTest::newRow("method command accepted")
        << "Reset user configuration" << true << 0 << sent({"+CFGMODE=1", "+ID?", "+CFGMODE=0", "+CFGMODE=1"})
        << sent({"+CFG=1", "+CALPWR=1,1010", "+RST", "+CALDATE?", "+CFGMODE=0"});
    // An unknown tool exits with 2. As in every row, a full read must still appear, and nothing
    // may follow it.
    QTest::newRow("unknown tool") << "No such tool" << false << 2 << QStringList() << QStringList();
}

void TestCli::tool() {
    QFETCH(QString, label);
    QFETCH(bool, yes);
    QFETCH(int, status);
    QFETCH(QStringList, first);
    QFETCH(QStringList, later);
    SimulatorProcess simulator(QStringLiteral("tool.txt"), {"--family", "4471"});
    QStringList arguments{"--module-dir", source_path("modules"), "tool", label};
    if (yes) {
        arguments << "--yes";
    }
    // No file is passed: the tool command reads the device first, and every row's record is split
    // at the end of that read.
    const CliResult result = run_cli(arguments + serial_link(DEVICE_4471, simulator.endpoint()));
    QVERIFY2(result.status == status, qPrintable(result.err));
    const QStringList received = simulator.commands();
    // Skips +CALDATE? and the one command after it. If +CALDATE? is missing, indexOf gives -1 and
    // read_end is 1, which the check below catches.
    const int read_end = int(received.indexOf(quoted(QStringLiteral("+CALDATE?\r")))) + 2;
    QVERIFY(read_end >= 2);
    const QStringList after = received.mid(read_end);
    // An empty first list means nothing at all may follow the read.
    if (first.isEmpty()) {
        QCOMPARE(after, QStringList());
        return;
    }
    // The first commands must be exactly the start of what followed the read.
    QCOMPARE(after.mid(0, first.size()), first);
    // In this order, each after the one before.
    int from = int(first.size());
    // The later commands must appear in this order, with other commands allowed between them. from
    // moves past each one found.
    for (const QString& command : later) {
        const int at = int(after.indexOf(command, from));
        QVERIFY2(at >= from, qPrintable(command));
        from = at + 1;
    }
    if (!later.isEmpty()) {
        // The last of the later commands must also be the last command recorded.
        QCOMPARE(from, int(after.size()));
    }
}

void TestCli::usage_errors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("unknown option") << QStringList{"--frobnicate", "devices"};
    QTest::newRow("read without file") << QStringList{"read"};
    QTest::newRow("option of another command") << QStringList{"show", "x.mrc", "--all"};
    QTest::newRow("link option for devices") << QStringList{"devices", "--serial", "/dev/null"};
    QTest::newRow("option without value") << QStringList{"read", "-o"};
    QTest::newRow("bad mode") << QStringList{"read", "-o", "x", "--mode", "TCP"};
    QTest::newRow("bad yes or no") << QStringList{"read", "-o", "x", "--check-sn", "maybe"};
    QTest::newRow("bad host") << QStringList{"read", "-o", "x", "--ethernet", "localhost"};
    QTest::newRow("host with two colons") << QStringList{"read", "-o", "x", "--ethernet", "a:b:8234"};
    QTest::newRow("too many arguments") << QStringList{"show", "a.mrc", "b.mrc"};
    QTest::newRow("inspect without variant") << QStringList{"inspect", DEVICE_4471};
    QTest::newRow("inspect unknown device") << QStringList{"inspect", "No Such Device", "X"};
    QTest::newRow("inspect unknown variant") << QStringList{"inspect", DEVICE_4471, "TX9"};
    QTest::newRow("malformed edit") << QStringList{"write", "x.mrc", "--set", "no-slash"};
    QTest::newRow("missing file") << QStringList{"write", "no-such-file.mrc"};
    QTest::newRow("missing module dir") << QStringList{"--module-dir", "/no/such/dir", "devices"};
    QTest::newRow("bad log level") << QStringList{"--loglevel", "loud", "devices"};
    QTest::newRow("JSON of a write that sends") << QStringList{"write", "x.mrc", "--json"};
    QTest::newRow("read-back of a dry run") << QStringList{"write", "x.mrc", "--dry-run", "--verify"};
    QTest::newRow("dry run of a read") << QStringList{"read", "-o", "x", "--dry-run"};
    QTest::newRow("diff of one configuration") << QStringList{"diff", "x.mrc"};
    QTest::newRow("diff with a file that is not there") << QStringList{"diff", "no-such-file.mrc", "device"};
    QTest::newRow("back-ups of two devices") << QStringList{"backups", "a", "b"};
    QTest::newRow("back-up that is not there") << QStringList{"show", "2026-01-01_00-00-00_read"};
}

void TestCli::usage_errors() {
    QFETCH(QStringList, arguments);
    QStringList all = arguments;
    // Each row gets the shipped definitions unless it names its own folder, as the missing folder
    // row does.
    if (!all.contains(QStringLiteral("--module-dir"))) {
        all = QStringList{"--module-dir", source_path("modules")} + all;
    }
    const CliResult result = run_cli(all);
    // Every row must exit with 2, write something to standard error and nothing to standard
    // output.
    QCOMPARE(result.status, 2);
    QVERIFY(!result.err.isEmpty());
    QVERIFY(result.out.isEmpty());
}

void TestCli::bit_field_edits_write_the_register_value() {
    // Any family other than "4471" selects DEVICE_PE20 in SavedDevice.
    SavedDevice device(QStringLiteral("bits"), QStringLiteral("00123456"), QStringLiteral("pe20"));
    QCOMPARE(device.read.status, 0);
    // The whole register value, bits outside the relays' field included, as a technician reads it.
    const CliResult result = run_cli(QStringList{"--module-dir", source_path("modules"), "write", device.file,
                                                 "--set", "Alarm inputs/Inputs enabled=a5", "--set",
                                                 "Alarm inputs/Relays closed on alarm=031"} +
                                     device.link());
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // The values reach the device as typed: a5 as hexadecimal and 031 with its leading zero kept.
    // QTRY_VERIFY2 retries until the simulator has recorded each command, up to QTest's default
    // timeout.
    for (const char* command : {"AT+INEN=a5\r", "AT+ALMACT=031\r"}) {
        QTRY_VERIFY2(device.simulator.commands().contains(quoted(QString::fromLatin1(command))), command);
    }
}

void TestCli::edit_errors_send_nothing_data() {
    QTest::addColumn<QString>("family");
    // An edit that is fine, given first: a bad one beside it still sends nothing.
    QTest::addColumn<QString>("valid");
    QTest::addColumn<QString>("edit");
    // What the message says is wrong.
    QTest::addColumn<QString>("reason");
    // The 4471 rows share one family and one valid edit, so only the bad edit and the expected
    // reason differ.
    const auto row = [](const char* name, const QString& edit, const QString& reason) {
        QTest::newRow(name) << "4471" << "Identity/Transmitter name=Valid" << edit << reason;
    };
    row("unknown group", "nosuchgroup/Transmitter name=x", "no group 'nosuchgroup'");
    row("unknown label", "Identity/No such label=x", "has no widget 'No such label'");
    row("position outside", "Calibration/Power detector points[4]=1", "the widget has 4");
    row("value not offered", "Transmitter/FSK deviation=9 kHz", "is not one of");
    row("read-only widget", "Identity/Serial number=1", "is read-only");
    // The link sends one byte per character: a name outside Latin-1 cannot reach the device as typed.
    row("text the link cannot carry", QString::fromUtf8("Identity/Transmitter name=\u0141\u00f3d\u017a"),
        QString::fromUtf8("holds characters that the device link cannot carry: '\u0141\u017a'"));
    // The pe20 rows pair each bad edit with a valid edit of the channel names.
    const auto pe20_row = [](const char* name, const QString& edit, const QString& reason) {
        QTest::newRow(name) << "pe20" << "Channels/Channel names[1]=Spare" << edit << reason;
    };
    // A bit field takes the register value in its own base.
    pe20_row("hexadecimal bit field, not a number", "Alarm inputs/Inputs enabled=In 1",
             "'In 1' is not a hexadecimal register value");
    pe20_row("decimal bit field, hexadecimal digits", "Alarm inputs/Active level=0f",
             "'0f' is not a decimal register value");
    // The channel names travel as one comma-joined list: a comma in one name would make two.
    pe20_row("separator of a joined list", "Channels/Channel names[3]=North,East", "'North,East' holds ','");
}

void TestCli::edit_errors_send_nothing() {
    QFETCH(QString, family);
    QFETCH(QString, valid);
    QFETCH(QString, edit);
    QFETCH(QString, reason);
    // The rows share one device of each family: a row that passes sends it nothing.
    const SavedDevice& device =
        shared_device(QStringLiteral("bad-edit-") + family, QStringLiteral("00123456"), family);
    QCOMPARE(device.read.status, 0);
    // The count is taken before the run, so any command this row sends, the valid edit included,
    // shows as a difference.
    const int before = int(device.simulator.commands().size());
    const CliResult result = run_cli(QStringList{"--module-dir", source_path("modules"), "write", device.file,
                                                 "--set", valid, "--set", edit} +
                                     device.link());
    QCOMPARE(result.status, 2);
    QVERIFY2(result.err.contains(reason), qPrintable(result.err));
    // The pause gives any late command time to be recorded before the count is compared.
    QTest::qWait(200);
    QCOMPARE(int(device.simulator.commands().size()), before);
}

// QTEST_GUILESS_MAIN creates a QCoreApplication, which gives QProcess and qWait an event loop
// without a GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
