#include "device_tcpip.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "device/link_log.h"
#include "ipconnect/ipconnect.h"

namespace mirelo {

TcpIpDevice::TcpIpDevice(const QString& host, const QString& local, const QString& mode, LinkLog* log_window,
                         IpConsole console)
    : connection_(std::make_unique<CreateConnections>(mode.isEmpty() ? QString::fromLatin1(TCPC) : mode, host,
                                                      local, false, TCPIP_READ_TIMEOUT, std::move(console))),
      log_window_(log_window) {}

TcpIpDevice::~TcpIpDevice() = default;

QByteArray TcpIpDevice::read() {
    if (!connection_) {
        return QByteArray();
    }
    const QByteArray bytes = connection_->read();
    if (!bytes.isEmpty()) {
        const QString shown = quoted(bytes);
        logging::debug(QStringLiteral("RX TCPIP:{}"), shown);
        log(format(QStringLiteral("RX {}"), shown));
    }
    return bytes;
}

void TcpIpDevice::write(const QString& text) {
    const QString shown = quoted(text);
    logging::debug(QStringLiteral("TX TCPIP:{}"), shown);
    log(format(QStringLiteral("TX {}"), shown));
    if (connection_) {
        connection_->write(text);
    }
}

void TcpIpDevice::close() {
    if (!connection_) {
        return;
    }
    // Dropped before ending, so a failure thrown by the end leaves nothing half-closed behind.
    std::unique_ptr<CreateConnections> connection = std::move(connection_);
    connection->end_connection();
}

void TcpIpDevice::log(const QString& text) {
    if (log_window_) {
        log_window_->append(text);
    }
}

} // namespace mirelo
