// The connection layer against real peers on 127.0.0.1: the four modes, the hand-over of server modes,
// the burst delivery of received bytes, and the failure kinds a session tells apart.
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"
#include "loopback_peer.h"
#include "support/test_support.h"

#include <QtTest>

#include <arpa/inet.h>
#include <linux/ipv6.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

using namespace mirelo;
using mirelo::test::ConsoleCapture;
using mirelo::test::LogCapture;
using mirelo::test::PeerSocket;

namespace {

// A receive time-out long enough that a 1 ms gap between two segments never looks like the end of an
// answer, even on a busy machine; an answer is delivered after four of them (0.8 s) of quiet.
constexpr double PATIENT_TIMEOUT = 0.2;

QString loopback_text(quint16 port) {
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// Polls the connection until something came or the generous deadline passed.
QByteArray first_piece(CreateConnections& connection, int wait_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < wait_ms) {
        const QByteArray piece = connection.read();
        if (!piece.isEmpty()) {
            return piece;
        }
        QTest::qWait(5);
    }
    return QByteArray();
}

// Runs `body` and gives the kind of the error it threw, or "" when it threw nothing.
template <typename Body> QString thrown_kind(Body body, QString* message = nullptr) {
    try {
        body();
    } catch (const MireloError& error) {
        if (message != nullptr) {
            *message = error.message();
        }
        return QString::fromLatin1(error.type_name());
    }
    return QString();
}

bool wait_for_line(const ConsoleCapture& console, const QString& line, int wait_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!console.contains(line)) {
        if (clock.elapsed() > wait_ms) {
            return false;
        }
        QTest::qWait(5);
    }
    return true;
}

// Exit codes of the broadcast run in its own network namespace.
enum BroadcastRun {
    BROADCAST_OK = 0,
    NO_NAMESPACE = 77,
    LOOPBACK_DOWN = 78,
    NOT_RECEIVED = 79,
    NOT_ANSWERED = 80,
    FAILED = 81,
    LOCAL_ADDRESS_FOUND = 82,
    NOT_BOUND_TO_ANY = 83,
    NO_IPV6_ADDRESS = 84,
    FAILED_WITH_IPV6 = 85
};

bool bring_loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

// Gives loopback a global IPv6 address (a documentation one), as a machine on an IPv6 network has.
bool add_global_ipv6_address() {
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    in6_ifreq request{};
    bool added = ::inet_pton(AF_INET6, "2001:db8::5", &request.ifr6_addr) == 1;
    request.ifr6_prefixlen = 64;
    request.ifr6_ifindex = int(::if_nametoindex("lo"));
    added = added && ::ioctl(fd, SIOCSIFADDR, &request) == 0;
    ::close(fd);
    return added;
}

QByteArray poll_without_event_loop(CreateConnections& connection) {
    for (int look = 0; look < 1000; ++look) {
        const QByteArray piece = connection.read();
        if (!piece.isEmpty()) {
            return piece;
        }
        QThread::msleep(5);
    }
    return QByteArray();
}

// Runs in a child process that has a network of its own with nothing but its loopback, so the broadcast
// can reach no other host.
int broadcast_in_private_namespace() {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return NO_NAMESPACE;
    }
    if (!bring_loopback_up()) {
        return LOOPBACK_DOWN;
    }
    try {
        const IpConsole quiet = [](const QString&) {
        };
        CreateConnections listener(UDPS, QString(), QStringLiteral("127.0.0.1:0"), true, PATIENT_TIMEOUT,
                                   quiet);
        const quint16 port = listener.local_address().port();
        CreateConnections client(UDPC, loopback_text(port), QStringLiteral("127.0.0.1:0"), true,
                                 PATIENT_TIMEOUT, quiet);
        client.write(QStringLiteral("DISCOVER"));
        if (poll_without_event_loop(listener) != "DISCOVER") {
            return NOT_RECEIVED;
        }
        listener.write(QStringLiteral("HERE"));
        if (poll_without_event_loop(client) != "HERE") {
            return NOT_ANSWERED;
        }
        client.end_connection();
        listener.end_connection();

        // Nothing but a loopback: no usable local address exists, and a broadcast client without a local
        // address then leaves the choice of interface to the system.
        if (get_local_addr()) {
            return LOCAL_ADDRESS_FOUND;
        }
        CreateConnections unbound(UDPC, loopback_text(port), QString(), true, PATIENT_TIMEOUT, quiet);
        if (unbound.local_address().host() != QLatin1String("0.0.0.0")) {
            return NOT_BOUND_TO_ANY;
        }
        unbound.end_connection();
    } catch (...) {
        return FAILED;
    }
    // A global IPv6 address must not keep the IPv4 broadcast client from opening. The system may take a
    // moment before it uses a new address as a source.
    if (!add_global_ipv6_address()) {
        return NO_IPV6_ADDRESS;
    }
    const QString global = QStringLiteral("2001:db8:0:0:0:0:0:5");
    for (int look = 0; look < 100 && get_local_addr() != global; ++look) {
        QThread::msleep(20);
    }
    if (get_local_addr() != global) {
        return NO_IPV6_ADDRESS;
    }
    try {
        const IpConsole quiet = [](const QString&) {
        };
        CreateConnections client(UDPC, loopback_text(9), QString(), true, PATIENT_TIMEOUT, quiet);
        client.end_connection();
    } catch (...) {
        return FAILED_WITH_IPV6;
    }
    return BROADCAST_OK;
}

} // namespace

class TestIpConnect : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void exchange_in_each_mode_data();
    void exchange_in_each_mode();
    void tcp_server_write_waits_for_the_peer();
    void server_write_without_peer_sends_nothing_data();
    void server_write_without_peer_sends_nothing();
    void udp_server_answers_the_first_sender();
    void udp_server_with_remote_sends_there_at_once();
    void tcp_server_serves_the_next_connection();
    void tcp_server_port_is_free_again_after_close();
    void broadcast_servers_share_their_port();
    void broadcast_client_binds_to_the_given_local_address();
    void broadcast_reaches_a_listener_in_a_private_network();
    void refused_connection_has_its_kind();
    void reset_is_recorded_and_raised_after_close();
    void peer_close_delivers_every_byte_then_reading_fails();
    void flood_fails_the_link_and_releases_its_memory_data();
    void flood_fails_the_link_and_releases_its_memory();
    void unbindable_local_address_is_a_system_error();
    void invalid_arguments_data();
    void invalid_arguments();
    void system_errors_map_to_kinds_data();
    void system_errors_map_to_kinds();
};

void TestIpConnect::exchange_in_each_mode_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("tcp client") << "tcpc";
    QTest::newRow("tcp server") << "tcps";
    QTest::newRow("udp client") << "udpc";
    QTest::newRow("udp server") << "udps";
}

// The program sends a command, the peer answers 20 bytes in two segments 1 ms apart, and the answer is
// read as one piece; after end_connection nothing is connected any more.
void TestIpConnect::exchange_in_each_mode() {
    QFETCH(QString, mode);
    ConsoleCapture console;
    PeerSocket peer;
    std::unique_ptr<CreateConnections> connection;
    quint16 program_port = 0;
    const bool stream = mode.startsWith(QLatin1String("tcp"));

    if (mode == QLatin1String("tcpc")) {
        PeerSocket listener = PeerSocket::tcp_listener();
        connection = std::make_unique<CreateConnections>(mode, loopback_text(listener.port()), QString(),
                                                         false, PATIENT_TIMEOUT, console.writer());
        peer = listener.accept();
    } else if (mode == QLatin1String("tcps")) {
        connection = std::make_unique<CreateConnections>(mode, QString(), loopback_text(0), false,
                                                         PATIENT_TIMEOUT, console.writer());
        peer = PeerSocket::tcp_connect(connection->local_address().port());
    } else if (mode == QLatin1String("udpc")) {
        peer = PeerSocket::udp_bound();
        connection = std::make_unique<CreateConnections>(mode, loopback_text(peer.port()), QString(), false,
                                                         PATIENT_TIMEOUT, console.writer());
    } else {
        connection = std::make_unique<CreateConnections>(mode, QString(), loopback_text(0), false,
                                                         PATIENT_TIMEOUT, console.writer());
        peer = PeerSocket::udp_bound();
        program_port = connection->local_address().port();
        // A UDP server learns its peer from the first datagram, which is data like any other.
        peer.send("HELLO\r", program_port);
        QCOMPARE(first_piece(*connection), QByteArray("HELLO\r"));
    }
    QVERIFY(peer.is_open());

    connection->write(QStringLiteral("PING\r"));
    quint16 from_port = 0;
    QCOMPARE(peer.receive(5, 5000, &from_port), QByteArray("PING\r"));
    if (!stream) {
        program_port = from_port;
    }

    const QByteArray answer = "0123456789ABCDEFGHI\r";
    QCOMPARE(answer.size(), 20);
    peer.send(answer.left(9), program_port);
    QThread::msleep(1);
    peer.send(answer.mid(9), program_port);
    QCOMPARE(first_piece(*connection), answer);
    QCOMPARE(connection->read(), QByteArray());

    connection->end_connection();
    QCOMPARE(connection->read(), QByteArray("Error: No Connection\r"));
    QVERIFY2(console.lines().filter(QStringLiteral("Error")).isEmpty(),
             qPrintable(console.lines().join('\n')));
    QVERIFY2(console.lines().filter(QStringLiteral("on_finished:[ipconnect][2")).size() >= 1,
             qPrintable(console.lines().join('\n')));
}

void TestIpConnect::tcp_server_write_waits_for_the_peer() {
    ConsoleCapture console;
    CreateConnections connection(TCPS, QString(), loopback_text(0), false, PATIENT_TIMEOUT, console.writer());
    const quint16 port = connection.local_address().port();
    QByteArray peer_got;
    PeerSocket peer;
    // The device connects only some time after the program wrote.
    std::thread device([port, &peer_got, &peer] {
        QThread::msleep(500);
        peer = PeerSocket::tcp_connect(port);
        peer_got = peer.receive(5, 10000);
    });
    connection.write(QStringLiteral("LATE\r"));
    device.join();
    QCOMPARE(peer_got, QByteArray("LATE\r"));
    QVERIFY(!console.contains(QStringLiteral("[ipconnect][01] Error:no socket")));
    connection.end_connection();
}

void TestIpConnect::server_write_without_peer_sends_nothing_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("tcp server") << "tcps";
    QTest::newRow("udp server") << "udps";
}

// No peer within the hand-over wait (4 s): the write gives up with the console line, and a peer that
// shows up only afterwards gets nothing of it.
void TestIpConnect::server_write_without_peer_sends_nothing() {
    QFETCH(QString, mode);
    ConsoleCapture console;
    CreateConnections connection(mode, QString(), loopback_text(0), false, PATIENT_TIMEOUT, console.writer());
    QElapsedTimer clock;
    clock.start();
    connection.write(QStringLiteral("LOST\r"));
    // A loose lower bound: the write must have waited for the peer, not given up at once.
    QVERIFY2(clock.elapsed() >= 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(console.lines().count(QStringLiteral("[ipconnect][01] Error:no socket")), 1);

    PeerSocket late_peer;
    if (mode == QLatin1String("tcps")) {
        late_peer = PeerSocket::tcp_connect(connection.local_address().port());
        QVERIFY(late_peer.is_open());
        QCOMPARE(late_peer.receive(1, 300), QByteArray());
    }
    connection.end_connection();
}

void TestIpConnect::udp_server_answers_the_first_sender() {
    ConsoleCapture console;
    CreateConnections connection(UDPS, QString(), loopback_text(0), false, PATIENT_TIMEOUT, console.writer());
    const quint16 port = connection.local_address().port();
    PeerSocket first = PeerSocket::udp_bound();
    PeerSocket second = PeerSocket::udp_bound();
    first.send("A", port);
    QCOMPARE(first_piece(connection), QByteArray("A"));
    second.send("B", port);
    QCOMPARE(first_piece(connection), QByteArray("B"));

    connection.write(QByteArray("REPLY"));
    QCOMPARE(first.receive(5), QByteArray("REPLY"));
    QCOMPARE(second.receive(1, 300), QByteArray());
    connection.end_connection();
}

void TestIpConnect::udp_server_with_remote_sends_there_at_once() {
    ConsoleCapture console;
    PeerSocket remote = PeerSocket::udp_bound();
    CreateConnections connection(UDPS, loopback_text(remote.port()), loopback_text(0), false, PATIENT_TIMEOUT,
                                 console.writer());
    QElapsedTimer clock;
    clock.start();
    connection.write(QStringLiteral("TO REMOTE"));
    // No hand-over is needed, so the write must not sit out the 4 s wait of the server modes.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(remote.receive(9), QByteArray("TO REMOTE"));

    remote.send("BACK", connection.local_address().port());
    QCOMPARE(first_piece(connection), QByteArray("BACK"));
    connection.end_connection();
}

// A device that drops its connection and connects again is served again, and the program's next write
// goes to the new connection, not to the one that is gone.
void TestIpConnect::tcp_server_serves_the_next_connection() {
    LogCapture log;
    ConsoleCapture console;
    CreateConnections connection(TCPS, QString(), loopback_text(0), false, PATIENT_TIMEOUT, console.writer());
    const quint16 port = connection.local_address().port();
    {
        PeerSocket once = PeerSocket::tcp_connect(port);
        once.send("one");
        QCOMPARE(first_piece(connection), QByteArray("one"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("[ipconnect] connection closed by peer")), 10000);

    PeerSocket again = PeerSocket::tcp_connect(port);
    connection.write(QStringLiteral("two"));
    QCOMPARE(again.receive(3), QByteArray("two"));
    again.send("three");
    QCOMPARE(first_piece(connection), QByteArray("three"));
    QVERIFY(!console.contains(QStringLiteral("[ipconnect][01] Error:no socket")));

    // A connection that ended cleanly is no failure of the server; reading between connections only
    // finds nothing.
    QCOMPARE(thrown_kind([&] { connection.end_connection(); }), QString());
    QVERIFY(!console.contains(QStringLiteral("[ipconnect][00] Error: Connection closed by peer")));
}

void TestIpConnect::tcp_server_port_is_free_again_after_close() {
    ConsoleCapture console;
    quint16 port = 0;
    {
        CreateConnections connection(TCPS, QString(), loopback_text(0), false, PATIENT_TIMEOUT,
                                     console.writer());
        port = connection.local_address().port();
        PeerSocket peer = PeerSocket::tcp_connect(port);
        connection.write(QStringLiteral("X"));
        QCOMPARE(peer.receive(1), QByteArray("X"));
        // The program closes first, so its end of the connection is the one left in TIME_WAIT.
        connection.end_connection();
        QCOMPARE(peer.receive(1, 2000), QByteArray());
    }
    QString message;
    QCOMPARE(thrown_kind(
                 [&] {
                     CreateConnections again(TCPS, QString(), loopback_text(port), false, PATIENT_TIMEOUT,
                                             console.writer());
                     again.end_connection();
                 },
                 &message),
             QString());
}

// With broadcast on, a UDP server binds to all interfaces and shares its port; without, the port is taken.
// Binding sends nothing.
void TestIpConnect::broadcast_servers_share_their_port() {
    ConsoleCapture console;
    CreateConnections first(UDPS, QString(), QStringLiteral("127.0.0.1:0"), true, PATIENT_TIMEOUT,
                            console.writer());
    QCOMPARE(first.local_address().host(), QString("0.0.0.0"));
    const quint16 port = first.local_address().port();
    CreateConnections second(UDPS, QString(), loopback_text(port), true, PATIENT_TIMEOUT, console.writer());
    QCOMPARE(second.local_address().port(), port);

    QString message;
    QCOMPARE(thrown_kind(
                 [&] {
                     CreateConnections(UDPS, QString(), QStringLiteral("0.0.0.0:%1").arg(port), false,
                                       PATIENT_TIMEOUT, console.writer());
                 },
                 &message),
             QString("SocketSystemError"));
    QCOMPARE(message, qt_error_string(EADDRINUSE));
    second.end_connection();
    first.end_connection();
}

// Constructing a broadcast client only binds; nothing is written, so nothing is broadcast.
void TestIpConnect::broadcast_client_binds_to_the_given_local_address() {
    ConsoleCapture console;
    CreateConnections connection(UDPC, QStringLiteral("127.0.0.1:1500"), QStringLiteral("127.0.0.1:8235"),
                                 true, PATIENT_TIMEOUT, console.writer());
    QVERIFY(connection.udp_broadcast());
    QCOMPARE(connection.local_address().host(), QString("127.0.0.1"));
    // The local port of the text is not used: the client takes any free port.
    QVERIFY(connection.local_address().port() != 0);
    connection.end_connection();
}

// A broadcast client with its broadcast option sends to the limited broadcast address; a broadcast UDP
// server gets the datagram and answers its sender. Only inside a network namespace the test creates.
void TestIpConnect::broadcast_reaches_a_listener_in_a_private_network() {
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::_exit(broadcast_in_private_namespace());
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == NO_NAMESPACE) {
        QSKIP("no private network namespace can be created here");
    }
    if (WEXITSTATUS(status) == NO_IPV6_ADDRESS) {
        QSKIP("the broadcast passed; no IPv6 address can be given to loopback here for the rest");
    }
    QCOMPARE(WEXITSTATUS(status), int(BROADCAST_OK));
}

void TestIpConnect::refused_connection_has_its_kind() {
    ConsoleCapture console;
    const quint16 port = PeerSocket::closed_tcp_port();
    QString message;
    QCOMPARE(thrown_kind(
                 [&] {
                     CreateConnections(TCPC, loopback_text(port), QString(), false, PATIENT_TIMEOUT,
                                       console.writer());
                 },
                 &message),
             QString("ConnectionRefusedError"));
    QCOMPARE(message, qt_error_string(ECONNREFUSED));
}

void TestIpConnect::reset_is_recorded_and_raised_after_close() {
    ConsoleCapture console;
    PeerSocket listener = PeerSocket::tcp_listener();
    CreateConnections connection(TCPC, loopback_text(listener.port()), QString(), false, PATIENT_TIMEOUT,
                                 console.writer());
    PeerSocket peer = listener.accept();
    QVERIFY(peer.is_open());
    peer.reset();
    const QString reset_text = qt_error_string(ECONNRESET);
    QVERIFY2(wait_for_line(console, QStringLiteral("[ipconnect][00] Error: ") + reset_text),
             qPrintable(console.lines().join('\n')));

    // Writing into the reset connection forgets it quietly; the next write has no socket any more and
    // says so at once, as nothing can hand a client a new one.
    connection.write(QStringLiteral("A"));
    connection.write(QStringLiteral("B"));
    QVERIFY(console.contains(QStringLiteral("[ipconnect][01] Error:no socket")));

    QString message;
    QCOMPARE(thrown_kind([&] { connection.end_connection(); }, &message), QString("ConnectionResetError"));
    QCOMPARE(message, reset_text);
    QVERIFY(console.contains(QStringLiteral("on_failed:") + reset_text));
    QCOMPARE(connection.read(), QByteArray("Error: No Connection\r"));
}

// A client's peer that closes its end has said all it will say: the reader gets every byte, and then a
// reset, so that nobody waits for an answer in vain; the close itself is no failure of the connection.
void TestIpConnect::peer_close_delivers_every_byte_then_reading_fails() {
    ConsoleCapture console;
    PeerSocket listener = PeerSocket::tcp_listener();
    CreateConnections connection(TCPC, loopback_text(listener.port()), QString(), false, PATIENT_TIMEOUT,
                                 console.writer());
    PeerSocket peer = listener.accept();
    peer.send("LAST WORDS\r");
    peer.close();
    QByteArray all;
    QString message;
    QString kind;
    QElapsedTimer clock;
    clock.start();
    while (kind.isEmpty() && clock.elapsed() < 10000) {
        kind = thrown_kind([&] { all.append(connection.read()); }, &message);
        QTest::qWait(5);
    }
    QCOMPARE(all, QByteArray("LAST WORDS\r"));
    QCOMPARE(kind, QString("ConnectionResetError"));
    QCOMPARE(message, QString("Connection closed by peer"));
    // Every later read says the same.
    QCOMPARE(thrown_kind([&] { connection.read(); }), QString("ConnectionResetError"));
    QCOMPARE(thrown_kind([&] { connection.end_connection(); }), QString());
    QVERIFY2(!console.contains(QStringLiteral("[ipconnect][00] Error: Connection closed by peer")),
             qPrintable(console.lines().join('\n')));
}

void TestIpConnect::flood_fails_the_link_and_releases_its_memory_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("tcp client") << "tcpc";
    QTest::newRow("tcp server") << "tcps";
    QTest::newRow("udp client") << "udpc";
    QTest::newRow("udp server") << "udps";
}

// A peer that sends four times the bound without the pause that ends a burst: the link fails with its own
// error once it holds more than the bound, and lets go of what it held.
void TestIpConnect::flood_fails_the_link_and_releases_its_memory() {
    QFETCH(QString, mode);
    ConsoleCapture console;
    PeerSocket peer;
    std::unique_ptr<CreateConnections> connection;
    quint16 program_port = 0;
    if (mode == QLatin1String("tcpc")) {
        PeerSocket listener = PeerSocket::tcp_listener();
        connection = std::make_unique<CreateConnections>(mode, loopback_text(listener.port()), QString(),
                                                         false, PATIENT_TIMEOUT, console.writer());
        peer = listener.accept();
    } else if (mode == QLatin1String("tcps")) {
        connection = std::make_unique<CreateConnections>(mode, QString(), loopback_text(0), false,
                                                         PATIENT_TIMEOUT, console.writer());
        peer = PeerSocket::tcp_connect(connection->local_address().port());
    } else if (mode == QLatin1String("udpc")) {
        peer = PeerSocket::udp_bound();
        connection = std::make_unique<CreateConnections>(mode, loopback_text(peer.port()), QString(), false,
                                                         PATIENT_TIMEOUT, console.writer());
        program_port = connection->local_address().port();
    } else {
        connection = std::make_unique<CreateConnections>(mode, QString(), loopback_text(0), false,
                                                         PATIENT_TIMEOUT, console.writer());
        peer = PeerSocket::udp_bound();
        program_port = connection->local_address().port();
    }
    QVERIFY(peer.is_open());

    constexpr qint64 FLOOD_BYTES = 8 * qint64(RECEIVE_BUFFER_LIMIT);
    std::atomic<bool> flooding{true};
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const QByteArray chunk(SOCKET_MAX_READ_NUM, 'x');
        try {
            for (qint64 sent = 0; sent < FLOOD_BYTES && !stop; sent += chunk.size()) {
                peer.send(chunk, program_port);
                // A breath now and then, far shorter than the quiet that ends a burst, so that the
                // receiver keeps up and few datagrams are lost.
                if ((sent / chunk.size()) % 32 == 31) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
        } catch (const std::exception&) {
            // The link shut the stream: the flood is over.
        }
        flooding = false;
    });
    QString kind;
    QString message;
    QByteArray read_before;
    QElapsedTimer quiet;
    // Until the link fails, or long after the flood ended (where nothing bounds the link).
    while (kind.isEmpty() && (flooding || !quiet.isValid() || quiet.elapsed() < 3000)) {
        if (!flooding && !quiet.isValid()) {
            quiet.start();
        }
        kind = thrown_kind([&] { read_before.append(connection->read()); }, &message);
        QTest::qWait(5);
    }
    stop = true;
    peer.shutdown();
    flood.join();

    QCOMPARE(kind, QString("ReceiveOverflowError"));
    QCOMPARE(message, QString("more than 1048576 bytes arrived without being read: the link is closed"));
    QCOMPARE(read_before, QByteArray());
    QCOMPARE(connection->held_bytes(), 0);
    QVERIFY2(console.contains(QStringLiteral("[ipconnect][00] Error: ") + message),
             qPrintable(console.lines().join('\n')));
    // The link stays failed, and the failure already reported is not raised again by the close.
    QCOMPARE(thrown_kind([&] { connection->read_datagrams(); }), QString("ReceiveOverflowError"));
    QCOMPARE(thrown_kind([&] { connection->end_connection(); }), QString());
}

void TestIpConnect::unbindable_local_address_is_a_system_error() {
    ConsoleCapture console;
    QString message;
    // A documentation address that belongs to no interface of this machine; binding sends nothing.
    QCOMPARE(thrown_kind(
                 [&] {
                     CreateConnections(TCPS, QString(), QStringLiteral("203.0.113.9:0"), false,
                                       PATIENT_TIMEOUT, console.writer());
                 },
                 &message),
             QString("SocketSystemError"));
    QCOMPARE(message, qt_error_string(EADDRNOTAVAIL));
}

void TestIpConnect::invalid_arguments_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("message");
    const QString no_address = QStringLiteral("Error: no valid ip address or port number");
    QTest::newRow("unknown mode") << "tcp"
                                  << "127.0.0.1:1"
                                  << "127.0.0.1:2"
                                  << "mode tcp not supported";
    QTest::newRow("mode in capitals") << "TCPC"
                                      << "127.0.0.1:1"
                                      << ""
                                      << "mode TCPC not supported";
    QTest::newRow("host without port") << "tcpc"
                                       << "192.168.0.7"
                                       << "" << no_address;
    QTest::newRow("two colons") << "udpc"
                                << "127.0.0.1:1:2"
                                << "" << no_address;
    QTest::newRow("port not a number") << "tcpc"
                                       << "127.0.0.1:80a"
                                       << "" << no_address;
    QTest::newRow("port out of range") << "tcpc"
                                       << "127.0.0.1:65536"
                                       << "" << no_address;
    QTest::newRow("empty host") << "tcps"
                                << ""
                                << ":8235" << no_address;
    QTest::newRow("server needs local") << "tcps"
                                        << "127.0.0.1:1"
                                        << "" << no_address;
    QTest::newRow("udp server needs local") << "udps"
                                            << "127.0.0.1:1"
                                            << "" << no_address;
    QTest::newRow("client needs remote") << "tcpc"
                                         << ""
                                         << "127.0.0.1:1" << no_address;
}

void TestIpConnect::invalid_arguments() {
    QFETCH(QString, mode);
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(QString, message);
    ConsoleCapture console;
    QString thrown_message;
    QCOMPARE(
        thrown_kind([&] { CreateConnections(mode, remote, local, false, PATIENT_TIMEOUT, console.writer()); },
                    &thrown_message),
        QString("ValueError"));
    QCOMPARE(thrown_message, message);
}

void TestIpConnect::system_errors_map_to_kinds_data() {
    QTest::addColumn<int>("error_number");
    QTest::addColumn<QString>("kind");
    QTest::newRow("connect time-out") << int(ETIMEDOUT) << "ConnectTimeoutError";
    QTest::newRow("refused") << int(ECONNREFUSED) << "ConnectionRefusedError";
    QTest::newRow("reset") << int(ECONNRESET) << "ConnectionResetError";
    QTest::newRow("broken pipe") << int(EPIPE) << "ConnectionResetError";
    QTest::newRow("address in use") << int(EADDRINUSE) << "SocketSystemError";
    QTest::newRow("no route") << int(EHOSTUNREACH) << "SocketSystemError";
}

// The session tells these kinds apart by catching them; each is also a system error for the closing step.
void TestIpConnect::system_errors_map_to_kinds() {
    QFETCH(int, error_number);
    QFETCH(QString, kind);
    try {
        throw_socket_error(error_number);
    } catch (const SocketSystemError& error) {
        QCOMPARE(QString::fromLatin1(error.type_name()), kind);
        QCOMPARE(error.message(), qt_error_string(error_number));
        return;
    }
    QFAIL("no system error was thrown");
}

QTEST_GUILESS_MAIN(TestIpConnect)
#include "tst_ipconnect.moc"
