// The gateway protocol's packets: requests byte for byte, replies valid and invalid in both byte orders,
// and replies that no gateway would send (any length, lying length fields), which must give a result
// without reading outside what was received.
#include "support/test_support.h"

#include "app/errors.h"
#include "korringui/packet_data.h"

#include <QtTest>

using namespace mirelo;
using namespace mirelo::korringui;
using mirelo::test::LogCapture;

// Registers std::optional<QString> as a metatype so QTest data columns can hold it, letting a row
// tell an absent login apart from an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The login ReadRequest falls back on. Rows with no user name or password, or with empty ones,
// expect "gamut" in the request bytes.
const GatewayLogin GAMUT{QStringLiteral("gamut"), QStringLiteral("gamut")};

// A valid discover response: 10.0.0.5, 00:1a:2b:3c:4d:5e, "GW".
QByteArray discover_piece() {
    // 36 bytes: tag ff, length 0x24 = 36, command 01, two zero bytes, IP at offsets 5–8, MAC at
    // 9–14, four bytes, a 16-byte name at 19–34, and a last byte at 35. The rows below patch
    // exactly these offsets.
    return QByteArray::fromHex("ff2401"
                               "0000"
                               "0a000005"
                               "001a2b3c4d5e"
                               "00000001"
                               "4757000000000000"
                               "0000000000000000"
                               "00");
}

// A valid read reply: static IP, gateway 192.168.0.1, mask 255.255.255.0, DNS 8.8.4.4, local port 8234
// (0x202a), remote port 1500 (0x05dc), remote server "srv.lan", 8 data bits, parity 1, 1 stop bit,
// TCP Server.
QByteArray read_reply() {
    QByteArray reply(READ_CONFIGURATION_RESPONSE_LENGTH, '\0');
    const auto put = [&reply](int offset, const QByteArray& bytes) {
        reply.replace(offset, bytes.size(), bytes);
    };
    put(3, QByteArray::fromHex("80"));
    put(13, QByteArray::fromHex("0100a8c0"));
    put(17, QByteArray::fromHex("00ffffff"));
    put(59, QByteArray::fromHex("04040808"));
    put(71, QByteArray::fromHex("080101"));
    put(79, QByteArray::fromHex("2a20dc05"));
    // A zero byte inside the 30-byte server field; the expected text "srv.lan" shows zero bytes
    // are dropped rather than ending the name.
    put(83, QByteArray("srv") + '\0' + QByteArray(".lan"));
    put(118, QByteArray::fromHex("03"));
    return reply;
}

// Takes the array by value, so calls can be nested to patch several bytes without touching the
// caller's copy.
QByteArray with_byte(QByteArray bytes, int offset, char value) {
    bytes[offset] = value;
    return bytes;
}

// An invalid reply must leave all eight getters empty, not just report is_valid() as false.
void verify_no_read_texts(const ReadResponse& response) {
    QVERIFY(!response.ip_type());
    QVERIFY(!response.gateway_ip());
    QVERIFY(!response.subnet_mask());
    QVERIFY(!response.dns_ip());
    QVERIFY(!response.local_port());
    QVERIFY(!response.remote_port());
    QVERIFY(!response.remote_server());
    QVERIFY(!response.mode());
}

} // namespace

class TestPacketData : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void discover_request_is_ff_01_01_02();

    void read_request_bytes_data();
    void read_request_bytes();
    void read_request_refuses_data();
    void read_request_refuses();

    void discover_response_valid_data();
    void discover_response_valid();
    void discover_response_invalid_data();
    void discover_response_invalid();

    void responses_in_datagrams_data();
    void responses_in_datagrams();

    void read_response_valid_data();
    void read_response_valid();
    void read_response_invalid_data();
    void read_response_invalid();

    void record_byte_orders();
};

void TestPacketData::discover_request_is_ff_01_01_02() {
    QCOMPARE(DiscoverRequest().to_bytes(), QByteArray::fromHex("ff010102"));
}

void TestPacketData::read_request_bytes_data() {
    QTest::addColumn<QString>("mac");
    QTest::addColumn<std::optional<QString>>("username");
    QTest::addColumn<std::optional<QString>>("password");
    QTest::addColumn<QByteArray>("expected");
    // 22 bytes: ff, length 0x13 = 19, command 03, 6 MAC bytes, 6-byte name and 6-byte password,
    // then the checksum 0x7e. "gamut" is 5 bytes, so each field ends with one zero byte of
    // padding.
    const QByteArray gamut_request = QByteArray::fromHex("ff1303"
                                                         "001a2b3c4d5e"
                                                         "67616d757400"
                                                         "67616d757400"
                                                         "7e");
    QTest::newRow("defaults, 5-byte name ends in one zero")
        << "00:1a:2b:3c:4d:5e" << std::optional<QString>() << std::optional<QString>() << gamut_request;
    QTest::newRow("empty texts take the defaults") << "00:1a:2b:3c:4d:5e" << std::optional<QString>(QString())
                                                   << std::optional<QString>(QString()) << gamut_request;
    QTest::newRow("upper-case MAC without colons")
        << "001A2B3C4D5E" << std::optional<QString>() << std::optional<QString>() << gamut_request;
    // "päss" plus w is p, c3 a4, s, s, w: 6 bytes. That fills the field exactly, with no zero byte
    // after it.
    QTest::newRow("own login, UTF-8 password of 6 bytes")
        << "aa:bb:cc:dd:ee:ff" << std::optional<QString>(QStringLiteral("admin"))
        << std::optional<QString>(QStringLiteral("p\u00e4ssw"))
        << QByteArray::fromHex("ff1303"
                               "aabbccddeeff"
                               "61646d696e00"
                               "70c3a4737377"
                               "4e");
}

void TestPacketData::read_request_bytes() {
    QFETCH(QString, mac);
    QFETCH(std::optional<QString>, username);
    QFETCH(std::optional<QString>, password);
    QFETCH(QByteArray, expected);
    const QByteArray bytes = ReadRequest(mac, GAMUT, username, password).to_bytes();
    QCOMPARE(bytes.toHex(), expected.toHex());
    QCOMPARE(bytes.size(), 22);
    // The checksum is the sum of bytes 1 to 20 (everything after the ff tag and before the last
    // byte), modulo 256. Summing into quint32 keeps the total from wrapping before the modulo.
    quint32 sum = 0;
    for (int i = 1; i <= 20; ++i) {
        sum += quint8(bytes.at(i));
    }
    QCOMPARE(quint8(bytes.at(21)), quint8(sum % 256));
}

void TestPacketData::read_request_refuses_data() {
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString mac = QStringLiteral("00:1a:2b:3c:4d:5e");
    // Seven ASCII bytes, one over the field size. The password row below is "pässwd", six
    // characters but 7 UTF-8 bytes.
    QTest::newRow("seven-byte user name") << mac << "sevenun"
                                          << ""
                                          << "user name longer than 6 bytes";
    QTest::newRow("password of 7 UTF-8 bytes")
        << mac << "" << QStringLiteral("p\u00e4sswd") << "password longer than 6 bytes";
    QTest::newRow("short MAC") << "00:1a:2b:3c:4d"
                               << ""
                               << ""
                               << "not a MAC address: 00:1a:2b:3c:4d";
    // A MAC needs six pairs of hex digits. A leading sign is refused even though "+0" could be
    // read as a number, and so is a non-hex digit.
    QTest::newRow("MAC with a sign") << "+0:1a:2b:3c:4d:5e"
                                     << ""
                                     << ""
                                     << "not a MAC address: +0:1a:2b:3c:4d:5e";
    QTest::newRow("MAC not hex") << "0g:1a:2b:3c:4d:5e"
                                 << ""
                                 << ""
                                 << "not a MAC address: 0g:1a:2b:3c:4d:5e";
    QTest::newRow("empty MAC") << ""
                               << ""
                               << ""
                               << "not a MAC address: ";
}

void TestPacketData::read_request_refuses() {
    QFETCH(QString, mac);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, message);
    try {
        // The constructor itself must throw, so a refused request never exists as an object.
        ReadRequest request(mac, GAMUT, username, password);
        QFAIL("the request was built");
    } catch (const ValueError& error) {
        QCOMPARE(error.message(), message);
    }
}

void TestPacketData::discover_response_valid_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("name");
    QTest::newRow("GW") << discover_piece() << "10.0.0.5"
                        << "00:1a:2b:3c:4d:5e"
                        << "GW";
    QByteArray spread = discover_piece();
    // The 16-byte name field becomes 00 47 00 57 00 31 followed by zeros and a final 32. The
    // expected "GW12" shows zero bytes anywhere in the field are skipped, not taken as the end of
    // the name.
    spread.replace(19, 16, QByteArray::fromHex("00470057003100000000000000000032"));
    QTest::newRow("zero bytes between characters dropped") << spread << "10.0.0.5"
                                                           << "00:1a:2b:3c:4d:5e"
                                                           << "GW12";
    QByteArray high = discover_piece();
    high.replace(5, 10,
                 QByteArray::fromHex("c0a8fe01"
                                     "ffeeddccbbaa"));
    // e9 and ff come out as é and ÿ, one character per byte. That matches a Latin-1 reading, not
    // UTF-8.
    high.replace(19, 2, QByteArray::fromHex("e9ff"));
    QTest::newRow("high bytes") << high << "192.168.254.1"
                                << "ff:ee:dd:cc:bb:aa" << QStringLiteral("\u00e9\u00ff");
    // Offset 35 holds the last byte; changing it to 0x55 still parses, so that byte is never
    // checked.
    QTest::newRow("checksum not checked") << with_byte(discover_piece(), 35, '\x55') << "10.0.0.5"
                                          << "00:1a:2b:3c:4d:5e"
                                          << "GW";
    // Ten extra ff bytes after a valid response are ignored; only the first 36 bytes are read.
    QTest::newRow("longer piece: first 36 bytes") << discover_piece() + QByteArray(10, '\xff') << "10.0.0.5"
                                                  << "00:1a:2b:3c:4d:5e"
                                                  << "GW";
}

void TestPacketData::discover_response_valid() {
    QFETCH(QByteArray, piece);
    const DiscoverResponse response(piece);
    // value_or turns an absent field into "<absent>". A failed parse then shows as a readable
    // mismatch instead of dereferencing an empty optional.
    QTEST(response.ip().value_or(QStringLiteral("<absent>")), "ip");
    QTEST(response.mac().value_or(QStringLiteral("<absent>")), "mac");
    QTEST(response.name().value_or(QStringLiteral("<absent>")), "name");
}

void TestPacketData::discover_response_invalid_data() {
    QTest::addColumn<QByteArray>("piece");
    QTest::newRow("len 33") << with_byte(discover_piece(), 1, 33);
    QTest::newRow("cmd 3") << with_byte(discover_piece(), 2, 3);
    QTest::newRow("tag 0") << with_byte(discover_piece(), 0, 0);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray(1, '\xff');
    QTest::newRow("the request echoed") << QByteArray::fromHex("ff010102");
    // The length byte claims 36 but fewer bytes arrived. Parsing must reject these without reading
    // past the end of the array.
    QTest::newRow("len says 36, 35 bytes came") << discover_piece().left(35);
    QTest::newRow("len says 36, 3 bytes came") << discover_piece().left(3);
    // The tag byte matches ff, but the length byte 0xff is not 36.
    QTest::newRow("65535 bytes of ff") << QByteArray(65535, '\xff');
}

void TestPacketData::discover_response_invalid() {
    QFETCH(QByteArray, piece);
    const DiscoverResponse response(piece);
    QVERIFY(!response.ip());
    QVERIFY(!response.mac());
    QVERIFY(!response.name());
}

void TestPacketData::responses_in_datagrams_data() {
    QTest::addColumn<QByteArrayList>("datagrams");
    QTest::addColumn<QStringList>("ips");
    // How many datagrams were dropped whole, each with a log line.
    QTest::addColumn<int>("dropped");
    QByteArray second = discover_piece();
    second[8] = 6;
    QByteArray third = discover_piece();
    third[8] = 7;
    QTest::newRow("two responses in one datagram")
        << QByteArrayList{discover_piece() + second} << QStringList{"10.0.0.5", "10.0.0.6"} << 0;
    // A 108-byte datagram is cut into three 36-byte pieces. The middle piece (length 33) is
    // skipped silently: dropped stays 0 and the pieces around it still count.
    QTest::newRow("invalid piece in the middle skipped")
        << QByteArrayList{discover_piece() + with_byte(discover_piece(), 1, 33) + second}
        << QStringList{"10.0.0.5", "10.0.0.6"} << 0;
    // A datagram that is not a whole number of responses is nothing the gateways send: cutting it would
    // only give pieces that straddle two responses.
    QTest::newRow("80 bytes: dropped whole")
        << QByteArrayList{discover_piece() + second + QByteArray(8, '\xff')} << QStringList() << 1;
    // 71 = 36 + 35 is not a whole number of responses, so nothing from this datagram is kept.
    QTest::newRow("71 bytes: dropped whole")
        << QByteArrayList{discover_piece() + second.left(35)} << QStringList() << 1;
    // A bad datagram costs only itself; the responses in the datagrams after it are still
    // returned, in order.
    QTest::newRow("stray datagram first")
        << QByteArrayList{"HELLO\r\n", discover_piece(), second} << QStringList{"10.0.0.5", "10.0.0.6"} << 1;
    QTest::newRow("stray datagram between responses")
        << QByteArrayList{discover_piece(), QByteArray(37, '\xff'), second, third}
        << QStringList{"10.0.0.5", "10.0.0.6", "10.0.0.7"} << 1;
    // An empty datagram is logged as dropped, while a list with no datagrams logs nothing.
    QTest::newRow("empty") << QByteArrayList{QByteArray()} << QStringList() << 1;
    QTest::newRow("no datagrams") << QByteArrayList() << QStringList() << 0;
    QTest::newRow("connection error text")
        << QByteArrayList{QByteArray("Error: No Connection\r")} << QStringList() << 1;
}

void TestPacketData::responses_in_datagrams() {
    QFETCH(QByteArrayList, datagrams);
    QFETCH(int, dropped);
    const LogCapture log;
    QStringList ips;
    for (const DiscoverResponse& response : discover_responses_in(datagrams)) {
        ips << *response.ip();
    }
    QTEST(ips, "ips");
    // Counts only the drop lines, so each row's dropped value matches exactly one log line per
    // datagram thrown away.
    QCOMPARE(log.messages().filter(QStringLiteral("INFO:Discovery: dropped a datagram of ")).size(), dropped);
}

void TestPacketData::read_response_valid_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("static, TCP Server")
        << read_reply() << QStringList{"Static IP", "192.168.0.1", "255.255.255.0", "8.8.4.4",
                                       "8234",      "1500",        "srv.lan",       "TCP Server"};
    // Flags byte 0x7f reads as "DHCP" where 0x80 reads as "Static IP". Work mode 4 is "HTTPD
    // Client".
    QByteArray dhcp = with_byte(with_byte(read_reply(), 3, 0x7f), 118, 4);
    // Data bits 5, parity 5 and stop bits 2 are the highest values accepted. The invalid rows show
    // the ranges are 5–8, 1–5 and 1–2.
    dhcp = with_byte(with_byte(with_byte(dhcp, 71, 5), 72, 5), 73, 2);
    // Ports ffff and 0000 give "65535" and "0". An all-zero server field gives an empty text, not
    // an absent one.
    dhcp.replace(79, 4, QByteArray::fromHex("ffff0000"));
    dhcp.replace(83, 30, QByteArray(30, '\0'));
    QTest::newRow("flags 7f, HTTPD Client, limits")
        << dhcp
        << QStringList{"DHCP", "192.168.0.1", "255.255.255.0", "8.8.4.4", "65535", "0", "", "HTTPD Client"};
    // Work mode 0 reads as "UDP Client".
    QTest::newRow("work mode 0, parity 1")
        << with_byte(read_reply(), 118, 0)
        << QStringList{"Static IP", "192.168.0.1", "255.255.255.0", "8.8.4.4",
                       "8234",      "1500",        "srv.lan",       "UDP Client"};
    QByteArray checksum_wrong = read_reply();
    // Offset 129 is the reply's last byte; any value there is accepted.
    checksum_wrong[129] = '\x42';
    QTest::newRow("reply checksum never examined")
        << checksum_wrong << QStringList{"Static IP", "192.168.0.1", "255.255.255.0", "8.8.4.4",
                                         "8234",      "1500",        "srv.lan",       "TCP Server"};
}

void TestPacketData::read_response_valid() {
    QFETCH(QByteArray, block);
    QFETCH(QStringList, texts);
    const ReadResponse response(block);
    QVERIFY(response.is_valid());
    // Every getter is dereferenced because is_valid() was checked just before. The order matches
    // the texts column.
    const QStringList got{*response.ip_type(),       *response.gateway_ip(), *response.subnet_mask(),
                          *response.dns_ip(),        *response.local_port(), *response.remote_port(),
                          *response.remote_server(), *response.mode()};
    QCOMPARE(got, texts);
}

void TestPacketData::read_response_invalid_data() {
    QTest::addColumn<QByteArray>("block");
    // Only exactly 130 bytes are accepted, even when everything read from the block would be in
    // range.
    QTest::newRow("129 bytes") << read_reply().left(129);
    QTest::newRow("131 bytes") << read_reply() + QByteArray(1, '\0');
    QTest::newRow("data bits 9") << with_byte(read_reply(), 71, 9);
    QTest::newRow("data bits 4") << with_byte(read_reply(), 71, 4);
    QTest::newRow("parity 0") << with_byte(read_reply(), 72, 0);
    QTest::newRow("parity 6") << with_byte(read_reply(), 72, 6);
    QTest::newRow("stop bits 0") << with_byte(read_reply(), 73, 0);
    QTest::newRow("stop bits 3") << with_byte(read_reply(), 73, 3);
    QTest::newRow("work mode 5") << with_byte(read_reply(), 118, 5);
    QTest::newRow("work mode 255") << with_byte(read_reply(), 118, '\xff');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray(1, '\x08');
    // 72 bytes of discover data, which is not the reply length.
    QTest::newRow("two discover responses") << discover_piece() + discover_piece();
    QTest::newRow("65535 bytes, valid first 130") << read_reply() + QByteArray(65535 - 130, '\x01');
}

void TestPacketData::read_response_invalid() {
    QFETCH(QByteArray, block);
    const ReadResponse response(block);
    QVERIFY(!response.is_valid());
    verify_no_read_texts(response);
}

void TestPacketData::record_byte_orders() {
    NetStructBig<6> big;
    NetStructLittle<6> little;
    big.set_number(NetField{1, 4}, 0x0a000005u);
    little.set_number(NetField{1, 4}, 0x0a000005u);
    // 0x1ff in a one-byte field keeps only the low byte, ff.
    big.set_number(NetField{5, 1}, 0x1ffu);
    // Big-endian puts 0a 00 00 05 at offsets 1–4, with offset 0 left zero. Little-endian puts 05
    // 00 00 0a there.
    QCOMPARE(big.to_bytes(), QByteArray::fromHex("000a000005ff"));
    QCOMPARE(little.to_bytes(), QByteArray::fromHex("000500000a00"));
    // A 4-byte record filled from 2 bytes: field 0–1 holds dc 05, which read little-endian is
    // 0x05dc = 1500.
    QCOMPARE(NetStructLittle<4>(QByteArray::fromHex("dc05")).number(NetField{0, 2}), 1500u);
    QCOMPARE(NetStructBig<4>(QByteArray::fromHex("05dc")).number(NetField{0, 2}), 1500u);
    // A record copies only what fits and leaves the rest zero.
    QCOMPARE(NetStructBig<3>(QByteArray::fromHex("0102030405")).to_bytes(), QByteArray::fromHex("010203"));
    QCOMPARE(NetStructBig<3>(QByteArray::fromHex("01")).to_bytes(), QByteArray::fromHex("010000"));
    QCOMPARE(NetStructBig<3>(QByteArray()).to_bytes(), QByteArray(3, '\0'));
}

QTEST_APPLESS_MAIN(TestPacketData)

#include "tst_packet_data.moc"
