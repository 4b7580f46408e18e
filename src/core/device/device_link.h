// What a device session needs of a transport: the serial link and the TCP/IP link both implement it, and
// Device wraps one of them for the length of one session.
#pragma once

#include "traffic_trace.h"

#include <QByteArray>
#include <QString>

namespace mirelo {

class DeviceLink {
public:
    virtual ~DeviceLink() = default;
    // Sends the text (the transport decides the encoding).
    virtual void write(const QString& text) = 0;
    // The bytes received since the last call, without waiting; empty when none came.
    virtual QByteArray read() = 0;
    // Ends the link; no call but the destructor follows.
    virtual void close() = 0;
    // Tells the link's traffic sink, if it has one, of a time-out or failure that its user found (the
    // command engine's unanswered commands), so the trace shows it in its place.
    virtual void report(TraceEvent event, const QString& reason) {
        (void)event;
        (void)reason;
    }
};

} // namespace mirelo
