/*
 * Adapts a connection of the connection layer to the device link interface: the constructor opens
 * it, read and write pass bytes through it, and close ends it and drops it. Each step reports to
 * an optional LinkLog, held by QPointer so that it reads as null once that sink is destroyed.
 * Opening is traced only after the connection exists, and failures are traced as TimedOut or
 * Failed before the error is rethrown unchanged.
 */
#include "device_tcpip.h"

#include "app/logging.h"
#include "app/text_format.h"
#include "device/link_log.h"
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"

namespace mirelo {

namespace {

// An empty mode falls back to the TCPC constant; the trace name and the connection both use the
// result.
QString connection_mode(const QString& mode) {
    return mode.isEmpty() ? QString::fromLatin1(TCPC) : mode;
}

} // namespace

TcpIpDevice::TcpIpDevice(const QString& host, const QString& local, const QString& mode, LinkLog* log_window,
                         IpConsole console)
    : trace_name_(format(QStringLiteral("{} remote={} local={}"), connection_mode(mode), host, local)),
      log_window_(log_window) {
    try {
        connection_ = std::make_unique<CreateConnections>(connection_mode(mode), host, local, false,
                                                          TCPIP_READ_TIMEOUT, std::move(console));
    } catch (const ConnectTimeoutError& error) {
        // Traced while no link is open, so the LinkLog starts a new session that holds this failed
        // attempt.
        report(TraceEvent::TimedOut, error.message());
        throw;
    } catch (const MireloError& error) {
        report(TraceEvent::Failed, error.message());
        throw;
    }
    if (log_window_) {
        log_window_->opened(trace_name_);
    }
}

TcpIpDevice::~TcpIpDevice() = default;

QByteArray TcpIpDevice::read() {
    // After close() the connection is gone, and a read yields empty bytes instead of throwing.
    if (!connection_) {
        return QByteArray();
    }
    QByteArray bytes;
    try {
        bytes = connection_->read();
    } catch (const MireloError& error) {
        report(TraceEvent::Failed, error.message());
        throw;
    }
    // Empty polls are neither logged nor traced.
    if (!bytes.isEmpty()) {
        logging::debug(QStringLiteral("RX TCPIP:{}"), quoted(bytes));
        if (log_window_) {
            log_window_->received(trace_name_, bytes);
        }
    }
    return bytes;
}

void TcpIpDevice::write(const QString& text) {
    logging::debug(QStringLiteral("TX TCPIP:{}"), quoted(text));
    if (log_window_) {
        log_window_->sent(trace_name_, text);
    }
    if (connection_) {
        try {
            connection_->write(text);
        } catch (const MireloError& error) {
            report(TraceEvent::Failed, error.message());
            throw;
        }
    }
}

void TcpIpDevice::close() {
    if (!connection_) {
        return;
    }
    // Dropped before ending, so a failure thrown by the end leaves nothing half-closed behind.
    std::unique_ptr<CreateConnections> connection = std::move(connection_);
    try {
        connection->end_connection();
    } catch (const MireloError& error) {
        report(TraceEvent::Failed, error.message());
        if (log_window_) {
            log_window_->closed(trace_name_);
        }
        throw;
    }
    // Closed is traced on both paths, so the log's count of open links drops even when ending
    // fails; a second close() returns early because connection_ is already null.
    if (log_window_) {
        log_window_->closed(trace_name_);
    }
}

void TcpIpDevice::report(TraceEvent event, const QString& reason) {
    if (!log_window_) {
        return;
    }
    if (event == TraceEvent::TimedOut) {
        log_window_->timed_out(trace_name_, reason);
    } else if (event == TraceEvent::Failed) {
        log_window_->failed(trace_name_, reason);
    }
}

void TcpIpDevice::log(const QString& text) {
    if (log_window_) {
        log_window_->append(text);
    }
}

} // namespace mirelo
