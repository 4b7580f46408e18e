// The reader of a Discover window's link: a thread that polls the link every 10 ms and hands each
// datagram that came, one by one, to the GUI thread through a queued signal, as bytes or as UTF-8 text.
// A link that is lost ends the polling and is reported the same way.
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
    // A datagram in text mode, decoded as UTF-8; one that is not valid UTF-8 is dropped.
    void sig_str(const QString& text);
    // A datagram in bytes mode.
    void sig_bytes(const QByteArray& bytes);
    // The link was lost (flooded, for one); nothing more comes. The text is the link's own message.
    void link_failed(const QString& message);

protected:
    void run() override;

private:
    void hand_over(const QByteArray& block);

    CreateConnections* link_;
    bool is_bytes_;
    std::atomic<bool> must_stop_{false};
};

} // namespace mirelo::korringui
