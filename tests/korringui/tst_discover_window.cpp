// The Discover window end to end: real clicks and keys on the window, the simulated gateways as separate
// processes, all on a veth pair inside a network namespace of the test's own, so that every broadcast
// stays inside it. Skipped where no private network can be made.
#include "support/modal_widget.h"
#include "support/private_network.h"
#include "support/simulator_process.h"
#include "support/test_support.h"

#include "app/text_format.h"
#include "korringui/gateway_login.h"
#include "korringui/mainwindow.h"
#include "korringui/messages.h"
#include "korringui/packet_data.h"
#include "korringui/widgets.h"
#include "settings/settings.h"

#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace mirelo;
using namespace mirelo::korringui;
using namespace mirelo::test;

namespace {

// Drives the Discover window through QTest mouse and key events against gateway simulator
// processes, and checks what the window shows at each step. DiscoverScreen looks up the window's
// named panels once. It gives each test typing, clicking, table rows, Device Data texts and the
// enable state of the controls. Windows made by open_window are recorded so cleanup can delete
// whichever still exist, and init builds a fresh Settings on a new scratch file for every test.
// main sets up the network before QApplication exists and passes any failure reason on, and init
// then skips each test with it. ANSWER_MSECS bounds every wait for a gateway answer.
constexpr int ANSWER_MSECS = 10000;
// Long enough for late answers to have been delivered (the link hands over after 0.2 s of quiet).
constexpr int SETTLE_MSECS = 800;
// Address that main gives the test side of the veth pair (LOCAL + "/24"). Tests discover from it,
// and the window's address list must offer it.
const QString LOCAL = QStringLiteral("10.77.0.1");
// Device Data texts when nothing has been read. verify_idle compares fields() to this list, so the
// ten entries follow the order of DeviceData::fields(). The accessibility test also expects each
// field to be named by its entry here.
const QStringList LABELS = {"IP Type",       "IP Mode",     "MAC Address", "IP Address", "Local Port",
                            "Remote Server", "Remote Port", "Subnet Mask", "Gateway IP", "DNS IP"};

// Simulator arguments: the gateway fixture to serve, and a listen address with port 0, which
// leaves the choice of port to the system. Tests read that port back through
// SimulatorProcess::port() and type it as the discovery port.
QStringList gateways_on(const QString& fixture) {
    return {QStringLiteral("--gateways"), fixture_path(QStringLiteral("gateways/") + fixture),
            QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")};
}

// Returns a new path on each call (discover-1.ini, discover-2.ini, and so on), so each test's
// Settings starts from a file of its own. The static counter lasts for the whole run.
QString settings_file() {
    static int count = 0;
    return scratch_dir() + QStringLiteral("/discover-%1.ini").arg(++count);
}

// One window as the user sees it.
class DiscoverScreen {
public:
    // Looks up the five panels by object name. findChild returns null for a name the window lacks,
    // and every helper below uses these pointers unchecked, so all five must exist.
    explicit DiscoverScreen(Window* window) : window(window) {
        local = window->findChild<HostLineEdit*>("local_host");
        port = window->findChild<HostLineEdit*>("remote_host");
        buttons = window->findChild<ConnectButtons*>("connect_buttons");
        table = window->findChild<DiscoveryTable*>("discovered_devices");
        data = window->findChild<DeviceData*>("device_data");
    }

    // Replaces the combo box's editable text the way a user would: select all, Delete, then one
    // key event per character. The window sees typing rather than a set text.
    void type_local(const QString& text) const {
        QLineEdit* edit = local->ip_box()->lineEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // Same clear-and-type sequence on the port edit. An empty text leaves the field empty, which
    // the "empty discovery port" row relies on.
    void type_port(const QString& text) const {
        port->port_edit()->selectAll();
        QTest::keyClick(port->port_edit(), Qt::Key_Delete);
        QTest::keyClicks(port->port_edit(), text);
    }
    // Fills both inputs, then clicks Discover. The click is handled before mouseClick returns, so
    // callers check the new state at once but wait with QTRY for rows.
    void discover_from(const QString& address, quint16 discovery_port) const {
        type_local(address);
        type_port(QString::number(discovery_port));
        QTest::mouseClick(buttons->connect_button(), Qt::LeftButton);
    }
    // Restart is the connect panel's disconnect button.
    void restart() const { QTest::mouseClick(buttons->disconnect_button(), Qt::LeftButton); }
    void select_row(int row) const {
        // Rows beyond the first few are reached by scrolling, as the user would.
        table->scrollTo(table->model()->index(row, 1));
        // visualRect is in viewport coordinates, which is why the click goes to the viewport and
        // not to the table itself.
        const QRect cell = table->visualRect(table->model()->index(row, 1));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }

    // "ip name mac" of every filled row.
    QStringList rows() const {
        QStringList result;
        // Rows with no item in column 0 are skipped, so the four blank rows the table starts with
        // count as none. A filled row is taken to have items in columns 1 and 2 as well.
        for (int row = 0; row < table->rowCount(); ++row) {
            if (const QTableWidgetItem* ip = table->item(row, 0)) {
                result << ip->text() + ' ' + table->item(row, 1)->text() + ' ' + table->item(row, 2)->text();
            }
        }
        return result;
    }
    QStringList fields() const {
        QStringList texts;
        // One text per DeviceData field, in its order. At idle this equals LABELS; after a read it
        // holds the reply values.
        for (const QLineEdit* field : data->fields()) {
            texts << field->text();
        }
        return texts;
    }
    // The message shown in the window's status bar; empty when none is shown.
    QString status() const { return window->statusBar()->currentMessage(); }
    bool inputs_enabled() const { return local->ip_box()->isEnabled() && port->port_edit()->isEnabled(); }
    // Not the negation of inputs_enabled: both inputs must be off. A state with one input on fails
    // both checks.
    bool inputs_disabled() const { return !local->ip_box()->isEnabled() && !port->port_edit()->isEnabled(); }
    bool discover_enabled() const { return buttons->connect_button()->isEnabled(); }
    bool restart_enabled() const { return buttons->disconnect_button()->isEnabled(); }

    // QPointer, so a test can see the window become null once it is closed and deleted. The panel
    // pointers below have no such guard.
    QPointer<Window> window;
    HostLineEdit* local;
    HostLineEdit* port;
    ConnectButtons* buttons;
    DiscoveryTable* table;
    DeviceData* data;
};

// Answers the next modal box with its first button and keeps its text.
QString* catch_warning() {
    // The caller owns the returned string (the link failure test wraps it in unique_ptr). Title
    // and text are joined with "|" to match patterns such as "Warning|Error: ...". A modal that is
    // not a QMessageBox is closed without recording anything, leaving the string empty.
    auto* text = new QString;
    when_modal([text](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            *text = box->windowTitle() + QStringLiteral("|") + box->text();
        }
        close_modal(modal);
    });
    return text;
}

} // namespace

// Each test runs against fresh Settings and the windows it opens. unavailable_ holds the reason
// the private network could not be made, or nothing when it was; init checks it before every test.
class TestDiscoverWindow : public QObject {
    Q_OBJECT
public:
    explicit TestDiscoverWindow(std::optional<QString> unavailable) : unavailable_(std::move(unavailable)) {}

private Q_SLOTS:
    void init();
    void cleanup();

    // For each slot ending in _data, QtTest calls it first and runs the test of the same name once
    // per row it adds.
    void window_texts_and_idle_state();
    void every_gateway_is_listed_data();
    void every_gateway_is_listed();
    void restart_inside_the_connect_step_waits_for_the_link();
    void two_responses_in_one_block();
    void gateway_answering_twice_is_listed_twice();
    void selecting_a_row_shows_its_settings();
    void new_selection_clears_at_once_and_reports_no_answer();
    void invalid_reply_empties_the_eight_fields_data();
    void invalid_reply_empties_the_eight_fields();
    void late_discover_response_is_an_invalid_reply();
    void changed_login_reaches_the_gateway();
    void link_failures_warn_and_return_to_idle_data();
    void link_failures_warn_and_return_to_idle();
    void restart_while_reading();
    void two_windows_at_once();
    void controls_are_named_for_screen_readers();
    void table_takes_arrows_and_enter();

private:
    // Opens a Discover window on the shared settings with no parent, and records it so cleanup
    // deletes it. A window made any other way must be appended to windows_ by hand, as
    // window_texts_and_idle_state does.
    Window* open_window() {
        Window* window = open_discover_window(*settings_, nullptr);
        windows_ << window;
        return window;
    }
    // The complete idle picture: state Idle, Discover on, Restart off, inputs on, no filled row,
    // and every field showing its label. A failed check here is recorded but returns only from
    // this helper.
    void verify_idle(const DiscoverScreen& screen) {
        QCOMPARE(screen.window->state(), Window::State::Idle);
        QVERIFY(screen.discover_enabled());
        QVERIFY(!screen.restart_enabled());
        QVERIFY(screen.inputs_enabled());
        QCOMPARE(screen.rows(), QStringList());
        QCOMPARE(screen.fields(), LABELS);
    }

    std::optional<QString> unavailable_;
    std::unique_ptr<Settings> settings_;
    // QPointer entries turn null when a window is deleted elsewhere, as after close() in
    // two_windows_at_once. cleanup's delete then receives null, which does nothing.
    QList<QPointer<Window>> windows_;
};

void TestDiscoverWindow::init() {
    if (unavailable_) {
        // QSKIP leaves init at once, so no Settings is made and the test body does not run.
        QSKIP(qPrintable(QStringLiteral("no private network: ") + *unavailable_));
    }
    // A new file for each test, so a login stored by one test through store_gateway_login is not
    // read by the next.
    settings_ =
        std::make_unique<Settings>(nullptr, InitialSettings{}, false, SettingsStore::file(settings_file()));
}

// The windows are deleted before the Settings they were given is reset.
void TestDiscoverWindow::cleanup() {
    for (const QPointer<Window>& window : windows_) {
        delete window.data();
    }
    windows_.clear();
    settings_.reset();
}

void TestDiscoverWindow::window_texts_and_idle_state() {
    // A main Window is built directly as well, only to check its title, and is added to windows_
    // so cleanup deletes it.
    auto* own = new Window(*settings_);
    windows_ << own;
    QCOMPARE(own->windowTitle(), QStringLiteral("Korrin Test Tool (1.0.2)"));
    const DiscoverScreen screen(open_window());
    QCOMPARE(screen.window->windowTitle(), QStringLiteral("Quarlen Configuration Tool: Discover"));
    QCOMPARE(screen.window->minimumSize(), QSize(700, 360));
    QVERIFY(screen.window->isVisible());
    QCOMPARE(screen.local->title(), QStringLiteral("Local IP Address"));
    QCOMPARE(screen.port->title(), QStringLiteral("Discovery Port"));
    QCOMPARE(screen.buttons->title(), QStringLiteral("Connect to Remote Device"));
    QCOMPARE(screen.data->title(), QStringLiteral("Device Data"));
    QCOMPARE(screen.local->ip_box()->toolTip(), QString::fromLatin1(IP_TIP));
    QCOMPARE(screen.port->port_edit()->toolTip(), QString::fromLatin1(PORT_TIP));
    QCOMPARE(screen.port->port_edit()->text(), QStringLiteral("1500"));
    QVERIFY(screen.port->ip_box()->isHidden());
    QVERIFY(screen.local->port_edit()->isHidden());
    QCOMPARE(screen.port->get_host(), std::optional<QString>("192.168.1.11:1500"));
    // This namespace's addresses, loopback included.
    QStringList offered;
    for (int i = 0; i < screen.local->ip_box()->count(); ++i) {
        offered << screen.local->ip_box()->itemText(i);
    }
    QVERIFY2(offered.contains("127.0.0.1") && offered.contains(LOCAL), qPrintable(offered.join(' ')));
    QCOMPARE(screen.table->horizontalHeaderItem(0)->text(), QStringLiteral("Device IP"));
    QCOMPARE(screen.table->horizontalHeaderItem(1)->text(), QStringLiteral("Device Name"));
    QCOMPARE(screen.table->horizontalHeaderItem(2)->text(), QStringLiteral("MAC Address"));
    // Before any discovery the table already has four rows, all empty.
    QCOMPARE(screen.table->rowCount(), 4);
    QCOMPARE(screen.data->fields().at(0)->toolTip(),
             QStringLiteral("Device either has a static IP address or uses DHCP to get an IP address"));
    // Index 9 is the last of the ten fields.
    QVERIFY(screen.data->fields().at(9)->isReadOnly());
    verify_idle(screen);
}

void TestDiscoverWindow::every_gateway_is_listed_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("expected");
    // Each expected list is in the order the rows must appear, written as "ip name mac" to match
    // DiscoverScreen::rows.
    QTest::newRow("five gateways") << "five.json"
                                   << QStringList{"10.77.0.11 GW-North 00:1a:2b:3c:4d:01",
                                                  "10.77.0.12 GW-South 00:1a:2b:3c:4d:02",
                                                  "10.77.0.13 GW-East 00:1a:2b:3c:4d:03",
                                                  "10.77.0.14 GW-West 00:1a:2b:3c:4d:04",
                                                  "10.77.0.15 GW-Fifth 00:1a:2b:3c:4d:05"};
    QTest::newRow("seven gateways") << "seven.json" << QStringList{"10.77.0.51 GW-1 00:1a:2b:3c:5d:01",
                                                                   "10.77.0.52 GW-2 00:1a:2b:3c:5d:02",
                                                                   "10.77.0.53 GW-3 00:1a:2b:3c:5d:03",
                                                                   "10.77.0.54 GW-4 00:1a:2b:3c:5d:04",
                                                                   "10.77.0.55 GW-5 00:1a:2b:3c:5d:05",
                                                                   "10.77.0.56 GW-6 00:1a:2b:3c:5d:06",
                                                                   "10.77.0.57 GW-7 00:1a:2b:3c:5d:07"};
    // Anything else on the discovery port, between the answers, hides none of them.
    QTest::newRow("stray datagram between the answers")
        << "stray.json"
        << QStringList{"10.77.0.61 Before 02:00:00:00:0d:01", "10.77.0.62 After-1 02:00:00:00:0d:02",
                       "10.77.0.63 After-2 02:00:00:00:0d:03"};
}

void TestDiscoverWindow::every_gateway_is_listed() {
    QFETCH(QString, fixture);
    QFETCH(QStringList, expected);
    // Built with "requests". The tests that later read commands() from a simulator all construct
    // it this way.
    const SimulatorProcess gateways("requests", gateways_on(fixture));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());

    // Checked right after the click: the window is already Discovering before any answer arrives.
    QCOMPARE(screen.window->state(), Window::State::Discovering);
    QVERIFY(!screen.discover_enabled());
    QVERIFY(screen.restart_enabled());
    QVERIFY(screen.inputs_disabled());
    // Waits for the count first, then for SETTLE_MSECS, so any extra late answer would show up in
    // the exact comparison below.
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), expected.size(), ANSWER_MSECS);
    QTest::qWait(SETTLE_MSECS);
    QCOMPARE(screen.rows(), expected);
    // The table keeps at least four rows: five answers give 5 rows, seven give 7, and three give
    // 4.
    QCOMPARE(screen.table->rowCount(), std::max(4, int(expected.size())));
    // Exactly one command reached the simulator, so one Discover click sends one request however
    // many gateways answer.
    QCOMPARE(gateways.commands(), QStringList{quoted(QByteArray::fromHex("ff010102"))});

    // The last one can be reached like the first.
    screen.select_row(int(expected.size()) - 1);
    // section(' ', 2) takes the MAC from "ip name mac", e.g. 00:1a:2b:3c:4d:05 for five gateways.
    // section(' ', 0, 0) below takes the IP.
    const QString last_mac = expected.last().section(' ', 2);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(2), last_mac, ANSWER_MSECS);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);
    QCOMPARE(screen.fields().at(3), expected.last().section(' ', 0, 0));

    // Restart leaves the table as it started: four empty rows.
    screen.restart();
    verify_idle(screen);
    QCOMPARE(screen.table->rowCount(), 4);
}

// A Restart clicked while the connect step still runs (its event processing delivers the click) is
// refused: the link that is being opened stays the window's one link, and Restart works once it is open.
void TestDiscoverWindow::restart_inside_the_connect_step_waits_for_the_link() {
    const SimulatorProcess gateways("requests", gateways_on("five.json"));
    const DiscoverScreen screen(open_window());
    screen.type_local(LOCAL);
    screen.type_port(QString::number(gateways.port()));
    bool clicked_inside = false;
    bool restart_was_enabled = true;
    // A zero-delay timer fires at the first event processing, which happens inside the Discover
    // click's connect step. The lambda records the window's state there and clicks Restart while
    // Restart is still disabled.
    QTimer::singleShot(0, screen.window, [&] {
        // Not yet discovering: the link is still being opened.
        clicked_inside = screen.window->state() != Window::State::Discovering && !screen.discover_enabled();
        restart_was_enabled = screen.restart_enabled();
        QTest::mouseClick(screen.buttons->disconnect_button(), Qt::LeftButton);
    });

    QTest::mouseClick(screen.buttons->connect_button(), Qt::LeftButton);

    QVERIFY(clicked_inside);
    QVERIFY(!restart_was_enabled);
    // The refused click left the opening link alone, so it finished and the window reached
    // Discovering.
    QCOMPARE(screen.window->state(), Window::State::Discovering);
    QVERIFY(!screen.discover_enabled());
    QVERIFY(screen.restart_enabled());
    QVERIFY(screen.inputs_disabled());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 5, ANSWER_MSECS);

    // Discover is off, so no second link can be opened over the first.
    QTest::mouseClick(screen.buttons->connect_button(), Qt::LeftButton);
    QCOMPARE(screen.window->state(), Window::State::Discovering);
    screen.restart();
    verify_idle(screen);
    // After Restart, a new Discover opens a fresh link. The simulator then holds two commands, one
    // for each Discover.
    QTest::mouseClick(screen.buttons->connect_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 5, ANSWER_MSECS);
    QCOMPARE(gateways.commands_when(2).size(), 2);
}

void TestDiscoverWindow::two_responses_in_one_block() {
    const SimulatorProcess gateways(gateways_on("one_block.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    // Both answers of the single block must become rows, in order.
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 2, ANSWER_MSECS);
    QTest::qWait(SETTLE_MSECS);
    QCOMPARE(screen.rows(),
             (QStringList{"10.77.0.31 Block-A 02:00:00:00:0b:01", "10.77.0.32 Block-B 02:00:00:00:0b:02"}));
}

void TestDiscoverWindow::gateway_answering_twice_is_listed_twice() {
    const SimulatorProcess gateways(gateways_on("faults.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 6, ANSWER_MSECS);
    QCOMPARE(screen.rows().mid(0, 3),
             (QStringList{"10.77.0.21 Twice 02:00:00:00:00:01", "10.77.0.21 Twice 02:00:00:00:00:01",
                          "10.77.0.22 Short 02:00:00:00:00:02"}));
}

void TestDiscoverWindow::selecting_a_row_shows_its_settings() {
    const SimulatorProcess gateways("requests", gateways_on("five.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 5, ANSWER_MSECS);

    screen.select_row(1);

    // Selecting switches the window to Reading at once, before any reply.
    QCOMPARE(screen.window->state(), Window::State::Reading);
    QVERIFY(!screen.discover_enabled());
    QVERIFY(screen.restart_enabled());
    QVERIFY(screen.inputs_disabled());
    const QStringList expected{"DHCP",      "TCP Client", "00:1a:2b:3c:4d:02", "10.77.0.12",  "4001",
                               "10.77.0.1", "6000",       "255.255.0.0",       "10.77.0.254", "192.0.2.53"};
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields(), expected, ANSWER_MSECS);
    // The second command is the read request for the selected MAC with gamut/gamut. No login was
    // stored in these settings, so that is the login the window sends.
    const QStringList requests = gateways.commands_when(2);
    QCOMPARE(requests.value(1),
             quoted(ReadRequest("00:1a:2b:3c:4d:02", GatewayLogin{"gamut", "gamut"}).to_bytes()));
    // Another row while Reading: another request, still Reading.
    screen.select_row(0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(2), QStringLiteral("00:1a:2b:3c:4d:01"), ANSWER_MSECS);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);
    QCOMPARE(screen.window->state(), Window::State::Reading);
}

// With a login the selected gateway does not take, nothing answers: the fields of the gateway selected
// before go at once, and the status bar says that no valid answer came in time.
void TestDiscoverWindow::new_selection_clears_at_once_and_reports_no_answer() {
    // Stored in the settings before the window is opened.
    store_gateway_login(*settings_, GatewayLogin{"admin", "s3cr"});
    const SimulatorProcess gateways(gateways_on("faults.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 6, ANSWER_MSECS);
    screen.select_row(0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);
    QCOMPARE(screen.status(), QString());

    // "Sum" (row 5) wants its own login.
    screen.select_row(5);

    // Checked without waiting: the previous gateway's values are gone as soon as the click is
    // handled.
    QCOMPARE(screen.fields(), LABELS);
    QTRY_COMPARE_WITH_TIMEOUT(
        screen.status(),
        QStringLiteral("No valid answer from gateway 02:00:00:00:00:05 within 2 s: check the login"),
        ANSWER_MSECS);
    // Still only labels after the report, so nothing arrived late.
    QCOMPARE(screen.fields(), LABELS);
    QCOMPARE(screen.window->state(), Window::State::Reading);

    // An answer clears the report.
    screen.select_row(2);
    QCOMPARE(screen.status(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(2), QStringLiteral("02:00:00:00:00:02"), ANSWER_MSECS);
    screen.select_row(0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);
    // Waits past the 2 s named in the report, so a leftover timeout from row 5 would have set the
    // message again by now.
    QTest::qWait(2500);
    QCOMPARE(screen.status(), QString());
}

void TestDiscoverWindow::invalid_reply_empties_the_eight_fields_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    // Rows 2 and 3 of the faults fixture, with the IP and MAC that stay visible after their
    // invalid replies.
    QTest::newRow("wrong length") << 2 << "10.77.0.22"
                                  << "02:00:00:00:00:02";
    QTest::newRow("bad data bits") << 3 << "10.77.0.23"
                                   << "02:00:00:00:00:03";
}

void TestDiscoverWindow::invalid_reply_empties_the_eight_fields() {
    QFETCH(int, row);
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    store_gateway_login(*settings_, GatewayLogin{"admin", "s3cr"});
    const SimulatorProcess gateways(gateways_on("faults.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 6, ANSWER_MSECS);
    // A valid reply first, so that emptying is seen.
    screen.select_row(0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);

    screen.select_row(row);

    // Only the MAC and IP stay, taken from the selected row; the other eight fields are emptied.
    const QStringList expected{"", "", mac, ip, "", "", "", "", "", ""};
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields(), expected, ANSWER_MSECS);
}

void TestDiscoverWindow::late_discover_response_is_an_invalid_reply() {
    // "Late" answers the discover request 2.5 s after "Early", when a row is selected and its reply shown.
    const SimulatorProcess gateways(gateways_on("late.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 1, ANSWER_MSECS);
    screen.select_row(0);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);

    // Not listed: taken as a read reply, which is invalid and empties the eight reply fields.
    const QStringList emptied{"", "", "02:00:00:00:0c:01", "10.77.0.41", "", "", "", "", "", ""};
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields(), emptied, ANSWER_MSECS);
    // The late answer added no row.
    QCOMPARE(screen.rows(), QStringList{"10.77.0.41 Early 02:00:00:00:0c:01"});
}

void TestDiscoverWindow::changed_login_reaches_the_gateway() {
    const SimulatorProcess gateways("requests", gateways_on("faults.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 6, ANSWER_MSECS);
    // The gateways want admin/s3cr; gamut gets no answer.
    screen.select_row(0);
    // With gamut/gamut nothing answers, so after SETTLE_MSECS field 0 still shows its label.
    QTest::qWait(SETTLE_MSECS);
    QCOMPARE(screen.fields().at(0), QStringLiteral("IP Type"));

    bool masked = false;
    // Handles the login dialog: exactly two line edits, the second of which must mask input. Both
    // are cleared, admin/s3cr is typed, and Return accepts. Any modal still visible afterwards is
    // closed, so the click below can return.
    when_modal([&masked](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        const QList<QLineEdit*> edits = modal->findChildren<QLineEdit*>();
        if (dialog && edits.size() == 2) {
            masked = edits.at(1)->echoMode() == QLineEdit::Password;
            for (QLineEdit* edit : edits) {
                edit->selectAll();
                QTest::keyClick(edit, Qt::Key_Delete);
            }
            QTest::keyClicks(edits.at(0), "admin");
            QTest::keyClicks(edits.at(1), "s3cr");
            QTest::keyClick(edits.at(1), Qt::Key_Return);
        }
        if (modal->isVisible()) {
            close_modal(modal);
        }
    });
    // The click blocks while the dialog runs. Once the handler answers it, the login has been
    // saved and can be loaded back.
    QTest::mouseClick(screen.window->findChild<QPushButton*>("login_button"), Qt::LeftButton);
    QVERIFY(masked);
    const GatewayLogin stored = load_gateway_login(*settings_);
    QCOMPARE(stored.username, QStringLiteral("admin"));
    QCOMPARE(stored.password, QStringLiteral("s3cr"));

    // Row 1 is the second listing of the gateway that answered twice, so its MAC is the same
    // 02:00:00:00:00:01 as row 0's. The last command must carry the new login.
    screen.select_row(1);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(0), QStringLiteral("Static IP"), ANSWER_MSECS);
    const QStringList requests = gateways.commands();
    QCOMPARE(requests.last(),
             quoted(ReadRequest("02:00:00:00:00:01", GatewayLogin{"admin", "s3cr"}).to_bytes()));
}

void TestDiscoverWindow::link_failures_warn_and_return_to_idle_data() {
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("warning");
    // Appended to the two rows that fail on the address. The empty port row expects its own text
    // without it.
    const QString other_help = QStringLiteral("\n\nIP address must be for this machine.\nIt must be on the "
                                              "same interface as the device(s) to discover.");
    QTest::newRow("address not on this machine")
        << "10.99.0.1"
        << "1500"
        << "Warning|Error: Cannot assign requested address" + other_help;
    // Not an address at all. The "*" is a wildcard, so any error text is accepted after the
    // prefix.
    QTest::newRow("no IP address found") << "no IP address found"
                                         << "1500"
                                         << "Warning|Error: *" + other_help;
    QTest::newRow("empty discovery port") << LOCAL << ""
                                          << "Warning|Error: no valid ip address or port number\n";
}

void TestDiscoverWindow::link_failures_warn_and_return_to_idle() {
    QFETCH(QString, local);
    QFETCH(QString, port);
    QFETCH(QString, warning);
    const DiscoverScreen screen(open_window());
    screen.type_local(local);
    screen.type_port(port);
    // Installed before the click, because the click shows the warning modally and returns only
    // once the handler has closed it.
    const std::unique_ptr<QString> seen(catch_warning());

    QTest::mouseClick(screen.buttons->connect_button(), Qt::LeftButton);

    // wildcardToRegularExpression builds a pattern for the whole string, so apart from "*" the
    // message must match the expected text exactly, line breaks included.
    QVERIFY2(
        QRegularExpression(QRegularExpression::wildcardToRegularExpression(warning)).match(*seen).hasMatch(),
        qPrintable(*seen));
    verify_idle(screen);
}

void TestDiscoverWindow::restart_while_reading() {
    const SimulatorProcess gateways(gateways_on("five.json"));
    const DiscoverScreen screen(open_window());
    screen.discover_from(LOCAL, gateways.port());
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 5, ANSWER_MSECS);
    screen.select_row(3);
    QTRY_COMPARE_WITH_TIMEOUT(screen.fields().at(2), QStringLiteral("00:1a:2b:3c:4d:04"), ANSWER_MSECS);

    screen.restart();

    verify_idle(screen);
    // The link is gone: nothing arrives any more, and Discover works again.
    QTest::qWait(SETTLE_MSECS);
    QCOMPARE(screen.fields(), LABELS);
    // The inputs still hold LOCAL and the simulator's port, so a Discover click alone starts
    // discovery again.
    QTest::mouseClick(screen.buttons->connect_button(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(screen.rows().size(), 5, ANSWER_MSECS);
}

void TestDiscoverWindow::two_windows_at_once() {
    // Two simulators on ports of their own, one for each window.
    const SimulatorProcess five(gateways_on("five.json"));
    const SimulatorProcess block(gateways_on("one_block.json"));
    const DiscoverScreen first(open_window());
    const DiscoverScreen second(open_window());
    first.discover_from(LOCAL, five.port());
    second.discover_from(LOCAL, block.port());
    QTRY_COMPARE_WITH_TIMEOUT(first.rows().size(), 5, ANSWER_MSECS);
    QTRY_COMPARE_WITH_TIMEOUT(second.rows().size(), 2, ANSWER_MSECS);
    QTest::qWait(SETTLE_MSECS);
    QCOMPARE(first.rows().first(), QStringLiteral("10.77.0.11 GW-North 00:1a:2b:3c:4d:01"));
    QCOMPARE(second.rows().first(), QStringLiteral("10.77.0.31 Block-A 02:00:00:00:0b:01"));

    // Closing one ends only its own link.
    QVERIFY(first.window->close());
    QTRY_VERIFY(first.window.isNull());
    second.select_row(1);
    QTRY_COMPARE_WITH_TIMEOUT(second.fields().at(2), QStringLiteral("02:00:00:00:0b:02"), ANSWER_MSECS);
    QTRY_COMPARE_WITH_TIMEOUT(second.fields().at(1), QStringLiteral("TCP Server"), ANSWER_MSECS);
    QCOMPARE(second.window->state(), Window::State::Reading);
}

void TestDiscoverWindow::controls_are_named_for_screen_readers() {
    const DiscoverScreen screen(open_window());
    // Waits until the window is shown on screen before its widgets' visibility and accessible
    // texts are queried.
    QVERIFY(QTest::qWaitForWindowExposed(screen.window));
    // Every control the keyboard reaches has a name (the inputs, the buttons, the table); an input is named
    // after its box, a Device Data field after its label, and the fields say what they hold.
    int named = 0;
    for (QWidget* widget : screen.window->findChildren<QWidget*>()) {
        // Only widgets that Tab can reach and that would be visible within the window are checked.
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isVisibleTo(screen.window)) {
            continue;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(face);
        QVERIFY2(!face->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
        ++named;
    }
    // For example, the two inputs, Discover, Restart and the table already make five.
    QVERIFY(named >= 5);
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    const auto description = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
    };
    // The box's text field takes the focus (on Linux a combo box itself is named by its current text).
    QCOMPARE(name(screen.local->ip_box()->lineEdit()), QStringLiteral("Local IP Address"));
    QCOMPARE(description(screen.local->ip_box()->lineEdit()), QString::fromLatin1(IP_TIP));
    QCOMPARE(name(screen.port->port_edit()), QStringLiteral("Discovery Port"));
    QCOMPARE(description(screen.port->port_edit()), QString::fromLatin1(PORT_TIP));
    for (int row = 0; row < LABELS.size(); ++row) {
        QLineEdit* field = screen.data->fields().at(row);
        QCOMPARE(name(field), LABELS.at(row));
        QVERIFY(!description(field).isEmpty());
        // Read-only: no Tab stop.
        QVERIFY(!(field->focusPolicy() & Qt::TabFocus));
    }
    QCOMPARE(name(screen.table), QString::fromLatin1(TABLE_ACCESSIBLE_NAME));
    // The table's description must mention every column header.
    for (const char* header : {"Device IP", "Device Name", "MAC Address"}) {
        QVERIFY(description(screen.table).contains(QLatin1String(header)));
    }
}

void TestDiscoverWindow::table_takes_arrows_and_enter() {
    // A bare DiscoveryTable in a window of its own, with a button after it so that Tab has
    // somewhere to go.
    QWidget holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* table = new DiscoveryTable;
    auto* after = new QPushButton(QStringLiteral("after"));
    layout->addWidget(table);
    layout->addWidget(after);
    table->add_entry(QStringLiteral("10.77.0.20"), QStringLiteral("first"),
                     QStringLiteral("00:11:22:33:44:01"));
    table->add_entry(QStringLiteral("10.77.0.21"), QStringLiteral("second"),
                     QStringLiteral("00:11:22:33:44:02"));
    holder.show();
    QApplication::setActiveWindow(&holder);
    QVERIFY(QTest::qWaitForWindowActive(&holder));
    // Each row_selected emission carries the row's name at index 2 and its MAC at index 3, as read
    // below.
    QSignalSpy selected(table, &DiscoveryTable::row_selected);
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());

    // The moves select the rows they reach (the rows without entries select nothing); the way up ends
    // on the first row.
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
        QTest::keyClick(table, key);
    }
    const auto names = [&selected] {
        QStringList seen;
        for (const QList<QVariant>& signal : selected) {
            seen << signal.at(2).toString();
        }
        return seen;
    };
    // The Down presses pass the second row, so its name must appear, and the Up presses must end
    // on the first row.
    QVERIFY2(names().contains(QStringLiteral("second")), qPrintable(names().join(QLatin1Char(','))));
    QCOMPARE(names().last(), QStringLiteral("first"));
    QCOMPARE(table->currentRow(), 0);
    // Enter asks for the selected row again.
    const int before = selected.size();
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(selected.size(), before + 1);
    QCOMPARE(selected.last().at(2).toString(), QStringLiteral("first"));
    QCOMPARE(selected.last().at(3).toString(), QStringLiteral("00:11:22:33:44:01"));
    // Tab leaves the table instead of moving between its cells.
    QTest::keyClick(table, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(after));
}

int main(int argc, char* argv[]) {
    // The namespace must be entered before any thread starts; the application comes after.
    std::optional<QString> unavailable = enter_private_network();
    if (!unavailable) {
        unavailable = add_veth_pair("mir0", LOCAL + "/24", "mir1", "10.77.0.2/24");
    }
    QApplication app(argc, argv);
    // The test object carries the network outcome, and init turns it into a skip for every test.
    TestDiscoverWindow test(unavailable);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_discover_window.moc"
