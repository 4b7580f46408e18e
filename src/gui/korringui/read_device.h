// The reader of a Discover window's link: a thread that polls the link every 10 ms and hands each
// non-empty block to the GUI thread through a queued signal, as bytes or as UTF-8 text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>

namespace mirelo {
class CreateConnections;
} // namespace mirelo

namespace mirelo::korringui {

inline constexpr std::chrono::milliseconds DEVICE_READ_WAIT_TIME{10};

class DeviceReadProcess : public QThread {
    Q_OBJECT
public:
    // `link` must stay open until close() has returned.
    explicit DeviceReadProcess(CreateConnections* link, bool is_bytes = false, QObject* parent = nullptr);
    // Stops the thread if it still runs.
    ~DeviceReadProcess() override;

    // Stops polling and waits until the thread has ended (within one wait).
    void close();

    bool is_bytes() const { return is_bytes_; }

Q_SIGNALS:
    // A block in text mode, decoded as UTF-8; a block that is not valid UTF-8 is dropped.
    void sig_str(const QString& text);
    // A block in bytes mode.
    void sig_bytes(const QByteArray& bytes);

protected:
    void run() override;

private:
    void hand_over(const QByteArray& block);

    CreateConnections* link_;
    bool is_bytes_;
    std::atomic<bool> must_stop_{false};
};

} // namespace mirelo::korringui
