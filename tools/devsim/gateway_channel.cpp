/*
 * Owns the simulated gateways' UDP socket. open() creates and binds it and connects readyRead to
 * read_datagrams, which drains each pending datagram, passes it to the record when one was given,
 * and sends each answer from the responder back to that datagram's sender and port. open() must
 * run before any traffic arrives; the socket is a child of the channel, so it is deleted with it.
 */
#include "gateway_channel.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <stdexcept>

namespace mirelo::devsim {

GatewayChannel::GatewayChannel(Endpoint local, GatewayResponder responder, CommandRecord* record,
                               QObject* parent)
    : QObject(parent), local_(local), responder_(std::move(responder)), record_(record) {}

QString GatewayChannel::open() {
    socket_ = new QUdpSocket(this);
    // Several simulators (and the boards' own tools) may listen on the discovery port of one machine.
    if (!socket_->bind(local_.host, local_.port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        throw std::runtime_error("cannot bind " + local_.text().toStdString() + ": " +
                                 socket_->errorString().toStdString());
    }
    connect(socket_, &QUdpSocket::readyRead, this, [this] { read_datagrams(); });
    // Reports the address actually bound, so binding port 0 shows the port the system chose.
    return Endpoint{socket_->localAddress(), socket_->localPort()}.text();
}

void GatewayChannel::read_datagrams() {
    // Loops until the queue is empty, because one readyRead can stand for several datagrams.
    while (socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        if (record_ != nullptr) {
            record_->append(datagram.data());
        }
        // Sender and port are copied out so a delayed reply still knows where to go after the
        // datagram is gone.
        const QHostAddress sender = datagram.senderAddress();
        const quint16 port = quint16(datagram.senderPort());
        for (const GatewayAnswer& answer : responder_.answer(datagram.data())) {
            if (answer.delay_ms > 0) {
                // The channel is the timer's context, so replies still pending when it is
                // destroyed are never sent.
                QTimer::singleShot(answer.delay_ms, this, [this, answer, sender, port] {
                    socket_->writeDatagram(answer.datagram, sender, port);
                });
            } else {
                socket_->writeDatagram(answer.datagram, sender, port);
            }
        }
    }
}

} // namespace mirelo::devsim
