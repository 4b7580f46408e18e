/*
 * Runs a Discover link's reader on its own thread. run reads the datagrams the link holds, passes
 * each one to hand_over, sleeps DEVICE_READ_WAIT_TIME and repeats until close sets must_stop_. A
 * ConnectionResetError emits link_failed and ends the loop for good.
 */
#include "read_device.h"

#include "app/unhandled_error.h"
#include "ipconnect/ipconnect.h"
#include "ipconnect/ipconnect_errors.h"

#include <QTextCodec>

namespace mirelo::korringui {

DeviceReadProcess::DeviceReadProcess(CreateConnections* link, bool is_bytes, QObject* parent)
    : QThread(parent), link_(link), is_bytes_(is_bytes) {}

DeviceReadProcess::~DeviceReadProcess() {
    close();
}

void DeviceReadProcess::close() {
    // The flag is set before wait(), so the loop sees it at its next check; wait then blocks the
    // caller until run returns.
    must_stop_ = true;
    wait();
}

void DeviceReadProcess::run() {
    // An error escaping a thread would end the program; the handler reports it instead.
    guarded([this] {
        while (!must_stop_) {
            QList<QByteArray> datagrams;
            try {
                datagrams = link_->read_datagrams();
            } catch (const ConnectionResetError& error) {
                Q_EMIT link_failed(error.message());
                return;
            }
            for (const QByteArray& datagram : datagrams) {
                hand_over(datagram);
            }
            msleep(DEVICE_READ_WAIT_TIME.count());
        }
    });
}

void DeviceReadProcess::hand_over(const QByteArray& block) {
    if (block.isEmpty()) {
        return;
    }
    if (is_bytes_) {
        Q_EMIT sig_bytes(block);
        return;
    }
    QTextCodec::ConverterState state;
    const QString text =
        QTextCodec::codecForName("UTF-8")->toUnicode(block.constData(), block.size(), &state);
    // Text is emitted only when the block decoded completely, with no invalid bytes and nothing
    // left over.
    if (state.invalidChars == 0 && state.remainingChars == 0) {
        Q_EMIT sig_str(text);
    }
}

} // namespace mirelo::korringui
