/*
 * Turns the gateway JSON into a GatewayNetwork, checking each field as it is read. The helper
 * readers take a key, a fallback used when the key is absent and a label for errors; a bad value
 * goes to refuse, which throws std::invalid_argument with a message such as "gateways[2]: mac must
 * be …". The file-level username and password are read first and become every gateway's login
 * fallback. load_gateway_network adds reading the file and parsing the JSON, reporting those
 * failures as std::runtime_error.
 */
#include "gateway_profile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <map>
#include <stdexcept>

namespace mirelo::devsim {

namespace {

// Marked noreturn so callers need no value after it.
[[noreturn]] void refuse(const QString& where, const QString& what) {
    throw std::invalid_argument(QString(where + QStringLiteral(": ") + what).toStdString());
}

QHostAddress ipv4(const QJsonObject& object, const QString& key, const QString& where,
                  const QString& fallback = QString()) {
    // A missing or non-string value yields the fallback; with the empty default used for "ip" that
    // fails setAddress and is refused.
    const QString text = object.value(key).toString(fallback);
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        refuse(where, key + QStringLiteral(" must be an IPv4 address"));
    }
    return address;
}

int whole_number(const QJsonObject& object, const QString& key, int fallback, int low, int high,
                 const QString& where) {
    const QJsonValue value = object.value(key);
    // Only a missing key takes the fallback; null, text or booleans reach the check below and are
    // refused.
    if (value.isUndefined()) {
        return fallback;
    }
    const double number = value.toDouble(-1);
    // Rejects fractions such as 8.5 and values outside the range, such as databits 9 against 5 to
    // 8.
    if (!value.isDouble() || number != int(number) || number < low || number > high) {
        refuse(where, QStringLiteral("%1 must be a whole number from %2 to %3").arg(key).arg(low).arg(high));
    }
    return int(number);
}

QString short_text(const QJsonObject& object, const QString& key, const QString& fallback, int max_bytes,
                   const QString& where) {
    const QJsonValue value = object.value(key);
    // Unlike ipv4, a value of the wrong type is refused instead of falling back.
    if (!value.isUndefined() && !value.isString()) {
        refuse(where, key + QStringLiteral(" must be text"));
    }
    const QString text = value.toString(fallback);
    // The limit counts UTF-8 bytes, not characters, so a six-character login with one accented
    // letter is seven bytes and refused.
    if (text.toUtf8().size() > max_bytes) {
        refuse(where, QStringLiteral("%1 holds more than %2 bytes").arg(key).arg(max_bytes));
    }
    return text;
}

GatewayReply reply_kind(const QString& text, const QString& where) {
    // Built once; lookup is exact and case-sensitive.
    static const std::map<QString, GatewayReply> kinds = {
        {QStringLiteral("valid"), GatewayReply::Valid},
        {QStringLiteral("wrong-length"), GatewayReply::WrongLength},
        {QStringLiteral("bad-databits"), GatewayReply::BadDataBits},
        {QStringLiteral("bad-work-mode"), GatewayReply::BadWorkMode},
        {QStringLiteral("bad-checksum"), GatewayReply::BadChecksum},
    };
    const auto kind = kinds.find(text);
    if (kind == kinds.end()) {
        refuse(where, QStringLiteral("unknown reply ") + text);
    }
    return kind->second;
}

struct FileLogin {
    QString username;
    QString password;
};

GatewayProfile gateway_from_json(const QJsonObject& object, const FileLogin& login, int index) {
    // Label that prefixes every error about this entry.
    const QString where = QStringLiteral("gateways[%1]").arg(index);
    GatewayProfile gateway;
    // Sixteen bytes is the width of the name field in the discover response; the read reply cuts
    // it to 14.
    gateway.name = short_text(object, QStringLiteral("name"), QString(), 16, where);
    const QString mac = object.value(QStringLiteral("mac")).toString();
    // fromHex skips non-hex characters, so "aa:bb:cc:dd:ee:ff" decodes to six bytes; the check
    // below also refuses a missing mac and other separators, since "aa-bb-cc-dd-ee-ff" still has
    // 17 characters once ':' is removed.
    gateway.mac = QByteArray::fromHex(mac.toLatin1());
    if (QString(mac).remove(QLatin1Char(':')).size() != 12 || gateway.mac.size() != 6) {
        refuse(where, QStringLiteral("mac must be six hexadecimal pairs separated by ':'"));
    }
    gateway.ip = ipv4(object, QStringLiteral("ip"), where);
    // A missing or non-boolean value counts as a static address.
    gateway.static_ip = object.value(QStringLiteral("static_ip")).toBool(true);
    gateway.gateway_ip = ipv4(object, QStringLiteral("gateway_ip"), where, QStringLiteral("0.0.0.0"));
    gateway.subnet_mask = ipv4(object, QStringLiteral("subnet_mask"), where, QStringLiteral("255.255.255.0"));
    gateway.dns_ip = ipv4(object, QStringLiteral("dns_ip"), where, QStringLiteral("0.0.0.0"));
    gateway.local_port = quint16(whole_number(object, QStringLiteral("local_port"), 8234, 0, 65535, where));
    gateway.remote_port = quint16(whole_number(object, QStringLiteral("remote_port"), 0, 0, 65535, where));
    gateway.remote_server = short_text(object, QStringLiteral("remote_server"), QString(), 30, where);
    gateway.work_mode = quint8(whole_number(object, QStringLiteral("work_mode"), 3, 0, 4, where));
    gateway.serial_baud = quint32(whole_number(object, QStringLiteral("baud"), 9600, 1, 1000000000, where));
    gateway.serial_databits = quint8(whole_number(object, QStringLiteral("databits"), 8, 5, 8, where));
    gateway.serial_parity = quint8(whole_number(object, QStringLiteral("parity"), 1, 1, 5, where));
    gateway.serial_stopbits = quint8(whole_number(object, QStringLiteral("stopbits"), 1, 1, 2, where));
    // Six bytes matches the login field width the responder compares and writes.
    gateway.username = short_text(object, QStringLiteral("username"), login.username, 6, where);
    gateway.password = short_text(object, QStringLiteral("password"), login.password, 6, where);
    gateway.answer_twice = object.value(QStringLiteral("answer_twice")).toBool(false);
    gateway.discover_delay_ms = whole_number(object, QStringLiteral("discover_delay_ms"), 0, 0, 60000, where);
    // A missing value becomes empty text, which matches zero pairs and means no stray datagram.
    const QString stray = object.value(QStringLiteral("stray_after")).toString();
    // Anchored at both ends, so an odd digit count such as "abc" is refused.
    static const QRegularExpression hex_pairs(QStringLiteral("^([0-9a-fA-F]{2})*$"));
    if (!hex_pairs.match(stray).hasMatch()) {
        refuse(where, QStringLiteral("stray_after must be pairs of hexadecimal digits"));
    }
    gateway.stray_after = QByteArray::fromHex(stray.toLatin1());
    // A missing reply means a valid one; any other text must name one of the kinds in reply_kind.
    gateway.reply =
        reply_kind(object.value(QStringLiteral("reply")).toString(QStringLiteral("valid")), where);
    return gateway;
}

} // namespace

GatewayNetwork gateway_network_from_json(const QJsonObject& root) {
    GatewayNetwork network;
    network.one_block = root.value(QStringLiteral("one_block")).toBool(false);
    const QString file = QStringLiteral("file");
    // Both are checked against the same six-byte limit as a gateway's own login, with "file" as
    // the error label.
    const FileLogin login{short_text(root, QStringLiteral("username"), QStringLiteral("gamut"), 6, file),
                          short_text(root, QStringLiteral("password"), QStringLiteral("gamut"), 6, file)};
    // A missing or non-array "gateways" gives an empty array and so a network with no gateways,
    // not an error.
    const QJsonArray gateways = root.value(QStringLiteral("gateways")).toArray();
    for (int i = 0; i < gateways.size(); ++i) {
        if (!gateways.at(i).isObject()) {
            refuse(QStringLiteral("gateways[%1]").arg(i), QStringLiteral("must be an object"));
        }
        network.gateways.push_back(gateway_from_json(gateways.at(i).toObject(), login, i));
    }
    return network;
}

GatewayNetwork load_gateway_network(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + path.toStdString());
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A parse failure and valid JSON whose top is not an object are both refused here; field
    // errors later still throw std::invalid_argument.
    if (!doc.isObject()) {
        throw std::runtime_error(path.toStdString() + ": " + error.errorString().toStdString());
    }
    return gateway_network_from_json(doc.object());
}

} // namespace mirelo::devsim
