// The TCP/IP device link against a device played by a loopback peer: the text on the wire, the log lines
// of both directions, and closing with and without a recorded failure.
#include "device/device_tcpip.h"
#include "device/link_log.h"
#include "ipconnect/ipconnect_errors.h"
#include "loopback_peer.h"
#include "support/test_support.h"

#include <QTemporaryFile>
#include <QtTest>

#include <unistd.h>

#include <cstdio>

using namespace mirelo;
using mirelo::test::ConsoleCapture;
using mirelo::test::LogCapture;
using mirelo::test::PeerSocket;

namespace {

// Keeps every line a link appends to its log sink.
class RecordingLog : public QObject {
    Q_OBJECT
public:
    explicit RecordingLog(LinkLog& sink) { connect(&sink, &LinkLog::line, this, &RecordingLog::record); }
    QStringList lines;

public Q_SLOTS:
    void record(const QString& line) { lines << line; }
};

QByteArray read_all(TcpIpDevice& device, int count, int wait_ms = 10000) {
    QByteArray all;
    QElapsedTimer clock;
    clock.start();
    while (all.size() < count && clock.elapsed() < wait_ms) {
        all.append(device.read());
        QTest::qWait(2);
    }
    return all;
}

QString loopback_text(quint16 port) {
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

} // namespace

class TestDeviceTcpIp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void round_trip_is_logged_both_ways();
    void text_goes_out_as_utf8();
    void server_mode_serves_a_device_that_connects();
    void recorded_failure_passes_out_of_close();
    void link_lines_go_to_the_log_not_standard_output();
};

void TestDeviceTcpIp::round_trip_is_logged_both_ways() {
    LogCapture log;
    LinkLog sink;
    RecordingLog recorded(sink);
    ConsoleCapture console;
    PeerSocket listener = PeerSocket::tcp_listener();
    // An empty mode is a TCP client.
    TcpIpDevice device(loopback_text(listener.port()), QString(), QString(), &sink, console.writer());
    PeerSocket peer = listener.accept();
    QVERIFY(peer.is_open());

    device.write(QStringLiteral("AT\r"));
    QCOMPARE(peer.receive(3), QByteArray("AT\r"));
    peer.send(QByteArray("OK\r\xff", 4));
    QCOMPARE(read_all(device, 4), QByteArray("OK\r\xff", 4));
    QCOMPARE(device.read(), QByteArray());

    const QString received_form = QStringLiteral("'OK\\r") + QChar(0xff) + QLatin1Char('\'');
    QVERIFY2(log.messages().contains(QStringLiteral("DEBUG:TX TCPIP:'AT\\r'")),
             qPrintable(log.lines().join('\n')));
    QVERIFY2(log.messages().contains(QStringLiteral("DEBUG:RX TCPIP:") + received_form),
             qPrintable(log.lines().join('\n')));
    // Reads that brought nothing leave no line.
    QCOMPARE(log.messages().filter(QStringLiteral("RX TCPIP:")).size(), 1);
    QCOMPARE(recorded.lines,
             QStringList({QStringLiteral("TX 'AT\\r'"), QStringLiteral("RX ") + received_form}));

    device.close();
    // A second close has nothing left to do.
    device.close();
    QCOMPARE(device.read(), QByteArray());
}

void TestDeviceTcpIp::text_goes_out_as_utf8() {
    ConsoleCapture console;
    PeerSocket listener = PeerSocket::tcp_listener();
    TcpIpDevice device(loopback_text(listener.port()), QString(), QStringLiteral("tcpc"), nullptr,
                       console.writer());
    PeerSocket peer = listener.accept();
    device.write(QStringLiteral("N=") + QChar(0xe9) + QChar(0x20ac));
    QCOMPARE(peer.receive(7), QByteArray("N=\xc3\xa9\xe2\x82\xac"));
    device.close();
}

// The program as TCP server: the device connects, and the first write reaches it.
void TestDeviceTcpIp::server_mode_serves_a_device_that_connects() {
    ConsoleCapture console;
    // Take a free port for the program by letting the system pick one for a moment.
    const quint16 port = PeerSocket::closed_tcp_port();
    TcpIpDevice device(QString(), loopback_text(port), QStringLiteral("tcps"), nullptr, console.writer());
    PeerSocket peer = PeerSocket::tcp_connect(port);
    QVERIFY(peer.is_open());
    device.write(QStringLiteral("ATI\r"));
    QCOMPARE(peer.receive(4), QByteArray("ATI\r"));
    peer.send("MODEL 4471\r");
    QCOMPARE(read_all(device, 11), QByteArray("MODEL 4471\r"));
    device.close();
}

void TestDeviceTcpIp::recorded_failure_passes_out_of_close() {
    ConsoleCapture console;
    PeerSocket listener = PeerSocket::tcp_listener();
    TcpIpDevice device(loopback_text(listener.port()), QString(), QString(), nullptr, console.writer());
    PeerSocket peer = listener.accept();
    peer.send("BYE\r");
    peer.reset();
    QElapsedTimer clock;
    clock.start();
    while (console.lines().filter(QStringLiteral("[ipconnect][00] Error: ")).isEmpty() &&
           clock.elapsed() < 10000) {
        QTest::qWait(5);
    }
    QVERIFY_EXCEPTION_THROWN(device.close(), ConnectionResetError);
    // The connection is gone even though closing failed.
    device.close();
    QCOMPARE(device.read(), QByteArray());
}

// A session of the windowed program leaves a terminal alone: the connection layer's lines are in the log.
void TestDeviceTcpIp::link_lines_go_to_the_log_not_standard_output() {
    LogCapture log;
    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stdout);
    const int saved_stdout = ::dup(STDOUT_FILENO);
    QVERIFY(saved_stdout >= 0);
    ::dup2(captured.handle(), STDOUT_FILENO);
    {
        PeerSocket listener = PeerSocket::tcp_listener();
        TcpIpDevice device(loopback_text(listener.port()), QString(), QString());
        PeerSocket peer = listener.accept();
        device.write(QStringLiteral("AT\r"));
        peer.receive(3);
        device.close();
    }
    std::fflush(stdout);
    ::dup2(saved_stdout, STDOUT_FILENO);
    ::close(saved_stdout);

    QVERIFY2(log.messages().contains(QStringLiteral("INFO:on_finished:[ipconnect][20] must_stop")),
             qPrintable(log.lines().join('\n')));
    QFile written(captured.fileName());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray out = written.readAll();
    QVERIFY2(!out.contains("ipconnect"), out.constData());
}

QTEST_GUILESS_MAIN(TestDeviceTcpIp)
#include "tst_device_tcpip.moc"
