// Device over a scripted transport: the link kind, pass-through of write and read, closing once, and how
// many reads a flush makes.
#include "app/errors.h"
#include "device/device.h"

#include <QtTest>

#include <memory>

using namespace mirelo;

// LinkKind is registered as a metatype so the QTest data columns in link_kind_is_fixed_data can
// hold it.
Q_DECLARE_METATYPE(mirelo::LinkKind)

namespace {

// What the transport saw, kept outside it so the test can look after Device took the transport over.
struct Script {
    // Every text handed to write, in call order, so a test can compare it with what it sent
    // through the Device.
    QStringList written;
    int reads = 0;
    int closes = 0;
    int busy_reads = 0; // reads that bring a byte before the transport falls quiet
};

class ScriptedLink : public DeviceLink {
public:
    explicit ScriptedLink(Script& script) : script_(script) {}
    void write(const QString& text) override { script_.written << text; }
    QByteArray read() override {
        ++script_.reads;
        // Each read up to busy_reads gives one digit byte, the read count modulo 10, and later
        // reads give an empty array. With busy_reads 2, the reads give "1", "2" and then empty.
        return script_.reads <= script_.busy_reads ? QByteArray(1, char('0' + script_.reads % 10))
                                                   : QByteArray();
    }
    void close() override { ++script_.closes; }

private:
    // Held by reference, so the Script must outlive the Device that owns this link; each test
    // declares it before the Device.
    Script& script_;
};

} // namespace

class TestDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void link_kind_is_fixed_data();
    void link_kind_is_fixed();
    void null_transport_refused();
    void write_and_read_pass_through();
    void flush_reads_until_quiet_or_limit_data();
    void flush_reads_until_quiet_or_limit();
    void close_reaches_transport_once();
};

void TestDevice::link_kind_is_fixed_data() {
    QTest::addColumn<LinkKind>("kind");
    QTest::addColumn<bool>("serial");
    QTest::newRow("serial") << LinkKind::Serial << true;
    QTest::newRow("tcpip") << LinkKind::TcpIp << false;
}

void TestDevice::link_kind_is_fixed() {
    QFETCH(LinkKind, kind);
    QFETCH(bool, serial);
    Script script;
    Device device(std::make_unique<ScriptedLink>(script), kind);
    QCOMPARE(device.is_serial(), serial);
    QCOMPARE(device.is_tcpip(), !serial);
    // The kind is checked again after close, so it must still be answered once the transport is
    // closed.
    device.close();
    QCOMPARE(device.is_serial(), serial);
    QCOMPARE(device.is_tcpip(), !serial);
}

void TestDevice::null_transport_refused() {
    // A Device with no transport must throw AttributeError from its constructor rather than exist
    // half made.
    QVERIFY_EXCEPTION_THROWN(Device(nullptr, LinkKind::Serial), AttributeError);
}

void TestDevice::write_and_read_pass_through() {
    Script script;
    script.busy_reads = 2;
    Device device(std::make_unique<ScriptedLink>(script), LinkKind::Serial);
    device.write("AT\r");
    device.write("ATI\r");
    QCOMPARE(script.written, QStringList({"AT\r", "ATI\r"}));
    QCOMPARE(device.read(), QByteArray("1"));
    QCOMPARE(device.read(), QByteArray("2"));
    // The third read is past busy_reads, so the transport falls quiet and its empty array is
    // passed back unchanged.
    QCOMPARE(device.read(), QByteArray());
    QCOMPARE(script.reads, 3);
}

void TestDevice::flush_reads_until_quiet_or_limit_data() {
    QTest::addColumn<int>("busy_reads");
    QTest::addColumn<int>("expected_reads");
    // Flush stops at the first empty read or after 20 reads. With 3 busy reads, reads 1 to 3 bring
    // bytes and read 4 is empty, giving 4. With 19, read 20 is the empty one. With 20 or more, the
    // limit ends it at 20.
    QTest::newRow("nothing pending") << 0 << 1;
    QTest::newRow("one busy read") << 1 << 2;
    QTest::newRow("quiet after three") << 3 << 4;
    QTest::newRow("quiet at the last pass") << 19 << 20;
    QTest::newRow("busy for exactly the limit") << 20 << 20;
    QTest::newRow("never quiet") << 1000 << 20;
}

void TestDevice::flush_reads_until_quiet_or_limit() {
    QFETCH(int, busy_reads);
    QFETCH(int, expected_reads);
    Script script;
    script.busy_reads = busy_reads;
    Device device(std::make_unique<ScriptedLink>(script), LinkKind::TcpIp);
    device.flush(0);
    QCOMPARE(script.reads, expected_reads);
    // Flushing only reads and never writes to the transport.
    QVERIFY(script.written.isEmpty());
}

void TestDevice::close_reaches_transport_once() {
    Script script;
    {
        // Inner scope, so the Device is destroyed before the last check, which shows that
        // destruction after close does not close the transport again.
        Device device(std::make_unique<ScriptedLink>(script), LinkKind::Serial);
        device.close();
        device.close();
        QCOMPARE(script.closes, 1);
    }
    QCOMPARE(script.closes, 1);
}

QTEST_GUILESS_MAIN(TestDevice)
#include "tst_device.moc"
