// Device sessions end to end: the operations object reads a simulated 4471 over a real pseudo-terminal
// and over loopback TCP, and fails the ways a user meets (no such device, no definition file, nothing on
// the port, a refused connection, a silent device, Cancel, a second request while one runs). What was sent
// is checked against the simulator's record of what it received.
#include "operations_rig.h"

#include "app/errors.h"
#include "definitions/module.h"
#include "operations/module_functions_messages.h"

#include <QTcpServer>

using namespace mirelo;
using namespace mirelo::test;
using Kind = RecordingInteraction::Kind;

Q_DECLARE_METATYPE(mirelo::DeviceIpMode)

namespace {

// A loopback port on which nothing listens.
quint16 closed_port() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return port;
}

// What every session leaves behind: its progress box stopped and dropped, the lock free again.
void check_session_closed(OperationsRig& rig) {
    QCOMPARE(rig.user.progress_boxes_alive(), 0);
    QVERIFY(rig.user.transcript().contains(QStringLiteral("progress 1 running: false")));
    QVERIFY(!rig.functions->is_busy());
}

} // namespace

class TestOperationsSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void full_read_data();
    void full_read();
    void identification_failures_data();
    void identification_failures();
    void open_failures_data();
    void open_failures();
    void failure_without_message_passes_after_the_final_steps();
    void link_lost_during_session_data();
    void link_lost_during_session();
    void cancel_during_identification();
    void cancel_during_group_reads();
    void request_while_a_session_runs_returns_at_once();
    void device_modes_map_to_the_opposite_role_data();
    void device_modes_map_to_the_opposite_role();
};

void TestOperationsSession::full_read_data() {
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("commands");

    const QStringList head =
        identification_4471() + sent({"+CFGMODE=1", "+SN?", "+FW?", "+NAME?", "+NETCFG=1", "+IPADDR?",
                                      "+NETMASK?", "+GATEWAY?", "+UDPPORT?", "+NETCFG=0"});
    const QStringList tail =
        sent({"+PWR?", "+FREQ?", "+DEV?", "+TXEN?", "+CALPWR?1", "+CALPWR?2", "+CALPWR?3", "+CALPWR?4",
              "+CALFRQ?", "+CALTMP?", "+CALDATE?", "+CFGMODE=0"});
    // Over a serial link the group for network links only is neither read nor kept.
    QTest::newRow("serial, firmware 3.0")
        << false << "30" << QStringList{"Identity", "Network", "Transmitter", "Calibration"} << head + tail;
    QTest::newRow("tcp, firmware 3.1")
        << true << "31" << QStringList{"Identity", "Network", "Remote control", "Transmitter", "Calibration"}
        << head + sent({"+REMOTE?", "+STATINT?"}) + tail;
}

void TestOperationsSession::full_read() {
    QFETCH(bool, tcp);
    QFETCH(QString, variant);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, commands);

    QStringList arguments{"--family", "4471", "--variant", variant, "--serial", "00987654"};
    if (tcp) {
        arguments << "--link"
                  << "tcp-server";
    }
    SimulatorProcess simulator(QStringLiteral("full-read.txt"), arguments);
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_simulator_link(simulator.endpoint(), tcp);

    const ReadResult result = rig.functions->read_module_data();

    QVERIFY2(result.completed(), qPrintable(rig.user.transcript().join(QLatin1Char('\n'))));
    QCOMPARE(result.outcome, SessionOutcome::Completed);
    QCOMPARE(rig.user.alerts(), QStringList());
    QCOMPARE(rig.user.failures().size(), std::size_t(0));
    QCOMPARE(names_of(result.groups), groups);
    QCOMPARE(names_of(result.menus), (QStringList{"transmitter_tools", "calibration_tools"}));
    // The groups not read are gone from the data, so they are neither written nor saved later.
    QStringList held;
    for (const auto& group : rig.functions->module()->get_groups()) {
        held << group->name;
    }
    QCOMPARE(held, groups);
    QCOMPARE(simulator.commands_when(commands.size()), commands);

    const ModuleData& data = *rig.functions->module();
    QCOMPARE(data.device_variant, std::optional<QString>(QStringLiteral("4471")));
    QCOMPARE(data.device_dfvn, std::optional<QString>(variant));
    QCOMPARE(data.device_sn, QStringLiteral("00987654"));
    WidgetItem* sn = rig.widget(QStringLiteral("Identity"), QStringLiteral("Serial number"));
    QVERIFY(sn != nullptr);
    QCOMPARE(*sn->value_original, ValueList{QStringLiteral("00987654")});
    WidgetItem* calpwr = rig.widget(QStringLiteral("Calibration"), QStringLiteral("Power detector points"));
    QVERIFY(calpwr != nullptr);
    QCOMPARE(*calpwr->value_original, (ValueList{QStringLiteral("1010"), QStringLiteral("2020"),
                                                 QStringLiteral("3030"), QStringLiteral("4040")}));

    // The progress: one box with Cancel, a bar over all groups, the tab names in the status bar.
    const auto& first = rig.user.calls().front();
    QCOMPARE(first.kind, Kind::StatusText);
    QStringList status = rig.user.texts(Kind::StatusText);
    QStringList expected_status{text_of(MF_CONNECTING), text_of(MF_EXECUTING)};
    for (const QString& group : groups) {
        expected_status << QStringLiteral("Reading tab ") + group;
    }
    expected_status << QString();
    QCOMPARE(status, expected_status);
    QCOMPARE(rig.user.progress_boxes_opened(), 1);
    QVERIFY(rig.user.calls()[1].options.cancel);
    QVERIFY(rig.user.transcript().contains(QStringLiteral("progress 1 bar: 5")));
    QVERIFY(rig.user.transcript().contains(QStringLiteral("progress 1 value: 5")));
    check_session_closed(rig);
}

void TestOperationsSession::identification_failures_data() {
    QTest::addColumn<QString>("module_dir");
    QTest::addColumn<QString>("device_name");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("alert");
    QTest::addColumn<QStringList>("commands");

    const QString shipped = source_path(QStringLiteral("modules"));
    const QString fixtures = fixture_path(QStringLiteral("operations"));
    QTest::newRow("device name not in modules.ini")
        << shipped << "Quarlen 9999" << false
        << "[04] Error: Could not find configuration files for device with name Quarlen 9999"
        << QStringList();
    QTest::newRow("conf file missing")
        << fixtures << "Missing Conf Device" << false
        << QString("[03] Error: Could not find conf file " + fixtures + "/missing.ini") << QStringList();
    // The fourth unanswered command in a row ends the link; before that the device "did not answer".
    QTest::newRow("silent, one unanswered")
        << shipped << DEVICE_4471 << true << text_of(MF_NO_RESPONSE) << sent({"+RST"});
    QTest::newRow("silent, four unanswered")
        << fixtures << "Quiet Test Device" << false << "[05] Error: Communication port timed out"
        << sent({"+CFGMODE=1", "+ID1?", "+ID2?", "+ID3?"});
}

void TestOperationsSession::identification_failures() {
    QFETCH(QString, module_dir);
    QFETCH(QString, device_name);
    QFETCH(bool, reset);
    QFETCH(QString, alert);
    QFETCH(QStringList, commands);

    SimulatorProcess simulator(QStringLiteral("identification.txt"), {"--family", "4471", "--silent"});
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig(module_dir);
    rig.use_device(device_name);
    rig.use_serial(simulator.endpoint());
    rig.reset_before_read(reset);

    const ReadResult result = rig.functions->read_module_data();

    QCOMPARE(result.outcome, SessionOutcome::Failed);
    QVERIFY(result.groups.empty());
    QVERIFY(result.menus.empty());
    QCOMPARE(rig.user.alerts(), QStringList{alert});
    QCOMPARE(rig.user.failures().size(), std::size_t(0));
    QCOMPARE(simulator.commands_when(commands.size()), commands);
    check_session_closed(rig);
}

void TestOperationsSession::open_failures_data() {
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("help");

    QTest::newRow("serial port that does not exist")
        << false << QString(scratch_dir() + "/no-such-port") << "[00] Error: " << QString();
    QTest::newRow("tcp connection refused")
        << true << QStringLiteral("127.0.0.1:%1").arg(closed_port()) << "[02] Error: "
        << "\n\nIs port number correct?\nDo IP mode and protocol match (client/server and UDP/TCP)?";
}

void TestOperationsSession::open_failures() {
    QFETCH(bool, tcp);
    QFETCH(QString, where);
    QFETCH(QString, prefix);
    QFETCH(QString, help);

    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    if (tcp) {
        rig.use_tcp_server(where);
    } else {
        rig.use_serial(where);
    }
    const std::shared_ptr<ModuleData> before = rig.functions->module();

    const ReadResult result = rig.functions->read_module_data();

    QVERIFY(!result.completed());
    const QStringList alerts = rig.user.alerts();
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts[0].startsWith(prefix), qPrintable(alerts[0]));
    QVERIFY2(alerts[0].size() > prefix.size() + help.size(), qPrintable(alerts[0]));
    QVERIFY2(alerts[0].endsWith(help), qPrintable(alerts[0]));
    // No operation ran: the module data was not even replaced.
    QVERIFY(rig.functions->module() == before);
    QVERIFY(!rig.user.texts(Kind::ProgressText).contains(text_of(MF_EXECUTING)));
    check_session_closed(rig);
}

void TestOperationsSession::failure_without_message_passes_after_the_final_steps() {
    SimulatorProcess simulator(QStringLiteral("broken.txt"), {"--family", "4471"});
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig(fixture_path(QStringLiteral("operations")));
    rig.use_device(QStringLiteral("Broken Item Device"));
    rig.use_serial(simulator.endpoint());

    QVERIFY_EXCEPTION_THROWN(rig.functions->read_module_data(), ModuleConfigError);

    QCOMPARE(rig.user.alerts(), QStringList());
    check_session_closed(rig);
    QCOMPARE(simulator.commands_when(3), identification_4471());
}

void TestOperationsSession::link_lost_during_session_data() {
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<int>("drop_after");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QStringList>("alerts");
    // The simulator drops the link after its fifth answer, while the read still has commands to send: a
    // pty goes away at once, a TCP peer closes its end, and the next use of the link fails either way.
    QTest::newRow("serial") << false << 5 << false
                            << QStringList{QStringLiteral("[05] Error: Lost serial port when reading it")};
    QTest::newRow("tcp") << true << 5 << false
                         << QStringList{QStringLiteral("[05] Error: Connection closed by peer")};
    // A device that closes its connection right after the last answer of the session (as one does that
    // restarts) has failed nothing.
    QTest::newRow("tcp, closed after the last answer") << true << 26 << true << QStringList();
}

void TestOperationsSession::link_lost_during_session() {
    QFETCH(bool, tcp);
    QFETCH(int, drop_after);
    QFETCH(bool, completed);
    QFETCH(QStringList, alerts);
    QStringList arguments{"--family", "4471", "--drop-after", QString::number(drop_after)};
    if (tcp) {
        arguments << "--link"
                  << "tcp-server";
    }
    SimulatorProcess simulator(QStringLiteral("dropped.txt"), arguments);
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_simulator_link(simulator.endpoint(), tcp);

    const ReadResult result = rig.functions->read_module_data();

    QCOMPARE(result.completed(), completed);
    QVERIFY2(rig.user.alerts() == alerts, qPrintable(rig.user.alerts().join(QLatin1Char('\n'))));
    QCOMPARE(simulator.commands().size(), drop_after);
    check_session_closed(rig);
}

void TestOperationsSession::cancel_during_identification() {
    SimulatorProcess simulator(QStringLiteral("cancel.txt"), {"--family", "4471"});
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_serial(simulator.endpoint());
    rig.reset_before_read(true);
    rig.user.cancel_at_text(text_of(MF_RESETTING_WAIT));

    const ReadResult result = rig.functions->read_module_data();

    QCOMPARE(result.outcome, SessionOutcome::Cancelled);
    QVERIFY(result.groups.empty());
    QCOMPARE(rig.user.alerts(), QStringList());
    QVERIFY(rig.user.transcript().contains(QStringLiteral("progress 1 cancel")));
    // The step that was running finishes; nothing after it is sent.
    const QStringList commands = sent({"+RST"}) + identification_4471();
    QCOMPARE(simulator.commands_when(commands.size()), commands);
    QTest::qWait(200);
    QCOMPARE(simulator.commands(), commands);
    check_session_closed(rig);
}

void TestOperationsSession::cancel_during_group_reads() {
    SimulatorProcess simulator(QStringLiteral("cancel-groups.txt"), {"--family", "4471"});
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_serial(simulator.endpoint());
    rig.user.cancel_at_progress(2);

    const ReadResult result = rig.functions->read_module_data();

    // The session does not complete and hands back nothing to show; the read set-up is still cleaned up.
    QCOMPARE(result.outcome, SessionOutcome::Cancelled);
    QVERIFY(result.groups.empty());
    QVERIFY(result.menus.empty());
    QCOMPARE(rig.user.alerts(), QStringList());
    const QStringList commands =
        identification_4471() + sent({"+CFGMODE=1", "+SN?", "+FW?", "+NAME?", "+CFGMODE=0"});
    QCOMPARE(simulator.commands_when(commands.size()), commands);
    check_session_closed(rig);
}

void TestOperationsSession::request_while_a_session_runs_returns_at_once() {
    SimulatorProcess simulator(QStringLiteral("busy.txt"), {"--family", "4471"});
    QVERIFY(!simulator.endpoint().isEmpty());
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_serial(simulator.endpoint());
    LogCapture log;
    // Requests that arrive while the session runs, as events the progress box lets through would.
    bool busy_inside = false;
    ReadResult nested_read;
    WriteResult nested_write;
    ReadResult nested_file;
    rig.user.act_at_text(text_of(MF_EXECUTING), [&] {
        busy_inside = rig.functions->is_busy();
        nested_read = rig.functions->read_module_data();
        nested_write = rig.functions->write_module_data(true);
        nested_file = rig.functions->read_file_data();
    });

    const ReadResult read = rig.functions->read_module_data();

    QVERIFY(busy_inside);
    // Told apart from a request that failed: the window keeps what it shows.
    QCOMPARE(nested_read.outcome, SessionOutcome::Busy);
    QCOMPARE(nested_write.outcome, SessionOutcome::Busy);
    QVERIFY(!nested_write.written);
    QCOMPARE(nested_file.outcome, SessionOutcome::Busy);
    // They showed nothing and sent nothing: one box, one identification, the outer read completed.
    QCOMPARE(rig.user.progress_boxes_opened(), 1);
    QVERIFY(log.contains(QStringLiteral("another device session or file operation is running")));
    QCOMPARE(read.outcome, SessionOutcome::Completed);
    QCOMPARE(simulator.commands().count(quoted(QStringLiteral("+ID?\r"))), 1);
    QVERIFY(!rig.functions->is_busy());
}

void TestOperationsSession::device_modes_map_to_the_opposite_role_data() {
    QTest::addColumn<DeviceIpMode>("device_role");
    QTest::addColumn<QString>("mode");
    QTest::newRow("UDP Client") << DeviceIpMode::UDPCLIENT << "udps";
    QTest::newRow("UDP Server") << DeviceIpMode::UDPSERVER << "udpc";
    QTest::newRow("TCP Client") << DeviceIpMode::TCPCLIENT << "tcps";
    QTest::newRow("TCP Server") << DeviceIpMode::TCPSERVER << "tcpc";
}

void TestOperationsSession::device_modes_map_to_the_opposite_role() {
    QFETCH(DeviceIpMode, device_role);
    QFETCH(QString, mode);
    QCOMPARE(connection_mode_for(device_role), mode);
}

QTEST_GUILESS_MAIN(TestOperationsSession)
#include "tst_operations_session.moc"
