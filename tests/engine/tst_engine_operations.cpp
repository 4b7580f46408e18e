// The operations on top of the command lists, against a scripted device on a real pseudo-terminal (and
// loopback TCP): the set-up and clean-up state, reset, identification of the device variant, group reads
// into attributes and widgets, group writes of changed positions, and the visibility rules.
#include "app/errors.h"
#include "model/module_data.h"
#include "engine_model.h"
#include "engine_rig.h"
#include "support/test_support.h"

#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

// Registers QList<QByteArray> with the meta-type system so data rows can hold byte lists and
// QFETCH can read them.
Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// Answers a command by the first listed prefix it starts with; others get nothing.
Script by_prefix(const QList<QPair<QByteArray, QByteArray>>& table) {
    // Prefixes are tried in table order and the first match answers with one Chunk; an empty
    // prefix matches every command, so {"", "OK\r"} answers everything and must stand last, as in
    // the serial-number table further down.
    return [table](const QByteArray& cmd) -> Reply {
        for (const auto& [prefix, answer] : table) {
            if (cmd.startsWith(prefix)) {
                return {Chunk{0, answer, {}}};
            }
        }
        return {};
    };
}

// Tab label and section derive from the name: "one" gives "Tab one" and "section_one"; log lines
// name the group by name.
Group& add_group(ModuleData& module, const QString& name, const QStringList& keywords = QStringList()) {
    return module.add_group(name, QStringLiteral("Tab ") + name, QStringLiteral("section_") + name, keywords);
}

ConfigItem& add_item(Group& group, const CommandOptions& read,
                     const std::optional<CommandOptions>& write = std::nullopt) {
    return group.add_config_item(read, write);
}

// Keeps captured lines in logging order, so comparisons also check the order.
QStringList messages_starting(const LogCapture& log, const QString& prefix) {
    QStringList out;
    for (const QString& line : log.messages()) {
        if (line.startsWith(prefix)) {
            out << line;
        }
    }
    return out;
}

// Every entry holds a value; a position without one would be std::nullopt.
ValueList texts(std::initializer_list<const char*> list) {
    ValueList out;
    for (const char* t : list) {
        out.emplace_back(QString::fromUtf8(t));
    }
    return out;
}

// Mimics an edit on the page: the current value changes first, then the widget's callback receives
// value and position, and the next write sends that position; position must lie inside
// value_current, as operator[] does not check.
void edit(WidgetItem& widget, int position, const QString& value) {
    (*widget.value_current)[std::size_t(position)] = value;
    widget.callback(value, position);
}

} // namespace

class TestEngineOperations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void setup_pairs_data();
    void setup_pairs();
    void setup_pair_log_lines();
    void tcpip_pair_data();
    void tcpip_pair();
    void reset_clears_read_and_write_state_only();

    void variant_commands_sharing_a_text_are_sent_once();
    void variant_without_serial_number();
    void find_device_variant_paths_data();
    void find_device_variant_paths();
    void fourth_silent_answer_after_reset_and_setup();
    void silent_device_gives_no_response();

    void two_group_reads_share_one_setup();
    void failed_setup_is_fatal_and_tried_again();
    void setuptcpip_groups_get_their_own_setup();
    void attributes_feed_the_store_and_later_widgets();
    void ignore_on_fail_item_is_dropped();
    void may_fail_item_keeps_its_answer();
    void inlined_answer_limit_data();
    void inlined_answer_limit();
    void group_read_with_item_filter();

    void write_sends_changed_positions_only();
    void failed_write_keeps_the_edits();
    void write_all_and_nothing_to_write();
    void write_setup_ends_without_store_when_nothing_written_data();
    void write_setup_ends_without_store_when_nothing_written();
    void write_skipped_on_link_keeps_the_edits();
    void write_position_outside_the_range();

    void visibility_data();
    void visibility();
    void visibility_traces();

private:
    // Long-lived rigs that the visibility tests use only for the link kind of their device;
    // created in initTestCase.
    std::unique_ptr<PtyRig> serial_rig_;
    std::unique_ptr<TcpRig> tcp_rig_;
};

void TestEngineOperations::initTestCase() {
    // Levels must exist before any LogCapture filters by them.
    LogFacility::instance().register_standard_levels();
    serial_rig_ = std::make_unique<PtyRig>();
    tcp_rig_ = std::make_unique<TcpRig>();
    // Every visibility row relies on both devices, so set-up fails early if either rig did not
    // open.
    QVERIFY(serial_rig_->ok());
    QVERIFY(tcp_rig_->ok());
}

void TestEngineOperations::cleanupTestCase() {
    serial_rig_.reset();
    tcp_rig_.reset();
}

// ---------------------------------------------------------------------------------------------------------
// Set-up state

void TestEngineOperations::setup_pairs_data() {
    // Steps: on, off and reset; a "!" makes that step's commands fail.
    QTest::addColumn<QStringList>("steps");
    // sent names the commands the device must receive, in order; on and off are the pair's
    // expected have_setup flags at the end.
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("off");
    QTest::newRow("set up") << QStringList{"on"} << QStringList{"on"} << true << false;
    // A second set-up is skipped while the first still holds.
    QTest::newRow("set up twice") << QStringList{"on", "on"} << QStringList{"on"} << true << false;
    // Clean-up runs only after a set-up, so nothing is sent and neither flag is set.
    QTest::newRow("clean up without set-up") << QStringList{"off"} << QStringList{} << false << false;
    QTest::newRow("set up, clean up")
        << QStringList{"on", "off"} << QStringList{"on", "off"} << false << true;
    // The second clean-up is skipped: the first already ended the set-up.
    QTest::newRow("clean up twice") << QStringList{"on", "off", "off"} << QStringList{"on", "off"} << false
                                    << true;
    QTest::newRow("again after clean-up")
        << QStringList{"on", "off", "on"} << QStringList{"on", "off", "on"} << true << false;
    // A failed clean-up still ends the set-up but does not count as cleaned up, so both flags end
    // false.
    QTest::newRow("failed clean-up") << QStringList{"on", "off!"} << QStringList{"on", "off"} << false
                                     << false;
    // The failure already cleared the set-up flag, so the next clean-up is not sent.
    QTest::newRow("no clean-up after a failed one")
        << QStringList{"on", "off!", "off"} << QStringList{"on", "off"} << false << false;
    // A failed set-up is not recorded, so it is sent again and then holds.
    QTest::newRow("failed set-up is tried again")
        << QStringList{"on!", "on"} << QStringList{"on", "on"} << true << false;
    // No set-up holds, so the clean-up is skipped.
    QTest::newRow("no clean-up after a failed set-up")
        << QStringList{"on!", "off"} << QStringList{"on"} << false << false;
    // Reset clears the set-up flag, so the next set-up is sent.
    QTest::newRow("reset forgets the set-up")
        << QStringList{"on", "reset", "on"} << QStringList{"on", "reset", "on"} << true << false;
    // Reset clears the clean-up flag too; with no set-up holding, the last clean-up sends nothing
    // and both flags end false.
    QTest::newRow("reset forgets the clean-up")
        << QStringList{"on", "off", "reset", "off"} << QStringList{"on", "off", "reset"} << false << false;
}

void TestEngineOperations::setup_pairs() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    QFETCH(bool, on);
    QFETCH(bool, off);

    // The same rows run for the read pair and the write pair, each with a fresh device and module,
    // so one pair's state cannot carry into the other's run.
    for (const QString& pair : {QStringLiteral("read"), QStringLiteral("write")}) {
        // The device answers OK to everything; a step fails because its command's expected
        // response becomes "NEVER", which "OK\r" does not match.
        PtyRig rig(by_prefix({{"", "OK\r"}}));
        QVERIFY(rig.ok());
        auto module = short_wait_module();
        const bool read = pair == QLatin1String("read");
        // Commands are named by pair: "RON\r" and "ROFF\r" for read, "WON\r" and "WOFF\r" for
        // write.
        const QString prefix = read ? QStringLiteral("R") : QStringLiteral("W");
        SimpleCommand& on_cmd =
            read ? module->add_setup_read_on_cmd(command(prefix + "ON\r", QStringLiteral("OK")))
                 : module->add_setup_write_on_cmd(command(prefix + "ON\r", QStringLiteral("OK")));
        SimpleCommand& off_cmd =
            read ? module->add_setup_read_off_cmd(command(prefix + "OFF\r", QStringLiteral("OK")))
                 : module->add_setup_write_off_cmd(command(prefix + "OFF\r", QStringLiteral("OK")));
        module->add_reset_cmd(command("RESET\r", std::nullopt));

        for (const QString& step : steps) {
            const bool failing = step.endsWith(QLatin1Char('!'));
            const QString name = failing ? step.chopped(1) : step;
            // Any step not called on, reset included, points at off_cmd; for reset this only sets
            // off_cmd's response to OK.
            SimpleCommand* cmd = name == QLatin1String("on") ? &on_cmd : &off_cmd;
            cmd->response = failing ? QStringLiteral("NEVER") : QStringLiteral("OK");
            RunResult run;
            if (name == QLatin1String("reset")) {
                run = module->run_reset_cmds(rig.device());
            } else if (name == QLatin1String("on")) {
                run = read ? module->run_setup_read_on_cmds(rig.device())
                           : module->run_setup_write_on_cmds(rig.device());
            } else {
                run = read ? module->run_setup_read_off_cmds(rig.device())
                           : module->run_setup_write_off_cmds(rig.device());
            }
            // A skipped step passes with no results, so both checks hold for it as for a sent one.
            QCOMPARE(run.passed, !failing);
            QCOMPARE(run.passed, all_passed(run.results));
        }

        QList<QByteArray> expected;
        for (const QString& s : sent) {
            // Step names map back to bytes: "off" for the write pair becomes "WOFF\r", while reset
            // stays "RESET\r".
            expected << (s == QLatin1String("reset") ? QByteArray("RESET\r")
                                                     : (prefix + s.toUpper() + "\r").toLatin1());
        }
        QCOMPARE(rig.received(), expected);
        const bool have_on = read ? module->have_setup_for_read_on : module->have_setup_for_write_on;
        const bool have_off = read ? module->have_setup_for_read_off : module->have_setup_for_write_off;
        QCOMPARE(have_on, on);
        QCOMPARE(have_off, off);
        // The other pair is left alone.
        QVERIFY(!(read ? module->have_setup_for_write_on : module->have_setup_for_read_on));
    }
}

// The module has no commands at all, yet each call logs running or skipping from the set-up state
// alone; reset always logs running.
void TestEngineOperations::setup_pair_log_lines() {
    PtyRig rig(by_prefix({{"", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    LogCapture log(LOG_DEBUG);
    Device& device = rig.device();
    // A clean-up before any set-up is skipped: it passes with no results.
    const RunResult skipped = module->run_setup_read_off_cmds(device);
    QVERIFY(skipped.passed);
    QVERIFY(skipped.results.empty());
    module->run_setup_read_on_cmds(device);
    module->run_setup_read_on_cmds(device);
    module->run_setup_read_off_cmds(device);
    module->run_setup_write_on_cmds(device);
    module->run_setup_write_on_cmds(device);
    module->run_setup_write_off_cmds(device);
    module->run_setup_write_off_cmds(device);
    // Both tcpip calls log as set-up steps, named tcpip_on and tcpip_off, and each is skipped when
    // repeated.
    module->run_setup_tcpip_on_cmds(device);
    module->run_setup_tcpip_on_cmds(device);
    module->run_setup_tcpip_off_cmds(device);
    module->run_setup_tcpip_off_cmds(device);
    module->run_reset_cmds(device);
    // Each pair's second call is the skipped one, except the read clean-up, which runs only after
    // its set-up.
    QCOMPARE(
        messages_starting(log, "DEBUG:"),
        (QStringList{
            "DEBUG:skipping commands to clean up after read", "DEBUG:running commands to set up for read",
            "DEBUG:skipping commands to set up for read", "DEBUG:running commands to clean up after read",
            "DEBUG:running commands to set up for write", "DEBUG:skipping commands to set up for write",
            "DEBUG:running commands to clean up after write",
            "DEBUG:skipping commands to clean up after write",
            "DEBUG:running commands to set up for tcpip_on", "DEBUG:skipping commands to set up for tcpip_on",
            "DEBUG:running commands to set up for tcpip_off",
            "DEBUG:skipping commands to set up for tcpip_off", "DEBUG:running reset commands"}));
}

void TestEngineOperations::tcpip_pair_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("off");
    // Unlike the read and write pairs, the tcpip clean-up may run without a set-up, and each half
    // is skipped only while its own flag holds.
    QTest::newRow("on twice") << QStringList{"on", "on"} << QStringList{"on"} << true << false;
    QTest::newRow("off without on") << QStringList{"off"} << QStringList{"off"} << false << true;
    // A second clean-up is skipped like a second set-up.
    QTest::newRow("off twice") << QStringList{"off", "off"} << QStringList{"off"} << false << true;
    QTest::newRow("two rounds") << QStringList{"on", "off", "on", "off"}
                                << QStringList{"on", "off", "on", "off"} << false << true;
    // A failed set-up is not recorded, so it is sent again.
    QTest::newRow("failed on is tried again")
        << QStringList{"on!", "on"} << QStringList{"on", "on"} << true << false;
    // A failed clean-up is not recorded either, so it is sent again.
    QTest::newRow("failed off is tried again")
        << QStringList{"off!", "off"} << QStringList{"off", "off"} << false << true;
    // A failed clean-up still clears the set-up flag, so the next set-up is sent.
    QTest::newRow("off after failed off lets on run")
        << QStringList{"on", "off!", "on"} << QStringList{"on", "off", "on"} << true << false;
    // Reset leaves the tcpip flags alone, so the set-up after it is skipped.
    QTest::newRow("reset leaves it") << QStringList{"on", "reset", "on"} << QStringList{"on", "reset"} << true
                                     << false;
}

void TestEngineOperations::tcpip_pair() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    QFETCH(bool, on);
    QFETCH(bool, off);
    PtyRig rig(by_prefix({{"", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    SimpleCommand& on_cmd = module->add_setup_tcpip_on_cmd(command("TON\r", QStringLiteral("OK")));
    SimpleCommand& off_cmd = module->add_setup_tcpip_off_cmd(command("TOFF\r", QStringLiteral("OK")));
    module->add_reset_cmd(command("RESET\r", std::nullopt));
    for (const QString& step : steps) {
        const bool failing = step.endsWith(QLatin1Char('!'));
        // Only an "on" step changes on_cmd; "off" and "reset" steps change off_cmd.
        const QString name = failing ? step.chopped(1) : step;
        (name == QLatin1String("on") ? on_cmd : off_cmd).response =
            failing ? QStringLiteral("NEVER") : QStringLiteral("OK");
        if (name == QLatin1String("reset")) {
            // The reset's own result is not checked here.
            module->run_reset_cmds(rig.device());
        } else if (name == QLatin1String("on")) {
            QCOMPARE(module->run_setup_tcpip_on_cmds(rig.device()).passed, !failing);
        } else {
            QCOMPARE(module->run_setup_tcpip_off_cmds(rig.device()).passed, !failing);
        }
    }
    QList<QByteArray> expected;
    for (const QString& s : sent) {
        // "on" becomes "TON\r" and "off" becomes "TOFF\r".
        expected << (s == QLatin1String("reset") ? QByteArray("RESET\r")
                                                 : ("T" + s.toUpper() + "\r").toLatin1());
    }
    QCOMPARE(rig.received(), expected);
    QCOMPARE(module->have_setup_for_tcpip_on, on);
    QCOMPARE(module->have_setup_for_tcpip_off, off);
}

void TestEngineOperations::reset_clears_read_and_write_state_only() {
    // Only RST is answered, with "NO\r", which the expected OK does not match, so the reset fails.
    PtyRig rig(by_prefix({{"RST", "NO\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(command("RST\r", QStringLiteral("OK")));
    // All six flags are set by hand so the test sees which ones the reset clears.
    module->have_setup_for_read_on = module->have_setup_for_read_off = true;
    module->have_setup_for_write_on = module->have_setup_for_write_off = true;
    module->have_setup_for_tcpip_on = module->have_setup_for_tcpip_off = true;
    // A failed reset forgets the set-up all the same.
    const RunResult run = module->run_reset_cmds(rig.device());
    QVERIFY(!run.passed);
    // The raw answer, carriage return included, is kept in the result.
    QCOMPARE(run.results.front().responses.front(), std::optional<QString>("NO\r"));
    QVERIFY(!module->have_setup_for_read_on && !module->have_setup_for_read_off);
    QVERIFY(!module->have_setup_for_write_on && !module->have_setup_for_write_off);
    // The tcpip pair survives a reset.
    QVERIFY(module->have_setup_for_tcpip_on && module->have_setup_for_tcpip_off);
}

// ---------------------------------------------------------------------------------------------------------
// Device variant

void TestEngineOperations::variant_commands_sharing_a_text_are_sent_once() {
    // Each listed command gets the paired answer.
    PtyRig rig(answers({{"ID?\r", "TYPE=B SN=4711\r"}, {"RON\r", "OK\r"}, {"ROFF\r", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // A long response wait, so the answer arrives in time for the patterns to be tried.
    module->set_response_wait_ms_default(1000);
    module->add_setup_read_on_cmd(command("RON\r", QStringLiteral("OK")));
    module->add_setup_read_off_cmd(command("ROFF\r", QStringLiteral("OK")));
    // Three variants share the query text; the last argument is the serial-number pattern whose
    // capture becomes the serial.
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE=A")), "A", "1.0", "SN=(\\d+)");
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE=B")), "B", "2.1", "SN=(\\d+)");
    // "TYPE=B SN=4711" fails A's pattern and matches B's; C's broader "TYPE=" would match as well,
    // but B comes first and wins.
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE=")), "C", "3.0", "SN=(\\d+)");
    LogCapture log(LOG_DEBUG);

    const VariantResult result = module->find_device_variant(rig.device(), false);

    QVERIFY(result.found);
    QVERIFY(result.have_response);
    // The shared query is sent once, between the read set-up and clean-up; with reset false no
    // reset command goes out.
    QCOMPARE(rig.received(), byte_list({"RON\r", "ID?\r", "ROFF\r"}));
    QCOMPARE(module->device_variant, std::optional<QString>("B"));
    QCOMPARE(module->device_dfvn, std::optional<QString>("2.1"));
    QCOMPARE(module->device_sn, QStringLiteral("4711"));
    // Only the winning command records the serial; C's stays unset.
    QCOMPARE(module->device_variant_cmds[1].variant_sn, std::optional<QString>("4711"));
    QVERIFY(!module->device_variant_cmds[2].variant_sn);
    // The flag marking identification in progress is cleared again afterwards.
    QVERIFY(!module->is_running_dev_cmds);
    QVERIFY(log.messages().contains("INFO:found device variant B with dfvn 2.1 and sn 4711"));
    QVERIFY(log.messages().contains("DEBUG:running commands to determine device variant"));

    // One command is derived from the winner: its query text with the serial pattern as expected
    // response, without may_fail and without a variant name.
    std::vector<SimpleCommand>& sn_cmds = module->get_sn_commands();
    QCOMPARE(sn_cmds.size(), std::size_t(1));
    QCOMPARE(sn_cmds.front().cmd, QStringLiteral("ID?\r"));
    QCOMPARE(sn_cmds.front().response, std::optional<QString>("SN=(\\d+)"));
    QVERIFY(!sn_cmds.front().may_fail && !sn_cmds.front().variant_name);
    // The serial-number check before a write runs that command and takes the group from its answer.
    rig.scripted().clear();
    const CommandResults check = module->run_cmds(sn_cmds, rig.device());
    // The answer still holds SN=4711, so the pattern matches and the check passes.
    QCOMPARE(check.front().passed, flags({true}));
    QCOMPARE(rig.received(), byte_list({"ID?\r"}));
}

void TestEngineOperations::variant_without_serial_number() {
    // The answer names variant A but carries no SN=, so the serial pattern finds nothing.
    PtyRig rig(answers({{"ID?\r", "TYPE=A\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE=A")), "A", "1.0", "SN=(\\d+)");
    QVERIFY(module->run_device_variant_cmds(rig.device()));
    // Without a match the serial becomes the literal "invalid_sn", on the module and on the
    // winning command.
    QCOMPARE(module->device_sn, QStringLiteral("invalid_sn"));
    QCOMPARE(module->device_variant_cmds.front().variant_sn, std::optional<QString>("invalid_sn"));
    // The serial-number command is derived all the same.
    QCOMPARE(module->get_sn_commands().size(), std::size_t(1));
}

void TestEngineOperations::find_device_variant_paths_data() {
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QByteArray>("failing"); // the command the device answers with "NO"; "" for none
    QTest::addColumn<QByteArray>("id_answer");
    QTest::addColumn<QList<QByteArray>>("sent");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("debug_line");

    // The full order of an identification with reset: reset, read set-up, query, read clean-up.
    const QList<QByteArray> all = byte_list({"RST\r", "RON\r", "ID?\r", "ROFF\r"});
    QTest::newRow("found") << true << QByteArray() << QByteArray("TYPE=A\r") << all << true << "";
    // Reset false drops only RST.
    QTest::newRow("found without reset")
        << false << QByteArray() << QByteArray("TYPE=A\r") << all.mid(1) << true << "";
    // TYPE=Q matches no pattern; the clean-up still runs and the miss is logged at INFO.
    QTest::newRow("no variant") << true << QByteArray() << QByteArray("TYPE=Q\r") << all << false
                                << "INFO:no device variant found";
    // A failed reset stops at once: nothing after RST is sent.
    QTest::newRow("reset fails") << true << QByteArray("RST\r") << QByteArray("TYPE=A\r") << all.mid(0, 1)
                                 << false << "DEBUG:reset commands failed";
    // A failed set-up stops before the query.
    QTest::newRow("set-up fails") << true << QByteArray("RON\r") << QByteArray("TYPE=A\r") << all.mid(0, 2)
                                  << false << "DEBUG:setup read on commands failed";
    // Everything is sent and A matches, yet the failed clean-up makes the identification fail.
    QTest::newRow("clean-up fails") << true << QByteArray("ROFF\r") << QByteArray("TYPE=A\r") << all << false
                                    << "DEBUG:setup read off commands failed";
}

void TestEngineOperations::find_device_variant_paths() {
    QFETCH(bool, reset);
    QFETCH(QByteArray, failing);
    QFETCH(QByteArray, id_answer);
    QFETCH(QList<QByteArray>, sent);
    QFETCH(bool, found);
    QFETCH(QString, debug_line);
    // The failing command is answered "NO\r", the query gets the row's id_answer and every other
    // command "OK\r".
    PtyRig rig([failing, id_answer](const QByteArray& cmd) -> Reply {
        if (cmd == failing) {
            return {Chunk{0, "NO\r", {}}};
        }
        return {Chunk{0, cmd == "ID?\r" ? id_answer : QByteArray("OK\r"), {}}};
    });
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_reset_cmd(command("RST\r", QStringLiteral("OK")));
    module->add_setup_read_on_cmd(command("RON\r", QStringLiteral("OK")));
    module->add_setup_read_off_cmd(command("ROFF\r", QStringLiteral("OK")));
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE=A")), "A", "1.0", "");
    module->have_response = true; // from an earlier identification: starts again
    LogCapture log(LOG_DEBUG);

    const VariantResult result = module->find_device_variant(rig.device(), reset);

    QCOMPARE(rig.received(), sent);
    QCOMPARE(result.found, found);
    // The device answered something in every row, so have_response is true even when nothing was
    // found.
    QVERIFY(result.have_response);
    // Every identification logs this line first.
    QCOMPARE(log.messages().value(0), QStringLiteral("DEBUG:finding device variant"));
    if (!debug_line.isEmpty()) {
        QVERIFY2(log.messages().contains(debug_line), qPrintable(log.messages().join('\n')));
    }
}

void TestEngineOperations::fourth_silent_answer_after_reset_and_setup() {
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // Commands that expect no answer pass on silence, but count as silent answers.
    module->add_reset_cmd(command("RST\r", QString(QLatin1String(""))));
    module->add_setup_read_on_cmd(command("SU1\r", QString(QLatin1String(""))));
    module->add_setup_read_on_cmd(command("SU2\r", QString(QLatin1String(""))));
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE")), "A", "1.0", "");
    module->add_device_variant_cmd(command("VER?\r", QStringLiteral("TYPE")), "B", "1.0", "");

    // Four silent answers: RST, SU1, SU2 and ID? count one each; the fourth throws, so VER? is
    // never sent and find_device_variant does not return.
    QString error;
    try {
        module->find_device_variant(rig.device(), true);
    } catch (const SerialLinkError& e) {
        error = e.message();
    }
    QCOMPARE(error, QStringLiteral("Communication port timed out"));
    QCOMPARE(rig.received(), byte_list({"RST\r", "SU1\r", "SU2\r", "ID?\r"}));
    // The in-progress flag is cleared even when identification ends in an exception.
    QVERIFY(!module->is_running_dev_cmds);
}

void TestEngineOperations::silent_device_gives_no_response() {
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // RST passes on silence but counts as the first silent answer; ID? is the second and fails.
    module->add_reset_cmd(command("RST\r", QString(QLatin1String(""))));
    module->add_device_variant_cmd(command("ID?\r", QStringLiteral("TYPE")), "A", "1.0", "");
    module->have_response = true; // left from an earlier identification
    LogCapture log(LOG_DEBUG);

    const VariantResult result = module->find_device_variant(rig.device(), true);

    // Told apart from a device that answers something else: the user hears that it did not answer.
    QVERIFY(!result.found);
    // have_response is cleared although it was set beforehand, since nothing answered.
    QVERIFY(!result.have_response);
    // One timeout per silent answer: RST and ID?.
    QCOMPARE(module->timeouts, 2);
    QVERIFY(!module->device_variant);
    // No variant, so no serial-number command is derived.
    QVERIFY(module->get_sn_commands().empty());
    QVERIFY(log.messages().contains("INFO:no device variant found"));
    QCOMPARE(rig.received(), byte_list({"RST\r", "ID?\r"}));
}

// ---------------------------------------------------------------------------------------------------------
// Group reads

void TestEngineOperations::two_group_reads_share_one_setup() {
    PtyRig rig(answers({{"RON\r", "OK\r"}, {"ROFF\r", "OK\r"}, {"A?\r", "7\r"}, {"B?\r", "8\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_setup_read_on_cmd(command("RON\r", QStringLiteral("OK")));
    module->add_setup_read_off_cmd(command("ROFF\r", QStringLiteral("OK")));
    Group& g1 = add_group(*module, "one");
    // The item's expected response matches the trailing carriage return, and the widget gets "7"
    // from the answer "7\r".
    WidgetItem& w1 = add_item(g1, command("A?\r", QStringLiteral("\\r"))).add_widget(widget("A"));
    Group& g2 = add_group(*module, "two");
    WidgetItem& w2 = add_item(g2, command("B?\r", QStringLiteral("\\r"))).add_widget(widget("B"));
    LogCapture log(LOG_DEBUG);

    // The first read sends the set-up; the second finds it still holding and skips it; the
    // clean-up is run by hand once at the end.
    const GroupReadResult r1 = module->run_group_read_cmds(g1, rig.device());
    const GroupReadResult r2 = module->run_group_read_cmds(g2, rig.device());
    QVERIFY(module->run_setup_read_off_cmds(rig.device()).passed);

    QCOMPARE(rig.received(), byte_list({"RON\r", "A?\r", "B?\r", "ROFF\r"}));
    QVERIFY(!r1.fatal && r1.passed && !r2.fatal && r2.passed);
    // One result for the group's single item.
    QCOMPARE(r1.results.size(), std::size_t(1));
    // A read fills both the original and the current value.
    QCOMPARE(*w1.value_original, texts({"7"}));
    QCOMPARE(*w2.value_current, texts({"8"}));
    QVERIFY(log.messages().contains("DEBUG:running commands to read group one"));
    QVERIFY(log.messages().contains("DEBUG:running commands to read group two"));
}

void TestEngineOperations::failed_setup_is_fatal_and_tried_again() {
    int setups = 0;
    // The first set-up is answered BUSY and fails, later ones get OK, and every other command gets
    // "5\r".
    PtyRig rig([&setups](const QByteArray& cmd) -> Reply {
        if (cmd == "RON\r") {
            return {Chunk{0, ++setups == 1 ? QByteArray("BUSY\r") : QByteArray("OK\r"), {}}};
        }
        return {Chunk{0, "5\r", {}}};
    });
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_setup_read_on_cmd(command("RON\r", QStringLiteral("OK")));
    Group& g1 = add_group(*module, "one");
    WidgetItem& w1 = add_item(g1, command("A?\r", QStringLiteral("\\r"))).add_widget(widget("A"));
    Group& g2 = add_group(*module, "two");
    add_item(g2, command("B?\r", QStringLiteral("\\r"))).add_widget(widget("B"));
    LogCapture log(LOG_DEBUG);

    const GroupReadResult r1 = module->run_group_read_cmds(g1, rig.device());
    // A failed set-up makes the read fatal before any item command is sent: no results and an
    // empty widget.
    QVERIFY(r1.fatal);
    QVERIFY(!r1.passed);
    QVERIFY(r1.results.empty());
    QVERIFY(w1.value_original->empty());
    QVERIFY(log.messages().contains("DEBUG:setup read on commands failed"));

    // The failure left no set-up recorded, so the next group's read sends RON again before its own
    // query; A? was never sent.
    const GroupReadResult r2 = module->run_group_read_cmds(g2, rig.device());
    QVERIFY(!r2.fatal && r2.passed);
    QCOMPARE(rig.received(), byte_list({"RON\r", "RON\r", "B?\r"}));
}

void TestEngineOperations::setuptcpip_groups_get_their_own_setup() {
    PtyRig rig(by_prefix({{"", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_setup_read_on_cmd(command("RON\r", QStringLiteral("OK")));
    module->add_setup_write_on_cmd(command("WON\r", QStringLiteral("OK")));
    module->add_setup_tcpip_on_cmd(command("TON\r", QStringLiteral("OK")));
    module->add_setup_tcpip_off_cmd(command("TOFF\r", QStringLiteral("OK")));
    std::vector<Group*> groups;
    for (const QString& name : {QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3")}) {
        // G1 and G2 carry SETUPTCPIP, G3 does not.
        Group& g =
            add_group(*module, name, name == QLatin1String("G3") ? QStringList() : QStringList{"SETUPTCPIP"});
        // {data} takes the widget's value on write; the widget pattern "(OK)" captures "OK" from
        // each read answer, so each write sends "=OK".
        ConfigItem& item = add_item(g, command(name + "?\r", QStringLiteral("OK")),
                                    command(name + "={data}\r", QStringLiteral("OK")));
        item.add_widget(widget("v", QStringLiteral("(OK)")));
        groups.push_back(&g);
    }
    // The read set-up goes out once; each SETUPTCPIP group is wrapped in its own tcpip set-up and
    // clean-up, and G3 gets neither.
    for (Group* g : groups) {
        QVERIFY(module->run_group_read_cmds(*g, rig.device()).passed);
    }
    QCOMPARE(rig.received(),
             byte_list({"RON\r", "TON\r", "G1?\r", "TOFF\r", "TON\r", "G2?\r", "TOFF\r", "G3?\r"}));

    rig.scripted().clear();
    for (Group* g : groups) {
        // true writes every position, changed or not; the write set-up is sent once and the same
        // tcpip wrapping applies.
        const GroupWriteResult write = module->run_group_write_cmds(*g, rig.device(), true);
        QVERIFY(write.passed && write.any_cmds && !write.fatal);
    }
    QCOMPARE(rig.received(),
             byte_list({"WON\r", "TON\r", "G1=OK\r", "TOFF\r", "TON\r", "G2=OK\r", "TOFF\r", "G3=OK\r"}));
}

void TestEngineOperations::attributes_feed_the_store_and_later_widgets() {
    PtyRig rig(answers({{"CAPS?\r", "CAPS=5 SN=X9\r"}, {"MODE?\r", "c\r"}, {"BAD?\r", "??\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    Group& group = add_group(*module, "caps");
    // Attributes take the first capture group of their pattern from the item's answer.
    ConfigItem& caps = add_item(group, command("CAPS?\r", QStringLiteral("CAPS=")));
    caps.add_attribute("caps", QStringLiteral("CAPS=(\\d+)"));
    // device_sn is handled apart: its capture sets module->device_sn and does not enter
    // attribute_store.
    caps.add_attribute("device_sn", QStringLiteral("SN=(\\w+)"));
    ConfigItem& mode = add_item(group, command("MODE?\r", QStringLiteral("\\r")));
    WidgetOptions masked = widget("Mode", std::nullopt, QStringList{"a", "b", "c", "d"});
    // The mask names the attribute caps, read by an earlier item of this group.
    masked.attr_dict.insert("mask", "caps");
    WidgetItem& mode_widget = mode.add_widget(masked);
    // A failed read leaves the attribute unset and the widget without a value.
    ConfigItem& bad = add_item(group, command("BAD?\r", QStringLiteral("GOOD")));
    bad.add_attribute("quality", QStringLiteral("(.*)"));
    WidgetItem& bad_widget = bad.add_widget(widget("Bad"));
    LogCapture log(LOG_DEBUG);

    const GroupReadResult read = module->run_group_read_cmds(group, rig.device());

    QVERIFY(!read.fatal);
    // BAD? fails, so the group read does not pass, but the failure is not fatal and the other
    // items keep their values.
    QVERIFY(!read.passed);
    QCOMPARE(module->attribute_store.value("caps"), QStringLiteral("5"));
    QCOMPARE(module->device_sn, QStringLiteral("X9"));
    QVERIFY(!module->attribute_store.contains("quality"));
    QVERIFY(!module->attribute_store.contains("device_sn"));
    QVERIFY(log.messages().contains("DEBUG:ModuleData: creating attribute:caps with value:5"));
    // The mask value 5 is binary 101, and the range keeps the entries at its set bits, positions 0
    // and 2: a and c.
    QCOMPARE(mode_widget.range, std::optional<QStringList>(QStringList{"a", "c"}));
    QCOMPARE(*mode_widget.value_original, texts({"c"}));
    QCOMPARE(mode_widget.mapped_value, texts({"c"}));
    // The failed item's widget gets one position without a value.
    QCOMPARE(*bad_widget.value_original, ValueList{std::nullopt});
}

void TestEngineOperations::ignore_on_fail_item_is_dropped() {
    PtyRig rig(answers({{"OPT?\r", "ERR\r"}, {"BASE?\r", "1\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    Group& group = add_group(*module, "g");
    // ERR does not match "^V"; IGNOREONFAIL turns that failure into a pass and drops the item's
    // widgets and attributes.
    ConfigItem& optional = add_item(group, command("OPT?\r", QStringLiteral("^V"), {"IGNOREONFAIL"}));
    optional.add_widget(widget("Option"));
    optional.add_attribute("opt");
    ConfigItem& base = add_item(group, command("BASE?\r", QStringLiteral("\\r")));
    WidgetItem& base_widget = base.add_widget(widget("Base"));

    const GroupReadResult read = module->run_group_read_cmds(group, rig.device());

    QVERIFY(read.passed);
    QVERIFY(optional.read_cmd.ignore_cmd);
    QVERIFY(optional.widgets.empty());
    QVERIFY(optional.attributes.empty());
    QCOMPARE(*base_widget.value_original, texts({"1"}));
}

void TestEngineOperations::may_fail_item_keeps_its_answer() {
    // A command let pass by MAYFAIL hands its answer on to its widgets all the same.
    PtyRig rig(answers({{"V?\r", "X5\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(40);
    Group& group = add_group(*module, "g");
    ConfigItem& item = add_item(group, command("V?\r", QStringLiteral("^V"), {"MAYFAIL"}));
    WidgetItem& w = item.add_widget(widget("V"));
    const GroupReadResult read = module->run_group_read_cmds(group, rig.device());
    // MAYFAIL lets the mismatch pass without dropping the item, so the widget gets the raw "X5".
    QVERIFY(read.passed);
    QVERIFY(!item.read_cmd.ignore_cmd);
    QCOMPARE(*w.value_original, texts({"X5"}));
}

void TestEngineOperations::inlined_answer_limit_data() {
    QTest::addColumn<int>("values");
    QTest::addColumn<QStringList>("read_flags");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<bool>("refused");
    // MAX_ARRAY_INDICES values are taken in full.
    QTest::addRow("at the limit") << MAX_ARRAY_INDICES << QStringList() << true << false;
    // One more fails the read and is refused with a warning.
    QTest::addRow("one past the limit") << MAX_ARRAY_INDICES + 1 << QStringList() << false << true;
    // The flags that let a failed command pass let this one pass too; still nothing is built from it.
    QTest::addRow("one past, MAYFAIL") << MAX_ARRAY_INDICES + 1 << QStringList{"MAYFAIL"} << true << true;
    QTest::addRow("one past, IGNOREONFAIL")
        << MAX_ARRAY_INDICES + 1 << QStringList{"IGNOREONFAIL"} << true << true;
}

void TestEngineOperations::inlined_answer_limit() {
    QFETCH(int, values);
    QFETCH(QStringList, read_flags);
    QFETCH(bool, passed);
    QFETCH(bool, refused);
    // A list answer of `values` elements, "0,1,2,...", for an item that declares four inlined positions:
    // with a value pattern the answer decides how many positions it gets.
    QByteArray list;
    // Each value takes at most two bytes, a digit and a comma.
    list.reserve(2 * values);
    // For 12 values this builds "0,1,2,3,4,5,6,7,8,9,0,1": digits repeat modulo 10, with a comma
    // between each pair.
    for (int i = 0; i < values; ++i) {
        if (i > 0) {
            list.append(',');
        }
        list.append(char('0' + i % 10));
    }
    PtyRig rig(answers({{"LIST?\r", "LIST=" + list + "\r"}, {"NEXT?\r", "7\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(5000);
    Group& group = add_group(*module, "g");
    // Read flags come from the row; {"INLINED", "0", "4"} declares the four inlined positions the
    // item starts with.
    ConfigItem& item = add_item(group, command("LIST?\r", QStringLiteral("LIST=.*\\r"), read_flags,
                                               QStringList{"INLINED", "0", "4"}));
    WidgetOptions inlined = widget("Names", QStringLiteral("LIST=(.*)\\r"));
    // The widget copies the item's inlined array setting so it takes its positions from the list
    // answer.
    inlined.read_array_inlined = item.read_array_inlined;
    WidgetItem& names = item.add_widget(inlined);
    item.add_attribute("names", QStringLiteral("LIST=(.*)\\r"));
    WidgetItem& next = add_item(group, command("NEXT?\r", QStringLiteral("\\r"))).add_widget(widget("Next"));
    // Only warnings and above are captured.
    LogCapture log(LOG_WARNING);

    const GroupReadResult read = module->run_group_read_cmds(group, rig.device());

    QCOMPARE(read.passed, passed);
    QCOMPARE(read.results.front().passed, flags({passed}));
    // The answer stays in the result, for the failure report.
    QCOMPARE(read.results.front().responses.front().value_or(QString()).size(), list.size() + 6);
    const QStringList warnings = messages_starting(log, QStringLiteral("WARNING:invalid answer"));
    // Exactly one warning when refused, none otherwise.
    QCOMPARE(warnings.size(), refused ? 1 : 0);
    if (refused) {
        QCOMPARE(warnings.front(),
                 QStringLiteral("WARNING:invalid answer to 'LIST?\\r' for widget 'Names': the answer holds %1 "
                                "values, more than the %2 an array may have; nothing is taken from it")
                     .arg(values)
                     .arg(MAX_ARRAY_INDICES));
        // Nothing of a refused answer reaches the attribute store.
        QVERIFY(!module->attribute_store.contains("names"));
        if (read_flags.contains("IGNOREONFAIL")) {
            // With IGNOREONFAIL the item's widgets are dropped as after any failed read.
            QVERIFY(item.widgets.empty());
        } else {
            // Nothing built from it: the four declared positions, none with a value, as after a failed read.
            QCOMPARE(*names.value_original, ValueList(4));
            QCOMPARE(names.mapped_value, ValueList(4));
        }
    } else {
        // Accepted: one position per value, the last being (values - 1) % 10.
        QCOMPARE(int(names.value_original->size()), values);
        QCOMPARE(names.value_original->back(), std::optional<QString>(QString::number((values - 1) % 10)));
        // The attribute holds the captured list without "LIST=" and "\r", so its length equals the
        // list's.
        QCOMPARE(module->attribute_store.value("names").size(), list.size());
    }
    // The next item is read either way.
    QCOMPARE(*next.value_original, texts({"7"}));
}

void TestEngineOperations::group_read_with_item_filter() {
    PtyRig rig(by_prefix({{"", "1\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    Group& group = add_group(*module, "g");
    add_item(group, command("A?\r", QStringLiteral("\\r"))).add_widget(widget("A"));
    // Only this item carries the filter keyword.
    ConfigItem& cal = add_item(group, command("CAL?\r", QStringLiteral("\\r"), {"ISCALIBRATIONITEM"}));
    WidgetItem& cal_widget = cal.add_widget(widget("Cal"));
    // With an item filter only matching items are read, and the others are removed from the group.
    const GroupReadResult read =
        module->run_group_read_cmds(group, rig.device(), QStringLiteral("ISCALIBRATIONITEM"));
    QVERIFY(read.passed);
    QCOMPARE(read.results.size(), std::size_t(1));
    QCOMPARE(group.config_items.size(), std::size_t(1));
    QCOMPARE(*cal_widget.value_original, texts({"1"}));
    // A? is never sent.
    QCOMPARE(rig.received(), byte_list({"CAL?\r"}));
}

// ---------------------------------------------------------------------------------------------------------
// Group writes

namespace {

// An item read at the indices 1 to 4 and written at the same indices.
struct IndexedItem {
    // All three point into the module, which owns them; they stay valid while it lives.
    Group* group = nullptr;
    ConfigItem* item = nullptr;
    WidgetItem* widget = nullptr;
};

// INDEXED 1 to 4 expands {index} to 1..4: reads R1 to R4 and writes W1={data} to W4={data}; widget
// positions 0..3 match indices 1..4.
IndexedItem indexed_item(ModuleData& module, const QStringList& write_flags = QStringList()) {
    Group& group = add_group(module, "idx");
    const QStringList array{"INDEXED", "1", "4"};
    ConfigItem& item = add_item(group, command("R{index}\r", QStringLiteral("\\r"), {}, array),
                                command("W{index}={data}\r", QStringLiteral("OK"), write_flags, array));
    WidgetItem& w = item.add_widget(widget("Value"));
    return {&group, &item, &w};
}

// R<n> answers the letter n steps from a, so R1 gets "a" and R4 "d", reading only the digit right
// after R; W commands starting with a non-empty failing_write get "ERR\r", other commands "OK\r".
Script indexed_device(const QByteArray& failing_write = QByteArray()) {
    return [failing_write](const QByteArray& cmd) -> Reply {
        if (cmd.startsWith('R')) {
            return {Chunk{0, QByteArray(1, char('a' + cmd.mid(1, 1).toInt() - 1)) + "\r", {}}};
        }
        if (cmd.startsWith('W')) {
            return {
                Chunk{0, cmd.startsWith(failing_write) && !failing_write.isEmpty() ? "ERR\r" : "OK\r", {}}};
        }
        return {Chunk{0, "OK\r", {}}};
    };
}

} // namespace

void TestEngineOperations::write_sends_changed_positions_only() {
    PtyRig rig(indexed_device());
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    // The write set-up goes out before the first write command.
    module->add_setup_write_on_cmd(command("WON\r", QStringLiteral("OK")));
    const IndexedItem x = indexed_item(*module);
    QVERIFY(module->run_group_read_cmds(*x.group, rig.device()).passed);
    QCOMPARE(*x.widget->value_original, texts({"a", "b", "c", "d"}));
    // Positions 0 and 2 become indices 1 and 3, so only W1=x and W3=z are written.
    edit(*x.widget, 0, "x");
    edit(*x.widget, 2, "z");
    // The read's commands are cleared so only the write's remain.
    rig.scripted().clear();
    LogCapture log(LOG_TRACE);

    const GroupWriteResult write = module->run_group_write_cmds(*x.group, rig.device(), false);

    QCOMPARE(rig.received(), byte_list({"WON\r", "W1=x\r", "W3=z\r"}));
    QVERIFY(!write.fatal && write.passed && write.any_cmds);
    // One result for the item, holding both commands it sent.
    QCOMPARE(write.results.size(), std::size_t(1));
    QCOMPARE(write.results.front().cmds,
             (std::vector<std::optional<QString>>{QStringLiteral("W1=x\r"), QStringLiteral("W3=z\r")}));
    // After a passed write the edits become the original values.
    QCOMPARE(*x.widget->value_original, texts({"x", "b", "z", "d"}));
    QVERIFY(log.messages().contains("DEBUG:running commands to write group idx"));
    const int header = log.messages().indexOf("TRACE:write commands:");
    QVERIFY(header >= 0);
    // The trace shows the template, the index range 1 to 4 as (1, 5, 1), and the changed positions
    // with their data.
    QCOMPARE(log.messages().value(header + 1),
             QStringLiteral("TRACE:  SimpleCommand(cmd:'W{index}={data}\\r' response:'OK' array:(1, 5, 1) "
                            "data:[(0, 'x'), (2, 'z')])"));
}

void TestEngineOperations::failed_write_keeps_the_edits() {
    // Writes starting with W3= are answered ERR.
    PtyRig rig(indexed_device("W3="));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    const IndexedItem x = indexed_item(*module);
    QVERIFY(module->run_group_read_cmds(*x.group, rig.device()).passed);
    edit(*x.widget, 0, "x");
    edit(*x.widget, 2, "z");

    const GroupWriteResult write = module->run_group_write_cmds(*x.group, rig.device(), false);

    QVERIFY(!write.fatal);
    QVERIFY(!write.passed);
    // W1 passed and W3 failed.
    QCOMPARE(write.results.front().passed, flags({true, false}));
    // Not every position reached the device: the edits stay pending, so the next write sends them again.
    QCOMPARE(*x.widget->value_original, texts({"a", "b", "c", "d"}));
    // W1 was accepted by the device, yet its edit is not taken as original either, and the write
    // command's write_callbacks are left empty.
    QVERIFY(x.item->_write_cmd->write_callbacks.empty());
    rig.scripted().set_script(indexed_device());
    rig.scripted().clear();
    // Both edits go out again, W1 included, though the device had already accepted it.
    QVERIFY(module->run_group_write_cmds(*x.group, rig.device(), false).passed);
    QCOMPARE(rig.received(), byte_list({"W1=x\r", "W3=z\r"}));
    QCOMPARE(*x.widget->value_original, texts({"x", "b", "z", "d"}));
}

void TestEngineOperations::write_all_and_nothing_to_write() {
    PtyRig rig(indexed_device());
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    const IndexedItem x = indexed_item(*module);
    Group& other = add_group(*module, "ro");
    add_item(other, command("RO?\r", QStringLiteral("\\r"))).add_widget(widget("ro"));
    QVERIFY(module->run_group_read_cmds(*x.group, rig.device()).passed);
    QVERIFY(module->run_group_read_cmds(other, rig.device()).passed);
    rig.scripted().clear();
    LogCapture log(LOG_TRACE);

    // Nothing was edited, so no command runs; the result still has one entry, whose first command
    // is empty.
    const GroupWriteResult nothing = module->run_group_write_cmds(*x.group, rig.device(), false);
    QVERIFY(!nothing.any_cmds && nothing.passed && !nothing.fatal);
    QCOMPARE(nothing.results.size(), std::size_t(1));
    QCOMPARE(nothing.results.front().cmds.front(), std::optional<QString>());
    QVERIFY(log.messages().contains("TRACE:  None"));
    QVERIFY(log.messages().contains("TRACE:no commands to run"));

    // Write-all sends every index with the values read, a to d.
    const GroupWriteResult everything = module->run_group_write_cmds(*x.group, rig.device(), true);
    QVERIFY(everything.any_cmds && everything.passed);
    // A read-only item has nothing to write even when everything is written.
    QVERIFY(!module->run_group_write_cmds(other, rig.device(), true).any_cmds);
    QCOMPARE(rig.received(), byte_list({"W1=a\r", "W2=b\r", "W3=c\r", "W4=d\r"}));
}

void TestEngineOperations::write_setup_ends_without_store_when_nothing_written_data() {
    // Steps: "on" (write set-up), "write" (the group with its edit), "same" (the group, nothing changed),
    // "command" (a single command under the write set-up, as a tool or serial-number read sends it),
    // "finish" (the end of a session that used the write set-up).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<QByteArray>>("sent");
    // Nothing written in the session: the read clean-up ends it instead of STORE and WOFF.
    QTest::newRow("nothing written") << QStringList{"on", "finish"} << byte_list({"WON\r", "ROFF\r"});
    QTest::newRow("nothing changed")
        << QStringList{"on", "same", "finish"} << byte_list({"WON\r", "ROFF\r"});
    // A single command under the write set-up does not count as written.
    QTest::newRow("a single command") << QStringList{"on", "command", "finish"}
                                      << byte_list({"WON\r", "SN?\r", "ROFF\r"});
    // A write makes the finish send the write clean-up, STORE then WOFF.
    QTest::newRow("written") << QStringList{"on", "write", "finish"}
                             << byte_list({"WON\r", "W1=b\r", "STORE\r", "WOFF\r"});
    // A new set-up starts from nothing written.
    QTest::newRow("written, then a session without")
        << QStringList{"on", "write", "finish", "on", "command", "finish"}
        << byte_list({"WON\r", "W1=b\r", "STORE\r", "WOFF\r", "WON\r", "SN?\r", "ROFF\r"});
    // No set-up, nothing to finish: nothing is sent.
    QTest::newRow("without a set-up") << QStringList{"finish"} << QList<QByteArray>();
}

void TestEngineOperations::write_setup_ends_without_store_when_nothing_written() {
    QFETCH(QStringList, steps);
    QFETCH(QList<QByteArray>, sent);
    // V1 answers "a", serial-number queries "SN=1", everything else OK; the empty prefix stands
    // last to catch the rest.
    PtyRig rig(by_prefix({{"V1", "a\r"}, {"SN", "SN=1\r"}, {"", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    module->add_setup_write_on_cmd(command("WON\r", QStringLiteral("OK")));
    // The write clean-up is two commands, sent in this order.
    module->add_setup_write_off_cmd(command("STORE\r", QStringLiteral("OK")));
    module->add_setup_write_off_cmd(command("WOFF\r", QStringLiteral("OK")));
    module->add_setup_read_off_cmd(command("ROFF\r", QStringLiteral("OK")));
    Group& group = add_group(*module, "g");
    ConfigItem& item = add_item(group, command("V1\r", QStringLiteral("\\r")),
                                command("W1={data}\r", QStringLiteral("OK")));
    WidgetItem& value = item.add_widget(widget("Value"));
    // The read gives the widget "a", so editing it to "b" is a change.
    QVERIFY(module->run_group_read_cmds(group, rig.device()).passed);
    SimpleCommand sn(command("SN?\r", QStringLiteral("SN=")));
    // Only commands sent after this point are compared.
    rig.scripted().clear();

    for (const QString& step : steps) {
        if (step == QLatin1String("on")) {
            QVERIFY(module->run_setup_write_on_cmds(rig.device()).passed);
        } else if (step == QLatin1String("write")) {
            edit(value, 0, QStringLiteral("b"));
            QVERIFY(module->run_group_write_cmds(group, rig.device(), false).any_cmds);
        } else if (step == QLatin1String("same")) {
            QVERIFY(!module->run_group_write_cmds(group, rig.device(), false).any_cmds);
        } else if (step == QLatin1String("command")) {
            QVERIFY(all_passed(module->run_cmds(std::vector<SimpleCommand*>{&sn}, rig.device())));
        } else {
            // finish_write_setup picks the clean-up by whether a group wrote since the set-up.
            QVERIFY(module->finish_write_setup(rig.device()).passed);
            // The write pair ends as after its clean-up, whichever commands ended it.
            QVERIFY(!module->have_setup_for_write_on);
            // have_setup_for_write_off ends true only in rows that began with a set-up; the row
            // with the finish alone leaves it false.
            QCOMPARE(module->have_setup_for_write_off, steps.first() == QLatin1String("on"));
        }
    }
    QCOMPARE(rig.received(), sent);
}

void TestEngineOperations::write_skipped_on_link_keeps_the_edits() {
    PtyRig rig(indexed_device());
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    // The write command carries NOTONSERIAL and the rig is a serial link.
    const IndexedItem x = indexed_item(*module, {"NOTONSERIAL"});
    QVERIFY(module->run_group_read_cmds(*x.group, rig.device()).passed);
    edit(*x.widget, 1, "y");
    rig.scripted().clear();
    const GroupWriteResult write = module->run_group_write_cmds(*x.group, rig.device(), false);
    // The skipped command counts as run and passed, with no response.
    QVERIFY(write.passed && write.any_cmds);
    QCOMPARE(write.results.front().responses.front(), std::optional<QString>());
    // Nothing reached the device.
    QCOMPARE(rig.received(), QList<QByteArray>());
    // Nothing reached the device, so the page still shows the edit as pending.
    QCOMPARE(*x.widget->value_original, texts({"a", "b", "c", "d"}));
}

void TestEngineOperations::write_position_outside_the_range() {
    PtyRig rig(indexed_device());
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    const IndexedItem x = indexed_item(*module);
    // Position 4 lies past positions 0..3, the only ones indices 1 to 4 give.
    x.item->_write_cmd->set_data(WriteData{{0, "x"}, {4, "q"}});
    // run_cmds throws ModuleConfigError before sending anything, so the valid position 0 is not
    // written either.
    QVERIFY_EXCEPTION_THROWN(module->run_cmds({&*x.item->_write_cmd}, rig.device()), ModuleConfigError);
    QCOMPARE(rig.received(), QList<QByteArray>());
}

// ---------------------------------------------------------------------------------------------------------
// Visibility

void TestEngineOperations::visibility_data() {
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QString>("link"); // none (data from a file), serial or tcpip
    QTest::addColumn<bool>("at_home");
    QTest::addColumn<QString>("filter"); // "" for none
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("show");
    QTest::addColumn<bool>("write");

    const QStringList none;
    // A group without keywords is read, shown and written.
    QTest::newRow("plain, serial") << none << "serial" << false << "" << true << true << true;
    // NOTONSERIAL blocks the group on a serial link even at home.
    QTest::newRow("NOTONSERIAL, serial")
        << QStringList{"NOTONSERIAL"} << "serial" << true << "" << false << false << false;
    // Without a device, as for data from a file, the link rules do not apply.
    QTest::newRow("NOTONSERIAL, file")
        << QStringList{"NOTONSERIAL"} << "none" << false << "" << true << true << true;
    QTest::newRow("NOTONSERIAL, tcpip")
        << QStringList{"NOTONSERIAL"} << "tcpip" << false << "" << true << true << true;
    QTest::newRow("ONLYONTCPIP, serial")
        << QStringList{"ONLYONTCPIP"} << "serial" << false << "" << false << false << false;
    QTest::newRow("ONLYONTCPIP, tcpip")
        << QStringList{"ONLYONTCPIP"} << "tcpip" << false << "" << true << true << true;
    QTest::newRow("NOTONTCPIP, tcpip")
        << QStringList{"NOTONTCPIP"} << "tcpip" << false << "" << false << false << false;
    QTest::newRow("ONLYONSERIAL, tcpip")
        << QStringList{"ONLYONSERIAL"} << "tcpip" << false << "" << false << false << false;
    QTest::newRow("ONLYONSERIAL, serial")
        << QStringList{"ONLYONSERIAL"} << "serial" << false << "" << true << true << true;
    // ONLYATHOME away from home: still read, but neither shown nor written.
    QTest::newRow("ONLYATHOME, away")
        << QStringList{"ONLYATHOME"} << "serial" << false << "" << true << false << false;
    QTest::newRow("ONLYATHOME, at home")
        << QStringList{"ONLYATHOME"} << "serial" << true << "" << true << true << true;
    // Without a device the at-home rule still applies.
    QTest::newRow("ONLYATHOME, file, away")
        << QStringList{"ONLYATHOME"} << "none" << false << "" << true << false << false;
    // A group filter stops groups without its keyword from being read or written, but they stay
    // shown.
    QTest::newRow("calibration filter, plain group")
        << none << "serial" << true << "ISCALIBRATIONGROUP" << false << true << false;
    // The filter "X,ISCALIBRATIONGROUP" matches a group carrying ISCALIBRATIONGROUP.
    QTest::newRow("calibration filter, calibration group")
        << QStringList{"ISCALIBRATIONGROUP"} << "serial" << false << "X,ISCALIBRATIONGROUP" << true << true
        << true;
    // A matching filter allows reading and writing away from home despite ONLYATHOME; showing
    // still follows ONLYATHOME.
    QTest::newRow("calibration filter decides over ONLYATHOME")
        << QStringList{"ISCALIBRATIONGROUP", "ONLYATHOME"} << "serial" << false << "ISCALIBRATIONGROUP"
        << true << false << true;
    // An item keyword as filter leaves this plain group read and written.
    QTest::newRow("filter without the keyword")
        << none << "serial" << false << "ISCALIBRATIONITEM" << true << true << true;
    // The link rule is checked first: NOTONTCPIP over TCP blocks the group even with a matching
    // filter at home.
    QTest::newRow("link rule before the filter") << QStringList{"ISCALIBRATIONGROUP", "NOTONTCPIP"} << "tcpip"
                                                 << true << "ISCALIBRATIONGROUP" << false << false << false;
}

void TestEngineOperations::visibility() {
    QFETCH(QStringList, keywords);
    QFETCH(QString, link);
    QFETCH(bool, at_home);
    QFETCH(QString, filter);
    QFETCH(bool, read);
    QFETCH(bool, show);
    QFETCH(bool, write);
    // Without a link the device stays nullptr, the case of data from a file.
    const Device* device = nullptr;
    if (link == QLatin1String("serial")) {
        device = &serial_rig_->device();
    } else if (link == QLatin1String("tcpip")) {
        device = &tcp_rig_->device();
    }
    // Only the keywords matter for these rules.
    const Group group("g", QStringLiteral("G"), "section_g", keywords);
    const std::optional<QString> group_filter =
        filter.isEmpty() ? std::nullopt : std::optional<QString>(filter);

    QCOMPARE(ModuleData::should_read(group, device, at_home, group_filter), read);
    // Showing takes no filter.
    QCOMPARE(ModuleData::should_show_group(group, device, at_home), show);
    QCOMPARE(ModuleData::should_write(group, device, at_home, group_filter), write);
}

void TestEngineOperations::visibility_traces() {
    LogCapture log(LOG_TRACE);
    // Groups and menus are traced by their label, the second argument, not by their name.
    const Group serial_only("s", QStringLiteral("Serial tab"), "s", {"ONLYONSERIAL"});
    const Group no_serial("n", QStringLiteral("Net tab"), "n", {"NOTONSERIAL"});
    const Group home("h", QStringLiteral("Factory"), "h", {"ONLYATHOME"});
    const Menu home_menu("m", QStringLiteral("Tools"), "m", {"ONLYATHOME"});
    const Menu menu("p", QStringLiteral("Public"), "p");

    QVERIFY(!ModuleData::should_read(serial_only, &tcp_rig_->device()));
    // Showing checks the read rule first, so a group that may not be read logs both lines.
    QVERIFY(!ModuleData::should_show_group(no_serial, &serial_rig_->device()));
    QVERIFY(!ModuleData::should_write(home, &serial_rig_->device(), false));
    QVERIFY(!ModuleData::should_show_group(home, nullptr, false));
    // Menus follow ONLYATHOME: hidden away from home, shown at home.
    QVERIFY(!ModuleData::should_show_menu(home_menu, false));
    QVERIFY(ModuleData::should_show_menu(home_menu, true));
    QVERIFY(ModuleData::should_show_menu(menu, false));

    // Only refusals log; the three accepting calls add no line.
    QCOMPARE(
        messages_starting(log, "TRACE:["),
        (QStringList{"TRACE:[01] skipping group 'Serial tab'", "TRACE:[00] skipping group 'Net tab'",
                     "TRACE:[00] skip showing group 'Net tab'", "TRACE:[00] skip writing group 'Factory'",
                     "TRACE:[01] skip showing group 'Factory'", "TRACE:[01] skip showing menu 'Tools'"}));
}

QTEST_GUILESS_MAIN(TestEngineOperations)
#include "tst_engine_operations.moc"
