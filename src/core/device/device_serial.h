// The serial link of a device session: opens a named port with the rate, data bits, parity and stop bits of
// a baud setting such as "9600,8,N,1", moves every received byte into a queue on a reader thread of its own,
// and hands out what arrived without waiting. Device wraps it; the command engine polls it.
#pragma once

#include "device_link.h"

#include <QByteArray>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>

#include <atomic>
#include <map>
#include <memory>

class QSerialPort;

namespace mirelo {

class LinkLog;

// Longest a received byte may wait before it reaches the queue, and how often the reader notices a stop.
inline constexpr int SERIAL_READ_TIMEOUT_MS = 4;
// Most bytes taken from the port in one go, and the default most bytes one read() returns.
inline constexpr int SERIAL_MAX_READ_NUM = 1024;
// Pause after the port was closed, so that the next session may open it again at once.
inline constexpr int SERIAL_CLOSE_PAUSE_MS = 200;
// Longest close() waits for a port that takes no more bytes before it gives up on what is still unsent.
inline constexpr int SERIAL_DRAIN_LIMIT_MS = 2000;

enum class SerialParity { None, Even, Odd };

// The baud setting tables. Keys are single characters, compared case-sensitively; "?" is the entry for a
// missing field or one that is not a key.
const std::map<QString, int>& serial_databits_table();
const std::map<QString, SerialParity>& serial_parity_table();
const std::map<QString, int>& serial_stopbits_table();

// The letter a parity is written with: N, E or O.
QChar parity_letter(SerialParity parity);

struct SerialSettings {
    QString baudrate; // the rate field exactly as given
    int databits = 8;
    SerialParity parity = SerialParity::None;
    int stopbits = 1;
};

// Puts the rate, data bits, parity and stop bits of `settings` on a port that is not open yet, without flow
// control. The rate must have been checked (a positive whole number).
void configure_port(QSerialPort& serial, const SerialSettings& settings);

class SerialDevice : public QThread, public DeviceLink {
    Q_OBJECT
public:
    // Opens `port` with `baud` and starts the reader. `log_window` may be null; when set it must outlive
    // the link, and it receives one "TX ..." / "RX ..." line per sent and received chunk (the RX lines
    // from the reader thread, so receivers on the GUI thread get them queued).
    // Throws SerialLinkError with the system's text when the port cannot be opened, and with a message of
    // its own when the rate of the setting is empty or not a whole number.
    SerialDevice(const QString& port, const QString& baud, LinkLog* log_window = nullptr);
    ~SerialDevice() override;

    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Splits a baud setting into its four fields and looks the last three up in their tables. The rate is
    // kept as text and not checked here.
    static SerialSettings get_baud_settings(const QString& baud);

    // Bytes received since the last read, at most `max_rd`, without waiting. Throws SerialLinkError
    // "Lost serial port when reading it" on every call once the port has failed.
    QByteArray read() override { return read(SERIAL_MAX_READ_NUM); }
    QByteArray read(int max_rd);
    // Sends the text as Latin-1, one byte per character. Hands the bytes to the reader thread, which owns
    // the port, and returns without waiting for them to leave. Throws SerialLinkError "Lost serial port
    // when writing it" once the port has failed.
    void write(const QString& data) override;
    // Stops the reader, closes the port and pauses SERIAL_CLOSE_PAUSE_MS. A second call does nothing.
    void close() override;

    // Appends one line to the log sink when there is one.
    void log(const QString& text);
    void report(TraceEvent event, const QString& reason) override;
    // How the traffic trace names this link: "serial COM3 9600,8,N,1".
    QString trace_name() const { return trace_name_; }

    const SerialSettings& settings() const { return settings_; }
    bool has_lost_port() const { return port_lost.load(); }
    // Received bytes that no read() has taken yet.
    int bytes_pending() const;

protected:
    // The reader: owns the port from open to close and runs its event loop.
    void run() override;

private:
    void open_port(const QString& port);
    void take_received(QSerialPort& serial);
    void lose_port(const char* what);
    void stop_reader();
    void hand_over_last_writes(QSerialPort& serial);

    SerialSettings settings_;
    QString port_name_;
    QString trace_name_;
    LinkLog* log_window_ = nullptr;

    mutable QMutex queue_mutex_;
    QByteArray rd_queue;

    std::atomic<bool> must_stop{false};
    std::atomic<bool> port_lost{false};
    bool closed_ = false;

    // Lives in the reader thread; writes are posted to it so that only that thread touches the port.
    std::unique_ptr<QObject> relay_;
    QSerialPort* serial_ = nullptr; // used on the reader thread only
    // The reader opens the port and tells the constructor how it went.
    QSemaphore open_done_;
    QString open_error_;
    bool opened_ = false;
};

} // namespace mirelo
