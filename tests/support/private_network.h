// A network of the test's own: moves the calling process into a new network namespace in which only
// loopback is up, so that nothing a test sends can reach a real network, and lets the test shape that
// network (a range of addresses whose packets vanish, a short connect time-out). Linux only; it needs the
// right to create namespaces, which the test command has when it runs as root.
#pragma once

#include <QString>

#include <optional>

namespace mirelo::test {

// Call before any thread starts. Returns why it could not be done, or nothing when the process now
// lives in its own network namespace with loopback up.
std::optional<QString> enter_private_network();

// Routes `subnet` (IPv4, for example "192.0.2.0/24") to loopback: connection attempts to its addresses
// leave no answer and never reach another host. Only inside the private network.
std::optional<QString> route_to_nowhere(const QString& subnet);

// Sets how often a connection attempt repeats its first packet; 1 makes an unanswered connect time out
// after about 3 s instead of about 2 minutes. Only inside the private network: the setting is the
// namespace's own.
std::optional<QString> set_connect_retries(int retries);

// Creates a pair of connected virtual Ethernet interfaces, gives each an IPv4 address ("10.77.0.1/24")
// and brings both up: a segment on which broadcasts travel as on a real network, with both ends in this
// namespace. Only inside the private network.
std::optional<QString> add_veth_pair(const QString& name_a, const QString& address_a, const QString& name_b,
                                     const QString& address_b);

// Gives an interface of the private network one more IPv4 address ("10.77.0.31/24") under the alias
// "<name>:<alias>", so that several servers of the test can each listen on an address of their own.
std::optional<QString> add_address(const QString& name, int alias, const QString& address);

} // namespace mirelo::test
