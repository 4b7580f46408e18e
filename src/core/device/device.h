// The device link of one session: wraps the serial or the TCP/IP transport, tells which one it is, and adds
// the flush that the command engine runs before every command. Built by the session runner, used by the
// command engine, closed when the session ends.
#pragma once

#include "device_link.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace mirelo {

class LinkLog;

// Pause before each read of a flush, and the most reads that may bring bytes before it gives up.
inline constexpr int DEVICE_FLUSH_WAIT_MS = 7;
inline constexpr int DEVICE_FLUSH_MAX_PASSES = 20;

enum class LinkKind { Serial, TcpIp };

class Device {
public:
    // Takes over an open transport. `kind` fixes is_serial() / is_tcpip() for the life of the device.
    // Throws AttributeError for a null link.
    Device(std::unique_ptr<DeviceLink> link, LinkKind kind);
    ~Device();

    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Opens a SerialDevice on `port` with the baud setting `baud` ("9600,8,N,1"); `log_window` may be null.
    // A failure to open passes out unchanged as SerialLinkError.
    static std::unique_ptr<Device> open_serial(const QString& port, const QString& baud,
                                               LinkLog* log_window = nullptr);

    // Sends the text. Text the link cannot carry throws LinkTextError before anything is sent or logged,
    // so that the log never shows a text other than the one the device got.
    void write(const QString& data);
    // The bytes received since the last read, possibly none; never waits.
    QByteArray read() { return device->read(); }
    // Discards pending input: pauses `wait_ms` and reads, again while reads bring bytes, at most
    // DEVICE_FLUSH_MAX_PASSES times, so a device that never stops talking cannot hold the caller.
    void flush(int wait_ms = DEVICE_FLUSH_WAIT_MS);
    // Closes the transport once; later calls do nothing.
    void close();

    // The link's time-out as the command engine found it, for the traffic trace.
    void report_timed_out(const QString& reason) { device->report(TraceEvent::TimedOut, reason); }

    bool is_serial() const { return _is_serial; }
    bool is_tcpip() const { return _is_tcpip; }

    DeviceLink& link() { return *device; }

private:
    std::unique_ptr<DeviceLink> device;
    const bool _is_serial;
    const bool _is_tcpip;
    bool closed_ = false;
};

} // namespace mirelo
