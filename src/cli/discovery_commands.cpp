/*
 * Implements discover and gateway over a discovery link opened from the command-line arguments:
 * requests are written to the link, receive then polls it for datagrams until the time-out or
 * until a consumer says it has enough, and the link is closed before results are printed. discover
 * gathers every discover response within the time-out; gateway sends a read request for one MAC
 * address, plus a discover request when no --ip is given, and lets GatewayAnswers pick the reply
 * and the gateway's address out of whatever arrives. Both print text, or JSON with --json, and
 * report failures by throwing CommandExit.
 */
#include "discovery_commands.h"

#include "cli_output.h"

#include "app/errors.h"
#include "app/text_format.h"
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"
#include "korringui/discovery_link.h"
#include "korringui/gateway_login.h"
#include "korringui/messages.h"
#include "korringui/packet_data.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace mirelo::cli {

using namespace korringui;

namespace {

constexpr int POLL_MSECS = 10;
constexpr const char NOTHING_ANSWERED[] = "No gateway answered";

// The remote end is the discovery host with the chosen port; a local end is bound only when
// --local is given, otherwise an empty string is passed. A MireloError while opening becomes a
// failed exit with the link's failure text.
std::unique_ptr<CreateConnections> open_link(const CliContext& context) {
    const QString remote =
        QString::fromLatin1(DISCOVERY_REMOTE_HOST) + QLatin1Char(':') + context.args.discovery_port;
    const QString local = context.args.discovery_local ? *context.args.discovery_local + QLatin1Char(':') +
                                                             QLatin1String(DISCOVERY_LOCAL_PORT)
                                                       : QString();
    try {
        return open_discovery_link(remote, local, link_console_of(context.args));
    } catch (const MireloError& error) {
        throw CommandExit{EXIT_FAILED, link_failure_text(error).trimmed()};
    }
}

// An error on closing is only reported, not thrown, so results already gathered are still printed.
void close_link(CliContext& context, CreateConnections& link) {
    try {
        link.end_connection();
    } catch (const MireloError& error) {
        context.console.message(format(QString::fromLatin1(LINK_ERROR), error.message()).trimmed());
    }
}

// Hands every datagram received within the time-out, one by one, to `take` until it returns true.
void receive(CreateConnections& link, double seconds, const std::function<bool(const QByteArray&)>& take) {
    QElapsedTimer timer;
    timer.start();
    // The loop runs the full time-out unless take stops it, processing events each pass and
    // sleeping 10 ms between polls; 2.5 seconds gives a 2500 ms limit.
    while (timer.elapsed() < qint64(seconds * 1000)) {
        QCoreApplication::processEvents();
        QList<QByteArray> datagrams;
        try {
            datagrams = link.read_datagrams();
        } catch (const ConnectionResetError& error) {
            throw CommandExit{EXIT_FAILED,
                              format(QString::fromLatin1(LINK_ERROR), error.message()).trimmed()};
        }
        for (const QByteArray& datagram : datagrams) {
            // Empty datagrams are skipped without reaching take.
            if (!datagram.isEmpty() && take(datagram)) {
                return;
            }
        }
        QThread::msleep(POLL_MSECS);
    }
}

// What a gateway command learns from the datagrams that come back: the gateway's IP address from its
// discover response, and its reply to the read request. Discover responses never count as a reply, so
// that their order does not matter; a valid reply wins over an invalid one.
class GatewayAnswers {
public:
    GatewayAnswers(QByteArray mac, std::optional<QString> ip) : mac_(std::move(mac)), ip_(std::move(ip)) {}

    // Takes one datagram; true once everything wanted is known.
    bool take(const QByteArray& datagram) {
        // Discover responses are scanned for the wanted MAC, both sides going through parse_mac;
        // the first match's address is kept, and an address given by --ip is never replaced.
        if (holds_whole_discover_responses(datagram)) {
            for (const DiscoverResponse& response : discover_responses_in(datagram)) {
                if (!ip_ && parse_mac(*response.mac()) == mac_) {
                    ip_ = response.ip();
                }
            }
        } else if (!reply_ || !reply_->is_valid()) {
            reply_.emplace(datagram);
        }
        // True only with a valid reply and a known address, so without --ip and without a matching
        // discover response the wait always runs the full time-out.
        return reply_ && reply_->is_valid() && ip_;
    }

    const std::optional<ReadResponse>& reply() const { return reply_; }
    const std::optional<QString>& ip() const { return ip_; }

private:
    QByteArray mac_;
    std::optional<QString> ip_;
    std::optional<ReadResponse> reply_;
};

QJsonValue json_text(const std::optional<QString>& text) {
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

int run_discover(CliContext& context) {
    const std::unique_ptr<CreateConnections> link = open_link(context);
    link->write(DiscoverRequest().to_bytes());
    std::vector<DiscoverResponse> found;
    // take always returns false, so every response within the whole time-out is gathered, repeats
    // included.
    receive(*link, context.args.discovery_timeout, [&found](const QByteArray& datagram) {
        for (DiscoverResponse& response : discover_responses_in(datagram)) {
            found.push_back(std::move(response));
        }
        return false;
    });
    close_link(context, *link);
    if (found.empty()) {
        throw CommandExit{EXIT_FAILED, QString::fromLatin1(NOTHING_ANSWERED)};
    }
    if (context.args.json) {
        QJsonArray gateways;
        for (const DiscoverResponse& response : found) {
            gateways.append(QJsonObject{{QStringLiteral("ip"), *response.ip()},
                                        {QStringLiteral("name"), *response.name()},
                                        {QStringLiteral("mac"), *response.mac()}});
        }
        print_json(QJsonDocument(gateways));
        return EXIT_DONE;
    }
    for (const DiscoverResponse& response : found) {
        print_out(format(QStringLiteral("{}\t{}\t{}"), *response.ip(), *response.name(), *response.mac()));
    }
    return EXIT_DONE;
}

int run_gateway(CliContext& context) {
    const QString mac = context.args.operands.at(0);
    // The MAC is checked before the login is loaded, the link opened or any packet sent.
    if (!parse_mac(mac)) {
        throw CommandExit{EXIT_USAGE, format(QStringLiteral("not a MAC address: {}"), quoted(mac))};
    }
    const GatewayLogin login = load_gateway_login(context.settings());
    const std::unique_ptr<CreateConnections> link = open_link(context);
    // The read reply carries no address of the gateway's own: without --ip, the discover response of
    // the same run tells it, as the Discover window's list does.
    if (!context.args.gateway_ip) {
        link->write(DiscoverRequest().to_bytes());
    }
    link->write(ReadRequest(mac, login).to_bytes());
    GatewayAnswers answers(*parse_mac(mac), context.args.gateway_ip);
    receive(*link, context.args.discovery_timeout,
            [&answers](const QByteArray& datagram) { return answers.take(datagram); });
    close_link(context, *link);
    // No datagram other than discover responses arrived within the time-out.
    if (!answers.reply()) {
        throw CommandExit{EXIT_FAILED, QString::fromLatin1(NOTHING_ANSWERED)};
    }
    const ReadResponse& response = *answers.reply();
    if (!response.is_valid()) {
        throw CommandExit{EXIT_FAILED, QStringLiteral("The gateway's reply is not valid")};
    }
    // The MAC row is the operand lowercased, not a field of the reply; absent fields print empty
    // in text and null in JSON.
    std::vector<std::pair<DeviceDataRow, std::optional<QString>>> rows = {
        {ROW_IP_TYPE, response.ip_type()},
        {ROW_IP_MODE, response.mode()},
        {ROW_MAC, mac.toLower()},
        {ROW_LOCAL_PORT, response.local_port()},
        {ROW_REMOTE_SERVER, response.remote_server()},
        {ROW_REMOTE_PORT, response.remote_port()},
        {ROW_SUBNET_MASK, response.subnet_mask()},
        {ROW_GATEWAY_IP, response.gateway_ip()},
        {ROW_DNS_IP, response.dns_ip()},
    };
    // In the Discover window's order, where the address is known.
    if (answers.ip()) {
        // Inserted as the fourth row, right after the MAC.
        rows.insert(rows.begin() + 3, {ROW_CURRENT_IP, answers.ip()});
    }
    if (context.args.json) {
        QJsonObject object;
        for (const auto& [row, text] : rows) {
            object.insert(QString::fromLatin1(row.label), json_text(text));
        }
        print_json(QJsonDocument(object));
        return EXIT_DONE;
    }
    for (const auto& [row, text] : rows) {
        print_out(format(QStringLiteral("{}: {}"), QString::fromLatin1(row.label), text.value_or(QString())));
    }
    return EXIT_DONE;
}

} // namespace mirelo::cli
