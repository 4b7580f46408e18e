// The gateways' side of the discovery protocol, without sockets: what the simulated gateways send back
// to one received datagram. A discover request (FF 01 01 02) is answered by every gateway; a
// read-configuration request only by the gateway with its MAC address, and only when its checksum and
// the login are right. Anything else is ignored, as a gateway would.
#pragma once

#include "gateway_profile.h"

#include <QByteArray>
#include <QList>

namespace mirelo::devsim {

// One datagram to send back, now or after a delay.
struct GatewayAnswer {
    QByteArray datagram;
    int delay_ms = 0;
};

class GatewayResponder {
public:
    explicit GatewayResponder(GatewayNetwork network) : network_(std::move(network)) {}

    // The datagrams to send back to the sender, in order; empty for a datagram nobody answers.
    QList<GatewayAnswer> answer(const QByteArray& datagram) const;

    // One gateway's discover response (36 bytes) and read reply (130 bytes, or as its fault says).
    static QByteArray discover_response(const GatewayProfile& gateway);
    static QByteArray read_reply(const GatewayProfile& gateway);

private:
    QList<GatewayAnswer> answer_discover() const;
    QList<GatewayAnswer> answer_read(const QByteArray& request) const;

    GatewayNetwork network_;
};

} // namespace mirelo::devsim
