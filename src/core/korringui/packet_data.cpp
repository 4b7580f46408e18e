/*
 * Builds the gateway requests and parses their replies. The request constructors fill their
 * records and set the checksum last. The response constructors keep text attributes only when the
 * received block passes its checks. Discovery datagrams are split into fixed-size responses, and
 * pieces whose header does not match are dropped. The login is checked against its field width
 * both when it is stored and when a read request is built.
 */
#include "packet_data.h"

#include "messages.h"

#include "app/errors.h"
#include "app/logging.h"

#include <QStringList>

#include <algorithm>

namespace mirelo::korringui {

namespace {

constexpr int MAC_BYTES = 6;

// The checksum of a request: the sum of every byte after the tag and before the checksum, modulo 256.
template <typename Record> void set_checksum(Record& record, NetField checksum) {
    quint32 sum = 0;
    // Offset 0 is the tag and is left out. The sum wraps through the mask; for example, bytes
    // summing to 300 give a checksum of 44.
    for (int offset = 1; offset < checksum.offset; ++offset) {
        sum += record.byte_at(offset);
    }
    record.set_byte(checksum.offset, quint8(sum & 0xffu));
}

// Dotted decimal of a 32-bit address whose most significant byte is the first octet.
QString dotted(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xffu)
        .arg((address >> 8) & 0xffu)
        .arg(address & 0xffu);
}

// Every non-zero byte, in order, as the character with that code.
QString text_without_zeros(const QByteArray& bytes) {
    QString text;
    for (const char byte : bytes) {
        if (byte != 0) {
            // Each byte maps to the Latin-1 character of its code, without UTF-8 decoding; zeros
            // inside the field are skipped rather than ending the text.
            text += QChar(quint8(byte));
        }
    }
    return text;
}

QString given_or(const std::optional<QString>& given, const QString& fallback) {
    // An empty given text counts as none, so the default is used.
    return given && !given->isEmpty() ? *given : fallback;
}

} // namespace

DiscoverRequest::DiscoverRequest() {
    set_number(DiscoverRequestData::tag, TAG_CMD);
    set_number(DiscoverRequestData::len, DISCOVER_REQUEST_LENGTH);
    set_number(DiscoverRequestData::cmd, CMD_DISCOVER_TARGET);
    // The checksum goes last because it sums the bytes set before it.
    set_checksum(*this, DiscoverRequestData::checksum);
}

DiscoverResponse::DiscoverResponse(const QByteArray& piece) : NetStructBig(piece) {
    // A piece cut short is no response, whatever its len byte claims.
    if (piece.size() < DISCOVER_RESPONSE_LENGTH ||
        number(DiscoverResponseData::len) != DISCOVER_RESPONSE_LENGTH ||
        number(DiscoverResponseData::tag) != TAG_STATUS ||
        number(DiscoverResponseData::cmd) != CMD_DISCOVER_TARGET) {
        // The attributes stay unset on a mismatch, so ip() tests false and discover_responses_in
        // skips this record.
        return;
    }
    ip_ = dotted(number(DiscoverResponseData::ip));
    QStringList pairs;
    for (const char byte : field_bytes(DiscoverResponseData::mac)) {
        // Each MAC byte becomes two lower-case hex digits; for example, bytes 0a 1b give "0a:1b".
        pairs << QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0'));
    }
    mac_ = pairs.join(QLatin1Char(':'));
    name_ = text_without_zeros(field_bytes(DiscoverResponseData::name));
}

bool holds_whole_discover_responses(const QByteArray& datagram) {
    // An empty datagram holds no response. With a response length of N, 2N bytes give two pieces,
    // while 2N+1 bytes are dropped whole.
    return !datagram.isEmpty() && datagram.size() % DISCOVER_RESPONSE_LENGTH == 0;
}

std::vector<DiscoverResponse> discover_responses_in(const QByteArray& datagram) {
    std::vector<DiscoverResponse> responses;
    if (!holds_whole_discover_responses(datagram)) {
        logging::info(QString::fromLatin1(LOG_DROPPED_DATAGRAM), datagram.size(), DISCOVER_RESPONSE_LENGTH);
        return responses;
    }
    for (int start = 0; start < datagram.size(); start += DISCOVER_RESPONSE_LENGTH) {
        // Each piece is exactly one response long; a piece that fails the header checks is skipped
        // while the others are kept.
        DiscoverResponse response(datagram.mid(start, DISCOVER_RESPONSE_LENGTH));
        if (response.ip()) {
            responses.push_back(std::move(response));
        }
    }
    return responses;
}

std::vector<DiscoverResponse> discover_responses_in(const QList<QByteArray>& datagrams) {
    std::vector<DiscoverResponse> responses;
    for (const QByteArray& datagram : datagrams) {
        // The datagrams keep their order, and so do the responses within each one.
        for (DiscoverResponse& response : discover_responses_in(datagram)) {
            responses.push_back(std::move(response));
        }
    }
    return responses;
}

std::optional<QByteArray> parse_mac(const QString& mac) {
    // Colons are removed wherever they stand, so "aabbccddeeff" passes just as "aa:bb:cc:dd:ee:ff"
    // does.
    const QString digits = QString(mac).remove(QLatin1Char(':'));
    const auto is_hex_digit = [](QChar c) {
        const QChar lower = c.toLower();
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
               (lower >= QLatin1Char('a') && lower <= QLatin1Char('f'));
    };
    // The digits are checked here because QByteArray::fromHex skips characters that are not hex
    // instead of failing.
    if (digits.size() != 2 * MAC_BYTES || !std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
        return std::nullopt;
    }
    return QByteArray::fromHex(digits.toLatin1());
}

bool fits_login_field(const QString& text) {
    // The limit counts UTF-8 bytes, not characters; for example, three two-byte letters already
    // fill six bytes.
    return text.toUtf8().size() <= LOGIN_FIELD_WIDTH;
}

void check_gateway_login(const GatewayLogin& login) {
    const auto refuse = [](const char* what) {
        // The message names only the part and the limit, never the text.
        throw ValueError(
            QStringLiteral("%1 longer than %2 bytes").arg(QLatin1String(what)).arg(LOGIN_FIELD_WIDTH));
    };
    if (!fits_login_field(login.username)) {
        refuse("user name");
    }
    if (!fits_login_field(login.password)) {
        refuse("password");
    }
}

ReadRequest::ReadRequest(const QString& mac, const GatewayLogin& defaults,
                         const std::optional<QString>& username, const std::optional<QString>& password) {
    const std::optional<QByteArray> mac_bytes = parse_mac(mac);
    if (!mac_bytes) {
        throw ValueError(QStringLiteral("not a MAC address: %1").arg(mac));
    }
    set_number(ReadRequestData::tag, TAG_CMD);
    set_number(ReadRequestData::len, READ_CONFIGURATION_REQUEST_LENGTH);
    set_number(ReadRequestData::cmd, CMD_READ_CONFIGURATION);
    set_field_bytes(ReadRequestData::mac, *mac_bytes);
    // Given texts override the defaults part by part, and the combined login is checked before
    // either field is written.
    const GatewayLogin login{given_or(username, defaults.username), given_or(password, defaults.password)};
    check_gateway_login(login);
    set_field_bytes(ReadRequestData::username, login.username.toUtf8());
    set_field_bytes(ReadRequestData::password, login.password.toUtf8());
    set_checksum(*this, ReadRequestData::checksum);
}

ReadResponse::ReadResponse(const QByteArray& block) : NetStructLittle(block) {
    // Every attribute is cleared before the checks, so an invalid block leaves all of them unset.
    init_attributes();
    is_valid_ = passes_checks(block.size());
    if (is_valid_) {
        set_attributes();
    }
}

bool ReadResponse::passes_checks(int block_size) const {
    const quint32 databits = number(ReadResponseData::serial_databits);
    const quint32 parity = number(ReadResponseData::serial_parity);
    const quint32 stopbits = number(ReadResponseData::serial_stopbits);
    // Only a block of exactly the response length passes. The serial fields must lie in their
    // ranges, and work_mode must index OPERATION_MODES, which the lookup in set_attributes relies
    // on.
    return block_size == READ_CONFIGURATION_RESPONSE_LENGTH && databits >= 5 && databits <= 8 &&
           parity >= 1 && parity <= 5 && (stopbits == 1 || stopbits == 2) &&
           number(ReadResponseData::work_mode) < OPERATION_MODES.size();
}

void ReadResponse::init_attributes() {
    ip_type_.reset();
    gateway_ip_.reset();
    subnet_mask_.reset();
    dns_ip_.reset();
    local_port_.reset();
    remote_port_.reset();
    remote_server_.reset();
    mode_.reset();
}

void ReadResponse::set_attributes() {
    const bool is_static = (number(ReadResponseData::flags) & ReadResponseData::FLAG_STATIC_IP) != 0;
    // Any block with the static flag clear reads as DHCP.
    ip_type_ = is_static ? QStringLiteral("Static IP") : QStringLiteral("DHCP");
    gateway_ip_ = dotted(number(ReadResponseData::gateway_ip));
    subnet_mask_ = dotted(number(ReadResponseData::subnet_mask));
    dns_ip_ = dotted(number(ReadResponseData::dns_ip));
    // The ports are read little-endian, like every number in this record.
    local_port_ = QString::number(number(ReadResponseData::local_port));
    remote_port_ = QString::number(number(ReadResponseData::remote_port));
    remote_server_ = text_without_zeros(field_bytes(ReadResponseData::hostname));
    mode_ = QString::fromLatin1(OPERATION_MODES.at(number(ReadResponseData::work_mode)));
}

} // namespace mirelo::korringui
