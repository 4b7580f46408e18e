// The engine with the shipped demo definitions against the device simulator, over a pseudo-terminal and
// over TCP on 127.0.0.1: identification, a read of every group the link allows, a write of one edited
// value; the simulator's command record shows exactly what was sent.
#include "app/errors.h"
#include "command_record.h"
#include "definitions/module.h"
#include "device/device.h"
#include "device/device_tcpip.h"
#include "support/simulator_process.h"
#include "support/test_support.h"

#include <QProcess>
#include <QtTest>

#include <memory>

using namespace mirelo;
using mirelo::devsim::CommandRecord;

namespace {

// Name of the shipped demo definition that both tests load with get_module_basic before
// identifying the simulated device.
const QString PE20 = QStringLiteral("Quarlen PE-20 Pager Encoder");

using Simulator = mirelo::test::SimulatorProcess;

// Any record left from an earlier run is deleted first, because the tests compare the record from
// its first line and slice it by the length read before the write; a failed remove of a missing
// file is ignored.
QString fresh_path(const QString& name) {
    const QString path = test::scratch_dir() + QLatin1Char('/') + name;
    QFile::remove(path);
    return path;
}

// "pty" opens the endpoint as a serial port at 9600 baud, 8 data bits, no parity, 1 stop bit;
// every other link name, here only "tcp-server", gets a TCP client device ("tcpc") to the
// simulator's address, with a callback that ignores the string it is handed.
std::unique_ptr<Device> open_link(const QString& link, const QString& endpoint) {
    if (link == QLatin1String("pty")) {
        return Device::open_serial(endpoint, QStringLiteral("9600,8,N,1"));
    }
    return std::make_unique<Device>(std::make_unique<TcpIpDevice>(endpoint, QString(), QStringLiteral("tcpc"),
                                                                  nullptr, [](const QString&) {}),
                                    LinkKind::TcpIp);
}

// A device read as the operations run it: identification, full stage, every group the link allows, the
// read clean-up. Returns the names of the groups shown away from home, and whether every group passed.
struct ReadOutcome {
    // Set only by identification; when it stays false the other fields keep their initial values.
    bool found = false;
    // Starts true and is only ever cleared: each group read, and then the read clean-up, is ANDed
    // in.
    bool all_passed = true;
    // Subset of read: the groups that should_show_group accepts away from home (at_home false).
    QStringList shown;
    // Every group whose read commands ran, in module order, whether or not they passed.
    QStringList read;
};

ReadOutcome read_device(Module& module, Device& device) {
    ReadOutcome out;
    // Only the basic definitions are needed to identify; passing true sends the reset commands
    // before the identifying ones.
    module.get_module_basic(PE20);
    out.found = module.find_device_variant(device, true).found;
    if (!out.found) {
        return out;
    }
    // The full definitions are loaded only once a variant was found.
    module.get_module_full();
    // Groups are collected as raw pointers first so that remove_group, which changes the module's
    // group list, does not disturb the iteration below.
    std::vector<Group*> groups;
    for (const auto& g : module.get_groups()) {
        groups.push_back(g.get());
    }
    for (Group* group : groups) {
        // Groups this link may not read are removed from the module, so the write loop and
        // widget_labelled in the test never meet them.
        if (!ModuleData::should_read(*group, &device)) {
            module.remove_group(*group);
            continue;
        }
        const GroupReadResult read = module.run_group_read_cmds(*group, device);
        // A fatal read ends everything at once; the read clean-up is then not sent.
        if (read.fatal) {
            out.all_passed = false;
            return out;
        }
        out.all_passed = out.all_passed && read.passed;
        out.read << group->name;
        if (ModuleData::should_show_group(*group, &device, false)) {
            out.shown << group->name;
        }
    }
    // The clean-up call stands left of && so it runs even when a group already failed.
    out.all_passed = module.run_setup_read_off_cmds(device).passed && out.all_passed;
    return out;
}

// Searches every widget of every item of every group in order and returns the first whose label
// matches exactly, or nullptr; the widget stays owned by the module.
WidgetItem* widget_labelled(Module& module, const QString& label) {
    for (const auto& group : module.get_groups()) {
        for (const auto& item : group->config_items) {
            for (const auto& w : item->widgets) {
                if (w->label == label) {
                    return w.get();
                }
            }
        }
    }
    return nullptr;
}

} // namespace

class TestEngineDevsim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Log levels are registered once, before any test body logs.
    void initTestCase() { LogFacility::instance().register_standard_levels(); }
    void read_and_write_data();
    void read_and_write();
    void silent_simulator_times_out();
};

void TestEngineDevsim::read_and_write_data() {
    // The link name goes to the simulator as --link and to open_link, so both rows run the same
    // checks over serial and over TCP.
    QTest::addColumn<QString>("link");
    QTest::newRow("serial") << "pty";
    QTest::newRow("tcp") << "tcp-server";
}

void TestEngineDevsim::read_and_write() {
    QFETCH(QString, link);
    // One record per row, named after the link, so the serial and TCP runs never read each other's
    // commands.
    const QString record = fresh_path(link + QStringLiteral("-record.txt"));
    // Port 0 lets the system choose a free port; the real address comes from sim.endpoint(). The
    // variant and serial number given here are what identification must report.
    Simulator sim({"--family", "pe20", "--variant", "TX2", "--serial", "00987654", "--link", link, "--listen",
                   "127.0.0.1:0", "--record", record});
    // An empty endpoint means the simulator never reported where it listens.
    QVERIFY2(!sim.endpoint().isEmpty(), "the simulator did not start");
    std::unique_ptr<Device> device = open_link(link, sim.endpoint());
    Module module(test::source_path(QStringLiteral("modules")), QStringLiteral("1.0"),
                  QStringLiteral("hash"));

    const ReadOutcome read = read_device(module, *device);

    QVERIFY(read.found);
    // Variant and serial come from the simulator's flags; the dfvn is the one the definitions give
    // that variant.
    QCOMPARE(module.device_variant, std::optional<QString>("TX2"));
    QCOMPARE(module.device_dfvn, std::optional<QString>("14"));
    QCOMPARE(module.device_sn, QStringLiteral("00987654"));
    QVERIFY(read.all_passed);
    // No command of the whole read went unanswered.
    QCOMPARE(module.timeouts, 0);
    const bool serial = link == QLatin1String("pty");
    // The network session tab only over the network; the factory tab read, but not shown away from home.
    QCOMPARE(read.read.contains("Network session"), !serial);
    QVERIFY(read.read.contains("Factory"));
    QVERIFY(!read.shown.contains("Factory"));
    QVERIFY(read.shown.contains("Network"));

    const QStringList sent = CommandRecord::read_commands(record);
    // Identification sends reset, read set-up, the identifying query and the read clean-up; that
    // clean-up ends the set-up state, so the first group read sends the set-up again.
    QCOMPARE(sent.mid(0, 5), (QStringList{"'ATZ\\r'", "'AT+CFGMODE=1\\r'", "'ATI\\r'", "'AT+CFGMODE=0\\r'",
                                          "'AT+CFGMODE=1\\r'"}));
    // The identifying query goes out once; no group read repeats it.
    QCOMPARE(sent.count("'ATI\\r'"), 1);
    // Only twice: one set-up for identification and one shared by every group read after it.
    QCOMPARE(sent.count("'AT+CFGMODE=1\\r'"), 2);
    // read_device ends with the read clean-up, so nothing follows it.
    QCOMPARE(sent.last(), QStringLiteral("'AT+CFGMODE=0\\r'"));
    // This query appears only on the TCP row.
    QCOMPARE(sent.contains("'AT+IDLETMO?\\r'"), !serial);
    // The network group unlocks once, asks for the address after the unlock and locks after the
    // query; unlock > 0 also shows it is not the first command.
    const int unlock = sent.indexOf("'AT+NETCFG=1\\r'");
    QVERIFY(unlock > 0);
    QCOMPARE(sent.count("'AT+NETCFG=1\\r'"), 1);
    QVERIFY(sent.indexOf("'AT+IPADDR?\\r'") > unlock);
    QVERIFY(sent.indexOf("'AT+NETCFG=0\\r'") > sent.indexOf("'AT+IPADDR?\\r'"));
    // The serial-number widget holds the simulator's serial as its original value, so the read
    // reached the widgets.
    QCOMPARE(*widget_labelled(module, "Serial number")->value_original,
             ValueList{QStringLiteral("00987654")});

    // Write one edited value.
    WidgetItem* site = widget_labelled(module, "Site name");
    QVERIFY(site != nullptr);
    (*site->value_current)[0] = QStringLiteral("Harbour");
    // Setting value_current and then calling the callback with the same value and position marks
    // the edit that the write below sends.
    site->callback(QStringLiteral("Harbour"), 0);
    bool written = true;
    for (const auto& group : module.get_groups()) {
        // Groups are written away from home and with false, so only changed positions go out;
        // should_write skips groups this link may not write.
        if (ModuleData::should_write(*group, device.get(), false)) {
            const GroupWriteResult write = module.run_group_write_cmds(*group, *device, false);
            QVERIFY(!write.fatal);
            written = written && write.passed;
        }
    }
    // The write clean-up runs once after all groups, as the read clean-up does after the reads.
    QVERIFY(module.run_setup_write_off_cmds(*device).passed);
    QVERIFY(written);
    // Everything before sent.size() is the read already checked, so only the write part remains.
    const QStringList write_sent = CommandRecord::read_commands(record).mid(sent.size());
    // The network group gets its unlock and lock even with nothing to write.
    QCOMPARE(write_sent, (QStringList{"'AT+CFGMODE=1\\r'", "'AT+NAME=Harbour\\r'", "'AT+NETCFG=1\\r'",
                                      "'AT+NETCFG=0\\r'", "'AT&W\\r'", "'AT+CFGMODE=0\\r'"}));
    // A passed write makes the edit the original value.
    QCOMPARE(*site->value_original, ValueList{QStringLiteral("Harbour")});

    // The device holds the new name.
    QVERIFY(module.run_setup_read_on_cmds(*device).passed);
    // run_cmds sends only the listed command, so the read set-up was sent explicitly just before.
    std::vector<SimpleCommand> query;
    // The expected response is a regular expression: the backslash escapes the plus, and the
    // trailing carriage return must be in the answer.
    query.emplace_back(QStringLiteral("AT+NAME?\r"), QStringList(), std::nullopt,
                       QStringLiteral("\\+NAME=Harbour\r"));
    QVERIFY(all_passed(module.run_cmds(query, *device)));
    device->close();
}

void TestEngineDevsim::silent_simulator_times_out() {
    const QString record = fresh_path(QStringLiteral("silent-record.txt"));
    // --silent makes the simulator record commands without answering; no variant or serial is
    // given.
    Simulator sim({"--family", "pe20", "--link", "tcp-server", "--listen", "127.0.0.1:0", "--silent",
                   "--record", record});
    QVERIFY(!sim.endpoint().isEmpty());
    std::unique_ptr<Device> device = open_link(QStringLiteral("tcp-server"), sim.endpoint());
    Module module(test::source_path(QStringLiteral("modules")), QStringLiteral("1.0"),
                  QStringLiteral("hash"));
    module.get_module_basic(PE20);
    // Waits are cut to 40 ms on every command identification can send and cmd_wait_ms is cleared,
    // so each silence times out quickly.
    module.set_response_wait_ms_default(40);
    for (auto* list : {&module.reset_cmds, &module.setup_read_on_cmds, &module.device_variant_cmds}) {
        for (SimpleCommand& cmd : *list) {
            cmd.response_wait_ms = 40;
            cmd.cmd_wait_ms.reset();
        }
    }
    // The reset may fail, the set-up may not: without an answer the identification stops there.
    const VariantResult first = module.find_device_variant(*device, true);
    QVERIFY(!first.found);
    QVERIFY(!first.have_response);
    // Two silent answers so far, the reset and the read set-up; the variant query was never sent.
    QCOMPARE(module.timeouts, 2);
    QString error;
    try {
        // The counter carries over: this call's reset is the third silent answer and its set-up
        // the fourth, which throws instead of returning.
        module.find_device_variant(*device, true);
    } catch (const SerialLinkError& e) {
        error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Communication port timed out"));
    QElapsedTimer timer;
    timer.start();
    // The simulator writes its record from another process, so the test polls every 10 ms for up
    // to 10 s until four commands are there.
    while (CommandRecord::read_commands(record).size() < 4 && timer.elapsed() < 10000) {
        QTest::qWait(10);
    }
    // Each call sent reset and set-up and nothing more.
    QCOMPARE(CommandRecord::read_commands(record),
             (QStringList{"'ATZ\\r'", "'AT+CFGMODE=1\\r'", "'ATZ\\r'", "'AT+CFGMODE=1\\r'"}));
    device->close();
}

QTEST_GUILESS_MAIN(TestEngineDevsim)
#include "tst_engine_devsim.moc"
