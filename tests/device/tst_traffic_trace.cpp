// The traffic trace: the line format written and read back, the replay's reading of a whole trace, and
// the sink that keeps the last session in memory and records into a file.
#include "app/text_format.h"
#include "device/link_log.h"
#include "device/traffic_trace.h"
#include "support/test_support.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::test;

// Lets TraceEvent be used as a data column type in QTest.
Q_DECLARE_METATYPE(mirelo::TraceEvent)

namespace {

// Fixed time with milliseconds, so the expected lines can spell out the time text exactly and the
// parsed time can be compared to the millisecond.
const QDateTime WHEN(QDate(2025, 3, 4), QTime(10, 11, 12, 345));

// Ends the last line with a newline too, as a file written line by line would, and hands the
// reader UTF-8 bytes.
QByteArray joined(const QStringList& lines) {
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace

class TestTrafficTrace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void line_round_trip_data();
    void line_round_trip();
    void not_trace_lines_data();
    void not_trace_lines();
    void unquoted_inverts_the_quoted_form_data();
    void unquoted_inverts_the_quoted_form();
    void reading_pairs_commands_with_their_answers();
    void sink_keeps_the_last_session_within_its_bound();
    void sink_records_into_a_file();
    void recording_into_a_folder_that_is_missing_is_refused();
};

void TestTrafficTrace::line_round_trip_data() {
    QTest::addColumn<TraceEvent>("event");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    // Every line is the time, a tab, the link text, a tab, then the event word with any quoted
    // text after a space.
    const QString head = QStringLiteral("2025-03-04 10:11:12.345\tserial COM3 9600,8,N,1\t");
    // Opened and closed take no text, so nothing follows the event word.
    QTest::newRow("opened") << TraceEvent::Opened << QString() << head + "opened";
    QTest::newRow("closed") << TraceEvent::Closed << QString() << head + "closed";
    QTest::newRow("timed out") << TraceEvent::TimedOut << "Communication port timed out"
                               << head + "timed out 'Communication port timed out'";
    QTest::newRow("failed") << TraceEvent::Failed << "Exception in RX SERIAL"
                            << head + "failed 'Exception in RX SERIAL'";
    // The text contains a single quote, so double quotes are used and the apostrophe needs no
    // escape; CR is written as \r.
    QTest::newRow("sent") << TraceEvent::Sent << "AT+NAME=it's\r" << head + "TX \"AT+NAME=it's\\r\"";
    // Tab, backslash, byte 0x01 and CR LF are escaped, while 0xff is kept as the character itself.
    // The explicit length of 8 gives fromLatin1 the whole text.
    QTest::newRow("received, control and Latin-1 bytes")
        << TraceEvent::Received << QString::fromLatin1("OK\t\\\x01\xff\r\n", 8)
        << head + "RX 'OK\\t\\\\\\x01" + QChar(0xff) + "\\r\\n'";
    // With both kinds of quote present, single quotes are used and only the inner single quote is
    // escaped.
    QTest::newRow("both quotes") << TraceEvent::Sent << "a'b\"c" << head + "TX 'a\\'b\"c'";
}

void TestTrafficTrace::line_round_trip() {
    QFETCH(TraceEvent, event);
    QFETCH(QString, text);
    QFETCH(QString, line);
    const TraceEntry entry{WHEN, QStringLiteral("serial COM3 9600,8,N,1"), event, text};
    QCOMPARE(trace_line(entry), line);
    // Parsing must return every field of the entry, so trace_line and parse_trace_line are exact
    // inverses for these rows.
    const std::optional<TraceEntry> back = parse_trace_line(line);
    QVERIFY(back);
    QCOMPARE(back->time, WHEN);
    QCOMPARE(back->link, entry.link);
    QCOMPARE(back->event, event);
    QCOMPARE(back->text, text);
}

// Each row must be rejected: a '#' remark, fewer than three tab fields, month 13, an unknown event
// word, unquoted text, an unclosed quote, and text after an event that takes none.
void TestTrafficTrace::not_trace_lines_data() {
    QTest::addColumn<QString>("line");
    QTest::newRow("empty") << "";
    QTest::newRow("remark") << "# mirelo 1.0.7 traffic trace";
    QTest::newRow("one field") << "2025-03-04 10:11:12.345";
    QTest::newRow("bad time") << "2025-13-04 10:11:12.345\tlink\topened";
    QTest::newRow("unknown event") << "2025-03-04 10:11:12.345\tlink\tshut";
    QTest::newRow("text not quoted") << "2025-03-04 10:11:12.345\tlink\tTX AT";
    QTest::newRow("quote left open") << "2025-03-04 10:11:12.345\tlink\tRX 'OK";
    QTest::newRow("opened with a text") << "2025-03-04 10:11:12.345\tlink\topened 'x'";
}

void TestTrafficTrace::not_trace_lines() {
    QFETCH(QString, line);
    QVERIFY(!parse_trace_line(line));
}

// Valid rows are also checked the other way, through quoted then unquoted.
void TestTrafficTrace::unquoted_inverts_the_quoted_form_data() {
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "'AT'" << true << "AT";
    QTest::newRow("empty") << "''" << true << "";
    QTest::newRow("double quotes") << "\"it's\"" << true << "it's";
    // \x needs exactly two hex digits and accepts either case. The explicit length 3 keeps the
    // leading NUL from ending the string.
    QTest::newRow("hex") << "'\\x00\\x7f\\xA0'" << true << QString::fromLatin1("\0\x7f\xa0", 3);
    QTest::newRow("escaped quote") << "'a\\'b'" << true << "a'b";
    // An unescaped quote of the enclosing kind inside the text makes the form invalid.
    QTest::newRow("bare quote inside") << "'a'b'" << false << "";
    QTest::newRow("short hex") << "'\\x4'" << false << "";
    QTest::newRow("unknown escape") << "'\\q'" << false << "";
    // The backslash escapes the closing quote, which leaves the form unclosed.
    QTest::newRow("lone backslash at the end") << "'a\\'" << false << "";
    QTest::newRow("mixed quotes") << "'a\"" << false << "";
    // A single character cannot be both the opening and the closing quote.
    QTest::newRow("one character") << "'" << false << "";
}

void TestTrafficTrace::unquoted_inverts_the_quoted_form() {
    QFETCH(QString, form);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    const std::optional<QString> result = unquoted(form);
    QCOMPARE(bool(result), valid);
    if (valid) {
        QCOMPARE(*result, text);
        QCOMPARE(*unquoted(quoted(text)), text);
    }
}

void TestTrafficTrace::reading_pairs_commands_with_their_answers() {
    const QString link = QStringLiteral("tcpc remote=127.0.0.1:5000 local=");
    // Builds a trace line on one link at WHEN plus the given milliseconds.
    const auto line = [&](int ms, TraceEvent event, const QString& text) {
        return trace_line(TraceEntry{WHEN.addMSecs(ms), link, event, text});
    };
    const QStringList lines{
        QStringLiteral("# header"),
        line(0, TraceEvent::Opened, QString()),
        // Before anything was sent: no exchange has it.
        line(1, TraceEvent::Received, QStringLiteral("HELLO\r")),
        line(10, TraceEvent::Sent, QStringLiteral("ATI\r")),
        line(15, TraceEvent::Received, QStringLiteral("P")),
        line(40, TraceEvent::Received, QStringLiteral("E20\r")),
        line(50, TraceEvent::Sent, QStringLiteral("AT+SN?\r")),
        line(900, TraceEvent::TimedOut, QStringLiteral("Communication port timed out")),
        // After the link went: no exchange has it.
        line(901, TraceEvent::Received, QStringLiteral("late\r")),
        QStringLiteral("garbage line"),
        line(1000, TraceEvent::Opened, QString()),
        line(1005, TraceEvent::Sent, QStringLiteral("ATI\r")),
        line(1004, TraceEvent::Received, QStringLiteral("clock went back\r")),
        line(1010, TraceEvent::Closed, QString()),
    };
    QByteArray content = joined(lines);
    content.replace("\n", "\r\n"); // a trace that went through an editor on Windows
    // read_trace takes raw bytes; the counts below hold only if the CR before each '\n' is dropped
    // rather than spoiling every line.
    const TraceReading reading = read_trace(content);
    // Only "garbage line" counts; the '#' header is passed over without being counted as
    // unreadable.
    QCOMPARE(reading.unreadable_lines, 1);
    // Each Sent starts an exchange (ATI, AT+SN?, ATI again); the receptions at 1 ms and 901 ms
    // belong to none.
    QCOMPARE(int(reading.exchanges.size()), 3);
    const TraceExchange& first = reading.exchanges[0];
    QCOMPARE(first.command, QStringLiteral("ATI\r"));
    QCOMPARE(first.link, link);
    QCOMPARE(int(first.answer.size()), 2);
    // after_ms is measured from the command, not from the previous part: 15 - 10 = 5, and the
    // second part gives 40 - 10 = 30.
    QCOMPARE(first.answer[0].after_ms, 5);
    QCOMPARE(first.answer[0].bytes, QByteArray("P"));
    QCOMPARE(first.answer[1].after_ms, 30);
    QCOMPARE(first.answer[1].bytes, QByteArray("E20\r"));
    QCOMPARE(reading.exchanges[1].command, QStringLiteral("AT+SN?\r"));
    // The timeout at 900 ms ends this exchange with no answer, so the late RX is not added.
    QVERIFY(reading.exchanges[1].answer.empty());
    QCOMPARE(int(reading.exchanges[2].answer.size()), 1);
    // The answer stamped at 1004 comes before the command at 1005; the -1 ms difference is
    // expected as 0.
    QCOMPARE(reading.exchanges[2].answer[0].after_ms, 0);
}

void TestTrafficTrace::sink_keeps_the_last_session_within_its_bound() {
    // The second argument bounds the remembered session to 5 lines.
    LinkLog sink(nullptr, 5);
    QSignalSpy shown(&sink, &LinkLog::line);
    sink.opened(QStringLiteral("first"));
    sink.sent(QStringLiteral("first"), QStringLiteral("A\r"));
    sink.closed(QStringLiteral("first"));
    // A new session starts the memory afresh.
    sink.opened(QStringLiteral("second"));
    // The second session has 14 lines (opened, 6 TX, 6 RX, closed); with a bound of 5, the kept
    // lines are TX C4, RX, TX C5, RX and closed.
    for (int i = 0; i < 6; ++i) {
        sink.sent(QStringLiteral("second"), QStringLiteral("C%1\r").arg(i));
        sink.received(QStringLiteral("second"), QByteArray("R\r"));
    }
    sink.closed(QStringLiteral("second"));
    const QStringList kept = sink.last_session();
    QCOMPARE(kept.size(), 5);
    QVERIFY(kept.last().endsWith(QStringLiteral("\tsecond\tclosed")));
    QVERIFY(kept.first().endsWith(QStringLiteral("\tsecond\tTX 'C4\\r'")));
    QVERIFY(kept.at(1).endsWith(QStringLiteral("\tsecond\tRX 'R\\r'")));
    // The log window sees only what was sent and received, as before.
    QCOMPARE(shown.size(), 13);
    // The 13 signals are the one TX of the first session and the 12 TX and RX lines of the second.
    // The signal text has no time or link, and index 2 is the RX that follows C0.
    QCOMPARE(shown.at(0).at(0).toString(), QStringLiteral("TX 'A\\r'"));
    QCOMPARE(shown.at(2).at(0).toString(), QStringLiteral("RX 'R\\r'"));
    // A link that cannot be opened is a session of its own.
    sink.failed(QStringLiteral("third"), QStringLiteral("no such port"));
    // A failure starts a new session by itself, so only its one line is kept.
    QCOMPARE(sink.last_session().size(), 1);
    QVERIFY(sink.last_session().first().endsWith(QStringLiteral("\tthird\tfailed 'no such port'")));
    // The text form ends every kept line, the last one included, with a newline.
    QVERIFY(sink.last_session_text().endsWith("failed 'no such port'\n"));
}

void TestTrafficTrace::sink_records_into_a_file() {
    const QString path = scratch_dir() + QStringLiteral("/recorded.txt");
    LinkLog sink;
    sink.opened(QStringLiteral("before"));
    // The opened entry before recording starts must not reach the file: its first line below is
    // the header.
    QVERIFY(!sink.is_recording());
    // nullopt means success. The newline inside the header text becomes a space, giving the single
    // line "# mirelo test trace".
    QCOMPARE(sink.start_recording(path, QStringLiteral("mirelo test\ntrace")), std::nullopt);
    QVERIFY(sink.is_recording());
    QCOMPARE(sink.recording_path(), path);
    sink.sent(QStringLiteral("link"), QStringLiteral("ATI\r"));
    sink.received(QStringLiteral("link"), QByteArray("OK\r"));
    // Read while recording: every line is in the file at once.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting on '\n' gives four pieces: header, TX, RX and the empty piece after the final
    // newline.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QByteArray("# mirelo test trace"));
    QVERIFY(lines.at(1).endsWith("\tlink\tTX 'ATI\\r'"));
    QVERIFY(lines.at(2).endsWith("\tlink\tRX 'OK\\r'"));
    QCOMPARE(lines.at(3), QByteArray());
    file.close();
    sink.stop_recording();
    QVERIFY(!sink.is_recording());
    sink.closed(QStringLiteral("link"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // After stop_recording the closed entry goes to memory only, so the file still holds three
    // lines.
    QCOMPARE(file.readAll().count('\n'), 3);
    // What the memory kept reads back as the file would.
    const TraceReading reading = read_trace(sink.last_session_text());
    QCOMPARE(reading.unreadable_lines, 0);
    QCOMPARE(int(reading.exchanges.size()), 1);
    QCOMPARE(reading.exchanges[0].answer[0].bytes, QByteArray("OK\r"));
}

// A refusal returns a non-empty message and leaves the sink not recording, with an empty path.
void TestTrafficTrace::recording_into_a_folder_that_is_missing_is_refused() {
    LinkLog sink;
    const std::optional<QString> refused = sink.start_recording(
        scratch_dir() + QStringLiteral("/no/such/folder/trace.txt"), QStringLiteral("h"));
    QVERIFY(refused);
    QVERIFY(!refused->isEmpty());
    QVERIFY(!sink.is_recording());
    QCOMPARE(sink.recording_path(), QString());
}

QTEST_GUILESS_MAIN(TestTrafficTrace)
#include "tst_traffic_trace.moc"
