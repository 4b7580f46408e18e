// The gateways the simulator plays, read from a JSON file: each one's name, MAC and IP address, its
// network settings and login, and how it misbehaves on demand (answers discover requests twice, sends an
// invalid read reply). The file format is described in the simulator's help text.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace mirelo::devsim {

// What a gateway sends back to a read-configuration request.
enum class GatewayReply { Valid, WrongLength, BadDataBits, BadWorkMode, BadChecksum };

struct GatewayProfile {
    QString name;
    QByteArray mac; // six bytes
    QHostAddress ip;
    bool static_ip = true;
    QHostAddress gateway_ip;
    QHostAddress subnet_mask;
    QHostAddress dns_ip;
    quint16 local_port = 0;
    quint16 remote_port = 0;
    QString remote_server;
    quint8 work_mode = 0;
    quint32 serial_baud = 9600;
    quint8 serial_databits = 8;
    quint8 serial_parity = 1;
    quint8 serial_stopbits = 1;
    QString username;
    QString password;
    bool answer_twice = false;
    // Answers discover requests this much later than the others.
    int discover_delay_ms = 0;
    // Sent as a datagram of its own right after this gateway's discover response: anything else that
    // reaches the discovery port (empty for none).
    QByteArray stray_after;
    GatewayReply reply = GatewayReply::Valid;
};

struct GatewayNetwork {
    std::vector<GatewayProfile> gateways;
    // All discover responses in one datagram instead of one datagram each.
    bool one_block = false;
};

// Throws std::invalid_argument naming the entry that is missing or malformed.
GatewayNetwork gateway_network_from_json(const QJsonObject& root);
// Reads and parses the file; throws std::runtime_error when it cannot be read.
GatewayNetwork load_gateway_network(const QString& path);

} // namespace mirelo::devsim
