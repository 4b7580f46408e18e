// The requests on top of a device session, end to end against the simulator process over a pty: what a read
// reports, writes of changes (nothing changed, an edit, with and without the reset after it, cancelled),
// single menu commands, the 4471 calibration write and the classes reached by method commands.
#include "operations_rig.h"

#include "app/errors.h"
#include "definitions/module.h"
#include "file/module_codec.h"
#include "operations/module_functions_4471.h"
#include "operations/module_functions_messages.h"
#include "operations/module_functions_registry.h"

using namespace mirelo;
using namespace mirelo::test;
using Kind = RecordingInteraction::Kind;

namespace {

// A 4471 on a pty, read once; the record and the user's transcript start after that read.
class ReadDevice {
public:
    // Builds the simulator first and then the rig, which is also their declaration order, so the
    // endpoint exists when the rig is pointed at it. The read runs at once, so every test starts
    // from a device whose groups and widgets are already filled.
    explicit ReadDevice(const QString& record_name, const QString& device = DEVICE_4471,
                        const QString& module_dir = source_path(QStringLiteral("modules")))
        : simulator(record_name, {"--family", "4471"}), rig(module_dir) {
        rig.use_device(device);
        rig.use_serial(simulator.endpoint());
        read = rig.functions->read_module_data();
        // Counts what the simulator has recorded once at least one command arrived. The helpers
        // below slice from this index, so a test sees only what came after the read.
        read_commands = simulator.commands_when(1).size();
    }

    // What the device received after the first read, once at least `count` commands arrived.
    QStringList commands_after_read(int count) const {
        // Waits for the read's commands plus `count` more, then drops the read's share. Example:
        // if the read left 12 commands and `count` is 4, it waits for 16 and returns everything
        // from index 12 on. That can be more than 4 if more arrived.
        return simulator.commands_when(read_commands + count).mid(read_commands);
    }
    // Does not wait. The tests call it after a pause to check that nothing beyond the expected
    // list arrived.
    QStringList commands_after_read() const { return simulator.commands().mid(read_commands); }

    // The widgets the write tests edit.
    WidgetItem* name_widget() const {
        return rig.widget(QStringLiteral("Identity"), QStringLiteral("Transmitter name"));
    }
    WidgetItem* power_widget() const {
        return rig.widget(QStringLiteral("Transmitter"), QStringLiteral("Transmit power (W)"));
    }

    // The simulator is declared before the rig, so it is destroyed after it and the link stays
    // served while the rig tears down.
    SimulatorProcess simulator;
    OperationsRig rig;
    ReadResult read;
    int read_commands = 0;
};

// Copies the rig's recording window, module directory, settings pointer and tool version and hash.
// A factory-made operations object then talks to the same recorded user as the rig's own. The
// settings pointer is borrowed, so the rig must outlive the object built from these arguments.
ModuleFunctionsArguments arguments_of(OperationsRig& rig) {
    ModuleFunctionsArguments arguments;
    arguments.window = &rig.user;
    arguments.module_dir = rig.functions->module_dir;
    arguments.settings = rig.settings.get();
    arguments.tool_version = rig.functions->tool_version;
    arguments.tool_hash = rig.functions->tool_hash;
    return arguments;
}

} // namespace

// Each slot with a `_data` partner is run by QTest once per row that partner adds.
class TestOperationsRequests : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_reports_failures_of_shown_groups_only();
    void answer_let_pass_by_mayfail_gives_no_value();
    void write_changes_with_nothing_changed();
    void write_sends_the_edit_data();
    void write_sends_the_edit();
    void write_cancelled_after_first_group_warns_and_does_not_reset();
    void write_of_text_the_link_cannot_carry_sends_nothing();
    void write_on_a_new_link_sets_up_again_data();
    void write_on_a_new_link_sets_up_again();
    void menu_command_returns_the_answer();
    void menu_command_that_fails_is_reported();
    void calibration_write_from_the_window_data();
    void calibration_write_from_the_window();
    void calibration_write_without_calibration_groups();
    void failure_report_rows();
    void operations_classes_by_suffix();
    void method_commands_by_name_data();
    void method_commands_by_name();
};

void TestOperationsRequests::read_reports_failures_of_shown_groups_only() {
    // The fixture definitions, not the shipped ones, describe this device, with a visible group, a
    // hidden factory group and a session-only group.
    ReadDevice device(QStringLiteral("mixed.txt"), QStringLiteral("Mixed Test Device"),
                      fixture_path(QStringLiteral("operations")));

    QCOMPARE(device.read.outcome, SessionOutcome::CompletedWithFailures);
    // The factory group is read (it is only hidden), the session group is not read over a serial link.
    QCOMPARE(names_of(device.read.groups), QStringList{"identity"});
    // The first config-mode block is identification and the second reads the groups. Both +NOPE?
    // and +BAD? are sent, yet the checks below expect one report with one row: going by the test's
    // name, a failure in a group that is read but not shown is not reported.
    const QStringList commands =
        sent({"+CFGMODE=1", "+ID?", "+CFGMODE=0", "+CFGMODE=1", "+SN?", "+NOPE?", "+BAD?", "+CFGMODE=0"});
    QCOMPARE(device.simulator.commands_when(commands.size()), commands);

    // One report per group with failures, each row naming the failed command, its position within
    // its step's results and the device's answer.
    const std::vector<FailureReport> failures = device.rig.user.failures();
    QCOMPARE(failures.size(), std::size_t(1));
    QCOMPARE(failures[0].operation, QStringLiteral("read"));
    QCOMPARE(failures[0].group_name, QStringLiteral("identity"));
    QCOMPARE(failures[0].rows.size(), 1);
    QCOMPARE(failures[0].rows[0], (FailureRow{QStringLiteral("+NOPE?\r"), 0, QStringLiteral("ERROR:1\r")}));
    // The report text is the sentence followed by 80 spaces.
    QCOMPARE(failures[0].text(),
             QStringLiteral("Failed to read all items in tab identity") + QString(80, ' '));
    // The report comes after the session: the box was stopped before it showed.
    const QStringList transcript = device.rig.user.transcript();
    QVERIFY(transcript.indexOf(QStringLiteral("progress 1 running: false")) <
            transcript.indexOf(QStringLiteral("failure: read, identity")));
}

void TestOperationsRequests::answer_let_pass_by_mayfail_gives_no_value() {
    // In this fixture the item sent as +NOPE? is allowed to fail.
    ReadDevice device(QStringLiteral("optional.txt"), QStringLiteral("Optional Item Device"),
                      fixture_path(QStringLiteral("operations")));

    // The refused item passes, its widget has no value, and the item after it is read as usual.
    QVERIFY2(device.read.completed(), qPrintable(device.rig.user.transcript().join(QLatin1Char('\n'))));
    const QStringList commands =
        sent({"+CFGMODE=1", "+ID?", "+CFGMODE=0", "+CFGMODE=1", "+SN?", "+NOPE?", "+FW?", "+CFGMODE=0"});
    QCOMPARE(device.simulator.commands_when(commands.size()), commands);
    QCOMPARE(device.rig.user.alerts(), QStringList());
    QCOMPARE(device.rig.user.failures().size(), std::size_t(0));
    WidgetItem* optional =
        device.rig.widget(QStringLiteral("identity"), QStringLiteral("Optional parameter"));
    WidgetItem* firmware = device.rig.widget(QStringLiteral("identity"), QStringLiteral("Firmware version"));
    QVERIFY(optional != nullptr && firmware != nullptr);
    // A refused optional item leaves one absent value rather than an empty list.
    QCOMPARE(*optional->value_original, ValueList{std::nullopt});
    QCOMPARE(firmware->value_original->size(), std::size_t(1));
    QVERIFY(firmware->value_original->front().has_value());

    // Saved, it stays absent.
    const QString path = scratch_dir() + QStringLiteral("/optional");
    // Queues the name the save dialog will return; the file is written with `.mrc` appended, as
    // the open below shows.
    device.rig.user.choose_files({path});
    QVERIFY(device.rig.functions->write_file_data());
    QFile saved(path + QStringLiteral(".mrc"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const RestoredModuleData restored = decode_module_data(saved.readAll());
    QVERIFY(restored.data != nullptr);
    // Item 1 of the first group is the one read with +NOPE?, which sits between +SN? and +FW?.
    const ConfigItem& item = *restored.data->get_groups().front()->config_items.at(1);
    QCOMPARE(item.widgets.front()->label, QStringLiteral("Optional parameter"));
    QCOMPARE(*item.widgets.front()->value_original, ValueList{std::nullopt});
}

void TestOperationsRequests::write_changes_with_nothing_changed() {
    ReadDevice device(QStringLiteral("nothing.txt"));
    QVERIFY(device.read.completed());
    device.rig.user.clear();

    // `false` asks for changed items only; `write_module_data(true)` is the write-all form used
    // below.
    const WriteResult result = device.rig.functions->write_module_data(false);
    QCOMPARE(result.outcome, SessionOutcome::NothingToDo);
    QVERIFY(!result.written);

    // Only the set-up commands (the network group is unlocked and locked again) and the clean-up; no reset
    // although the settings ask for one.
    const QStringList commands = sent({"+CFGMODE=1", "+NETCFG=1", "+NETCFG=0", "+CFGMODE=0"});
    QCOMPARE(device.commands_after_read(commands.size()), commands);
    QCOMPARE(device.rig.user.alerts(), QStringList());
    // The user learns there was nothing to write from a progress text, not from an alert.
    QVERIFY(device.rig.user.texts(Kind::ProgressText).contains(text_of(MF_NO_CHANGES)));
    QCOMPARE(device.rig.user.failures().size(), std::size_t(0));
}

void TestOperationsRequests::write_sends_the_edit_data() {
    QTest::addColumn<bool>("write_all");
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QStringList>("commands");
    // Writing only the changed name still unlocks and relocks the network group with nothing in
    // between. +SAVE comes before leaving config mode.
    const QStringList changes =
        sent({"+CFGMODE=1", "+NAME=Hilltop", "+NETCFG=1", "+NETCFG=0", "+SAVE", "+CFGMODE=0"});
    QTest::newRow("changes, reset after write") << false << true << changes + sent({"+RST"});
    QTest::newRow("changes, no reset after write") << false << false << changes;
    // Every item of every group, the edit among them.
    const QStringList all = sent({"+CFGMODE=1",
                                  "+NAME=Hilltop",
                                  "+NETCFG=1",
                                  "+IPADDR=192.168.0.8",
                                  "+NETMASK=255.255.255.0",
                                  "+GATEWAY=192.168.0.1",
                                  "+UDPPORT=8235",
                                  "+NETCFG=0",
                                  "+PWR=500",
                                  "+FREQ=466075000",
                                  "+DEV=4500",
                                  "+TXEN=1",
                                  "+CALPWR=1,1010",
                                  "+CALPWR=2,2020",
                                  "+CALPWR=3,3030",
                                  "+CALPWR=4,4040",
                                  "+CALFRQ=-120",
                                  "+CALTMP=512",
                                  "+SAVE",
                                  "+CFGMODE=0"});
    // Write-all sends every writable item, calibration included, in group order. The reset is
    // appended last only when the settings ask for it.
    QTest::newRow("all, reset after write") << true << true << all + sent({"+RST"});
    QTest::newRow("all, no reset after write") << true << false << all;
}

void TestOperationsRequests::write_sends_the_edit() {
    QFETCH(bool, write_all);
    QFETCH(bool, reset);
    QFETCH(QStringList, commands);
    ReadDevice device(QStringLiteral("edit.txt"));
    QVERIFY(device.read.completed());
    // Sets whether +RST follows the write.
    device.rig.reset_after_write(reset);
    WidgetItem* name = device.rig.widget(QStringLiteral("Identity"), QStringLiteral("Transmitter name"));
    QVERIFY(name != nullptr);
    // Edits value slot 0 of the widget; the read value stays in value_original until a write
    // succeeds.
    edit(*name, 0, QStringLiteral("Hilltop"));
    device.rig.user.clear();

    const WriteResult result = device.rig.functions->write_module_data(write_all);
    QCOMPARE(result.outcome, SessionOutcome::Completed);
    QVERIFY(result.written);

    // First waits for the expected count, then after 100 ms checks again with no wait, so a late
    // extra command such as an unwanted +RST would fail the test.
    QCOMPARE(device.commands_after_read(commands.size()), commands);
    QTest::qWait(100);
    QCOMPARE(device.commands_after_read(), commands);
    QCOMPARE(device.rig.user.alerts(), QStringList());
    QVERIFY(device.rig.user.texts(Kind::StatusText).contains(QStringLiteral("Writing tab Identity")));
    // The wait-for-reset text appears exactly when a reset was requested.
    QCOMPARE(device.rig.user.texts(Kind::ProgressText).contains(text_of(MF_RESETTING_WAIT)), reset);
    // What was written is the device's value now.
    QCOMPARE(*name->value_original, ValueList{QStringLiteral("Hilltop")});
}

void TestOperationsRequests::write_cancelled_after_first_group_warns_and_does_not_reset() {
    ReadDevice device(QStringLiteral("cancel-write.txt"));
    QVERIFY(device.read.completed());
    WidgetItem* name = device.name_widget();
    WidgetItem* power = device.power_widget();
    QVERIFY(name != nullptr && power != nullptr);
    edit(*name, 0, QStringLiteral("Hilltop"));
    edit(*power, 0, QStringLiteral("400"));
    device.rig.user.clear();
    // Cancels when the progress reaches its second step. The edits sit in two groups, so only the
    // first group's write has run by then.
    device.rig.user.cancel_at_progress(2);

    const WriteResult result = device.rig.functions->write_module_data(false);
    // The name reached the device, yet `written` is false, because the session as a whole was
    // cancelled.
    QCOMPARE(result.outcome, SessionOutcome::Cancelled);
    QVERIFY(!result.written);

    // The first group is still saved and config mode left. The power group is never sent, and no
    // reset follows.
    const QStringList commands = sent({"+CFGMODE=1", "+NAME=Hilltop", "+SAVE", "+CFGMODE=0"});
    QCOMPARE(device.commands_after_read(commands.size()), commands);
    QTest::qWait(100);
    QCOMPARE(device.commands_after_read(), commands);
    QCOMPARE(device.rig.user.alerts(), QStringList{text_of(MF_WRITE_INTERRUPTED)});
}

void TestOperationsRequests::write_of_text_the_link_cannot_carry_sends_nothing() {
    ReadDevice device(QStringLiteral("not-latin1.txt"));
    QVERIFY(device.read.completed());
    WidgetItem* name = device.name_widget();
    WidgetItem* power = device.power_widget();
    QVERIFY(name != nullptr && power != nullptr);
    // An edit that no check stopped (data from elsewhere), and a sound one in another group.
    edit(*power, 0, QStringLiteral("400"));
    // Ł and ź lie outside Latin-1 while ó does not, so the alert below lists only those two.
    edit(*name, 0, QString::fromUtf8("\u0141\u00f3d\u017a"));
    device.rig.user.clear();

    const WriteResult result = device.rig.functions->write_module_data(false);
    // The whole write is refused before any command goes out, so the valid power edit in the other
    // group is not sent either.
    QCOMPARE(result.outcome, SessionOutcome::Failed);
    QVERIFY(!result.written);

    QCOMPARE(device.rig.user.alerts(),
             QStringList{QString::fromUtf8(
                 "'+NAME=\u0141\u00f3d\u017a\\r' holds characters that the device link cannot carry: "
                 "'\u0141\u017a'")});
    QTest::qWait(200);
    // After 200 ms nothing beyond the read has reached the device.
    QCOMPARE(device.commands_after_read(), QStringList());
    // Nothing was written, so nothing counts as written.
    QCOMPARE(*power->value_original, ValueList{QStringLiteral("500")});
}

void TestOperationsRequests::write_on_a_new_link_sets_up_again_data() {
    QTest::addColumn<bool>("lost_link");
    // A TCP device that drops its link right after answering the write set-up; the session ends before
    // its clean-up.
    QTest::newRow("after a link lost before the clean-up") << true;
    // Data saved while the write set-up was held, then restored.
    QTest::newRow("after a restored file") << false;
}

void TestOperationsRequests::write_on_a_new_link_sets_up_again() {
    QFETCH(bool, lost_link);
    ReadDevice device(QStringLiteral("new-link.txt"));
    QVERIFY(device.read.completed());
    device.rig.reset_after_write(false);
    WidgetItem* name = device.rig.widget(QStringLiteral("Identity"), QStringLiteral("Transmitter name"));
    QVERIFY(name != nullptr);
    edit(*name, 0, QStringLiteral("Hilltop"));

    std::unique_ptr<SimulatorProcess> dropping;
    if (lost_link) {
        // This second simulator answers once over TCP and then drops the link, so the first write
        // fails right after +CFGMODE=1. That leaves the set-up sent but never cleaned up.
        dropping = std::make_unique<SimulatorProcess>(
            QStringLiteral("new-link-tcp.txt"),
            QStringList{"--family", "4471", "--link", "tcp-server", "--drop-after", "1"});
        QVERIFY(!dropping->endpoint().isEmpty());
        device.rig.use_tcp_server(dropping->endpoint());
        // The session on the dropping link ends as Failed.
        QCOMPARE(device.rig.functions->write_module_data(false).outcome, SessionOutcome::Failed);
        QCOMPARE(dropping->commands_when(1), sent({"+CFGMODE=1"}));
    } else {
        // Marks the write set-up as already done on the current link, as if it were held, before
        // the data is saved.
        device.rig.functions->module()->have_setup_for_write_on = true;
        const QString path = scratch_dir() + QStringLiteral("/set-up-held");
        // The first path feeds the save dialog, which adds `.mrc`. The second feeds the open
        // dialog and already names the saved file.
        device.rig.user.choose_files({path, path + QStringLiteral(".mrc")});
        QVERIFY(device.rig.functions->write_file_data());
        QVERIFY(device.rig.functions->read_file_data().completed());
        name = device.rig.widget(QStringLiteral("Identity"), QStringLiteral("Transmitter name"));
        QVERIFY(name != nullptr);
        // The restored data holds new widgets, so the earlier pointer is re-fetched before
        // editing.
        edit(*name, 0, QStringLiteral("Summit"));
    }
    device.rig.user.clear();

    // The new link gets the write set-up again before the edit.
    if (lost_link) {
        // The device drops this link too after its first answer: what matters is what that answer was to.
        device.rig.functions->write_module_data(false);
        const QStringList commands = sent({"+CFGMODE=1", "+CFGMODE=1"});
        QCOMPARE(dropping->commands_when(commands.size()), commands);
    } else {
        QVERIFY(device.rig.functions->write_module_data(false).written);
        const QStringList commands = sent({"+CFGMODE=1", "+NAME=Summit"});
        // The restored data does not carry the held set-up over, so +CFGMODE=1 precedes the edit.
        // Only the first two commands are compared.
        QCOMPARE(device.commands_after_read(commands.size()).mid(0, 2), commands);
    }
}

void TestOperationsRequests::menu_command_returns_the_answer() {
    ReadDevice device(QStringLiteral("menu.txt"));
    QVERIFY(device.read.completed());
    SimpleCommand* txkey = nullptr;
    for (Menu* menu : device.read.menus) {
        for (const auto& tool : menu->tool_items) {
            // Takes the tool whose command is exactly "+TXKEY=5\r"; if several match, the last one
            // wins.
            if (tool->cmd.cmd == QLatin1String("+TXKEY=5\r")) {
                txkey = &tool->cmd;
            }
        }
    }
    QVERIFY(txkey != nullptr);

    // A menu command runs in its own session wrapped in config mode on and off, and returns the
    // device's raw answer.
    const std::optional<QString> answer = device.rig.functions->execute_module_command(*txkey);

    QCOMPARE(answer, std::optional<QString>(QStringLiteral("OK\r")));
    const QStringList commands = sent({"+CFGMODE=1", "+TXKEY=5", "+CFGMODE=0"});
    QCOMPARE(device.commands_after_read(commands.size()), commands);
    QCOMPARE(device.rig.user.failures().size(), std::size_t(0));
}

void TestOperationsRequests::menu_command_that_fails_is_reported() {
    ReadDevice device(QStringLiteral("menu-fails.txt"));
    QVERIFY(device.read.completed());
    // Built directly rather than taken from a menu, with "OK\r" as the expected answer, so the
    // device's "ERROR:2\r" counts as a failure.
    SimpleCommand bad(QStringLiteral("+TXKEY=99\r"), {}, std::nullopt, QStringLiteral("OK\r"));

    QCOMPARE(device.rig.functions->execute_module_command(bad), std::optional<QString>());

    const std::vector<FailureReport> failures = device.rig.user.failures();
    QCOMPARE(failures.size(), std::size_t(1));
    QCOMPARE(failures[0].operation, QStringLiteral("run"));
    // The command belongs to no group, so the report is filed under "noname" with the operation
    // "run".
    QCOMPARE(failures[0].group_name, QStringLiteral("noname"));
    QCOMPARE(failures[0].rows,
             (QVector<FailureRow>{{QStringLiteral("+TXKEY=99\r"), 0, QStringLiteral("ERROR:2\r")}}));
}

void TestOperationsRequests::calibration_write_from_the_window_data() {
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("yes") << true
                         << sent({"+CFGMODE=1", "+CALPWR=1,1010", "+CALPWR=2,2020", "+CALPWR=3,3030",
                                  "+CALPWR=4,4040", "+CALFRQ=-120", "+CALTMP=512", "+SAVE", "+CFGMODE=0",
                                  "+RST"});
    // Answering No sends nothing at all, not even the config-mode set-up.
    QTest::newRow("no") << false << QStringList();
}

void TestOperationsRequests::calibration_write_from_the_window() {
    QFETCH(bool, yes);
    QFETCH(QStringList, commands);
    ReadDevice device(QStringLiteral("calibration.txt"));
    QVERIFY(device.read.completed());
    // A second operations object from the factory shares the rig's recorded user; the calibration
    // write goes through it, given the rig's module data.
    std::unique_ptr<ModuleFunctions> functions =
        create_module_functions(QStringLiteral("4471"), arguments_of(device.rig));
    QVERIFY(functions != nullptr);
    device.rig.user.clear();
    // Queues the answer to the confirmation question the calibration write asks.
    device.rig.user.answer_questions({yes});

    // Written unchanged: with the calibration filter every calibration item goes, changed or not.
    QVERIFY(!functions->run_method_command(QStringLiteral("write_window_calibration_data"),
                                           device.rig.functions->module()));

    QCOMPARE(
        device.rig.user.questions(),
        QStringList{QStringLiteral("This will overwrite the calibration data\nDo you want to continue?")});
    QCOMPARE(device.commands_after_read(commands.size()), commands);
    QTest::qWait(100);
    QCOMPARE(device.commands_after_read(), commands);
    // The progress box opens only after the question is answered Yes.
    QCOMPARE(device.rig.user.texts(Kind::ProgressOpen).size(), yes ? 1 : 0);
    QCOMPARE(device.rig.user.alerts(), QStringList());
    // The window's data is used itself, not a copy.
    QCOMPARE(functions->module() == device.rig.functions->module(), yes);
}

void TestOperationsRequests::calibration_write_without_calibration_groups() {
    ReadDevice device(QStringLiteral("no-calibration.txt"));
    QVERIFY(device.read.completed());
    // Removes the calibration groups from the data the window holds. `read.groups` is a separate
    // list, so removing while looping over it is allowed.
    ModuleData& data = *device.rig.functions->module();
    for (Group* group : device.read.groups) {
        if (group->is_calibration_group) {
            data.remove_group(*group);
        }
    }
    // Built directly with empty tool version and hash, sharing the rig's user and settings.
    ModuleFunctions4471 functions(device.rig.user, device.rig.functions->module_dir, *device.rig.settings,
                                  QString(), QString());
    device.rig.user.clear();
    device.rig.user.answer_questions({true});

    // Even after Yes, no calibration group is left to write. The call returns false, reports no
    // changes and sends nothing.
    QVERIFY(!functions.write_window_calibration_data(device.rig.functions->module()));

    QVERIFY(device.rig.user.texts(Kind::ProgressText).contains(text_of(MF_NO_CHANGES)));
    QTest::qWait(100);
    QCOMPARE(device.commands_after_read(), QStringList());
}

void TestOperationsRequests::failure_report_rows() {
    OperationsRig rig;
    CommandResult first;
    // `append` takes pass or fail, then the answer, then the command. Failed steps become rows
    // keyed by their position in this result.
    first.append(true, QStringLiteral("+P=1,a\r"), QStringLiteral("+P?0\r"));
    first.append(false, QStringLiteral("ERROR:5\r"), QStringLiteral("+P?1\r"));
    first.append(true, QStringLiteral("+P=2,c\r"), QStringLiteral("+P?2\r"));
    first.append(false, QStringLiteral(""), QStringLiteral("+P?3\r"));
    CommandResult second;
    second.append(false, QStringLiteral("ERROR:1\r"), QStringLiteral("+Q?\r"));
    CommandResult passed;
    // A result whose only step passed adds no row.
    passed.append(true, std::nullopt, std::nullopt);

    // Group alpha holds three results, in the order first, passed, second. Their failed steps are
    // collected into one report in that order.
    rig.functions->show_failures({FailureEntry{QStringLiteral("alpha"), {first, passed, second}},
                                  FailureEntry{QStringLiteral("beta"), {second}}},
                                 QStringLiteral("write"));

    const std::vector<FailureReport> reports = rig.user.failures();
    QCOMPARE(reports.size(), std::size_t(2));
    QCOMPARE(reports[0].group_name, QStringLiteral("alpha"));
    QCOMPARE(reports[0].operation, QStringLiteral("write"));
    // Trace: in `first`, steps 1 and 3 failed, giving rows at indexes 1 and 3, the latter with an
    // empty answer. `passed` gives nothing. In `second`, step 0 failed, giving index 0.
    QCOMPARE(reports[0].rows,
             (QVector<FailureRow>{{QStringLiteral("+P?1\r"), 1, QStringLiteral("ERROR:5\r")},
                                  {QStringLiteral("+P?3\r"), 3, QString()},
                                  {QStringLiteral("+Q?\r"), 0, QStringLiteral("ERROR:1\r")}}));
    QCOMPARE(reports[1].group_name, QStringLiteral("beta"));
    QCOMPARE(reports[1].rows.size(), 1);

    rig.user.clear();
    // An empty list reaches the user not even as a call.
    rig.functions->show_failures({});
    QCOMPARE(rig.user.calls().size(), std::size_t(0));
}

void TestOperationsRequests::operations_classes_by_suffix() {
    OperationsRig rig;
    // The empty suffix is the general class; "4471" is the only model class.
    QCOMPARE(module_functions_suffixes(), (QStringList{QString(), QStringLiteral("4471")}));
    std::unique_ptr<ModuleFunctions> general = create_module_functions(QString(), arguments_of(rig));
    QVERIFY(general != nullptr);
    QCOMPARE(general->metaObject()->className(), "mirelo::ModuleFunctions");
    std::unique_ptr<ModuleFunctions> model =
        create_module_functions(QStringLiteral("4471"), arguments_of(rig));
    QVERIFY(dynamic_cast<ModuleFunctions4471*>(model.get()) != nullptr);
    // Any suffix that is not registered yields no object rather than a fallback.
    QVERIFY(create_module_functions(QStringLiteral("4472"), arguments_of(rig)) == nullptr);
    // Each object has its own module data and lock.
    QVERIFY(model->module() != general->module());
    QVERIFY(!general->is_busy());
    QVERIFY(!model->is_busy());
}

void TestOperationsRequests::method_commands_by_name_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("error");
    // The name must have the form suffix, one full stop, method. A missing or extra full stop is a
    // ValueError.
    QTest::newRow("no full stop") << "reset_user_configuration"
                                  << "ValueError";
    QTest::newRow("two full stops") << "4471.write.calibration"
                                    << "ValueError";
    QTest::newRow("unknown class") << "4472.write_window_calibration_data"
                                   << "AttributeError";
    QTest::newRow("unknown method") << "4471.format_device"
                                    << "AttributeError";
    // An empty suffix selects the general class, which lacks this method, so it is an
    // AttributeError like an unknown class or method.
    QTest::newRow("general class has none") << ".write_window_calibration_data"
                                            << "AttributeError";
    // A known command that is answered No raises nothing and returns false.
    QTest::newRow("known, answered No") << "4471.write_window_calibration_data" << QString();
}

void TestOperationsRequests::method_commands_by_name() {
    QFETCH(QString, command);
    QFETCH(QString, error);
    OperationsRig rig;
    rig.user.answer_questions({false});
    QString raised;
    // The call either throws, and the type name is kept, or returns false; an unexpected success
    // fails the QVERIFY inside.
    try {
        QVERIFY(!run_module_method_command(command, arguments_of(rig), rig.functions->module()));
    } catch (const MireloError& e) {
        raised = QString::fromLatin1(e.type_name());
    }
    QCOMPARE(raised, error);
    // No row opens a progress box: bad names fail before any session, and No is answered before
    // the box would open.
    QCOMPARE(rig.user.progress_boxes_opened(), 0);
}

QTEST_GUILESS_MAIN(TestOperationsRequests)
#include "tst_operations_requests.moc"
