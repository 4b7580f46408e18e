#include "ip_socket.h"

#include "ipconnect_errors.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace mirelo {

namespace {

#ifdef MSG_NOSIGNAL
// A send on a connection the peer closed must come back as EPIPE, not end the program with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

int milliseconds(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    // Round up, so that a time-out below a millisecond still waits instead of spinning.
    return static_cast<int>(std::ceil(seconds * 1000.0));
}

} // namespace

SocketAddress::SocketAddress() : address_{} {
    address_.sin_family = AF_INET;
}

SocketAddress SocketAddress::any(quint16 port) {
    SocketAddress result;
    result.address_.sin_addr.s_addr = htonl(INADDR_ANY);
    result.address_.sin_port = htons(port);
    return result;
}

SocketAddress SocketAddress::resolve(const QString& host, quint16 port) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        const QString text =
            status == EAI_SYSTEM ? qt_error_string(errno) : QString::fromLocal8Bit(gai_strerror(status));
        throw SocketSystemError(text);
    }
    SocketAddress result(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    result.address_.sin_port = htons(port);
    freeaddrinfo(found);
    return result;
}

QString SocketAddress::host() const {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address_.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 SocketAddress::port() const {
    return ntohs(address_.sin_port);
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    return address_.sin_addr.s_addr == other.address_.sin_addr.s_addr &&
           address_.sin_port == other.address_.sin_port;
}

std::shared_ptr<IpSocket> IpSocket::create(Kind kind) {
    const int fd = ::socket(AF_INET, kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (fd < 0) {
        throw_socket_error(errno);
    }
    return std::shared_ptr<IpSocket>(new IpSocket(fd, kind));
}

IpSocket::~IpSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void IpSocket::set_option(int level, int option, int value) {
    if (::setsockopt(fd_, level, option, &value, sizeof value) != 0) {
        throw_socket_error(errno);
    }
}

void IpSocket::set_shared_port() {
#ifdef SO_REUSEPORT
    set_option(SOL_SOCKET, SO_REUSEPORT, 1);
#else
    set_option(SOL_SOCKET, SO_REUSEADDR, 1);
#endif
}

void IpSocket::set_reuse_address() {
    set_option(SOL_SOCKET, SO_REUSEADDR, 1);
}

void IpSocket::set_broadcast() {
    set_option(SOL_SOCKET, SO_BROADCAST, 1);
}

void IpSocket::bind(const SocketAddress& address) {
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address.raw()), sizeof(sockaddr_in)) != 0) {
        throw_socket_error(errno);
    }
}

void IpSocket::connect(const SocketAddress& address) {
    int status = 0;
    do {
        status = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address.raw()), sizeof(sockaddr_in));
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        throw_socket_error(errno);
    }
}

void IpSocket::listen(int backlog) {
    if (::listen(fd_, backlog) != 0) {
        throw_socket_error(errno);
    }
}

SocketAddress IpSocket::local_address() const {
    sockaddr_in own{};
    socklen_t size = sizeof own;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        throw_socket_error(errno);
    }
    return SocketAddress(own);
}

bool IpSocket::wait_readable(double timeout_s) {
    pollfd entry{fd_, POLLIN, 0};
    const int status = ::poll(&entry, 1, milliseconds(timeout_s));
    if (status < 0) {
        if (errno == EINTR) {
            return false;
        }
        throw_socket_error(errno);
    }
    return status > 0;
}

std::shared_ptr<IpSocket> IpSocket::accept(double timeout_s) {
    if (!wait_readable(timeout_s)) {
        return nullptr;
    }
    const int fd = ::accept(fd_, nullptr, nullptr);
    if (fd < 0) {
        // The peer may have given up between the wake-up and the accept: that is just no connection yet.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
            return nullptr;
        }
        throw_socket_error(errno);
    }
    return std::shared_ptr<IpSocket>(new IpSocket(fd, Kind::Stream));
}

IpSocket::Received IpSocket::receive(int max_bytes, double timeout_s) {
    Received result;
    if (!wait_readable(timeout_s)) {
        result.timed_out = true;
        return result;
    }
    result.bytes.resize(max_bytes);
    sockaddr_in from{};
    socklen_t from_size = sizeof from;
    const ssize_t count = ::recvfrom(fd_, result.bytes.data(), static_cast<size_t>(max_bytes), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
    if (count < 0) {
        result.bytes.clear();
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            result.timed_out = true;
            return result;
        }
        throw_socket_error(errno);
    }
    result.bytes.resize(static_cast<int>(count));
    if (kind_ == Kind::Stream) {
        result.peer_closed = count == 0;
    } else if (from_size >= sizeof(sockaddr_in) && from.sin_family == AF_INET) {
        result.sender = SocketAddress(from);
    }
    return result;
}

void IpSocket::send(const QByteArray& data, const std::optional<SocketAddress>& destination) {
    if (shut_down_.load()) {
        throw_socket_error(EPIPE);
    }
    const char* next = data.constData();
    size_t left = static_cast<size_t>(data.size());
    do {
        const ssize_t count = destination ? ::sendto(fd_, next, left, SEND_FLAGS,
                                                     reinterpret_cast<const sockaddr*>(&destination->raw()),
                                                     sizeof(sockaddr_in))
                                          : ::send(fd_, next, left, SEND_FLAGS);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw_socket_error(errno);
        }
        next += count;
        left -= static_cast<size_t>(count);
    } while (left > 0);
}

void IpSocket::shutdown() {
    shut_down_.store(true);
    ::shutdown(fd_, SHUT_RDWR);
}

} // namespace mirelo
