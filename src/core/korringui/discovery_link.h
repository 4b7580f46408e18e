// The link the gateway discovery runs over: a UDP client of the connection layer with broadcast on, bound
// to the chosen local address, sending every request to the limited broadcast address on the discovery
// port. The Discover window and the headless front end open it here and word its failures alike.
#pragma once

#include "ipconnect/ip_console.h"

#include <QString>

#include <chrono>
#include <exception>
#include <memory>

namespace mirelo {
class CreateConnections;
} // namespace mirelo

namespace mirelo::korringui {

// The remote host text the link is given: only a placeholder, since requests go to 255.255.255.255.
inline constexpr const char DISCOVERY_REMOTE_HOST[] = "192.168.1.11";
inline constexpr const char DISCOVERY_PORT_DEFAULT[] = "1500";
// The local port text beside the local address; the system picks the port actually bound.
inline constexpr const char DISCOVERY_LOCAL_PORT[] = "8000";
// How long the gateways get to answer a request; a read without a valid answer by then is reported.
inline constexpr std::chrono::seconds DISCOVERY_ANSWER_TIME{2};

// Opens the link. `remote` and `local` are "host:port" texts; empty `local` leaves the choice of the local
// address to the connection layer. Throws what the connection layer throws.
std::unique_ptr<CreateConnections> open_discovery_link(const QString& remote, const QString& local,
                                                       IpConsole console = log_console());

// For a socket or system error: "Error: {}\n" with its text, followed by the help for its kind (a
// time-out, a refusal, any other). Any other error, such as the connection layer refusing a missing port:
// its own text and a line break.
QString link_failure_text(const std::exception& error);

} // namespace mirelo::korringui
