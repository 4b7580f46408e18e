// The simulator's replay of a traffic trace: how received bytes are cut into the trace's commands, which
// recorded answer each command gets, and the simulator process replaying a trace file or a support bundle
// over TCP, silent and reporting for a command the trace does not hold.
#include "replay_session.h"

#include "bundle/support_bundle.h"
#include "device/traffic_trace.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::devsim;
using namespace mirelo::test;

using Pieces = QList<QPair<QByteArray, bool>>;
// The declaration lets Pieces serve as a QTest column type and be fetched with QFETCH.
Q_DECLARE_METATYPE(Pieces)

namespace {

// Every trace line is timed as an offset in milliseconds from START, so only the differences
// between offsets matter to the replay.
const QDateTime START(QDate(2025, 3, 4), QTime(9, 0));
const QString LINK = QStringLiteral("serial COM3 9600,8,N,1");

// Every line is written for the same link.
QString line(int ms, TraceEvent event, const QString& text = QString()) {
    return trace_line(TraceEntry{START.addMSecs(ms), LINK, event, text});
}

// ATI is answered twice, differently, the second time in two pieces 150 ms apart; AT+SN? is never answered.
QByteArray recorded_trace() {
    // The comment line comes first, and the joined text gets a final newline so the last line is
    // complete. The second ATI answer arrives at 500 and 650 ms, 150 ms apart.
    const QStringList lines{
        QStringLiteral("# a recorded trace"),
        line(0, TraceEvent::Opened),
        line(10, TraceEvent::Sent, QStringLiteral("ATI\r")),
        line(12, TraceEvent::Received, QStringLiteral("first\r")),
        line(20, TraceEvent::Sent, QStringLiteral("AT+SN?\r")),
        line(500, TraceEvent::Sent, QStringLiteral("ATI\r")),
        line(500, TraceEvent::Received, QStringLiteral("sec")),
        line(650, TraceEvent::Received, QStringLiteral("ond\r")),
        line(700, TraceEvent::Closed),
    };
    return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

// The pieces are turned into (bytes, known) pairs so whole results can be compared with QCOMPARE.
Pieces pieces_of(const QList<ReplayFramer::Piece>& pieces) {
    Pieces out;
    for (const ReplayFramer::Piece& piece : pieces) {
        out.append({piece.bytes, piece.known});
    }
    return out;
}

// The loop reads until at least count bytes have arrived or bound_ms has passed, waiting up to 50
// ms whenever nothing is buffered. It returns whatever arrived, so a short bound with count 1
// checks for silence.
QByteArray receive(QTcpSocket& socket, int count, int bound_ms = 10000) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < bound_ms) {
        if (socket.bytesAvailable() == 0) {
            socket.waitForReadyRead(50);
        }
        got += socket.readAll();
    }
    return got;
}

} // namespace

class TestDevsimReplay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void framer_cuts_commands_data();
    void framer_cuts_commands();
    void framer_hands_out_what_waits();
    void script_answers_in_order_per_command();
    void process_replays_data();
    void process_replays();
    void process_refuses_a_file_without_commands();
};

// Unlike CommandFramer, ReplayFramer keeps each command's terminator. Bytes that cannot start any
// known command are handed out at once as unknown, up to and including their line end: "BAD\r\n"
// is one piece, and "ZZ" without an end is another.
void TestDevsimReplay::framer_cuts_commands_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<Pieces>("pieces");
    QTest::newRow("whole command") << QList<QByteArray>{"ATI\r"} << Pieces{{"ATI\r", true}};
    QTest::newRow("in pieces") << QList<QByteArray>{"A", "TI", "\r"} << Pieces{{"ATI\r", true}};
    QTest::newRow("two in one chunk")
        << QList<QByteArray>{"ATI\rAT+SN?\r"} << Pieces{{"ATI\r", true}, {"AT+SN?\r", true}};
    QTest::newRow("the longer of two")
        << QList<QByteArray>{"AT\rATI\r"} << Pieces{{"AT\r", true}, {"ATI\r", true}};
    QTest::newRow("unknown line") << QList<QByteArray>{"ATX\r"} << Pieces{{"ATX\r", false}};
    QTest::newRow("unknown then known")
        << QList<QByteArray>{"BAD\r\nATI\r"} << Pieces{{"BAD\r\n", false}, {"ATI\r", true}};
    QTest::newRow("unknown without a line end") << QList<QByteArray>{"ZZ"} << Pieces{{"ZZ", false}};
}

void TestDevsimReplay::framer_cuts_commands() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(Pieces, pieces);
    // All three known commands start with "AT", so "AT" alone could still become any of them.
    ReplayFramer framer({"ATI\r", "AT+SN?\r", "AT\r"});
    Pieces got;
    for (const QByteArray& chunk : chunks) {
        got += pieces_of(framer.feed(chunk));
    }
    QCOMPARE(got, pieces);
    QVERIFY(!framer.has_pending());
}

void TestDevsimReplay::framer_hands_out_what_waits() {
    // "AT" is a prefix of a known command, so it is held instead of being handed out. take_pending
    // releases it as unknown and empties the buffer, so a second call returns nothing.
    ReplayFramer framer({"ATI\r"});
    QCOMPARE(pieces_of(framer.feed("AT")), Pieces());
    QVERIFY(framer.has_pending());
    QCOMPARE(pieces_of(framer.take_pending()), (Pieces{{"AT", false}}));
    QVERIFY(!framer.has_pending());
    QCOMPARE(pieces_of(framer.take_pending()), Pieces());
}

void TestDevsimReplay::script_answers_in_order_per_command() {
    ReplayScript script(read_trace(recorded_trace()), false);
    // commands() holds each sent command once, not in recording order: "AT+SN?\r" comes before
    // "ATI\r" here.
    QCOMPARE(script.commands(), (QList<QByteArray>{"AT+SN?\r", "ATI\r"}));
    // answer_of dereferences next_answer, so it suits only commands that the trace holds. For
    // others, next_answer returns nullptr.
    const auto answer_of = [&](const QByteArray& command) {
        QByteArray all;
        for (const TraceAnswerChunk& chunk : *script.next_answer(command)) {
            all += chunk.bytes;
        }
        return all;
    };
    QCOMPARE(answer_of("ATI\r"), QByteArray("first\r"));
    // A command sent without any recorded answer gives an empty list, not nullptr.
    QCOMPARE(answer_of("AT+SN?\r"), QByteArray());
    // A second request for ATI gets the second recording. Its chunks are timed relative to the
    // send at 500 ms, so the offsets are 0 and 150.
    const std::vector<TraceAnswerChunk>* second = script.next_answer("ATI\r");
    QCOMPARE(int(second->size()), 2);
    QCOMPARE(second->at(0).after_ms, 0);
    QCOMPARE(second->at(1).after_ms, 150);
    // Every answer used: the first again.
    QCOMPARE(answer_of("ATI\r"), QByteArray("first\r"));
    QCOMPARE(script.next_answer("ATZ\r"), nullptr);
}

void TestDevsimReplay::process_replays_data() {
    QTest::addColumn<bool>("bundle");
    QTest::newRow("trace file") << false;
    QTest::newRow("support bundle") << true;
}

// The same trace is replayed either from a plain file or from a support bundle, whose writer
// returns nullopt on success.
void TestDevsimReplay::process_replays() {
    QFETCH(bool, bundle);
    QString path = scratch_dir() + QStringLiteral("/replayed.txt");
    if (bundle) {
        path = scratch_dir() + QStringLiteral("/replayed.zip");
        SupportBundle contents;
        contents.trace = recorded_trace();
        contents.about = QStringLiteral("about\n");
        QCOMPARE(write_support_bundle(path, contents), std::nullopt);
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(recorded_trace());
    }
    QProcess simulator;
    simulator.start(QStringLiteral(MIRELO_DEVSIM_PATH), {"--replay", path, "--link", "tcp-server"});
    QVERIFY(simulator.waitForStarted(10000));
    // This loop waits until the simulator has printed a whole line. The port is taken from the
    // endpoint after its first ':'.
    while (!simulator.canReadLine() && simulator.waitForReadyRead(10000)) {
    }
    const QString endpoint = QString::fromLocal8Bit(simulator.readLine()).trimmed();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(endpoint.section(':', 1).toUInt()));
    QVERIFY(socket.waitForConnected(10000));

    socket.write("ATI\r");
    QCOMPARE(receive(socket, 6), QByteArray("first\r"));
    // Silent where the device was.
    socket.write("AT+SN?\r");
    // AT+SN? was recorded without an answer, so nothing may arrive within 300 ms.
    QCOMPARE(receive(socket, 1, 300), QByteArray());
    // The second answer as it came: its second piece not before 150 ms.
    QElapsedTimer clock;
    clock.start();
    socket.write("ATI\r");
    QCOMPARE(receive(socket, 3), QByteArray("sec"));
    QCOMPARE(receive(socket, 4), QByteArray("ond\r"));
    QVERIFY(clock.elapsed() >= 140);
    // A command the trace does not hold: reported, not answered.
    socket.write("AT+NAME?\r");
    QCOMPARE(receive(socket, 1, 300), QByteArray());
    QElapsedTimer waited;
    waited.start();
    QByteArray errors;
    // The report goes to standard error, which is polled until it names the command or 10 seconds
    // pass. The expected text shows the command's "\r" written out as an escape.
    while (!errors.contains("AT+NAME") && waited.elapsed() < 10000) {
        simulator.waitForReadyRead(50);
        errors += simulator.readAllStandardError();
    }
    QVERIFY2(errors.contains("mirelo-devsim: the trace holds no command 'AT+NAME?\\r'"), errors.constData());
    // The simulator is killed and waited for, so the test leaves no process running.
    simulator.kill();
    simulator.waitForFinished(10000);
}

void TestDevsimReplay::process_refuses_a_file_without_commands() {
    const QString path = scratch_dir() + QStringLiteral("/empty-trace.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds a comment line and a line that is not a trace line, so no command can be read
    // from it.
    file.write("# nothing\nnot a trace line\n");
    file.close();
    QProcess simulator;
    simulator.start(QStringLiteral(MIRELO_DEVSIM_PATH), {"--replay", path, "--link", "tcp-server"});
    // The simulator must end on its own, with exit code 2 and a message naming a line count and
    // that there is nothing to replay.
    QVERIFY(simulator.waitForFinished(20000));
    QCOMPARE(simulator.exitCode(), 2);
    const QByteArray errors = simulator.readAllStandardError();
    QVERIFY2(errors.contains("1 lines of"), errors.constData());
    QVERIFY2(errors.contains("holds no command to replay"), errors.constData());
}

QTEST_GUILESS_MAIN(TestDevsimReplay)
#include "tst_devsim_replay.moc"
