// The sending side of a connection. It sends on the caller's thread; in server modes it has no socket
// until the receiver hands one over, so the first write waits for the peer to connect or to send.
#pragma once

#include "ip_console.h"
#include "ip_handover.h"
#include "ip_socket.h"

#include <QByteArray>

#include <memory>
#include <optional>

namespace mirelo {

class IpSendProcess {
public:
    // How long a write without a socket waits for the hand-over: 40 looks, 0.1 s apart.
    static constexpr int HANDOVER_WAIT_COUNT = 40;
    static constexpr unsigned long HANDOVER_WAIT_MS = 100;

    // `sock` may be absent until the hand-over queue `sock_queue` delivers one; `address` is the
    // destination of unconnected sends (none for a connected socket).
    IpSendProcess(std::shared_ptr<IpSocket> sock, std::shared_ptr<SocketHandOver> sock_queue,
                  std::optional<SocketAddress> address, IpConsole console);

    // Sends the bytes. A connection the peer reset is forgotten silently (a later write waits for a new
    // one); without any socket the console gets "[ipconnect][01] Error:no socket" and nothing is sent.
    // Other send failures are thrown.
    void write(const QByteArray& data);

private:
    void wait_for_handover();

    std::shared_ptr<IpSocket> sock_;
    std::shared_ptr<SocketHandOver> sock_queue_;
    std::optional<SocketAddress> address_;
    IpConsole console_;
};

} // namespace mirelo
