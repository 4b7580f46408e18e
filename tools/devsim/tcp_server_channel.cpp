/*
 * Listens on the given endpoint and serves one connection at a time. Other connections wait in the
 * server's queue until take_next_connection picks the next one, after a disconnection or a drop.
 * socket_ is a QPointer and reads as null once its socket is destroyed.
 */
#include "tcp_server_channel.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <stdexcept>

namespace mirelo::devsim {

TcpServerChannel::TcpServerChannel(Endpoint listen, QObject* parent) : Channel(parent), listen_(listen) {}

QString TcpServerChannel::open() {
    server_ = new QTcpServer(this);
    if (!server_->listen(listen_.host, listen_.port)) {
        throw std::runtime_error("cannot listen on " + listen_.text().toStdString() + ": " +
                                 server_->errorString().toStdString());
    }
    connect(server_, &QTcpServer::newConnection, this, [this] {
        if (socket_.isNull()) {
            take_next_connection();
        }
    });
    // Reports the address actually bound, so a requested port 0 shows the port that was chosen.
    return Endpoint{server_->serverAddress(), server_->serverPort()}.text();
}

void TcpServerChannel::take_next_connection() {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (socket == nullptr) {
        return;
    }
    socket_ = socket;
    // Answers split on purpose must reach the peer as separate pieces.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Q_EMIT received(socket->readAll()); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        socket->deleteLater();
        // A dropped socket is no longer socket_, so its late disconnection takes no second
        // connection.
        if (socket_ == socket) {
            socket_ = nullptr;
            take_next_connection();
        }
    });
    Q_EMIT peer_connected();
    // Bytes that came while the connection waited in the queue go out now, after peer_connected
    // has let the session reset.
    if (socket->bytesAvailable() > 0) {
        Q_EMIT received(socket->readAll());
    }
}

void TcpServerChannel::send(const QByteArray& bytes) {
    if (!socket_.isNull()) {
        socket_->write(bytes);
        socket_->flush();
    }
}

bool TcpServerChannel::drop() {
    if (!socket_.isNull()) {
        QTcpSocket* socket = socket_;
        socket_ = nullptr;
        socket->disconnectFromHost();
        socket->deleteLater();
        take_next_connection();
    }
    return true;
}

} // namespace mirelo::devsim
