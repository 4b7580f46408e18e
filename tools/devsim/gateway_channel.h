// The gateways' UDP socket: bound to the listen address (0.0.0.0 and a port to hear broadcasts), it hands
// every datagram to the responder and sends the answers back to the sender, each as a datagram of its own.
#pragma once

#include "command_record.h"
#include "endpoint.h"
#include "gateway_responder.h"

#include <QObject>

class QUdpSocket;

namespace mirelo::devsim {

class GatewayChannel : public QObject {
    Q_OBJECT
public:
    // `record` (may be null) gets every datagram received.
    GatewayChannel(Endpoint local, GatewayResponder responder, CommandRecord* record,
                   QObject* parent = nullptr);

    // Binds and returns the address and port bound; throws std::runtime_error when that fails.
    QString open();

private:
    void read_datagrams();

    Endpoint local_;
    GatewayResponder responder_;
    CommandRecord* record_;
    QUdpSocket* socket_ = nullptr;
};

} // namespace mirelo::devsim
