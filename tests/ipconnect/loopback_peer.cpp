#include "loopback_peer.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace mirelo::test {

namespace {

// Port 0 lets bind pick a free port; htonl and htons put the address and port into network byte
// order.
sockaddr_in loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Non-negative results pass through unchanged, so a call can be wrapped inline; a failure throws
// with a message of the form "what: error text".
int checked(int result, const char* what) {
    if (result < 0) {
        throw std::runtime_error(std::string(what) + ": " + qt_error_string(errno).toStdString());
    }
    return result;
}

int open_socket(int type) {
    return checked(::socket(AF_INET, type, 0), "socket");
}

void bind_loopback(int fd) {
    const sockaddr_in address = loopback(0);
    checked(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), "bind");
}

} // namespace

// Self-move is skipped because closing first would lose the descriptor; the source is left at -1
// so its destructor closes nothing.
PeerSocket& PeerSocket::operator=(PeerSocket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

PeerSocket::~PeerSocket() {
    close();
}

void PeerSocket::close() {
    // Setting -1 afterwards makes a second close, or the destructor after a close, do nothing.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

PeerSocket PeerSocket::tcp_listener() {
    PeerSocket peer(open_socket(SOCK_STREAM));
    // Binding to port 0 lets the system choose; port() reads the chosen one back. The backlog of 4
    // lets a few connections wait for accept.
    bind_loopback(peer.fd_);
    checked(::listen(peer.fd_, 4), "listen");
    return peer;
}

PeerSocket PeerSocket::tcp_connect(quint16 port, int wait_ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // A new socket is opened each round and the failed one is closed by its destructor at the
        // end of the loop; with wait_ms 5000 and a 10 ms pause, about 500 attempts run before a
        // closed PeerSocket comes back instead of an exception.
        PeerSocket peer(open_socket(SOCK_STREAM));
        const sockaddr_in address = loopback(port);
        if (::connect(peer.fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            // TCP_NODELAY switches off Nagle's algorithm so small writes are not held back to be
            // merged.
            const int on = 1;
            ::setsockopt(peer.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return peer;
        }
        if (clock.elapsed() > wait_ms) {
            return PeerSocket();
        }
        QThread::msleep(10);
    }
}

PeerSocket PeerSocket::udp_bound() {
    PeerSocket peer(open_socket(SOCK_DGRAM));
    bind_loopback(peer.fd_);
    return peer;
}

quint16 PeerSocket::closed_tcp_port() {
    PeerSocket probe(open_socket(SOCK_STREAM));
    bind_loopback(probe.fd_);
    // probe is closed when it leaves scope, after its port was read, so the port was free a moment
    // ago and nothing listens on it.
    return probe.port();
}

quint16 PeerSocket::port() const {
    sockaddr_in own{};
    socklen_t size = sizeof own;
    checked(::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size), "getsockname");
    return ntohs(own.sin_port);
}

PeerSocket PeerSocket::accept(int wait_ms) {
    // Polling first means a missing client gives a closed PeerSocket after wait_ms rather than
    // blocking in accept; a poll error counts the same as a time-out.
    pollfd entry{fd_, POLLIN, 0};
    if (::poll(&entry, 1, wait_ms) <= 0) {
        return PeerSocket();
    }
    PeerSocket connection(checked(::accept(fd_, nullptr, nullptr), "accept"));
    const int on = 1;
    ::setsockopt(connection.fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection;
}

void PeerSocket::send(const QByteArray& bytes, quint16 to_port) {
    if (to_port != 0) {
        const sockaddr_in address = loopback(to_port);
        checked(static_cast<int>(::sendto(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), 0,
                                          reinterpret_cast<const sockaddr*>(&address), sizeof address)),
                "sendto");
        return;
    }
    // MSG_NOSIGNAL turns a send on a closed connection into an EPIPE failure, thrown by checked,
    // instead of a SIGPIPE.
    checked(static_cast<int>(::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL)),
            "send");
}

QByteArray PeerSocket::receive(int count, int wait_ms, quint16* from_port) {
    QByteArray received;
    QElapsedTimer clock;
    clock.start();
    while (received.size() < count) {
        // One deadline covers the whole loop, so each poll waits only for what is left of wait_ms.
        // A stream keeps reading until count bytes arrive, possibly more, for example 9 and then
        // 11 bytes for a count of 20; a datagram socket stops after one datagram.
        const int left = wait_ms - static_cast<int>(clock.elapsed());
        pollfd entry{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, left) <= 0) {
            break;
        }
        char buffer[4096];
        sockaddr_in from{};
        socklen_t from_size = sizeof from;
        const ssize_t got =
            ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        // 0 means the peer closed and a negative value means a read error; both end the loop with
        // whatever was collected.
        if (got <= 0) {
            break;
        }
        received.append(buffer, static_cast<int>(got));
        // The port is taken only when an IPv4 sender address was filled in; otherwise from_port
        // keeps its old value.
        if (from_port != nullptr && from.sin_family == AF_INET) {
            *from_port = ntohs(from.sin_port);
        }
        int type = 0;
        socklen_t type_size = sizeof type;
        if (::getsockopt(fd_, SOL_SOCKET, SO_TYPE, &type, &type_size) == 0 && type == SOCK_DGRAM) {
            break;
        }
    }
    return received;
}

void PeerSocket::reset() {
    // Linger on with a time of 0 makes close discard unsent data and send RST instead of FIN.
    const linger abort_on_close{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    close();
}

void PeerSocket::shutdown() {
    // The descriptor stays open; close or the destructor still releases it.
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

ConsoleCapture::ConsoleCapture() : shared_(std::make_shared<Shared>()) {}

IpConsole ConsoleCapture::writer() const {
    // The lambda holds its own shared_ptr, so the list stays alive as long as any writer does,
    // even after this capture is destroyed.
    std::shared_ptr<Shared> shared = shared_;
    return [shared](const QString& line) {
        QMutexLocker lock(&shared->mutex);
        shared->lines << line;
    };
}

QStringList ConsoleCapture::lines() const {
    QMutexLocker lock(&shared_->mutex);
    // Returns a copy taken under the lock, so the caller reads it without holding the mutex.
    return shared_->lines;
}

bool ConsoleCapture::contains(const QString& text) const {
    // Compares whole lines, not substrings.
    return lines().contains(text);
}

} // namespace mirelo::test
