// Addresses given to the simulator on its command line: "host:port" with a numeric IPv4 host or
// "localhost". No name look-up, so a typing error cannot send traffic somewhere unexpected.
#pragma once

#include <QHostAddress>
#include <QString>

namespace mirelo::devsim {

struct Endpoint {
    QHostAddress host;
    quint16 port = 0;

    QString text() const { return host.toString() + QLatin1Char(':') + QString::number(port); }
};

// Throws std::invalid_argument for text that is not host:port with a port from 0 to 65535.
Endpoint parse_endpoint(const QString& text);

} // namespace mirelo::devsim
