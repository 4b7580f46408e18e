// A fleet found rather than listed: the gateways that answer one discover request, each a row that reaches
// the device behind it over TCP at the gateway's IP address and the given port. A gateway that answers
// more than once is one row, told by its MAC address.
#pragma once

#include "fleet_list.h"

#include "ipconnect/ip_console.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirelo::cli::fleet {

struct DiscoveryRequest {
    // The local address to search from; none: the connection layer chooses.
    std::optional<QString> local;
    QString port;
    double seconds = 2.0;
    // What stands behind every gateway.
    QString device;
    quint16 device_port = 0;
};

// Broadcasts the discover request and gathers the answers for the given time. Throws MireloError with the
// link's own words when the link cannot be opened or fails.
std::vector<FleetRow> discover_fleet(const DiscoveryRequest& request, const IpConsole& console);

} // namespace mirelo::cli::fleet
