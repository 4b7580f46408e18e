/*
 * Connects out to the program's server and keeps trying. After a refused connect or a
 * disconnection, a single-shot timer retries in RETRY_MS, and drop() sets dropped_ so that nothing
 * retries again. open() builds the socket and the timer that the other methods use.
 */
#include "tcp_client_channel.h"

#include <QTcpSocket>
#include <QTimer>

namespace mirelo::devsim {

namespace {
constexpr int RETRY_MS = 200;
}

TcpClientChannel::TcpClientChannel(Endpoint remote, QByteArray hello, QObject* parent)
    : Channel(parent), remote_(remote), hello_(std::move(hello)) {}

QString TcpClientChannel::open() {
    socket_ = new QTcpSocket(this);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(RETRY_MS);
    connect(retry_, &QTimer::timeout, this, [this] { try_connect(); });
    connect(socket_, &QTcpSocket::connected, this, [this] {
        // Low delay, so that answers split on purpose reach the program as separate pieces.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        Q_EMIT peer_connected();
        if (!hello_.isEmpty()) {
            send(hello_);
        }
    });
    connect(socket_, &QTcpSocket::readyRead, this, [this] { Q_EMIT received(socket_->readAll()); });
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        if (!dropped_) {
            retry_->start();
        }
    });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // disconnected and errorOccurred may both fire for one loss; restarting the running
        // single-shot timer still gives only one retry.
        if (!dropped_ && socket_->state() == QAbstractSocket::UnconnectedState) {
            retry_->start();
        }
    });
    try_connect();
    return remote_.text();
}

void TcpClientChannel::try_connect() {
    if (!dropped_ && socket_->state() == QAbstractSocket::UnconnectedState) {
        socket_->connectToHost(remote_.host, remote_.port);
    }
}

void TcpClientChannel::send(const QByteArray& bytes) {
    if (has_peer()) {
        socket_->write(bytes);
        socket_->flush();
    }
}

bool TcpClientChannel::has_peer() const {
    return socket_ != nullptr && socket_->state() == QAbstractSocket::ConnectedState;
}

bool TcpClientChannel::drop() {
    dropped_ = true;
    retry_->stop();
    socket_->abort();
    // false: this link never reconnects, so the session ends.
    return false;
}

} // namespace mirelo::devsim
