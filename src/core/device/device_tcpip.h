// The TCP/IP device link: a device session's byte channel over a connection of the connection layer,
// with a 1 ms receive time-out so an answer reaches the queue well within the command engine's polling.
// Text goes out as UTF-8; received bytes are logged as Latin-1.
#pragma once

#include "device/device_link.h"
#include "ipconnect/ip_console.h"

#include <QPointer>
#include <QString>

#include <memory>

namespace mirelo {

class CreateConnections;
class LinkLog;

class TcpIpDevice : public DeviceLink {
public:
    // The receive time-out of the connection, in seconds.
    static constexpr double TCPIP_READ_TIMEOUT = 0.001;

    // Opens the connection in `mode` (empty for "tcpc") to `host` / on `local` ("host:port" texts).
    // Failures of the connection layer pass out unchanged.
    TcpIpDevice(const QString& host, const QString& local, const QString& mode, LinkLog* log_window = nullptr,
                IpConsole console = log_console());
    ~TcpIpDevice() override;

    QByteArray read() override;
    void write(const QString& text) override;
    // Ends the connection; a failure the receiver recorded passes out after the sockets are closed.
    void close() override;
    void log(const QString& text);
    void report(TraceEvent event, const QString& reason) override;
    // How the traffic trace names this link: "tcpc remote=127.0.0.1:8234 local=".
    QString trace_name() const { return trace_name_; }

private:
    QString trace_name_;
    std::unique_ptr<CreateConnections> connection_;
    QPointer<LinkLog> log_window_;
};

} // namespace mirelo
