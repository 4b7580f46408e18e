/*
 * Binds a local UDP port and treats datagrams as a link. peer_ is the fixed remote in client mode,
 * or the sender of the latest datagram in server mode, and send goes nowhere until there is a
 * peer. drop() closes the socket and forgets the peer, so nothing more is sent or received.
 */
#include "udp_channel.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

#include <stdexcept>

namespace mirelo::devsim {

// peer_ starts as the remote, so a client can send before it has heard anything.
UdpChannel::UdpChannel(Endpoint local, std::optional<Endpoint> remote, QByteArray hello, QObject* parent)
    : Channel(parent), local_(local), remote_(remote), peer_(remote), hello_(std::move(hello)) {}

QString UdpChannel::open() {
    socket_ = new QUdpSocket(this);
    if (!socket_->bind(local_.host, local_.port)) {
        throw std::runtime_error("cannot bind " + local_.text().toStdString() + ": " +
                                 socket_->errorString().toStdString());
    }
    connect(socket_, &QUdpSocket::readyRead, this, [this] { read_datagrams(); });
    if (remote_ && !hello_.isEmpty()) {
        send(hello_);
    }
    return Endpoint{socket_->localAddress(), socket_->localPort()}.text();
}

void UdpChannel::read_datagrams() {
    // Checked on every pass, since drop() clears socket_.
    while (socket_ != nullptr && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (!remote_) {
            peer_ = Endpoint{datagram.senderAddress(), static_cast<quint16>(datagram.senderPort())};
        }
        Q_EMIT received(datagram.data());
    }
}

void UdpChannel::send(const QByteArray& bytes) {
    if (socket_ != nullptr && peer_) {
        socket_->writeDatagram(bytes, peer_->host, peer_->port);
    }
}

bool UdpChannel::drop() {
    if (socket_ != nullptr) {
        socket_->close();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    // false: the link is gone for good.
    peer_.reset();
    return false;
}

} // namespace mirelo::devsim
