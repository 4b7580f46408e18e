/*
 * Builds the simulated gateways' byte replies to two kinds of request: the fixed discover request,
 * answered by every gateway, and a 22-byte read-configuration request, answered only by the
 * gateway whose MAC and login it carries. answer() picks the kind and returns an empty list for
 * anything else; answer_discover and answer_read collect GatewayAnswer entries, each one datagram
 * with an optional delay. discover_response and read_reply lay out fixed-size zero-filled frames
 * with put() at fixed offsets, close them with checksum(), and then apply the fault the profile's
 * reply kind asks for.
 */
#include "gateway_responder.h"

#include <QtEndian>

namespace mirelo::devsim {

namespace {

// Compared whole, so a longer or shorter datagram is not a discover request.
const QByteArray DISCOVER_REQUEST = QByteArray::fromHex("ff010102");
constexpr int READ_REQUEST_SIZE = 22;
constexpr int DISCOVER_RESPONSE_SIZE = 36;
constexpr int READ_REPLY_SIZE = 130;
constexpr int LOGIN_WIDTH = 6;

// Sum of the bytes from offset 1 up to, not including, `end`, modulo 256.
char checksum(const QByteArray& bytes, int end) {
    // Accumulates in 32 bits and keeps the low byte: bytes summing to 0x1234 give 0x34.
    quint32 sum = 0;
    for (int i = 1; i < end; ++i) {
        sum += quint8(bytes.at(i));
    }
    return char(sum & 0xffu);
}

// `text` as Latin-1 (names) or UTF-8 (logins), cut or zero-filled to `width`.
QByteArray field(const QByteArray& text, int width) {
    // Cut to width, then padded with zeros: "ab" at width 6 becomes a, b and four zero bytes.
    QByteArray bytes = text.left(width);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

void put(QByteArray& bytes, int offset, const QByteArray& value) {
    // Overwrites value.size() bytes from offset, so the frame keeps its length as long as the
    // value fits.
    bytes.replace(offset, value.size(), value);
}

template <typename T> QByteArray little(T value) {
    QByteArray bytes(int(sizeof(T)), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// The discover response carries the IP in big-endian order; the read reply uses little() for its
// addresses.
template <typename T> QByteArray big(T value) {
    QByteArray bytes(int(sizeof(T)), '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

bool login_matches(const QByteArray& request, const GatewayProfile& gateway) {
    // Compares zero-filled fields, so the request must pad a short login with zero bytes exactly
    // as field() does.
    return request.mid(9, LOGIN_WIDTH) == field(gateway.username.toUtf8(), LOGIN_WIDTH) &&
           request.mid(15, LOGIN_WIDTH) == field(gateway.password.toUtf8(), LOGIN_WIDTH);
}

} // namespace

QList<GatewayAnswer> GatewayResponder::answer(const QByteArray& datagram) const {
    if (datagram == DISCOVER_REQUEST) {
        return answer_discover();
    }
    // A read request has 0xff, 19 and 3 in bytes 0 to 2, the MAC at 3 to 8, the username at 9 to
    // 14, the password at 15 to 20 and the checksum of bytes 1 to 20 at 21.
    if (datagram.size() == READ_REQUEST_SIZE && quint8(datagram.at(0)) == 0xff && datagram.at(1) == 19 &&
        datagram.at(2) == 3 && datagram.at(21) == checksum(datagram, 21)) {
        return answer_read(datagram);
    }
    return {};
}

QList<GatewayAnswer> GatewayResponder::answer_discover() const {
    QList<GatewayAnswer> answers;
    // Collects the undelayed responses when one_block is set.
    QByteArray block;
    for (const GatewayProfile& gateway : network_.gateways) {
        const QByteArray response = discover_response(gateway);
        // With answer_twice both copies take the same path: both delayed, both in the block or
        // both separate.
        const int copies = gateway.answer_twice ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            if (gateway.discover_delay_ms > 0) {
                answers << GatewayAnswer{response, gateway.discover_delay_ms};
            } else if (network_.one_block) {
                block += response;
            } else {
                answers << GatewayAnswer{response, 0};
            }
        }
        // The stray datagram is never delayed, so with a discover delay it is sent before that
        // gateway's response.
        if (!gateway.stray_after.isEmpty()) {
            answers << GatewayAnswer{gateway.stray_after, 0};
        }
    }
    if (!block.isEmpty()) {
        // Put first, so the combined block goes out before any stray datagrams: two block gateways
        // where the first has a stray give the block, then that stray.
        answers.prepend(GatewayAnswer{block, 0});
    }
    return answers;
}

QList<GatewayAnswer> GatewayResponder::answer_read(const QByteArray& request) const {
    QList<GatewayAnswer> answers;
    for (const GatewayProfile& gateway : network_.gateways) {
        // A wrong login gets no answer at all, as the boards do.
        if (request.mid(3, 6) == gateway.mac && login_matches(request, gateway)) {
            answers << GatewayAnswer{read_reply(gateway), 0};
        }
    }
    return answers;
}

QByteArray GatewayResponder::discover_response(const GatewayProfile& gateway) {
    QByteArray bytes(DISCOVER_RESPONSE_SIZE, '\0');
    put(bytes, 0, QByteArray::fromHex("ff2401"));
    put(bytes, 5, big(gateway.ip.toIPv4Address()));
    put(bytes, 9, gateway.mac);
    put(bytes, 15, big(quint32(0x01000002)));
    put(bytes, 19, field(gateway.name.toLatin1(), 16));
    // The last byte holds the checksum of bytes 1 to 34.
    bytes[35] = checksum(bytes, 35);
    return bytes;
}

QByteArray GatewayResponder::read_reply(const GatewayProfile& gateway) {
    QByteArray bytes(READ_REPLY_SIZE, '\0');
    put(bytes, 0, QByteArray::fromHex("ff8203"));
    // Bit 0x80 of byte 3 marks a static address.
    bytes[3] = char(gateway.static_ip ? 0x80 : 0x00);
    put(bytes, 6, little(quint16(80)));
    put(bytes, 9, little(gateway.ip.toIPv4Address()));
    put(bytes, 13, little(gateway.gateway_ip.toIPv4Address()));
    put(bytes, 17, little(gateway.subnet_mask.toIPv4Address()));
    put(bytes, 21, field(gateway.name.toLatin1(), 14));
    put(bytes, 37, field(gateway.username.toUtf8(), LOGIN_WIDTH));
    put(bytes, 43, field(gateway.password.toUtf8(), LOGIN_WIDTH));
    put(bytes, 50, little(quint16(1)));
    put(bytes, 53, gateway.mac);
    put(bytes, 59, little(gateway.dns_ip.toIPv4Address()));
    put(bytes, 67, little(gateway.serial_baud));
    // 9 lies outside the 5 to 8 range the profile loader accepts.
    bytes[71] = char(gateway.reply == GatewayReply::BadDataBits ? 9 : gateway.serial_databits);
    bytes[72] = char(gateway.serial_parity);
    bytes[73] = char(gateway.serial_stopbits);
    put(bytes, 79, little(gateway.local_port));
    put(bytes, 81, little(gateway.remote_port));
    put(bytes, 83, field(gateway.remote_server.toLatin1(), 30));
    // 5 lies outside the 0 to 4 range the profile loader accepts.
    bytes[118] = char(gateway.reply == GatewayReply::BadWorkMode ? 5 : gateway.work_mode);
    // Computed before the faults: BadChecksum adds one, wrapping at 256, and WrongLength drops the
    // checksum byte, leaving 129 bytes.
    bytes[129] = checksum(bytes, 129);
    if (gateway.reply == GatewayReply::BadChecksum) {
        bytes[129] = char(bytes.at(129) + 1);
    }
    if (gateway.reply == GatewayReply::WrongLength) {
        bytes.chop(1);
    }
    return bytes;
}

} // namespace mirelo::devsim
