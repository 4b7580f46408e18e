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

std::optional<QString> probe_expanded(const QString& remote, AddressFamily family) {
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
    if (parts.size() != 2 || parts[0].isEmpty()) {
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
    const std::optional<QString> numeric = system_numeric_address(addr, family);
    if (!numeric) {
        throw ValueError(format(QStringLiteral("illegal IP address string: {}"), quoted(addr)));
    }
    QString expanded = *numeric;
    if (family == AddressFamily::IPv6 && expanded.contains(QLatin1String("::"))) {
        const int missing = 8 - expanded.count(QLatin1Char(':'));
        expanded.replace(QLatin1String("::"),
                         QString(QStringLiteral(":0")).repeated(missing) + QLatin1Char(':'));
        if (expanded.startsWith(QLatin1Char(':'))) {
            expanded.prepend(QLatin1Char('0'));
        }
        if (expanded.endsWith(QLatin1Char(':'))) {
            expanded.append(QLatin1Char('0'));
        }
    }
    return expanded;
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
