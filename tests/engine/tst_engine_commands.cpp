// The command engine's core over a real pseudo-terminal (and a loopback TCP connection): command templates,
// command lists and their results, waiting for answers by polling, the silent-answer count, the keyword
// flags of failing commands, skips over link kinds, re-used answers and the keep-alive hook.
#include "app/errors.h"
#include "model/module_data.h"
#include "engine_model.h"
#include "engine_rig.h"
#include "support/test_support.h"

#include <QtTest>

#include <atomic>

using namespace mirelo;
using namespace mirelo::test;

// QTest data columns and QFETCH need the metatype of std::optional<QString>, which fill_cmd_data
// uses for its data column.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs f and gives the message of an Error it throws, or "<no error>" if it returns. Exceptions of
// any other type pass out unchanged.
template <typename Error, typename F> QString error_text(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Counts the calls of a module's keep-alive hook while it lives.
class PollCounter {
public:
    // Installs a hook through KeepAliveScope that counts its calls. The tests read each call as
    // one poll for an answer. Because scope_ is declared after count_, it is destroyed first, so
    // the module's previous hook is back before the counter goes away.
    explicit PollCounter(ModuleData& module) : scope_(module, [this] { ++count_; }) {}
    int count() const { return count_; }

private:
    int count_ = 0;
    KeepAliveScope scope_;
};

// The messages of `lines` that begin with `prefix`.
QStringList starting_with(const QStringList& lines, const QString& prefix) {
    QStringList out;
    for (const QString& line : lines) {
        if (line.startsWith(prefix)) {
            out << line;
        }
    }
    return out;
}

} // namespace

class TestEngineCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The standard levels must be registered before any LogCapture filters messages by level.
    void initTestCase() { LogFacility::instance().register_standard_levels(); }
    void fill_cmd_data();
    void fill_cmd();
    void indexed_read_gives_one_element_per_index();
    void extreme_indices_are_sent_exactly();
    void absent_entries_pass_without_sending();
    void template_errors_pass_out_before_sending();
    void split_answer_is_matched_on_everything_received();
    void empty_expected_answer_passes_at_first_silent_poll();
    void empty_expected_answer_fails_when_device_talks();
    void polls_per_wait_data();
    void polls_per_wait();
    void answer_bytes_are_latin1();
    void silent_answers_data();
    void silent_answers();
    void failing_flags_data();
    void failing_flags();
    void link_kind_skips_data();
    void link_kind_skips();
    void duplicate_commands_reuse_the_answer();
    void keep_alive_hook_ends_a_long_wait();
    void keep_alive_scope_restores_the_hook();
};

// Templates name only {index} and {data} and take format specs. For example, {index:04X} with 171
// gives "00AB", {index:=+5} with 3 puts the sign first and pads after it, and {{ and }} stand for
// single braces. Any other field name, including positional and numbered fields, throws KeyError,
// and a malformed template or a spec that does not fit the value's type throws ValueError.
void TestEngineCommands::fill_cmd_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("index");
    QTest::addColumn<std::optional<QString>>("data");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error"); // "", "KeyError" or "ValueError"

    // The data argument is absent, as it is for a read.
    const std::optional<QString> none;
    const auto text = [](const char* t) {
        return std::optional<QString>(QString::fromUtf8(t));
    };
    QTest::newRow("plain index") << "AT+CH{index}\r" << 7 << none << "AT+CH7\r"
                                 << "";
    QTest::newRow("index and data") << "S{index}={data}\r" << 3 << text("on,5") << "S3=on,5\r"
                                    << "";
    QTest::newRow("zero padded") << "{index:03}" << 7 << none << "007"
                                 << "";
    QTest::newRow("zero padded d") << "{index:03d}" << 42 << none << "042"
                                   << "";
    QTest::newRow("hex lower") << "{index:x}" << 255 << none << "ff"
                               << "";
    QTest::newRow("hex upper padded") << "{index:04X}" << 171 << none << "00AB"
                                      << "";
    QTest::newRow("hex alternate") << "{index:#06x}" << 10 << none << "0x000a"
                                   << "";
    QTest::newRow("width right") << "[{index:>4}]" << 12 << none << "[  12]"
                                 << "";
    QTest::newRow("width left") << "[{index:<4}]" << 12 << none << "[12  ]"
                                << "";
    QTest::newRow("centre fill") << "[{index:*^6}]" << 12 << none << "[**12**]"
                                 << "";
    QTest::newRow("sign padding") << "[{index:=+5}]" << 3 << none << "[+   3]"
                                  << "";
    QTest::newRow("negative zero padded") << "{index:04}" << -5 << none << "-005"
                                          << "";
    QTest::newRow("data right fill") << "[{data:_>6}]" << 0 << text("ab") << "[____ab]"
                                     << "";
    QTest::newRow("data default left") << "[{data:5}]" << 0 << text("ab") << "[ab   ]"
                                       << "";
    QTest::newRow("data precision") << "{data:.3}" << 0 << text("abcdef") << "abc"
                                    << "";
    QTest::newRow("braces") << "{{{index}}}" << 4 << none << "{4}"
                            << "";
    QTest::newRow("escaped field") << "{{index}}" << 4 << none << "{index}"
                                   << "";
    // An absent data value fills its field with nothing rather than failing.
    QTest::newRow("data in a read") << "W{index}={data}\r" << 1 << none << "W1=\r"
                                    << "";
    QTest::newRow("empty template") << "" << 0 << none << ""
                                    << "";
    QTest::newRow("unknown field") << "AT{idx}\r" << 0 << none << ""
                                   << "KeyError";
    QTest::newRow("positional field") << "AT{}\r" << 0 << none << ""
                                      << "KeyError";
    QTest::newRow("numbered field") << "AT{0}\r" << 0 << none << ""
                                    << "KeyError";
    QTest::newRow("attribute of a field") << "AT{index.real}\r" << 0 << none << ""
                                          << "KeyError";
    QTest::newRow("unclosed field") << "AT{index\r" << 0 << none << ""
                                    << "ValueError";
    QTest::newRow("lone closing brace") << "AT}\r" << 0 << none << ""
                                        << "ValueError";
    QTest::newRow("text spec on a number") << "{index:s}" << 0 << none << ""
                                           << "ValueError";
    QTest::newRow("number spec on a text") << "{data:d}" << 0 << text("x") << ""
                                           << "ValueError";
}

void TestEngineCommands::fill_cmd() {
    QFETCH(QString, pattern);
    QFETCH(int, index);
    QFETCH(std::optional<QString>, data);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    // An empty error column means the filled text is expected. Otherwise the call must throw the
    // named error.
    if (error.isEmpty()) {
        QCOMPARE(ModuleData::fill_cmd(pattern, index, data), expected);
    } else if (error == QLatin1String("KeyError")) {
        QVERIFY_EXCEPTION_THROWN(ModuleData::fill_cmd(pattern, index, data), KeyError);
    } else {
        QVERIFY_EXCEPTION_THROWN(ModuleData::fill_cmd(pattern, index, data), ValueError);
    }
}

void TestEngineCommands::indexed_read_gives_one_element_per_index() {
    // R02 is answered "ERR", which does not match the expected regex, so only the middle element
    // fails.
    PtyRig rig(answers({{"R01\r", "V=a\r"}, {"R03\r", "V=c\r"}, {"R02\r", "ERR\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // INDEXED with 1 and 3 runs indices 1 to 3 inclusive with a step of 1, giving R01, R02 and
    // R03.
    module->add_reset_cmd(
        command("R{index:02d}\r", QStringLiteral("V=\\w"), {}, QStringList{"INDEXED", "1", "3"}));

    const CommandResults results = module->run_cmds(module->reset_cmds, rig.device());

    QCOMPARE(rig.received(), byte_list({"R01\r", "R02\r", "R03\r"}));
    QCOMPARE(results.size(), std::size_t(1));
    const CommandResult& r = results.front();
    // Results are kept per index, in the order the indices were sent.
    QCOMPARE(r.passed, flags({true, false, true}));
    QCOMPARE(r.responses[0], std::optional<QString>("V=a\r"));
    QCOMPARE(r.responses[1], std::optional<QString>("ERR\r"));
    QCOMPARE(r.responses[2], std::optional<QString>("V=c\r"));
    QCOMPARE(r.cmds[0], std::optional<QString>("R01\r"));
    QCOMPARE(r.cmds[2], std::optional<QString>("R03\r"));
    QVERIFY(!all_passed(results));
    // previous_cmd and previous_response hold the last element sent, not the whole list.
    QCOMPARE(module->previous_cmd, std::optional<QString>("R03\r"));
    QCOMPARE(module->previous_response, std::optional<QString>("V=c\r"));
    // Every element got an answer, so the silent-answer count stays at zero.
    QCOMPARE(module->timeouts, 0);
    QVERIFY(module->have_response);
}

// Indices at both ends of the whole numbers, and a write to the last position: no index arithmetic may
// overflow on the way (the sanitizers of the test build stop at any).
void TestEngineCommands::extreme_indices_are_sent_exactly() {
    PtyRig rig(answers({{"R-2147483648\r", "OK\r"}, {"R-1\r", "OK\r"}, {"R2147483646\r", "OK\r"},
                        {"W2147483646=x\r", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // After INDEXED come start, stop and step. From -2147483648 with a step of 2147483647, the
    // indices are -2147483648, -1 and 2147483646. The next step would pass the stop of 2147483646,
    // and computing it would overflow.
    const QStringList array{"INDEXED", "-2147483648", "2147483646", "2147483647"};
    module->add_reset_cmd(command("R{index}\r", QStringLiteral("OK"), {}, array));
    SimpleCommand& write = module->add_reset_cmd(command("W{index}={data}\r", QStringLiteral("OK"), {}, array));
    // Data is set only for position 2, the third index (2147483646), so the write command goes out
    // for that index alone.
    write.set_data(WriteData{{2, QStringLiteral("x")}});

    const CommandResults results = module->run_cmds(module->reset_cmds, rig.device());

    QCOMPARE(rig.received(), byte_list({"R-2147483648\r", "R-1\r", "R2147483646\r", "W2147483646=x\r"}));
    QVERIFY(all_passed(results));
}

void TestEngineCommands::absent_entries_pass_without_sending() {
    PtyRig rig(answers({{"A\r", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(command("A\r", QStringLiteral("OK")));
    // A command that awaits no answer is sent, passes and leaves its answer absent.
    module->add_reset_cmd(command("B\r", std::nullopt));
    LogCapture log(LOG_TRACE);

    // A null entry in the list is neither sent nor failed. Its result passes with both the answer
    // and the command text absent.
    const CommandResults results =
        module->run_cmds({nullptr, &module->reset_cmds[0], nullptr, &module->reset_cmds[1]}, rig.device());

    QCOMPARE(rig.received(), byte_list({"A\r", "B\r"}));
    QCOMPARE(results.size(), std::size_t(4));
    for (const std::size_t absent : {std::size_t(0), std::size_t(2)}) {
        QCOMPARE(results[absent].passed, flags({true}));
        QCOMPARE(results[absent].responses.front(), std::optional<QString>());
        QCOMPARE(results[absent].cmds.front(), std::optional<QString>());
    }
    // The command that awaits nothing passes with its answer absent, but its command text is
    // recorded, as the trace line shows.
    QCOMPARE(results[3].passed, flags({true}));
    QCOMPARE(results[3].responses.front(), std::optional<QString>());
    QVERIFY(all_passed(results));
    // The trace prints each result as its pass flags, answers and commands, with None for an
    // absent entry.
    QVERIFY(log.messages().contains(
        "TRACE:run_cmds results [([True], [None], [None]), ([True], ['OK\\r'], ['A\\r']), ([True], [None], "
        "[None]), ([True], [None], ['B\\r'])]"));
}

// An unknown template field throws while the command text is being filled, so nothing reaches the
// device.
void TestEngineCommands::template_errors_pass_out_before_sending() {
    PtyRig rig(answers({{"A\r", "OK\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(command("AT{channel}\r", QStringLiteral("OK")));
    QCOMPARE(error_text<KeyError>([&] { module->run_reset_cmds(rig.device()); }),
             QStringLiteral("'channel'"));
    QCOMPARE(rig.received(), QList<QByteArray>());
}

void TestEngineCommands::split_answer_is_matched_on_everything_received() {
    // The device sends "O"; only once the engine has reported a poll that found that one character does
    // it send "K\r", 20 ms later. The match must come from the two parts together.
    std::atomic<bool> saw_first_part{false};
    // The sink sets the flag that releases the second chunk once the engine has logged a poll that
    // found one byte.
    const int sink = LogFacility::instance().add_sink([&saw_first_part](const QString& line) {
        if (line.endsWith(QLatin1String(":TRACE:sleep 8 found 1"))) {
            saw_first_part = true;
        }
    });
    PtyRig rig([&saw_first_part](const QByteArray& cmd) -> Reply {
        if (cmd != "ID\r") {
            return {};
        }
        return {Chunk{0, "O", {}}, Chunk{20, "K\r", [&saw_first_part] {
                                             return saw_first_part.load();
                                         }}};
    });
    QVERIFY(rig.ok());
    LogCapture log(LOG_TRACE);
    auto module = short_wait_module();
    module->add_device_variant_cmd(
        command("ID\r", QStringLiteral("OK\\r"), {}, std::nullopt, QVariant(), 2000), "A", "1", "");
    module->is_running_dev_cmds = true; // the poll traces

    const CommandResults results = module->run_cmds(module->device_variant_cmds, rig.device());
    // The sink refers to the local flag, so it is removed before anything more is logged after the
    // run.
    LogFacility::instance().remove_sink(sink);

    QCOMPARE(results.front().passed, flags({true}));
    QCOMPARE(results.front().responses.front(), std::optional<QString>("OK\r"));
    const QStringList lines = log.messages();
    const int first_part = lines.indexOf("TRACE:sleep 8 found 1");
    const int matched = lines.indexOf("DEBUG:got matching response");
    // The whole log is printed if the order is wrong.
    QVERIFY2(first_part >= 0 && matched > first_part, qPrintable(lines.join('\n')));
    // Between the two parts the engine kept polling and found nothing; the poll that brought the rest
    // matched at once.
    const QStringList between =
        starting_with(lines.mid(first_part + 1, matched - first_part - 1), "TRACE:sleep");
    QVERIFY(!between.isEmpty());
    for (const QString& line : between) {
        QCOMPARE(line, QStringLiteral("TRACE:sleep 8 found 0"));
    }
    QVERIFY(starting_with(lines, "DEBUG:no matching response").isEmpty());
}

// An empty expected answer passes at the first poll that finds nothing, so the hook runs once
// instead of for the whole wait.
void TestEngineCommands::empty_expected_answer_passes_at_first_silent_poll() {
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(command("RST\r", QString(QLatin1String(""))));
    PollCounter polls(*module);
    LogCapture log(LOG_DEBUG);

    const RunResult run = module->run_reset_cmds(rig.device());

    QVERIFY(run.passed);
    QCOMPARE(run.results.front().responses.front(), std::optional<QString>(QString()));
    QCOMPARE(polls.count(), 1);
    // The pass is logged as a matching response even though nothing was received.
    QVERIFY(log.messages().contains("DEBUG:got matching response"));
    // Nothing came back: that counts as a silent answer all the same.
    QCOMPARE(module->timeouts, 1);
    QVERIFY(!module->have_response);
    QCOMPARE(rig.received(), byte_list({"RST\r"}));
}

void TestEngineCommands::empty_expected_answer_fails_when_device_talks() {
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // Unprompted output from the device. The wait that follows makes sure all five bytes are
    // already buffered on the engine's side before the command runs.
    QVERIFY(rig.scripted().send("BOOT\r"));
    QElapsedTimer timer;
    timer.start();
    while (rig.serial().bytes_pending() < 5 && timer.elapsed() < 10000) {
        QThread::msleep(1);
    }
    LogCapture log(LOG_DEBUG);

    // An empty expected answer over 200 ms fails because the buffered text counts as an answer.
    // That text is returned and kept as previous_response.
    const auto [passed, answer] = module->run_cmd(QString(QLatin1String("")), 200, rig.device());

    QVERIFY(!passed);
    QCOMPARE(answer, QStringLiteral("BOOT\r"));
    QVERIFY2(log.messages().contains("WARNING:got a response ('BOOT\\r') when expecting none"),
             qPrintable(log.messages().join('\n')));
    QVERIFY(!log.messages().contains("DEBUG:got matching response"));
    QCOMPARE(module->previous_response, std::optional<QString>("BOOT\r"));
}

// Polls run every 8 ms, rounded up to cover the whole wait. For example, 9 ms takes 2 polls, 20 ms
// takes 3 and 200 ms takes 25, while a wait of 0 takes no poll at all.
void TestEngineCommands::polls_per_wait_data() {
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<int>("polls");
    QTest::newRow("no wait") << 0 << 0;
    QTest::newRow("1 ms") << 1 << 1;
    QTest::newRow("one interval") << 8 << 1;
    QTest::newRow("just over one") << 9 << 2;
    QTest::newRow("20 ms") << 20 << 3;
    QTest::newRow("default 200 ms") << 200 << 25;
}

void TestEngineCommands::polls_per_wait() {
    QFETCH(int, wait_ms);
    QFETCH(int, polls);
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    PollCounter counter(*module);
    LogCapture log(LOG_DEBUG);

    // The device stays silent, so the command always fails with an empty answer and a single "no
    // matching response" line.
    const auto [passed, answer] = module->run_cmd(QStringLiteral("OK"), wait_ms, rig.device());

    QVERIFY(!passed);
    QCOMPARE(answer, QString());
    QCOMPARE(counter.count(), polls);
    QCOMPARE(starting_with(log.messages(), "DEBUG:no matching response"),
             QStringList{"DEBUG:no matching response ('') for regex 'OK'"});
}

void TestEngineCommands::answer_bytes_are_latin1() {
    // Each byte of the answer becomes one character of the same code, so 0xe9 and 0xff come back
    // as U+00E9 and U+00FF.
    PtyRig rig(answers({{"N\r", QByteArray("caf\xe9 \xff\r")}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(
        command("N\r", QStringLiteral("caf\\x{e9} \\x{ff}\\r"), {}, std::nullopt, QVariant(), 1000));
    const RunResult run = module->run_reset_cmds(rig.device());
    QVERIFY(run.passed);
    const QString expected =
        QStringLiteral("caf") + QChar(0xe9) + QLatin1Char(' ') + QChar(0xff) + QLatin1Char('\r');
    QCOMPARE(run.results.front().responses.front(), std::optional<QString>(expected));
}

void TestEngineCommands::silent_answers_data() {
    // One letter per command: a answered, s silent, e expects no answer and gets none, n awaits nothing.
    // "|" starts a new command list: the count runs across lists.
    QTest::addColumn<QString>("plan");
    QTest::addColumn<int>("sent_before_error"); // -1: no error
    // The fourth silent answer in a row throws SerialLinkError after four commands have been sent,
    // and no later command goes out.
    QTest::newRow("four silent") << "ssss" << 4;
    QTest::newRow("four silent, more waiting") << "ssssss" << 4;
    QTest::newRow("an answer resets the count") << "sssasss" << -1;
    // The answer to the fourth command resets the count, so the error comes with the fourth silent
    // command after it, the eighth sent.
    QTest::newRow("reset then four") << "sssassss" << 8;
    QTest::newRow("no answer wanted counts") << "eees" << 4;
    // The command that awaits nothing neither counts nor resets the count, so the fourth silent
    // answer is the fifth command sent.
    QTest::newRow("answer not awaited does not count") << "sssns" << 5;
    QTest::newRow("across lists") << "ss|s|s" << 4;
    QTest::newRow("three are fine") << "sss" << -1;
}

void TestEngineCommands::silent_answers() {
    QFETCH(QString, plan);
    QFETCH(int, sent_before_error);
    // Only commands starting with 'a' get an answer. The plan gives each command its letter, as in
    // "a3\r".
    PtyRig rig([](const QByteArray& cmd) -> Reply {
        if (cmd.startsWith('a')) {
            return {Chunk{0, "OK\r", {}}};
        }
        return {};
    });
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    // A 16 ms wait means two polls per silent command, which keeps the longer plans quick.
    module->set_response_wait_ms_default(16);

    std::vector<std::vector<SimpleCommand>> lists(1);
    int number = 0;
    QList<QByteArray> planned;
    for (const QChar step : plan) {
        if (step == QLatin1Char('|')) {
            lists.emplace_back();
            continue;
        }
        // Commands are the step letter, a running number across all lists and a carriage return,
        // such as "s0\r" for the first.
        const QString text = QString(step) + QString::number(number++) + QLatin1Char('\r');
        std::optional<QString> response = QStringLiteral("OK");
        if (step == QLatin1Char('e')) {
            response = QString(QLatin1String(""));
        } else if (step == QLatin1Char('n')) {
            response.reset();
        }
        lists.back().emplace_back(command(text, response));
        planned << text.toLatin1();
    }

    QString error = QStringLiteral("<no error>");
    try {
        // The same module runs every list, so the silent-answer count carries from one list to the
        // next.
        for (auto& list : lists) {
            module->run_cmds(list, rig.device());
        }
    } catch (const SerialLinkError& e) {
        error = e.message();
    }

    // The commands received show how far the plan got before the error.
    const QList<QByteArray> received = rig.received();
    if (sent_before_error < 0) {
        QCOMPARE(error, QStringLiteral("<no error>"));
        QCOMPARE(received, planned);
    } else {
        QCOMPARE(error, QStringLiteral("Communication port timed out"));
        QCOMPARE(received, planned.mid(0, sent_before_error));
    }
}

void TestEngineCommands::failing_flags_data() {
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("passed");
    QTest::addColumn<QString>("debug_line"); // "" for none
    QTest::addColumn<bool>("ignored");

    // When both keywords are set, only the may_fail line is logged, yet ignore_cmd is still set,
    // as the "both" row shows.
    const QString may_fail = "DEBUG:passing failed command based on may_fail flag";
    const QString ignore = "DEBUG:passing failed command based on ignore_on_fail flag";
    QTest::newRow("plain failure") << QStringList() << QByteArray("ERR\r") << false << "" << false;
    QTest::newRow("plain silence") << QStringList() << QByteArray() << false << "" << false;
    QTest::newRow("may fail") << QStringList{"MAYFAIL"} << QByteArray("ERR\r") << true << may_fail << false;
    QTest::newRow("may fail, silent") << QStringList{"MAYFAIL"} << QByteArray() << true << may_fail << false;
    QTest::newRow("ignore on fail") << QStringList{"IGNOREONFAIL"} << QByteArray("ERR\r") << true << ignore
                                    << true;
    QTest::newRow("both") << QStringList{"MAYFAIL", "IGNOREONFAIL"} << QByteArray("ERR\r") << true << may_fail
                          << true;
    // A command that passes logs no pass message and does not set ignore_cmd, whatever its
    // keywords.
    QTest::newRow("may fail, passing") << QStringList{"MAYFAIL"} << QByteArray("OK\r") << true << "" << false;
    QTest::newRow("ignore on fail, passing")
        << QStringList{"IGNOREONFAIL"} << QByteArray("OK\r") << true << "" << false;
    QTest::newRow("keywords are case-sensitive")
        << QStringList{"mayfail"} << QByteArray("ERR\r") << false << "" << false;
}

void TestEngineCommands::failing_flags() {
    QFETCH(QStringList, keywords);
    QFETCH(QByteArray, answer);
    QFETCH(bool, passed);
    QFETCH(QString, debug_line);
    QFETCH(bool, ignored);
    PtyRig rig(answers({{"Q\r", answer}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    SimpleCommand& cmd = module->add_reset_cmd(command("Q\r", QStringLiteral("OK"), keywords));
    LogCapture log(LOG_DEBUG);

    const RunResult run = module->run_reset_cmds(rig.device());

    QCOMPARE(run.passed, passed);
    QCOMPARE(run.results.front().passed, std::vector<bool>{passed});
    // ignore_cmd records that IGNOREONFAIL turned a failure into a pass.
    QCOMPARE(cmd.ignore_cmd, ignored);
    const QStringList passing = starting_with(log.messages(), "DEBUG:passing failed command");
    QCOMPARE(passing, debug_line.isEmpty() ? QStringList() : QStringList{debug_line});
}

// On serial, NOTONSERIAL and ONLYONTCPIP skip the command, and on TCP/IP, NOTONTCPIP and
// ONLYONSERIAL do. The opposite flags leave the command sent.
void TestEngineCommands::link_kind_skips_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<bool>("sent");
    QTest::newRow("serial, no flag") << "serial"
                                     << "" << true;
    QTest::newRow("serial, NOTONSERIAL") << "serial"
                                         << "NOTONSERIAL" << false;
    QTest::newRow("serial, ONLYONTCPIP") << "serial"
                                         << "ONLYONTCPIP" << false;
    QTest::newRow("serial, NOTONTCPIP") << "serial"
                                        << "NOTONTCPIP" << true;
    QTest::newRow("serial, ONLYONSERIAL") << "serial"
                                          << "ONLYONSERIAL" << true;
    QTest::newRow("tcpip, no flag") << "tcpip"
                                    << "" << true;
    QTest::newRow("tcpip, NOTONTCPIP") << "tcpip"
                                       << "NOTONTCPIP" << false;
    QTest::newRow("tcpip, ONLYONSERIAL") << "tcpip"
                                         << "ONLYONSERIAL" << false;
    QTest::newRow("tcpip, NOTONSERIAL") << "tcpip"
                                        << "NOTONSERIAL" << true;
    QTest::newRow("tcpip, ONLYONTCPIP") << "tcpip"
                                        << "ONLYONTCPIP" << true;
}

void TestEngineCommands::link_kind_skips() {
    QFETCH(QString, link);
    QFETCH(QString, flag);
    QFETCH(bool, sent);
    const Script script = answers({{"A0\r", "OK\r"}, {"C0\r", "OK\r"}, {"C1\r", "OK\r"}, {"B0\r", "OK\r"}});
    // The rig is held through its base class so one body serves both link kinds.
    std::unique_ptr<Rig> rig;
    if (link == QLatin1String("serial")) {
        rig = std::make_unique<PtyRig>(script);
    } else {
        rig = std::make_unique<TcpRig>(script);
    }
    QVERIFY(rig->ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    const QStringList keywords = flag.isEmpty() ? QStringList() : QStringList{flag};
    module->add_reset_cmd(command("A0\r", QStringLiteral("OK")));
    module->add_reset_cmd(
        command("C{index}\r", QStringLiteral("OK"), keywords, QStringList{"INDEXED", "0", "1"}));
    module->add_reset_cmd(command("B0\r", QStringLiteral("OK")));
    LogCapture log(LOG_TRACE);

    const RunResult run = module->run_reset_cmds(rig->device());

    // A skipped command still passes. Its elements keep their filled command text, but their
    // answers are absent, and one trace line is logged per skipped index.
    QVERIFY(run.passed);
    const CommandResult& skipped = run.results[1];
    QCOMPARE(skipped.passed, flags({true, true}));
    QCOMPARE(skipped.cmds[1], std::optional<QString>("C1\r"));
    const QStringList skips = starting_with(log.messages(), "TRACE:skipping command");
    if (sent) {
        QCOMPARE(rig->received(), byte_list({"A0\r", "C0\r", "C1\r", "B0\r"}));
        QCOMPARE(skipped.responses[0], std::optional<QString>("OK\r"));
        QVERIFY(skips.isEmpty());
    } else {
        QCOMPARE(rig->received(), byte_list({"A0\r", "B0\r"}));
        QCOMPARE(skipped.responses[0], std::optional<QString>());
        QCOMPARE(skips, (QStringList{"TRACE:skipping command 'C0\\r'", "TRACE:skipping command 'C1\\r'"}));
    }
}

void TestEngineCommands::duplicate_commands_reuse_the_answer() {
    PtyRig rig(answers({{"ID?\r", "TYPE=B\r"}, {"VER?\r", "V2\r"}}));
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->set_response_wait_ms_default(1000);
    std::vector<SimpleCommand> cmds;
    cmds.emplace_back(command("ID?\r", QStringLiteral("TYPE=A")));
    cmds.emplace_back(command("ID?\r", QStringLiteral("TYPE=B")));
    cmds.emplace_back(command("VER?\r", QStringLiteral("V2")));
    cmds.emplace_back(command("ID?\r", QStringLiteral("TYPE=B")));

    // With reuse on, a command equal to the one just sent is not sent again and is matched against
    // the last answer. The second ID? passes on TYPE=B, while the last ID? follows VER? and is
    // sent anew.
    const CommandResults reused = module->run_cmds(cmds, rig.device(), true);
    QCOMPARE(rig.received(), byte_list({"ID?\r", "VER?\r", "ID?\r"}));
    // The first ID? expects TYPE=A but gets TYPE=B, so it fails.
    QCOMPARE(reused[0].passed, flags({false}));
    QCOMPARE(reused[1].passed, flags({true}));
    QCOMPARE(reused[1].responses.front(), std::optional<QString>("TYPE=B\r"));
    QCOMPARE(reused[1].cmds.front(), std::optional<QString>("ID?\r"));
    QCOMPARE(reused[3].passed, flags({true}));

    // Clearing the record makes the second run's commands appear on their own.
    rig.scripted().clear();
    const CommandResults sent = module->run_cmds(cmds, rig.device(), false);
    QCOMPARE(rig.received(), byte_list({"ID?\r", "ID?\r", "VER?\r", "ID?\r"}));
    QCOMPARE(sent[1].passed, flags({true}));
}

void TestEngineCommands::keep_alive_hook_ends_a_long_wait() {
    PtyRig rig;
    QVERIFY(rig.ok());
    auto module = short_wait_module();
    module->add_reset_cmd(command("SLOW\r", QStringLiteral("OK"), {}, std::nullopt, QVariant(), 600000));
    module->add_reset_cmd(command("NEXT\r", QStringLiteral("OK")));
    int calls = 0;
    // The hook throws on its third call. That stops a 600000 ms answer wait after three polls, so
    // NEXT is never sent. The scope stays in place for both halves of the test.
    const KeepAliveScope scope(*module, [&calls] {
        if (++calls == 3) {
            throw OperationAbortedError(QStringLiteral("cancelled"));
        }
    });
    QVERIFY_EXCEPTION_THROWN(module->run_reset_cmds(rig.device()), OperationAbortedError);
    QCOMPARE(calls, 3);
    QCOMPARE(rig.received(), byte_list({"SLOW\r"}));

    // A long pause after a command is cut short in the same way.
    calls = 0;
    module->reset_cmds.clear();
    // The fifth argument is the pause after sending, so this command waits on nothing but its own
    // 600000 ms pause, and the same hook ends it.
    module->add_reset_cmd(command("WAIT\r", std::nullopt, {}, std::nullopt, 600000));
    QVERIFY_EXCEPTION_THROWN(module->run_reset_cmds(rig.device()), OperationAbortedError);
    QCOMPARE(calls, 3);
}

// Leaving a scope puts back the hook that was there before it. The inner scope restores the
// counting hook, and the outer scope restores none.
void TestEngineCommands::keep_alive_scope_restores_the_hook() {
    auto module = short_wait_module();
    QVERIFY(!module->keep_alive());
    int outer = 0;
    {
        const KeepAliveScope first(*module, [&outer] { ++outer; });
        {
            const KeepAliveScope second(*module, [] {});
        }
        QVERIFY(module->keep_alive());
        module->keep_alive()();
        QCOMPARE(outer, 1);
    }
    QVERIFY(!module->keep_alive());
}

// QTEST_GUILESS_MAIN gives the tests a core application without a GUI.
QTEST_GUILESS_MAIN(TestEngineCommands)
#include "tst_engine_commands.moc"
