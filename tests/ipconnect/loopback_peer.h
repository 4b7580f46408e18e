// The far end of a connection in the tests: plain loopback sockets of the system, used in the blocking way
// a device or a test tool would use them, plus a collector for the connection layer's console lines.
#pragma once

#include "ipconnect/ip_console.h"

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace mirelo::test {

// One socket of the peer on 127.0.0.1; closed when it goes.
class PeerSocket {
public:
    PeerSocket() = default;
    explicit PeerSocket(int fd) : fd_(fd) {}
    PeerSocket(PeerSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    PeerSocket& operator=(PeerSocket&& other) noexcept;
    ~PeerSocket();

    // A TCP socket listening on 127.0.0.1 on a free port.
    static PeerSocket tcp_listener();
    // A TCP connection to 127.0.0.1:port, retried until the far end listens or `wait_ms` passed.
    static PeerSocket tcp_connect(quint16 port, int wait_ms = 5000);
    // A UDP socket bound to 127.0.0.1 on a free port.
    static PeerSocket udp_bound();
    // A port of 127.0.0.1 on which nothing listens (taken and released again).
    static quint16 closed_tcp_port();

    bool is_open() const { return fd_ >= 0; }
    quint16 port() const;
    // The next connection of a listener, or a closed socket after `wait_ms`.
    PeerSocket accept(int wait_ms = 5000);
    // Sends on a connection, or to 127.0.0.1:port for a datagram socket when a port is given. TCP_NODELAY
    // is on for connections, so each call leaves as a segment of its own.
    void send(const QByteArray& bytes, quint16 to_port = 0);
    // What arrives within `wait_ms`, until `count` bytes came (one datagram at most for UDP); the port of
    // the sender goes to `from_port` if given.
    QByteArray receive(int count, int wait_ms = 5000, quint16* from_port = nullptr);
    // Closes so that the other side gets a reset instead of an orderly end.
    void reset();
    // Ends both directions; a send blocked on another thread returns at once with a failure.
    void shutdown();
    void close();

private:
    int fd_ = -1;
};

// Collects the "[ipconnect]" lines of connections; safe for the receiver's thread.
class ConsoleCapture {
public:
    ConsoleCapture();
    IpConsole writer() const;
    QStringList lines() const;
    bool contains(const QString& text) const;

private:
    struct Shared {
        QMutex mutex;
        QStringList lines;
    };
    std::shared_ptr<Shared> shared_;
};

} // namespace mirelo::test
