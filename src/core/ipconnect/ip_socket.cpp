#include "ip_socket.h"

#include "ipconnect_errors.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <cmath>
#include <mutex>

namespace mirelo {

namespace {

int milliseconds(double seconds) {
    if (seconds <= 0) {
        return 0;
    }
    // Round up, so that a time-out below a millisecond still waits instead of spinning.
    return static_cast<int>(std::ceil(seconds * 1000.0));
}

// The system's differences, each in one place: the handle type, closing, the error number of the
// last call, and the calls whose argument types differ.
#ifdef Q_OS_WIN

using NativeHandle = SOCKET;
using AddressSize = int;
using ByteCount = int;
constexpr int SEND_FLAGS = 0;
constexpr int RECEIVE_FLAGS = 0;
constexpr int SHUTDOWN_BOTH = SD_BOTH;
constexpr int ERROR_INTERRUPTED = WSAEINTR;
constexpr int ERROR_WOULD_BLOCK = WSAEWOULDBLOCK;
constexpr int ERROR_TRY_AGAIN = WSAEWOULDBLOCK;
constexpr int ERROR_ABORTED = WSAECONNABORTED;
constexpr int ERROR_SHUT_DOWN = WSAESHUTDOWN;
#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

// Winsock must be started once per process before its first call; it stays started until the process
// ends. A failure is the system's error for every call that needs it.
void start_sockets() {
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        throw_socket_error(started);
    }
}

int last_error() {
    return WSAGetLastError();
}

bool is_valid(NativeHandle handle) {
    return handle != INVALID_SOCKET;
}

void close_handle(NativeHandle handle) {
    ::closesocket(handle);
}

// Without this, Windows reports the ICMP "port unreachable" of an earlier datagram as a reset on the
// next receive of the socket, which would end a UDP receiver whose peer was just not listening yet.
// Other systems report nothing on an unconnected datagram socket; a connected one keeps its report.
void keep_datagram_receiver_alive(NativeHandle handle) {
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(handle, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr);
}

#else

using NativeHandle = int;
using AddressSize = socklen_t;
using ByteCount = size_t;
#ifdef MSG_NOSIGNAL
// A send on a connection the peer closed must come back as EPIPE, not end the program with SIGPIPE.
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif
constexpr int RECEIVE_FLAGS = MSG_DONTWAIT;
constexpr int SHUTDOWN_BOTH = SHUT_RDWR;
constexpr int ERROR_INTERRUPTED = EINTR;
constexpr int ERROR_WOULD_BLOCK = EWOULDBLOCK;
constexpr int ERROR_TRY_AGAIN = EAGAIN;
constexpr int ERROR_ABORTED = ECONNABORTED;
constexpr int ERROR_SHUT_DOWN = EPIPE;

void start_sockets() {}

int last_error() {
    return errno;
}

bool is_valid(NativeHandle handle) {
    return handle >= 0;
}

void close_handle(NativeHandle handle) {
    ::close(handle);
}

void keep_datagram_receiver_alive(NativeHandle) {}

#endif

NativeHandle native(qintptr handle) {
    return static_cast<NativeHandle>(handle);
}

bool is_retry(int error) {
    return error == ERROR_INTERRUPTED || error == ERROR_WOULD_BLOCK || error == ERROR_TRY_AGAIN;
}

sockaddr_in to_native(const SocketAddress& address) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_addr.s_addr = htonl(address.ipv4());
    result.sin_port = htons(address.port());
    return result;
}

SocketAddress from_native(const sockaddr_in& address) {
    return SocketAddress(ntohl(address.sin_addr.s_addr), ntohs(address.sin_port));
}

int family_of(AddressFamily family) {
    return family == AddressFamily::IPv4 ? AF_INET : AF_INET6;
}

QString resolver_error_text(int status) {
#ifdef Q_OS_WIN
    // Winsock's resolver reports the same numbers as its other calls.
    return qt_error_string(status);
#else
    return status == EAI_SYSTEM ? qt_error_string(errno) : QString::fromLocal8Bit(gai_strerror(status));
#endif
}

} // namespace

SocketAddress SocketAddress::any(quint16 port) {
    return SocketAddress(INADDR_ANY, port);
}

SocketAddress SocketAddress::resolve(const QString& host, quint16 port) {
    start_sockets();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (status != 0 || found == nullptr) {
        throw SocketSystemError(resolver_error_text(status));
    }
    SocketAddress result = from_native(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    result.port_ = port;
    freeaddrinfo(found);
    return result;
}

QString SocketAddress::host() const {
    const sockaddr_in address = to_native(*this);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

std::shared_ptr<IpSocket> IpSocket::create(Kind kind) {
    start_sockets();
    const NativeHandle handle = ::socket(AF_INET, kind == Kind::Stream ? SOCK_STREAM : SOCK_DGRAM, 0);
    if (!is_valid(handle)) {
        throw_socket_error(last_error());
    }
    if (kind == Kind::Datagram) {
        keep_datagram_receiver_alive(handle);
    }
    return std::shared_ptr<IpSocket>(new IpSocket(static_cast<Handle>(handle), kind));
}

IpSocket::~IpSocket() {
    close_handle(native(handle_));
}

void IpSocket::set_option(int level, int option, int value) {
    // Winsock takes the value as bytes; the other systems as an untyped pointer.
    if (::setsockopt(native(handle_), level, option, reinterpret_cast<const char*>(&value), sizeof value) != 0) {
        throw_socket_error(last_error());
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
#ifdef Q_OS_WIN
    set_option(SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
#else
    set_option(SOL_SOCKET, SO_REUSEADDR, 1);
#endif
}

void IpSocket::set_broadcast() {
    set_option(SOL_SOCKET, SO_BROADCAST, 1);
}

void IpSocket::bind(const SocketAddress& address) {
    const sockaddr_in raw = to_native(address);
    if (::bind(native(handle_), reinterpret_cast<const sockaddr*>(&raw), sizeof raw) != 0) {
        throw_socket_error(last_error());
    }
}

void IpSocket::connect(const SocketAddress& address) {
    const sockaddr_in raw = to_native(address);
    int status = 0;
    do {
        status = ::connect(native(handle_), reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
    } while (status != 0 && last_error() == ERROR_INTERRUPTED);
    if (status != 0) {
        throw_socket_error(last_error());
    }
}

void IpSocket::listen(int backlog) {
    if (::listen(native(handle_), backlog) != 0) {
        throw_socket_error(last_error());
    }
}

SocketAddress IpSocket::local_address() const {
    sockaddr_in own{};
    AddressSize size = sizeof own;
    if (::getsockname(native(handle_), reinterpret_cast<sockaddr*>(&own), &size) != 0) {
        throw_socket_error(last_error());
    }
    return from_native(own);
}

bool IpSocket::wait_readable(double timeout_s) {
#ifdef Q_OS_WIN
    // select rather than WSAPoll: it is the older and better-trodden call, and one socket fits any set.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(native(handle_), &readable);
    const int wait_ms = milliseconds(timeout_s);
    timeval wait{wait_ms / 1000, (wait_ms % 1000) * 1000};
    const int status = ::select(0, &readable, nullptr, nullptr, &wait);
#else
    pollfd entry{native(handle_), POLLIN, 0};
    const int status = ::poll(&entry, 1, milliseconds(timeout_s));
#endif
    if (status < 0) {
        const int error = last_error();
        if (error == ERROR_INTERRUPTED) {
            return false;
        }
        throw_socket_error(error);
    }
    return status > 0;
}

std::shared_ptr<IpSocket> IpSocket::accept(double timeout_s) {
    if (!wait_readable(timeout_s)) {
        return nullptr;
    }
    const NativeHandle handle = ::accept(native(handle_), nullptr, nullptr);
    if (!is_valid(handle)) {
        const int error = last_error();
        // The peer may have given up between the wake-up and the accept: that is just no connection yet.
        if (is_retry(error) || error == ERROR_ABORTED) {
            return nullptr;
        }
        throw_socket_error(error);
    }
    return std::shared_ptr<IpSocket>(new IpSocket(static_cast<Handle>(handle), Kind::Stream));
}

IpSocket::Received IpSocket::receive(int max_bytes, double timeout_s) {
    Received result;
    if (!wait_readable(timeout_s)) {
        result.timed_out = true;
        return result;
    }
    result.bytes.resize(max_bytes);
    sockaddr_in from{};
    AddressSize from_size = sizeof from;
    auto count = ::recvfrom(native(handle_), result.bytes.data(), static_cast<ByteCount>(max_bytes),
                            RECEIVE_FLAGS, reinterpret_cast<sockaddr*>(&from), &from_size);
    if (count < 0) {
        const int error = last_error();
#ifdef Q_OS_WIN
        // A datagram longer than the buffer fills it and reports this; the other systems drop the rest
        // of the datagram silently, and so does this layer.
        if (error == WSAEMSGSIZE) {
            count = max_bytes;
        }
#endif
        if (count < 0) {
            result.bytes.clear();
            if (is_retry(error)) {
                result.timed_out = true;
                return result;
            }
            throw_socket_error(error);
        }
    }
    result.bytes.resize(static_cast<int>(count));
    if (kind_ == Kind::Stream) {
        result.peer_closed = count == 0;
    } else if (from_size >= AddressSize(sizeof(sockaddr_in)) && from.sin_family == AF_INET) {
        result.sender = from_native(from);
    }
    return result;
}

void IpSocket::send(const QByteArray& data, const std::optional<SocketAddress>& destination) {
    if (shut_down_.load()) {
        throw_socket_error(ERROR_SHUT_DOWN);
    }
    const sockaddr_in to = destination ? to_native(*destination) : sockaddr_in{};
    const char* next = data.constData();
    auto left = static_cast<ByteCount>(data.size());
    do {
        const auto count = destination ? ::sendto(native(handle_), next, left, SEND_FLAGS,
                                                  reinterpret_cast<const sockaddr*>(&to), sizeof to)
                                       : ::send(native(handle_), next, left, SEND_FLAGS);
        if (count < 0) {
            const int error = last_error();
            if (error == ERROR_INTERRUPTED) {
                continue;
            }
            throw_socket_error(error);
        }
        next += count;
        left -= static_cast<ByteCount>(count);
    } while (left > 0);
}

void IpSocket::shutdown() {
    shut_down_.store(true);
    ::shutdown(native(handle_), SHUTDOWN_BOTH);
}

std::optional<QByteArray> system_address_bytes(const QString& addr, AddressFamily family) {
    start_sockets();
    const int af = family_of(family);
    unsigned char raw[sizeof(in6_addr)] = {};
    if (inet_pton(af, addr.toLatin1().constData(), raw) != 1) {
        return std::nullopt;
    }
    const int size = family == AddressFamily::IPv4 ? 4 : 16;
    return QByteArray(reinterpret_cast<const char*>(raw), size);
}

std::optional<QString> system_local_address_toward(const QString& remote, AddressFamily family) {
    try {
        start_sockets();
    } catch (const SocketSystemError&) {
        return std::nullopt;
    }
    addrinfo hints{};
    hints.ai_family = family_of(family);
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // The discard port: nothing is sent to it, it only completes the probe's destination.
    if (getaddrinfo(remote.toUtf8().constData(), "9", &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    std::optional<QString> result;
    const NativeHandle handle = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (is_valid(handle)) {
        sockaddr_storage own{};
        AddressSize own_size = sizeof own;
        if (::connect(handle, found->ai_addr, static_cast<AddressSize>(found->ai_addrlen)) == 0 &&
            ::getsockname(handle, reinterpret_cast<sockaddr*>(&own), &own_size) == 0) {
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw = nullptr;
            if (own.ss_family == AF_INET) {
                raw = &reinterpret_cast<const sockaddr_in*>(&own)->sin_addr;
            } else if (own.ss_family == AF_INET6) {
                raw = &reinterpret_cast<const sockaddr_in6*>(&own)->sin6_addr;
            }
            if (raw != nullptr && inet_ntop(own.ss_family, raw, text, sizeof text) != nullptr) {
                result = QString::fromLatin1(text);
            }
        }
        close_handle(handle);
    }
    freeaddrinfo(found);
    return result;
}

} // namespace mirelo
