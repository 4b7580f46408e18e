// The reader of a Discover window's link over a real UDP link on loopback: datagrams reach the GUI thread
// one by one, as bytes or as UTF-8 text (one that is not UTF-8 is dropped), a flooded link ends the
// polling with a report, and close() ends the thread.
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
    void bytes_mode_hands_over_each_datagram();
    void text_mode_drops_blocks_that_are_not_utf8();
    void close_ends_the_thread();
    void flooded_link_is_reported_once();
};

void TestReadDevice::bytes_mode_hands_over_each_datagram() {
    LoopbackLink loopback;
    DeviceReadProcess reader(loopback.link.get(), true);
    QSignalSpy bytes(&reader, &DeviceReadProcess::sig_bytes);
    QSignalSpy texts(&reader, &DeviceReadProcess::sig_str);
    reader.start();
    // Sent back to back, so the link hands them over in one burst; each still arrives on its own.
    const QByteArrayList datagrams{QByteArray::fromHex("ff2401c3") + QByteArray(32, '\0'),
                                   QByteArray("stray"),
                                   QByteArray::fromHex("ff2401c4") + QByteArray(32, '\1')};
    for (const QByteArray& datagram : datagrams) {
        loopback.send_back(datagram);
    }
    QTRY_COMPARE_WITH_TIMEOUT(bytes.count(), 3, ARRIVAL_MSECS);
    QTest::qWait(200);
    QCOMPARE(bytes.count(), 3);
    for (int i = 0; i < datagrams.size(); ++i) {
        QCOMPARE(bytes.at(i).first().toByteArray(), datagrams.at(i));
    }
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

void TestReadDevice::flooded_link_is_reported_once() {
    LoopbackLink loopback;
    DeviceReadProcess reader(loopback.link.get(), true);
    QSignalSpy failed(&reader, &DeviceReadProcess::link_failed);
    QSignalSpy bytes(&reader, &DeviceReadProcess::sig_bytes);
    reader.start();
    // Several times the bound in datagrams sent without a pause; the kernel may drop some, never all.
    const QByteArray chunk(SOCKET_MAX_READ_NUM, 'x');
    for (int i = 0; i < 8 * RECEIVE_BUFFER_LIMIT / SOCKET_MAX_READ_NUM && failed.isEmpty(); ++i) {
        loopback.send_back(chunk);
        // A breath now and then, far shorter than the quiet that ends a burst, so that the link keeps up.
        if (i % 32 == 31) {
            QThread::msleep(1);
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, ARRIVAL_MSECS);
    QVERIFY2(failed.first().first().toString().startsWith("more than 1048576 bytes arrived"),
             qPrintable(failed.first().first().toString()));
    // The polling has ended by itself.
    QTRY_VERIFY_WITH_TIMEOUT(reader.isFinished(), ARRIVAL_MSECS);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(bytes.count(), 0);
    reader.close();
}

QTEST_GUILESS_MAIN(TestReadDevice)

#include "tst_read_device.moc"
