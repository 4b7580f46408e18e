// Address texts of the settings, address families, the full form of addresses and the local address
// toward a loopback peer.
#include "app/errors.h"
#include "ipconnect/ip_address.h"

#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mirelo;

namespace {

// Whether this machine can use the IPv6 loopback at all (some containers switch IPv6 off).
bool has_ipv6_loopback() {
    // A datagram socket is enough, because binding it to ::1 sends nothing; a failure to create
    // the socket or to bind both answer false.
    const int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool usable = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return usable;
}

} // namespace

// Each _data slot feeds its test slot once per newRow, and QFETCH reads that row's columns by
// name.
class TestIpAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void address_texts_data();
    void address_texts();
    void families_data();
    void families();
    void invalid_family_names_the_quoted_address_data();
    void invalid_family_names_the_quoted_address();
    void expanded_forms_data();
    void expanded_forms();
    void expanding_text_that_is_no_address_fails();
    void local_address_toward_loopback_data();
    void local_address_toward_loopback();
    void local_address_toward_text_of_no_family_fails();
};

void TestIpAddress::address_texts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    // The rows expect a text to split at exactly one colon into a non-empty host without blanks or
    // NUL and a decimal port from 0 to 65535.
    QTest::newRow("default host") << "192.168.0.7:8234" << true << "192.168.0.7" << 8234;
    QTest::newRow("host name") << "localhost:8235" << true << "localhost" << 8235;
    QTest::newRow("any address") << "0.0.0.0:8235" << true << "0.0.0.0" << 8235;
    QTest::newRow("port 0") << "127.0.0.1:0" << true << "127.0.0.1" << 0;
    QTest::newRow("highest port") << "127.0.0.1:65535" << true << "127.0.0.1" << 65535;
    QTest::newRow("port beyond range") << "127.0.0.1:65536" << false << "" << 0;
    QTest::newRow("negative port") << "127.0.0.1:-1" << false << "" << 0;
    QTest::newRow("port with letters") << "127.0.0.1:12ab" << false << "" << 0;
    QTest::newRow("empty port") << "127.0.0.1:" << false << "" << 0;
    QTest::newRow("no colon") << "192.168.0.7" << false << "" << 0;
    QTest::newRow("two colons") << "a:1:2" << false << "" << 0;
    // "::1:8235" has three colons, so it is refused rather than read as the IPv6 address ::1 with
    // port 8235.
    QTest::newRow("ipv6 text") << "::1:8235" << false << "" << 0;
    QTest::newRow("empty host") << ":8235" << false << "" << 0;
    // The length of 17 keeps the NUL and "junk" inside the QString, where a C-string read would
    // stop at the NUL.
    QTest::newRow("host with a NUL") << QString::fromLatin1("1.2.3.4\0junk:8234", 17) << false << "" << 0;
    QTest::newRow("host with a blank") << "1.2.3.4 x:8234" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("null") << QString() << false << "" << 0;
}

void TestIpAddress::address_texts() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<HostPort> parsed = parse_address_text(text);
    QCOMPARE(parsed.has_value(), valid);
    // Invalid rows compare nothing further, since there is no parsed value to compare.
    if (valid) {
        QCOMPARE(parsed->host, host);
        // The int() cast makes the comparison match the int column.
        QCOMPARE(int(parsed->port), port);
    }
}

void TestIpAddress::families_data() {
    QTest::addColumn<QString>("addr");
    QTest::addColumn<bool>("ipv4");
    QTest::newRow("ipv4") << "192.168.0.7" << true;
    QTest::newRow("dotted name") << "example.local" << true;
    QTest::newRow("ipv6") << "fe80::1" << false;
    QTest::newRow("ipv6 loopback") << "::1" << false;
}

void TestIpAddress::families() {
    QFETCH(QString, addr);
    QFETCH(bool, ipv4);
    QCOMPARE(detect_family(addr) == AddressFamily::IPv4, ipv4);
}

void TestIpAddress::invalid_family_names_the_quoted_address_data() {
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("message");
    // The quoting rows expect single quotes around the address, or double quotes with \r written
    // as an escape when the address holds a quote and a control character.
    QTest::newRow("plain name") << "localhost"
                                << "invalid ipv4/6 address: 'localhost'";
    QTest::newRow("empty") << ""
                           << "invalid ipv4/6 address: ''";
    QTest::newRow("dot and colon") << "::ffff:1.2.3.4"
                                   << "invalid ipv4/6 address: '::ffff:1.2.3.4'";
    QTest::newRow("quote and control") << "it's\r"
                                       << "invalid ipv4/6 address: \"it's\\r\"";
}

void TestIpAddress::invalid_family_names_the_quoted_address() {
    QFETCH(QString, addr);
    QFETCH(QString, message);
    // thrown stays empty when no ValueError comes, so the comparison then fails against the
    // expected message.
    QString thrown;
    try {
        detect_family(addr);
    } catch (const ValueError& error) {
        thrown = error.message();
    }
    QCOMPARE(thrown, message);
}

void TestIpAddress::expanded_forms_data() {
    QTest::addColumn<QString>("addr");
    QTest::addColumn<QString>("expanded");
    // Expected forms have all eight groups in lower-case hex without leading zeros and no dotted
    // part. For example, 2001:db8::1234 has two groups before the gap and one after, so the gap
    // becomes 8 - 3 = 5 zero groups.
    QTest::newRow("ipv4 unchanged") << "192.168.0.7"
                                    << "192.168.0.7";
    QTest::newRow("loopback") << "::1"
                              << "0:0:0:0:0:0:0:1";
    QTest::newRow("unspecified") << "::"
                                 << "0:0:0:0:0:0:0:0";
    QTest::newRow("link-local") << "fe80::1"
                                << "fe80:0:0:0:0:0:0:1";
    QTest::newRow("trailing gap") << "1::"
                                  << "1:0:0:0:0:0:0:0";
    QTest::newRow("leading zeros and capitals") << "FE80:0000:0000:0000:0000:0000:00AB:0001"
                                                << "fe80:0:0:0:0:0:ab:1";
    QTest::newRow("full form stays") << "2001:db8:1:2:3:4:5:6"
                                     << "2001:db8:1:2:3:4:5:6";
    QTest::newRow("gap in the middle") << "2001:db8::1234"
                                       << "2001:db8:0:0:0:0:0:1234";
    QTest::newRow("ipv4-mapped") << "::ffff:102:304"
                                 << "0:0:0:0:0:ffff:102:304";
    QTest::newRow("ipv4-compatible") << "::102:304"
                                     << "0:0:0:0:0:0:102:304";
}

void TestIpAddress::expanded_forms() {
    QFETCH(QString, addr);
    QFETCH(QString, expanded);
    QCOMPARE(expand_addr(addr), expanded);
}

void TestIpAddress::expanding_text_that_is_no_address_fails() {
    // A name has no numeric form to expand, and "1:::2" has three colons in a row.
    QVERIFY_EXCEPTION_THROWN(expand_addr(QStringLiteral("example.local")), ValueError);
    QVERIFY_EXCEPTION_THROWN(expand_addr(QStringLiteral("1:::2")), ValueError);
    QVERIFY_EXCEPTION_THROWN(expand_addr(QStringLiteral("localhost")), ValueError);
    // The system's parser would stop at the NUL and take 1.2.3.4.
    QVERIFY_EXCEPTION_THROWN(expand_addr(QString::fromLatin1("1.2.3.4\0junk", 12)), ValueError);
    // A trailing NUL, counted in the length of 4, also makes the text fail.
    QVERIFY_EXCEPTION_THROWN(expand_addr(QString::fromLatin1("::1\0", 4)), ValueError);
}

void TestIpAddress::local_address_toward_loopback_data() {
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("local");
    QTest::addColumn<bool>("needs_ipv6");
    QTest::newRow("ipv4 loopback") << "127.0.0.1"
                                   << "127.0.0.1" << false;
    QTest::newRow("other loopback address") << "127.0.0.5"
                                            << "127.0.0.1" << false;
    QTest::newRow("ipv6 loopback") << "::1"
                                   << "0:0:0:0:0:0:0:1" << true;
}

// Toward a loopback peer the loopback address itself is the answer; the probe sends nothing.
void TestIpAddress::local_address_toward_loopback() {
    QFETCH(QString, remote);
    QFETCH(QString, local);
    QFETCH(bool, needs_ipv6);
    // QSKIP ends only this row, marked skipped rather than failed, when IPv6 is off.
    if (needs_ipv6 && !has_ipv6_loopback()) {
        QSKIP("no IPv6 loopback on this machine");
    }
    const std::optional<QString> found = get_local_addr(remote);
    // has_value is checked first because dereferencing an empty optional is undefined behaviour.
    QVERIFY(found.has_value());
    QCOMPARE(*found, local);
}

void TestIpAddress::local_address_toward_text_of_no_family_fails() {
    // "localhost" is the same text the family rows expect to be invalid.
    QVERIFY_EXCEPTION_THROWN(get_local_addr(QStringLiteral("localhost")), ValueError);
}

// QTEST_GUILESS_MAIN builds a main with a QCoreApplication and no GUI; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestIpAddress)
#include "tst_ip_address.moc"
