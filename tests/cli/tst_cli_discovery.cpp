// The discovery commands of the headless front end end to end: the program and the simulated gateways as
// separate processes on a veth pair inside a network namespace of the test's own, so that every broadcast
// stays inside it. Skipped where no private network can be made.
#include "cli_process.h"
#include "support/simulator_process.h"

#include "app/text_format.h"
#include "korringui/packet_data.h"
#include "settings/settings_keys.h"
#include "support/private_network.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

using namespace mirelo;
using namespace mirelo::test;

namespace {

// Runs the headless front end as a child process against a simulator process that plays the
// gateways listed in a fixture, and checks its exit status, standard output and standard error.
// gateways_on builds the simulator's arguments and search builds the front end's, tied together
// through the port the simulator reports. Some tests also read the requests the simulator
// recorded, in the quoted byte form of the request classes. init skips every test with the same
// reason when main could not set up the namespace.
const QString LOCAL = QStringLiteral("10.77.0.1");

// Listening on port 0 lets the simulator pick a free port, which search then reads back through
// port() so the front end reaches this simulator only.
QStringList gateways_on(const QString& fixture) {
    return {QStringLiteral("--gateways"), fixture_path(QStringLiteral("gateways/") + fixture),
            QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")};
}

// Extra options go after the shared ones, and --port is always present, which nothing_answered
// relies on when it rewrites the value after it.
QStringList search(const SimulatorProcess& gateways, const QStringList& more = {}) {
    return QStringList{QStringLiteral("--local"),   LOCAL,
                       QStringLiteral("--port"),    QString::number(gateways.port()),
                       QStringLiteral("--timeout"), QStringLiteral("1")} +
           more;
}

} // namespace

class TestCliDiscovery : public QObject {
    Q_OBJECT
public:
    // An empty optional means the namespace and veth pair are ready; otherwise it holds the reason
    // they are not.
    explicit TestCliDiscovery(std::optional<QString> unavailable) : unavailable_(std::move(unavailable)) {}

private Q_SLOTS:
    void init();
    void discover_lists_every_gateway();
    void discover_json();
    void gateway_shows_network_settings_data();
    void gateway_shows_network_settings();
    void gateway_sends_the_stored_login();
    void nothing_answered_data();
    void nothing_answered();
    void gateway_with_an_invalid_reply();
    void local_address_not_on_this_machine();

private:
    std::optional<QString> unavailable_;
};

// init runs before each test function, so every test is skipped with the same reason rather than
// failing on a network it cannot reach.
void TestCliDiscovery::init() {
    if (unavailable_) {
        QSKIP(qPrintable(QStringLiteral("no private network: ") + *unavailable_));
    }
}

// Expects one tab-separated line per gateway (address, name, MAC), in exactly this order.
void TestCliDiscovery::discover_lists_every_gateway() {
    const SimulatorProcess gateways(gateways_on("five.json"));
    const CliResult result = run_cli(QStringList{"discover"} + search(gateways));
    QCOMPARE(result.status, 0);
    QCOMPARE(
        result.out.split('\n', Qt::SkipEmptyParts),
        (QStringList{"10.77.0.11\tGW-North\t00:1a:2b:3c:4d:01", "10.77.0.12\tGW-South\t00:1a:2b:3c:4d:02",
                     "10.77.0.13\tGW-East\t00:1a:2b:3c:4d:03", "10.77.0.14\tGW-West\t00:1a:2b:3c:4d:04",
                     "10.77.0.15\tGW-Fifth\t00:1a:2b:3c:4d:05"}));
}

void TestCliDiscovery::discover_json() {
    const SimulatorProcess gateways(gateways_on("faults.json"));
    const CliResult result = run_cli(QStringList{"discover", "--json"} + search(gateways));
    QCOMPARE(result.status, 0);
    // If the output is not a JSON array, array() is empty and the size check fails instead of the
    // element check reading past the end.
    const QJsonArray listed = QJsonDocument::fromJson(result.out.toUtf8()).array();
    QCOMPARE(listed.size(), 6); // "Twice" answers twice
    QCOMPARE(listed.at(1).toObject(),
             (QJsonObject{{"ip", "10.77.0.21"}, {"name", "Twice"}, {"mac", "02:00:00:00:00:01"}}));
}

void TestCliDiscovery::gateway_shows_network_settings_data() {
    QTest::addColumn<QStringList>("ip_option");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("requests");
    // Requests are quoted so they compare directly with the commands the simulator records.
    const QString discover = quoted(korringui::DiscoverRequest().to_bytes());
    const korringui::GatewayLogin gamut{"gamut", "gamut"};
    const QString read = quoted(korringui::ReadRequest("00:1a:2b:3c:4d:01", gamut).to_bytes());
    // The read reply has no address of the gateway's own: a discover request of the same run tells it.
    QTest::newRow("address from a discover of the same run")
        << QStringList() << "10.77.0.11" << QStringList{discover, read};
    // With --ip given, no discover request is expected: the read request alone is sent.
    QTest::newRow("address given") << QStringList{"--ip", "10.77.0.99"} << "10.77.0.99" << QStringList{read};
}

void TestCliDiscovery::gateway_shows_network_settings() {
    QFETCH(QStringList, ip_option);
    QFETCH(QString, ip);
    QFETCH(QStringList, requests);
    // The record is named "requests"; commands_when reads it back.
    const SimulatorProcess gateways("requests", gateways_on("five.json"));
    const CliResult text =
        run_cli(QStringList{"gateway", "00:1a:2b:3c:4d:01"} + ip_option + search(gateways));
    QCOMPARE(text.status, 0);
    QCOMPARE(text.out.split('\n', Qt::SkipEmptyParts),
             (QStringList{"IP Type: Static IP", "IP Mode: TCP Server", "MAC Address: 00:1a:2b:3c:4d:01",
                          "IP Address: " + ip, "Local Port: 8234", "Remote Server: pager.example",
                          "Remote Port: 1500", "Subnet Mask: 255.255.255.0", "Gateway IP: 10.77.0.1",
                          "DNS IP: 10.77.0.1"}));
    // Only the text run's requests are checked, before the JSON run adds its own to the same
    // record.
    QCOMPARE(gateways.commands_when(requests.size()), requests);
    const CliResult json =
        run_cli(QStringList{"gateway", "00:1a:2b:3c:4d:02", "--json"} + ip_option + search(gateways));
    QCOMPARE(json.status, 0);
    const QJsonObject object = QJsonDocument::fromJson(json.out.toUtf8()).object();
    QCOMPARE(object.value("IP Type").toString(), QStringLiteral("DHCP"));
    QCOMPARE(object.value("DNS IP").toString(), QStringLiteral("192.0.2.53"));
    QCOMPARE(object.value("IP Address").toString(), ip_option.isEmpty() ? QStringLiteral("10.77.0.12") : ip);
}

void TestCliDiscovery::gateway_sends_the_stored_login() {
    const SimulatorProcess gateways("requests", gateways_on("faults.json"));
    const QString settings = fresh_settings();
    // The gateway answers only its own login, which the test stores as the user would.
    const CliResult refused =
        run_cli(QStringList{"gateway", "02:00:00:00:00:05"} + search(gateways), settings);
    // Without a stored login, the refusal shows up as status 1 and the same message as a gateway
    // that never answered.
    QCOMPARE(refused.status, 1);
    QVERIFY2(refused.err.contains("No gateway answered"), qPrintable(refused.err));
    {
        QSettings store(settings, QSettings::IniFormat);
        store.setValue(DISCOVERY_USERNAME_KEY, "own");
        store.setValue(DISCOVERY_PASSWORD_KEY, "pw");
    }
    const CliResult answered =
        run_cli(QStringList{"gateway", "02:00:00:00:00:05"} + search(gateways), settings);
    QCOMPARE(answered.status, 0);
    QVERIFY(answered.out.contains("MAC Address: 02:00:00:00:00:05"));
    // Each run also asks every gateway for its address.
    const QString discover = quoted(korringui::DiscoverRequest().to_bytes());
    // Four requests: each of the two runs sends one discover and one read. Once the discovers are
    // removed, the reads stay in run order: the first carries only the gamut login, the second the
    // stored one as well.
    QStringList requests = gateways.commands_when(4);
    QCOMPARE(requests.count(discover), 2);
    requests.removeAll(discover);
    QCOMPARE(requests.size(), 2);
    const korringui::GatewayLogin gamut{"gamut", "gamut"};
    QCOMPARE(requests.at(0), quoted(korringui::ReadRequest("02:00:00:00:00:05", gamut).to_bytes()));
    QCOMPARE(requests.at(1),
             quoted(korringui::ReadRequest("02:00:00:00:00:05", gamut, "own", "pw").to_bytes()));
}

void TestCliDiscovery::nothing_answered_data() {
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<bool>("other_port");
    // The port is moved one past the simulator's, so nothing listens there. The other row reaches
    // the simulator, but its MAC is not among the five gateways.
    QTest::newRow("discover on another port") << QStringList{"discover"} << true;
    QTest::newRow("gateway of an unknown MAC") << QStringList{"gateway", "00:1a:2b:3c:4d:99"} << false;
}

void TestCliDiscovery::nothing_answered() {
    QFETCH(QStringList, command);
    QFETCH(bool, other_port);
    const SimulatorProcess gateways(gateways_on("five.json"));
    QStringList arguments = command + search(gateways);
    if (other_port) {
        // indexOf finds the option and +1 is its value, which search always supplies.
        arguments[arguments.indexOf("--port") + 1] = QString::number(gateways.port() + 1);
    }
    const CliResult result = run_cli(arguments);
    QCOMPARE(result.status, 1);
    // A failure writes nothing to standard output, so scripts reading it get no partial list.
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains("No gateway answered"), qPrintable(result.err));
}

void TestCliDiscovery::gateway_with_an_invalid_reply() {
    const SimulatorProcess gateways(gateways_on("faults.json"));
    const QString settings = fresh_settings();
    {
        QSettings store(settings, QSettings::IniFormat);
        store.setValue(DISCOVERY_USERNAME_KEY, "admin");
        store.setValue(DISCOVERY_PASSWORD_KEY, "s3cr");
    }
    const CliResult result = run_cli(QStringList{"gateway", "02:00:00:00:00:03"} + search(gateways), settings);
    QCOMPARE(result.status, 1);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains("The gateway's reply is not valid"), qPrintable(result.err));
}

void TestCliDiscovery::local_address_not_on_this_machine() {
    const CliResult result = run_cli({"discover", "--local", "10.99.0.1", "--timeout", "1"});
    QCOMPARE(result.status, 1);
    QVERIFY2(result.err.contains("It must be on the same interface as the device(s) to discover."),
             qPrintable(result.err));
}

// enter_private_network and add_veth_pair each return a reason on failure. The veth pair is only
// tried once the namespace is entered, and any reason is handed to the test object so that init
// skips every test.
int main(int argc, char* argv[]) {
    // The namespace must be entered before any thread starts; the application comes after.
    std::optional<QString> unavailable = enter_private_network();
    if (!unavailable) {
        unavailable = add_veth_pair("mir0", LOCAL + "/24", "mir1", "10.77.0.2/24");
    }
    QCoreApplication app(argc, argv);
    TestCliDiscovery test(unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cli_discovery.moc"
