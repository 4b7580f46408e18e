#include "endpoint.h"

#include <stdexcept>

namespace mirelo::devsim {

Endpoint parse_endpoint(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    bool port_ok = false;
    // The port is parsed only when there are exactly two parts, so at(1) is never read out of
    // range.
    const uint port = parts.size() == 2 ? parts.at(1).toUInt(&port_ok) : 0;
    if (parts.size() != 2 || !port_ok || port > 65535) {
        throw std::invalid_argument("expected host:port, got " + text.toStdString());
    }
    Endpoint endpoint;
    endpoint.port = static_cast<quint16>(port);
    // "localhost" is the only name accepted; any other host must parse as IPv4, so IPv6 literals
    // are refused.
    if (parts.at(0) == QLatin1String("localhost")) {
        endpoint.host = QHostAddress(QHostAddress::LocalHost);
    } else if (!endpoint.host.setAddress(parts.at(0)) ||
               endpoint.host.protocol() != QAbstractSocket::IPv4Protocol) {
        throw std::invalid_argument("expected a numeric IPv4 address, got " + parts.at(0).toStdString());
    }
    return endpoint;
}

} // namespace mirelo::devsim
