// A TCP client link: the program listens as a server and the simulated device connects to it, trying
// again until it succeeds and again after every disconnection.
#pragma once

#include "channel.h"
#include "endpoint.h"

class QTcpSocket;
class QTimer;

namespace mirelo::devsim {

class TcpClientChannel : public Channel {
    Q_OBJECT
public:
    // `hello` is sent after every connection, when not empty.
    TcpClientChannel(Endpoint remote, QByteArray hello, QObject* parent = nullptr);

    QString open() override;
    void send(const QByteArray& bytes) override;
    bool has_peer() const override;
    bool drop() override;

private:
    void try_connect();

    Endpoint remote_;
    QByteArray hello_;
    QTcpSocket* socket_ = nullptr;
    QTimer* retry_ = nullptr;
    bool dropped_ = false;
};

} // namespace mirelo::devsim
