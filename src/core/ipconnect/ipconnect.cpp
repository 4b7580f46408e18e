#include "ipconnect.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "ipconnect_errors.h"

namespace mirelo {

namespace {

const char LIMITED_BROADCAST[] = "255.255.255.255";

// The option that lets a broadcast socket share its port with other programs listening on it.
void set_broadcast_options(IpSocket& sock) {
    sock.set_shared_port();
    sock.set_broadcast();
}

} // namespace

const QStringList& MODES() {
    static const QStringList modes{TCPC, TCPS, UDPC, UDPS};
    return modes;
}

CreateConnections::CreateConnections(const QString& mode, const QString& remote, const QString& local,
                                     bool udp_broadcast, std::optional<double> timeout, IpConsole console,
                                     QObject* parent)
    : QObject(parent), timeout_(timeout.value_or(SOCKET_READ_TIMEOUT)), udp_broadcast_(udp_broadcast),
      console_(console ? std::move(console) : log_console()) {
    if (!MODES().contains(mode)) {
        throw ValueError(format(QStringLiteral("mode {} not supported"), mode));
    }
    // A time-out of zero or less would make the receiver poll without pausing.
    if (!(timeout_ > 0)) {
        throw ValueError(format(QStringLiteral("receive time-out must be above 0, not {}"), timeout_));
    }
    const std::optional<HostPort> remote_address = parse_address_text(remote);
    const std::optional<HostPort> local_address = parse_address_text(local);

    if (mode == QLatin1String(TCPC) && remote_address) {
        udp_broadcast_ = false;
        create_tcp_client(*remote_address);
    } else if (mode == QLatin1String(UDPC) && remote_address) {
        HostPort destination = *remote_address;
        if (udp_broadcast_) {
            destination.host = QString::fromLatin1(LIMITED_BROADCAST);
        }
        create_udp_client(destination,
                          local_address ? std::optional<QString>(local_address->host) : std::nullopt);
    } else if (mode == QLatin1String(TCPS) && local_address) {
        udp_broadcast_ = false;
        create_tcp_server(*local_address);
    } else if (mode == QLatin1String(UDPS) && local_address) {
        create_udp_server(*local_address, remote_address);
    } else {
        throw ValueError(QStringLiteral("Error: no valid ip address or port number"));
    }
}

CreateConnections::~CreateConnections() = default;

void CreateConnections::create_tcp_client(const HostPort& remote) {
    sock_ = IpSocket::create(IpSocket::Kind::Stream);
    sock_->connect(SocketAddress::resolve(remote.host, remote.port));
    sender_ = std::make_unique<IpSendProcess>(sock_, nullptr, std::nullopt, console_);
    receiver_ = std::make_unique<IpClientReceiveProcess>(sock_, nullptr, timeout_, console_);
    start_connection();
}

void CreateConnections::create_udp_client(const HostPort& remote, const std::optional<QString>& local_ip) {
    sock_ = IpSocket::create(IpSocket::Kind::Datagram);
    const SocketAddress destination = SocketAddress::resolve(remote.host, remote.port);
    std::optional<SocketAddress> send_to;
    if (udp_broadcast_) {
        set_broadcast_options(*sock_);
        // The socket is IPv4, so only an IPv4 local address can be bound: on a machine with a global IPv6
        // address the default probe would find that one and the bind would fail.
        std::optional<QString> bind_host = local_ip ? local_ip : get_local_addr(std::nullopt, false);
        // Without any usable local address the system picks the interface for each datagram.
        sock_->bind(bind_host ? SocketAddress::resolve(*bind_host, 0) : SocketAddress::any(0));
        send_to = destination;
    } else {
        // Only fixes the peer; nothing is sent.
        sock_->connect(destination);
    }
    sender_ = std::make_unique<IpSendProcess>(sock_, nullptr, send_to, console_);
    receiver_ = std::make_unique<IpClientReceiveProcess>(sock_, nullptr, timeout_, console_);
    start_connection();
}

void CreateConnections::create_tcp_server(const HostPort& local) {
    sock_ = IpSocket::create(IpSocket::Kind::Stream);
    // A session right after the last one must be able to listen on the same port again, while the
    // connection it closed still lingers in TIME_WAIT; on Windows the port is claimed exclusively instead.
    sock_->set_reuse_address();
    server_bind(*sock_, local.host, local.port);
    auto queue = std::make_shared<SocketHandOver>();
    receiver_ = std::make_unique<TcpServerReceiveProcess>(sock_, queue, timeout_, console_);
    sender_ = std::make_unique<IpSendProcess>(nullptr, queue, std::nullopt, console_);
    start_connection();
}

void CreateConnections::create_udp_server(const HostPort& local, const std::optional<HostPort>& remote) {
    sock_ = IpSocket::create(IpSocket::Kind::Datagram);
    server_bind(*sock_, udp_broadcast_ ? std::nullopt : std::optional<QString>(local.host), local.port);
    if (remote) {
        // Replies go from a socket of their own to the fixed remote address.
        std::shared_ptr<IpSocket> reply_socket = IpSocket::create(IpSocket::Kind::Datagram);
        const SocketAddress destination = SocketAddress::resolve(remote->host, remote->port);
        receiver_ = std::make_unique<UdpServerReceiveProcess>(sock_, nullptr, timeout_, console_);
        sender_ = std::make_unique<IpSendProcess>(reply_socket, nullptr, destination, console_);
    } else {
        auto queue = std::make_shared<SocketHandOver>();
        receiver_ = std::make_unique<UdpServerReceiveProcess>(sock_, queue, timeout_, console_);
        sender_ = std::make_unique<IpSendProcess>(nullptr, queue, std::nullopt, console_);
    }
    start_connection();
}

void CreateConnections::server_bind(IpSocket& sock, const std::optional<QString>& ip, quint16 port) {
    if (udp_broadcast_) {
        set_broadcast_options(sock);
    }
    sock.bind(ip ? SocketAddress::resolve(*ip, port) : SocketAddress::any(port));
}

void CreateConnections::start_connection() {
    connect(receiver_.get(), &IpReceiveProcess::thread_finished, this, &CreateConnections::on_finished,
            Qt::QueuedConnection);
    connect(receiver_.get(), &IpReceiveProcess::thread_failed, this, &CreateConnections::on_failed,
            Qt::QueuedConnection);
    receiver_->start();
}

void CreateConnections::write(const QString& text) {
    write(text.toUtf8());
}

void CreateConnections::write(const QByteArray& bytes) {
    if (sender_) {
        sender_->write(bytes);
    }
}

QByteArray CreateConnections::read() {
    if (!receiver_) {
        return QByteArray(NO_CONNECTION_ANSWER);
    }
    return receiver_->read();
}

QList<QByteArray> CreateConnections::read_datagrams() {
    if (!receiver_) {
        return {QByteArray(NO_CONNECTION_ANSWER)};
    }
    return receiver_->read_datagrams();
}

int CreateConnections::held_bytes() const {
    return receiver_ ? receiver_->held_bytes() : 0;
}

SocketAddress CreateConnections::local_address() const {
    if (!sock_) {
        throw SocketSystemError(QStringLiteral("connection is closed"));
    }
    return sock_->local_address();
}

void CreateConnections::end_connection() {
    sender_.reset();
    if (receiver_) {
        receiver_->close();
        // Where no event loop delivered the failure signal, the receiver still has it.
        if (!error_) {
            error_ = receiver_->first_failure();
        }
        receiver_.reset();
    }
    sock_.reset();
    if (error_) {
        std::rethrow_exception(error_);
    }
}

void CreateConnections::on_finished(const QString& message) {
    console_(format(QStringLiteral("on_finished:{}"), message));
}

void CreateConnections::on_failed(const std::exception_ptr& error) {
    console_(format(QStringLiteral("on_failed:{}"), failure_text(error)));
    if (!error_) {
        error_ = error;
    }
}

} // namespace mirelo
