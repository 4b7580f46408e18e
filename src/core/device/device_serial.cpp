/*
 * Opens and drives a serial port for one session. The baud text is parsed into SerialSettings
 * through small tables, and the port itself lives on the object's own thread, which run()
 * executes. open_port() starts that thread and blocks on open_done_ until run() reports success or
 * the port's error. After that, readyRead pushes chunks into rd_queue under queue_mutex_, read()
 * drains that queue on the caller's thread, and write() posts bytes through relay_ to the port's
 * thread. port_lost, set once by lose_port(), makes later reads and writes throw, and
 * stop_reader() ends the thread from close() or the destructor.
 */
#include "device_serial.h"

#include "app/errors.h"
#include "app/logging.h"
#include "app/text_format.h"
#include "link_log.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSerialPort>

namespace mirelo {

// Each table holds a "?" entry that look_up falls back to, so an unknown or missing data-bits
// field gives 8.
const std::map<QString, int>& serial_databits_table() {
    static const std::map<QString, int> table{{"7", 7}, {"8", 8}, {"?", 8}};
    return table;
}

const std::map<QString, SerialParity>& serial_parity_table() {
    static const std::map<QString, SerialParity> table{{"N", SerialParity::None},
                                                       {"E", SerialParity::Even},
                                                       {"O", SerialParity::Odd},
                                                       {"?", SerialParity::None}};
    return table;
}

const std::map<QString, int>& serial_stopbits_table() {
    static const std::map<QString, int> table{{"1", 1}, {"2", 2}, {"?", 1}};
    return table;
}

QChar parity_letter(SerialParity parity) {
    switch (parity) {
    case SerialParity::Even:
        return QChar('E');
    case SerialParity::Odd:
        return QChar('O');
    case SerialParity::None:
        break;
    }
    return QChar('N');
}

namespace {

// Keys not in the table take the "?" entry; at() would throw if a table lacked it, but all three
// tables here have one. Example: the parity field "X" gives None.
template <typename T> T look_up(const std::map<QString, T>& table, const QString& key) {
    const auto found = table.find(key);
    return found != table.end() ? found->second : table.at("?");
}

// The rate as a number, or 0 when it is not a positive whole number that fits the port's rate type.
qint32 rate_value(const QString& rate) {
    // The pattern refuses signs, blanks and empty text, and toInt then refuses values too large
    // for int, so "99999999999" and "0" both give 0.
    static const QRegularExpression digits("^[0-9]+$");
    if (!digits.match(rate).hasMatch()) {
        return 0;
    }
    bool ok = false;
    const int value = rate.toInt(&ok);
    return ok && value > 0 ? value : 0;
}

QSerialPort::Parity port_parity(SerialParity parity) {
    switch (parity) {
    case SerialParity::Even:
        return QSerialPort::EvenParity;
    case SerialParity::Odd:
        return QSerialPort::OddParity;
    case SerialParity::None:
        break;
    }
    return QSerialPort::NoParity;
}

} // namespace

void configure_port(QSerialPort& serial, const SerialSettings& settings) {
    serial.setBaudRate(rate_value(settings.baudrate));
    serial.setDataBits(settings.databits == 7 ? QSerialPort::Data7 : QSerialPort::Data8);
    serial.setParity(port_parity(settings.parity));
    serial.setStopBits(settings.stopbits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    serial.setFlowControl(QSerialPort::NoFlowControl);
}

SerialSettings SerialDevice::get_baud_settings(const QString& baud) {
    // Appending ",?,?,?" guarantees at least four fields. "9600" becomes 9600 with the fallbacks
    // 8, N, 1, while "9600,7,E,2" leaves the extra "?" fields unused. The rate stays text until
    // rate_value checks it.
    const QStringList fields = QString(baud + ",?,?,?").split(QChar(','));
    SerialSettings settings;
    settings.baudrate = fields.at(0);
    settings.databits = look_up(serial_databits_table(), fields.at(1));
    settings.parity = look_up(serial_parity_table(), fields.at(2));
    settings.stopbits = look_up(serial_stopbits_table(), fields.at(3));
    return settings;
}

SerialDevice::SerialDevice(const QString& port, const QString& baud, LinkLog* log_window)
    : settings_(get_baud_settings(baud)), log_window_(log_window) {
    // Built from the parsed settings, so the name shows any fallbacks that took effect, e.g.
    // "serial COM3 9600,8,N,1" for the baud text "9600".
    trace_name_ = format(QStringLiteral("serial {} {},{},{},{}"), port, settings_.baudrate,
                         settings_.databits, QString(parity_letter(settings_.parity)), settings_.stopbits);
    try {
        // A failed open is reported to the log window before the error passes on, and opened() is
        // never sent for it.
        open_port(port);
    } catch (const SerialLinkError& error) {
        report(TraceEvent::Failed, error.message());
        throw;
    }
    if (log_window_ != nullptr) {
        log_window_->opened(trace_name_);
    }
}

SerialDevice::~SerialDevice() {
    stop_reader();
}

void SerialDevice::open_port(const QString& port) {
    // A setting stored as typed may have no usable rate; opening nothing would leave a link that never
    // talks, so refuse it here with a message the session can show.
    if (rate_value(settings_.baudrate) == 0) {
        throw SerialLinkError(
            format("The baud rate {} of the setting is not a whole number", quoted(settings_.baudrate)));
    }
    logging::info("set up serial port:{} baudrate={} databits={} parity={} stopbits={}", port,
                  settings_.baudrate, settings_.databits, QString(parity_letter(settings_.parity)),
                  settings_.stopbits);
    port_name_ = port;
    must_stop = false;
    port_lost = false;
    relay_ = std::make_unique<QObject>();
    // The relay lives on the port's thread, so the lambdas that write() queues on it run where the
    // QSerialPort is.
    relay_->moveToThread(this);
    start();
    // Blocks until run() releases the semaphore, either after a failed open or once serial_ and
    // opened_ are set.
    open_done_.acquire();
    if (!opened_) {
        // The thread has ended before the exception leaves, so run() no longer touches the object.
        wait();
        throw SerialLinkError(open_error_);
    }
}

void SerialDevice::run() {
    QSerialPort serial;
    serial.setPortName(port_name_);
    configure_port(serial, settings_);
    if (!serial.open(QIODevice::ReadWrite)) {
        open_error_ = serial.errorString();
        open_done_.release();
        return;
    }
    // Input received before the session began is dropped.
    serial.clear(QSerialPort::Input);

    // Bytes are taken as soon as the port signals them, so they reach the queue well within the read
    // time-out; a stop request ends the event loop at once.
    connect(&serial, &QSerialPort::readyRead, &serial, [this, &serial] { take_received(serial); });
    connect(&serial, &QSerialPort::errorOccurred, &serial, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError) {
            return;
        }
        lose_port(error == QSerialPort::WriteError ? "Exception in TX SERIAL" : "Exception in RX SERIAL");
    });
    serial_ = &serial;
    opened_ = true;
    open_done_.release();

    // A stop asked for before the loop started skips the loop.
    if (!must_stop) {
        exec();
    }
    if (!port_lost) {
        hand_over_last_writes(serial);
    }
    // Cleared before the port object leaves scope, so lose_port() and queued writes find no port
    // rather than a destroyed one.
    serial_ = nullptr;
    serial.close();
}

void SerialDevice::hand_over_last_writes(QSerialPort& serial) {
    // The loop may end before it took the last writes, and the port keeps taken bytes in a buffer of its
    // own until it is writable; a clean-up command written just before close() must still go out.
    QCoreApplication::sendPostedEvents(relay_.get());
    // Each wait is bounded by SERIAL_DRAIN_LIMIT_MS; the loop ends when the buffer is empty, the
    // port is lost or a wait fails.
    while (!port_lost && serial.bytesToWrite() > 0 && serial.waitForBytesWritten(SERIAL_DRAIN_LIMIT_MS)) {
    }
}

void SerialDevice::take_received(QSerialPort& serial) {
    // Reads in chunks of at most SERIAL_MAX_READ_NUM; an empty chunk ends the loop so it cannot
    // spin.
    while (!port_lost && serial.bytesAvailable() > 0) {
        const QByteArray chunk = serial.read(SERIAL_MAX_READ_NUM);
        if (chunk.isEmpty()) {
            break;
        }
        if (logging::is_enabled_for(LOG_DEBUG)) {
            logging::debug("RX SERIAL:{}", quoted(chunk));
        }
        if (log_window_ != nullptr) {
            log_window_->received(trace_name_, chunk);
        }
        QMutexLocker lock(&queue_mutex_);
        rd_queue.append(chunk);
    }
}

void SerialDevice::lose_port(const char* what) {
    // Only the first failure is logged and reported; a later RX error after a TX error, for
    // example, does nothing.
    if (port_lost.exchange(true)) {
        return;
    }
    logging::error(QString::fromLatin1(what));
    report(TraceEvent::Failed, QString::fromLatin1(what));
    if (serial_ != nullptr) {
        logging::debug("serial port failure: {}", serial_->errorString());
    }
    // Ending the loop closes the port, so a failed port cannot keep the reader busy.
    quit();
}

QByteArray SerialDevice::read(int max_rd) {
    // A lost port throws even while bytes are still queued. With 10 bytes queued and max_rd 4,
    // four are returned and six stay; a negative max_rd takes none.
    if (port_lost) {
        throw SerialLinkError("Lost serial port when reading it");
    }
    QMutexLocker lock(&queue_mutex_);
    const QByteArray taken = rd_queue.left(std::max(max_rd, 0));
    rd_queue.remove(0, taken.size());
    return taken;
}

int SerialDevice::bytes_pending() const {
    QMutexLocker lock(&queue_mutex_);
    return rd_queue.size();
}

void SerialDevice::write(const QString& data) {
    logging::debug("TX SERIAL:{}", quoted(data));
    if (log_window_ != nullptr) {
        log_window_->sent(trace_name_, data);
    }
    if (port_lost || closed_) {
        logging::error("Exception in TX SERIAL");
        throw SerialLinkError("Lost serial port when writing it");
    }
    const QByteArray bytes = data.toLatin1();
    // The bytes are copied into the lambda and written on the port's thread; a short write counts
    // as losing the port.
    QMetaObject::invokeMethod(
        relay_.get(),
        [this, bytes] {
            if (serial_ != nullptr && !port_lost && serial_->write(bytes) != bytes.size()) {
                lose_port("Exception in TX SERIAL");
            }
        },
        Qt::QueuedConnection);
}

void SerialDevice::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Stopping the reader hands over queued writes before the window is told the link closed, and
    // the pause follows.
    stop_reader();
    if (log_window_ != nullptr) {
        log_window_->closed(trace_name_);
    }
    QThread::msleep(SERIAL_CLOSE_PAUSE_MS);
}

void SerialDevice::stop_reader() {
    must_stop = true;
    quit();
    wait();
}

void SerialDevice::report(TraceEvent event, const QString& reason) {
    if (log_window_ == nullptr) {
        return;
    }
    // Only TimedOut and Failed reach the window; other events are dropped.
    if (event == TraceEvent::TimedOut) {
        log_window_->timed_out(trace_name_, reason);
    } else if (event == TraceEvent::Failed) {
        log_window_->failed(trace_name_, reason);
    }
}

void SerialDevice::log(const QString& text) {
    if (log_window_ != nullptr) {
        log_window_->append(text);
    }
}

} // namespace mirelo
