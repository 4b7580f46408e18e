// The simulated gateways, read back with the program's own packet parser: discover answers (once, twice,
// in one block), read replies only to the right MAC and login, invalid replies on demand, and requests
// that no gateway answers.
#include "gateway_profile.h"
#include "gateway_responder.h"
#include "korringui/packet_data.h"
#include "support/test_support.h"

#include <QJsonDocument>
#include <QtTest>

#include <stdexcept>

using namespace mirelo;
using namespace mirelo::devsim;
using namespace mirelo::korringui;
using namespace mirelo::test;

namespace {

// Builds a fresh responder from the named file in the gateways fixture folder, so each test starts
// from the network that file describes.
GatewayResponder responder(const QString& fixture) {
    return GatewayResponder(load_gateway_network(fixture_path(QStringLiteral("gateways/") + fixture)));
}

// Keeps only the bytes of each answer, in order, and drops the delays; tests that care about
// timing read the GatewayAnswer list directly.
QList<QByteArray> datagrams(const QList<GatewayAnswer>& answers) {
    QList<QByteArray> result;
    for (const GatewayAnswer& answer : answers) {
        result << answer.datagram;
    }
    return result;
}

// Runs every datagram through the program's own discover parser and lists each response found as
// "ip name mac". A datagram holding two responses gives two rows, and one the parser finds nothing
// in, such as stray text, gives none, so the row count can be smaller than the datagram count.
QStringList listed(const QList<QByteArray>& all) {
    QStringList rows;
    for (const QByteArray& datagram : all) {
        for (const DiscoverResponse& response : discover_responses_in(datagram)) {
            rows << *response.ip() + QLatin1Char(' ') + *response.name() + QLatin1Char(' ') + *response.mac();
        }
    }
    return rows;
}

// Builds the bytes of a read request addressed to one MAC, carrying the given login.
QByteArray read_request(const QString& mac, const QString& username, const QString& password) {
    return ReadRequest(mac, GatewayLogin{username, password}).to_bytes();
}

} // namespace

class TestGatewayResponder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_gateway_answers_discover();
    void answers_twice_or_in_one_block();
    void late_answers_come_apart();
    void stray_datagram_follows_its_gateway();
    void read_reply_of_the_addressed_gateway();
    void unanswered_requests_data();
    void unanswered_requests();
    void reply_faults_data();
    void reply_faults();
    void malformed_files_are_refused_data();
    void malformed_files_are_refused();
};

// five.json yields one datagram per gateway, and the rows come back in the order the gateways
// appear in the file.
void TestGatewayResponder::every_gateway_answers_discover() {
    const QList<QByteArray> answers = datagrams(responder("five.json").answer(DiscoverRequest().to_bytes()));
    QCOMPARE(answers.size(), 5);
    QCOMPARE(listed(answers),
             (QStringList{"10.77.0.11 GW-North 00:1a:2b:3c:4d:01", "10.77.0.12 GW-South 00:1a:2b:3c:4d:02",
                          "10.77.0.13 GW-East 00:1a:2b:3c:4d:03", "10.77.0.14 GW-West 00:1a:2b:3c:4d:04",
                          "10.77.0.15 GW-Fifth 00:1a:2b:3c:4d:05"}));
}

// In faults.json the first gateway answers twice, so its row appears twice and six datagrams come
// back. In one_block.json both answers share one datagram of 72 bytes, which is two 36-byte
// discover answers, the size a single answer has in late_answers_come_apart.
void TestGatewayResponder::answers_twice_or_in_one_block() {
    const QList<QByteArray> twice = datagrams(responder("faults.json").answer(DiscoverRequest().to_bytes()));
    QCOMPARE(twice.size(), 6);
    QCOMPARE(listed(twice).mid(0, 3),
             (QStringList{"10.77.0.21 Twice 02:00:00:00:00:01", "10.77.0.21 Twice 02:00:00:00:00:01",
                          "10.77.0.22 Short 02:00:00:00:00:02"}));
    const QList<QByteArray> block =
        datagrams(responder("one_block.json").answer(DiscoverRequest().to_bytes()));
    QCOMPARE(block.size(), 1);
    QCOMPARE(block.first().size(), 72);
    QCOMPARE(listed(block),
             (QStringList{"10.77.0.31 Block-A 02:00:00:00:0b:01", "10.77.0.32 Block-B 02:00:00:00:0b:02"}));
}

// The GatewayAnswer list is read directly here, because datagrams() would drop the delay. The
// first answer goes out at once, and the second carries the 2500 ms pause set for the late
// gateway.
void TestGatewayResponder::late_answers_come_apart() {
    const QList<GatewayAnswer> answers = responder("late.json").answer(DiscoverRequest().to_bytes());
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers.at(0).delay_ms, 0);
    QCOMPARE(answers.at(0).datagram.size(), 36);
    QCOMPARE(answers.at(1).delay_ms, 2500);
    QCOMPARE(listed({answers.at(1).datagram}), QStringList{"10.77.0.42 Late 02:00:00:00:0c:02"});
}

// The stray text comes second, right after the datagram of the gateway it is set on. listed()
// finds no response in it, so four datagrams give three rows.
void TestGatewayResponder::stray_datagram_follows_its_gateway() {
    const QList<QByteArray> answers = datagrams(responder("stray.json").answer(DiscoverRequest().to_bytes()));
    QCOMPARE(answers.size(), 4);
    QCOMPARE(answers.at(1), QByteArray("HELLO\r\n"));
    QCOMPARE(listed(answers),
             (QStringList{"10.77.0.61 Before 02:00:00:00:0d:01", "10.77.0.62 After-1 02:00:00:00:0d:02",
                          "10.77.0.63 After-2 02:00:00:00:0d:03"}));
}

// Only the gateway with the addressed MAC and a matching login replies. The reply's fields are
// compared as the text the parser makes of them.
void TestGatewayResponder::read_reply_of_the_addressed_gateway() {
    const QList<QByteArray> answers =
        datagrams(responder("five.json").answer(read_request("00:1a:2b:3c:4d:02", "gamut", "gamut")));
    QCOMPARE(answers.size(), 1);
    const ReadResponse reply(answers.first());
    QVERIFY(reply.is_valid());
    const QStringList texts{*reply.ip_type(),       *reply.gateway_ip(), *reply.subnet_mask(),
                            *reply.dns_ip(),        *reply.local_port(), *reply.remote_port(),
                            *reply.remote_server(), *reply.mode()};
    QCOMPARE(texts, (QStringList{"DHCP", "10.77.0.254", "255.255.0.0", "192.0.2.53", "4001", "6000",
                                 "10.77.0.1", "TCP Client"}));
}

// Each row is a request that no gateway in its file may answer: a login mismatch, an unknown MAC
// or a malformed datagram.
void TestGatewayResponder::unanswered_requests_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("wrong password") << "five.json" << read_request("00:1a:2b:3c:4d:01", "gamut", "gamu");
    QTest::newRow("wrong user name") << "five.json" << read_request("00:1a:2b:3c:4d:01", "admin", "gamut");
    // faults.json sets its own file-wide login, so the gamut login that works for five.json is
    // refused there.
    QTest::newRow("file login, not gamut")
        << "faults.json" << read_request("02:00:00:00:00:01", "gamut", "gamut");
    // Gateway 05 carries its own login ("own"/"pw" in reply_faults_data), and that login replaces
    // the file's admin/s3cr for that gateway.
    QTest::newRow("gateway's own login wins")
        << "faults.json" << read_request("02:00:00:00:00:05", "admin", "s3cr");
    QTest::newRow("unknown MAC") << "five.json" << read_request("00:1a:2b:3c:4d:09", "gamut", "gamut");
    // The valid request is at least 22 bytes. Raising byte 21 by one changes only the last byte,
    // the one the row name calls the checksum.
    QByteArray bad_sum = read_request("00:1a:2b:3c:4d:01", "gamut", "gamut");
    bad_sum[21] = char(bad_sum.at(21) + 1);
    QTest::newRow("request checksum wrong") << "five.json" << bad_sum;
    // left(21) drops that last byte, giving a request of 21 bytes.
    QTest::newRow("request one byte short") << "five.json" << bad_sum.left(21);
    // A discover request with one byte too many must be ignored rather than answered.
    QTest::newRow("discover request with a tail") << "five.json" << QByteArray::fromHex("ff01010200");
    QTest::newRow("empty") << "five.json" << QByteArray();
}

void TestGatewayResponder::unanswered_requests() {
    QFETCH(QString, fixture);
    QFETCH(QByteArray, datagram);
    // answer() gives an empty list when no gateway responds.
    QVERIFY(responder(fixture).answer(datagram).isEmpty());
}

// Each row addresses one gateway of faults.json that is set to produce a given reply fault, and
// gives the expected reply length and whether ReadResponse accepts it.
void TestGatewayResponder::reply_faults_data() {
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("valid");
    QTest::newRow("valid") << "02:00:00:00:00:01"
                           << "admin"
                           << "s3cr" << 130 << true;
    // One byte short of the 130 bytes of a normal reply, so the parser refuses it.
    QTest::newRow("wrong length") << "02:00:00:00:00:02"
                                  << "admin"
                                  << "s3cr" << 129 << false;
    QTest::newRow("bad data bits") << "02:00:00:00:00:03"
                                   << "admin"
                                   << "s3cr" << 130 << false;
    QTest::newRow("bad work mode") << "02:00:00:00:00:04"
                                   << "admin"
                                   << "s3cr" << 130 << false;
    // The program never examines a reply's checksum.
    QTest::newRow("bad checksum") << "02:00:00:00:00:05"
                                  << "own"
                                  << "pw" << 130 << true;
}

void TestGatewayResponder::reply_faults() {
    QFETCH(QString, mac);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, size);
    QFETCH(bool, valid);
    const QList<QByteArray> answers =
        datagrams(responder("faults.json").answer(read_request(mac, username, password)));
    QCOMPARE(answers.size(), 1);
    QCOMPARE(answers.first().size(), size);
    QCOMPARE(ReadResponse(answers.first()).is_valid(), valid);
    // The simulator's replies end in the sum of their bytes 1 to 128; only the bad-checksum one is off.
    quint32 sum = 0;
    // The sum covers indices 1 through 128. It is kept in 32 bits and compared modulo 256; for
    // example, bytes summing to 300 call for a last byte of 44.
    for (int i = 1; i < 129; ++i) {
        sum += quint8(answers.first().at(i));
    }
    // The size test comes first, so a 129-byte reply never has index 129 read.
    const bool checksum_right = size == 130 && quint8(answers.first().at(129)) == quint8(sum);
    // Every 130-byte reply must carry a right sum, except the row that asks for a bad checksum.
    QCOMPARE(checksum_right, size == 130 && QTest::currentDataTag() != QLatin1String("bad checksum"));
}

// Each row is a file the loader must refuse, with the exact message it must throw. Gateway errors
// name their index in the list, and file-level errors start with "file:".
void TestGatewayResponder::malformed_files_are_refused_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");
    QTest::newRow("no mac") << QByteArray(R"({"gateways":[{"name":"a","ip":"10.0.0.1"}]})")
                            << "gateways[0]: mac must be six hexadecimal pairs separated by ':'";
    QTest::newRow("IPv6") << QByteArray(R"({"gateways":[{"mac":"00:00:00:00:00:01","ip":"::1"}]})")
                          << "gateways[0]: ip must be an IPv4 address";
    // Seventeen characters, one over the 16-byte limit.
    QTest::newRow("name too long")
        << QByteArray(
               R"({"gateways":[{"mac":"00:00:00:00:00:01","ip":"10.0.0.1","name":"12345678901234567"}]})")
        << "gateways[0]: name holds more than 16 bytes";
    QTest::newRow("work mode 5")
        << QByteArray(R"({"gateways":[{"mac":"00:00:00:00:00:01","ip":"10.0.0.1","work_mode":5}]})")
        << "gateways[0]: work_mode must be a whole number from 0 to 4";
    QTest::newRow("unknown reply")
        << QByteArray(R"({"gateways":[{"mac":"00:00:00:00:00:01","ip":"10.0.0.1","reply":"late"}]})")
        << "gateways[0]: unknown reply late";
    QTest::newRow("stray bytes not hexadecimal")
        << QByteArray(R"({"gateways":[{"mac":"00:00:00:00:00:01","ip":"10.0.0.1","stray_after":"4g"}]})")
        << "gateways[0]: stray_after must be pairs of hexadecimal digits";
    // Seven characters, one over the file password's 6-byte limit; the empty gateway list shows
    // the check runs on the file itself.
    QTest::newRow("password too long")
        << QByteArray(R"({"password":"1234567","gateways":[]})") << "file: password holds more than 6 bytes";
}

// The JSON is parsed into an object first, so only gateway_network_from_json is tested. Accepting
// the file fails the test, and a refusal must come as std::invalid_argument with the exact text.
void TestGatewayResponder::malformed_files_are_refused() {
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    try {
        gateway_network_from_json(QJsonDocument::fromJson(json).object());
        QFAIL("the file was taken");
    } catch (const std::invalid_argument& error) {
        QCOMPARE(QString::fromStdString(error.what()), message);
    }
}

// QTEST_APPLESS_MAIN makes no application object; none of these tests needs one.
QTEST_APPLESS_MAIN(TestGatewayResponder)

#include "tst_gateway_responder.moc"
