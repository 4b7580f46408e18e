#include "ip_send_process.h"

#include "ipconnect_errors.h"

#include <QThread>

namespace mirelo {

IpSendProcess::IpSendProcess(std::shared_ptr<IpSocket> sock, std::shared_ptr<SocketHandOver> sock_queue,
                             std::optional<SocketAddress> address, IpConsole console)
    : sock_(std::move(sock)), sock_queue_(std::move(sock_queue)), address_(std::move(address)),
      console_(std::move(console)) {}

void IpSendProcess::wait_for_handover() {
    // Without a queue nobody can hand a socket over, so waiting would only stall the caller.
    if (!sock_queue_) {
        return;
    }
    // Look once before the first pause, so a peer that is already there costs no wait.
    for (int look = 0; look <= HANDOVER_WAIT_COUNT; ++look) {
        if (std::optional<SocketHandOver::Entry> entry = sock_queue_->take()) {
            sock_ = std::move(entry->socket);
            if (entry->address) {
                address_ = entry->address;
            }
            return;
        }
        if (look < HANDOVER_WAIT_COUNT) {
            QThread::msleep(HANDOVER_WAIT_MS);
        }
    }
}

void IpSendProcess::write(const QByteArray& data) {
    if (!sock_) {
        wait_for_handover();
    }
    if (!sock_) {
        console_(QStringLiteral("[ipconnect][01] Error:no socket"));
        return;
    }
    try {
        sock_->send(data, address_);
    } catch (const ConnectionResetError&) {
        sock_.reset();
        // In server modes the address belongs to the peer that is gone; a new one comes with its socket.
        if (sock_queue_) {
            address_.reset();
        }
    }
}

} // namespace mirelo
