// A TCP server link: the simulated device listens and the program connects as a client. One connection
// is served at a time; the next one is taken when it closes.
#pragma once

#include "channel.h"
#include "endpoint.h"

#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace mirelo::devsim {

class TcpServerChannel : public Channel {
    Q_OBJECT
public:
    explicit TcpServerChannel(Endpoint listen, QObject* parent = nullptr);

    QString open() override;
    void send(const QByteArray& bytes) override;
    bool has_peer() const override { return !socket_.isNull(); }
    bool drop() override;

private:
    void take_next_connection();

    Endpoint listen_;
    QTcpServer* server_ = nullptr;
    QPointer<QTcpSocket> socket_;
};

} // namespace mirelo::devsim
