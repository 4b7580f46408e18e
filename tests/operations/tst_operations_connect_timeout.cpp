// A connection attempt that times out: the test moves into a network of its own in which one address range
// swallows every packet and a connect gives up after about 3 s, so the session meets a real connect
// time-out without anything leaving the machine. Skipped where no private network can be made.
#include "operations_rig.h"

#include "operations/module_functions_messages.h"
#include "support/private_network.h"

using namespace mirelo;
using namespace mirelo::test;
using Kind = RecordingInteraction::Kind;

namespace {

// Documentation addresses, routed to nowhere inside the private network only.
const QString NOWHERE_SUBNET = QStringLiteral("192.0.2.0/24");
const QString NOWHERE_DEVICE = QStringLiteral("192.0.2.1:8234");

} // namespace

class TestOperationsConnectTimeout : public QObject {
    Q_OBJECT
public:
    explicit TestOperationsConnectTimeout(std::optional<QString> unavailable)
        : unavailable_(std::move(unavailable)) {}

private Q_SLOTS:
    void connect_timeout_shows_01_and_ends_the_session();

private:
    std::optional<QString> unavailable_;
};

void TestOperationsConnectTimeout::connect_timeout_shows_01_and_ends_the_session() {
    if (unavailable_) {
        QSKIP(qPrintable(QStringLiteral("no private network: ") + *unavailable_));
    }
    OperationsRig rig;
    rig.use_device(DEVICE_4471);
    rig.use_tcp_server(NOWHERE_DEVICE);
    const std::shared_ptr<ModuleData> before = rig.functions->module();

    const ReadResult result = rig.functions->read_module_data();

    QVERIFY(!result.completed());
    QVERIFY(result.groups.empty());
    const QString help = QStringLiteral(
        "\n\nIs device IP address and port number correct?\nIs device connected and turned on?\n"
        "Do IP mode and protocol match (client/server and UDP/TCP)?");
    QCOMPARE(rig.user.alerts(), QStringList{QStringLiteral("[01] Error: Connection timed out") + help});
    QVERIFY(rig.functions->module() == before);
    QVERIFY(!rig.user.texts(Kind::ProgressText).contains(text_of(MF_EXECUTING)));
    QCOMPARE(rig.user.progress_boxes_alive(), 0);
    QVERIFY(!rig.functions->is_busy());
}

int main(int argc, char* argv[]) {
    // The namespace must be entered before any thread starts; the application comes after.
    std::optional<QString> unavailable = enter_private_network();
    if (!unavailable) {
        unavailable = route_to_nowhere(NOWHERE_SUBNET);
    }
    if (!unavailable) {
        unavailable = set_connect_retries(1);
    }
    QCoreApplication app(argc, argv);
    TestOperationsConnectTimeout test(unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_operations_connect_timeout.moc"
