// The simulator's dialogue without any link: identification per variant (checked against the patterns
// of the shipped definition files), errors, writes and read-backs, restarts, the two resets, the state
// file and the framing of received bytes.
#include "device_state.h"
#include "protocol_engine.h"
#include "sim_session.h"

#include "support/test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace mirelo::devsim;

namespace {

// Device: bundles a DeviceState built from the named family's profile with a ProtocolEngine over
// it. The engine's initializer receives the state, and members are built in declaration order, so
// state must stay declared before engine.
struct Device {
    // The serial defaults to an eight-digit value. saved_state_errors expects construction to
    // throw std::invalid_argument for a three-digit serial, or for a variant the family does not
    // have.
    explicit Device(const QString& family, const QString& variant,
                    const QString& serial = QStringLiteral("00123456"))
        : state(DeviceProfile::by_name(family), variant, serial), engine(state) {}

    // Commands are passed without a line end. Every expected answer in these tests ends in a
    // single "\r", whether it is an acknowledgement, a value or an error.
    QByteArray ask(const QByteArray& command) { return engine.answer(command); }
    // Runs commands that must all be acknowledged.
    void run_ok(const QList<QByteArray>& commands) {
        // An empty list acknowledges nothing and passes. A failing QCOMPARE returns from run_ok
        // only, so the calling test goes on after the failure has been recorded.
        for (const QByteArray& command : commands) {
            QCOMPARE(ask(command), QByteArray("OK\r"));
        }
    }

    DeviceState state;
    ProtocolEngine engine;
};

// deviceN_response and deviceN_dfvn of a definition file, by dfvn.
QMap<QString, QString> identification_patterns(const QString& file_name) {
    // The definition files are looked up under the source tree's modules directory. An unopenable
    // file yields an empty map, which identification rejects with its isEmpty check.
    QFile file(mirelo::test::source_path(QStringLiteral("modules/") + file_name));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QMap<QString, QString> responses;
    QMap<QString, QString> dfvns;
    // Only whole lines of the form "deviceN_response = ..." or "deviceN_dfvn = ..." match, and the
    // third capture takes everything up to the line end. The file is opened in Text mode, so
    // "\r\n" is read as "\n" and no "\r" is left before the "$" anchor.
    static const QRegularExpression option(QStringLiteral("^(device[0-9]+)_(response|dfvn) = (.*)$"));
    for (const QString& line : QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = option.match(line);
        // The second capture picks the map and the first gives the key. A repeated option for the
        // same deviceN therefore overwrites the earlier value.
        if (m.hasMatch()) {
            (m.captured(2) == QLatin1String("dfvn") ? dfvns : responses)[m.captured(1)] = m.captured(3);
        }
    }
    // Each dfvn is paired with the response of the same deviceN. A deviceN with a dfvn but no
    // response gets an empty string. A response without a dfvn is dropped. Two deviceN sharing a
    // dfvn keep only the one whose name sorts last.
    QMap<QString, QString> by_dfvn;
    for (auto it = dfvns.begin(); it != dfvns.end(); ++it) {
        by_dfvn[it.value()] = responses.value(it.key());
    }
    return by_dfvn;
}

} // namespace

// Each slot with a _data companion runs once per row added there, and QFETCH reads that row's
// columns by name and type.
class TestDevsimProtocol : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void identification_data();
    void identification();
    void errors_data();
    void errors();
    void write_then_read_back_data();
    void write_then_read_back();
    void restart_brings_back_the_stored_configuration();
    void factory_defaults_keep_factory_settings();
    void user_configuration_reset_keeps_calibration();
    void page_counter_survives_restart();
    void saved_state_round_trip();
    void saved_state_errors();
    void framing_data();
    void framing();
    void garbled_answers();
};

// pe20 is asked with "ATI" and the 4471 with "+ID?". In every row the serial given to the Device
// reappears as the last field of the answer, so the test also checks that the constructor's serial
// reaches the identification.
void TestDevsimProtocol::identification_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("pe20 TX1") << "pe20"
                              << "TX1"
                              << "00123456" << QByteArray("ATI") << "quarlen_pe20.ini"
                              << QByteArray("+ID=PE20,12,00123456\r");
    QTest::newRow("pe20 TX2") << "pe20"
                              << "TX2"
                              << "00987654" << QByteArray("ATI") << "quarlen_pe20.ini"
                              << QByteArray("+ID=PE20D,14,00987654\r");
    QTest::newRow("4471 dfvn 30") << "4471"
                                  << "30"
                                  << "44710001" << QByteArray("+ID?") << "quarlen_4471.ini"
                                  << QByteArray("+ID=4471,30,44710001\r");
    QTest::newRow("4471 dfvn 31") << "4471"
                                  << "31"
                                  << "44710002" << QByteArray("+ID?") << "quarlen_4471.ini"
                                  << QByteArray("+ID=4471,31,44710002\r");
}

// Beyond the exact answer, the definition file's patterns must single out this variant. For "4471
// dfvn 31", the pattern filed under dfvn 31 must match "+ID=4471,31,44710002\r", and every other
// pattern in that file must not.
void TestDevsimProtocol::identification() {
    QFETCH(QString, family);
    QFETCH(QString, variant);
    QFETCH(QString, serial);
    QFETCH(QByteArray, command);
    QFETCH(QString, definition);
    QFETCH(QByteArray, expected);
    Device device(family, variant, serial);
    const QByteArray answer = device.ask(command);
    QCOMPARE(answer, expected);

    // The definition must recognise exactly this variant in the answer, whatever the mode.
    const QMap<QString, QString> patterns = identification_patterns(definition);
    QVERIFY(!patterns.isEmpty());
    // The dfvn comes from the state, not from the variant string, because the map is keyed by
    // dfvn. For pe20 the variant names are TX1 and TX2.
    const QString dfvn = device.state.variant().dfvn;
    for (auto it = patterns.begin(); it != patterns.end(); ++it) {
        const QRegularExpression re(it.value());
        // An invalid pattern is reported with its text, instead of silently never matching.
        QVERIFY2(re.isValid(), qPrintable(it.value()));
        // The answer is widened with fromLatin1, the same way the definition file was read, so the
        // patterns see identical characters.
        QCOMPARE(re.match(QString::fromLatin1(answer)).hasMatch(), it.key() == dfvn);
    }
    // The configuration-mode command is built from the family's own prefix, so it is valid for
    // both pe20 and 4471. Asking again inside that mode shows the mode does not change the
    // identification.
    device.run_ok({device.state.profile().prefix().toLatin1() + "+CFGMODE=1"});
    QCOMPARE(device.ask(command), expected);
}

// Each row names commands that must first be acknowledged (before), then one command and its
// complete expected answer. The prepared lists are: nothing; configuration mode on pe20;
// configuration mode plus the network unlock; and configuration mode with the 4471's unprefixed
// syntax.
void TestDevsimProtocol::errors_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QList<QByteArray>>("before");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("expected");
    const QList<QByteArray> none;
    const QList<QByteArray> cfg{"AT+CFGMODE=1"};
    const QList<QByteArray> net{"AT+CFGMODE=1", "AT+NETCFG=1"};
    const QList<QByteArray> cfg4471{"+CFGMODE=1"};
    // Reads, writes and the store command are all refused outside configuration mode, with the
    // same code as the unlock command in "unlock outside configuration mode".
    QTest::newRow("read outside configuration mode")
        << "pe20"
        << "TX1" << none << QByteArray("AT+PWR?") << QByteArray("ERROR:3\r");
    QTest::newRow("write outside configuration mode")
        << "pe20"
        << "TX1" << none << QByteArray("AT+PWR=100") << QByteArray("ERROR:3\r");
    QTest::newRow("store outside configuration mode")
        << "pe20"
        << "TX1" << none << QByteArray("AT&W") << QByteArray("ERROR:3\r");
    QTest::newRow("network locked") << "pe20"
                                    << "TX1" << cfg << QByteArray("AT+IPADDR?") << QByteArray("ERROR:4\r");
    QTest::newRow("network unlocked")
        << "pe20"
        << "TX1" << net << QByteArray("AT+IPADDR?") << QByteArray("+IPADDR=192.168.0.7\r");
    // The unlock survives a repeated CFGMODE=1. The next row shows that CFGMODE=0 clears it, so
    // re-entering afterwards gives the locked code again.
    QTest::newRow("entering configuration mode again keeps the unlock")
        << "pe20"
        << "TX1" << QList<QByteArray>{"AT+CFGMODE=1", "AT+NETCFG=1", "AT+CFGMODE=1"}
        << QByteArray("AT+IPADDR?") << QByteArray("+IPADDR=192.168.0.7\r");
    QTest::newRow("leaving configuration mode locks the network")
        << "pe20"
        << "TX1" << QList<QByteArray>{"AT+CFGMODE=1", "AT+NETCFG=1", "AT+CFGMODE=0", "AT+CFGMODE=1"}
        << QByteArray("AT+IPADDR?") << QByteArray("ERROR:4\r");
    QTest::newRow("unlock outside configuration mode")
        << "pe20"
        << "TX1" << none << QByteArray("AT+NETCFG=1") << QByteArray("ERROR:3\r");
    // These two rows expect the same code without configuration mode: a parameter absent from this
    // variant is refused before the mode check would apply.
    QTest::newRow("parameter of the other variant")
        << "pe20"
        << "TX1" << none << QByteArray("AT+GPS?") << QByteArray("ERROR:7\r");
    QTest::newRow("test page on a missing transmitter")
        << "pe20"
        << "TX1" << none << QByteArray("AT+TEST=2") << QByteArray("ERROR:7\r");
    // Indexed parameters refuse an index outside their range and a missing index. A plain
    // parameter refuses any index. All of these give the same code.
    QTest::newRow("index above the range")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+MSG?9") << QByteArray("ERROR:5\r");
    QTest::newRow("index below the range")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+CHEN?0") << QByteArray("ERROR:5\r");
    QTest::newRow("indexed read without index")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+MSG?") << QByteArray("ERROR:5\r");
    QTest::newRow("indexed write without index")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+MSG=CA1234567 1") << QByteArray("ERROR:5\r");
    QTest::newRow("index on a plain parameter")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+PWR?1") << QByteArray("ERROR:5\r");
    QTest::newRow("read-only") << "pe20"
                               << "TX1" << cfg << QByteArray("AT+SN=12345678") << QByteArray("ERROR:6\r");
    QTest::newRow("power too high") << "pe20"
                                    << "TX1" << cfg << QByteArray("AT+PWR=251") << QByteArray("ERROR:2\r");
    QTest::newRow("frequency off the raster")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+FREQ=466076000") << QByteArray("ERROR:2\r");
    // The same CHBAUD write is refused on TX1 and acknowledged on TX2, so which values are
    // accepted depends on the variant.
    QTest::newRow("baud rate not fitted")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+CHBAUD=2400,512,512,512") << QByteArray("ERROR:2\r");
    QTest::newRow("baud rate fitted")
        << "pe20"
        << "TX2" << cfg << QByteArray("AT+CHBAUD=2400,512,512,512") << QByteArray("OK\r");
    QTest::newRow("list too short") << "pe20"
                                    << "TX1" << cfg << QByteArray("AT+CHNAMES=A,B,C")
                                    << QByteArray("ERROR:2\r");
    QTest::newRow("tone call with text")
        << "pe20"
        << "TX1" << cfg << QByteArray("AT+TONE=1,CA1234567 1 text") << QByteArray("ERROR:2\r");
    QTest::newRow("bad address") << "pe20"
                                 << "TX1" << net << QByteArray("AT+IPADDR=192.168.0.256")
                                 << QByteArray("ERROR:2\r");
    QTest::newRow("bad mode") << "pe20"
                              << "TX1" << none << QByteArray("AT+CFGMODE=2") << QByteArray("ERROR:2\r");
    QTest::newRow("unknown parameter") << "pe20"
                                       << "TX1" << cfg << QByteArray("AT+FOO?") << QByteArray("ERROR:1\r");
    // Names are case-sensitive, and a missing or extra prefix is treated like an unknown
    // parameter. Each such row expects the same code as AT+FOO?.
    QTest::newRow("lower case") << "pe20"
                                << "TX1" << cfg << QByteArray("at+pwr?") << QByteArray("ERROR:1\r");
    QTest::newRow("missing prefix") << "pe20"
                                    << "TX1" << cfg << QByteArray("+PWR?") << QByteArray("ERROR:1\r");
    QTest::newRow("prefix on the 4471")
        << "4471"
        << "30" << cfg4471 << QByteArray("AT+PWR?") << QByteArray("ERROR:1\r");
    QTest::newRow("pager command on the 4471")
        << "4471"
        << "30" << cfg4471 << QByteArray("+TEST=1") << QByteArray("ERROR:1\r");
    // The same read is refused on dfvn 30, with the code for a parameter this variant lacks, and
    // answered on dfvn 31.
    QTest::newRow("4471 parameter of firmware 31")
        << "4471"
        << "30" << cfg4471 << QByteArray("+STATINT?") << QByteArray("ERROR:7\r");
    QTest::newRow("4471 firmware 31")
        << "4471"
        << "31" << cfg4471 << QByteArray("+STATINT?") << QByteArray("+STATINT=900\r");
    QTest::newRow("4471 bad reset argument")
        << "4471"
        << "30" << cfg4471 << QByteArray("+CFG=2") << QByteArray("ERROR:2\r");
    QTest::newRow("4471 calibration range")
        << "4471"
        << "30" << cfg4471 << QByteArray("+CALPWR=1,4096") << QByteArray("ERROR:2\r");
}

// The working parameters are copied after the preparation, so any change the tested command makes
// can be detected.
void TestDevsimProtocol::errors() {
    QFETCH(QString, family);
    QFETCH(QString, variant);
    QFETCH(QList<QByteArray>, before);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, expected);
    Device device(family, variant);
    device.run_ok(before);
    const ParameterStore working = device.state.working();
    QCOMPARE(device.ask(command), expected);
    // Only refused commands are checked this way. A refusal must leave the working parameters
    // exactly as they were, so validation has to finish before anything is written. Rows expecting
    // OK or a value skip the check.
    if (expected.startsWith("ERROR")) {
        QVERIFY(device.state.working() == working); // a refused command changes nothing
    }
}

// Each row's write and read are sent after entering configuration mode with the family's prefix,
// and only the read's answer is compared.
void TestDevsimProtocol::write_then_read_back_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QByteArray>("write");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("expected");
    // The fault of a device that stores another value than it was sent: NAME=VALUE, or none.
    QTest::addColumn<QString>("stores");
    QTest::newRow("plain") << "pe20"
                           << "TX1" << QByteArray("AT+PWR=125") << QByteArray("AT+PWR?")
                           << QByteArray("+PWR=125\r") << QString();
    QTest::newRow("indexed text with commas")
        << "pe20"
        << "TX1" << QByteArray("AT+MSG=3,CA1234567 1 Hello, world") << QByteArray("AT+MSG?3")
        << QByteArray("+MSG=3,CA1234567 1 Hello, world\r") << QString();
    // Writing index 3 must leave index 4 with its initial content, which this row spells out.
    QTest::newRow("other elements untouched")
        << "pe20"
        << "TX1" << QByteArray("AT+MSG=3,CA1234567 1 Hello") << QByteArray("AT+MSG?4")
        << QByteArray("+MSG=4,ca0012303 2 Alarm input 3\r") << QString();
    QTest::newRow("list") << "pe20"
                          << "TX1" << QByteArray("AT+CHNAMES=North,South,East,West")
                          << QByteArray("AT+CHNAMES?") << QByteArray("+CHNAMES=North,South,East,West\r")
                          << QString();
    // HWOPT is written but OPT is read. The fitted options reported on TX2 follow the value
    // written to the factory data.
    QTest::newRow("fitted options follow the factory data")
        << "pe20"
        << "TX2" << QByteArray("AT+HWOPT=1") << QByteArray("AT+OPT?") << QByteArray("+OPT=1\r") << QString();
    QTest::newRow("second transmitter")
        << "pe20"
        << "TX2" << QByteArray("AT+FREQ2=466100000") << QByteArray("AT+FREQ2?")
        << QByteArray("+FREQ2=466100000\r") << QString();
    QTest::newRow("4471 calibration point") << "4471"
                                            << "30" << QByteArray("+CALPWR=2,2100") << QByteArray("+CALPWR?2")
                                            << QByteArray("+CALPWR=2,2100\r") << QString();
    QTest::newRow("4471 negative trim") << "4471"
                                        << "31" << QByteArray("+CALFRQ=-300") << QByteArray("+CALFRQ?")
                                        << QByteArray("+CALFRQ=-300\r") << QString();
    // The engine is told to store "Valley" for NAME, and the write must still be acknowledged.
    // Only the read-back shows the difference.
    QTest::newRow("stores another value than sent")
        << "4471"
        << "30" << QByteArray("+NAME=Hilltop") << QByteArray("+NAME?") << QByteArray("+NAME=Valley\r")
        << "NAME=Valley";
    // For an indexed parameter, the substitute holds only the value. It lands at the index
    // written, so "CALPWR=9" turns the write of 3,3333 into a read-back of "3,9".
    QTest::newRow("stores another value at the index written")
        << "4471"
        << "30" << QByteArray("+CALPWR=3,3333") << QByteArray("+CALPWR?3") << QByteArray("+CALPWR=3,9\r")
        << "CALPWR=9";
    // A substitute for NAME must not affect any other parameter's write.
    QTest::newRow("other parameters store what they are sent")
        << "4471"
        << "30" << QByteArray("+PWR=600") << QByteArray("+PWR?") << QByteArray("+PWR=600\r") << "NAME=Valley";
}

void TestDevsimProtocol::write_then_read_back() {
    QFETCH(QString, family);
    QFETCH(QString, variant);
    QFETCH(QByteArray, write);
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, expected);
    QFETCH(QString, stores);
    Device device(family, variant);
    // The entry is split at the first '=': "CALPWR=9" gives the key CALPWR and the value 9. A
    // value could itself contain '='.
    if (!stores.isEmpty()) {
        device.engine.stores_instead.insert(stores.section(QLatin1Char('='), 0, 0),
                                            stores.section(QLatin1Char('='), 1));
    }
    device.run_ok({device.state.profile().prefix().toLatin1() + "+CFGMODE=1", write});
    QCOMPARE(device.ask(read), expected);
}

// A write is visible at once, and AT&W stores it. ATZ leaves configuration mode and brings back
// the stored value, discarding the later "Unsaved" write.
void TestDevsimProtocol::restart_brings_back_the_stored_configuration() {
    Device device(QStringLiteral("pe20"), QStringLiteral("TX1"));
    device.run_ok({"AT+CFGMODE=1", "AT+NAME=Stored", "AT&W", "AT+NAME=Unsaved"});
    QCOMPARE(device.ask("AT+NAME?"), QByteArray("+NAME=Unsaved\r"));
    device.run_ok({"ATZ"});
    QCOMPARE(device.ask("AT+NAME?"), QByteArray("ERROR:3\r")); // the restart left configuration mode
    device.run_ok({"AT+CFGMODE=1"});
    QCOMPARE(device.ask("AT+NAME?"), QByteArray("+NAME=Stored\r"));
}

void TestDevsimProtocol::factory_defaults_keep_factory_settings() {
    Device device(QStringLiteral("pe20"), QStringLiteral("TX2"));
    int stores = 0;
    // on_stored is called each time the engine stores the configuration. The counter shows that
    // AT&F counts as a store, not only AT&W.
    device.engine.on_stored = [&stores] {
        ++stores;
    };
    // NAME is user configuration, while MFGDATE and HWOPT are written as factory data.
    device.run_ok({"AT+CFGMODE=1", "AT+NAME=Site 7", "AT+MFGDATE=2025-01-02", "AT+HWOPT=5", "AT&W"});
    QCOMPARE(stores, 1);
    device.run_ok({"AT&F"});
    QCOMPARE(stores, 2);
    device.run_ok({"ATZ", "AT+CFGMODE=1"}); // the defaults were stored too
    // After the restart, NAME is back at its default, while MFGDATE and the options set through
    // HWOPT keep the values written before AT&F.
    QCOMPARE(device.ask("AT+NAME?"), QByteArray("+NAME=Quarlen PE-20\r"));
    QCOMPARE(device.ask("AT+MFGDATE?"), QByteArray("+MFGDATE=2025-01-02\r"));
    QCOMPARE(device.ask("AT+OPT?"), QByteArray("+OPT=5\r"));
}

void TestDevsimProtocol::user_configuration_reset_keeps_calibration() {
    // +SAVE and +CFG=1 are both expected to call on_stored, giving the count of 2.
    Device device(QStringLiteral("4471"), QStringLiteral("31"));
    int stores = 0;
    device.engine.on_stored = [&stores] {
        ++stores;
    };
    device.run_ok(
        {"+CFGMODE=1", "+PWR=800", "+STATINT=60", "+CALPWR=3,3100", "+CALFRQ=250", "+CALTMP=480", "+SAVE"});
    device.run_ok({"+CFG=1"});
    QCOMPARE(stores, 2);
    // Each round checks the same values, first straight after +CFG=1 and then after +RST and
    // re-entering configuration mode, so they must also have been stored. PWR and STATINT return
    // to their defaults. CALPWR index 3, CALFRQ and CALTMP keep their writes. CALPWR index 1 was
    // never written and shows its default.
    for (int round = 0; round < 2; ++round) { // before and after a restart
        QCOMPARE(device.ask("+PWR?"), QByteArray("+PWR=500\r"));
        QCOMPARE(device.ask("+STATINT?"), QByteArray("+STATINT=900\r"));
        QCOMPARE(device.ask("+CALPWR?3"), QByteArray("+CALPWR=3,3100\r"));
        QCOMPARE(device.ask("+CALPWR?1"), QByteArray("+CALPWR=1,1010\r"));
        QCOMPARE(device.ask("+CALFRQ?"), QByteArray("+CALFRQ=250\r"));
        QCOMPARE(device.ask("+CALTMP?"), QByteArray("+CALTMP=480\r"));
        device.run_ok({"+RST", "+CFGMODE=1"});
    }
}

void TestDevsimProtocol::page_counter_survives_restart() {
    // The test pages are sent without configuration mode and must be acknowledged on TX2, which
    // has the second transmitter for AT+TEST=2. The count of 2 must survive ATZ, and AT+CLRCNT
    // sets it back to 0.
    Device device(QStringLiteral("pe20"), QStringLiteral("TX2"));
    device.run_ok({"AT+TEST=1", "AT+TEST=2", "ATZ", "AT+CFGMODE=1"});
    QCOMPARE(device.ask("AT+PGCOUNT?"), QByteArray("+PGCOUNT=2\r"));
    device.run_ok({"AT+CLRCNT"});
    QCOMPARE(device.ask("AT+PGCOUNT?"), QByteArray("+PGCOUNT=0\r"));
}

void TestDevsimProtocol::saved_state_round_trip() {
    // stored_json serializes the stored configuration together with the family. The final
    // AT+PWR=10, sent after AT&W, is not part of it.
    Device first(QStringLiteral("pe20"), QStringLiteral("TX2"), QStringLiteral("11112222"));
    first.run_ok(
        {"AT+CFGMODE=1", "AT+PWR=99", "AT+CHEN=4,1", "AT+MSG=8,CA2000000 4 Last", "AT&W", "AT+PWR=10"});
    const QJsonObject json = first.state.stored_json();
    QCOMPARE(json.value(QStringLiteral("family")).toString(), QStringLiteral("pe20"));

    Device second(QStringLiteral("pe20"), QStringLiteral("TX2"), QStringLiteral("11112222"));
    // load_stored replaces the stored parameters. The read-backs below only see them after
    // configuration mode is entered.
    second.state.load_stored(json);
    QVERIFY(second.state.stored() == first.state.stored());
    second.run_ok({"AT+CFGMODE=1"});
    QCOMPARE(second.ask("AT+PWR?"), QByteArray("+PWR=99\r")); // the stored value, not the unsaved one
    QCOMPARE(second.ask("AT+CHEN?4"), QByteArray("+CHEN=4,1\r"));
    QCOMPARE(second.ask("AT+MSG?8"), QByteArray("+MSG=8,CA2000000 4 Last\r"));

    // A state saved by another serial number does not change what the device reports about itself.
    Device third(QStringLiteral("pe20"), QStringLiteral("TX2"), QStringLiteral("33334444"));
    // ATI must report the serial passed to the constructor, 33334444, not 11112222 from the loaded
    // state.
    third.state.load_stored(json);
    QCOMPARE(third.ask("ATI"), QByteArray("+ID=PE20D,14,33334444\r"));
}

void TestDevsimProtocol::saved_state_errors() {
    Device pager(QStringLiteral("pe20"), QStringLiteral("TX1"));
    // The state of another family is rejected with std::runtime_error.
    QJsonObject other_family = Device(QStringLiteral("4471"), QStringLiteral("30")).state.stored_json();
    QVERIFY_EXCEPTION_THROWN(pager.state.load_stored(other_family), std::runtime_error);

    QJsonObject bad_shape = pager.state.stored_json();
    // toObject returns a copy, so the edited parameters must be inserted back into bad_shape
    // before loading. MSG is an indexed parameter, and here its value is a string instead of an
    // array.
    QJsonObject parameters = bad_shape.value(QStringLiteral("parameters")).toObject();
    parameters.insert(QStringLiteral("MSG"), QStringLiteral("not an array"));
    bad_shape.insert(QStringLiteral("parameters"), parameters);
    QVERIFY_EXCEPTION_THROWN(pager.state.load_stored(bad_shape), std::runtime_error);

    // pe20 has no variant "31", and a serial of three digits is refused. Both checks happen in the
    // constructor.
    QVERIFY_EXCEPTION_THROWN(Device(QStringLiteral("pe20"), QStringLiteral("31")), std::invalid_argument);
    QVERIFY_EXCEPTION_THROWN(Device(QStringLiteral("pe20"), QStringLiteral("TX1"), QStringLiteral("123")),
                             std::invalid_argument);
}

// CommandFramer strips the terminator from each command. Line feeds and empty lines produce no
// command, and bytes after the last "\r" stay in pending() until more input arrives.
void TestDevsimProtocol::framing_data() {
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QByteArray>("pending");
    QTest::newRow("one") << QList<QByteArray>{"ATI\r"} << QList<QByteArray>{"ATI"} << QByteArray();
    QTest::newRow("split across chunks")
        << QList<QByteArray>{"AT+P", "WR?", "\r"} << QList<QByteArray>{"AT+PWR?"} << QByteArray();
    QTest::newRow("two in one chunk")
        << QList<QByteArray>{"AT\rATI\r"} << QList<QByteArray>{"AT", "ATI"} << QByteArray();
    QTest::newRow("line feeds and empty commands")
        << QList<QByteArray>{"\r\n", "ATI\r\n\r"} << QList<QByteArray>{"ATI"} << QByteArray();
    QTest::newRow("incomplete") << QList<QByteArray>{"AT\rAT+PW"} << QList<QByteArray>{"AT"}
                                << QByteArray("AT+PW");
}

void TestDevsimProtocol::framing() {
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QByteArray, pending);
    // A single framer is fed every chunk of the row in order, so a command may span several
    // chunks.
    CommandFramer framer;
    QList<QByteArray> got;
    for (const QByteArray& chunk : chunks) {
        got += framer.feed(chunk);
    }
    QCOMPARE(got, commands);
    QCOMPARE(framer.pending(), pending);
}

void TestDevsimProtocol::garbled_answers() {
    // garble must keep the length and the final "\r", and must leave neither "OK" nor "+ID="
    // behind. It is tested on a short acknowledgement and on an identification answer.
    for (const QByteArray& answer : {QByteArray("OK\r"), QByteArray("+ID=PE20,12,00123456\r")}) {
        const QByteArray garbage = SimSession::garble(answer);
        QCOMPARE(garbage.size(), answer.size());
        QVERIFY(garbage.endsWith('\r'));
        QVERIFY(!garbage.contains("OK"));
        QVERIFY(!garbage.contains("+ID="));
    }
}

QTEST_GUILESS_MAIN(TestDevsimProtocol)
#include "tst_devsim_protocol.moc"
