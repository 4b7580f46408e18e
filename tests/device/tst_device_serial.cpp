// The serial link over a real pseudo-terminal: line settings, bytes both ways, chunked reads, flush, close
// and the loss of the port.
#include "app/errors.h"
#include "device/device.h"
#include "device/device_serial.h"
#include "device/link_log.h"
#include "support/test_support.h"
#include "tst_device_pty.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

using namespace mirelo;
using mirelo::test::LogCapture;
using mirelo::test::PtyPair;

namespace {

// Polls the link the way the command engine does until `count` bytes came or a generous limit passed.
QByteArray read_until(SerialDevice& link, int count, QList<int>* chunk_sizes = nullptr) {
    // Each empty read sleeps 1 ms and tries again. The 10 s bound makes a silent link fail the
    // caller's comparison instead of hanging the test.
    QByteArray got;
    QElapsedTimer timer;
    timer.start();
    while (got.size() < count && timer.elapsed() < 10000) {
        const QByteArray chunk = link.read();
        if (chunk.isEmpty()) {
            QThread::msleep(1);
            continue;
        }
        // Sizes are kept only for non-empty chunks, so a caller can check the bound on every read
        // that returned data.
        if (chunk_sizes != nullptr) {
            *chunk_sizes << chunk.size();
        }
        got += chunk;
    }
    return got;
}

// How many descriptors of this process are open on `path`, also after the path was removed (a slave's name
// goes when its master closes).
int open_descriptors_on(const QString& path) {
    int count = 0;
    // Each entry in /proc/self/fd is a symlink to what that descriptor has open. Linux adds "
    // (deleted)" to the target once its name is gone, which the comparison below accepts.
    const QDir fds("/proc/self/fd");
    for (const QString& entry : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QFile::symLinkTarget(fds.filePath(entry));
        if (target == path || target == path + " (deleted)") {
            ++count;
        }
    }
    return count;
}

// Collects the lines of a link log on the thread it lives in.
class LineRecorder : public QObject {
    Q_OBJECT
public:
    QStringList lines;
    bool all_on_own_thread = true;
public Q_SLOTS:
    void record(const QString& line) {
        // It is ANDed, so one call off the recorder's own thread turns the flag false for good.
        all_on_own_thread = all_on_own_thread && QThread::currentThread() == thread();
        lines << line;
    }
};

// Joins neighbouring "RX" lines, since one answer may come in more than one chunk.
QStringList merge_rx_lines(const QStringList& lines) {
    QStringList merged;
    for (const QString& line : lines) {
        // A line is merged when it and the previous one both start with "RX '". The closing quote
        // of the previous line is chopped, and the new line is appended without its "RX '" prefix.
        // For example, "RX 'AB'" and "RX 'CD'" become "RX 'ABCD'".
        if (line.startsWith("RX '") && !merged.isEmpty() && merged.last().startsWith("RX '")) {
            merged.last().chop(1);
            merged.last() += line.mid(4);
        } else {
            merged << line;
        }
    }
    return merged;
}

} // namespace

class TestDeviceSerial : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void baud_setting_fields_data();
    void baud_setting_fields();
    void port_parameters_follow_setting_data();
    void port_parameters_follow_setting();
    void port_opens_with_setting_data();
    void port_opens_with_setting();
    void unusable_rates_refused_data();
    void unusable_rates_refused();
    void missing_port_reports_system_text();
    void input_pending_before_open_is_discarded();
    void write_sends_latin1();
    void reads_are_chunked_and_in_order();
    void read_with_nothing_pending_returns_at_once();
    void flush_discards_pending_input();
    void flush_gives_up_on_endless_talker();
    void close_releases_port_and_pauses();
    void writes_just_before_close_go_out();
    void lost_port_fails_every_read_and_write();
    void sink_gets_lines_in_order_on_its_thread();
    void debug_lines_without_sink();
};

void TestDeviceSerial::baud_setting_fields_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<int>("databits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("stopbits");
    // Fields are split on commas and the rate is kept as text. Data bits accept only "7" or "8",
    // parity only upper-case N, E or O, and stop bits only "1" or "2". Anything else, including
    // lower case, blanks around a value or a missing field, falls back to 8, N and 1 for that
    // field alone, and fields past the fourth are ignored.
    QTest::newRow("default") << "9600,8,N,1"
                             << "9600" << 8 << "N" << 1;
    QTest::newRow("rate alone") << "9600"
                                << "9600" << 8 << "N" << 1;
    QTest::newRow("seven even two") << "9600,7,E,2"
                                    << "9600" << 7 << "E" << 2;
    QTest::newRow("odd parity") << "19200,8,O,1"
                                << "19200" << 8 << "O" << 1;
    QTest::newRow("unknown keys take defaults") << "9600,7,X,3"
                                                << "9600" << 7 << "N" << 1;
    QTest::newRow("lower case is not a key") << "9600,8,n,1"
                                             << "9600" << 8 << "N" << 1;
    QTest::newRow("lower case even") << "9600,7,e,2"
                                     << "9600" << 7 << "N" << 2;
    QTest::newRow("question marks") << "4800,?,?,?"
                                    << "4800" << 8 << "N" << 1;
    QTest::newRow("five data bits not a key") << "115200,5,E,2"
                                              << "115200" << 8 << "E" << 2;
    QTest::newRow("empty fields") << "9600,,,"
                                  << "9600" << 8 << "N" << 1;
    QTest::newRow("two fields") << "2400,7"
                                << "2400" << 7 << "N" << 1;
    QTest::newRow("blank around key") << "9600, 7,E ,2"
                                      << "9600" << 8 << "N" << 2;
    QTest::newRow("extra fields ignored") << "9600,7,O,2,8,E"
                                          << "9600" << 7 << "O" << 2;
    QTest::newRow("empty setting") << ""
                                   << "" << 8 << "N" << 1;
}

void TestDeviceSerial::baud_setting_fields() {
    QFETCH(QString, setting);
    QFETCH(QString, rate);
    QFETCH(int, databits);
    QFETCH(QString, parity);
    QFETCH(int, stopbits);
    const SerialSettings settings = SerialDevice::get_baud_settings(setting);
    QCOMPARE(settings.baudrate, rate);
    QCOMPARE(settings.databits, databits);
    // parity_letter turns the parsed parity back into its letter so rows can give parity as text.
    QCOMPARE(QString(parity_letter(settings.parity)), parity);
    QCOMPARE(settings.stopbits, stopbits);
}

void TestDeviceSerial::port_parameters_follow_setting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("databits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("stopbits");
    QTest::newRow("default") << "9600,8,N,1" << 9600 << int(QSerialPort::Data8) << int(QSerialPort::NoParity)
                             << int(QSerialPort::OneStop);
    QTest::newRow("seven even two") << "19200,7,E,2" << 19200 << int(QSerialPort::Data7)
                                    << int(QSerialPort::EvenParity) << int(QSerialPort::TwoStop);
    QTest::newRow("odd") << "57600,8,O,1" << 57600 << int(QSerialPort::Data8) << int(QSerialPort::OddParity)
                         << int(QSerialPort::OneStop);
    // Lower-case "o" is not a key and falls back to no parity, and 3 stop bits falls back to one.
    QTest::newRow("lower case and unknown") << "1200,7,o,3" << 1200 << int(QSerialPort::Data7)
                                            << int(QSerialPort::NoParity) << int(QSerialPort::OneStop);
}

void TestDeviceSerial::port_parameters_follow_setting() {
    QFETCH(QString, setting);
    QFETCH(int, rate);
    QFETCH(int, databits);
    QFETCH(int, parity);
    QFETCH(int, stopbits);
    // A pseudo-terminal runs 8 data bits without parity whatever it is told, so what the port is asked for
    // is checked here, on a port that is not open.
    QSerialPort serial;
    // Starting with hardware flow control shows that configure_port turns flow control off rather
    // than leaving it as it was.
    serial.setFlowControl(QSerialPort::HardwareControl);
    configure_port(serial, SerialDevice::get_baud_settings(setting));
    QCOMPARE(serial.baudRate(), rate);
    QCOMPARE(int(serial.dataBits()), databits);
    QCOMPARE(int(serial.parity()), parity);
    QCOMPARE(int(serial.stopBits()), stopbits);
    QCOMPARE(serial.flowControl(), QSerialPort::NoFlowControl);
}

void TestDeviceSerial::port_opens_with_setting_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<bool>("two_stop");
    QTest::addColumn<QString>("info");
    QTest::newRow("default") << "9600,8,N,1" << uint(B9600) << false
                             << "baudrate=9600 databits=8 parity=N stopbits=1";
    QTest::newRow("rate alone") << "9600" << uint(B9600) << false
                                << "baudrate=9600 databits=8 parity=N stopbits=1";
    QTest::newRow("seven even two") << "19200,7,E,2" << uint(B19200) << true
                                    << "baudrate=19200 databits=7 parity=E stopbits=2";
    QTest::newRow("odd") << "115200,8,O,1" << uint(B115200) << false
                         << "baudrate=115200 databits=8 parity=O stopbits=1";
    QTest::newRow("unknown keys") << "4800,7,X,3" << uint(B4800) << false
                                  << "baudrate=4800 databits=7 parity=N stopbits=1";
    QTest::newRow("lower case parity")
        << "9600,8,e,2" << uint(B9600) << true << "baudrate=9600 databits=8 parity=N stopbits=2";
}

void TestDeviceSerial::port_opens_with_setting() {
    QFETCH(QString, setting);
    QFETCH(uint, speed);
    QFETCH(bool, two_stop);
    QFETCH(QString, info);
    PtyPair pty;
    QVERIFY(pty.ok());
    // LogCapture gathers messages at LOG_INFO so the announced set-up line can be looked for
    // below.
    LogCapture capture(LOG_INFO);
    SerialDevice link(pty.slave_name(), setting);

    // A pseudo-terminal keeps the rate and the stop bits it is given but always runs 8 data bits without
    // parity, so those two are checked through the announced set-up only.
    termios line{};
    QCOMPARE(::tcgetattr(pty.slave_fd(), &line), 0);
    // The rate must be set both ways, as output speed and as input speed.
    QCOMPARE(uint(::cfgetospeed(&line)), speed);
    QCOMPARE(uint(::cfgetispeed(&line)), speed);
    QCOMPARE(bool(line.c_cflag & CSTOPB), two_stop);
    // Neither hardware flow control nor XON/XOFF may be left on, or the line could stall.
    QVERIFY(!(line.c_cflag & CRTSCTS));
    QVERIFY(!(line.c_iflag & (IXON | IXOFF)));
    const QString announced = "INFO:set up serial port:" + pty.slave_name() + " " + info;
    QVERIFY2(capture.messages().contains(announced), qPrintable(capture.messages().join('\n')));
    link.close();
}

// Every row's rate text must be refused. That covers non-digits and a fraction, and also a sign, a
// leading blank, zero and a value too large to use.
void TestDeviceSerial::unusable_rates_refused_data() {
    QTest::addColumn<QString>("setting");
    QTest::newRow("empty setting") << "";
    QTest::newRow("empty rate") << ",8,N,1";
    QTest::newRow("letters") << "96OO,8,N,1";
    QTest::newRow("fraction") << "9600.5,8,N,1";
    QTest::newRow("negative") << "-9600,8,N,1";
    QTest::newRow("leading blank") << " 9600,8,N,1";
    QTest::newRow("zero") << "0,8,N,1";
    QTest::newRow("too large") << "99999999999,8,N,1";
}

void TestDeviceSerial::unusable_rates_refused() {
    QFETCH(QString, setting);
    PtyPair pty;
    QVERIFY(pty.ok());
    LogCapture capture(LOG_DEBUG);
    try {
        SerialDevice link(pty.slave_name(), setting);
        QFAIL("a link was made without a usable rate");
    } catch (const SerialLinkError& error) {
        QVERIFY2(error.message().contains("not a whole number"), qPrintable(error.message()));
        // The message must carry the rate text as get_baud_settings split it out, quoted the same
        // way.
        QVERIFY(error.message().contains(quoted(SerialDevice::get_baud_settings(setting).baudrate)));
    }
    // Refusal happens before the port is announced as set up.
    QVERIFY(!capture.contains("set up serial port"));
    // Only the test's own slave descriptor is left, so a refused link leaves nothing open on the
    // port.
    QCOMPARE(open_descriptors_on(pty.slave_name()), 1);
}

void TestDeviceSerial::missing_port_reports_system_text() {
    const QString missing = test::scratch_dir() + "/no-such-port";
    // The expected text comes from strerror(ENOENT) rather than being written out, so it matches
    // whatever the C library reports on the machine running the test.
    const QString system_text = QString::fromLocal8Bit(std::strerror(ENOENT));
    try {
        Device::open_serial(missing, "9600,8,N,1");
        QFAIL("a missing port was opened");
    } catch (const SerialLinkError& error) {
        QVERIFY2(error.message().contains(system_text), qPrintable(error.message()));
    }
}

void TestDeviceSerial::input_pending_before_open_is_discarded() {
    PtyPair pty;
    QVERIFY(pty.ok());
    // These bytes are sent before the link exists and wait in the pseudo-terminal. The link must
    // drop them when it opens, so only "fresh" is read afterwards.
    QVERIFY(pty.send("stale bytes"));
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    QVERIFY(pty.send("fresh"));
    QCOMPARE(read_until(link, 5), QByteArray("fresh"));
    // The pause gives any stale bytes still on their way time to arrive before checking that
    // nothing more is pending.
    QThread::msleep(20);
    QCOMPARE(link.read(), QByteArray());
    link.close();
}

void TestDeviceSerial::write_sends_latin1() {
    PtyPair pty;
    QVERIFY(pty.ok());
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    // Characters up to U+00FF, the NUL included, become one Latin-1 byte each. U+20AC has no
    // Latin-1 byte and goes out as '?'. That gives 7 bytes here plus "Z\n", 9 in all, and the
    // explicit length keeps the embedded NUL in the expected array.
    const QString text = QString("AT") + QChar(0xe9) + QChar(0) + QChar(0xff) + QChar(0x20ac) + "\r";
    link.write(text);
    link.write("Z\n");
    QCOMPARE(pty.receive(9), QByteArray("AT\xe9\x00\xff?\rZ\n", 9));
    link.close();
}

void TestDeviceSerial::reads_are_chunked_and_in_order() {
    PtyPair pty;
    QVERIFY(pty.ok());
    SerialDevice link(pty.slave_name(), "115200,8,N,1");
    QByteArray sent;
    // 3000 bytes run through values 0 to 250 in turn, so any loss or reordering shows up in the
    // comparison.
    for (int i = 0; i < 3000; ++i) {
        sent += char(i % 251);
    }
    QVERIFY(pty.send(sent));
    // Waiting until all 3000 bytes are buffered makes the chunk sizes below exact.
    QTRY_COMPARE_WITH_TIMEOUT(link.bytes_pending(), 3000, 10000);
    // A plain read takes at most 1024 bytes and read(100) takes 100. After 1024, 100 and 1024, the
    // remainder is 3000 - 2148 = 852.
    QCOMPARE(link.read().size(), 1024);
    QCOMPARE(link.read(100).size(), 100);
    QCOMPARE(link.read().size(), 1024);
    QCOMPARE(link.bytes_pending(), 852);

    // While bytes keep arriving, every read stays within its limit and nothing is lost or reordered.
    QVERIFY(pty.send(sent));
    QList<int> sizes;
    // The 852 left over must come first, followed by the second 3000 in order, with every chunk
    // between 1 and SERIAL_MAX_READ_NUM bytes.
    const QByteArray got = read_until(link, 852 + 3000, &sizes);
    QCOMPARE(got, sent.right(852) + sent);
    for (int size : sizes) {
        QVERIFY(size >= 1 && size <= SERIAL_MAX_READ_NUM);
    }
    link.close();
}

void TestDeviceSerial::read_with_nothing_pending_returns_at_once() {
    PtyPair pty;
    QVERIFY(pty.ok());
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    // Waiting even one read time-out per call would take far longer than this generous bound.
    QElapsedTimer timer;
    timer.start();
    // 500 reads within a second means under 2 ms each on average, so read must not wait when
    // nothing is pending.
    for (int i = 0; i < 500; ++i) {
        QCOMPARE(link.read(), QByteArray());
    }
    QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    link.close();
}

void TestDeviceSerial::flush_discards_pending_input() {
    PtyPair pty;
    QVERIFY(pty.ok());
    std::unique_ptr<Device> device = Device::open_serial(pty.slave_name(), "9600,8,N,1");
    // open_serial builds the Device over a SerialDevice, which the cast relies on so the pending
    // count can be inspected.
    auto& link = static_cast<SerialDevice&>(device->link());
    QVERIFY(pty.send("old answer"));
    // "old answer" is 10 bytes; the flush starts only once all of them are buffered.
    QTRY_COMPARE_WITH_TIMEOUT(link.bytes_pending(), 10, 10000);
    device->flush();
    QCOMPARE(link.bytes_pending(), 0);
    QCOMPARE(device->read(), QByteArray());
    // With nothing pending the flush still reads once, and leaves later input alone.
    device->flush();
    QVERIFY(pty.send("new"));
    QCOMPARE(read_until(link, 3), QByteArray("new"));
    device->close();
}

void TestDeviceSerial::flush_gives_up_on_endless_talker() {
    PtyPair pty;
    QVERIFY(pty.ok());
    std::unique_ptr<Device> device = Device::open_serial(pty.slave_name(), "115200,8,N,1");
    // A second thread sends one byte about every millisecond, so the line never falls quiet. sent
    // counts only successful sends.
    std::atomic<bool> talk{true};
    std::atomic<int> sent{0};
    std::thread talker([&] {
        while (talk) {
            if (pty.send("x")) {
                ++sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // Waiting for the first byte makes the flush start with input already pending.
    QTRY_VERIFY_WITH_TIMEOUT(static_cast<SerialDevice&>(device->link()).bytes_pending() > 0, 10000);
    const int before = sent;
    device->flush();
    // The bytes sent while flush ran; a positive count shows the talker kept going throughout, so
    // flush returned by its read limit and not by a quiet read.
    const int during = sent - before;
    talk = false;
    talker.join();
    // The flush returned although the device never paused for a whole pass.
    QVERIFY(during > 0);
    device->close();
}

void TestDeviceSerial::close_releases_port_and_pauses() {
    PtyPair pty;
    QVERIFY(pty.ok());
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    // Two descriptors are open on the port: the test's slave and the one the link opened.
    QCOMPARE(open_descriptors_on(pty.slave_name()), 2);
    QElapsedTimer timer;
    timer.start();
    link.close();
    // Close must take at least SERIAL_CLOSE_PAUSE_MS before it returns.
    QVERIFY2(timer.elapsed() >= SERIAL_CLOSE_PAUSE_MS, qPrintable(QString::number(timer.elapsed())));
    // Once close returns, the link's thread has finished and its descriptor is released.
    QVERIFY(link.isFinished());
    QCOMPARE(open_descriptors_on(pty.slave_name()), 1);
    // Closing a link that is already closed must return without error.
    link.close();

    // The same port opens again at once.
    SerialDevice again(pty.slave_name(), "9600,8,N,1");
    QVERIFY(pty.send("ok"));
    QCOMPARE(read_until(again, 2), QByteArray("ok"));
    again.close();
}

void TestDeviceSerial::writes_just_before_close_go_out() {
    PtyPair pty;
    QVERIFY(pty.ok());
    QByteArray expected;
    {
        SerialDevice link(pty.slave_name(), "115200,8,N,1");
        for (int i = 0; i < 50; ++i) {
            // For i = 0 the command is "AT+W0=" followed by 200 'a' and "\r". Fifty of these, over
            // 10 kB in all, are still queued when close is called.
            const QString command = QString("AT+W%1=%2\r").arg(i).arg(QString(200, QChar('a' + i % 26)));
            link.write(command);
            expected += command.toLatin1();
        }
        link.close();
    }
    // Every byte written before close must reach the master, so close must not drop output that
    // has not gone out yet.
    QCOMPARE(pty.receive(expected.size()), expected);
}

void TestDeviceSerial::lost_port_fails_every_read_and_write() {
    PtyPair pty;
    QVERIFY(pty.ok());
    LogCapture capture(LOG_ERROR);
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    QVERIFY(pty.send("queued"));
    // Waiting for the 6 queued bytes shows that buffered input is not handed out once the port is
    // lost; reads throw instead.
    QTRY_COMPARE_WITH_TIMEOUT(link.bytes_pending(), 6, 10000);
    // Closing the master takes the slave line away from under the link.
    pty.close_master();
    QTRY_VERIFY_WITH_TIMEOUT(link.has_lost_port(), 10000);
    // The reader has ended instead of spinning on the dead port.
    QTRY_VERIFY_WITH_TIMEOUT(link.isFinished(), 10000);
    QVERIFY(capture.messages().contains("ERROR:Exception in RX SERIAL"));
    // Three reads in a row each throw the same message, so the lost state stays after the first
    // failure.
    for (int i = 0; i < 3; ++i) {
        try {
            link.read();
            QFAIL("read after the port was lost");
        } catch (const SerialLinkError& error) {
            QCOMPARE(error.message(), QString("Lost serial port when reading it"));
        }
    }
    try {
        link.write("AT\r");
        QFAIL("write after the port was lost");
    } catch (const SerialLinkError& error) {
        QCOMPARE(error.message(), QString("Lost serial port when writing it"));
    }
    QVERIFY(capture.messages().contains("ERROR:Exception in TX SERIAL"));
    link.close();
    // After close only the test's descriptor remains, even though the port was lost.
    QCOMPARE(open_descriptors_on(pty.slave_name()), 1);
}

void TestDeviceSerial::sink_gets_lines_in_order_on_its_thread() {
    PtyPair pty;
    QVERIFY(pty.ok());
    LinkLog sink;
    LineRecorder recorder;
    // Queued for lines of both threads, so they arrive in the order they were produced.
    connect(&sink, &LinkLog::line, &recorder, &LineRecorder::record, Qt::QueuedConnection);
    // With a sink, TX lines come from write on the test thread and RX lines from the link's
    // reader.
    SerialDevice link(pty.slave_name(), "9600,8,N,1", &sink);
    const QStringList commands{"AT\r", "ATI\r", "AT+X='1'\r"};
    // The answers hold a tab, a newline and a backslash. The expected lines are built with
    // quoted(), so the escaping must match the link's own.
    const QStringList answers{"OK\r", "DEV\t7\r\n", "ERR\\\r"};
    QStringList expected;
    for (int i = 0; i < commands.size(); ++i) {
        link.write(commands[i]);
        QCOMPARE(pty.receive(commands[i].size()), commands[i].toLatin1());
        QVERIFY(pty.send(answers[i].toLatin1()));
        // Each exchange finishes before the next begins, so TX and RX lines alternate in the
        // expected list.
        QCOMPARE(read_until(link, answers[i].size()), answers[i].toLatin1());
        expected << "TX " + quoted(commands[i]) << "RX " + quoted(answers[i]);
    }
    // RX lines are merged first, since one answer may be logged as several chunks.
    QTRY_COMPARE_WITH_TIMEOUT(merge_rx_lines(recorder.lines), expected, 10000);
    QVERIFY(recorder.all_on_own_thread);
    link.close();
}

void TestDeviceSerial::debug_lines_without_sink() {
    PtyPair pty;
    QVERIFY(pty.ok());
    LogCapture capture(LOG_DEBUG);
    SerialDevice link(pty.slave_name(), "9600,8,N,1");
    link.write("AT\r");
    QCOMPARE(pty.receive(3), QByteArray("AT\r"));
    QVERIFY(pty.send("OK\r"));
    QCOMPARE(read_until(link, 3), QByteArray("OK\r"));
    // Without a sink, traffic goes to the debug log under "TX SERIAL" and "RX SERIAL", quoted with
    // control characters escaped, such as \r.
    QVERIFY(capture.messages().contains("DEBUG:TX SERIAL:'AT\\r'"));
    QVERIFY2(capture.messages().contains("DEBUG:RX SERIAL:'OK\\r'"),
             qPrintable(capture.messages().join('\n')));
    link.close();
}

QTEST_GUILESS_MAIN(TestDeviceSerial)
#include "tst_device_serial.moc"
