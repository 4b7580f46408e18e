#include "ip_address.h"

#include "app/errors.h"
#include "app/text_format.h"

#include "ip_socket.h"

namespace mirelo {

namespace {

// Where the probes point when the caller names no remote: documentation addresses that are never routed
// anywhere real; a datagram connect to them only asks the routing table.
const char PROBE_IPV6[] = "2001:db8::1234";
const char PROBE_IPV4[] = "192.0.2.123";

// A NUL, a control character or a blank is never part of a host name or address. The system's parsers
// take C strings and would stop at a NUL, so "1.2.3.4\0junk" would pass as 1.2.3.4.
bool is_host_text(const QString& host) {
    for (const QChar c : host) {
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    return true;
}

// Only hexadecimal digits, colons and full stops make up a numeric address.
bool is_numeric_address_text(const QString& addr) {
    for (const QChar c : addr) {
        const char16_t u = c.unicode();
        const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        if (!hex && u != ':' && u != '.') {
            return false;
        }
    }
    return true;
}

// The eight groups of an IPv6 address in lower-case hexadecimal without leading zeros. Written out here
// rather than by the system, which writes IPv4-mapped and IPv4-compatible addresses with a dotted tail
// ("::ffff:1.2.3.4"): every address gets the one form "0:0:0:0:0:ffff:102:304".
QString eight_groups(const QByteArray& raw) {
    QStringList groups;
    for (int i = 0; i < 8; ++i) {
        groups << QString::number((unsigned(quint8(raw[2 * i])) << 8) | quint8(raw[2 * i + 1]), 16);
    }
    return groups.join(QLatin1Char(':'));
}

std::optional<QString> probe_expanded(const QString& remote, AddressFamily family) {
    if (!is_host_text(remote)) {
        return std::nullopt;
    }
    std::optional<QString> found = system_local_address_toward(remote, family);
    if (found && family == AddressFamily::IPv6) {
        return expand_addr(*found);
    }
    return found;
}

bool is_loopback(const QString& addr) {
    return addr.startsWith(QLatin1String("127.")) || addr.startsWith(QLatin1String("0:0:0:0:0:0:0:1"));
}

bool is_unusable(const QString& addr) {
    static const char* const prefixes[] = {"127.", "0:0:0:0:0:0:0:1", "0.", "0:0:0:0:0:0:0:0", "169.254.",
                                           "fe80:"};
    for (const char* prefix : prefixes) {
        if (addr.startsWith(QLatin1String(prefix))) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<HostPort> parse_address_text(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty() || !is_host_text(parts[0])) {
        return std::nullopt;
    }
    bool ok = false;
    const int port = parts[1].trimmed().toInt(&ok, 10);
    if (!ok || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return HostPort{parts[0], static_cast<quint16>(port)};
}

AddressFamily detect_family(const QString& addr) {
    const bool has_dot = addr.contains(QLatin1Char('.'));
    const bool has_colon = addr.contains(QLatin1Char(':'));
    if (has_dot && !has_colon) {
        return AddressFamily::IPv4;
    }
    if (has_colon && !has_dot) {
        return AddressFamily::IPv6;
    }
    throw ValueError(format(QStringLiteral("invalid ipv4/6 address: {}"), quoted(addr)));
}

QString expand_addr(const QString& addr) {
    const AddressFamily family = detect_family(addr);
    if (!is_numeric_address_text(addr)) {
        throw ValueError(format(QStringLiteral("illegal IP address string: {}"), quoted(addr)));
    }
    const std::optional<QByteArray> raw = system_address_bytes(addr, family);
    if (!raw) {
        throw ValueError(format(QStringLiteral("illegal IP address string: {}"), quoted(addr)));
    }
    if (family == AddressFamily::IPv6) {
        return eight_groups(*raw);
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg(quint8(raw->at(0)))
        .arg(quint8(raw->at(1)))
        .arg(quint8(raw->at(2)))
        .arg(quint8(raw->at(3)));
}

std::optional<QString> get_local_addr(const std::optional<QString>& remote, bool ipv6) {
    std::optional<QString> found;
    if (remote) {
        found = probe_expanded(*remote, detect_family(*remote));
        if (!found) {
            return std::nullopt;
        }
        if (is_loopback(*found)) {
            return found;
        }
    } else {
        if (ipv6) {
            found = probe_expanded(QString::fromLatin1(PROBE_IPV6), AddressFamily::IPv6);
        }
        if (!found) {
            found = probe_expanded(QString::fromLatin1(PROBE_IPV4), AddressFamily::IPv4);
        }
    }
    if (!found || is_unusable(*found)) {
        return std::nullopt;
    }
    return found;
}

} // namespace mirelo
