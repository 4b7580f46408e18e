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

} // namespace mirelo::test
