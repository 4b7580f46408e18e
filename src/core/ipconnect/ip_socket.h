// A thin owner of one IPv4 socket of the system: creation, the options the connection layer sets, bind,
// connect, listen, accept and receive with a time-out, and send. Failures are thrown as the kinds of
// ipconnect_errors.h with the system's text. The sender and the receiver of a connection share a socket
// through std::shared_ptr, so it is closed only when neither uses it any more.
// This unit is the only one that calls the system's socket interface (BSD sockets, or Winsock on
// Windows); its header names no system type, so everything above it is the same on every platform.
#pragma once

#include "ip_address.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace mirelo {

// An IPv4 address and port, both in host byte order.
class SocketAddress {
public:
    SocketAddress() = default;
    SocketAddress(quint32 ipv4, quint16 port) : ipv4_(ipv4), port_(port) {}
    // The any-address (all interfaces) with the port.
    static SocketAddress any(quint16 port);
    // Resolves a host name or numeric address to its first IPv4 address. Throws SocketSystemError with the
    // resolver's text when the host is unknown.
    static SocketAddress resolve(const QString& host, quint16 port);

    QString host() const;
    quint16 port() const { return port_; }
    quint32 ipv4() const { return ipv4_; }
    bool operator==(const SocketAddress& other) const {
        return ipv4_ == other.ipv4_ && port_ == other.port_;
    }

private:
    quint32 ipv4_ = 0;
    quint16 port_ = 0;
};

class IpSocket {
public:
    enum class Kind { Stream, Datagram };

    // What one receive brought: bytes, a time-out with nothing, or (stream only) the peer's close.
    struct Received {
        QByteArray bytes;
        bool timed_out = false;
        bool peer_closed = false;
        std::optional<SocketAddress> sender;
    };

    // Opens a new IPv4 socket. Throws SocketSystemError.
    static std::shared_ptr<IpSocket> create(Kind kind);
    ~IpSocket();
    IpSocket(const IpSocket&) = delete;
    IpSocket& operator=(const IpSocket&) = delete;

    Kind kind() const { return kind_; }

    // Lets several sockets share a port: SO_REUSEPORT where the system has it, SO_REUSEADDR otherwise
    // (on Windows SO_REUSEADDR is the sharing option).
    void set_shared_port();
    // Lets a server bind its port again while connections of its previous run linger in TIME_WAIT
    // (SO_REUSEADDR). Windows allows that without an option and would let other programs share the
    // port with SO_REUSEADDR, so there the port is claimed for this socket alone (SO_EXCLUSIVEADDRUSE).
    void set_reuse_address();
    void set_broadcast();
    void bind(const SocketAddress& address);
    // Blocks for the system's connect time-out. Refusal and time-out throw their own kinds.
    void connect(const SocketAddress& address);
    void listen(int backlog);
    SocketAddress local_address() const;

    // Waits up to `timeout_s` for a connection; none when the time ran out.
    std::shared_ptr<IpSocket> accept(double timeout_s);
    // Waits up to `timeout_s` for data and takes at most `max_bytes`. A receive of nothing on a stream is
    // the peer's close. Any other failure throws.
    Received receive(int max_bytes, double timeout_s);
    // Sends every byte, on a connected socket or to `destination`. A reset or broken connection throws
    // ConnectionResetError.
    void send(const QByteArray& data, const std::optional<SocketAddress>& destination = std::nullopt);

    // Ends both directions; a send on another thread then fails at once. The descriptor stays valid
    // until the socket is destroyed, so no other thread can ever use a reused number.
    void shutdown();
    bool is_shut_down() const { return shut_down_.load(); }

private:
    // The system's handle: a descriptor, or a Winsock SOCKET, which is as wide as a pointer.
    using Handle = qintptr;

    IpSocket(Handle handle, Kind kind) : handle_(handle), kind_(kind) {}
    void set_option(int level, int option, int value);
    // Waits until the socket is readable; false when the time ran out.
    bool wait_readable(double timeout_s);

    Handle handle_;
    Kind kind_;
    std::atomic<bool> shut_down_{false};
};

// The address helpers' use of the system, for either family; none of them sends anything.
// The bytes of a numeric address of the family as the system reads it (4 for IPv4, 16 for IPv6); none
// when `addr` is not a numeric address of the family.
std::optional<QByteArray> system_address_bytes(const QString& addr, AddressFamily family);
// The local address of a datagram socket of the family connected toward `remote` port 9 (which only asks
// the routing table); none on any failure.
std::optional<QString> system_local_address_toward(const QString& remote, AddressFamily family);

} // namespace mirelo
