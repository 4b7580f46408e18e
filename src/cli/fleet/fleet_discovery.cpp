/*
 * Sends one discover request over a discovery link, then gathers answers for request.seconds,
 * polling the link every POLL_MSECS while Qt processes events. Each answering gateway with an IP
 * address, the first time its MAC address is seen, becomes a row for request.device at
 * IP:device_port in the discovered mode. Errors while opening the link or while gathering are
 * thrown again as MireloError with the link's failure text. The link is ended on the normal path
 * and on the error path.
 */
#include "fleet_discovery.h"
#include "fleet_arguments.h"

#include "app/errors.h"
#include "ipconnect/ipconnect.h"
#include "korringui/discovery_link.h"
#include "korringui/packet_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

namespace mirelo::cli::fleet {

using namespace korringui;

namespace {

constexpr int POLL_MSECS = 10;

} // namespace

std::vector<FleetRow> discover_fleet(const DiscoveryRequest& request, const IpConsole& console) {
    const QString remote = QString::fromLatin1(DISCOVERY_REMOTE_HOST) + QLatin1Char(':') + request.port;
    // An empty local address lets the connection layer choose; a given one gets the fixed local
    // discovery port.
    const QString local =
        request.local ? *request.local + QLatin1Char(':') + QLatin1String(DISCOVERY_LOCAL_PORT) : QString();
    std::unique_ptr<CreateConnections> link;
    try {
        link = open_discovery_link(remote, local, console);
    } catch (const MireloError& error) {
        throw MireloError(link_failure_text(error).trimmed());
    }
    link->write(DiscoverRequest().to_bytes());
    std::vector<FleetRow> rows;
    QSet<QString> macs;
    QElapsedTimer timer;
    timer.start();
    try {
        // The deadline is checked before each pass, so 2.0 seconds gives 2000 ms. A pass that
        // starts just before the deadline still reads its datagrams.
        while (timer.elapsed() < qint64(request.seconds * 1000)) {
            QCoreApplication::processEvents();
            for (const DiscoverResponse& response : discover_responses_in(link->read_datagrams())) {
                // Answers without an IP address are skipped, and so are repeated answers from a
                // MAC address already seen.
                if (!response.ip() || macs.contains(*response.mac())) {
                    continue;
                }
                macs.insert(*response.mac());
                FleetRow row;
                row.name = request.device;
                row.link.serial = false;
                row.link.host = *response.ip() + QLatin1Char(':') + QString::number(request.device_port);
                row.link.mode = FLEET_DISCOVERED_MODE;
                row.origin = *response.name() + QLatin1Char(' ') + *response.mac();
                rows.push_back(std::move(row));
            }
            QThread::msleep(POLL_MSECS);
        }
    } catch (const MireloError& error) {
        link->end_connection();
        throw MireloError(link_failure_text(error).trimmed());
    }
    link->end_connection();
    return rows;
}

} // namespace mirelo::cli::fleet
