// The connection layer: one object opens one IPv4 connection in one of four modes, receives on a thread
// of its own into a queue of bytes and sends on the caller's thread. The TCP/IP device link and the
// Discover window use it.
#pragma once

#include "ip_address.h"
#include "ip_console.h"
#include "ip_receive_process.h"
#include "ip_send_process.h"
#include "ip_socket.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

namespace mirelo {

// The connection modes, named by the role the program takes.
inline constexpr char TCPC[] = "tcpc"; // TCP client: connects to the remote address
inline constexpr char TCPS[] = "tcps"; // TCP server: listens on the local address, one connection at a time
inline constexpr char UDPC[] = "udpc"; // UDP client: sends to the remote address
inline constexpr char UDPS[] = "udps"; // UDP server: receives on the local address
// The four mode texts.
const QStringList& MODES();

// What read() gives once the connection has no receiver any more.
inline constexpr char NO_CONNECTION_ANSWER[] = "Error: No Connection\r";

class CreateConnections : public QObject {
    Q_OBJECT
public:
    // Opens the connection: `mode` is one of MODES(); `remote` and `local` are "host:port" texts (empty
    // for none); `timeout` is the receive time-out in seconds (none for SOCKET_READ_TIMEOUT). Throws
    // ValueError for an unknown mode ("mode {} not supported") or a missing address ("Error: no valid ip
    // address or port number"), and the kinds of ipconnect_errors.h for what the system refuses. Lines of
    // the "[ipconnect]" family go to `console`.
    CreateConnections(const QString& mode, const QString& remote, const QString& local,
                      bool udp_broadcast = false, std::optional<double> timeout = std::nullopt,
                      IpConsole console = log_console(), QObject* parent = nullptr);
    // Closes what is still open, without raising a recorded failure.
    ~CreateConnections() override;

    // Sends the text encoded as UTF-8.
    void write(const QString& text);
    // Sends the bytes as they are.
    void write(const QByteArray& bytes);
    // The bytes received since the last read (at most SOCKET_MAX_READ_NUM); NO_CONNECTION_ANSWER
    // without a receiver. Throws ConnectionResetError once the link is lost (a client's peer closed it,
    // or it was flooded) and nothing is left to read.
    QByteArray read();
    // Everything received since the last read, one piece per datagram (per burst on a stream), so that a
    // reader can take each datagram on its own; the one piece NO_CONNECTION_ANSWER without a receiver.
    // Throws as read() does.
    QList<QByteArray> read_datagrams();
    // The bytes received and not yet read; never more than RECEIVE_BUFFER_LIMIT.
    int held_bytes() const;
    // Closes the sender, the receiver and the socket, then throws the first failure the receiver
    // recorded, if any.
    void end_connection();

    double timeout() const { return timeout_; }
    bool udp_broadcast() const { return udp_broadcast_; }
    // The address the main socket is bound to (a server's listening address, a client's own end).
    SocketAddress local_address() const;

public Q_SLOTS:
    void on_finished(const QString& message);
    void on_failed(const std::exception_ptr& error);

private:
    void create_tcp_client(const HostPort& remote);
    void create_tcp_server(const HostPort& local);
    void create_udp_client(const HostPort& remote, const std::optional<QString>& local_ip);
    void create_udp_server(const HostPort& local, const std::optional<HostPort>& remote);
    void server_bind(IpSocket& sock, const std::optional<QString>& ip, quint16 port);
    void start_connection();

    double timeout_;
    bool udp_broadcast_;
    IpConsole console_;
    std::shared_ptr<IpSocket> sock_;
    std::unique_ptr<IpSendProcess> sender_;
    std::unique_ptr<IpReceiveProcess> receiver_;
    std::exception_ptr error_;
};

} // namespace mirelo
