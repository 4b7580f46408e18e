// The simulator as a process, over its real links: a pseudo-terminal opened with plain termios, TCP and
// UDP on 127.0.0.1 with port 0, and the faults that a link test needs (split and held-back answers,
// dropped links). Waits are generous bounds, never exact times.
#include "command_record.h"

#include "support/simulator_process.h"
#include "support/test_support.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

using namespace mirelo::devsim;

namespace {

// Upper bound in milliseconds for every wait below; the loops stop as soon as the data they need
// has arrived.
constexpr int ANSWER_MS = 5000;

using Simulator = mirelo::test::SimulatorProcess;

// Removes any file left from an earlier run, so an old record cannot satisfy wait_for_record or
// the comparisons.
QString record_path(const QString& name) {
    const QString path = mirelo::test::scratch_dir() + QLatin1Char('/') + name;
    QFile::remove(path);
    return path;
}

// Reads from a file descriptor until `count` carriage returns arrived or the bound passed.
QByteArray read_answers(int fd, int count) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Answers end with CR, so counting CRs in all bytes so far tells when enough arrived. On
    // timeout, whatever came is returned so the QCOMPARE shows the partial bytes.
    while (got.count('\r') < count && timer.elapsed() < ANSWER_MS) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms poll lets the loop recheck the bound; a read that returns 0 or -1 is ignored
        // and the loop goes on.
        if (::poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, static_cast<int>(n));
            }
        }
    }
    return got;
}

QByteArray read_answers(QTcpSocket& socket, int count) {
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.count('\r') < count && timer.elapsed() < ANSWER_MS) {
        // Buffered bytes are taken first, because waitForReadyRead waits for new data even when
        // some is already buffered.
        if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(100)) {
            got += socket.readAll();
        }
    }
    return got;
}

// Rereads the record file every 20 ms until it lists at least `count` commands. qWait keeps events
// running between reads; false means the bound passed.
bool wait_for_record(const QString& path, int count) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ANSWER_MS) {
        if (CommandRecord::read_commands(path).size() >= count) {
            return true;
        }
        QTest::qWait(20);
    }
    return false;
}

} // namespace

class TestDevsimProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pty_serves_a_raw_serial_line();
    void tcp_server_on_port_zero();
    void udp_server_answers_the_sender();
    void split_answer_arrives_in_two_parts();
    void silent_device_records_but_never_answers();
    void dropped_connection_and_the_next_one();
    void state_file_is_loaded_and_saved();
    void tcp_client_connects_and_announces_itself();
    void udp_client_answers_its_peer();
    void changed_answers_data();
    void changed_answers();
    void noise_without_commands();
    void bad_options_are_refused();
};

void TestDevsimProcess::pty_serves_a_raw_serial_line() {
    const QString record = record_path(QStringLiteral("pty-record.txt"));
    Simulator sim({QStringLiteral("--link"), QStringLiteral("pty"), QStringLiteral("--variant"),
                   QStringLiteral("TX2"), QStringLiteral("--record"), record});
    QVERIFY2(sim.endpoint().startsWith(QLatin1String("/dev/")), qPrintable(sim.endpoint()));

    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
    const int fd = ::open(sim.endpoint().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    QVERIFY(fd >= 0);
    termios tio{};
    QCOMPARE(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    QCOMPARE(::tcsetattr(fd, TCSANOW, &tio), 0);

    // Three commands go in one write, so the simulator must split them at each CR.
    const QByteArray commands("ATI\rAT+CFGMODE=1\rAT+MSG?1\r");
    QCOMPARE(::write(fd, commands.constData(), static_cast<size_t>(commands.size())),
             ssize_t(commands.size()));
    const QByteArray answers = read_answers(fd, 3);
    ::close(fd);
    // No echo: exactly the three answers come back.
    QCOMPARE(answers, QByteArray("+ID=PE20D,14,00123456\rOK\r+MSG=1,CA1234567 1 Test page\r"));
    // The record lists each command in its quoted form, in the order received.
    QCOMPARE(CommandRecord::read_commands(record),
             (QStringList{QStringLiteral("'ATI\\r'"), QStringLiteral("'AT+CFGMODE=1\\r'"),
                          QStringLiteral("'AT+MSG?1\\r'")}));
}

void TestDevsimProcess::tcp_server_on_port_zero() {
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--family"),
                   QStringLiteral("4471"), QStringLiteral("--variant"), QStringLiteral("31"),
                   QStringLiteral("--serial"), QStringLiteral("44710031")});
    // Port 0 lets the system choose; the chosen port is read back from the simulator's endpoint.
    QVERIFY2(sim.endpoint().startsWith(QLatin1String("127.0.0.1:")), qPrintable(sim.endpoint()));
    QVERIFY(sim.port() != 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    socket.write("+ID?\r+CFGMODE=1\r+CALPWR?4\r");
    // The family, variant and serial options appear in the +ID answer, and commands without the AT
    // prefix are answered too.
    QCOMPARE(read_answers(socket, 3), QByteArray("+ID=4471,31,44710031\rOK\r+CALPWR=4,4040\r"));
}

void TestDevsimProcess::udp_server_answers_the_sender() {
    Simulator sim({QStringLiteral("--link"), QStringLiteral("udp-server")});
    QVERIFY(sim.port() != 0);
    QUdpSocket socket;
    // A bound port gives the datagram a sender address the simulator can answer.
    QVERIFY(socket.bind(QHostAddress::LocalHost, 0));
    socket.writeDatagram(QByteArray("ATI\r"), QHostAddress::LocalHost, sim.port());
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (!got.endsWith('\r') && timer.elapsed() < ANSWER_MS) {
        if (socket.hasPendingDatagrams() || socket.waitForReadyRead(100)) {
            got += socket.receiveDatagram().data();
        }
    }
    // Without options, the simulator's default identity is what comes back.
    QCOMPARE(got, QByteArray("+ID=PE20,12,00123456\r"));
}

void TestDevsimProcess::split_answer_arrives_in_two_parts() {
    // The pause is long against the scheduling noise of a busy machine, so the first part is read alone.
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--split"),
                   QStringLiteral("400")});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    socket.write("AT\r");
    // The first batch of data must be the first byte alone; the rest only arrives after the 400 ms
    // pause.
    QVERIFY(socket.waitForReadyRead(ANSWER_MS));
    QCOMPARE(socket.readAll(), QByteArray("O"));
    QCOMPARE(read_answers(socket, 1), QByteArray("K\r"));
}

void TestDevsimProcess::silent_device_records_but_never_answers() {
    const QString record = record_path(QStringLiteral("silent-record.txt"));
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--silent"),
                   QStringLiteral("--record"), record});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    socket.write("ATI\rAT\r");
    // Waiting for both record lines first lets the silence check below start after the answers
    // would have been due.
    QVERIFY(wait_for_record(record, 2));
    // The answer would have been written right after the record line.
    QVERIFY(!socket.waitForReadyRead(300));
    QCOMPARE(socket.bytesAvailable(), qint64(0));
    QCOMPARE(CommandRecord::read_commands(record),
             (QStringList{QStringLiteral("'ATI\\r'"), QStringLiteral("'AT\\r'")}));
}

void TestDevsimProcess::dropped_connection_and_the_next_one() {
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--drop-after"),
                   QStringLiteral("2")});
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(first.waitForConnected(ANSWER_MS));
    first.write("AT\rAT\rAT\r");
    QCOMPARE(read_answers(first, 2), QByteArray("OK\rOK\r"));
    // The socket is either already unconnected or must disconnect within the bound.
    QVERIFY(first.state() == QAbstractSocket::UnconnectedState || first.waitForDisconnected(ANSWER_MS));
    QCOMPARE(first.readAll(), QByteArray()); // the third command was not answered

    // After the drop the simulator keeps listening, and a new connection is answered normally.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(second.waitForConnected(ANSWER_MS));
    second.write("ATI\r");
    QCOMPARE(read_answers(second, 1), QByteArray("+ID=PE20,12,00123456\r"));
}

void TestDevsimProcess::state_file_is_loaded_and_saved() {
    const QString state = record_path(QStringLiteral("state.json"));
    {
        Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--state"),
                       state, QStringLiteral("--save")});
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, sim.port());
        QVERIFY(socket.waitForConnected(ANSWER_MS));
        socket.write("AT+CFGMODE=1\rAT+NAME=Harbour\rAT&W\r");
        QCOMPARE(read_answers(socket, 3), QByteArray("OK\rOK\rOK\r"));
    }
    QVERIFY(QFile::exists(state));
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--state"), state});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    socket.write("AT+CFGMODE=1\rAT+NAME?\r");
    // The name set in the first run is answered in the second, so it was carried by the state
    // file.
    QCOMPARE(read_answers(socket, 2), QByteArray("OK\r+NAME=Harbour\r"));
}

void TestDevsimProcess::tcp_client_connects_and_announces_itself() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-client"), QStringLiteral("--connect"),
                   QStringLiteral("127.0.0.1:%1").arg(server.serverPort()), QStringLiteral("--hello"),
                   QStringLiteral("HELLO\\r")});
    // For a client link the endpoint reported is the address it connects to.
    QCOMPARE(sim.endpoint(), QStringLiteral("127.0.0.1:%1").arg(server.serverPort()));
    QVERIFY(server.waitForNewConnection(ANSWER_MS));
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    // "HELLO\\r" on the command line arrives as HELLO followed by a CR byte.
    QCOMPARE(read_answers(*socket, 1), QByteArray("HELLO\r"));
    socket->write("ATI\r");
    QCOMPARE(read_answers(*socket, 1), QByteArray("+ID=PE20,12,00123456\r"));

    // After the program closes its end, the device connects again for the next session.
    socket->close();
    // Closing our end must make the simulator connect again and send its greeting anew.
    QVERIFY(server.waitForNewConnection(ANSWER_MS));
    std::unique_ptr<QTcpSocket> again(server.nextPendingConnection());
    QCOMPARE(read_answers(*again, 1), QByteArray("HELLO\r"));
}

void TestDevsimProcess::udp_client_answers_its_peer() {
    QUdpSocket program;
    QVERIFY(program.bind(QHostAddress::LocalHost, 0));
    Simulator sim({QStringLiteral("--link"), QStringLiteral("udp-client"), QStringLiteral("--connect"),
                   QStringLiteral("127.0.0.1:%1").arg(program.localPort()), QStringLiteral("--hello"),
                   QStringLiteral("HELLO\\r"), QStringLiteral("--family"), QStringLiteral("4471")});
    QVERIFY(sim.port() != 0);
    // Returns an empty datagram when the bound passes, so the comparisons fail instead of hanging.
    const auto receive = [&program] {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ANSWER_MS) {
            if (program.hasPendingDatagrams() || program.waitForReadyRead(100)) {
                return program.receiveDatagram();
            }
        }
        return QNetworkDatagram();
    };
    const QNetworkDatagram hello = receive();
    QCOMPARE(hello.data(), QByteArray("HELLO\r"));
    // The greeting comes from the simulator's own port, which is where the command below is sent.
    QCOMPARE(hello.senderPort(), int(sim.port()));
    program.writeDatagram(QByteArray("+ID?\r"), QHostAddress::LocalHost, sim.port());
    QCOMPARE(receive().data(), QByteArray("+ID=4471,30,00123456\r"));
}

void TestDevsimProcess::changed_answers_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    // With --garbage, the answer is replaced by "#?\r".
    QTest::newRow("garbage") << QStringList{QStringLiteral("--garbage")} << QByteArray("AT\r")
                             << QByteArray("#?\r");
    // A delayed answer still arrives whole within the bound.
    QTest::newRow("late") << QStringList{QStringLiteral("--delay"), QStringLiteral("50")}
                          << QByteArray("AT\r") << QByteArray("OK\r");
    QTest::newRow("late and split") << QStringList{QStringLiteral("--delay"), QStringLiteral("20"),
                                                   QStringLiteral("--split"), QStringLiteral("20")}
                                    << QByteArray("ATI\r") << QByteArray("+ID=PE20,12,00123456\r");
    // A refused command is answered with an error and changes nothing: the written name stays.
    QTest::newRow("refused") << QStringList{QStringLiteral("--refuse"), QStringLiteral("AT&F")}
                             << QByteArray("AT+CFGMODE=1\rAT+NAME=Hill\rAT&F\rAT+NAME?\r")
                             << QByteArray("OK\rOK\rERROR:1\r+NAME=Hill\r");
}

void TestDevsimProcess::changed_answers() {
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    Simulator sim(QStringList{QStringLiteral("--link"), QStringLiteral("tcp-server")} + faults);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    socket.write(command);
    // The number of CRs in the expected bytes tells how many answers to wait for.
    QCOMPARE(read_answers(socket, int(expected.count('\r'))), expected);
}

void TestDevsimProcess::noise_without_commands() {
    Simulator sim({QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--noise"),
                   QStringLiteral("10")});
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.port());
    QVERIFY(socket.waitForConnected(ANSWER_MS));
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    // Noise arrives without any command sent; the first six bytes must be the repeated pattern.
    while (got.size() < 6 && timer.elapsed() < ANSWER_MS) {
        if (socket.waitForReadyRead(100)) {
            got += socket.readAll();
        }
    }
    QVERIFY2(got.size() >= 6, got.constData());
    QCOMPARE(got.left(6), QByteArray("#~#~#~"));
}

void TestDevsimProcess::bad_options_are_refused() {
    // Each argument set must be refused; the table includes --save alone, given without --state.
    const QList<QStringList> cases = {
        {QStringLiteral("--family"), QStringLiteral("9999")},
        {QStringLiteral("--variant"), QStringLiteral("TX9")},
        {QStringLiteral("--link"), QStringLiteral("tcp-client")}, // needs --connect
        {QStringLiteral("--link"), QStringLiteral("tcp-server"), QStringLiteral("--listen"),
         QStringLiteral("nohost:1")},
        {QStringLiteral("--delay"), QStringLiteral("-5")},
        {QStringLiteral("--save")},
    };
    for (const QStringList& arguments : cases) {
        QProcess process;
        process.start(QStringLiteral(MIRELO_DEVSIM_PATH), arguments);
        // A refusal must end the process within the simulator's start bound, with exit code 2.
        QVERIFY(process.waitForFinished(mirelo::test::SIMULATOR_START_MS));
        QCOMPARE(process.exitCode(), 2);
        // The message goes to standard error with the program's prefix, and nothing goes to
        // standard output.
        QVERIFY2(process.readAllStandardError().startsWith("mirelo-devsim: "),
                 qPrintable(arguments.join(' ')));
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
    }
}

QTEST_GUILESS_MAIN(TestDevsimProcess)
#include "tst_devsim_process.moc"
