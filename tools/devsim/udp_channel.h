// A UDP link. As a server the simulated device answers whoever sent the last datagram; as a client it
// sends to a fixed peer (the program's UDP server) and announces itself with an optional first datagram.
#pragma once

#include "channel.h"
#include "endpoint.h"

#include <optional>

class QUdpSocket;

namespace mirelo::devsim {

class UdpChannel : public Channel {
    Q_OBJECT
public:
    // `remote` absent: server (answers the last sender). `hello` is sent to `remote` once at opening.
    UdpChannel(Endpoint local, std::optional<Endpoint> remote, QByteArray hello, QObject* parent = nullptr);

    QString open() override;
    void send(const QByteArray& bytes) override;
    bool has_peer() const override { return peer_.has_value(); }
    bool drop() override;

private:
    void read_datagrams();

    Endpoint local_;
    std::optional<Endpoint> remote_;
    std::optional<Endpoint> peer_;
    QByteArray hello_;
    QUdpSocket* socket_ = nullptr;
};

} // namespace mirelo::devsim
