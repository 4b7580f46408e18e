// The reader of a Discover window's link over a real UDP link on loopback: blocks reach the GUI thread
// as bytes or as UTF-8 text (a block that is not UTF-8 is dropped), and close() ends the thread.
#include "ipconnect/ipconnect.h"
#include "korringui/read_device.h"

#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::korringui;

namespace {

constexpr int ARRIVAL_MSECS = 5000;

// A peer on loopback and a link to it; the peer learns the link's address from a first datagram.
struct LoopbackLink {
    LoopbackLink() {
        QVERIFY(peer.bind(QHostAddress::LocalHost, 0));
        link = std::make_unique<CreateConnections>(QString::fromLatin1(UDPC),
                                                   QStringLiteral("127.0.0.1:%1").arg(peer.localPort()),
                                                   QString(), false, std::nullopt, [](const QString&) {});
        link->write(QByteArray("hello"));
        QTRY_VERIFY_WITH_TIMEOUT(peer.hasPendingDatagrams(), ARRIVAL_MSECS);
        const QNetworkDatagram first = peer.receiveDatagram();
        back_address = first.senderAddress();
        back_port = quint16(first.senderPort());
    }
    ~LoopbackLink() { link->end_connection(); }
    void send_back(const QByteArray& bytes) { peer.writeDatagram(bytes, back_address, back_port); }

    QUdpSocket peer;
    std::unique_ptr<CreateConnections> link;
    QHostAddress back_address;
    quint16 back_port = 0;
};

} // namespace

class TestReadDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bytes_mode_hands_over_blocks();
    void text_mode_drops_blocks_that_are_not_utf8();
    void close_ends_the_thread();
};

void TestReadDevice::bytes_mode_hands_over_blocks() {
    LoopbackLink loopback;
    DeviceReadProcess reader(loopback.link.get(), true);
    QSignalSpy bytes(&reader, &DeviceReadProcess::sig_bytes);
    QSignalSpy texts(&reader, &DeviceReadProcess::sig_str);
    reader.start();
    const QByteArray block = QByteArray::fromHex("ff2401c3") + QByteArray(32, '\0');
    loopback.send_back(block);
    QTRY_COMPARE_WITH_TIMEOUT(bytes.count(), 1, ARRIVAL_MSECS);
    QCOMPARE(bytes.first().first().toByteArray(), block);
    QCOMPARE(texts.count(), 0);
    reader.close();
}

void TestReadDevice::text_mode_drops_blocks_that_are_not_utf8() {
    LoopbackLink loopback;
    DeviceReadProcess reader(loopback.link.get(), false);
    QSignalSpy texts(&reader, &DeviceReadProcess::sig_str);
    reader.start();
    // Each block waits for the link's quiet time before the next is sent, so blocks stay apart.
    loopback.send_back(QByteArray("\xff\xfe not text"));
    QTest::qWait(600);
    loopback.send_back(QString::fromUtf8("gr\u00fc\u00dfe").toUtf8());
    QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, ARRIVAL_MSECS);
    QCOMPARE(texts.first().first().toString(), QString::fromUtf8("gr\u00fc\u00dfe"));
    reader.close();
}

void TestReadDevice::close_ends_the_thread() {
    LoopbackLink loopback;
    DeviceReadProcess reader(loopback.link.get(), true);
    reader.start();
    QTRY_VERIFY(reader.isRunning());
    // close() returns only once the thread has ended.
    reader.close();
    QVERIFY(reader.isFinished());
}

QTEST_GUILESS_MAIN(TestReadDevice)

#include "tst_read_device.moc"
