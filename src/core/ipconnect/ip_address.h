// Address helpers of the connection layer: the "host:port" texts of the settings, the family of an address,
// the full form of an address, and the local address the system would use toward a remote one (used to
// bind a broadcast client when no local address is given).
#pragma once

#include <QString>

#include <optional>

namespace mirelo {

enum class AddressFamily { IPv4, IPv6 };

// A host and a port taken from an address text such as "localhost:8235".
struct HostPort {
    QString host;
    quint16 port = 0;
};

// Splits "host:port". Text that is empty, has no colon or more than one, an empty host or one holding a
// NUL, a control character or a blank, or a port that is not a whole number from 0 to 65535 is no address.
std::optional<HostPort> parse_address_text(const QString& text);

// IPv4 for an address with a dot, IPv6 for one with a colon; anything else (and a dot with a colon)
// throws ValueError "invalid ipv4/6 address: <quoted address>".
AddressFamily detect_family(const QString& addr);

// The address in its numeric form written back by the system, IPv6 always as all eight groups in
// hexadecimal ("0:0:0:0:0:0:0:1" for "::1", "0:0:0:0:0:ffff:102:304" for the IPv4-mapped
// "::ffff:102:304"). Throws ValueError for text that is not a numeric address, or that holds any character
// besides hexadecimal digits, colons and full stops.
QString expand_addr(const QString& addr);

// The local address the system would send from toward `remote` (without one, toward a documentation
// address of either family). Loopback results toward a given remote are returned as they are; otherwise
// loopback, unspecified and link-local results give none. Probing sends nothing.
std::optional<QString> get_local_addr(const std::optional<QString>& remote = std::nullopt, bool ipv6 = true);

} // namespace mirelo
