/*
 * Implements Device. Construction refuses a null transport, write() checks the text with
 * link_text_refusal before the transport sees it, flush() alternates pauses with reads, and
 * close() passes on to the transport only once.
 */
#include "device.h"

#include "app/errors.h"
#include "device_serial.h"
#include "link_text.h"

#include <QThread>

namespace mirelo {

Device::Device(std::unique_ptr<DeviceLink> link, LinkKind kind)
    : device(std::move(link)), _is_serial(kind == LinkKind::Serial), _is_tcpip(kind == LinkKind::TcpIp) {
    if (!device) {
        throw AttributeError("Device needs a transport");
    }
}

Device::~Device() = default;

std::unique_ptr<Device> Device::open_serial(const QString& port, const QString& baud, LinkLog* log_window) {
    return std::make_unique<Device>(std::make_unique<SerialDevice>(port, baud, log_window), LinkKind::Serial);
}

void Device::write(const QString& data) {
    if (const std::optional<QString> refusal = link_text_refusal(data)) {
        throw LinkTextError(*refusal);
    }
    device->write(data);
}

void Device::flush(int wait_ms) {
    for (int pass = 0; pass < DEVICE_FLUSH_MAX_PASSES; ++pass) {
        // A negative wait is clamped to zero, so the sleep never gets a wrapped unsigned value.
        QThread::msleep(static_cast<unsigned long>(std::max(wait_ms, 0)));
        if (device->read().isEmpty()) {
            return;
        }
    }
}

void Device::close() {
    if (closed_) {
        return;
    }
    // The flag is set before the transport closes, so a close that throws is not tried again.
    closed_ = true;
    device->close();
}

} // namespace mirelo
